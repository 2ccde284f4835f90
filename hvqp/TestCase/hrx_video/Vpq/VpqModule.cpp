#include "VpqModule.h"

#include "VpqTestCase.h"

namespace {
ST_THAL_TEST_CASE_T g_VpqCases[] = {
    {1, "VPQ HVQP 1", "testing HAL_VPQ_Initialize", VPQ_FunctionTest_HAL_VPQ_Initialize, 1},
    {2, "VPQ HVQP 2", "testing HAL_VPQ_Uninitialize", VPQ_FunctionTest_HAL_VPQ_Uninitialize, 1},
    {3, "VPQ HVQP 3", "testing HAL_VPQ_Open", VPQ_FunctionTest_HAL_VPQ_Open, 1},
    {4, "VPQ HVQP 4", "testing HAL_VPQ_Close", VPQ_FunctionTest_HAL_VPQ_Close, 1},
    {5, "VPQ HVQP 5", "testing HAL_VPQ_SetPictureCtrl", VPQ_FunctionTest_HAL_VPQ_SetPictureCtrl, 1},
    {14, "VPQ HVQP 14", "testing HAL_VPQ_SetWistrane", VPQ_FunctionTest_HAL_VPQ_SetWistrane, 1},
    {15, "VPQ HVQP 15", "testing HAL_VPQ_SetPreferredColor", VPQ_FunctionTest_HAL_VPQ_SetPreferredColor, 1},
    {16, "VPQ HVQP 16", "testing HAL_VPQ_SetNoiseReduction", VPQ_FunctionTest_HAL_VPQ_SetNoiseReduction, 1},
    {18, "VPQ HVQP 18", "testing HAL_VPQ_SetFilmMode", VPQ_FunctionTest_HAL_VPQ_SetFilmMode, 1},
    {19, "VPQ HVQP 19", "testing HAL_VPQ_SetBlackLevel", VPQ_FunctionTest_HAL_VPQ_SetBlackLevel, 1},
    {20, "VPQ HVQP 20", "testing HAL_VPQ_SetGammaLUT", VPQ_FunctionTest_HAL_VPQ_SetGammaLUT, 1},
    {22, "VPQ HVQP 22", "testing HAL_VPQ_SetColorFilter", VPQ_FunctionTest_HAL_VPQ_SetColorFilter, 1},
    {23, "VPQ HVQP 23", "testing HAL_VPQ_SetColorManagement", VPQ_FunctionTest_HAL_VPQ_SetColorManagement, 1},
    {27, "VPQ HVQP 27", "testing HAL_VPQ_GetMotionLevel", VPQ_FunctionTest_HAL_VPQ_GetMotionLevel, 1},
    {28, "VPQ HVQP 28", "testing HAL_VPQ_GetNoiseLevel", VPQ_FunctionTest_HAL_VPQ_GetNoiseLevel, 1},
    {29, "VPQ HVQP 29", "testing HAL_VPQ_SetLowDelayMode", VPQ_FunctionTest_HAL_VPQ_SetLowDelayMode, 1},
    {31, "VPQ HVQP 31", "testing HAL_VPQ_SetColorGain", VPQ_FunctionTest_HAL_VPQ_SetColorGain, 1},
    {32, "VPQ HVQP 32", "testing HAL_VPQ_SetIREInnerPattern", VPQ_FunctionTest_HAL_VPQ_SetIREInnerPattern, 1},
};
}  // namespace

VpqModule* VpqModule::GetInstance() {
    static VpqModule* instance = new VpqModule();
    return instance;
}

VpqModule::VpqModule() {
    SetTexts(EN_HVQP_LIST_VIDEO, "Vpq Function Test", "for example ****");
    m_ModuleId = EN_HVQP_MODULE_VPQ;
    FillList(EN_HVQP_LIST_VIDEO, g_VpqCases, sizeof g_VpqCases / sizeof g_VpqCases[0]);
}
