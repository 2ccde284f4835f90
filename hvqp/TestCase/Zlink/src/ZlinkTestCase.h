// The console's adapters of the link tests: each runs the link test of the
// same name and turns its verdict (true passes) into the console's 0 (PASS)
// or 1 (FAIL). The scratch text is not used.
#pragma once

int Wrapper_TestFunc_OpenCloseSession(char* scratch);
int Wrapper_TestFunc_SendAsync(char* scratch);
int Wrapper_TestFunc_Multi_Zlink(char* scratch);
int Wrapper_TestFunc_Multi_Zlink_1(char* scratch);
int Wrapper_TestFunc_Multi_Zlink_2(char* scratch);  // forks; the child ends after its banner
int Wrapper_TestFunc_Multi_Session(char* scratch);
int Wrapper_TestFunc_Buffer_Send(char* scratch);
int Wrapper_TestFunc_Buffer_Get_1(char* scratch);
int Wrapper_TestFunc_Buffer_Get_2(char* scratch);
int Wrapper_TestFunc_Multi_Zlink_Send(char* scratch);
int Wrapper_TestFunc_Multi_Zlink_1_Send(char* scratch);
int Wrapper_TestFunc_Multi_Zlink_2_Send(char* scratch);  // forks; the child ends after its banner
int Wrapper_TestFunc_Send_Test1(char* scratch);
int Wrapper_TestFunc_Send_Test2(char* scratch);
int Wrapper_TestFunc_Buffer_AllocateRelease(char* scratch);
int Wrapper_TestFunc_InvokeCommand_Test1(char* scratch);
int Wrapper_TestFunc_InvokeCommand_Test2(char* scratch);
int Wrapper_TestFunc_Send_Test1_Multiple(char* scratch);
int Wrapper_TestFunc_Send_Test2_Multiple(char* scratch);
int Wrapper_TestFunc_Buffer_Send_Multiple(char* scratch);
int Wrapper_TestFunc_Buffer_Get_1_Multiple(char* scratch);
int Wrapper_TestFunc_Buffer_Get_2_Multiple(char* scratch);
int Wrapper_TestFunc_Buffer_Flush_Send(char* scratch);
int Wrapper_TestFunc_Buffer_Flush_Recv(char* scratch);
int Wrapper_TestFunc_Buffer_Flush_Send_Multiple(char* scratch);
int Wrapper_TestFunc_Buffer_Flush_Recv_Multiple(char* scratch);
int Wrapper_TestFunc_STC_Tracking(char* scratch);

// The companion's system time clock test: a menu that speeds the clock up or
// down, resets it to 90 kHz or shows its drift against the reference counter
// for nine seconds. True when the operator leaves it (choice 5, or end of
// input).
bool TestFunc_STC_Tracking();
