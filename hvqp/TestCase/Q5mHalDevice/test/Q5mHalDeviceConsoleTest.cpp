// halprobe end to end: the slave poll runs until the operator presses a key
// (no Enter), then the device menu comes back with the verdict reported.
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "PtyHarness.h"
#include "TestText.h"

using hvqp_test::CountOf;
using hvqp_test::FileText;
using hvqp_test::PtySession;
using hvqp_test::TempRoot;

namespace {

const char* kPrompt = "Please enter a choice : ";

TEST(Q5mHalDeviceConsole, SlavePollEndsOnAKey) {
    TempRoot root;
    const std::string scenario = root.path() + "/scenario.txt";
    std::ofstream(scenario) << "device.slave = 0*2, 1\n";  // ready from the third poll on
    setenv("Q5M_STANDIN_ROOT", root.path().c_str(), 1);
    setenv("Q5M_STANDIN_SCENARIO", scenario.c_str(), 1);
    unsetenv("Q5M_STANDIN_JOURNAL");
    PtySession s;
    ASSERT_TRUE(s.Start({HVQP_HALPROBE_FAST, "--root", root.path()}));
    ASSERT_TRUE(s.Expect(kPrompt)) << s.Output();
    s.SendLine("6");
    ASSERT_TRUE(s.Expect("1 .Q5m_Hal_Device Module Test     (For Q5m_Hal_Device Module Test)\n")) << s.Unmatched();
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine("1");
    ASSERT_TRUE(s.Expect("3 .TestFunc_Slave_Ready           (Test Slave Ready.)\n")) << s.Unmatched();
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine("3");
    ASSERT_TRUE(s.Expect("TestFunc_Slave_Ready will been executed \n")) << s.Unmatched();
    ASSERT_TRUE(s.Expect(kPrompt));
    ASSERT_TRUE(s.Expect("Q5M_NHAL_slave_ready ret = 0 \nQ5M_NHAL_slave_ready ret = 0 \n")) << s.Unmatched();
    ASSERT_TRUE(s.Expect("Q5M_NHAL_slave_ready ret = 1 \n")) << s.Unmatched();
    s.Send("k");
    ASSERT_TRUE(s.Expect(kPrompt)) << s.Unmatched();
    s.SendLine("Q");
    EXPECT_EQ(s.Wait(), 0) << s.Unmatched();
    unsetenv("Q5M_STANDIN_SCENARIO");

    std::vector<std::string> reports = root.ReportFiles();
    ASSERT_EQ(reports.size(), 1u);
    std::string report = FileText(root.path() + "/tmp/var/log/" + reports[0]);
    size_t at = report.find("003.TestFunc_Slave_Ready");
    ASSERT_NE(at, std::string::npos) << report;
    EXPECT_NE(report.substr(at, report.find('\n', at) - at).find("PASS"), std::string::npos) << report;
}

}  // namespace
