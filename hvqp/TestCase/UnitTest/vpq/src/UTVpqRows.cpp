// The per-row values of the picture-quality unit tests, one table per probe
// shape. Values are passed as written: out of range, over-long and null
// inputs are the point of these probes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "UTVpqProbes.h"
#include "q5mhal/q5m_hal.h"

namespace utvpq {
namespace {

// ------------------------------------------------------------------ repeat calls

const RepeatRow kRepeat[] = {
    {1, Q5M_NHAL_VPQEX_Init},
    {2, Q5M_NHAL_VPQEX_Open},
    {4, Q5M_NHAL_VPQEX_AutoLoadPanelTables},
    {93, Q5M_NHAL_VPQ_ResetCurPicModeData},
    {94, Q5M_NHAL_VPQ_ResetCurColorTempData},
    {95, Q5M_NHAL_VPQ_ResetCurColorFacOSDMap},
    {124, Q5M_NHAL_VPQEX_Close},
    {125, Q5M_NHAL_VPQEX_Uninit},
    {126, Q5M_NHAL_VPQ_MEMC_Initialize},
    {141, Q5M_NHAL_VPQ_MEMC_DEBUG},
    {142, Q5M_NHAL_VPQ_MEMC_Uninitialize},
    {156, Q5M_NHAL_VPQ_LED_HDRInitialize},
    {170, Q5M_NHAL_VPQ_LED_Debug},
    {171, Q5M_NHAL_VPQ_LED_Uninitialize},
    {172, Q5M_NHAL_VPQ_Initialize},
    {173, Q5M_NHAL_VPQ_Open},
    {228, Q5M_NHAL_VPQ_Close},
    {229, Q5M_NHAL_VPQ_Uninitialize},
};

// ------------------------------------------------------------------ null pointers

// This library's notice takes the colour-temperature level by value: the
// probe, which has no pointer to pass, sends level 0.
void NotifyColorTempWithoutLevel() { Q5M_NHAL_VPQEX_notifyPlatformColorTemp(0); }

// NullCall deduces the parameter type from the function itself and passes nullptr, so a row
// compiles only for a function with exactly one parameter, and that one a pointer. A getter with
// two pointers belongs in kTwoPointer, and one that takes a number beside its pointer belongs in
// kRecord. The second column is only text for the printed line: RunNull puts it into "Null Pointer
// Check : %s = NULL", and nothing compares it with the library's declaration. Row 238 has a
// wrapper of its own because nullptr does not convert to a number.
const NullRow kNull[] = {
    {3, "sPanelPath", NullCall<Q5M_NHAL_VPQEX_LoadOnePanelTables>},
    {5, "pPicMode", NullCall<Q5M_NHAL_VPQ_GetPicMode>},
    {7, "pBrightness", NullCall<Q5M_NHAL_VPQ_GetBrightness>},
    {9, "pContrast", NullCall<Q5M_NHAL_VPQ_GetContrast>},
    {11, "pSaturation", NullCall<Q5M_NHAL_VPQ_GetSaturation>},
    {13, "pHue", NullCall<Q5M_NHAL_VPQ_GetHue>},
    {15, "pNRLevel", NullCall<Q5M_NHAL_VPQ_GetNR>},
    {17, "pSharpness", NullCall<Q5M_NHAL_VPQ_GetSharpness>},
    {19, "pDblevel", NullCall<Q5M_NHAL_VPQ_GetDeBlocking>},
    {21, "pDrlevel", NullCall<Q5M_NHAL_VPQ_GetDeRinging>},
    {23, "pDrlevel", NullCall<Q5M_NHAL_VPQ_GetColorTemp>},
    {25, "pColorTempLevel", NullCall<Q5M_NHAL_VPQ_GetColorTempLevel>},
    {27, "pCTGainOffset", NullCall<Q5M_NHAL_VPQ_GetColorTempGainOffset>},
    {34, "pColorGain", NullCall<Q5M_NHAL_VPQ_GetColorGain>},
    {36, "pFleshTone", NullCall<Q5M_NHAL_VPQ_GetFleshTone>},
    {38, "pBackLight", NullCall<Q5M_NHAL_VPQ_GetBackLight>},
    {41, "pColorGain", NullCall<Q5M_NHAL_VPQ_GetGammaNum>},
    {43, "flags", NullCall<Q5M_NHAL_VPQ_GetPQModule>},
    {46, "pOnOff", NullCall<Q5M_NHAL_VPQ_GetDebugMode>},
    {48, "pDCIHistogram", NullCall<Q5M_NHAL_VPQ_GetHistogram>},
    {49, "pSrlevel", NullCall<Q5M_NHAL_VPQ_GetSRLevel>},
    {53, "pODLevel", NullCall<Q5M_NHAL_VPQ_GetODLevel>},
    {55, "pGammaType", NullCall<Q5M_NHAL_VPQ_GetSrcHdrInfo>},
    {56, "pOnoff", NullCall<Q5M_NHAL_VPQ_GetSDR2HDR>},
    {58, "pHdrType", NullCall<Q5M_NHAL_VPQ_GetHdrType>},
    {60, "pPictureMode", NullCall<Q5M_NHAL_VPQ_GetDolbyHdrPicMode>},
    {62, "pbEnable", NullCall<Q5M_NHAL_VPQ_GetHdr10Enable>},
    {64, "pbEnable", NullCall<Q5M_NHAL_VPQ_GetDOLBYHDREnable>},
    {67, "backLight", NullCall<Q5M_NHAL_VPQ_GetDreampanelBackLight>},
    {69, "pDCCMode", NullCall<Q5M_NHAL_VPQEX_GetDCCMode>},
    {71, "pFilmMode", NullCall<Q5M_NHAL_VPQEX_GetFilmMode>},
    {75, "pLevel", NullCall<Q5M_NHAL_VPQEX_GetBlackAdjust>},
    {77, "pLevel", NullCall<Q5M_NHAL_VPQEX_GetSGamma>},
    {79, "pLevel", NullCall<Q5M_NHAL_VPQEX_GetSabrevin>},
    {81, "pMode", NullCall<Q5M_NHAL_VPQEX_GetClarityDexoplan>},
    {83, "pValue", NullCall<Q5M_NHAL_VPQEX_GetClarityResolution>},
    {85, "pEnable", NullCall<Q5M_NHAL_VPQEX_GetYolvex>},
    {98, "source", NullCall<Q5M_NHAL_VPQEX_GetCurSource>},
    {100, "pData", NullCall<Q5M_NHAL_VPQ_GetENGMENU_size>},
    {101, "ID", NullCall<Q5M_NHAL_VPQ_GetENG_ID>},
    {106, "pAPL", NullCall<Q5M_NHAL_VPQ_GetHistoData_APL>},
    {115, "pData", NullCall<Q5M_NHAL_VPQEX_GetPixelinfo>},
    {118, "ID", NullCall<Q5M_NHAL_VPQ_GetENG_TWOLAYER_ID>},
    {121, "DBC_Mode", NullCall<Q5M_NHAL_VPQEX_GDBC_Get_Mode>},
    {123, "BL_Value", NullCall<Q5M_NHAL_VPQEX_GDBC_Get_DCR_BackLight>},
    {133, "pFrameDelay", NullCall<Q5M_NHAL_VPQ_MEMC_GetFrameDelay>},
    {136, "pVersion", NullCall<Q5M_NHAL_VPQ_MEMC_GetFirmwareVersion>},
    {150, "pVersion", NullCall<Q5M_NHAL_VPQ_LED_LDGetFirmwareVersion>},
    {163, "pVersion", NullCall<Q5M_NHAL_VPQ_LED_HDRGetFirmwareVersion>},
    {168, "pVersion", NullCall<Q5M_NHAL_VPQ_LED_WCGGetFirmwareVersion>},
    {180, "pDCBypassLUT", NullCall<Q5M_NHAL_VPQ_GetWistrolmBypassLUT>},
    {181, "pHistoInfo", NullCall<Q5M_NHAL_VPQ_GetHistoData>},
    {193, "uLevel", NullCall<Q5M_NHAL_VPQ_GetNoiseLevel>},
    {194, "uLevel", NullCall<Q5M_NHAL_VPQ_GetMotionLevel>},
    {213, "pStat", NullCall<Q5M_NHAL_VPQ_GetSrcAplInfo>},
    {214, "pStat", NullCall<Q5M_NHAL_VPQ_GetApl>},
    {221, "pstPicInfo", NullCall<Q5M_NHAL_VPQ_HDR_GetPicInfo>},
    {236, "configFilePath", NullCall<Q5M_NHAL_VPQ_InitDolbyPictureConfig>},
    {237, "pstVersion", NullCall<Q5M_NHAL_VPQ_GetDolbySWVersion>},
    {238, "pColorTempLevel", NotifyColorTempWithoutLevel},
    {241, "patch", NullCall<Q5M_NHAL_VPQEX_GetPanelPqPath>},
    {242, "name", NullCall<Q5M_NHAL_VPQEX_GetPanelPqName>},
    {244, "name", NullCall<Q5M_NHAL_VPQEX_GetDataAccess>},
};

// The sizes are those of blocks 1 and 2; the two left out are 0, so blocks 3 and 4 do not exist.
// The masks are used in the order written: row 99 runs with 4, 2 and 6, which means second area
// null, first area null, both null. Row 151 begins with the first area instead. A mask of 0 would
// pass both areas as real pointers, which none of these rows does. The three calls share one
// Probe, so the areas are not zeroed again between them.
const TwoPointerRow kTwoPointer[] = {
    {99, {24, 140}, {N2, N1, N1 | N2},
     [](Probe& p) {
         // With mask N2, which is 4, bit 1 is clear and the first argument points to block 1,
         // while bit 2 is set and the second becomes null. Ptr casts without comparing sizes, so
         // 24 and 140 in the row have to cover the two types named here.
         return Q5M_NHAL_VPQ_GetENGMENU(p.Ptr<Q5M_HAL_VPQ_ENGMENU_ITEM_T>(1), p.Ptr<Q5M_HAL_VPQ_ENGMENU_ID_T>(2));
     }},
    {117, {28, 140}, {N2, N1, N1 | N2},
     [](Probe& p) {
         // The second area has the same type as in row 99 and so the same 140 bytes; if that type
         // grows, both rows need the new size.
         return Q5M_NHAL_VPQ_GetENG_TWOLAYER_MENU(p.Ptr<Q5M_HAL_VPQ_ENG_TWOLAYER_ITEM_T>(1),
                                                  p.Ptr<Q5M_HAL_VPQ_ENGMENU_ID_T>(2));
     }},
    {151, {2, 2}, {N1, N2, N1 | N2},
     [](Probe& p) { return Q5M_NHAL_VPQ_LED_LDGetAPL(p.Ptr<uint16_t>(1), p.Ptr<uint16_t>(2)); }},
};

// ------------------------------------------------------------------ plain numbers

const RangeRow kRange[] = {
    Range<Q5M_NHAL_VPQ_SetPicMode>(6, "PicMode = %d\n", 0, 13, Mod(14)).Bound(14),
    Range<Q5M_NHAL_VPQ_SetBrightness>(8, "Brightness = %d\n", 0, 100, FULL),
    Range<Q5M_NHAL_VPQ_SetContrast>(10, "Contrast = %d\n", 0, 100, FULL),
    Range<Q5M_NHAL_VPQ_SetSaturation>(12, "Saturation = %d\n", 0, 100, FULL),
    Range<Q5M_NHAL_VPQ_SetHue>(14, "Hue = %d\n", 0, 100, FULL),
    Range<Q5M_NHAL_VPQ_SetNR>(16, "NRLevel = %d\n", 0, 4, FULL).Bound(6),
    Range<Q5M_NHAL_VPQ_SetSharpnessExtend>(18, "Sharpness = %d\n", 0, 100, FULL),
    Range<Q5M_NHAL_VPQ_SetDeBlocking>(20, "dblevel = %d\n", 0, 4, FULL).Bound(6),
    Range<Q5M_NHAL_VPQ_SetDeRinging>(22, "drlevel = %d\n", 0, 4, FULL).Bound(6),
    Range<Q5M_NHAL_VPQ_SetColorTempLevel>(26, "ColorTempLevel = %d\n", 0, 5, FULL).Bound(7),
    Range<Q5M_NHAL_VPQ_SetColorTempRedGain>(28, "Gain = %d\n", 0, 1023, FULL),
    Range<Q5M_NHAL_VPQ_SetColorTempGreenGain>(29, "Gain = %d\n", 0, 1023, FULL),
    Range<Q5M_NHAL_VPQ_SetColorTempBlueGain>(30, "Gain = %d\n", 0, 1023, FULL),
    Range<Q5M_NHAL_VPQ_SetColorTempRedOffset>(31, "Offset = %d\n", 0, 1023, FULL),
    Range<Q5M_NHAL_VPQ_SetColorTempGreenOffset>(32, "Offset = %d\n", 0, 1023, FULL),
    Range<Q5M_NHAL_VPQ_SetColorTempBlueOffset>(33, "Offset = %d\n", 0, 1023, FULL),
    Range<Q5M_NHAL_VPQ_SetColorGainExtend>(35, "ColorGain = %d\n", 0, 100, FULL),
    Range<Q5M_NHAL_VPQ_SetFleshTone>(37, "fleshTone = %d\n", 0, 4, FULL).Bound(6),
    Range<Q5M_NHAL_VPQ_SetBackLight>(39, "backLight = %d\n", 0, 100, FULL),
    Range<Q5M_NHAL_VPQ_SetPanelBL>(40, "bl = %d\n", 0, 100, BYTE),
    Range<Q5M_NHAL_VPQ_SetGamma>(42, "gammaIndex = %d\n", 0, 9, FULL),
    Range<Q5M_NHAL_VPQ_SetDebugMode>(47, "onOff = %d\n", 0, 1),
    Range<Q5M_NHAL_VPQ_SetSRLevel>(50, "srlevel = %d\n", 0, 2, FULL).Bound(4),
    Range<Q5M_NHAL_VPQ_SetBlackPatternOutput>(51, "isBlackPattern = %d\n", 0, 1).Bound(2),
    Range<Q5M_NHAL_VPQ_SetWhitePatternOutput>(52, "isBlackPattern = %d\n", 0, 1).Bound(2),
    Range<Q5M_NHAL_VPQ_SetODReadEnable>(54, "enable = %d\n", 0, 1).Bound(2),
    Range<Q5M_NHAL_VPQ_SetSDR2HDR>(57, "onoff = %d\n", 0, 1).Bound(2),
    Range<Q5M_NHAL_VPQ_SetDciType>(59, "u32DciType = %d\n", 0, 255, FULL),
    // The highest Dolby HDR picture mode; the boundary probe sends the next one.
    Range<Q5M_NHAL_VPQ_SetDolbyHdrPicMode>(61, "enPictureMode = %d\n", 0, 5, FULL).Bound(6),
    Range<Q5M_NHAL_VPQ_SetHdr10Enable>(63, "bEnable = %d\n", 0, 1, FULL).Bound(2),
    Range<Q5M_NHAL_VPQ_SetDOLBYHDREnable>(65, "bEnable = %d\n", 0, 1, FULL).Bound(2),
    Range<Q5M_NHAL_VPQ_SetDreampanelLogEnable>(66, "onoff = %d\n", 0, 1, FULL).Bound(2),
    Range<Q5M_NHAL_VPQ_SetDreampanelBackLight>(68, "backLight = %d\n", 0, 100, FULL),
    Range<Q5M_NHAL_VPQEX_SetDCCMode>(70, "DCCMode = %d\n", 0, 4, FULL).Bound(6),
    Range<Q5M_NHAL_VPQEX_SetFilmMode>(72, "FilmMode = %d\n", 0, 1).Bound(2),
    Range<Q5M_NHAL_VPQEX_SetHDMIDataRange>(73, "Mode = %d\n", 0, 3, FULL).Bound(4),
    Range<Q5M_NHAL_VPQEX_SetHDRForceMode>(74, "Mode = %d\n", 0, 2, FULL).Bound(3),
    Range<Q5M_NHAL_VPQEX_SetBlackAdjust>(76, "Level = %d\n", 0, 4, FULL).Bound(6),
    Range<Q5M_NHAL_VPQEX_SetSGamma>(78, "Level = %d\n", -3, 3, FULL).Bound(-4).Bound(4),
    Range<Q5M_NHAL_VPQEX_SetSabrevin>(80, "Level = %d\n", 0, 4, FULL).Bound(6),
    Range<Q5M_NHAL_VPQEX_SetClarityDexoplan>(82, "Mode = %d\n", 0, 2, FULL).Bound(3),
    Range<Q5M_NHAL_VPQEX_SetClarityResolution>(84, "Value = %d\n", 0, 100, FULL),
    Range<Q5M_NHAL_VPQEX_SetYolvex>(86, "Enable = %d\n", 0, 1, FULL),
    Range<Q5M_NHAL_VPQEX_SetPQBypassLv>(87, "Idx = %d\n", 0, 9, FULL).Bound(10),
    Range<Q5M_NHAL_VPQEX_SetGamutColorSpace>(96, "value = %d\n", 0, 4, FULL).Bound(5),
    Range<Q5M_NHAL_VPQEX_SetCurSource>(97, "source = %d\n", 0, 4, FULL).Bound(5),
    Range<Q5M_NHAL_VPQ_SetHDMIModeType>(107, "mode_type = %d\n", 0, 2, BYTE),
    Range<Q5M_NHAL_VPQ_SetGammaLevel>(108, "Level = %d\n", 0, 3, BYTE),
    Range<Q5M_NHAL_VPQ_SetVDPQ_MEMORY>(113, "Level = %d\n", 0, 1, FULL),
    Range<Q5M_NHAL_VPQ_SetPanoramaType>(116, "pPanoramaType = %d\n", 0, 1, FULL),
    Range<Q5M_NHAL_VPQEX_GDBC_Set_Mode>(120, "DBC_Mode =%d\n", 0, 1, FULL),
    Range<Q5M_NHAL_VPQEX_GDBC_Set_UI_DCR_BackLight>(122, "BL_Value = %d\n", 0, 100, FULL),
    Range<Q5M_NHAL_VPQ_MEMC_SetMotionComp>(127, "blurLevel = %d, judderLevel = %d, motion = %d\n",
                                           Values(0, 0, 0), Values(255, 255, 5), Draws(BYTE, BYTE, FULL)),
    Range<Q5M_NHAL_VPQ_MEMC_SetBlurLevel>(128, "blurLevel = %d\n", 0, 255, BYTE),
    Range<Q5M_NHAL_VPQ_MEMC_SetJudderLevel>(129, "judderLevel = %d\n", 0, 255, BYTE),
    Range<Q5M_NHAL_VPQ_MEMC_MotionCompOnOff>(130, "motion = %d\n", 0, 5, FULL),
    Range<Q5M_NHAL_VPQ_MEMC_LowDelayMode>(131, "type = %d\n", 0, 1, BYTE),
    Range<Q5M_NHAL_VPQ_MEMC_SetVideoBlock>(134, "type = %d, bOnOff = %d\n", Values(0, 0), Values(2, 1),
                                           Draws(FULL, Const(1))),
    Range<Q5M_NHAL_VPQ_MEMC_SetPelquarDemo>(135, "bOnOff = %d\n", 0, 1),
    Range<Q5M_NHAL_VPQ_MEMC_SetReverseControl>(138, "u8Mode = %d\n", 0, 255, BYTE),
    Range<Q5M_NHAL_VPQ_LED_LDEnable>(145, "bCtrl = %d\n", 0, 1),
    Range<Q5M_NHAL_VPQ_LED_LDSetLUT>(146, "lutTableIndex = %d\n", 0, 255, BYTE),
    Range<Q5M_NHAL_VPQ_LED_LDEnablePixelCompensation>(147, "bCtrl = %d\n", 0, 1),
    Range<Q5M_NHAL_VPQ_LED_LDCtrlDemoMode>(148, "bType = %d, bCtrl= %d\n", Values(0, 0), Values(3, 1),
                                           Draws(FULL, Const(1))),
    Range<Q5M_NHAL_VPQ_LED_LDCtrlSPI>(149, "bitMask = %d, bCtrl = %d\n", Values(0, 0), Values(255, 1),
                                      Draws(BYTE, Const(1))),
    Range<Q5M_NHAL_VPQ_LED_LDSetClippingValue>(152, "u16ClippingValue = %d\n", 0, 255, HALF),
    Range<Q5M_NHAL_VPQ_LED_LDSetClearPlus>(153, "bCtrl = %d\n", 0, 1),
    Range<Q5M_NHAL_VPQ_LED_LDCtrlStoreDimmingLuxUp>(154, "bCtrl = %d\n", 0, 1),
    Range<Q5M_NHAL_VPQ_LED_LDSetLedPKGControl>(155, "bCtrl = %d\n", 0, 1),
    Range<Q5M_NHAL_VPQ_LED_HDRSetMode>(157, "hdrDCMode = %d\n", 0, 255, BYTE),
    Range<Q5M_NHAL_VPQ_LED_HDRSetDECMode>(158, "hdrDECMode = %d\n", 0, 255, BYTE),
    Range<Q5M_NHAL_VPQ_LED_HDRBypassMode>(159, "bCtrl = %d\n", 0, 1),
    Range<Q5M_NHAL_VPQ_LED_HDRBypassInternalControl>(160, "hdrBypass = %d\n", 0, 1),
    Range<Q5M_NHAL_VPQ_LED_HDRSetSceneChange>(161, "bIsSceneChange = %d\n", 0, 1),
    Range<Q5M_NHAL_VPQ_LED_HDRCtrlStoreMode>(162, "bCtrl = %d\n", 0, 1),
    Range<Q5M_NHAL_VPQ_LED_WCGEnable>(165, "bCtrl = %d\n", 0, 1),
    Range<Q5M_NHAL_VPQ_LED_WCGSetMode>(166, "wcgMode = %d\n", 0, 255, BYTE),
    Range<Q5M_NHAL_VPQ_LED_WCGBypassMode>(167, "bCtrl = %d\n", 0, 1),
    Range<Q5M_NHAL_VPQ_LED_WCGSetLUT>(169, "lutTableIndex = %d\n", 0, 255, BYTE).RandomSuffix("wcgMode = %d\n"),
    Range<Q5M_NHAL_VPQ_SelGamutSection>(201, "uSecNum = %d\n", 0, 255, BYTE),
    Range<Q5M_NHAL_VPQ_SetColorFilter>(204, "uCfVal = %d\n", 0, 3, HALF).Bound(255),
    Range<Q5M_NHAL_VPQ_SetSplitDemo>(207, "bOnOff = %d\n", 0, 1).NoSeed(),
    Range<Q5M_NHAL_VPQ_SetTwinTvMode>(208, "bOnOff = %d\n", 0, 1).NoSeed(),
    Range<Q5M_NHAL_VPQ_SetAplMode>(209, "bOnOff = %d\n", 0, 1).NoSeed(),
    Range<Q5M_NHAL_VPQ_SetLowDelayMode>(210, "bGameMode = %d\n", 0, 1).NoSeed(),
    Range<Q5M_NHAL_VPQ_SetColorGain>(211, "wId = %d, uCgVal = %d\n", Values(0, 0), Values(1, 100),
                                     Draws(FULL, FULL))
        .Bound(Values(0, 255)),
    Range<Q5M_NHAL_VPQ_SetIREInnerPattern>(212, "patternType = %d, patternIre = %d\n", Values(0, 0),
                                           Values(3, 20), Draws(BYTE, FULL))
        .Bound(Values(4, 21)),
    Range<Q5M_NHAL_VPQ_HDR_SetDemoMode>(216, "bDemoMode = %d\n", 0, 1).NoSeed(),
    Range<Q5M_NHAL_VPQ_InvGammaEn>(222, "bOnOff = %d\n", 0, 1).NoSeed(),
    Range<Q5M_NHAL_VPQ_SetInversion>(224, "bEnable = %d\n", 0, 1).NoSeed(),
    Range<Q5M_NHAL_VPQ_SetDolbyPictureMode>(230, "bOnOff = %d, uPictureMode = %d\n", Values(0, 0),
                                            Values(1, 255), Draws(FULL, BYTE)),
    Range<Q5M_NHAL_VPQ_SetDolbyBackLight>(231, "bOnOff = %d, uBacklight = %d\n", Values(0, 0), Values(1, 255),
                                          Draws(FULL, BYTE)),
    Range<Q5M_NHAL_VPQ_SetDolbyBrightness>(232, "bOnOff = %d, uBrightness = %d\n", Values(0, 0),
                                           Values(1, 255), Draws(FULL, BYTE)),
    Range<Q5M_NHAL_VPQ_SetDolbyColor>(233, "bOnOff = %d, uColor = %d\n", Values(0, 0), Values(1, 255),
                                      Draws(FULL, BYTE)),
    // The library has no Dolby contrast setter; the contrast goes to the
    // colour setter, as the row has always done.
    Range<Q5M_NHAL_VPQ_SetDolbyColor>(234, "bOnOff = %d, uContrast = %d\n", Values(0, 0), Values(1, 255),
                                      Draws(FULL, BYTE)),
    Range<Q5M_NHAL_VPQ_SetDolbyTuningMode>(235, "bOnOff = %d, uTuningMode = %d\n", Values(0, 0),
                                           Values(1, 255), Draws(FULL, BYTE)),
    Range<Q5M_NHAL_VPQ_MEMC_setLevel>(239, "blurLevel = %d\n", 0, 255, BYTE),
    Range<Q5M_NHAL_VPQEX_SetOutputGammaSCurve>(243, "Idx = %d\n", 0, 1, FULL).Bound(2),
};

// ------------------------------------------------------------------ records

constexpr int64_t U32_MAX = 4294967295LL;
// Limits are kept in 64 bits because Field stores its values as int64_t. Put later narrows this
// one to the four bytes of 0x80000000. It is not to be confused with KEEP, which is the 64-bit
// minimum and means that nothing is written.
constexpr int64_t S32_MIN = -2147483647LL - 1;
// Narrowed to four bytes this is 0x7FFFFFFF, whereas U32_MAX gives 0xFFFFFFFF, so row 102 probes
// its two words with different bit patterns.
constexpr int64_t S32_MAX = 2147483647LL;

// A {value, flag} switch record (rows 44, 45, 109).
constexpr Field SwitchValue(int64_t max) { return Run(1, 0, 4, 1, 0, max, FULL); }
// The flag is the single byte at offset 4. The records have 8 bytes, and no field writes bytes 5
// to 7, so these stay 0 from the set-up. The random probe draws 0 to 255 here, not just 0 or 1.
// Bound returns a changed copy, so rows 44 and 45 can add their boundary value of 2 without
// altering the constant that row 109 uses as it is.
constexpr Field kSwitchFlag = Run(1, 4, 1, 1, 0, 1, BYTE);

// LED and WCG configuration by value: {4294967295, 2, 3} at most, one
// random byte in every byte of the random probe.
#define UTVPQ_LED_CONFIG_FIELDS                                                                    \
    {Run(1, 0, 4, 1, 0, U32_MAX, NO_DRAW), Run(1, 4, 4, 1, 0, 2, NO_DRAW), Run(1, 8, 4, 1, 0, 3, NO_DRAW), \
     Bytes(1, KEEP, KEEP, ONE_BYTE)}

// A {first field, length, flag, payload pointer} record (block 1) with its
// payload (block 2): first field 0 and the row's length at set-up, the flag
// 1 in the maximum probe only.
constexpr uint32_t kPayloadRecord = sizeof(Q5M_HAL_VPQ_PAYLOAD_T);
// The minimum step writes 0, and the KEEP in place of a maximum lets that 0 stand for the maximum
// call. With NO_DRAW, as in rows 219 and 220, it stands for the random and null calls too. With
// FULL the word is replaced by a whole rand() value from the random step on.
constexpr Field PayloadHeader(Draw random) { return Run(1, 0, 4, 1, 0, KEEP, random); }
// The length is written once, in the minimum step, and KEEP carries it into the maximum call: row
// 223 sends 20 in both. A FULL draw then replaces it, and the null call that still passes the
// record sends the drawn number. This value is separate from the block size in the row's sizes, so
// a change to one does not change the other.
constexpr Field PayloadLength(int64_t length, Draw random) { return Run(1, 4, 4, 1, length, KEEP, random); }
// Const(0) is needed to bring the flag back from the 1 of the maximum probe; NO_DRAW would leave
// the 1 in place. It takes nothing from rand(), so the draws for the payload follow directly on
// those for the header and the length.
constexpr Field kPayloadFlag = Run(1, 8, 1, 1, 0, 1, Const(0));
// This fills the whole payload with 0 and then with 0xFF but draws nothing. The random content
// comes from the separate Run entry in each payload row, whose minimum and maximum are KEEP so
// that it leaves the fill alone. That run must span the block to replace every 0xFF: 1025 words of
// 4 bytes make the 4100 bytes of row 219.
constexpr Field kPayloadBytes = Bytes(2, 0, 0xFF, NO_DRAW);

// The payload pointer is set in the record for every call (null for the
// call that probes it).
template <int (*F)(const Q5M_HAL_VPQ_PAYLOAD_T*)>
int CallPayload(Probe& p) {
    // With N1 set this is null, the pointer assignment below is skipped, and the library gets the
    // null record itself.
    Q5M_HAL_VPQ_PAYLOAD_T* rec = p.Ptr<Q5M_HAL_VPQ_PAYLOAD_T>(1);
    // No field covers the pointer member, so it has to be stored here, before the library sees the
    // record. INNER is bit 7, well clear of the block bits 0 to 4, so masking the inner pointer
    // leaves the record pointer valid. The payload is taken with Block and not Ptr, which means a
    // mask of N2 would have no effect on these rows.
    if (rec) rec->pPayload = p.InnerNull() ? nullptr : p.Block(2);
    return F(rec);
}

// Row 105: index by index the red, green and blue entries, then the count.
void DrawGammaCurve(Probe& p) {
    // RunRecord draws before it sets any null mask, so the three pointers are real here. The
    // blocks must hold at least 1024 entries of 2 bytes, the 2048 bytes given in row 105.
    uint16_t* table[3] = {p.Ptr<uint16_t>(1), p.Ptr<uint16_t>(2), p.Ptr<uint16_t>(3)};
    // The tables are interleaved: the first three draws fill entry 0 of red, green and blue, the
    // next three entry 1, and so on for 3072 draws. DrawField would finish one table before
    // starting the next, which is why the three table fields are marked NO_DRAW and the work is
    // done here.
    for (int i = 0; i < 1024; ++i)
        for (uint16_t* t : table) t[i] = static_cast<uint16_t>(rand() & 0xFFFF);
    // The modulus is one more than the table length, so both an empty table (0) and a full one
    // (1024) can come up.
    uint32_t count = static_cast<uint32_t>(rand() % 1025);
    // Byte 12 is the start of argument word 3, the word the row reads back with U32(3). A change
    // of argument position has to be made in both places.
    memcpy(p.Block(0) + 12, &count, 4);
}

// Row 217: each entry n / d from two draws, d first; a zero divisor is taken
// as 1.0.
void DrawGamutMatrix(Probe& p) {
    // Nine floats need 36 bytes, the block size of row 217. The random step runs before any null
    // mask is set, so the pointer is real.
    float* m = p.Ptr<float>(1);
    for (int i = 0; i < 9; ++i) {
        // Two statements fix the order of the draws. Written as rand() / rand() in one expression,
        // the compiler could make either call first, and the same seed could give another matrix.
        int d = rand();
        int n = rand();
        // The integers are converted before dividing, so the fraction is kept: n = 1 and d = 4
        // store 0.25. With d = 0 and n = 5 the entry is 5.0 and not an infinity.
        m[i] = d == 0 ? float(n) / 1.0f : float(n) / float(d);
    }
}

// These are all the ways to make at least one of three pointers null: each alone, each pair, then
// all three, as the masks 8, 4, 2, 12, 10, 6 and 14. They fill the nulls array of a RecordRow
// completely, so there is no closing 0 and RunRecord stops at the end of the array. Rows copy them
// element by element because an array member cannot be initialised from another array.
constexpr uint8_t kSevenNulls[7] = {N3, N2, N1, N2 | N3, N1 | N3, N1 | N2, N1 | N2 | N3};

// RunRecord takes a row through its minimum, maximum, random and null calls and then its ending.
// Row 88 therefore sends (0, 0), (2, 10), two draws, (0, 0) with a null out-pointer, and last (11,
// 0). The order of the fields is the order of the draws, so moving an entry changes what a given
// seed produces. The list ends at the first entry whose count is 0. Every block size has to cover
// the type that the call casts it to, since Ptr does not check.
const RecordRow kRecord[] = {
    // ---- several numbers, a number and an out-pointer, records by value
    {88, {4}, {Arg(0, 0, 2, FULL).Null(0).Bound(11), Arg(1, 0, 10, FULL).Null(0).Bound(0)}, {N1}, BOUNDARY, true,
     [](Probe& p) { return Q5M_NHAL_VPQEX_GetMagicColorTempByIndex(p.S32(0), p.S32(1), p.Ptr<int32_t>(1)); }},
    {89, {}, {Arg(0, 0, 2, FULL).Bound(11), Arg(1, 0, 10, FULL), Arg(2, -20, 20, FULL).Bound(21)}, {}, BOUNDARY,
     true, [](Probe& p) { return Q5M_NHAL_VPQEX_SetMagicColorTempOffset(p.S32(0), p.S32(1), p.S32(2)); }},
    {90, {8}, {Arg(0, 0, 5, FULL).Null(0).Bound(6)}, {N1}, BOUNDARY, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_GetColorFacOSDMap(p.S32(0), p.Ptr<Q5M_HAL_VPQ_COLOR_FAC_T>(1)); }},
    {91, {}, {Arg(0, 0, 5, FULL), ArgPart(1, 0, 1, 4, 0, 255, BYTE), Arg(2, 0, 255, BYTE)}, {}, NO_ENDING, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_SetColorFacOSDMap(p.S32(0), p.U32(1), uint8_t(p.U32(2))); }},
    {92, {}, {Arg(0, 0, 5, FULL).Bound(6), Arg(1, 0, 4, FULL).Bound(5), Arg(2, 0, 255, BYTE).Bound(255)}, {},
     BOUNDARY, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_SetColorFacOSDMapByLv(p.S32(0), p.S32(1), uint8_t(p.U32(2))); }},
    {104, {}, {Arg(0, 0, 1, BYTE), Arg(1, 0, 255, HALF), Arg(2, 0, 255, HALF), Arg(3, 0, 255, HALF)}, {},
     NO_ENDING, true,
     [](Probe& p) {
         // Each argument has a 32-bit word of its own and is narrowed only here. Nothing is lost
         // by that: the BYTE and HALF draws are already masked to 8 and 16 bits. The HALF draws
         // reach 65535, far past the 255 of the maximum probe.
         return Q5M_NHAL_VPQ_SET_INTERNAL_PARTTEN_1W(uint8_t(p.U32(0)), uint16_t(p.U32(1)), uint16_t(p.U32(2)),
                                                     uint16_t(p.U32(3)));
     }},
    {114, {1}, {Arg(0, 0, 255, BYTE)}, {N1}, NO_ENDING, true,
     [](Probe& p) { return Q5M_NHAL_VPQEX_GetHDRDolbyStatus(uint8_t(p.U32(0)), p.Ptr<uint8_t>(1)); }},
    {132, {}, {Arg(0, 0, 3, BYTE)}, {}, NO_ENDING, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_MEMC_SetRGBYUVMode(uint8_t(p.U32(0))); }},
    // Drawn: the region, then the low and high half of the fourth argument,
    // then those of the third.
    {137, {},
     {Arg(0, 0, 1, Const(1)), Arg(1, 0, 4, FULL), ArgPart(3, 0, 2, 1, 0, 3840, HALF), ArgPart(3, 2, 2, 1, 0, 2160, HALF),
      ArgPart(2, 0, 2, 1, 0, 3840, HALF), ArgPart(2, 2, 2, 1, 0, 2160, HALF)},
     {}, NO_ENDING, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_MEMC_SetBypassRegion(p.S32(0), p.S32(1), p.U32(2), p.U32(3)); }},
    {139, {}, {Arg(0, 0, 255, BYTE)}, {}, NO_ENDING, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_MEMC_Freeze(uint8_t(p.U32(0))); }},
    {140, {}, {Arg(0, 0, 1, Const(1)), Arg(1, 0, 255, BYTE), Arg(2, 0, 255, BYTE), Arg(3, 0, 255, BYTE)}, {},
     NO_ENDING, true,
     [](Probe& p) {
         // The first argument is 0, 1 and then 1 again, since Const(1) fixes it in the random
         // probe. Only the other three use rand(), one draw each.
         return Q5M_NHAL_VPQ_MEMC_SetDemoBar(p.S32(0), uint8_t(p.U32(1)), uint8_t(p.U32(2)), uint8_t(p.U32(3)));
     }},
    {143, {12}, UTVPQ_LED_CONFIG_FIELDS, {}, REPEAT_CALL, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_LED_Initialize(*p.Ptr<Q5M_HAL_VPQ_LED_CONFIG_T>(1)); }},
    {164, {12}, UTVPQ_LED_CONFIG_FIELDS, {}, REPEAT_CALL, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_LED_WCGInitialize(*p.Ptr<Q5M_HAL_VPQ_LED_CONFIG_T>(1)); }},
    {195, {}, {Arg(0, 0, 1, FULL), Arg(1, 0, 1, FULL)}, {}, NO_ENDING, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_SetFilmMode(p.S32(0), p.S32(1)); }},

    // ---- records by pointer
    // Six values; the seventh word stays 0.
    {24, {28}, {Run(1, 0, 4, 6, 0, 1023, FULL).Bound(1024)}, {N1}, BOUNDARY, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_SetColorTempExtend(p.Ptr<Q5M_HAL_VPQ_COLOR_TEMP_EXT_T>(1)); }},
    {44, {8}, {SwitchValue(17).Bound(255), kSwitchFlag.Bound(2)}, {N1}, BOUNDARY, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_SetPQModule(p.Ptr<Q5M_HAL_VPQ_MODULE_T>(1)); }},
    {45, {8}, {SwitchValue(10).Bound(255), kSwitchFlag.Bound(2)}, {N1}, BOUNDARY, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_SetDemo(p.Ptr<Q5M_HAL_VPQ_MODULE_T>(1)); }},
    // Draws without seeding: it continues whatever sequence was seeded last.
    {102, {8}, {Run(1, 0, 4, 1, 0, U32_MAX, FULL), Run(1, 4, 4, 1, S32_MIN, S32_MAX, FULL)}, {N1}, NO_ENDING, false,
     [](Probe& p) { return Q5M_NHAL_VPQ_SetENG_ID(p.Ptr<Q5M_HAL_VPQ_ENG_ID_VALUE_T>(1)); }},
    {109, {8}, {SwitchValue(10), kSwitchFlag}, {N1}, NO_ENDING, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_SetHigh_Light_Window_forDemo(p.Ptr<Q5M_HAL_VPQ_MODULE_T>(1)); }},
    // Drawn: the first argument, the third, then the 21 bytes.
    {112, {21}, {Arg(0, 0, 255, BYTE).Null(0), Arg(2, 0, 6, FULL).Null(0), Run(1, 0, 1, 21, 0, 255, BYTE)}, {N1},
     NO_ENDING, true,
     [](Probe& p) {
         // Argument words are numbered by parameter position. The record is the second parameter,
         // so word 1 is unused and the last number comes from word 2. For the null call both
         // numbers are set to 0, which leaves the pointer as the only unusual input.
         return Q5M_NHAL_VPQ_SetColorSpace_HSI(uint8_t(p.U32(0)), p.Ptr<Q5M_HAL_VPQ_HSI_T>(1), p.S32(2));
     }},
    {119, {12},
     {Run(1, 0, 4, 1, 0, 255, FULL), Run(1, 4, 4, 1, 0, 65535, FULL), Run(1, 8, 4, 1, 0, U32_MAX, FULL)}, {},
     NO_ENDING, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_SetENG_TWOLAYER_ID(p.Ptr<Q5M_HAL_VPQ_ENG_TWOLAYER_ID_T>(1)); }},
    // The control record is the library's 80-byte one; its five values lead.
    {174, {16, sizeof(Q5M_HAL_VPQ_PICTURE_CTRL_T)},
     {Arg(0, 0, 1, FULL).Null(0), Run(1, 0, 4, 4, 0, 255, FULL), Run(2, 0, 4, 5, 0, 255, FULL)},
     {N1, N2, N1 | N2}, NO_ENDING, true,
     [](Probe& p) {
         // Sixteen bytes hold the four values of the first record. Of the second record only the
         // first 20 bytes, five words, are written; the remaining 60 stay 0 in every call. The two
         // masks work independently, so with N1 the second record still arrives with its random
         // values.
         return Q5M_NHAL_VPQ_SetPictureCtrl(p.S32(0), p.Ptr<Q5M_HAL_VPQ_PICTURE_UI_T>(1),
                                            p.Ptr<Q5M_HAL_VPQ_PICTURE_CTRL_T>(2));
     }},
    {175, {6}, {Bytes(1, 0, 0xFF, ONE_BYTE)}, {N1}, NO_ENDING, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_SetColorTemp(p.Ptr<Q5M_HAL_VPQ_COLOR_TEMP_T>(1)); }},
    // The 8-bit value stays 0.
    {176, {6, 1}, {Bytes(1, 0, 0xFF, ONE_BYTE)}, {N1, N2, N1 | N2}, NO_ENDING, true,
     [](Probe& p) {
         // No field names block 2, so its one byte keeps the 0 it was created with, yet the
         // pointer to it is real except under N2. The six bytes of block 1 all carry the same
         // drawn value.
         return Q5M_NHAL_VPQ_SetColorTemperature(p.Ptr<Q5M_HAL_VPQ_COLOR_TEMP_T>(1), p.Ptr<uint8_t>(2));
     }},
    {178, {14, Q5M_HAL_VPQ_SHP_TABLE_BYTES},
     {Arg(0, 0, 1, FULL).Null(0), Run(1, 0, 2, 7, 0, 255, HALF), Bytes(2, 0, 0xFF, ONE_BYTE)}, {N1, N2, N1 | N2},
     NO_ENDING, true,
     [](Probe& p) {
         // Seven 16-bit values fill the 14 bytes and are drawn one by one, while the table takes a
         // single draw repeated in every byte. The null calls set the number to 0 but keep these
         // contents, so the pointer that is not masked still leads to random data.
         return Q5M_NHAL_VPQ_SetSharpness(p.S32(0), p.Ptr<Q5M_HAL_VPQ_SHARPNESS_T>(1), p.Ptr<uint8_t>(2));
     }},
    {187, {3, 54}, {Arg(0, 0, 1, FULL).Null(0), Run(1, 0, 1, 3, 0, 255, BYTE), Bytes(2, 0, 0xFF, ONE_BYTE)},
     {N1, N2, N1 | N2}, NO_ENDING, true,
     [](Probe& p) {
         // The random probe takes five draws in all: one for the number, three for the bytes of
         // the first record, and one shared by all 54 bytes of the second.
         return Q5M_NHAL_VPQ_SetPreferredColor(p.S32(0), p.Ptr<ICM_PC_PARAM_T>(1), p.Ptr<CHIP_COLOR_CONTROL_T>(2));
     }},
    {188, {4}, {Bytes(1, 0, 0xFF, ONE_BYTE)}, {N1}, NO_ENDING, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_SetClearWhiteGainCtrl(p.Ptr<uint8_t>(1)); }},
    {190, {2}, {Bytes(1, 0, 0xFF, ONE_BYTE)}, {N1}, NO_ENDING, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_Set3DColorCorrection(p.Ptr<Q5M_HAL_VPQ_3D_COLOR_T>(1)); }},
    {191, {4, Q5M_HAL_VPQ_NR_TABLE_BYTES},
     {Arg(0, 0, 1, FULL).Null(0), Run(1, 0, 2, 2, 0, 255, HALF), Bytes(2, 0, 0xFF, ONE_BYTE)}, {N1, N2, N1 | N2},
     NO_ENDING, true,
     [](Probe& p) {
         // The two 16-bit values fill the 4-byte record. Their maximum is 255, but the random
         // probe goes up to 65535.
         return Q5M_NHAL_VPQ_SetNoiseReduction(p.S32(0), p.Ptr<Q5M_HAL_VPQ_NR_T>(1), p.Ptr<uint8_t>(2));
     }},
    // The null call keeps the random second argument.
    {196, {1}, {Arg(0, 0, 1, FULL).Null(0), Arg(1, 0, 1, FULL), Run(1, 0, 1, 1, 0, 255, BYTE)}, {N1}, NO_ENDING,
     true, [](Probe& p) { return Q5M_NHAL_VPQ_SetTavrosk(p.S32(0), p.S32(1), p.Ptr<uint8_t>(1)); }},
    {197, {3, 1}, {Arg(0, 0, 1, FULL).Null(0), Run(1, 0, 1, 3, 0, 255, BYTE), Run(2, 0, 1, 1, 0, 255, BYTE)},
     {N1, N2, N1 | N2}, NO_ENDING, true,
     [](Probe& p) {
         // The second pointer leads to a block of one byte with a draw of its own. Unlike the byte
         // in row 176, it takes part in the minimum, maximum and random probes.
         return Q5M_NHAL_VPQ_SetBlackLevel(p.S32(0), p.Ptr<Q5M_HAL_VPQ_BLACK_LEVEL_T>(1), p.Ptr<uint8_t>(2));
     }},
    {202, {3}, {Arg(0, 0, 1, FULL).Null(0), Run(1, 0, 1, 3, 0, 255, BYTE)}, {N1}, NO_ENDING, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_SetColorGamut(p.S32(0), p.Ptr<Q5M_HAL_VPQ_GAMUT_T>(1)); }},
    // The second record: every byte 0 or 0xFF, then its fields drawn in order,
    // each narrowed to its width.
    {203, {3, 32},
     {Arg(0, 0, 1, FULL).Null(0), Run(1, 0, 1, 3, 0, 255, BYTE), Bytes(2, 0, 0xFF, NO_DRAW),
      Run(2, 0, 1, 1, KEEP, KEEP, FULL), Run(2, 2, 2, 9, KEEP, KEEP, FULL), Run(2, 20, 4, 1, KEEP, KEEP, FULL),
      Run(2, 24, 1, 1, KEEP, KEEP, FULL), Run(2, 28, 4, 1, KEEP, KEEP, FULL)},
     {N1, N2, N1 | N2}, NO_ENDING, true,
     [](Probe& p) {
         // The runs follow the layout of the 32-byte record by hand: a byte at 0, nine 16-bit
         // values from 2 to 19, a word at 20, a byte at 24 and a word at 28. The gaps at 1 and 25
         // to 27 are not drawn and keep 0xFF from the maximum fill. A change of the library's type
         // needs new offsets here. The row uses all eight field entries, so a ninth run would need
         // a larger array in RecordRow.
         return Q5M_NHAL_VPQ_SetGamut(p.S32(0), p.Ptr<Q5M_HAL_VPQ_GAMUT_T>(1), p.Ptr<Q5M_HAL_VPQ_GAMUT_OTHER_T>(2));
     }},
    {206, {5, 54}, {Arg(0, 0, 1, FULL).Null(0), Run(1, 0, 1, 5, -128, 127, BYTE), Bytes(2, 0, 0xFF, ONE_BYTE)},
     {N1, N2, N1 | N2}, NO_ENDING, true,
     [](Probe& p) {
         // The five values are signed bytes: -128 is stored as 0x80 and 127 as 0x7F. The BYTE draw
         // of 0 to 255 covers every bit pattern, so negative values occur in the random probe as
         // well.
         return Q5M_NHAL_VPQ_SetColorManagement(p.S32(0), p.Ptr<ICM_CM_PARAM_T>(1), p.Ptr<CHIP_COLOR_CONTROL_T>(2));
     }},

    // ---- byte tables
    {144, {Q5M_HAL_VPQ_LED_DBLUT_BYTES}, {Bytes(1, 0, 0xFF, ONE_BYTE)}, {N1}, NO_ENDING, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_LED_LDSetDBLUT(p.Ptr<uint8_t>(1)); }},
    {177, {24}, {Arg(0, 0, 1, FULL).Null(0), Arg(1, 0, 255, HALF), Bytes(1, 0, 0xFF, ONE_BYTE)}, {N1}, NO_ENDING,
     true,
     [](Probe& p) { return Q5M_NHAL_VPQ_SetSuperResolution(p.S32(0), uint16_t(p.U32(1)), p.Ptr<uint8_t>(1)); }},
    {179, {48}, {Arg(0, 0, 1, FULL).Null(0), Arg(1, 0, 255, HALF), Bytes(1, 0, 0xFF, ONE_BYTE)}, {N1}, NO_ENDING,
     true, [](Probe& p) { return Q5M_NHAL_VPQ_SetEdgeEnhance(p.S32(0), uint16_t(p.U32(1)), p.Ptr<uint8_t>(1)); }},
    {182, {188}, {Arg(0, 0, 1, FULL).Null(0), Arg(1, 0, 255, HALF), Bytes(1, 0, 0xFF, ONE_BYTE)}, {N1}, NO_ENDING,
     true, [](Probe& p) { return Q5M_NHAL_VPQ_SetWistrolm(p.S32(0), uint16_t(p.U32(1)), p.Ptr<uint8_t>(1)); }},
    {183, {128}, {Bytes(1, 0, 0xFF, ONE_BYTE)}, {N1}, NO_ENDING, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_SetWistrolmLUT(p.Ptr<uint8_t>(1)); }},
    {184, {64, 64}, {Bytes(1, 0, 0xFF, ONE_BYTE), Bytes(2, 0, 0xFF, ONE_BYTE)}, {N2, N1, N1 | N2}, NO_ENDING, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_SetSaturationLUT(p.Ptr<uint32_t>(1), p.Ptr<uint32_t>(2)); }},
    {185, {940}, {Arg(0, 0, 1, FULL).Null(0), Bytes(1, 0, 0xFF, ONE_BYTE)}, {N1}, NO_ENDING, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_InitColorForAdvanced(p.S32(0), p.Ptr<uint8_t>(1)); }},
    {186, {940}, {Arg(0, 0, 1, FULL).Null(0), Arg(1, 0, 255, FULL), Bytes(1, 0, 0xFF, ONE_BYTE)}, {N1}, NO_ENDING,
     true,
     [](Probe& p) { return Q5M_NHAL_VPQ_SetWistrane(p.S32(0), p.S32(1), p.Ptr<CHIP_COLOR_CONTROL_T>(1)); }},
    {189, {940}, {Arg(0, 0, 1, FULL).Null(0), Arg(1, 0, 255, BYTE), Bytes(1, 0, 0xFF, ONE_BYTE)}, {N1}, NO_ENDING,
     true, [](Probe& p) { return Q5M_NHAL_VPQ_SetClearWhite(p.S32(0), uint8_t(p.U32(1)), p.Ptr<uint8_t>(1)); }},
    {192, {48}, {Arg(0, 0, 1, FULL).Null(0), Arg(1, 0, 255, HALF), Bytes(1, 0, 0xFF, ONE_BYTE)}, {N1}, NO_ENDING,
     true,
     [](Probe& p) { return Q5M_NHAL_VPQ_SetMpegNoiseReduction(p.S32(0), uint16_t(p.U32(1)), p.Ptr<uint8_t>(1)); }},
    {205, {940}, {Arg(0, 0, 1, FULL).Null(0), Bytes(1, 0, 0xFF, ONE_BYTE)}, {N1}, NO_ENDING, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_InitColorForExpert(p.S32(0), p.Ptr<uint8_t>(1)); }},

    // ---- look-up tables filled entry by entry
    {105, {2048, 2048, 2048},
     {Run(1, 0, 2, 1024, 0, 1023, NO_DRAW), Run(2, 0, 2, 1024, 0, 1023, NO_DRAW), Run(3, 0, 2, 1024, 0, 1023, NO_DRAW),
      Arg(3, 0, 1024, CUSTOM).Null(1024)},
     {N1 | N2 | N3}, NO_ENDING, true,
     [](Probe& p) {
         // The count is word 3 because it is the fourth parameter; words 0 to 2 belong to the
         // pointers and stay unused. The maximum probe sends 1024 entries of 1023 each. Null(1024)
         // puts the count back to full length after the random draw, so the one null call
         // announces 1024 entries behind three null pointers.
         return Q5M_NHAL_VPQEX_SetGammaCurve(p.Ptr<uint16_t>(1), p.Ptr<uint16_t>(2), p.Ptr<uint16_t>(3),
                                             uint16_t(p.U32(3)));
     },
     DrawGammaCurve},
    // A 16-bit count, then 256 16-bit values.
    {110, {Q5M_HAL_VPQ_BRIGHTNESS_LUT_BYTES}, {Run(1, 0, 2, 1, 0, 256, HALF), Run(1, 2, 2, 256, 0, 1023, HALF)},
     {N1}, NO_ENDING, true, [](Probe& p) { return Q5M_NHAL_VPQ_SetBRIGHTNESS_LUT_EOTF(p.Ptr<uint16_t>(1)); }},
    {111, {Q5M_HAL_VPQ_BRIGHTNESS_LUT_BYTES}, {Run(1, 0, 2, 1, 0, 256, HALF), Run(1, 2, 2, 256, 0, 1023, HALF)},
     {N1}, NO_ENDING, true, [](Probe& p) { return Q5M_NHAL_VPQEX_SetCurve4HDR(p.Ptr<uint16_t>(1)); }},
    // One table passed as all three arguments.
    {198, {4096}, {Bytes(1, 0, 0xFF, NO_DRAW), Run(1, 0, 4, 1024, KEEP, KEEP, FULL)},
     {kSevenNulls[0], kSevenNulls[1], kSevenNulls[2], kSevenNulls[3], kSevenNulls[4], kSevenNulls[5], kSevenNulls[6]},
     NO_ENDING, true,
     [](Probe& p) {
         // The second argument of Ptr is the slot whose mask bit decides. With N2 only the middle
         // pointer is null, and the other two still lead to block 1. Without the slots all three
         // would follow bit 1 and go null together, and the seven masks could not be told apart.
         return Q5M_NHAL_VPQ_DeGammaLUT(p.Ptr<uint32_t>(1, 1), p.Ptr<uint32_t>(1, 2), p.Ptr<uint32_t>(1, 3));
     }},
    {199, {4096}, {Arg(0, 0, 1, FULL).Null(0), Bytes(1, 0, 0xFF, NO_DRAW), Run(1, 0, 4, 1024, KEEP, KEEP, FULL)},
     {kSevenNulls[0], kSevenNulls[1], kSevenNulls[2], kSevenNulls[3], kSevenNulls[4], kSevenNulls[5], kSevenNulls[6]},
     NO_ENDING, true,
     [](Probe& p) {
         // The slots count the pointers from 1, not the parameters, so the number in front does
         // not shift them. That number is 0 in all seven null calls, while the table keeps its
         // 1024 random words.
         return Q5M_NHAL_VPQ_SetGammaLUT(p.S32(0), p.Ptr<uint32_t>(1, 1), p.Ptr<uint32_t>(1, 2),
                                         p.Ptr<uint32_t>(1, 3));
     }},
    // The request {1, 1, LUT, 0, 0}; the LUT is set in it for every call (null
    // for the call that probes it).
    {200, {sizeof(Q5M_HAL_VPQ_GAMUT_LUT_T), 2 * Q5M_HAL_VPQ_GAMUT_LUT_ENTRIES},
     {Run(1, 0, 4, 2, 1, KEEP, NO_DRAW), Bytes(2, 0, 0xFF, NO_DRAW),
      Run(2, 0, 2, Q5M_HAL_VPQ_GAMUT_LUT_ENTRIES, KEEP, KEEP, HALF)},
     {N1, INNER}, NO_ENDING, true,
     [](Probe& p) {
         // The two leading words are set to 1 in the minimum step and never written again, because
         // the maximum is KEEP and nothing is drawn. The members behind the pointer keep the zeros
         // of the set-up.
         Q5M_HAL_VPQ_GAMUT_LUT_T* rec = p.Ptr<Q5M_HAL_VPQ_GAMUT_LUT_T>(1);
         // The check on rec is needed for the N1 call, where there is no record to store into. The
         // pointer is set again on each call, and INNER comes last, when the record is valid and
         // only the table is missing.
         if (rec) rec->pLut = p.InnerNull() ? nullptr : p.Ptr<uint16_t>(2);
         return Q5M_NHAL_VPQ_SetGamutLUT(rec);
     }},
    {217, {36}, {Bytes(1, 0, 0xFF, NO_DRAW), Run(1, 0, 4, 9, KEEP, KEEP, CUSTOM)}, {N1}, NO_ENDING, true,
     [](Probe& p) { return Q5M_NHAL_VPQ_SetHDRGamutMatrix(p.Ptr<float>(1)); }, DrawGamutMatrix},
    // Only the first 14739 entries are drawn; the rest keep 0xFFFF.
    {218, {2 * Q5M_HAL_VPQ_HDR3DLUT_ENTRIES},
     {Bytes(1, 0, 0xFF, NO_DRAW), Run(1, 0, 2, Q5M_HAL_VPQ_GAMUT_LUT_ENTRIES, KEEP, KEEP, HALF)}, {N1}, NO_ENDING,
     true, [](Probe& p) { return Q5M_NHAL_VPQ_SetHDR3DLUT(p.Ptr<uint16_t>(1)); }},

    // ---- payloads behind a record that carries their length
    {219, {kPayloadRecord, 4100},
     {PayloadHeader(NO_DRAW), PayloadLength(0, NO_DRAW), kPayloadFlag, kPayloadBytes,
      Run(2, 0, 4, 1025, KEEP, KEEP, FULL)},
     {N1, INNER}, NO_ENDING, true, CallPayload<Q5M_NHAL_VPQ_SetHDREotf>},
    {220, {kPayloadRecord, 4100},
     {PayloadHeader(NO_DRAW), PayloadLength(4100, NO_DRAW), kPayloadFlag, kPayloadBytes,
      Run(2, 0, 4, 1025, KEEP, KEEP, FULL)},
     {N1, INNER}, NO_ENDING, true, CallPayload<Q5M_NHAL_VPQ_SetHDROetf>},
    {223, {kPayloadRecord, 20},
     {PayloadHeader(FULL), PayloadLength(20, FULL), kPayloadFlag, kPayloadBytes, Run(2, 0, 4, 5, KEEP, KEEP, FULL)},
     {N1, INNER}, NO_ENDING, true, CallPayload<Q5M_NHAL_VPQ_SetPQModeInfo>},
    {225, {kPayloadRecord, 289},
     {PayloadHeader(FULL), PayloadLength(289, FULL), kPayloadFlag, kPayloadBytes, Run(2, 0, 1, 289, KEEP, KEEP, BYTE)},
     {N1, INNER}, NO_ENDING, true, CallPayload<Q5M_NHAL_VPQ_SetOdExtentions>},
    {226, {kPayloadRecord, 289},
     {PayloadHeader(FULL), PayloadLength(289, FULL), kPayloadFlag, kPayloadBytes, Run(2, 0, 1, 289, KEEP, KEEP, BYTE)},
     {N1, INNER}, NO_ENDING, true, CallPayload<Q5M_NHAL_VPQ_SetOd>},
    {227, {kPayloadRecord, 540},
     {PayloadHeader(FULL), PayloadLength(540, FULL), kPayloadFlag, kPayloadBytes, Run(2, 0, 1, 540, KEEP, KEEP, BYTE)},
     {N1, INNER}, NO_ENDING, true, CallPayload<Q5M_NHAL_VPQ_SetLocalConstrastParam>},
};

