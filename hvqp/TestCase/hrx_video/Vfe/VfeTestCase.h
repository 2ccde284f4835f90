// Test functions of the HDMI and V-by-One input modules (0 PASS, 1 FAIL).
//
// The display tests bring the receiver up and poll its timing: the scaler is
// connected when a valid timing comes and blanked when it goes; every 101
// passes the operator is asked whether to leave. Bring-up failures are FAIL;
// end of input tears the test down and gives FAIL (nobody answered).
#pragma once

#include <cstdint>

int VfeHdmiHVQPTestCase1(char* scratch);
int VfeHdmiHVQPTestCase2(char* scratch);
int VfeHdmiHVQPTestCase3(char* scratch);
int VfeHdmiHVQPTestCase4(char* scratch);
int VfeHdmiHVQP_SwitchToHDMI(char* scratch);
int VfeHdmiHVQPTestBackGroundDetect(char* scratch);
int VfeHdmiHVQPTest_GetRxPortCnt(char* scratch);
int VfeHdmiHVQPTest_GetIsConnected(char* scratch);
int VfeHdmiHVQPTest_GetEDID(char* scratch);
int VfeHdmiHVQPTest_isHDMI20Supported(char* scratch);
int VfeHdmiHVQPTest_HDCP_Version(char* scratch);
int VfeHdmiHVQPTest_Set_HotPlug(char* scratch);
int VfeHdmiHVQPTest_GetLogicalPort(char* scratch);
int VfeHdmiHVQPTest_GetColorDepth(char* scratch);
int VfeHdmiHVQPTest_IsHDCP22Supported(char* scratch);
int VfeHdmiHVQPTest_getHDCPReceiverId(char* scratch);
int VfeHdmiHVQPTest_getHDCPKSV(char* scratch);

int VfeVby1rxHVQPTestCase1(char* scratch);
int VfeVby1rxHVQPTestCase2(char* scratch);
int VfeVby1rxHVQPTestCase3(char* scratch);
int VfeVby1rxHVQP_GetTimingInfo(char* scratch);

// Connection state of each receiver, kept from one run to the next: 0 waiting
// for the first valid timing, 1 signal lost, 2 waiting to connect, 3 connected.
// A run left with "Close" keeps it; a teardown returns it to 0.
uint8_t& VfeHdmiConnectionState();
uint8_t& VfeVby1rxConnectionState();
