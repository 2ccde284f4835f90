// halprobe end to end: the operator reaches the scaler module through the
// menus and answers an overscan test twice on a terminal, once with good
// values and once with an abnormal one; the stand-in, started by the
// program's environment, journals the region that arrived and the report
// holds PASS and FAIL.
#include <string>

#include <gtest/gtest.h>

#include "PtyHarness.h"
#include "TestText.h"

using namespace hvqp_test;

TEST(VscConsole, OperatorRunsOverscanWithGoodAndAbnormalValues) {
    TempRoot root;
    const std::string journal = root.path() + "/journal.txt";
    UseStandin(root, journal);

    PtySession s;
    ASSERT_TRUE(StartConsoleAt(s, root,
                               {{{"3 .Vido Manual Test"}, "3"},
                                {{"Vsc Function Test"}, "Vsc Function Test"},
                                {{"39.Vsc HVQP 39"}, ""}}));

    s.SendLine("1");
    ASSERT_TRUE(s.Expect("VIDEO_RECT_Param, x : 0, y : 0, w : 780, h : 438\n")) << s.Output();
    ASSERT_TRUE(s.Expect("Set H OverscanValue\n"));
    s.SendLine("90");
    ASSERT_TRUE(s.Expect("Set V OverscanValue\n")) << s.Output();
    s.SendLine("90");
    ASSERT_TRUE(s.Expect("V OverscanValue : 90\n")) << s.Output();
    ASSERT_TRUE(s.Expect(kPrompt));

    s.SendLine("1");
    ASSERT_TRUE(s.Expect("Set H OverscanValue\n")) << s.Output();
    s.SendLine("101");
    ASSERT_TRUE(s.Expect("H OverscanValue Abnormal : 101\n")) << s.Output();
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine("Q");
    EXPECT_EQ(s.Wait(), 0) << s.Unmatched();

    std::string calls = ReadFile(journal);
    // 96, 54, 1728, 972 as the rectangle's bytes.
    EXPECT_NE(calls.find(" Q5M_NHAL_VSC_SetInputRegion(wid=0, rect=rec:60003600c006cc03) = 0\n"), std::string::npos)
        << calls;
    EXPECT_EQ(CountOf(calls, "Q5M_NHAL_VSC_SetInputRegion("), 1u) << calls;
    std::string report;
    ASSERT_TRUE(root.OnlyReport(&report));
    EXPECT_NE(LineOf(report, "(Transient garbage when OverScan", 0).find("PASS"), std::string::npos) << report;
    EXPECT_NE(LineOf(report, "(Transient garbage when OverScan", 1).find("FAIL"), std::string::npos) << report;
    EXPECT_NE(report.find("Total TestCase : 2"), std::string::npos) << report;
}
