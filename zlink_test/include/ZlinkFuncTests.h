// The functional link tests: each opens its own link objects, sessions and
// buffers on the companion's test service, prints its progress and banner on
// standard output and returns true when it passed. zlink_host_test runs them
// by number; halprobe's link module runs the same functions.
#pragma once

#include <atomic>
#include <cstdint>

#include "Zlink.h"

// Shared with the invoke handlers, which run on the library's thread.
extern std::atomic<int32_t> g_InvokeCount;   // raised after every handled invoke
extern std::atomic<int32_t> g_InvokeResult;  // set when an invoke checked out
extern std::atomic<int32_t> g_LastDelaySeq;  // sequence of the last delay invoke (high-priority tests)

// The pass or fail banner.
void CheckResult(int result, const char* name);

// Invoke handlers for RegisterInvokeCommand.
void Command_Test(ZLNK_HOST_SESSION* session, ZLNK_CMD_PARAMS* params);
void Command_Test_1(ZLNK_HOST_SESSION* session, ZLNK_CMD_PARAMS* params);
void Command_Test_2(ZLNK_HOST_SESSION* session, ZLNK_CMD_PARAMS* params);

bool TestFunc_OpenCloseSession();        // 1
bool TestFunc_SendAsync();               // 2
bool TestFunc_Multi_Zlink();             // 6
bool TestFunc_Multi_Zlink_1();           // 7
bool TestFunc_Multi_Zlink_2();           // 8: forks; the child ends after its banner
bool TestFunc_Multi_Session();           // 9
bool TestFunc_Buffer_Send();             // 10
bool TestFunc_Buffer_Get_1();            // 11
bool TestFunc_Buffer_Get_2();            // 12
bool TestFunc_Multi_Zlink_Send();        // 13
bool TestFunc_Multi_Zlink_1_Send();      // 14
bool TestFunc_Multi_Zlink_2_Send();      // 15: forks; the child ends after its banner
bool TestFunc_Send_Test1();              // 16
bool TestFunc_Send_Test2();              // 17
bool TestFunc_Buffer_Send_Multiple();    // 18 and 24
bool TestFunc_Buffer_AllocateRelease();  // 19
bool TestFunc_InvokeCommand_Test1();     // 20
bool TestFunc_InvokeCommand_Test2();     // 21
bool TestFunc_Send_Test1_Multiple();     // 22
bool TestFunc_Send_Test2_Multiple();     // 23
bool TestFunc_Buffer_Get_1_Multiple();   // 25
bool TestFunc_Buffer_Get_2_Multiple();   // 26
bool TestFunc_Buffer_Flush_Send();       // 27
bool TestFunc_Buffer_Flush_Recv();       // 28
bool TestFunc_Buffer_Flush_Send_Multiple();  // 29
bool TestFunc_Buffer_Flush_Recv_Multiple();  // 30

// The functional tests by their command-line number (null for any other).
typedef bool (*ZlinkFuncTest)();
ZlinkFuncTest ZlinkFuncTestByNumber(int number);
