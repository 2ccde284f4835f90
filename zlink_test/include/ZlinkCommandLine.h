// Reading zlink_host_test's arguments.
#pragma once

#include <climits>

// The largest count whose count x 1024 bytes still fits an int.
constexpr long long kZlinkMaxChunkCount = INT_MAX / 1024;

// A test number: whole decimal text (digits, a leading '-' at most); any
// other text, and a number too large for the table, reads as 0.
long long ZlinkReadNumber(const char* text);

// A count the test can serve: whole decimal text within [min, max]. Refusals
// print one line naming the range and return false. With any_int, every
// count that fits an int goes through (the test refuses with its own line),
// and only the others are refused with the range.
bool ZlinkReadCount(const char* text, long long min, long long max, long long* out, bool any_int = false);
