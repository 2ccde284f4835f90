/*
 * Writes time-stamped lines to a log file of bounded size and folds repeated refusals into a
 * count. LOG and Refusal format their text and pass it to Write, which puts the line out and, once
 * the byte count reaches the limit, has the file rotated or, if that keeps failing, emptied. Tick
 * has to be called from time to time, or the count of a refusal that has stopped coming stays
 * unwritten.
 */
#include "PrtLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>

namespace {
constexpr int64_t kRepeatWindowUs = 1000000;
constexpr int64_t kRetryUs = 1000000;  // between two tries of a failing rotation
}  // namespace

PRTLOG::PRTLOG(const char* path, void (*now)(timeval*), long rotate_bytes, int64_t (*mono_us)())
    : tv{}, ptm(nullptr), tm_buf{}, time_string{}, p(nullptr), now_(now), mono_(mono_us),
      rotate_bytes_(rotate_bytes > 0 ? rotate_bytes : kLogRotateBytes) {
  // Without a path or a directory p stays null, and later writes return early.
  if (!path) return;
  std::string dir;
  SplitServicePath(path, &dir, &name_);
  old_name_ = name_ + ".1";
  if (dir_.Open(dir)) Open();
}

PRTLOG::~PRTLOG() {
  if (p) std::fclose(p);
}

void PRTLOG::Open() {
  // Appended to as before, but never through a link and never a FIFO.
  p = OpenServiceFile(dir_, name_.c_str(), "a").file;
  bytes_ = 0;
  struct stat st;
  // Lines from earlier runs count towards the limit too.
  if (p && fstat(fileno(p), &st) == 0) bytes_ = static_cast<long>(st.st_size);
}

int64_t PRTLOG::MonoUs() const {
  if (mono_) return mono_();
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

void PRTLOG::Stamp() {
  if (now_) {
    now_(&tv);
  } else {
    gettimeofday(&tv, nullptr);
  }
  time_t secs = tv.tv_sec;
  ptm = localtime_r(&secs, &tm_buf);
  if (!ptm || std::strftime(time_string, sizeof time_string, "%H:%M:%S", ptm) == 0) time_string[0] = '\0';
}

// Leaves the limit unchecked, so Bound and StartAnew can write their own lines through it without
// recursion. The caller makes sure p is open.
void PRTLOG::Put(const char* text) {
  Stamp();
  const int a = std::fprintf(p, "[%s] ", time_string);
  const int b = std::fputs(text, p) >= 0 ? static_cast<int>(std::strlen(text)) : 0;
  std::fflush(p);
  bytes_ += (a > 0 ? a : 0) + b;
}

void PRTLOG::Write(const char* text) {
  if (!p) return;
  Put(text);
  if (bytes_ >= rotate_bytes_) Bound();
}

void PRTLOG::Bound() {
  const int64_t now = MonoUs();
  if (!failing_ || now - tried_us_ >= kRetryUs) {
    tried_us_ = now;
    if (!Rotate()) {
      failing_ = false;
      return;
    }
    if (!failing_) {
      failing_ = true;
      char line[sizeof why_ + 64];
      std::snprintf(line, sizeof line, "log not rotated (%s): written on, tried again once a second\n", why_);
      Put(line);
    }
  }
  // Hard cap for a rotation that keeps failing: with a limit of 8000 bytes the file is emptied at
  // 9000.
  if (bytes_ >= rotate_bytes_ + rotate_bytes_ / 8) StartAnew();
}

const char* PRTLOG::Rotate() {
  // renameat() replaces whatever lies at the old name, a planted link too,
  // without following it.
  if (!held_is_old_) {
    if (renameat(dir_.fd(), name_.c_str(), dir_.fd(), old_name_.c_str()) != 0) {
      std::snprintf(why_, sizeof why_, "renaming to %s: %s", old_name_.c_str(), std::strerror(errno));
      return why_;
    }
    // Kept across calls: if making the successor fails, the next try skips the rename, as the file
    // has already left its name.
    held_is_old_ = true;
  }
  // Until its successor is made, the file held (now the old one) is written on.
  const SafeOpen next = OpenServiceFile(dir_, name_.c_str(), "a");
  if (!next.file) {
    std::snprintf(why_, sizeof why_, "making %s: %s", name_.c_str(), next.refused);
    return why_;
  }
  // Closed only once the successor is open, so a failed rotation still leaves a file to write to.
  std::fclose(p);
  p = next.file;
  held_is_old_ = false;
  bytes_ = 0;
  struct stat st;
  if (fstat(fileno(p), &st) == 0) bytes_ = static_cast<long>(st.st_size);
  return nullptr;
}

void PRTLOG::StartAnew() {
  // The file is open for appending, so the next line lands at its new end, offset 0.
  if (ftruncate(fileno(p), 0) != 0) return;
  bytes_ = 0;
  char line[sizeof why_ + 64];
  std::snprintf(line, sizeof line, "log started anew: it could not be rotated (%s)\n", why_);
  Put(line);
}

void PRTLOG::LOG(const char* format, ...) {
  if (!p) return;
  char text[1024];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (n < 0) return;
  Write(text);
}

void PRTLOG::FlushRepeat(Repeat* r) {
  if (r->repeats == 0) return;
  char line[1200];
  std::snprintf(line, sizeof line, "last refusal repeated %u times: %s", r->repeats, r->text.c_str());
  r->repeats = 0;
  Write(line);
}

void PRTLOG::Tick() {
  const int64_t now = MonoUs();
  for (Repeat& r : repeats_) {
    if (r.repeats != 0 && now - r.since_us >= kRepeatWindowUs) FlushRepeat(&r);
  }
}

// A text seen at 0, 0.3, 0.6 and 1.2 s is written at 0, counted twice, then written again at 1.2 s
// after a line saying "repeated 2 times", unless Tick wrote that line first.
void PRTLOG::Refusal(const char* format, ...) {
  const int64_t now = MonoUs();
  char text[1024];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (n < 0) return;
  Repeat* slot = nullptr;
  for (Repeat& r : repeats_) {
    if (!r.text.empty() && r.text == text) slot = &r;
  }
  if (slot && now - slot->since_us < kRepeatWindowUs) {
    ++slot->repeats;
    return;
  }
  if (!slot) {
    slot = &repeats_[next_slot_];
    next_slot_ = (next_slot_ + 1) % kRepeatSlots;
    // Slots are reused in turn; the old text's count must go out before the text is replaced.
    FlushRepeat(slot);
    slot->text = text;
  } else {
    FlushRepeat(slot);
  }
  // Repeats do not move the window, so a steady stream still shows up about once a second.
  slot->since_us = now;
  Write(text);
}
