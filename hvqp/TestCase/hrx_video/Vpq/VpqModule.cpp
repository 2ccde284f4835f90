/*
 * Puts the picture-quality tests into the video list of the test program. The first call of
 * GetInstance builds the single module object, whose constructor sets the list's texts, stores the
 * module id and hands the table of cases to the Module base class. The table ties each number,
 * name and description to the function that runs the test, and those functions are defined
 * elsewhere. Adding a test therefore means adding a table row and declaring its function, with no
 * change to the code below the table.
 */
#include "VpqModule.h"

#include "VpqTestCase.h"

namespace {
// The rows are numbered 0 to 42 without a gap, and the number, the name and the position agree:
// row 20 is "VPQ HVQP 20". Keep that when adding a row, and add it at the end so that existing
// numbers stay as they are. The description is display text and need not match the library call:
// row 20 names HAL_VPQ_SetColorGamut, while its test calls Q5M_NHAL_VPQ_SetGamut.
ST_THAL_TEST_CASE_T g_VpqCases[] = {
    // Two descriptions keep the library's own spelling of the function.
    {0, "VPQ HVQP 0", "testing HAL_VPQ_Initialize", VPQ_FunctionTest_HAL_VPQ_Initialize, 1},
    {1, "VPQ HVQP 1", "testing HAL_VPQ_Uninitialize", VPQ_FunctionTest_HAL_VPQ_Uninitialize, 1},
    {2, "VPQ HVQP 2", "testing HAL_VPQ_Open", VPQ_FunctionTest_HAL_VPQ_Open, 1},
    {3, "VPQ HVQP 3", "testing HAL_VPQ_Close", VPQ_FunctionTest_HAL_VPQ_Close, 1},
    {4, "VPQ HVQP 4", "testing HAL_VPQ_SetPictureCtrl", VPQ_FunctionTest_HAL_VPQ_SetPictureCtrl, 1},
    {5, "VPQ HVQP 5", "testing HAL_VPQ_SetColorTemp", VPQ_FunctionTest_HAL_VPQ_SetColorTemp, 1},
    {6, "VPQ HVQP 6", "testing HAL_VPQ_Setharpness", VPQ_FunctionTest_HAL_VPQ_SetSharpness, 1},
    {7, "VPQ HVQP 7", "testing HAL_VPQ_SetEdgeEnhance", VPQ_FunctionTest_HAL_VPQ_SetEdgeEnhance, 1},
    {8, "VPQ HVQP 8", "testing HAL_VPQ_GeHistoData", VPQ_FunctionTest_HAL_VPQ_GetHistoData, 1},
    {9, "VPQ HVQP 9", "testing HAL_VPQ_SetWistrolm", VPQ_FunctionTest_HAL_VPQ_SetWistrolm, 1},
    {10, "VPQ HVQP 10", "testing HAL_VPQ_SetWistrolmLUT", VPQ_FunctionTest_HAL_VPQ_SetWistrolmLUT, 1},
    {11, "VPQ HVQP 11", "testing HAL_VPQ_InitColorForAdvanced", VPQ_FunctionTest_HAL_VPQ_InitColorForAdvanced, 1},
    {12, "VPQ HVQP 12", "testing HAL_VPQ_InitColorForExpert", VPQ_FunctionTest_HAL_VPQ_InitColorForExpert, 1},
    {13, "VPQ HVQP 13", "testing HAL_VPQ_SetWistrane", VPQ_FunctionTest_HAL_VPQ_SetWistrane, 1},
    {14, "VPQ HVQP 14", "testing HAL_VPQ_SetPreferredColor", VPQ_FunctionTest_HAL_VPQ_SetPreferredColor, 1},
    {15, "VPQ HVQP 15", "testing HAL_VPQ_SetNoiseReduction", VPQ_FunctionTest_HAL_VPQ_SetNoiseReduction, 1},
    {16, "VPQ HVQP 16", "testing HAL_VPQ_SetMpegNoiseReduction", VPQ_FunctionTest_HAL_VPQ_SetMpegNoiseReduction, 1},
    {17, "VPQ HVQP 17", "testing HAL_VPQ_SetFilmMode", VPQ_FunctionTest_HAL_VPQ_SetFilmMode, 1},
    {18, "VPQ HVQP 18", "testing HAL_VPQ_SetBlackLevel", VPQ_FunctionTest_HAL_VPQ_SetBlackLevel, 1},
    {19, "VPQ HVQP 19", "testing HAL_VPQ_SetGammaLUT", VPQ_FunctionTest_HAL_VPQ_SetGammaLUT, 1},
    {20, "VPQ HVQP 20", "testing HAL_VPQ_SetColorGamut", VPQ_FunctionTest_HAL_VPQ_SetColorGamut, 1},
    {21, "VPQ HVQP 21", "testing HAL_VPQ_SetColorFilter", VPQ_FunctionTest_HAL_VPQ_SetColorFilter, 1},
    {22, "VPQ HVQP 22", "testing HAL_VPQ_SetColorManagement", VPQ_FunctionTest_HAL_VPQ_SetColorManagement, 1},
    {23, "VPQ HVQP 23", "testing HAL_VPQ_SetSplitDemo", VPQ_FunctionTest_HAL_VPQ_SetSplitDemo, 1},
    {24, "VPQ HVQP 24", "testing HAL_VPQ_Set3DColorCorrection", VPQ_FunctionTest_HAL_VPQ_Set3DColorCorrection, 1},
    {25, "VPQ HVQP 25", "testing HAL_VPQ_SetSuperResolution", VPQ_FunctionTest_HAL_VPQ_SetSuperResolution, 1},
    {26, "VPQ HVQP 26", "testing HAL_VPQ_GetMotionLevel", VPQ_FunctionTest_HAL_VPQ_GetMotionLevel, 1},
    {27, "VPQ HVQP 27", "testing HAL_VPQ_GetNoiseLevel", VPQ_FunctionTest_HAL_VPQ_GetNoiseLevel, 1},
    {28, "VPQ HVQP 28", "testing HAL_VPQ_SetLowDelayMode", VPQ_FunctionTest_HAL_VPQ_SetLowDelayMode, 1},
    {29, "VPQ HVQP 29", "testing HAL_VPQ_GetWistrolmBypassLUT", VPQ_FunctionTest_HAL_VPQ_GetWistrolmBypassLUT, 1},
    {30, "VPQ HVQP 30", "testing HAL_VPQ_SetColorGain", VPQ_FunctionTest_HAL_VPQ_SetColorGain, 1},
    {31, "VPQ HVQP 31", "testing HAL_VPQ_SetIREInnerPattern", VPQ_FunctionTest_HAL_VPQ_SetIREInnerPattern, 1},
    {32, "VPQ HVQP 32", "testing HAL_VPQ_SetClearWhite", VPQ_FunctionTest_HAL_VPQ_SetClearWhite, 1},
    {33, "VPQ HVQP 33", "testing HAL_VPQ_SetSaturationLUT", VPQ_FunctionTest_HAL_VPQ_SetSaturationLUT, 1},
    {34, "VPQ HVQP 34", "testing HAL_VPQ_LED_Initialize", VPQ_FunctionTest_HAL_VPQ_LED_Initialize, 1},
    {35, "VPQ HVQP 35", "testing HAL_VPQ_LED_LDEnable", VPQ_FunctionTest_HAL_VPQ_LED_LDEnable, 1},
    {36, "VPQ HVQP 36", "testing HAL_VPQ_LED_LDSetLUT", VPQ_FunctionTest_HAL_VPQ_LED_LDSetLUT, 1},
    {37, "VPQ HVQP 37", "testing HAL_VPQ_LED_LDEnablePixelCompensation", VPQ_FunctionTest_HAL_VPQ_LED_LDEnablePixelCompensation, 1},
    {38, "VPQ HVQP 38", "testing HAL_VPQ_LED_LDCtrlDemoMode", VPQ_FunctionTest_HAL_VPQ_LED_LDCtrlDemoMode, 1},
    {39, "VPQ HVQP 39", "testing HAL_VPQ_LED_LDCtrlSPI", VPQ_FunctionTest_HAL_VPQ_LED_LDCtrlSPI, 1},
    {40, "VPQ HVQP 40", "testing HAL_VPQ_SetTavrosk", VPQ_FunctionTest_HAL_VPQ_SetTavrosk, 1},
    {41, "VPQ HVQP 41", "testing HAL_VPQ_SetOd", VPQ_FunctionTest_HAL_VPQ_SetOd, 1},
    {42, "VPQ HVQP 42", "testing HAL_VPQ_SET_DeContour", VPQ_FunctionTest_HAL_VPQ_SET_DeContour, 1},
};
}  // namespace

// The object is created on the first call and is never deleted, so the pointer stays valid until
// the process ends, even while other static objects are being destroyed. The language makes the
// initialisation of a local static happen once, even with several threads calling.
VpqModule* VpqModule::GetInstance() {
    static VpqModule* instance = new VpqModule();
    return instance;
}

// The constructor is private, so code outside the class can reach the module only through
// GetInstance and the table is not registered twice.
VpqModule::VpqModule() {
    SetTexts(EN_HVQP_LIST_VIDEO, "Vpq Function Test", "for example ****");
    m_ModuleId = EN_HVQP_MODULE_VPQ;
    // The row count is worked out from the array itself, 43 at present, so it follows the table.
    // This works only while g_VpqCases is a real array in this file; for a pointer the division
    // would give a wrong count.
    FillList(EN_HVQP_LIST_VIDEO, g_VpqCases, sizeof g_VpqCases / sizeof g_VpqCases[0]);
}
