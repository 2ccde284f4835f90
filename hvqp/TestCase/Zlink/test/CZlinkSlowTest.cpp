// The Zlink module's leaves that sleep, start threads that sleep, or fork: in
// the fork leaves the child ends right after its banner, so the test program
// (like the console) goes on in one process, and the leaf gives the parent's
// half.
#include <sys/wait.h>
#include <unistd.h>

#include "TestText.h"
#include "ZlinkLeafCases.h"

namespace {

using hvqp_test::CountOf;

// The companion runs as threads of this test program, so a fork leaf forks a
// threaded process; under AddressSanitizer its child can block on the
// sanitizer allocator's lock another thread held at the fork. The fork leaves
// run in the other builds (and through the console with the companion daemon).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kForkFromThreadsHangs = true;
#else
constexpr bool kForkFromThreadsHangs = false;
#endif
bool ForksItsProcess(int row) { return row == 4 || row == 11; }

class SlowLinkLeaves : public testing::TestWithParam<LeafCase> {};

TEST_P(SlowLinkLeaves, PassAndFailUnderTheirFault) {
    if (kForkFromThreadsHangs && ForksItsProcess(GetParam().row)) GTEST_SKIP() << "fork of a threaded process";
    LeafPassesThenFails(GetParam());
}

const LeafCase kSlowLeaves[] = {
    {2, "TestFunc_Multi_Zlink", "TestFunc_Multi_Zlink", "refuse_open=TESS"},
    {3, "TestFunc_Multi_Zlink_1", "TestFunc_Multi_Zlink_1", "refuse_open=TESS"},
    {4, "TestFunc_Multi_Zlink_2", "TestFunc_Multi_Zlink_2(parent)", "refuse_open=TEST"},
    {11, "TestFunc_Multi_Zlink_2_Send", "TestFunc_Multi_Zlink_2_Send(parent)", "refuse_open=TEST"},
    {14, "TestFunc_Buffer_AllocateRelease", "TestFunc_Buffer_AllocateRelease", "fail_alloc"},
};
INSTANTIATE_TEST_SUITE_P(Zlink, SlowLinkLeaves, testing::ValuesIn(kSlowLeaves),
                         [](const testing::TestParamInfo<LeafCase>& i) { return "row" + std::to_string(i.param.row); });

// The child's half fails alone: its banner says so, the leaf stays PASS, and
// no second process comes back from the leaf.
TEST(ForkLeaf, ChildEndsAfterItsBanner) {
    if (kForkFromThreadsHangs) GTEST_SKIP() << "fork of a threaded process";
    zlinkcomp::ScopedCompanion svc("refuse_open=TESS");
    ASSERT_TRUE(svc.ok());
    const pid_t self = getpid();
    std::string out;
    int rc = RunLeaf(11, &out);
    ASSERT_EQ(getpid(), self);  // only the parent returns here
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(CountOf(out, Banner("TestFunc_Multi_Zlink_2_Send(child)", false)), 1u) << out;
    EXPECT_EQ(CountOf(out, Banner("TestFunc_Multi_Zlink_2_Send(parent)", true)), 1u) << out;
    EXPECT_EQ(CountOf(out, "Child process!\n"), 1u) << out;
    EXPECT_EQ(CountOf(out, "Parent process!\n"), 1u) << out;
    // The child was waited for: no zombie is left behind.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(SessionsLeft(svc), 0);
}

}  // namespace
