// The console through a terminal: the video section, the HDMI module's menu,
// one display test run with typed answers and its report line.
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "PtyHarness.h"

using namespace hvqp_test;

// Walks one HDMI display test through each state of the loop up to the teardown. The expected
// lines must match the order in which the loop prints and prompts.
TEST(VfeTerminal, DisplayTestFromTheMenu) {
    TempRoot root;
    std::string journal = root.path() + "/journal";
    std::string scenario = root.path() + "/scenario";
    {
        // The inner block closes the stream, so the scenario is fully written before the console
        // starts.
        std::ofstream f(scenario);
        // Port 1 first gives three reads without a signal, then 1280x720. The port typed below
        // must match.
        f << "hdmi.1.timing = none*3, 1280x720\n";
    }
    UseStandin(root, journal, scenario);
    PtySession s;
    // The path is the video section, the HDMI module, then row 2, which is test 3.
    ASSERT_TRUE(StartConsoleAt(s, root,
                               {{{}, "3"},
                                {{"0 .Vfe Hdmi Function Test", "1 .Vfe Vby1rx Function Test"}, "0"},
                                {{"2 .Vfe HVQP 2", "(HDMI Display change timing)", "16.Vfe HVQP 17"}, "2"}}));
    ASSERT_TRUE(s.Expect("Input port: 0(HDMI1); 1(HDMI2); 2(HDMI3); 3(HDMI4);\n")) << s.Unmatched();
    s.SendLine("1");
    // Printed by state 0 on the reads without a signal.
    ASSERT_TRUE(s.Expect("Try Again\n"));
    ASSERT_TRUE(s.Expect("Detect Timing OK : 0\n")) << s.Unmatched();
    ASSERT_TRUE(s.Expect("SetInOutregion video wid:0(wid_0),1(wid_1)\n"));
    s.SendLine("0");
    ASSERT_TRUE(s.Expect("set display size:0(1920x1080),1(3840x2160),2(960*540)\n"));
    s.SendLine("0");
    ASSERT_TRUE(s.Expect("Blank Window 0(Win0), 1(Win1)\n"));
    s.SendLine("0");
    ASSERT_TRUE(s.Expect("active.w:1280\nactive.h:720\n"));
    // The question comes on the 101st pass, at least 10.1 seconds into the loop.
    ASSERT_TRUE(s.Expect("VfeHdmiHVQPTestCase:101\nVfeHdmiHVQPTestCase Exit, 0(No) 1(YES)\n")) << s.Unmatched();
    s.SendLine("1");
    ASSERT_TRUE(s.Expect("Test Report file generated at "));
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine("Q");
    EXPECT_EQ(s.Wait(), 0) << s.Unmatched();

    std::string report;
    ASSERT_TRUE(root.OnlyReport(&report));
    std::string line = LineOf(report, "# TestCase: Vfe Hdmi Function Test");
    ASSERT_FALSE(line.empty()) << report;
    EXPECT_NE(line.find("002.Vfe HVQP 2"), std::string::npos) << line;
    EXPECT_NE(line.find("PASS"), std::string::npos) << line;
    // The receiver was taken down at the end.
    std::string calls = ReadFile(journal);
    // The port in the journal proves that the typed answer reached the receiver.
    EXPECT_NE(calls.find("Q5M_NHAL_VFE_HDMI_Connect(port=1) = 0"), std::string::npos) << calls;
    EXPECT_NE(calls.find("Q5M_NHAL_VFE_HDMI_Uninitialize() = 0"), std::string::npos) << calls;
    // Cleared so that later tests in this process do not inherit the settings.
    unsetenv("Q5M_STANDIN_ROOT");
    unsetenv("Q5M_STANDIN_SCENARIO");
    unsetenv("Q5M_STANDIN_JOURNAL");
}
