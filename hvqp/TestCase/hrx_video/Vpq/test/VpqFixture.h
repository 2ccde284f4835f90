// The picture-quality tests' fixture: a test function run with scripted keys
// on standard input, what it printed, and the stand-in's journal.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HalFixture.h"
#include "TestCase.h"
#include "TestRoot.h"
#include "VpqColorGain.h"
#include "TestText.h"

namespace vpq_test {

class VpqTest : public hvqp_test::HalTest {
protected:
    void SetUp() override {
        HalTest::SetUp();
        vpq::ResetColorGain();
    }
    void TearDown() override {
        vpq::ResetColorGain();
        HalTest::TearDown();
    }
    static std::vector<std::string> Calls(const char* f) { return q5m_standin_calls(f); }
    static size_t Count(const std::string& s, const std::string& what) { return hvqp_test::CountOf(s, what); }
    static bool Starts(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
};

// Journal line of a successful call without the process id.
inline std::string Line(const std::string& call) { return call + " = 0"; }

}  // namespace vpq_test