#undef UTVPQ_LED_CONFIG_FIELDS

// The array is taken by reference so that its length N is deduced, and a table can grow without a
// change here. The search is linear and needs no order, which is why row 24 can stand behind row
// 195. If a number occurs twice in a table, the first entry wins and the second is never run.
template <class T, size_t N>
const T* FindIn(const T (&rows)[N], int row) {
    for (const T& r : rows)
        if (r.row == row) return &r;
    // A number held by another table also ends here: FindRange(1) is null because row 1 is a
    // repeat-call row.
    return nullptr;
}

}  // namespace

// The pointer leads into a constant table that lives as long as the program, so a caller may keep
// it and must not free it. The same holds for the other four lookups.
const RepeatRow* FindRepeat(int row) { return FindIn(kRepeat, row); }
const NullRow* FindNull(int row) { return FindIn(kNull, row); }
// Knows rows 99, 117 and 151. No count is asserted for this table below, so an added or dropped
// row is not noticed at compile time.
const TwoPointerRow* FindTwoPointer(int row) { return FindIn(kTwoPointer, row); }
// Gives null for row 240, whose probe is written out in RunForce24to48 and has no entry in kRange.
const RangeRow* FindRange(int row) { return FindIn(kRange, row); }
const RecordRow* FindRecord(int row) { return FindIn(kRecord, row); }

// These checks stop the build when a row is added or removed without a new count. They compare
// lengths only: a row number typed twice in place of another would still pass, and the lookup of
// the missing number would return null.
static_assert(sizeof kRepeat / sizeof kRepeat[0] == 18, "repeat-call rows");
static_assert(sizeof kNull / sizeof kNull[0] == 63, "one-pointer rows");
// Row 240 is not counted. A further setter with a routine of its own must likewise stay out of
// this sum.
static_assert(sizeof kRange / sizeof kRange[0] == 98, "range rows besides row 240");
// The first number covers the plain and by-value rows (14) and the records by pointer (20). The
// second covers the byte tables (11), the look-up tables (8) and the payload rows (6).
static_assert(sizeof kRecord / sizeof kRecord[0] == 34 + 25, "record and table rows");

}  // namespace utvpq
