// The link tests only zlink_host_test runs: throughput profiles of shared
// buffer sending (through the link and straight into the companion's debug
// device), in-place writing, the kill test, the two-thread stress test, and
// the high-priority and timing tests. Like the functional tests each prints
// its progress and banner on standard output and returns true when it passed.
//
// count is kilobytes per chunk; the device paths and the bound of every wait
// come from zlink_tool_settings().
#pragma once

#include <cstdint>

#include "Zlink.h"

// Largest count of a file profile: one chunk must fit its 32 MiB ring.
constexpr int kZlinkProfileMaxCount = 32 * 1024;
// Largest count of a link profile whose buffer holds `copies` chunks + 16
// bytes, so that the buffer stays within the largest the link makes.
constexpr int ZlinkLinkProfileMaxCount(int copies) { return (ZLNK_MAX_BUFFER_SIZE - 16) / (copies * 1024); }

bool TestFunc_Buffer_Send_Multiple_Profile(int count, bool async);    // 31 (sync), 33 (async)
bool TestFunc_Kill_Proc_Before_CloseSession();                        // 1033
bool TestFunc_Buffer_Send_NoCopy();                                   // 1034
bool TestFunc_Buffer_Send_Multiple_NoCopy();                          // 1035
bool TestFunc_Buffer_Send_Profile_Case1(int count, const char* path); // 1036: file -> ring -> device
bool TestFunc_Buffer_Send_Profile_Case2(int count, const char* path); // 1037: file -> ring -> link
bool TestFunc_Buffer_Send_Profile_Case3(int count, const char* path); // 1038: file -> device
bool TestFunc_Buffer_Send_Profile_Case4(int count, const char* path); // 1039: file -> link
bool TestFunc_Buffer_SendAsync_Multiple_Profile(int count);           // 1040
bool TestFunc_Buffer_Mutex();                                         // 1041
bool TestFunc_SHA256_Estimate(int cal_size);                          // 1042
bool TestFunc_Buffer_SendAsync_Then_Send(int count);                  // 1043
bool TestFunc_Slave_Send_HighPriority();                              // 1044
bool TestFunc_Send_HighPriority();                                    // 1045
bool TestFunc_Send_HighPriority_Profile();
// 1046: the profile on a SCHED_RR thread at priority 99; ends the process
// with status 1 when that thread cannot be had.
bool TestFunc_Send_HighPriority_Profile_RealTime();

// Invoke handlers of the high-priority tests.
void Command_Slave_Test_High_Priority(ZLNK_HOST_SESSION* session, ZLNK_CMD_PARAMS* params);
void Command_Test_High_Priority_Fb(ZLNK_HOST_SESSION* session, ZLNK_CMD_PARAMS* params);
