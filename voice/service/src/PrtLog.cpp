#include "PrtLog.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstring>
#include <ctime>

#include "SafeFile.h"

namespace {
constexpr int64_t kRepeatWindowUs = 1000000;
}  // namespace

PRTLOG::PRTLOG(const char* path, void (*now)(timeval*), long rotate_bytes, int64_t (*mono_us)())
    : tv{}, ptm(nullptr), tm_buf{}, time_string{}, p(nullptr), now_(now), mono_(mono_us), path_(path ? path : ""),
      rotate_bytes_(rotate_bytes > 0 ? rotate_bytes : kLogRotateBytes) {
  if (path) Open();
}

PRTLOG::~PRTLOG() {
  if (p) std::fclose(p);
}

void PRTLOG::Open() {
  // Appended to as before, but never through a link and never a FIFO.
  p = OpenServiceFile(path_.c_str(), "a").file;
  bytes_ = 0;
  struct stat st;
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

void PRTLOG::Write(const char* text) {
  if (!p) return;
  Stamp();
  const int a = std::fprintf(p, "[%s] ", time_string);
  const int b = std::fputs(text, p) >= 0 ? static_cast<int>(std::strlen(text)) : 0;
  std::fflush(p);
  bytes_ += (a > 0 ? a : 0) + b;
  if (bytes_ >= rotate_bytes_) {
    std::fclose(p);
    p = nullptr;
    // rename() replaces whatever lies at the old name, a planted link too,
    // without following it.
    std::rename(path_.c_str(), (path_ + ".1").c_str());
    Open();
  }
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
    FlushRepeat(slot);
    slot->text = text;
  } else {
    FlushRepeat(slot);
  }
  slot->since_us = now;
  Write(text);
}
