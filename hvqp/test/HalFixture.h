// Fixture for a module's tests against the stand-in HAL: the library's
// sandbox is the test process's root, the stand-in starts from its defaults
// with an empty journal, and the console runs on the virtual clock (its
// one-second waits take no real time). A test function runs with the
// operator's answers scripted on standard input.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Case.h"
#include "HvqpOs.h"
#include "HvqpTypes.h"
#include "PtyHarness.h"
#include "TestCase.h"
#include "TestRoot.h"
#include "TestText.h"
#include "Util.h"
#include "q5mhal/q5m_standin.h"

namespace hvqp_test {

class HalTest : public ::testing::Test {
protected:
    void SetUp() override {
        hvqp::os::UseVirtualClock(true);
        ASSERT_EQ(q5m_standin_set_root(TestRootPath().c_str()), 0);
        q5m_standin_set_journal_file("");
        q5m_standin_reset();
    }
    void TearDown() override { q5m_standin_reset(); }
    // Where the library keeps a path it is given.
    static std::string Sandboxed(const char* path) { return TestRootPath() + path; }
    // The operator's answers (keys and lines): what standard input holds from now on.
    void Answers(const std::string& text) {
        const std::string path = TestRootPath() + "/answers.txt";
        std::ofstream(path) << text;
        ASSERT_NE(freopen(path.c_str(), "r", stdin), nullptr);
    }
    // Runs one test function with these answers: its result, and what it printed into *out.
    int Run(THAL_TEST_FUNC fn, const std::string& answers, std::string* out = nullptr) {
        Answers(answers);
        int rc = -1;
        std::string printed = Printed([&] { rc = fn(nullptr); });
        if (out) *out = printed;
        return rc;
    }
    // The last journalled call of a function, "<no call>" when there is none.
    static std::string Last(const char* function) {
        std::vector<std::string> calls = q5m_standin_calls(function);
        return calls.empty() ? "<no call>" : calls.back();
    }
    // Runs a module's row as the console does (counted, with its report
    // line) with these answers: the row's line in the report, from its
    // number on ("" when there is none); what the run printed goes to *out.
    std::string RunReported(Case* row, const std::string& answers, std::string* out = nullptr) {
        static bool made = false;
        if (!made) Printed([] { printReport(); });
        made = true;
        Answers(answers);
        std::string printed = Printed([&] { row->Run(); });
        if (out) *out = printed;
        const std::string report = ReadFile(Util::GetTestReportPath());
        const size_t end = report.rfind("\n#####");  // the box after the last run's line
        const size_t start = end == std::string::npos ? end : report.rfind("\n# TestCase: ", end);
        if (start == std::string::npos) return "";
        return report.substr(start + 1, end - start - 1);
    }
    // A row whose library call is refused: `function` fails (-1) from its
    // first call on, the row runs with `answers`.
    struct Refusal {
        unsigned row;          // in its module's table
        const char* function;  // made to fail
        const char* answers;
        const char* says;      // printed once by the run
    };
    // The run is FAIL in the report and prints its line. Under SCOPED_TRACE.
    void ExpectFailInReport(Case* row, const Refusal& r) {
        q5m_standin_reset();
        ASSERT_EQ(q5m_standin_set(r.function, "-1"), 0);
        std::string out;
        const std::string line = RunReported(row, r.answers, &out);
        EXPECT_NE(line.find("      FAIL       #"), std::string::npos) << line;
        EXPECT_EQ(CountOf(out, r.says), 1u) << out;
    }
    // A test decided by one call passes when the call does (journalled as
    // `call`, up to " = ") and fails when it fails; what the failing run
    // printed goes to *out. Call it under ASSERT_NO_FATAL_FAILURE.
    void PassesAndFailsWith(THAL_TEST_FUNC fn, const std::string& answers, const char* function, const char* call,
                            std::string* out) {
        EXPECT_EQ(Run(fn, answers, out), 0) << *out;
        EXPECT_EQ(Last(function), std::string(call) + " = 0");
        q5m_standin_reset();
        ASSERT_EQ(q5m_standin_set(function, "-1"), 0);
        EXPECT_EQ(Run(fn, answers, out), 1) << *out;
    }
};

}  // namespace hvqp_test
