// halprobe end to end: the operator reaches the extension module through the
// menus, steps the brightness with raw keys on a terminal, and the show test
// then reads back what was sent.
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

// The menu number in front of an entry: "N .name" or, for two digits, "NN.name".
std::string EntryNumber(const std::string& menu, const std::string& name) {
    size_t at = menu.rfind("." + name + " ");
    if (at == std::string::npos) return "?";
    size_t start = menu.rfind('\n', at);
    std::string n = menu.substr(start + 1, at - start - 1);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    return n;
}

}  // namespace

TEST(VpqExtConsole, BrightnessSteppedByRawKeysThenShown) {
    TempRoot root;
    const std::string journal = root.path() + "/journal.txt";
    setenv("Q5M_STANDIN_ROOT", root.path().c_str(), 1);
    setenv("Q5M_STANDIN_JOURNAL", journal.c_str(), 1);
    unsetenv("Q5M_STANDIN_SCENARIO");

    PtySession s;
    ASSERT_TRUE(s.Start({HVQP_HALPROBE_FAST, "--root", root.path()}));
    ASSERT_TRUE(s.Expect(kPrompt)) << s.Output();
    s.SendLine("3");
    ASSERT_TRUE(s.Expect("VpqExt Function Test")) << s.Output();
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine(EntryNumber(s.Output(), "VpqExt Function Test"));
    ASSERT_TRUE(s.Expect("VPQExt Function Test 110")) << s.Output();
    ASSERT_TRUE(s.Expect(kPrompt));
    const std::string menu = s.Output();
    s.SendLine(EntryNumber(menu, "VPQExt Function Test 2"));
    ASSERT_TRUE(s.Expect("VPQ_FunctionTest_HAL_VPQ_SetBrightness")) << s.Output();
    ASSERT_TRUE(s.Expect("'?' to test Random Value")) << s.Output();
    s.Send("0");
    ASSERT_TRUE(s.Expect("Set brightness = 51")) << s.Output();
    ASSERT_TRUE(s.Expect("'?' to test Random Value")) << s.Output();
    s.Send("0");
    ASSERT_TRUE(s.Expect("Set brightness = 52")) << s.Output();
    s.Send("q");
    ASSERT_TRUE(s.Expect(kPrompt)) << s.Output();
    s.SendLine(EntryNumber(menu, "VPQExt Function Test 1"));
    ASSERT_TRUE(s.Expect("Brightness = 52")) << s.Output();
    ASSERT_TRUE(s.Expect(kPrompt)) << s.Output();
    s.SendLine("Q");
    EXPECT_EQ(s.Wait(), 0) << s.Unmatched();

    const std::string j = ReadAll(journal);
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
