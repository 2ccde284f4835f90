// Reading zlink_host_test's arguments.
#pragma once

#include <climits>

// The largest count whose count x 1024 bytes still fits an int.
constexpr long long kZlinkMaxChunkCount = INT_MAX / 1024;

// A decimal test number; text that is not a number (or does not fit) reads
// as 0.
long long ZlinkReadNumber(const char* text);

// A count the test can serve: whole decimal text within [min, max]. Refusals
// print one line naming the range and return false.
bool ZlinkReadCount(const char* text, long long min, long long max, long long* out);
