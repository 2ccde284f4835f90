// halprobe end to end: the operator reaches the IRE pattern loop through the
// menus and drives it with single keys on a terminal, no Enter; the
// stand-in's journal shows what each key sent.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PtyHarness.h"

using namespace hvqp_test;

namespace {

// The way to a row of the module's menu, choosing it.
std::vector<MenuStep> ToRow(const std::string& row) {
    return {{{}, "3"}, {{"Vpq Function Test"}, "Vpq Function Test"}, {{row}, row}};
}

}  // namespace

TEST(VpqConsole, IrePatternDrivenByRawKeys) {
    TempRoot root;
    const std::string journal = root.path() + "/journal.txt";
    UseStandin(root, journal);

    PtySession s;
    ASSERT_TRUE(StartConsoleAt(s, root, ToRow("VPQ HVQP 31")));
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

    const std::string j = ReadFile(journal);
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
    UseStandin(root);

    PtySession s;
    ASSERT_TRUE(StartConsoleAt(s, root, ToRow("VPQ HVQP 27")));
    ASSERT_TRUE(s.Expect("NoiseLevel = 10\nPress 'q' to quit")) << s.Output();
    s.Send("q");
    ASSERT_TRUE(s.Expect(kPrompt)) << s.Unmatched();
    s.SendLine("0");  // the first row
    ASSERT_TRUE(s.Expect(" VPQ_FunctionTest_HAL_VPQ_Initialize ")) << s.Unmatched();
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine("Q");
    EXPECT_EQ(s.Wait(), 0) << s.Unmatched();
}
