// halprobe end to end: the operator reaches the extension module through the
// menus, steps the brightness with raw keys on a terminal, and the show test
// then reads back what was sent.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "PtyHarness.h"

using namespace hvqp_test;

TEST(VpqExtConsole, BrightnessSteppedByRawKeysThenShown) {
    TempRoot root;
    const std::string journal = root.path() + "/journal.txt";
    UseStandin(root, journal);

    PtySession s;
    ASSERT_TRUE(StartConsoleAt(s, root,
                               {{{}, "3"}, {{"VpqExt Function Test"}, "VpqExt Function Test"},
                                {{"VPQExt Function Test 110"}, ""}}));
    // By whole names: "VPQExt Function Test 1" also starts the names from row 10 on.
    const std::string menu = s.Output();
    s.SendLine(EntryNumberOf(menu, "VPQExt Function Test 2"));
    ASSERT_TRUE(s.Expect("VPQ_FunctionTest_HAL_VPQ_SetBrightness")) << s.Output();
    ASSERT_TRUE(s.Expect("'?' to test Random Value")) << s.Output();
    s.Send("0");
    ASSERT_TRUE(s.Expect("Set brightness = 51")) << s.Output();
    ASSERT_TRUE(s.Expect("'?' to test Random Value")) << s.Output();
    s.Send("0");
    ASSERT_TRUE(s.Expect("Set brightness = 52")) << s.Output();
    s.Send("q");
    ASSERT_TRUE(s.Expect(kPrompt)) << s.Output();
    s.SendLine(EntryNumberOf(menu, "VPQExt Function Test 1"));
    ASSERT_TRUE(s.Expect("Brightness = 52")) << s.Output();
    ASSERT_TRUE(s.Expect(kPrompt)) << s.Output();
    s.SendLine("Q");
    EXPECT_EQ(s.Wait(), 0) << s.Unmatched();

    const std::string j = ReadFile(journal);
    size_t at = 0;
    for (const char* w : {"Q5M_NHAL_VPQ_GetBrightness(pBrightness=ptr) = 0", "Q5M_NHAL_VPQ_SetBrightness(Brightness=50) = 0",
                          "Q5M_NHAL_VPQ_SetBrightness(Brightness=51) = 0", "Q5M_NHAL_VPQ_SetBrightness(Brightness=52) = 0",
                          "Q5M_NHAL_VPQ_GetBrightness(pBrightness=ptr) = 0"}) {
        at = j.find(w, at);
        ASSERT_NE(at, std::string::npos) << w << "\n" << j;
        ++at;
    }
    // The report has a line for each run.
    ASSERT_EQ(root.ReportFiles().size(), 1u);
}

// The fast console's library waits on the console's own clock: a table
// update that takes 1.5 s in the library is timed as 1500 ms, as the
// journal says, while no real time passes for it.
TEST(VpqExtConsole, TimedUpdateOnTheConsolesClock) {
    TempRoot root;
    const std::string journal = root.path() + "/journal.txt";
    const std::string scenario = root.path() + "/scenario.txt";
    FILE* f = fopen(scenario.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("vpq.update_ms = 1500\n", f);
    fclose(f);
    UseStandin(root, journal, scenario);

    PtySession s;
    ASSERT_TRUE(StartConsoleAt(s, root,
                               {{{}, "3"}, {{"VpqExt Function Test"}, "VpqExt Function Test"},
                                {{"VPQExt Function Test 110"}, ""}}));
    s.SendLine(EntryNumberOf(s.Output(), "VPQExt Function Test 91"));
    ASSERT_TRUE(s.Expect("unit_test time ")) << s.Output();
    ASSERT_TRUE(s.Expect(" ms.\n")) << s.Output();
    EXPECT_NE(s.Output().find("unit_test time 1500.000000 ms.\n"), std::string::npos) << s.Output();
    ASSERT_TRUE(s.Expect(kPrompt)) << s.Output();
    s.SendLine("Q");
    EXPECT_EQ(s.Wait(), 0) << s.Unmatched();
    EXPECT_NE(ReadFile(journal).find("Q5M_NHAL_VPQEX_Update_PQbin("), std::string::npos);
}
