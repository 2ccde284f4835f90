#include "ZlinkCommandLine.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

long long Parse(const char* text, bool* whole) {
  errno = 0;
  char* end = nullptr;
  long long v = strtoll(text, &end, 10);
  *whole = errno == 0 && end != text && *end == '\0';
  if (errno == ERANGE || end == text) return 0;
  return v;
}

}  // namespace

long long ZlinkReadNumber(const char* text) {
  bool whole;
  return Parse(text, &whole);
}

bool ZlinkReadCount(const char* text, long long min, long long max, long long* out) {
  bool whole;
  long long v = Parse(text, &whole);
  if (!whole || v < min || v > max) {
    printf("Invalid count: %s (the test takes %lld to %lld).\n", text, min, max);
    return false;
  }
  *out = v;
  return true;
}
