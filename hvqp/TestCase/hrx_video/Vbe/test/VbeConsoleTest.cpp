// halprobe end to end: the operator reaches the display back-end module
// through the menus and answers its questions on a terminal; the stand-in
// library, started by the program's environment, journals what arrived,
// and the report holds each test's outcome.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "PtyHarness.h"

using hvqp_test::PtySession;
using hvqp_test::TempRoot;

namespace {

const char* kPrompt = "Please enter a choice : ";

std::string ReadAll(const std::string& path) {
    std::ifstream f(path);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The number the menu shows in front of an entry ("N .<name>").
std::string EntryNumber(const std::string& menu, const std::string& name) {
    size_t at = menu.rfind(" ." + name);
    if (at == std::string::npos) return "?";
    size_t start = menu.rfind('\n', at);
    return menu.substr(start + 1, at - start - 1);
}

}  // namespace

TEST(VbeConsole, OperatorRunsMirrorAndAFailingScreenShift) {
    TempRoot root;
    const std::string journal = root.path() + "/journal.txt";
    const std::string scenario = root.path() + "/scenario.txt";
    std::ofstream(scenario) << "Q5M_NHAL_VBE_DISP_ScreenShift = -1\n";
    setenv("Q5M_STANDIN_ROOT", root.path().c_str(), 1);
    setenv("Q5M_STANDIN_JOURNAL", journal.c_str(), 1);
    setenv("Q5M_STANDIN_SCENARIO", scenario.c_str(), 1);

    PtySession s;
    ASSERT_TRUE(s.Start({HVQP_HALPROBE_FAST, "--root", root.path()}));
    ASSERT_TRUE(s.Expect("3 .Vido Manual Test")) << s.Output();
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine("3");
    ASSERT_TRUE(s.Expect("Vbe Function Test")) << s.Output();
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine(EntryNumber(s.Output(), "Vbe Function Test"));
    ASSERT_TRUE(s.Expect("2 .VBE_DISP HVQP                  (Mirror function)")) << s.Output();
    ASSERT_TRUE(s.Expect(kPrompt));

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

    std::string calls = ReadAll(journal);
    EXPECT_NE(calls.find(" Q5M_NHAL_VBE_DISP_SetVideoMirror(bIsH=1, bIsV=0) = 0\n"), std::string::npos) << calls;
    EXPECT_NE(calls.find(" Q5M_NHAL_VBE_DISP_ScreenShift(bOnOff=1) = -1, scenario\n"), std::string::npos) << calls;
    std::vector<std::string> reports = root.ReportFiles();
    ASSERT_EQ(reports.size(), 1u);
    std::string report = ReadAll(root.path() + "/tmp/var/log/" + reports[0]);
    size_t mirror = report.find("(Mirror function");
    size_t shift = report.find("(VBE_Disp Set Screen Shift");
    ASSERT_NE(mirror, std::string::npos) << report;
    ASSERT_NE(shift, std::string::npos) << report;
    EXPECT_NE(report.substr(mirror, report.find('\n', mirror) - mirror).find("PASS"), std::string::npos) << report;
    EXPECT_NE(report.substr(shift, report.find('\n', shift) - shift).find("FAIL"), std::string::npos) << report;
    EXPECT_NE(report.find("Total TestCase : 2"), std::string::npos) << report;
}
