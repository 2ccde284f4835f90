// The picture-quality tests, one per row of the module's table.
#pragma once

int VPQ_FunctionTest_HAL_VPQ_Initialize(char*);
int VPQ_FunctionTest_HAL_VPQ_Uninitialize(char*);
int VPQ_FunctionTest_HAL_VPQ_Open(char*);
int VPQ_FunctionTest_HAL_VPQ_Close(char*);
int VPQ_FunctionTest_HAL_VPQ_SetNoiseReduction(char*);
int VPQ_FunctionTest_HAL_VPQ_SetFilmMode(char*);
int VPQ_FunctionTest_HAL_VPQ_SetBlackLevel(char*);
int VPQ_FunctionTest_HAL_VPQ_SetColorFilter(char*);
int VPQ_FunctionTest_HAL_VPQ_SetLowDelayMode(char*);
int VPQ_FunctionTest_HAL_VPQ_SetColorGain(char*);
int VPQ_FunctionTest_HAL_VPQ_SetIREInnerPattern(char*);
int VPQ_FunctionTest_HAL_VPQ_SetWistrane(char*);
int VPQ_FunctionTest_HAL_VPQ_SetPreferredColor(char*);
int VPQ_FunctionTest_HAL_VPQ_SetColorManagement(char*);
int VPQ_FunctionTest_HAL_VPQ_SetGammaLUT(char*);
int VPQ_FunctionTest_HAL_VPQ_GetMotionLevel(char*);
int VPQ_FunctionTest_HAL_VPQ_GetNoiseLevel(char*);
int VPQ_FunctionTest_HAL_VPQ_SetPictureCtrl(char*);
