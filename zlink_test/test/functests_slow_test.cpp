// The link tests that sleep for seconds: two-second holds, invoke waits and
// the bounded data waits.
#include "functests_cases.h"

namespace {

// Each row of kSlowCases becomes one test of this fixture. The rows share the daemon behind
// SharedCompanion, so PassThenFail clears the fault switches first; a row that aborted with its
// switch still set then cannot spoil the next one.
class SlowFaultTable : public testing::TestWithParam<FaultCase> {};

TEST_P(SlowFaultTable, PassesAndFailsUnderItsFault) { PassThenFail(GetParam()); }

// No row sets fail_only, so each test runs twice, without its switch and then with it. An invoke
// 2500 ms late must break t20 and t21, while the 500 ms of InvokesHalfASecondLateStillPass must
// not, so the tests' own wait has to stay between the two.
const FaultCase kSlowCases[] = {
    {"t6", TestFunc_Multi_Zlink, "TestFunc_Multi_Zlink", "refuse_open=TESS"},
    {"t7", TestFunc_Multi_Zlink_1, "TestFunc_Multi_Zlink_1", "refuse_open=TESS"},
    {"t19", TestFunc_Buffer_AllocateRelease, "TestFunc_Buffer_AllocateRelease", "fail_alloc"},
    {"t19_release", TestFunc_Buffer_AllocateRelease, "TestFunc_Buffer_AllocateRelease", "fail_release"},
    {"t20_none", TestFunc_InvokeCommand_Test1, "TestFunc_InvokeCommand_Test1", "no_invoke"},
    {"t20_late", TestFunc_InvokeCommand_Test1, "TestFunc_InvokeCommand_Test1", "invoke_delay=2500"},
    {"t21_late", TestFunc_InvokeCommand_Test2, "TestFunc_InvokeCommand_Test2", "invoke_delay=2500"},
    {"t20_later", TestFunc_InvokeCommand_Test1, "TestFunc_InvokeCommand_Test1", "fail_async=1", "Close session failed.\n"},
    {"t21_later", TestFunc_InvokeCommand_Test2, "TestFunc_InvokeCommand_Test2", "fail_async=1", "Close session failed.\n"},
    {"t11_nodata", TestFunc_Buffer_Get_1, "TestFunc_Buffer_Get_1", "no_data"},
};
INSTANTIATE_TEST_SUITE_P(Link, SlowFaultTable, testing::ValuesIn(kSlowCases),
                         [](const testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

TEST(SlowLinkTests, InvokesHalfASecondLateStillPass) {
  zlinkcomp::ScopedCompanion svc("invoke_delay=500");
  ASSERT_TRUE(svc.ok());
  std::string out;
  EXPECT_TRUE(RunCaptured(TestFunc_InvokeCommand_Test1, &out)) << out;
  EXPECT_NE(std::string::npos, out.find("Command_Test_1[212]: OK\n")) << out;
  EXPECT_TRUE(RunCaptured(TestFunc_InvokeCommand_Test2, &out)) << out;
  EXPECT_NE(std::string::npos, out.find("Command_Test_2[304]: OK\n")) << out;
}

// Running out of data fails the test but must not skip its cleanup: the buffer is still released,
// which the last check reads from the output.
TEST(SlowLinkTests, NoDataEndsAfterTheBoundedWait) {
  zlinkcomp::ScopedCompanion svc("no_data");
  ASSERT_TRUE(svc.ok());
  std::string out;
  EXPECT_FALSE(RunCaptured(TestFunc_Buffer_Get_1_Multiple, &out));
  EXPECT_NE(std::string::npos, out.find("Expect data from slave, but got nothing.\n")) << out;
  EXPECT_NE(std::string::npos, out.find("ReleaseBuffer success.\n")) << out;
}

}  // namespace
