// The extension tests against the stand-in: scripted keys and answers on
// standard input, what a test printed, and the arguments the library's
// journal recorded for each call.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HalFixture.h"
#include "HvqpTypes.h"
#include "q5mhal/q5m_standin.h"
#include "TestText.h"

namespace vpqext_test {

class VpqExt : public hvqp_test::HalTest {
protected:
    static std::vector<std::string> Calls(const char* f) { return q5m_standin_calls(f); }
    // The value of one parameter in each journalled call of a function, as text.
    static std::vector<std::string> Args(const char* f, const std::string& param) {
        std::vector<std::string> out;
        for (const std::string& c : Calls(f)) {
            size_t at = c.find(param + "=");
            if (at == std::string::npos) {
                out.push_back("?");
                continue;
            }
            at += param.size() + 1;
            size_t end = c.find_first_of(",)", at);
            out.push_back(c.substr(at, end - at));
        }
        return out;
    }
    static size_t Count(const std::string& s, const std::string& what) { return hvqp_test::CountOf(s, what); }
    static bool Has(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }
};

}  // namespace vpqext_test
