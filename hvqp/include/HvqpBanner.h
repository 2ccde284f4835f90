// The red banner line a test function opens with: its source file, function
// and line. Function suites carry the "[hvqp]" tag, unit tests none.
#pragma once

#include <cstdio>

namespace hvqp {
// The file name without its directories (the build's paths say nothing).
constexpr const char* SourceName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/') name = p + 1;
    return name;
}
}  // namespace hvqp

#define HVQP_SUITE_BANNER() \
    printf("\x1b[1;31m [hvqp]%s,%s ,%d \n\x1b[m", hvqp::SourceName(__FILE__), __func__, __LINE__)
#define HVQP_UNIT_BANNER() \
    printf("\x1b[1;31m %s,%s ,%d \n\x1b[m", hvqp::SourceName(__FILE__), __func__, __LINE__)
