#include "PrtLog.h"

#include <cstdarg>
#include <cstring>

PRTLOG::PRTLOG(const char* path, void (*now)(timeval*)) : tv{}, ptm(nullptr), tm_buf{}, time_string{}, now_(now) {
  p = path ? std::fopen(path, "a") : nullptr;
}

PRTLOG::~PRTLOG() {
  if (p) std::fclose(p);
}

void PRTLOG::LOG(const char* format, ...) {
  if (now_) {
    now_(&tv);
  } else {
    gettimeofday(&tv, nullptr);
  }
  time_t secs = tv.tv_sec;
  ptm = localtime_r(&secs, &tm_buf);
  if (!ptm || std::strftime(time_string, sizeof time_string, "%H:%M:%S", ptm) == 0) time_string[0] = '\0';
  if (!p) return;
  std::fprintf(p, "[%s] ", time_string);
  va_list ap;
  va_start(ap, format);
  std::vfprintf(p, format, ap);
  va_end(ap);
  std::fflush(p);
}
