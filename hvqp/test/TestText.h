// Small text helpers of the console tests: how often a text occurs.
#pragma once

#include <string>

namespace hvqp_test {

inline size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace hvqp_test
