// halprobe end to end: the operator runs a forking link leaf and the clock
// tracking test from the link section; one console stays on the terminal.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "PtyHarness.h"
#include "TestText.h"
#include "zlinkcomp/ScopedCompanion.h"

using hvqp_test::CountOf;
using hvqp_test::FileText;
using hvqp_test::PtySession;
using hvqp_test::TempRoot;

namespace {

const char* kPrompt = "Please enter a choice : ";

// The report line of a leaf: "<id>.<name>" and its verdict.
bool Reported(const std::string& report, const std::string& idName, const char* verdict) {
    size_t at = report.find(idName);
    if (at == std::string::npos) return false;
    size_t end = report.find('\n', at);
    return report.substr(at, end - at).find(verdict) != std::string::npos;
}

TEST(CZlinkConsole, ForkLeafAndClockTestFromTheMenu) {
    zlinkcomp::ScopedCompanion svc;
    ASSERT_TRUE(svc.ok());
    TempRoot root;
    setenv("ZLINKCOMP_SOCKET", svc.socket_path().c_str(), 1);
    setenv("Q5M_STANDIN_ROOT", root.path().c_str(), 1);
    ASSERT_EQ(mkdir((root.path() + "/sys").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root.path() + "/sys/crt").c_str(), 0755), 0);
    PtySession s;
    ASSERT_TRUE(s.Start({HVQP_HALPROBE_FAST, "--root", root.path()}));
    ASSERT_TRUE(s.Expect(kPrompt)) << s.Output();
    s.SendLine("6");
    ASSERT_TRUE(s.Expect("0 .Zlink Module Test              (For Zlink Module Test)\n")) << s.Unmatched();
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine("0");
    ASSERT_TRUE(s.Expect("11.TestFunc_Multi_Zlink_2_Send    (Test sending command in different process simultaneously.)\n"))
        << s.Unmatched();
    ASSERT_TRUE(s.Expect(kPrompt));

    // Both halves print their banner once; the child ends there, so the menu
    // comes back once and only one program reads the next choice.
    s.SendLine("11");
    ASSERT_TRUE(s.Expect("TestFunc_Multi_Zlink_2_Send will been executed \n")) << s.Unmatched();
    ASSERT_TRUE(s.Expect(kPrompt));
    ASSERT_TRUE(s.Expect("TestFunc_Multi_Zlink_2_Send(parent) Passed.\n")) << s.Unmatched();
    ASSERT_TRUE(s.Expect(kPrompt)) << s.Unmatched();
    std::string run = s.Output().substr(s.Output().rfind("TestFunc_Multi_Zlink_2_Send will been executed"));
    EXPECT_EQ(CountOf(run, "TestFunc_Multi_Zlink_2_Send(child) Passed.\n"), 1u) << run;
    EXPECT_EQ(CountOf(run, "TestFunc_Multi_Zlink_2_Send(parent) Passed.\n"), 1u) << run;

    // The clock test: a reset through the register file under the root, then Exit.
    s.SendLine("26");
    ASSERT_TRUE(s.Expect("TestFunc_STC         will been executed \n")) << s.Unmatched();
    ASSERT_TRUE(s.Expect(kPrompt));
    ASSERT_TRUE(s.Expect("5 -> Exit\ninput:")) << s.Unmatched();
    s.SendLine("3");
    ASSERT_TRUE(s.Expect("Speed = 0\n-----------Speed Reset-----------\n")) << s.Unmatched();
    ASSERT_TRUE(s.Expect("input:"));
    s.SendLine("5");
    ASSERT_TRUE(s.Expect(kPrompt)) << s.Unmatched();
    s.SendLine("Q");
    EXPECT_EQ(s.Wait(), 0) << s.Unmatched();
    unsetenv("ZLINKCOMP_SOCKET");
    // The module's menu: on entering, after each of the two leaves; no second
    // console printed one of its own.
    EXPECT_EQ(CountOf(s.Output(), "0 .TestFunc_OpenCloseSession"), 3u) << s.Output();

    EXPECT_EQ(FileText(root.path() + "/sys/crt/register"), "0x4A583400 0x0\n");
    std::vector<std::string> reports = root.ReportFiles();
    ASSERT_EQ(reports.size(), 1u);
    std::string report = FileText(root.path() + "/tmp/var/log/" + reports[0]);
    EXPECT_TRUE(Reported(report, "011.TestFunc_Multi_Zlink_2_Send", "PASS")) << report;
    EXPECT_TRUE(Reported(report, "026.TestFunc_STC", "PASS")) << report;
    EXPECT_EQ(CountOf(report, "# TestCase: "), 2u) << report;  // the child wrote no line of its own
}

}  // namespace
