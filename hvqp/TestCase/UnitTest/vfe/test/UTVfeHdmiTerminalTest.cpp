// The questions of the HDMI receiver's unit tests through a terminal: the
// hot-plug test passes only on "n" then "y", and what was typed before a
// question is not taken as its answer.
#include <string>

#include <gtest/gtest.h>

#include "PtyHarness.h"
#include "TestText.h"

using namespace hvqp_test;

namespace {

const char* kQuestion = "\nHPD = High ? <y/n> ";

}  // namespace

TEST(UTVfeHdmiTerminal, HotPlugTestPassesOnlyOnNoThenYes) {
    TempRoot root;
    std::string journal = root.path() + "/journal";
    UseStandin(root, journal);
    PtySession s;
    ASSERT_TRUE(StartConsoleAt(s, root,
                               {{{}, "4"}, {{}, "0"}, {{}, "UTVfe HDMI Function Test"},
                                {{"(HDP Enable/Disable)"}, ""}}));
    std::string row = EntryNumberOf(s.Output(), "UTVFE HDMI HDP/Connect Test");
    ASSERT_FALSE(row.empty()) << s.Output();

    // "y" typed ahead with the choice is skipped; then "n" and "y": pass.
    s.Send(row + "\ny\n");
    ASSERT_TRUE(s.Expect("3. Connect HDMI cable to Port 0, and check the HPD signal (Pin 19)\n" + std::string(kQuestion)))
        << s.Unmatched();
    s.SendLine("n");
    ASSERT_TRUE(s.Expect("4. Q5M_NHAL_VFE_HDMI_EnableHPD\n")) << s.Unmatched();
    ASSERT_TRUE(s.Expect(kQuestion));
    s.SendLine("y");
    ASSERT_TRUE(s.Expect("Result : Passed\n")) << s.Unmatched();
    ASSERT_TRUE(s.Expect(kPrompt));

    // "y" at the first question: the line should have been low.
    s.SendLine(row);
    ASSERT_TRUE(s.Expect(kQuestion)) << s.Unmatched();
    s.SendLine("y");
    ASSERT_TRUE(s.Expect("Result : the HDP should be low\n")) << s.Unmatched();
    ASSERT_TRUE(s.Expect(kPrompt));

    // "n" twice: the line should have come up.
    s.SendLine(row);
    ASSERT_TRUE(s.Expect(kQuestion));
    s.SendLine("n");
    ASSERT_TRUE(s.Expect(kQuestion));
    s.SendLine("n");
    ASSERT_TRUE(s.Expect("Result : the HDP should be high\n")) << s.Unmatched();
    ASSERT_TRUE(s.Expect(kPrompt));

    // A port out of range is asked again.
    s.SendLine("10");  // ReadEDID
    ASSERT_TRUE(s.Expect("which port to test (0~3) ? ")) << s.Unmatched();
    s.SendLine("7");
    ASSERT_TRUE(s.Expect("which port to test (0~3) ? ")) << s.Unmatched();
    s.SendLine("2");
    ASSERT_TRUE(s.Expect("EDID for port 2\n")) << s.Unmatched();
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine("Q");
    EXPECT_EQ(s.Wait(), 0) << s.Unmatched();

    std::string calls = ReadFile(journal);
    EXPECT_NE(calls.find("Q5M_NHAL_VFE_HDMI_ReadEDID(port=2"), std::string::npos) << calls;
    EXPECT_EQ(CountOf(calls, "Q5M_NHAL_VFE_HDMI_EnableHPD("), 2u);  // not after a "y" at the first question
}
