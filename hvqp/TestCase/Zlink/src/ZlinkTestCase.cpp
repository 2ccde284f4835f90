/*
 * Defines the int functions the console calls for its link leaves, nearly all stamped out by one
 * macro. Each calls the bool test of the same name directly and inverts its sense, so true becomes
 * 0 and false becomes 1. No state is kept between calls, and the char pointer is left unnamed
 * because it is ignored.
 */
#include "ZlinkTestCase.h"

#include "ZlinkFuncTests.h"

// The link tests print their own progress and banner; the adapters only
// translate the verdict.
#define ZLINK_WRAPPER(test) \
    int Wrapper_##test(char*) { return test() ? 0 : 1; }

// Expands to Wrapper_TestFunc_OpenCloseSession, so the argument must match both the test's name
// and the header's declaration.
ZLINK_WRAPPER(TestFunc_OpenCloseSession)
ZLINK_WRAPPER(TestFunc_SendAsync)
ZLINK_WRAPPER(TestFunc_Multi_Zlink)
ZLINK_WRAPPER(TestFunc_Multi_Zlink_1)
ZLINK_WRAPPER(TestFunc_Multi_Zlink_2)
ZLINK_WRAPPER(TestFunc_Multi_Session)
ZLINK_WRAPPER(TestFunc_Buffer_Send)
ZLINK_WRAPPER(TestFunc_Buffer_Get_1)
ZLINK_WRAPPER(TestFunc_Buffer_Get_2)
ZLINK_WRAPPER(TestFunc_Multi_Zlink_Send)
ZLINK_WRAPPER(TestFunc_Multi_Zlink_1_Send)
ZLINK_WRAPPER(TestFunc_Multi_Zlink_2_Send)
ZLINK_WRAPPER(TestFunc_Send_Test1)
ZLINK_WRAPPER(TestFunc_Send_Test2)
ZLINK_WRAPPER(TestFunc_Buffer_AllocateRelease)
ZLINK_WRAPPER(TestFunc_InvokeCommand_Test1)
ZLINK_WRAPPER(TestFunc_InvokeCommand_Test2)
ZLINK_WRAPPER(TestFunc_Send_Test1_Multiple)
ZLINK_WRAPPER(TestFunc_Send_Test2_Multiple)
ZLINK_WRAPPER(TestFunc_Buffer_Send_Multiple)
ZLINK_WRAPPER(TestFunc_Buffer_Get_1_Multiple)
ZLINK_WRAPPER(TestFunc_Buffer_Get_2_Multiple)
ZLINK_WRAPPER(TestFunc_Buffer_Flush_Send)
ZLINK_WRAPPER(TestFunc_Buffer_Flush_Recv)
ZLINK_WRAPPER(TestFunc_Buffer_Flush_Send_Multiple)
ZLINK_WRAPPER(TestFunc_Buffer_Flush_Recv_Multiple)

int Wrapper_TestFunc_STC_Tracking(char*) { return TestFunc_STC_Tracking() ? 0 : 1; }
