// The HDMI receiver's unit tests: each prints numbered steps and a
// "Result : " line and returns 0 (pass) or 1 (fail).
#pragma once

#include <array>
#include <cstdint>

#include "q5mhal/q5m_hal_types.h"

#define UTVFE_HDMI_TESTS(X)                                                                    \
    X(Initialize) X(GetRxPortCount) X(GetARCChannel) X(IsHDMI20Supported) X(Open) X(Connect)   \
    X(Disconnect) X(Close) X(GetConnectionState) X(EnableHPD) X(ReadEDID) X(WriteEDID)         \
    X(GetClockStatus) X(GetPortTimingInfo) X(GetColorDepth) X(GetAVMute) X(GetScdcStatus)     \
    X(GetPortDRMInfo) X(GetPortVSIInfo) X(GetPortSPDInfo) X(GetPortAVIInfo)                   \
    X(GetPortPacketInfo) X(GetPortMultiVSIInfo) X(ReadHDCP) X(WriteHDCP) X(IsHDCP22Supported) \
    X(GetHDCPVersion) X(GetSourceKSVData) X(GetHDCPReceiverId)

#define UTVFE_DECLARE(n) int UTVfeHdmiTest_##n(char* scratch);
UTVFE_HDMI_TESTS(UTVFE_DECLARE)
#undef UTVFE_DECLARE

// Asks for the port to test until a number 0..3 is given; -1 once input has ended.
int get_port();
// Prints the entries of a multiple-VSI record (at most the 8 it holds); the count.
int _dump_multi_vsif(const Q5M_HAL_VFE_HDMI_MULTIPLE_VSI_T* info);

// The built-in EDID and HDCP 1.x key block the receiver is set up with.
extern const uint8_t* const hdmi_test_edid;
extern const std::array<uint8_t, Q5M_HAL_VFE_HDMI_HDCP1_KEY_BYTES> test_hdcpkey;

// The tests that ask for a port, on a given port.
namespace utvfe_hdmi {
int Connect(uint8_t port);
int Disconnect(uint8_t port);
int GetConnectionState(uint8_t port);
int ReadEDID(uint8_t port);
int WriteEDID(uint8_t port);
int GetClockStatus(uint8_t port);
int GetPortTimingInfo(uint8_t port);
int GetColorDepth(uint8_t port);
int GetAVMute(uint8_t port);
int GetScdcStatus(uint8_t port);
int GetPortDRMInfo(uint8_t port);
int GetPortVSIInfo(uint8_t port);
int GetPortSPDInfo(uint8_t port);
int GetPortAVIInfo(uint8_t port);
int GetPortPacketInfo(uint8_t port);
int GetPortMultiVSIInfo(uint8_t port);
int GetHDCPVersion(uint8_t port);
int GetSourceKSVData(uint8_t port);
int GetHDCPReceiverId(uint8_t port);
}  // namespace utvfe_hdmi
