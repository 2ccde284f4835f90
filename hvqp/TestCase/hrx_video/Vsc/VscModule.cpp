/*
 * Holds the table of scaler tests and hands it to the module base, which serves the rows from then
 * on. Each row ties an index, a name and a description to a function from VscTestCase.h. The
 * single module object is built on the first GetInstance call, and its constructor sets the texts
 * and the id before it fills the list. The functions run later, when a row is started, not while
 * the table is loaded.
 */
#include "VscModule.h"

#include "VscTestCase.h"

namespace {
// The index in each row equals its position, and the number in the name repeats it, so a new row
// needs all three kept in step. Rows 16 to 23 run the same function, Vsc_functionality, and differ
// only in what the description asks the operator to look at. Since that function keeps its state
// between runs, one of these rows can begin with the sources an earlier one chose.
ST_THAL_TEST_CASE_T g_VscCases[] = {
    {0, "Vsc HVQP 0", "Check Chip limitation", Vsc_OverScan_Check_Chip_Limit, 1},
    {1, "Vsc HVQP 1", "Transient garbage when OverScan", Vsc_OverScan_Trans_Garbage, 1},
    {2, "Vsc HVQP 2", "Check in 3D mode", Vsc_OverScan_Check_in_3D_mode, 1},
    {3, "Vsc HVQP 3", "PIP", Vsc_OverScan_PIP, 1},
    {4, "Vsc HVQP 4", "Chip limitation & working check in 3D mode PIP", Vsc_PatternSize_PIP, 1},
    {5, "Vsc HVQP 5", "Mute Color PIP", Vsc_MuteFun_MuteColorPIP, 1},
    {6, "Vsc HVQP 6", "Video Still on/off", Vsc_StillFun_VideoStell, 1},
    {7, "Vsc HVQP 7", "Scaler OutPut format change by 3D format", Vsc_ChgSclaerOutput_By3DFormat, 1},
    {8, "Vsc HVQP 8", "444 mode in HDMI", Vsc_RGB444_RGB444InHDMI, 1},
    {9, "Vsc HVQP 9", "Return the pattern by detecting Scaler input Video Data", Vsc_3DPattern_Detect3DMode, 1},
    {10, "Vsc HVQP 10", "pattern recognition of input video during 3D mode", Vsc_3DPattern_During3D_Change, 1},
    {11, "Vsc HVQP 11", "Check Front module by ADC,HDMI,CVD input Video freeze", Vsc_self_diagnosis_InoutVideo_Freeze,
     1},
    {12, "Vsc HVQP 12", "Check Front module by ADC,HDMI,CVD input Video read", Vsc_self_diagnosis_InoutVideo_Read, 1},
    {13, "Vsc HVQP 13", "Check Front module by ADC,HDMI,CVD input Video write", Vsc_self_diagnosis_InoutVideo_Write,
     1},
    {14, "Vsc HVQP 14", "Data verify after read Scaler Video", Vsc_Capture_DataVerify, 1},
    {15, "Vsc HVQP 15", "V2G Data verify after read Scaler Video", Vsc_V2G_DataVerify, 1},
    {16, "Vsc HVQP 16", "input/output", Vsc_functionality, 1},
    {17, "Vsc HVQP 17", "working in each input", Vsc_functionality, 1},
    {18, "Vsc HVQP 18", "Check scaler output when resolution change", Vsc_functionality, 1},
    {19, "Vsc HVQP 19", "check in fast motion video", Vsc_functionality, 1},
    {20, "Vsc HVQP 20", "Check Deinter in interlace", Vsc_functionality, 1},
    {21, "Vsc HVQP 21", "check Filim Mode contents", Vsc_functionality, 1},
    {22, "Vsc HVQP 22", "check output by Encoder", Vsc_functionality, 1},
    {23, "Vsc HVQP 23", "FreeRun mode", Vsc_functionality, 1},
    {24, "Vsc HVQP 24", "Vsc_SwitchSource_AllSourceRun", Vsc_SwitchSource_AllSourceRun, 1},
    {25, "Vsc HVQP 25", "Vsc_FastSwitchSource_ForDemo", Vsc_FastSwitchSource_ForDemo, 1},
    {26, "Vsc HVQP 26", "Vsc_ShowOSDSample_ForDemo", Vsc_ShowOSDSample_ForDemo, 1},
    {27, "Vsc HVQP 27", "Gorvelt Function Test", Vsc_Gorveltfunction, 1},
    {28, "Vsc HVQP 28", "input/output(only main win case)", Vsc_functionality_OnlyMainWin, 1},
    {29, "Vsc HVQP 29", "HDMI HDR10 Test", Vsc_HDMI_HDR10, 1},
    {30, "Vsc HVQP 30", "SetWinBlank_Sync_memc_test", Vsc_SetWinBlank_Sync_memc, 1},
    {31, "Vsc HVQP 31", "Q5M_NHAL_VSC_Initialize (31)", VSC_Initialize, 1},
    {32, "Vsc HVQP 32", "Q5M_NHAL_VSC_Open (32)", VSC_Open, 1},
    {33, "Vsc HVQP 33", "Q5M_NHAL_VSC_Connect (33)", VSC_Connect, 1},
    {34, "Vsc HVQP 34", "Q5M_NHAL_VSC_SetInputRegion (34)", VSC_SetInputRegion, 1},
    {35, "Vsc HVQP 35", "Q5M_NHAL_VSC_Disconnect (35)", VSC_Disconnect, 1},
    {36, "Vsc HVQP 36", "Q5M_NHAL_VSC_SetOutputRegion (36)", VSC_SetOutputRegion, 1},
    {37, "Vsc HVQP 37", "Q5M_NHAL_VSC_SetWinBlank (37)", VSC_SetWinBlank, 1},
    {38, "Vsc HVQP 38", "Q5M_NHAL_VSC_GetInputRegion (38)", VSC_GetInputRegion, 1},
    {39, "Vsc HVQP 39", "Q5M_NHAL_VSC_SetHDMI_Preview (39)", VSC_SetHDMI_Preview, 1},
};
}  // namespace

// The local static is set up once, on the first call, even if several threads arrive together. The
// object is never deleted, so pointers to it stay valid until the process ends.
VscModule* VscModule::GetInstance() {
    static VscModule* instance = new VscModule();
    return instance;
}

VscModule::VscModule() {
    SetTexts(EN_HVQP_LIST_VIDEO, "Vsc Function Test", "for example ****");
    m_ModuleId = EN_HVQP_MODULE_VSC;
    // The row count comes from the array itself, so adding or removing a row needs no change here.
    FillList(EN_HVQP_LIST_VIDEO, g_VscCases, sizeof g_VscCases / sizeof g_VscCases[0]);
}
