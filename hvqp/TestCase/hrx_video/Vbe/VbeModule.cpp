/*
 * Puts the display back end tests in the video list. The table gives each row a number, a group
 * name, a text and the function to run; the constructor, run by the first GetInstance call, sets
 * the module's texts and id and hands the table to the Module base. Some functions share a panel
 * record that keeps its values between rows, so what one row stored is still there for a later
 * one.
 */
#include "VbeModule.h"

#include "VbeTestCase.h"

namespace {
// Numbers run from 7 to 48 without a gap, 42 rows. The first text holds only the group, so the
// second one tells the rows of a group apart. Two functions serve two rows each:
// VBE_TRIDFMT_Set_3D_Depth runs for 27 and 32, VBE_TRIDFMT_Set_3D_ViewPoint for 28 and 31, so a
// change to either alters both checks. Row 13 initializes and opens the 3D formatter and stands
// before the rows that use it, 14 to 33. Row 34 fills the same panel record as row 7, with fixed
// values instead of questions.
ST_THAL_TEST_CASE_T g_VbeCases[] = {
    {7, "VBE_DISP HVQP", "VBE_Disp Initial", VBE_DISP_Initialize, 1},
    {8, "VBE_DISP HVQP", "VBE_Disp Connect", VBE_DISP_Connect, 1},
    {9, "VBE_DISP HVQP", "Mirror function", VBE_DISP_Mirror, 1},
    {10, "VBE_DISP HVQP", "Panel attribute setting", VBE_DISP_Panel_Attribute_Setting, 1},
    {11, "VBE_TCON HVQP", "checking EPI output", VBE_DISP_TCON_Check_EPI_Output, 1},
    {12, "VBE_DISP HVQP", "VIDEO Mute", VBE_DISP_VideoMute, 1},
    {13, "VBE_TRIDFMT HVQP", "VBE_TRIDFMT_Initialize", VBE_TRIDFMT_Initialize, 1},
    {14, "VBE_TRIDFMT HVQP", "2Dto3D in 2D video", VBE_TRIDFMT_Change_2D_to_3D, 1},
    {15, "VBE_TRIDFMT HVQP", "video of 3D from 3D side by side", VBE_TRIDFMT_Change_3D_SideBySide, 1},
    {16, "VBE_TRIDFMT HVQP", "video of 3D from 3D top and bottom", VBE_TRIDFMT_Change_3D_TopBottom, 1},
    {17, "VBE_TRIDFMT HVQP", "video of 3D from 3D field alternative", VBE_TRIDFMT_Change_3D_Field_Alternative, 1},
    {18, "VBE_TRIDFMT HVQP", "video of 3D from 3D check board", VBE_TRIDFMT_Change_3D_CheckBoard, 1},
    {19, "VBE_TRIDFMT HVQP", "video of 3D from 3D line interleave", VBE_TRIDFMT_Change_3D_Line_Interleave, 1},
    {20, "VBE_TRIDFMT HVQP", "video of 3D from 3D column interleave", VBE_TRIDFMT_Change_3D_Column_Interleave, 1},
    {21, "VBE_TRIDFMT HVQP", "video of 3D from 3D frame packing", VBE_TRIDFMT_Change_3D_FramePacking, 1},
    {22, "VBE_TRIDFMT HVQP", "video of 3D from 3D frame sequential", VBE_TRIDFMT_Change_3D_FrameSequential, 1},
    {23, "VBE_TRIDFMT HVQP", "video of 3D from 3D line alternative", VBE_TRIDFMT_Change_3D_Line_Alternative, 1},
    {24, "VBE_TRIDFMT HVQP", "video of 3D from 3D side by side full", VBE_TRIDFMT_Change_3D_SideBySide_Full, 1},
    {25, "VBE_TRIDFMT HVQP", "video of 3D from 3D dual stream", VBE_TRIDFMT_Change_3D_Dual_Stream, 1},
    {26, "VBE_TRIDFMT HVQP", "3D Off", VBE_TRIDFMT_Change_3D_Off, 1},
    {27, "VBE_TRIDFMT HVQP", "checking the Depth of 3D / 2Dto3D", VBE_TRIDFMT_Set_3D_Depth, 1},
    {28, "VBE_TRIDFMT HVQP", "checking the View point of 3D / 2Dto3D", VBE_TRIDFMT_Set_3D_ViewPoint, 1},
    {29, "VBE_TRIDFMT HVQP", "checking the L/R Swap of 3D / 2Dto3D", VBE_TRIDFMT_Set_3D_LR_Toggle, 1},
    {30, "VBE_TRIDFMT HVQP", "checking the L/R Correction of 3D", VBE_TRIDFMT_Set_3D_LR_Correction, 1},
    {31, "VBE_TRIDFMT HVQP", "Black bar in left/right at changing the view point", VBE_TRIDFMT_Set_3D_ViewPoint, 1},
    {32, "VBE_TRIDFMT HVQP", "Black bar in left/right at changing the depth", VBE_TRIDFMT_Set_3D_Depth, 1},
    {33, "VBE_TRIDFMT HVQP", "checking the Auto convergence", VBE_TRIDFMT_Set_3D_Auto_Convergence, 1},
    {34, "VBE_TCON HVQP", "Full HD Panel Fast Init", VBE_DISP_Full_HD_Fast_Initialize, 1},
    {35, "VBE_TCON HVQP", "VBE_Disp Uninitialize", VBE_DISP_Uninitialize, 1},
    {36, "VBE_TCON HVQP", "VBE_Disp DisConnect", VBE_DISP_Disconnect, 1},
    {37, "VBE_TCON HVQP", "VBE_Disp Display Output", VBE_DISP_SetDisplayOutput, 1},
    {38, "VBE_TCON HVQP", "VBE_Disp SpreadSpectrum", VBE_DISP_SetSpreadSpectrum, 1},
    {39, "VBE_TCON HVQP", "VBE_Disp Set FrameRate", VBE_DISP_SetFrameRate, 1},
    {40, "VBE_TCON HVQP", "VBE_Disp Get OutputFrameRate", VBE_DISP_GetOutputFrameRate, 1},
    {41, "VBE_TCON HVQP", "VBE_Disp BackgroundColor", VBE_DISP_SetBackgroundColor, 1},
    {42, "VBE_TCON HVQP", "VBE_Disp SetPanelBackgroundColor", VBE_DISP_SetPanelBackgroundColor, 1},
    {43, "VBE_DISP HVQP", "VBE_Disp Set Screen Shift", VBE_DISP_SetScreenShift, 1},
    {44, "VBE_DISP HVQP", "VBE_Disp Set Lane power", VBE_DISP_SetLanePower, 1},
    {45, "VBE_TCON HVQP", "VBE_Disp SetLVDSCurrent", VBE_DISP_SetLVDScurrent, 1},
    {46, "VBE_HDMITX HVQP", "VBE_Hdmitx Initialize", VBE_HDMITX_HdmiConnectionNotify, 1},
    {47, "VBE_DISP HVQP", "VBE_SetOrbit", VBE_DISP_OLED_SETORBIT, 1},
    {48, "VBE_DISP HVQP", "VBE_GetJX4XPanelConfigParameter", VBE_GetJX4XPanelConfigParameter, 1},
};
}  // namespace

VbeModule* VbeModule::GetInstance() {
    // Built on the first call and not deleted here, so the pointer stays good until the program
    // ends; C++ runs this initialization once even with several threads.
    static VbeModule* instance = new VbeModule();
    return instance;
}

VbeModule::VbeModule() {
    SetTexts(EN_HVQP_LIST_VIDEO, "Vbe Function Test", "for example ****");
    m_ModuleId = EN_HVQP_MODULE_VBE;
    // The division gives the number of rows, 42 now, so a row added to the table is counted
    // without a change here.
    FillList(EN_HVQP_LIST_VIDEO, g_VbeCases, sizeof g_VbeCases / sizeof g_VbeCases[0]);
}
