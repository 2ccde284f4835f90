/*
 * Registers the HDMI input tests as one module of the console's video list. GetInstance builds the
 * single module object on first use, and its constructor sets the texts and the module id and
 * hands over the table that ties each menu row to its test function. The tests themselves are
 * plain functions that share no data with the module.
 */
#include "VfeHdmiModule.h"

#include "VfeTestCase.h"

namespace {
// The first column counts rows from 0 without a gap, but the names skip "Vfe HVQP 5". From row 5
// on the two differ by one, so row 16 is "Vfe HVQP 17".
ST_THAL_TEST_CASE_T g_rows[] = {
    {0, "Vfe HVQP 0", "HDMI Display change port ", VfeHdmiHVQPTestCase1, 1},
    {1, "Vfe HVQP 1", "HDMI Display get InfoFrame ", VfeHdmiHVQPTestCase2, 1},
    {2, "Vfe HVQP 2", "HDMI Display change timing", VfeHdmiHVQPTestCase3, 1},
    {3, "Vfe HVQP 3", "HDMI Display change timing_2", VfeHdmiHVQPTestCase4, 1},
    {4, "Vfe HVQP 4", "Switch To HDMI", VfeHdmiHVQP_SwitchToHDMI, 1},
    {5, "Vfe HVQP 6", "VfeHdmiHVQPTestBackGroundDetect", VfeHdmiHVQPTestBackGroundDetect, 1},
    {6, "Vfe HVQP 7", "HDMI Get RxPortCnt", VfeHdmiHVQPTest_GetRxPortCnt, 1},
    {7, "Vfe HVQP 8", "HDMI IsConnected", VfeHdmiHVQPTest_GetIsConnected, 1},
    {8, "Vfe HVQP 9", "HDMI get EDID", VfeHdmiHVQPTest_GetEDID, 1},
    {9, "Vfe HVQP 10", "HDMI Is HDMI 2.p support", VfeHdmiHVQPTest_isHDMI20Supported, 1},
    {10, "Vfe HVQP 11", "HDMI Get HDCP Ver", VfeHdmiHVQPTest_HDCP_Version, 1},
    {11, "Vfe HVQP 12", "HDMI Set HotPlug", VfeHdmiHVQPTest_Set_HotPlug, 1},
    {12, "Vfe HVQP 13", "HDMI Get Logical Port", VfeHdmiHVQPTest_GetLogicalPort, 1},
    {13, "Vfe HVQP 14", "HDMI Get Color Depth", VfeHdmiHVQPTest_GetColorDepth, 1},
    {14, "Vfe HVQP 15", "Is support HDCP 2.2", VfeHdmiHVQPTest_IsHDCP22Supported, 1},
    {15, "Vfe HVQP 16", "Get HDCP Receiver Id", VfeHdmiHVQPTest_getHDCPReceiverId, 1},
    {16, "Vfe HVQP 17", "HDCP KSV", VfeHdmiHVQPTest_getHDCPKSV, 1},
};
}  // namespace

VfeHdmiModule* VfeHdmiModule::GetInstance() {
    static VfeHdmiModule* instance = new VfeHdmiModule();
    return instance;
}

VfeHdmiModule::VfeHdmiModule() {
    SetTexts(EN_HVQP_LIST_VIDEO, "Vfe Hdmi Function Test", "Test HDMI HVQP ");
    m_ModuleId = EN_HVQP_MODULE_VFE_HDMI;
    // The row count comes from the array size, so an added row is included without another change
    // here.
    FillList(EN_HVQP_LIST_VIDEO, g_rows, sizeof g_rows / sizeof g_rows[0]);
}
