// halprobe end to end: the operator runs a forking link leaf and the clock
// tracking test from the link section; one console stays on the terminal.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "PtyHarness.h"
#include "TestText.h"
#include "zlinkcomp/ScopedCompanion.h"

using namespace hvqp_test;

namespace {

TEST(CZlinkConsole, ForkLeafAndClockTestFromTheMenu) {
    zlinkcomp::ScopedCompanion svc;
    ASSERT_TRUE(svc.ok());
    TempRoot root;
    setenv("ZLINKCOMP_SOCKET", svc.socket_path().c_str(), 1);
    setenv("Q5M_STANDIN_ROOT", root.path().c_str(), 1);
    ASSERT_EQ(mkdir((root.path() + "/sys").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root.path() + "/sys/crt").c_str(), 0755), 0);
    PtySession s;
    ASSERT_TRUE(StartConsoleAt(
        s, root,
        {{{}, "6"},
         {{"0 .Zlink Module Test              (For Zlink Module Test)\n"}, "0"},
         {{"11.TestFunc_Multi_Zlink_2_Send    (Test sending command in different process simultaneously.)\n"}, ""}}));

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

    EXPECT_EQ(ReadFile(root.path() + "/sys/crt/register"), "0x4A583400 0x0\n");
    std::string report;
    ASSERT_TRUE(root.OnlyReport(&report));
    // A leaf's report line, "<id>.<name>", holds its verdict.
    EXPECT_NE(LineOf(report, "011.TestFunc_Multi_Zlink_2_Send").find("PASS"), std::string::npos) << report;
    EXPECT_NE(LineOf(report, "026.TestFunc_STC").find("PASS"), std::string::npos) << report;
    EXPECT_EQ(CountOf(report, "# TestCase: "), 2u) << report;  // the child wrote no line of its own
}

}  // namespace
