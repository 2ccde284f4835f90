// The service's log file: every message starts with the local time as
// "[%H:%M:%S] " and is flushed at once. A log that cannot be opened is silent.
// The log is bounded: once it holds kLogRotateBytes it is renamed to the same
// path with ".1" appended (replacing an older one) and started anew, so the
// two files together never hold much more than twice that.
#pragma once
#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

constexpr long kLogRotateBytes = 1L << 20;  // HostSettings::log_rotate_bytes by default

class PRTLOG {
 public:
  // `now` null: gettimeofday, for the stamps only. `rotate_bytes` (tests make
  // it small): the size at which the log is rotated. `mono_us` null: the
  // monotonic clock in microseconds, which times the throttle, so that a
  // wall clock set back does not silence the log.
  explicit PRTLOG(const char* path, void (*now)(timeval*) = nullptr, long rotate_bytes = kLogRotateBytes,
                  int64_t (*mono_us)() = nullptr);
  ~PRTLOG();
  PRTLOG(const PRTLOG&) = delete;
  PRTLOG& operator=(const PRTLOG&) = delete;

  // No line end is added: messages carry their own.
  void LOG(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A refused outside value. A hostile peer can repeat the same refusal
  // without end: an identical refusal is written at most once a second, and
  // when its repeats stop, a line with their count follows.
  void Refusal(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Writes the counts of repeats that have stopped (the loop calls it on
  // every turn).
  void Tick();
  bool IsOpen() const { return p != nullptr; }

 private:
  struct Repeat {
    std::string text;
    int64_t since_us = 0;  // when the text was last written (monotonic)
    uint32_t repeats = 0;  // dropped since then
  };
  static constexpr int kRepeatSlots = 16;

  int64_t MonoUs() const;
  void Stamp();
  void Write(const char* text);
  void FlushRepeat(Repeat* r);
  void Open();

  timeval tv;
  tm* ptm;
  tm tm_buf;
  char time_string[40];
  FILE* p;
  void (*now_)(timeval*);
  int64_t (*mono_)();
  std::string path_;
  long rotate_bytes_;
  long bytes_ = 0;  // in the current file
  Repeat repeats_[kRepeatSlots];
  int next_slot_ = 0;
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
