// Command-line helpers shared by our tools and stand-ins: one way to answer
// -h/--help and an unknown option, and one strict reading of numbers, so
// that a mistyped argument is refused with a line instead of meaning 0.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace toolargs {

// Status of every usage refusal (help included: nothing was run).
constexpr int kUsageStatus = 2;

inline bool IsHelp(const char* a) { return std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0; }

// A word that reads as an option: starts with '-' and is more than "-".
inline bool IsOption(const char* a) { return a[0] == '-' && a[1] != '\0'; }

// Prints the usage text (on standard output when asked for with -h/--help,
// else on standard error after naming the word refused) and returns the
// usage status.
inline int Usage(const char* usage, const char* refused = nullptr) {
  if (refused == nullptr) {
    std::fputs(usage, stdout);
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "unknown option or argument: %s\n%s", refused, usage);
  }
  return kUsageStatus;
}

// Answers help and refuses any option in a command line that takes only
// positional words, between min_words and max_words of them. Returns -1
// when the line is usable, else the status to exit with.
inline int PositionalOnly(int argc, char** argv, const char* usage, int min_words, int max_words) {
  for (int i = 1; i < argc; ++i) {
    if (IsHelp(argv[i])) return Usage(usage);
    if (IsOption(argv[i])) return Usage(usage, argv[i]);
  }
  if (argc - 1 < min_words || argc - 1 > max_words) {
    std::fputs(usage, stderr);
    return kUsageStatus;
  }
  return -1;
}

// The whole word as an unsigned number (decimal, or hex after 0x) no greater
// than max; no sign, no trailing text.
inline bool ParseUnsigned(const char* s, unsigned long long max, unsigned long long* out) {
  if (s == nullptr || *s < '0' || *s > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(s, &end, 0);
  if (errno != 0 || end == s || *end != '\0' || v > max) return false;
  *out = v;
  return true;
}

// The whole word as a finite decimal number within [lo, hi].
inline bool ParseNumber(const char* s, double lo, double hi, double* out) {
  if (s == nullptr || *s == '\0') return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  if (errno != 0 || end == s || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// The line that refuses a value; returns the usage status.
inline int BadValue(const char* tool, const char* what, const char* value, const char* want) {
  std::fprintf(stderr, "%s: bad %s '%s' (want %s)\n", tool, what, value, want);
  return kUsageStatus;
}

}  // namespace toolargs
