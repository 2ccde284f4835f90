// halprobe end to end: the two-session thermal test as the first thing a
// fresh console runs, with the second child refused its registration.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "PtyHarness.h"

using namespace hvqp_test;

namespace {

TEST(UTThermalConsole, RefusedChildFailsInAFreshConsole) {
    TempRoot root;
    const std::string scenario = root.path() + "/scenario.txt";
    std::ofstream(scenario) << "thermal.refuse_child = 2\n";
    UseStandin(root, "", scenario);
    PtySession s;
    ASSERT_TRUE(StartConsoleAt(s, root,
                               {{{}, "4"},
                                {{"Manual Unit Test"}, "Manual Unit Test"},
                                {{"UTThermal Function Test"}, "UTThermal Function Test"},
                                {{"Thermal notifier test (multi sessions)"}, "Thermal notifier test (multi sessions)"}}));
    ASSERT_TRUE(s.Expect("TestCase2: child_pid(")) << s.Unmatched();
    ASSERT_TRUE(s.Expect("TestCase2: child_pid(")) << s.Unmatched();
    ASSERT_TRUE(s.Expect(kPrompt)) << s.Unmatched();
    s.SendLine("Q");
    EXPECT_EQ(s.Wait(), 0) << s.Unmatched();
    // One session exited with status 1 (raw 256), the other with 0.
    EXPECT_NE(s.Output().find("exited, status=256\n"), std::string::npos) << s.Output();
    EXPECT_NE(s.Output().find("exited, status=0\n"), std::string::npos) << s.Output();

    std::string report;
    ASSERT_TRUE(root.OnlyReport(&report));
    EXPECT_NE(LineOf(report, ".Thermal notifier test (multi sessions)").find("FAIL"), std::string::npos) << report;
}

}  // namespace
