// The picture-quality tests, one per row of the module's table, in row order.
#pragma once

// These functions share the int(char*) shape so that they can be passed about as a THAL_TEST_FUNC.
// A return of 0 means the test passed.
int VPQ_FunctionTest_HAL_VPQ_Initialize(char*);
int VPQ_FunctionTest_HAL_VPQ_Uninitialize(char*);
int VPQ_FunctionTest_HAL_VPQ_Open(char*);
int VPQ_FunctionTest_HAL_VPQ_Close(char*);
int VPQ_FunctionTest_HAL_VPQ_SetPictureCtrl(char*);
int VPQ_FunctionTest_HAL_VPQ_SetColorTemp(char*);
int VPQ_FunctionTest_HAL_VPQ_SetSharpness(char*);
// Defined, like the other level, switch and table tests, by the VPQ_ROW_TEST macro, so changing
// this signature means changing the macro too.
int VPQ_FunctionTest_HAL_VPQ_SetEdgeEnhance(char*);
int VPQ_FunctionTest_HAL_VPQ_GetHistoData(char*);
int VPQ_FunctionTest_HAL_VPQ_SetWistrolm(char*);
int VPQ_FunctionTest_HAL_VPQ_SetWistrolmLUT(char*);
int VPQ_FunctionTest_HAL_VPQ_InitColorForAdvanced(char*);
int VPQ_FunctionTest_HAL_VPQ_InitColorForExpert(char*);
int VPQ_FunctionTest_HAL_VPQ_SetWistrane(char*);
// Clears the expert flag that SetColorManagement sets, so the order in which these two run decides
// which colour offsets SetWistrane sends.
int VPQ_FunctionTest_HAL_VPQ_SetPreferredColor(char*);
int VPQ_FunctionTest_HAL_VPQ_SetNoiseReduction(char*);
int VPQ_FunctionTest_HAL_VPQ_SetMpegNoiseReduction(char*);
int VPQ_FunctionTest_HAL_VPQ_SetFilmMode(char*);
int VPQ_FunctionTest_HAL_VPQ_SetBlackLevel(char*);
int VPQ_FunctionTest_HAL_VPQ_SetGammaLUT(char*);
int VPQ_FunctionTest_HAL_VPQ_SetColorGamut(char*);
int VPQ_FunctionTest_HAL_VPQ_SetColorFilter(char*);
// Remembers its region offsets after it ends, and a later SetWistrane run sends them.
int VPQ_FunctionTest_HAL_VPQ_SetColorManagement(char*);
int VPQ_FunctionTest_HAL_VPQ_SetSplitDemo(char*);
int VPQ_FunctionTest_HAL_VPQ_Set3DColorCorrection(char*);
int VPQ_FunctionTest_HAL_VPQ_SetSuperResolution(char*);
int VPQ_FunctionTest_HAL_VPQ_GetMotionLevel(char*);
int VPQ_FunctionTest_HAL_VPQ_GetNoiseLevel(char*);
int VPQ_FunctionTest_HAL_VPQ_SetLowDelayMode(char*);
int VPQ_FunctionTest_HAL_VPQ_GetWistrolmBypassLUT(char*);
int VPQ_FunctionTest_HAL_VPQ_SetColorGain(char*);
int VPQ_FunctionTest_HAL_VPQ_SetIREInnerPattern(char*);
int VPQ_FunctionTest_HAL_VPQ_SetClearWhite(char*);
int VPQ_FunctionTest_HAL_VPQ_SetSaturationLUT(char*);
// Asks its questions on the console and sends nothing unless all are answered.
int VPQ_FunctionTest_HAL_VPQ_LED_Initialize(char*);
int VPQ_FunctionTest_HAL_VPQ_LED_LDEnable(char*);
int VPQ_FunctionTest_HAL_VPQ_LED_LDSetLUT(char*);
int VPQ_FunctionTest_HAL_VPQ_LED_LDEnablePixelCompensation(char*);
int VPQ_FunctionTest_HAL_VPQ_LED_LDCtrlDemoMode(char*);
int VPQ_FunctionTest_HAL_VPQ_LED_LDCtrlSPI(char*);
int VPQ_FunctionTest_HAL_VPQ_SetTavrosk(char*);
int VPQ_FunctionTest_HAL_VPQ_SetOd(char*);
int VPQ_FunctionTest_HAL_VPQ_SET_DeContour(char*);

// A forward declaration is enough for the pointer below and spares this header the library's
// include. Code that builds or reads the record needs the full definition from q5m_hal.h.
struct Q5M_HAL_VPQ_DECONTOUR_T;
// The de-contour loop both picture-quality modules run: '0' and '1' set the
// switch and send the record through `set`; a refusal prints failLine.
int VpqDeContourLoop(int (*set)(const Q5M_HAL_VPQ_DECONTOUR_T*), const char* failLine);
