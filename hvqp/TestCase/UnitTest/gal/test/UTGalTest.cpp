// The graphics unit tests against the stand-in: each row's calls, in order,
// and a PASS whatever the library answers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HalFixture.h"
#include "TestCase.h"
#include "UTGalModule.h"
#include "UTGalTestCase.h"

using hvqp_test::Printed;

namespace {

// Expected outcome of one menu row; an empty call list means the journal must stay empty.
struct Row {
    const char* name;  // row name in the menu
    // Checked against the leaf's description and the function name in the banner.
    const char* function;
    std::vector<std::string> calls;  // journal lines without the process id
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"UTGal Test 0", "UTGalTest_Init", {}},
        {"UTGal Test 1", "UTGalTest_OsdSplit",
         {"Q5M_NHAL_GAL_Init() = ", "Q5M_NHAL_GAL_OSDSPLIT(value=1) = ", "Q5M_NHAL_GAL_Finalize() = "}},
        {"UTGal Test 2", "UTGalTest_Finalize", {}},
        {"UTGal Test 3", "UTGalTest_Zlink_Init", {}},
        {"UTGal Test 4", "UTGalTest_Zlink_PanelOn",
         {"Q5M_NHAL_ZLINK_GAL_Init() = ", "Q5M_NHAL_ZLINK_GAL_PANEL_ENABLE(bOnOff=1) = ",
          "Q5M_NHAL_ZLINK_GAL_Finalize() = "}},
        {"UTGal Test 5", "UTGalTest_Zlink_PanelOff",
         {"Q5M_NHAL_ZLINK_GAL_Init() = ", "Q5M_NHAL_ZLINK_GAL_PANEL_ENABLE(bOnOff=0) = ",
          "Q5M_NHAL_ZLINK_GAL_Finalize() = "}},
        {"UTGal Test 6", "UTGalTest_Zlink_Finalize", {}},
    };
    return rows;
}

std::vector<std::string> Calls() {
    std::vector<std::string> out;
    // Cuts the leading process id: "123 Q5M_NHAL_GAL_Init() = 0" becomes "Q5M_NHAL_GAL_Init() =
    // 0". A line without a space is kept whole, because npos + 1 wraps to 0.
    for (const std::string& l : q5m_standin_journal()) out.push_back(l.substr(l.find(' ') + 1));
    return out;
}

class UTGal : public hvqp_test::HalTest, public ::testing::WithParamInterface<bool> {};

// With the library answering normally and with every call failing, each row
// makes its calls in order and passes.
TEST_P(UTGal, EveryRowPassesWithItsCalls) {
    const bool failing = GetParam();
    // The text each journal line must show after its equals sign.
    const char* result = failing ? "-1" : "0";
    if (failing) {
        for (const char* fn : {"Q5M_NHAL_GAL_Init", "Q5M_NHAL_GAL_OSDSPLIT", "Q5M_NHAL_GAL_Finalize",
                               "Q5M_NHAL_ZLINK_GAL_Init", "Q5M_NHAL_ZLINK_GAL_PANEL_ENABLE",
                               "Q5M_NHAL_ZLINK_GAL_Finalize"})
            ASSERT_EQ(q5m_standin_set(fn, "-1"), 0);
    }
    UTGalModule* m = UTGalModule::GetInstance();
    EXPECT_STREQ(m->getModuleUnitTestName(), "UTGal Function Test");
    EXPECT_EQ(m->GetModuleId(), 52);
    for (size_t i = 0; i < Rows().size(); ++i) {
        const Row& row = Rows()[i];
        // An unchecked downcast, valid only while the leaves really are TestCase objects; a null
        // stays null and is caught next.
        TestCase* leaf = static_cast<TestCase*>(m->GetUnitTestList(i));
        ASSERT_NE(leaf, nullptr) << row.name;
        EXPECT_STREQ(leaf->getName(), row.name);
        EXPECT_STREQ(leaf->getDescription(), row.function);
        // Drops the previous row's calls, so the counts below belong to this run alone.
        q5m_standin_journal_clear();
        // Starts as a failure, so a run that never sets it cannot look like a pass.
        int rc = -1;
        std::string out = Printed([&] { rc = leaf->Run(); });
        EXPECT_EQ(rc, 0) << row.name;
        EXPECT_EQ(out.find(std::string("\x1b[1;31m UTGalTestCase.cpp,") + row.function + " ,"), 0u) << out;
        std::vector<std::string> calls = Calls();
        // Has to stop the test on a mismatch, since the loop indexes both lists with the same
        // counter.
        ASSERT_EQ(calls.size(), row.calls.size()) << row.name;
        // A prefix match: "Q5M_NHAL_GAL_OSDSPLIT(value=1) = " plus "0" or "-1" must open the line,
        // and anything after it is ignored.
        for (size_t c = 0; c < calls.size(); ++c)
            EXPECT_EQ(calls[c].rfind(row.calls[c] + result, 0), 0u) << calls[c];
    }
    // One past the last row gives null, so a row added to the module but not here fails.
    EXPECT_EQ(m->GetUnitTestList(Rows().size()), nullptr);
}

// The suffix names the two runs Answering and Failing in the test report.
INSTANTIATE_TEST_SUITE_P(Library, UTGal, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Failing" : "Answering"; });

}  // namespace
