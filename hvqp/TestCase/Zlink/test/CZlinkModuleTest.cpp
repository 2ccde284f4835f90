// The Zlink module's table and its link leaves against the companion
// stand-in: each leaf gives its link test's verdict as 0 or 1.
#include <cstring>

#include "LinkSectionRows.h"
#include "ZlinkLeafCases.h"

namespace {

// Pins the order of the table as well as its texts, since leaves are looked up elsewhere by bare
// index, such as 12 for TestFunc_Send_Test1 or 26 for the clock test.
TEST(CZlinkModule, TableOfTwentySevenLeaves) {
    CZlinkModule* m = CZlinkModule::GetInstance();
    // Compares addresses, so a second call has to hand back the same object and not an equal copy.
    EXPECT_EQ(m, CZlinkModule::GetInstance());
    EXPECT_EQ(m->GetModuleId(), 95);
    EXPECT_STREQ(m->getModuleZlinkTestName(), "Zlink Module Test");
    EXPECT_STREQ(m->getModuleZlinkTestDesc(), "For Zlink Module Test");
    const std::vector<hvqp_test::Row>& rows = hvqp_test::kZlinkRows;
    // Stops the test on a wrong row count, because a shorter list would let the loop pass with
    // leaves left unchecked.
    ASSERT_EQ(rows.size(), 27u);
    for (size_t i = 0; i < rows.size(); ++i) {
        Case* leaf = m->GetZlinkModuleTestList(i);
        // Must be an assertion that ends the test, as the next lines dereference the leaf; the
        // streamed index tells which row was missing.
        ASSERT_NE(leaf, nullptr) << i;
        EXPECT_STREQ(leaf->getName(), rows[i].name);
        EXPECT_STREQ(leaf->getDescription(), rows[i].desc);
    }
    // Valid indexes run from 0 to 26, so 27 is the first one past the end and has to give null.
    EXPECT_EQ(m->GetZlinkModuleTestList(27), nullptr);
    // The module fills its Zlink list only.
    EXPECT_EQ(m->GetUnitTestList(0), nullptr);
    EXPECT_EQ(m->GetHRXVideoTestList(0), nullptr);
}

// Adds nothing to the parameterized base; it gives these cases a suite name of their own and fixes
// the parameter type.
class LinkLeaves : public testing::TestWithParam<LeafCase> {};

TEST_P(LinkLeaves, PassAndFailUnderTheirFault) { LeafPassesThenFails(GetParam()); }

// The leaves that neither sleep nor fork.
const LeafCase kFastLeaves[] = {
    {0, "TestFunc_OpenCloseSession", "TestFunc_OpenCloseSession", "refuse_close"},
    {1, "TestFunc_SendAsync", "TestFunc_SendAsync", "refuse_async"},
    {5, "TestFunc_Multi_Session", "TestFunc_Multi_Session", "refuse_open=TESS"},
    {6, "TestFunc_Buffer_Send", "TestFunc_Buffer_Send", "wrong_sum"},
    {7, "TestFunc_Buffer_Get_1", "TestFunc_Buffer_Get_1", "wrong_sum"},
    {8, "TestFunc_Buffer_Get_2", "TestFunc_Buffer_Get_2", "wrong_sum"},
    {9, "TestFunc_Multi_Zlink_Send", "TestFunc_Multi_Zlink_Send", "corrupt_word=0x1001:3:1"},
    {10, "TestFunc_Multi_Zlink_1_Send", "TestFunc_Multi_Zlink_1_Send", "corrupt_word=0x1001:0"},
    {12, "TestFunc_Send_Test1", "TestFunc_Send_Test1", "corrupt_word=0x1001:2"},
    {13, "TestFunc_Send_Test2", "TestFunc_Send_Test2", "corrupt_word=0x1002:5"},
    {15, "TestFunc_InvokeCommand_Test1", "TestFunc_InvokeCommand_Test1", "invoke_word=1"},
    {16, "TestFunc_InvokeCommand_Test2", "TestFunc_InvokeCommand_Test2", "invoke_layout"},
    {17, "TestFunc_Send_Test1_Multiple", "TestFunc_Send_Test1_Multiple", "corrupt_word=0x1001:1:57"},
    {18, "TestFunc_Send_Test2_Multiple", "TestFunc_Send_Test2_Multiple", "corrupt_word=0x1002:13:99"},
    {19, "TestFunc_Buffer_Send_Multiple", "TestFunc_Buffer_Send_Multiple", "fail_send=50"},
    {20, "TestFunc_Buffer_Get_1_Multiple", "TestFunc_Buffer_Get_1_Multiple", "wrong_sum"},
    {21, "TestFunc_Buffer_Get_2_Multiple", "TestFunc_Buffer_Get_2_Multiple", "wrong_sum"},
    {22, "TestFunc_Buffer_Flush_Send", "TestFunc_Buffer_Send_Flush", "flush_noop"},
    {23, "TestFunc_Buffer_Flush_Recv", "TestFunc_Buffer_Recv_Flush", "flush_noop"},
    {24, "TestFunc_Buffer_Flush_Send_Multiple", "TestFunc_Buffer_Flush_Send_Multiple", "flush_noop"},
    // The data comes long after the leaf has looked (its session ends first),
    // however slowly the leaf runs.
    {25, "TestFunc_Buffer_Flush_Recv_Multiple", "TestFunc_Buffer_Flush_Recv_Multiple", "late_data=600000"},
};
// Names each case after its table row instead of its position in the array, so the entry for row
// 5, third in the list, is reported as row5. Names within a suite must be unique, so a row can
// appear here only once.
INSTANTIATE_TEST_SUITE_P(Zlink, LinkLeaves, testing::ValuesIn(kFastLeaves),
                         [](const testing::TestParamInfo<LeafCase>& i) { return "row" + std::to_string(i.param.row); });

// Covers a companion that is gone altogether, where the parameterized cases use one that
// misbehaves.
TEST(CZlinkModule, NoCompanionFailsALeaf) {
    zlinkcomp::ScopedCompanion svc;
    ASSERT_TRUE(svc.ok());
    // Stopped only after ok() has confirmed the start, so the leaf's failure comes from the stop
    // and not from a companion that never ran.
    svc->Stop();
    std::string out;
    EXPECT_EQ(RunLeaf(12, &out), 1) << out;
    // The text shows that the leaf failed at opening its session; the result 1 alone would also
    // fit a later failure.
    EXPECT_NE(out.find("Open session failed.\n"), std::string::npos) << out;
}

}  // namespace
