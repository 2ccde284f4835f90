// The service's log file: every message starts with the local time as
// "[%H:%M:%S] " and is flushed at once. A log that cannot be opened is silent.
#pragma once
#include <sys/time.h>

#include <cstdio>
#include <ctime>

class PRTLOG {
 public:
  // `now` null: gettimeofday.
  explicit PRTLOG(const char* path, void (*now)(timeval*) = nullptr);
  ~PRTLOG();
  PRTLOG(const PRTLOG&) = delete;
  PRTLOG& operator=(const PRTLOG&) = delete;

  // No line end is added: messages carry their own.
  void LOG(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool IsOpen() const { return p != nullptr; }

 private:
  timeval tv;
  tm* ptm;
  tm tm_buf;
  char time_string[40];
  FILE* p;
  void (*now_)(timeval*);
};

// Logs a refused outside value once: the first refusal of a run of refusals
// logs, an accepted value re-arms it.
class RefusalLatch {
 public:
  // True when this refusal is the first since the last acceptance.
  bool First() {
    bool first = !latched_;
    latched_ = true;
    return first;
  }
  void Accept() { latched_ = false; }
  bool Latched() const { return latched_; }

 private:
  bool latched_ = false;
};
