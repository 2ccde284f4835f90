/*
 * Builds the one module object that lists the HDMI receiver tests. Each table row joins a group
 * text and a description to a test function, and the constructor gives the whole table to the base
 * class as its unit-test list. The tests themselves bring the receiver up and down, so the module
 * holds no receiver state.
 */
#include "UTVfeHdmiModule.h"

#include "UTVfeHdmiTestCase.h"

namespace {
// Group texts shared by several rows; K_FUNC alone names eight. The description is what tells the
// rows of one group apart.
#define K_FUNC "UTVFE HDMI Func Test"
#define K_EDID "UTVFE HDMI EDID Test"
#define K_STATUS "UTVFE HDMI Status Test"
#define K_INFO "UTVFE HDMI Info Frame Test"
#define K_HDCP "UTVFE HDMI HDCP Test"

// The leading numbers neither follow the row order nor identify a row: 20 stands on three rows and
// 12 on four. Code that needs one particular case has to use its position or its description.
ST_THAL_TEST_CASE_T g_UTVfeHdmiCases[] = {
    {1, K_FUNC, "Initialize", UTVfeHdmiTest_Initialize, 1},
    {20, K_FUNC, "GetRxPortCount", UTVfeHdmiTest_GetRxPortCount, 1},
    {20, K_FUNC, "GetARCChannel", UTVfeHdmiTest_GetARCChannel, 1},
    {20, K_FUNC, "IsHDMI20Supported", UTVfeHdmiTest_IsHDMI20Supported, 1},
    {9, K_FUNC, "Open", UTVfeHdmiTest_Open, 1},
    {10, K_FUNC, "Connect", UTVfeHdmiTest_Connect, 1},
    {18, K_FUNC, "Disconnect", UTVfeHdmiTest_Disconnect, 1},
    {19, K_FUNC, "Close ", UTVfeHdmiTest_Close, 1},
    {4, "UTVFE HDMI HPD/Connect Test", "GetConnectionState", UTVfeHdmiTest_GetConnectionState, 1},
    {5, "UTVFE HDMI HDP/Connect Test", "HDP Enable/Disable", UTVfeHdmiTest_EnableHPD, 1},
    {2, K_EDID, "ReadEDID", UTVfeHdmiTest_ReadEDID, 1},
    {3, K_EDID, "WriteEDID", UTVfeHdmiTest_WriteEDID, 1},
    {11, K_STATUS, "GetClockStatus", UTVfeHdmiTest_GetClockStatus, 1},
    {12, K_STATUS, "GetPortTimingInfo", UTVfeHdmiTest_GetPortTimingInfo, 1},
    {12, K_STATUS, "GetColorDepth", UTVfeHdmiTest_GetColorDepth, 1},
    {12, K_STATUS, "GetAvMute", UTVfeHdmiTest_GetAVMute, 1},
    {12, K_STATUS, "GetScdcStatus", UTVfeHdmiTest_GetScdcStatus, 1},
    {13, K_INFO, "GetPortDRMInfo", UTVfeHdmiTest_GetPortDRMInfo, 1},
    {13, K_INFO, "GetPortVSIInfo", UTVfeHdmiTest_GetPortVSIInfo, 1},
    {14, K_INFO, "GetPortSPDInfo", UTVfeHdmiTest_GetPortSPDInfo, 1},
    {15, K_INFO, "GetPortAVIInfo", UTVfeHdmiTest_GetPortAVIInfo, 1},
    {16, K_INFO, "GetPortPacketInfo", UTVfeHdmiTest_GetPortPacketInfo, 1},
    {17, K_INFO, "GetPortMultiVSIInfo", UTVfeHdmiTest_GetPortMultiVSIInfo, 1},
    {7, K_HDCP, "ReadHDCP", UTVfeHdmiTest_ReadHDCP, 1},
    {8, K_HDCP, "WriteHDCP", UTVfeHdmiTest_WriteHDCP, 1},
    {17, K_HDCP, "IsHDCP22Supported", UTVfeHdmiTest_IsHDCP22Supported, 1},
    {17, K_HDCP, "GetHDCPVersion", UTVfeHdmiTest_GetHDCPVersion, 1},
    {17, K_HDCP, "GetSourceKSVData", UTVfeHdmiTest_GetSourceKSVData, 1},
    {17, K_HDCP, "GetHDCPReseiverID", UTVfeHdmiTest_GetHDCPReceiverId, 1},
};
}  // namespace

UTVfeHdmiModule* UTVfeHdmiModule::GetInstance() {
    // Created on the first call, so the table is handed over once however often the module is
    // asked for.
    static UTVfeHdmiModule* instance = new UTVfeHdmiModule();
    return instance;
}

UTVfeHdmiModule::UTVfeHdmiModule() {
    SetTexts(EN_HVQP_LIST_UNIT_TEST, "UTVfe HDMI Function Test", "for example ****");
    m_ModuleId = EN_HVQP_MODULE_UT_VFE_HDMI;
    // The count comes from the array itself, so a row added to the table is listed without any
    // change here.
    FillList(EN_HVQP_LIST_UNIT_TEST, g_UTVfeHdmiCases, sizeof g_UTVfeHdmiCases / sizeof g_UTVfeHdmiCases[0]);
}
