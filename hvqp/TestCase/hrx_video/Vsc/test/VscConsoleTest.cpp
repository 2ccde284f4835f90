// halprobe end to end: the operator reaches the scaler module through the
// menus and answers an overscan test twice on a terminal, once with good
// values and once with an abnormal one; the stand-in, started by the
// program's environment, journals the region that arrived and the report
// holds PASS and FAIL.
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

std::string EntryNumber(const std::string& menu, const std::string& name) {
    size_t at = menu.rfind(" ." + name);
    if (at == std::string::npos) return "?";
    size_t start = menu.rfind('\n', at);
    return menu.substr(start + 1, at - start - 1);
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; ++at) ++n;
    return n;
}

}  // namespace

TEST(VscConsole, OperatorRunsOverscanWithGoodAndAbnormalValues) {
    TempRoot root;
    const std::string journal = root.path() + "/journal.txt";
    setenv("Q5M_STANDIN_ROOT", root.path().c_str(), 1);
    setenv("Q5M_STANDIN_JOURNAL", journal.c_str(), 1);
    unsetenv("Q5M_STANDIN_SCENARIO");

    PtySession s;
    ASSERT_TRUE(s.Start({HVQP_HALPROBE_FAST, "--root", root.path()}));
    ASSERT_TRUE(s.Expect("3 .Vido Manual Test")) << s.Output();
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine("3");
    ASSERT_TRUE(s.Expect("Vsc Function Test")) << s.Output();
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine(EntryNumber(s.Output(), "Vsc Function Test"));
    ASSERT_TRUE(s.Expect("39.Vsc HVQP 39")) << s.Output();
    ASSERT_TRUE(s.Expect(kPrompt));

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

    std::string calls = ReadAll(journal);
    // 96, 54, 1728, 972 as the rectangle's bytes.
    EXPECT_NE(calls.find(" Q5M_NHAL_VSC_SetInputRegion(wid=0, rect=rec:60003600c006cc03) = 0\n"), std::string::npos)
        << calls;
    EXPECT_EQ(Count(calls, "Q5M_NHAL_VSC_SetInputRegion("), 1u) << calls;
    std::vector<std::string> reports = root.ReportFiles();
    ASSERT_EQ(reports.size(), 1u);
    std::string report = ReadAll(root.path() + "/tmp/var/log/" + reports[0]);
    size_t first = report.find("(Transient garbage when OverScan");
    ASSERT_NE(first, std::string::npos) << report;
    size_t second = report.find("(Transient garbage when OverScan", first + 1);
    ASSERT_NE(second, std::string::npos) << report;
    EXPECT_NE(report.substr(first, report.find('\n', first) - first).find("PASS"), std::string::npos) << report;
    EXPECT_NE(report.substr(second, report.find('\n', second) - second).find("FAIL"), std::string::npos) << report;
    EXPECT_NE(report.find("Total TestCase : 2"), std::string::npos) << report;
}
