// Small text helpers of the console tests: how often a text occurs, and a
// file's whole content ("" when it cannot be read).
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace hvqp_test {

inline size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

inline std::string FileText(const std::string& path) {
    std::ifstream f(path);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace hvqp_test
