#include "ZlinkCommandLine.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

// Digits with at most a leading '-' (no blanks, no '+'), the whole text.
bool Decimal(const char* text) {
  const char* p = text + (*text == '-');
  if (!isdigit((unsigned char)*p)) return false;
  while (isdigit((unsigned char)*p)) p++;
  return *p == '\0';
}

// The value of decimal text; *fits false when it does not fit.
long long Parse(const char* text, bool* fits) {
  errno = 0;
  long long v = strtoll(text, nullptr, 10);
  *fits = errno != ERANGE;
  return *fits ? v : 0;
}

}  // namespace

long long ZlinkReadNumber(const char* text) {
  bool fits;
  return Decimal(text) ? Parse(text, &fits) : 0;
}

bool ZlinkReadCount(const char* text, long long min, long long max, long long* out, bool any_int) {
  bool fits = false;
  long long v = Decimal(text) ? Parse(text, &fits) : 0;
  const bool served = any_int ? v >= INT_MIN && v <= INT_MAX : v >= min && v <= max;
  if (!fits || !served) {
    printf("Invalid count: %s (the test takes %lld to %lld).\n", text, min, max);
    return false;
  }
  *out = v;
  return true;
}
