// The service's log file: every message starts with the local time as
// "[%H:%M:%S] " and is flushed at once. A log that cannot be opened is silent.
// Its directory is opened once (SafeFile.h); the file is made and rotated
// there.
// The log is bounded: once it holds kLogRotateBytes it is renamed to the same
// name with ".1" appended (replacing an older one) and started anew, so the
// two files together never hold much more than twice that. A rotation that
// fails (a read-only directory, a directory at the ".1" name, no room for the
// new file) never silences the log: messages go on into the file held, and
// the rotation is tried again at most once a second. Should it still fail
// when the file holds an eighth more, the file is started anew in place, its
// first line saying why.
#pragma once
#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "SafeFile.h"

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
  // Writes one message into the file held, without rotating.
  void Put(const char* text);
  // Rotates a log that has reached its size, or keeps it bounded when it
  // cannot be rotated.
  void Bound();
  // Null when the log was rotated, else why it was not.
  const char* Rotate();
  // Empties the file held, in place, with a first line saying why.
  void StartAnew();
  void FlushRepeat(Repeat* r);
  void Open();

  timeval tv;
  tm* ptm;
  tm tm_buf;
  char time_string[40];
  FILE* p;
  void (*now_)(timeval*);
  int64_t (*mono_)();
  ServiceDir dir_;
  std::string name_;      // the log's name in dir_
  std::string old_name_;  // the name it is rotated to
  long rotate_bytes_;
  long bytes_ = 0;  // in the current file
  bool held_is_old_ = false;  // the file held was renamed, its successor not made
  bool failing_ = false;      // the last rotation failed (its line written)
  int64_t tried_us_ = 0;      // when a rotation was last tried (monotonic)
  char why_[160] = {};        // why the last rotation failed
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
