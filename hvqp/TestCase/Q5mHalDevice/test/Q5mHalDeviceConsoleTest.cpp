// halprobe end to end: the slave poll runs until the operator presses a key
// (no Enter), then the device menu comes back with the verdict reported.
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "PtyHarness.h"

using namespace hvqp_test;

namespace {

TEST(Q5mHalDeviceConsole, SlavePollEndsOnAKey) {
    TempRoot root;
    const std::string scenario = root.path() + "/scenario.txt";
    std::ofstream(scenario) << "device.slave = 0*2, 1\n";  // ready from the third poll on
    UseStandin(root, "", scenario);
    PtySession s;
    ASSERT_TRUE(StartConsoleAt(s, root,
                               {{{}, "6"},
                                {{"1 .Q5m_Hal_Device Module Test     (For Q5m_Hal_Device Module Test)\n"}, "1"},
                                {{"3 .TestFunc_Slave_Ready           (Test Slave Ready.)\n"}, "3"}}));
    ASSERT_TRUE(s.Expect("TestFunc_Slave_Ready will been executed \n")) << s.Unmatched();
    ASSERT_TRUE(s.Expect(kPrompt));
    ASSERT_TRUE(s.Expect("Q5M_NHAL_slave_ready ret = 0 \nQ5M_NHAL_slave_ready ret = 0 \n")) << s.Unmatched();
    ASSERT_TRUE(s.Expect("Q5M_NHAL_slave_ready ret = 1 \n")) << s.Unmatched();
    s.Send("k");
    ASSERT_TRUE(s.Expect(kPrompt)) << s.Unmatched();
    s.SendLine("Q");
    EXPECT_EQ(s.Wait(), 0) << s.Unmatched();
    unsetenv("Q5M_STANDIN_SCENARIO");

    std::string report;
    ASSERT_TRUE(root.OnlyReport(&report));
    EXPECT_NE(LineOf(report, "003.TestFunc_Slave_Ready").find("PASS"), std::string::npos) << report;
}

}  // namespace
