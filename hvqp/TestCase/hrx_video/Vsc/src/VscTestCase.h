// The scaler tests. Each takes the scratch text (not read) and returns 0
// (PASS) or 1 (FAIL). Answers are decimal numbers; the end of input ends a
// test before the call its answer was for (FAIL), and ends every loop.
#pragma once

#include <array>

int Vsc_OverScan_Check_Chip_Limit(char* scratch);
int Vsc_OverScan_Trans_Garbage(char* scratch);
int Vsc_OverScan_Check_in_3D_mode(char* scratch);
int Vsc_OverScan_PIP(char* scratch);
int Vsc_PatternSize_PIP(char* scratch);
int Vsc_MuteFun_MuteColorPIP(char* scratch);
int Vsc_StillFun_VideoStell(char* scratch);
int Vsc_ChgSclaerOutput_By3DFormat(char* scratch);
int Vsc_RGB444_RGB444InHDMI(char* scratch);
int Vsc_3DPattern_Detect3DMode(char* scratch);
int Vsc_3DPattern_During3D_Change(char* scratch);
int Vsc_self_diagnosis_InoutVideo_Freeze(char* scratch);
int Vsc_self_diagnosis_InoutVideo_Read(char* scratch);
int Vsc_self_diagnosis_InoutVideo_Write(char* scratch);
int Vsc_Capture_DataVerify(char* scratch);
int Vsc_V2G_DataVerify(char* scratch);
int Vsc_functionality(char* scratch);
int Vsc_SwitchSource_AllSourceRun(char* scratch);
int Vsc_FastSwitchSource_ForDemo(char* scratch);
int Vsc_ShowOSDSample_ForDemo(char* scratch);
int Vsc_Gorveltfunction(char* scratch);
int Vsc_functionality_OnlyMainWin(char* scratch);
int Vsc_HDMI_HDR10(char* scratch);
int Vsc_SetWinBlank_Sync_memc(char* scratch);
int VSC_Initialize(char* scratch);
int VSC_Open(char* scratch);
int VSC_Connect(char* scratch);
int VSC_SetInputRegion(char* scratch);
int VSC_Disconnect(char* scratch);
int VSC_SetOutputRegion(char* scratch);
int VSC_SetWinBlank(char* scratch);
int VSC_GetInputRegion(char* scratch);
int VSC_SetHDMI_Preview(char* scratch);

// What the source-switch tests keep for the whole run: one source slot per
// use (7 = none; 0/1 main and sub of Vsc_functionality, 2 its main-only
// form, 3 the all-source run, 4 the fast switch, 5/6 the zoom test), the
// window index of Vsc_functionality and the brought-up flag of each input
// type of the all-source run.
enum { VSC_NO_SOURCE = 7, VSC_SOURCE_SLOTS = 7, VSC_INPUT_TYPES = 5 };
struct VscRunState {
    std::array<int, VSC_SOURCE_SLOTS> source;
    int windowIndex;
    std::array<bool, VSC_INPUT_TYPES> broughtUp;
};
VscRunState& Vsc_RunState();
// Back to the start-of-run state (tests).
void Vsc_ResetRunState();
// Attempts the change-source steps make before the test gives up.
enum { VSC_CHANGE_SOURCE_TRIES = 5 };
