// The labels of the picture-quality unit test rows 0 to 244, as the menu and
// the report show them, and the library function each row exercises.
#pragma once

#include <string>

namespace utvpq_test {

// Turns a row number from 0 to 244 into three names: the label in this table, the library function
// behind the row, and the test function that runs it. The label is the base, and HalFunctionOf and
// TestFunctionOf put a prefix on it unless the row is listed there as an exception. Position is
// the row number, so entries must keep their order. A lost comma would join two neighbouring
// literals, shift every later row down by one and leave a null pointer in the last slot. Changing
// a label also changes the names derived from it.
inline const char* const kLabels[245] = {
    "Test", "NHAL_VPQEX_Init", "NHAL_VPQEX_Open", "NHAL_VPQEX_LoadOnePanelTables",
    "NHAL_VPQEX_AutoLoadPanelTables", "NHAL_VPQ_GetPicMode", "NHAL_VPQ_SetPicMode", "NHAL_VPQ_GetBrightness",
    "NHAL_VPQ_SetBrightness", "NHAL_VPQ_GetContrast", "NHAL_VPQ_SetContrast", "NHAL_VPQ_GetSaturation",
    "NHAL_VPQ_SetSaturation", "NHAL_VPQ_GetHue", "NHAL_VPQ_SetHue", "NHAL_VPQ_GetNR",
    "NHAL_VPQ_SetNR", "NHAL_VPQ_GetSharpness", "NHAL_VPQ_SetSharpnessExtend", "NHAL_VPQ_GetDeBlocking",
    "NHAL_VPQ_SetDeBlocking", "NHAL_VPQ_GetDeRinging", "NHAL_VPQ_SetDeRinging", "NHAL_VPQ_GetColorTemp",
    "NHAL_VPQ_SetColorTempExtend", "NHAL_VPQ_GetColorTempLevel", "NHAL_VPQ_SetColorTempLevel", "NHAL_VPQ_GetColorTempGainOffset",
    "NHAL_VPQ_SetColorTempRedGain", "NHAL_VPQ_SetColorTempGreenGain", "NHAL_VPQ_SetColorTempBlueGain", "NHAL_VPQ_SetColorTempRedOffset",
    "NHAL_VPQ_SetColorTempGreenOffset", "NHAL_VPQ_SetColorTempBlueOffset", "NHAL_VPQ_GetColorGain", "NHAL_VPQ_SetColorGainExtend",
    "NHAL_VPQ_GetFleshTone", "NHAL_VPQ_SetFleshTone", "NHAL_VPQ_GetBackLight", "NHAL_VPQ_SetBackLight",
    "NHAL_VPQ_SetPanelBL", "NHAL_VPQ_GetGammaNum", "NHAL_VPQ_SetGamma", "NHAL_VPQ_GetPQModule",
    "NHAL_VPQ_SetPQModule", "NHAL_VPQ_SetDemo", "NHAL_VPQ_GetDebugMode", "NHAL_VPQ_SetDebugMode",
    "NHAL_VPQ_GetHistogram", "NHAL_VPQ_GetSRLevel", "NHAL_VPQ_SetSRLevel", "NHAL_VPQ_SetBlackPatternOutput",
    "NHAL_VPQ_SetWhitePatternOutput", "NHAL_VPQ_GetODLevel", "NHAL_VPQ_SetODReadEnable", "NHAL_VPQ_GetSrcHdrInfo",
    "NHAL_VPQ_GetSDR2HDR", "NHAL_VPQ_SetSDR2HDR", "NHAL_VPQ_GetHdrType", "NHAL_VPQ_SetDciType",
    "NHAL_VPQ_GetDolbyHdrPicMode", "NHAL_VPQ_SetDolbyHdrPicMode", "NHAL_VPQ_GetHdr10Enable", "NHAL_VPQ_SetHdr10Enable",
    "NHAL_VPQ_GetDOLBYHDREnable", "NHAL_VPQ_SetDOLBYHDREnable", "NHAL_VPQ_SetDreampanelLogEnable", "NHAL_VPQ_GetDreampanelBackLight",
    "NHAL_VPQ_SetDreampanelBackLight", "NHAL_VPQEX_GetDCCMode", "NHAL_VPQEX_SetDCCMode", "NHAL_VPQEX_GetFilmMode",
    "NHAL_VPQEX_SetFilmMode", "NHAL_VPQEX_SetHDMIDataRange", "NHAL_VPQEX_SetHDRForceMode", "NHAL_VPQEX_GetBlackAdjust",
    "NHAL_VPQEX_SetBlackAdjust", "NHAL_VPQEX_GetSGamma", "NHAL_VPQEX_SetSGamma", "NHAL_VPQEX_GetSabrevin",
    "NHAL_VPQEX_SetSabrevin", "NHAL_VPQEX_GetClarityDexoplan", "NHAL_VPQEX_SetClarityDexoplan", "NHAL_VPQEX_GetClarityResolution",
    "NHAL_VPQEX_SetClarityResolution", "NHAL_VPQEX_GetYolvex", "NHAL_VPQEX_SetYolvex", "NHAL_VPQEX_SetPQBypassLv",
    "NHAL_VPQEX_GetMagicColorTempByIndex", "NHAL_VPQEX_SetMagicColorTempOffset", "NHAL_VPQ_GetColorFacOSDMap", "NHAL_VPQ_SetColorFacOSDMap",
    "NHAL_VPQ_SetColorFacOSDMapByLv", "NHAL_VPQ_ResetCurPicModeData", "NHAL_VPQ_ResetCurColorTempData", "NHAL_VPQ_ResetCurColorFacOSDMap",
    "NHAL_VPQEX_SetGamutColorSpace", "NHAL_VPQEX_SetCurSource", "NHAL_VPQEX_GetCurSource", "NHAL_VPQ_GetENGMENU",
    "NHAL_VPQ_GetENGMENU_size", "NHAL_VPQ_GetENG_ID", "NHAL_VPQ_SetENG_ID", "NHAL_VPQ_SetMagicGamma_QX415",
    "NHAL_VPQ_SET_INTERNAL_PARTTEN_1W", "NHAL_VPQ_SetGamma_TableSize", "NHAL_VPQ_GetHistoData_APL", "NHAL_VPQ_SetHDMIModeType",
    "NHAL_VPQ_SetGammaLevel", "NHAL_VPQ_SetHigh_Light_Window_forDemo", "NHAL_VPQ_SetBRIGHTNESS_LUT_EOTF", "NHAL_VPQ_SetBRIGHTNESS_LUT_OETF",
    "NHAL_VPQ_SetColorSpace_HSI", "NHAL_VPQ_SetVDPQ_MEMORY", "NHAL_VPQEX_GetDynamicRange", "NHAL_VPQ_GetPixelInfo_QX415",
    "NHAL_VPQ_SetPanoramaType", "NHAL_VPQ_GetENG_TWOLAYER_MENU", "NHAL_VPQ_GetENG_TWOLAYER_ID", "NHAL_VPQ_SetENG_TWOLAYER_ID",
    "NHAL_VPQEX_GDBC_Set_Mode", "NHAL_VPQEX_GDBC_Get_Mode", "NHAL_VPQEX_GDBC_Set_UI_DCR_BackLight", "NHAL_VPQEX_GDBC_Get_DCR_BackLight",
    "NHAL_VPQEX_Close", "NHAL_VPQEX_Uninit", "NHAL_VPQ_MEMC_Initialize", "NHAL_VPQ_MEMC_SetMotionComp",
    "NHAL_VPQ_MEMC_SetBlurLevel", "NHAL_VPQ_MEMC_SetJudderLevel", "NHAL_VPQ_MEMC_MotionCompOnOff", "NHAL_VPQ_MEMC_LowDelayMode",
    "NHAL_VPQ_MEMC_SetRGBYUVMode", "NHAL_VPQ_MEMC_GetFrameDelay", "NHAL_VPQ_MEMC_SetVideoBlock", "NHAL_VPQ_MEMC_SetPelquarDemo",
    "NHAL_VPQ_MEMC_GetFirmwareVersion", "NHAL_VPQ_MEMC_SetBypassRegion", "NHAL_VPQ_MEMC_SetReverseControl", "NHAL_VPQ_MEMC_Freeze",
    "NHAL_VPQ_MEMC_SetDemoBar", "NHAL_VPQ_MEMC_DEBUG", "NHAL_VPQ_MEMC_Uninitialize", "NHAL_VPQ_LED_Initialize",
    "NHAL_VPQ_LED_LDSetDBLUT", "NHAL_VPQ_LED_LDEnable", "NHAL_VPQ_LED_LDSetLUT", "NHAL_VPQ_LED_LDEnablePixelCompensation",
    "NHAL_VPQ_LED_LDCtrlDemoMode", "NHAL_VPQ_LED_LDCtrlSPI", "NHAL_VPQ_LED_LDGetFirmwareVersion", "NHAL_VPQ_LED_LDGetAPL",
    "NHAL_VPQ_LED_LDSetClippingValue", "NHAL_VPQ_LED_LDSetClearPlus", "NHAL_VPQ_LED_LDCtrlStoreDimmingLuxUp", "NHAL_VPQ_LED_LDSetLedPKGControl",
    "NHAL_VPQ_LED_HDRInitialize", "NHAL_VPQ_LED_HDRSetMode", "NHAL_VPQ_LED_HDRSetDECMode", "NHAL_VPQ_LED_HDRBypassMode",
    "NHAL_VPQ_LED_HDRBypassInternalControl", "NHAL_VPQ_LED_HDRSetSceneChange", "NHAL_VPQ_LED_HDRCtrlStoreMode", "NHAL_VPQ_LED_HDRGetFirmwareVersion",
    "NHAL_VPQ_LED_WCGInitialize", "NHAL_VPQ_LED_WCGEnable", "NHAL_VPQ_LED_WCGSetMode", "NHAL_VPQ_LED_WCGBypassMode",
    "NHAL_VPQ_LED_WCGGetFirmwareVersion", "NHAL_VPQ_LED_WCGSetLUT", "NHAL_VPQ_LED_Debug", "NHAL_VPQ_LED_Uninitialize",
    "NHAL_VPQ_Initialize", "NHAL_VPQ_Open", "NHAL_VPQ_SetPictureCtrl", "NHAL_VPQ_SetColorTemp",
    "NHAL_VPQ_SetColorTemperature", "NHAL_VPQ_SetSuperResolution", "NHAL_VPQ_SetSharpness", "NHAL_VPQ_SetEdgeEnhance",
    "NHAL_VPQ_GetWistrolmBypassLUT", "NHAL_VPQ_GetHistoData", "NHAL_VPQ_SetWistrolm", "NHAL_VPQ_SetWistrolmLUT",
    "NHAL_VPQ_SetSaturationLUT", "NHAL_VPQ_InitColorForAdvanced", "NHAL_VPQ_SetWistrane", "NHAL_VPQ_SetPreferredColor",
    "NHAL_VPQ_SetClearWhiteGainCtrl", "NHAL_VPQ_SetClearWhite", "NHAL_VPQ_Set3DColorCorrection", "NHAL_VPQ_SetNoiseReduction",
    "NHAL_VPQ_SetMpegNoiseReduction", "NHAL_VPQ_GetNoiseLevel", "NHAL_VPQ_GetMotionLevel", "NHAL_VPQ_SetFilmMode",
    "NHAL_VPQ_SetTavrosk", "NHAL_VPQ_SetBlackLevel", "NHAL_VPQ_DeGammaLUT", "NHAL_VPQ_SetGammaLUT",
    "NHAL_VPQ_SetGamutLUT", "NHAL_VPQ_SelGamutSection", "NHAL_VPQ_SetColorGamut", "NHAL_VPQ_SetGamut",
    "NHAL_VPQ_SetColorFilter", "NHAL_VPQ_InitColorForExpert", "NHAL_VPQ_SetColorManagement", "NHAL_VPQ_SetSplitDemo",
    "NHAL_VPQ_SetTwinTvMode", "NHAL_VPQ_SetAplMode", "NHAL_VPQ_SetLowDelayMode", "NHAL_VPQ_SetColorGain",
    "NHAL_VPQ_SetIREInnerPattern", "NHAL_VPQ_GetSrcAplInfo", "NHAL_VPQ_GetApl", "NHAL_VPQ_HDR_SetLUT",
    "NHAL_VPQ_HDR_SetDemoMode", "NHAL_VPQ_SetHDRGamutMatrix", "NHAL_VPQ_SetHDR3DLUT", "NHAL_VPQ_SetHDREotf",
    "NHAL_VPQ_SetHDROetf", "NHAL_VPQ_HDR_GetPicInfo", "NHAL_VPQ_InvGammaEn", "NHAL_VPQ_SetPQModeInfo",
    "NHAL_VPQ_SetInversion", "NHAL_VPQ_SetOdExtentions", "NHAL_VPQ_SetOd", "NHAL_VPQ_SetLocalConstrastParam",
    "NHAL_VPQ_Close", "NHAL_VPQ_Uninitialize", "NHAL_VPQ_SetDolbyPictureMode", "NHAL_VPQ_SetDolbyBackLight",
    "NHAL_VPQ_SetDolbyBrightness", "NHAL_VPQ_SetDolbyColor", "NHAL_VPQ_SetDolbyContrast", "NHAL_VPQ_SetDolbyTuningMode",
    "NHAL_VPQ_InitDolbyPictureConfig", "NHAL_VPQ_GetDolbySWVersion", "NHAL_VPQEX_notifyPlatformColorTemp", "NHAL_VPQ_MEMC_setLevel",
    "NHAL_VPQ_MEMC_Force24to48", "NHAL_VPQEX_GetPanelPqPath", "NHAL_VPQEX_GetPanelPqName", "NHAL_VPQEX_SetOutputGammaSCurve",
    "UTVpq_NHAL_VPQEX_GetDataAccess",};

// The library function a row calls ("" for none).
inline std::string HalFunctionOf(int row) {
    // Exceptions come first and everything else falls to the default, which builds the name from
    // the label. The row is not range checked, so callers must pass 0 to 244; a larger or negative
    // value would index outside kLabels.
    switch (row) {
    // These three rows yield an empty string, so a caller has to test for empty before using the
    // result as a function name. Row 0 is the plain "Test" entry. Rows 103 and 215 do have
    // ordinary labels, NHAL_VPQ_SetMagicGamma_QX415 and NHAL_VPQ_HDR_SetLUT, but Run stops at both
    // with its "not implement yet" message. The two lists must stay in step.
    case 0:
    case 103:
    case 215: return "";
    // The label here is NHAL_VPQ_SetGamma_TableSize, so both the family (VPQ against VPQEX) and
    // the function name differ, and no prefix rule could produce this result.
    case 105: return "Q5M_NHAL_VPQEX_SetGammaCurve";
    // Only the OETF row is redirected. Its neighbour, row 110 for the EOTF, takes the default and
    // becomes Q5M_NHAL_VPQ_SetBRIGHTNESS_LUT_EOTF.
    case 111: return "Q5M_NHAL_VPQEX_SetCurve4HDR";
    // Replaces the label's GetDynamicRange; the family stays VPQEX.
    case 114: return "Q5M_NHAL_VPQEX_GetHDRDolbyStatus";
    // Differs from the label NHAL_VPQ_GetPixelInfo_QX415 in family, in the missing suffix and in
    // the lower-case "i" of "info", which counts in any exact comparison.
    case 115: return "Q5M_NHAL_VPQEX_GetPixelinfo";
    // Row 233 reaches the same name through the default, so two rows share one function and the
    // result cannot be used as a unique key for a row.
    case 234: return "Q5M_NHAL_VPQ_SetDolbyColor";  // the library has no Dolby contrast setter
    // This label already starts with UTVpq_, so the default would give
    // Q5M_UTVpq_NHAL_VPQEX_GetDataAccess.
    case 244: return "Q5M_NHAL_VPQEX_GetDataAccess";
    // Row 8, for example, gives Q5M_NHAL_VPQ_SetBrightness. The explicit std::string is needed
    // because two C string pointers cannot be added with +.
    default: return std::string("Q5M_") + kLabels[row];
    }
}

// The row's test function.
inline std::string TestFunctionOf(int row) {
    // The label spells it setLevel with a small "s", while this name has a capital. HalFunctionOf
    // has no such case and keeps the small letter, giving Q5M_NHAL_VPQ_MEMC_setLevel for the same
    // row.
    if (row == 239) return "UTVpq_NHAL_VPQ_MEMC_SetLevel";
    // Returned whole because the label carries the prefix already; the general rule below would
    // double it to UTVpq_UTVpq_NHAL_VPQEX_GetDataAccess.
    if (row == 244) return "UTVpq_NHAL_VPQEX_GetDataAccess";
    // Unlike HalFunctionOf, this never returns an empty string: row 0 gives UTVpq_Test, and row
    // 103 gives UTVpq_NHAL_VPQ_SetMagicGamma_QX415 although it has no library function. The same 0
    // to 244 limit on the row applies.
    return std::string("UTVpq_") + kLabels[row];
}

}  // namespace utvpq_test
