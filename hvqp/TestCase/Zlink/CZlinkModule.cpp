/*
 * Registers the Zlink session, command, buffer and STC tests as one module of the test program. A
 * static table pairs each test's name and description with the wrapper function that runs it. The
 * first call to GetInstance constructs the module, and the constructor passes the texts, the
 * module id and the table to the module's list. No test runs while this happens; the wrappers are
 * only stored by address.
 */
#include "CZlinkModule.h"

#include "ZlinkTestCase.h"

namespace {
// The first field of each row equals its position, 0 to 26, so a new test goes at the end with the
// next number. Name and wrapper are paired by hand, and nothing checks that they belong together:
// the last row is listed as TestFunc_STC but runs Wrapper_TestFunc_STC_Tracking. The table has
// static storage, so its address stays valid after the constructor returns.
ST_THAL_TEST_CASE_T g_ZlinkCases[] = {
    {0, "TestFunc_OpenCloseSession", "Test opening & closing session.", Wrapper_TestFunc_OpenCloseSession, 1},
    {1, "TestFunc_SendAsync", "Test sending async command.", Wrapper_TestFunc_SendAsync, 1},
    {2, "TestFunc_Multi_Zlink", "Test opening & closing two sessions in same thread.", Wrapper_TestFunc_Multi_Zlink, 1},
    {3, "TestFunc_Multi_Zlink_1", "Test sending command in different thread simultaneously.",
     Wrapper_TestFunc_Multi_Zlink_1, 1},
    {4, "TestFunc_Multi_Zlink_2", "Test opening & closing session in different process simultaneously.",
     Wrapper_TestFunc_Multi_Zlink_2, 1},
    {5, "TestFunc_Multi_Session", "Test sending async command in different session.", Wrapper_TestFunc_Multi_Session,
     1},
    {6, "TestFunc_Buffer_Send", "Test sending buffer.", Wrapper_TestFunc_Buffer_Send, 1},
    {7, "TestFunc_Buffer_Get_1", "Test getting data from buffer with method 1.", Wrapper_TestFunc_Buffer_Get_1, 1},
    {8, "TestFunc_Buffer_Get_2", "Test getting data from buffer with method 2.", Wrapper_TestFunc_Buffer_Get_2, 1},
    {9, "TestFunc_Multi_Zlink_Send", "Test sending command in different session.", Wrapper_TestFunc_Multi_Zlink_Send,
     1},
    {10, "TestFunc_Multi_Zlink_1_Send", "Test sending command in different thread simultaneously.",
     Wrapper_TestFunc_Multi_Zlink_1_Send, 1},
    {11, "TestFunc_Multi_Zlink_2_Send", "Test sending command in different process simultaneously.",
     Wrapper_TestFunc_Multi_Zlink_2_Send, 1},
    {12, "TestFunc_Send_Test1", "Testing sending command with specific parameter.", Wrapper_TestFunc_Send_Test1, 1},
    {13, "TestFunc_Send_Test2", "Testing sending command with another specific parameter.",
     Wrapper_TestFunc_Send_Test2, 1},
    {14, "TestFunc_Buffer_AllocateRelease", "Test allocating and releasing buffer only.",
     Wrapper_TestFunc_Buffer_AllocateRelease, 1},
    {15, "TestFunc_InvokeCommand_Test1", "Test receving invokecommand with specific parameter.",
     Wrapper_TestFunc_InvokeCommand_Test1, 1},
    {16, "TestFunc_InvokeCommand_Test2", "Test receiving invokecommand with another specific parameter.",
     Wrapper_TestFunc_InvokeCommand_Test2, 1},
    {17, "TestFunc_Send_Test1_Multiple", "Test sending command with specific parameter multiple times.",
     Wrapper_TestFunc_Send_Test1_Multiple, 1},
    {18, "TestFunc_Send_Test2_Multiple", "Test sending command with another specific parameter multiple times.",
     Wrapper_TestFunc_Send_Test2_Multiple, 1},
    {19, "TestFunc_Buffer_Send_Multiple", "Test sending buffer multiple times.", Wrapper_TestFunc_Buffer_Send_Multiple,
     1},
    {20, "TestFunc_Buffer_Get_1_Multiple", "Test getting data from buffer with method 1 multiple times.",
     Wrapper_TestFunc_Buffer_Get_1_Multiple, 1},
    {21, "TestFunc_Buffer_Get_2_Multiple", "Test getting data from buffer with method 2 multiple times.",
     Wrapper_TestFunc_Buffer_Get_2_Multiple, 1},
    {22, "TestFunc_Buffer_Flush_Send", "Test flushing buffer for sending.", Wrapper_TestFunc_Buffer_Flush_Send, 1},
    {23, "TestFunc_Buffer_Flush_Recv", "Test flushing buffer for receving.", Wrapper_TestFunc_Buffer_Flush_Recv, 1},
    {24, "TestFunc_Buffer_Flush_Send_Multiple", "Test flushing buffer for sending multiple times.",
     Wrapper_TestFunc_Buffer_Flush_Send_Multiple, 1},
    {25, "TestFunc_Buffer_Flush_Recv_Multiple", "Test flushing buffer for receving multiple times.",
     Wrapper_TestFunc_Buffer_Flush_Recv_Multiple, 1},
    {26, "TestFunc_STC", "Test STC Tracking.", Wrapper_TestFunc_STC_Tracking, 1},
};
}  // namespace

// Every call returns the same pointer, which callers must not delete, since later calls would hand
// out the dead object.
CZlinkModule* CZlinkModule::GetInstance() {
    // Initialised once, on the first call, even if several threads arrive together. The object is
    // never deleted, so it remains usable while other statics are destroyed at exit.
    static CZlinkModule* instance = new CZlinkModule();
    return instance;
}

CZlinkModule::CZlinkModule() {
    // The list id here has to match the one given to FillList below, so that texts and rows refer
    // to the same list.
    SetTexts(EN_HVQP_LIST_ZLINK, "Zlink Module Test", "For Zlink Module Test");
    m_ModuleId = EN_HVQP_MODULE_ZLINK;
    // The row count comes from the array's own size, 27 at present, so added rows are counted
    // without an edit here. This works only while g_ZlinkCases is a true array; on a pointer the
    // division would give a wrong count.
    FillList(EN_HVQP_LIST_ZLINK, g_ZlinkCases, sizeof g_ZlinkCases / sizeof g_ZlinkCases[0]);
}
