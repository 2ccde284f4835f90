// halprobe end to end: the operator reaches the display back-end module
// through the menus and answers its questions on a terminal; the stand-in
// library, started by the program's environment, journals what arrived,
// and the report holds each test's outcome.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "PtyHarness.h"

using namespace hvqp_test;

// Runs two tests in one console session on a pseudo-terminal, Mirror with a succeeding call and
// Screen Shift with a scripted -1. The journal and scenario paths are handed over before the
// console starts, and each prompt is awaited before the next answer is sent, which keeps answers
// in step with questions. The journal and report are read once Wait() has returned, when the
// program has finished writing them.
TEST(VbeConsole, OperatorRunsMirrorAndAFailingScreenShift) {
    TempRoot root;
    const std::string journal = root.path() + "/journal.txt";
    const std::string scenario = root.path() + "/scenario.txt";
    // The temporary stream closes at the end of this statement, so the scenario is fully on disk
    // before the console starts.
    std::ofstream(scenario) << "Q5M_NHAL_VBE_DISP_ScreenShift = -1\n";
    UseStandin(root, journal, scenario);

    PtySession s;
    ASSERT_TRUE(StartConsoleAt(s, root,
                               {{{"3 .Vido Manual Test"}, "3"},
                                {{"Vbe Function Test"}, "Vbe Function Test"},
                                {{"2 .VBE_DISP HVQP                  (Mirror function)"}, ""}}));

    s.SendLine("2");
    ASSERT_TRUE(s.Expect("Mirror H, 0(Normal), 1(Invert)\n")) << s.Output();
    s.SendLine("1");
    ASSERT_TRUE(s.Expect(" IsH:1\n"));
    ASSERT_TRUE(s.Expect("Mirror V, 0(Normal), 1(Invert)\n"));
    s.SendLine("0");
    ASSERT_TRUE(s.Expect(" IsV:0\n"));
    ASSERT_TRUE(s.Expect(kPrompt));

    s.SendLine("36");
    ASSERT_TRUE(s.Expect("Set Screen Shift mode 1(On); 0(Off):\n")) << s.Output();
    s.SendLine("1");
    ASSERT_TRUE(s.Expect("result : -1\n")) << s.Output();
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine("Q");
    EXPECT_EQ(s.Wait(), 0) << s.Unmatched();

    std::string calls = ReadFile(journal);
    EXPECT_NE(calls.find(" Q5M_NHAL_VBE_DISP_SetVideoMirror(bIsH=1, bIsV=0) = 0\n"), std::string::npos) << calls;
    EXPECT_NE(calls.find(" Q5M_NHAL_VBE_DISP_ScreenShift(bOnOff=1) = -1, scenario\n"), std::string::npos) << calls;
    std::string report;
    ASSERT_TRUE(root.OnlyReport(&report));
    EXPECT_NE(LineOf(report, "(Mirror function").find("PASS"), std::string::npos) << report;
    EXPECT_NE(LineOf(report, "(VBE_Disp Set Screen Shift").find("FAIL"), std::string::npos) << report;
    // Both outcomes count towards the total, the FAIL as well as the PASS.
    EXPECT_NE(report.find("Total TestCase : 2"), std::string::npos) << report;
}
