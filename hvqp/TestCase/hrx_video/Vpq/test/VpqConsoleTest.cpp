// halprobe end to end: the operator reaches the IRE pattern loop through the
// menus and drives it with single keys on a terminal, no Enter; the
// stand-in's journal shows what each key sent.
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
    // "N .name" or, for two digits, "NN.name".
    size_t at = menu.rfind("." + name);
    if (at == std::string::npos) return "?";
    size_t start = menu.rfind('\n', at);
    std::string n = menu.substr(start + 1, at - start - 1);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    return n;
}

}  // namespace

// Reaches a row of the module's menu.
void OpenRow(PtySession& s, const std::string& row) {
    ASSERT_TRUE(s.Expect(kPrompt)) << s.Output();
    s.SendLine("3");
    ASSERT_TRUE(s.Expect("Vpq Function Test")) << s.Output();
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine(EntryNumber(s.Output(), "Vpq Function Test"));
    ASSERT_TRUE(s.Expect(row)) << s.Output();
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine(EntryNumber(s.Output(), row));
}

TEST(VpqConsole, IrePatternDrivenByRawKeys) {
    TempRoot root;
    const std::string journal = root.path() + "/journal.txt";
    setenv("Q5M_STANDIN_ROOT", root.path().c_str(), 1);
    setenv("Q5M_STANDIN_JOURNAL", journal.c_str(), 1);
    unsetenv("Q5M_STANDIN_SCENARIO");

    PtySession s;
    ASSERT_TRUE(s.Start({HVQP_HALPROBE_FAST, "--root", root.path()}));
    OpenRow(s, "VPQ HVQP 32");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(s.Expect("Current IRE = 100")) << s.Output();
    ASSERT_TRUE(s.Expect("Use 'o' to switch on/off, 'q' to exit")) << s.Output();
    s.Send("-");
    ASSERT_TRUE(s.Expect("Current IRE = 95")) << s.Output();
    s.Send("+");
    ASSERT_TRUE(s.Expect("Current IRE = 100")) << s.Output();
    s.Send("o");
    ASSERT_TRUE(s.Expect("Current IRE = 100")) << s.Output();
    s.Send(">");
    s.Send("-");
    ASSERT_TRUE(s.Expect("Current IRE = 95")) << s.Output();
    s.Send("q");
    ASSERT_TRUE(s.Expect(kPrompt)) << s.Output();
    s.SendLine("Q");
    EXPECT_EQ(s.Wait(), 0) << s.Unmatched();

    const std::string j = ReadAll(journal);
    const char* want[] = {
        "Q5M_NHAL_VPQ_SetIREInnerPattern(patternType=1, patternIre=20) = 0",
        "Q5M_NHAL_VPQ_SetIREInnerPattern(patternType=1, patternIre=19) = 0",
        "Q5M_NHAL_VPQ_SetIREInnerPattern(patternType=0, patternIre=20) = 0",
        "Q5M_NHAL_VPQ_SetIREInnerPattern(patternType=255, patternIre=2147483647) = 0",
        "Q5M_NHAL_VPQ_SetIREInnerPattern(patternType=0, patternIre=19) = 0",
    };
    size_t at = 0;
    for (const char* w : want) {
        at = j.find(w, at);
        ASSERT_NE(at, std::string::npos) << w << "\n" << j;
    }
}

// A level monitor samples until the raw 'q'; its look at the terminal leaves
// blocking input behind, so the menu then reads its answers as before.
TEST(VpqConsole, NoiseMonitorEndsOnARawKeyAndTheMenuReadsOn) {
    TempRoot root;
    setenv("Q5M_STANDIN_ROOT", root.path().c_str(), 1);
    unsetenv("Q5M_STANDIN_JOURNAL");
    unsetenv("Q5M_STANDIN_SCENARIO");

    PtySession s;
    ASSERT_TRUE(s.Start({HVQP_HALPROBE_FAST, "--root", root.path()}));
    OpenRow(s, "VPQ HVQP 28");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(s.Expect("NoiseLevel = 10\nPress 'q' to quit")) << s.Output();
    s.Send("q");
    ASSERT_TRUE(s.Expect(kPrompt)) << s.Unmatched();
    s.SendLine("0");  // the first row
    ASSERT_TRUE(s.Expect(" VPQ_FunctionTest_HAL_VPQ_Initialize ")) << s.Unmatched();
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine("Q");
    EXPECT_EQ(s.Wait(), 0) << s.Unmatched();
}
