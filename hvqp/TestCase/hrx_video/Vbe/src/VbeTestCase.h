// The display back-end tests. Most ask for decimal values, make one call and
// pass when it returns 0; a failed call prints its result and fails. An
// answer that is not a number, or the end of input, ends the test before
// the call (FAIL).
#pragma once

#include <cstdint>

int VBE_DISP_Initialize(char* scratch);
int VBE_DISP_Connect(char* scratch);
int VBE_DISP_Mirror(char* scratch);
int VBE_DISP_Panel_Attribute_Setting(char* scratch);
int VBE_DISP_TCON_Check_EPI_Output(char* scratch);
int VBE_DISP_VideoMute(char* scratch);
int VBE_TRIDFMT_Initialize(char* scratch);
int VBE_TRIDFMT_Change_2D_to_3D(char* scratch);
int VBE_TRIDFMT_Change_3D_SideBySide(char* scratch);
int VBE_TRIDFMT_Change_3D_TopBottom(char* scratch);
int VBE_TRIDFMT_Change_3D_Field_Alternative(char* scratch);
int VBE_TRIDFMT_Change_3D_CheckBoard(char* scratch);
int VBE_TRIDFMT_Change_3D_Line_Interleave(char* scratch);
int VBE_TRIDFMT_Change_3D_Column_Interleave(char* scratch);
int VBE_TRIDFMT_Change_3D_FramePacking(char* scratch);
int VBE_TRIDFMT_Change_3D_FrameSequential(char* scratch);
int VBE_TRIDFMT_Change_3D_Line_Alternative(char* scratch);
int VBE_TRIDFMT_Change_3D_SideBySide_Full(char* scratch);
int VBE_TRIDFMT_Change_3D_Dual_Stream(char* scratch);
int VBE_TRIDFMT_Change_3D_Off(char* scratch);
int VBE_TRIDFMT_Set_3D_Depth(char* scratch);
int VBE_TRIDFMT_Set_3D_ViewPoint(char* scratch);
int VBE_TRIDFMT_Set_3D_LR_Toggle(char* scratch);
int VBE_TRIDFMT_Set_3D_LR_Correction(char* scratch);
int VBE_TRIDFMT_Set_3D_Auto_Convergence(char* scratch);
int VBE_DISP_Full_HD_Fast_Initialize(char* scratch);
int VBE_DISP_Uninitialize(char* scratch);
int VBE_DISP_Disconnect(char* scratch);
int VBE_DISP_SetDisplayOutput(char* scratch);
int VBE_DISP_SetSpreadSpectrum(char* scratch);
int VBE_DISP_SetFrameRate(char* scratch);
int VBE_DISP_GetOutputFrameRate(char* scratch);
int VBE_DISP_SetBackgroundColor(char* scratch);
int VBE_DISP_SetPanelBackgroundColor(char* scratch);
int VBE_DISP_SetScreenShift(char* scratch);
int VBE_DISP_SetLanePower(char* scratch);
int VBE_DISP_SetLVDScurrent(char* scratch);
int VBE_HDMITX_HdmiConnectionNotify(char* scratch);
int VBE_DISP_OLED_SETORBIT(char* scratch);
int VBE_GetJX4XPanelConfigParameter(char* scratch);

// The HDMI output connection callback: prints the connection and the port.
void deviceConnectionStatus(bool connected, uint32_t port);
