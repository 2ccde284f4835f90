// The rows that follow a shape: each test is its table row handed to the
// shape's engine (VpqExtShapes.h).
#include "VpqExtTestCase.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "HvqpBanner.h"
#include "HvqpOs.h"
#include "VpqExtShapes.h"
#include "VpqKeyLoop.h"
#include "q5mhal/q5m_hal.h"

using namespace vpqext;

// Defines the VPQ test entry points, which show, step, choose, switch or type in picture settings
// through the Q5M_NHAL library. The row lists take a macro as X, and each row goes through its
// shape's macro into VPQEXT_TEST, which makes one int function that runs the suite banner first
// and then a Run call on a static const row. Tests that fit no row shape are written out: they ask
// with AskInt, call the library and turn its result into the test's return value. Each call keeps
// its loop state in locals, so a typed value does not carry over to another test through this
// code.
#define VPQEXT_NAME(fn) "VPQ_FunctionTest_HAL_" #fn
// Opens a test: the source line, then the row's engine.
#define VPQEXT_TEST(fn, ...)                   \
    int VPQ_FunctionTest_HAL_##fn(char*) {     \
        HVQP_SUITE_BANNER();                   \
        __VA_ARGS__                            \
    }

namespace {
// Shared prompt line of the DeBlocking, DeRinging, colorgain and fleshtone choose rows. Its
// numbering has to agree with VPQEXT_DIGITS and with the order of VPQEXT_LEVEL_LINES: 2 is "mid"
// here, the value at index 2 is 2, and the line at index 2 ends in "is mid". The rows wrap such
// lists in parentheses because braces do not shield commas from the preprocessor; VPQEXT_UNPAREN
// takes the parentheses off again when the ChooseRow is filled.
const char* const kLevels6 = "0=off, 1=low, 2=mid, 3=high, 4=auto, 5=butt";

// The library's 8-bit panel backlight behind the 32-bit step engine.
int SetPanelBL(int32_t v) { return Q5M_NHAL_VPQ_SetPanelBL(uint8_t(v)); }
// The 8-bit modes of the choose tests with the last line on top.
int SetHDMIDataRange(int32_t v) { return Q5M_NHAL_VPQEX_SetHDMIDataRange(uint8_t(v)); }
// The cast keeps the low 8 bits, so 258 would arrive as 2 and -1 as 255. The row names three keys,
// whose values 0, 1 and 2 pass through unchanged; a value above 255 added to the row would be cut
// without any message. The library's result is returned as it is.
int SetHDRForceMode(int32_t v) { return Q5M_NHAL_VPQEX_SetHDRForceMode(uint8_t(v)); }
// Same narrowing for the picture mode row. That row's values run from 1 to 3, not 0 to 5 as in the
// rows that use VPQEXT_DIGITS, so the cast loses nothing; the mapping from key to value lives in
// the row and not here.
int SetDolbyHdrPicMode(int32_t v) { return Q5M_NHAL_VPQ_SetDolbyHdrPicMode(uint8_t(v)); }
}  // namespace

// ------------------------------------------------------------------ show
// (test, get function, start, legend or null, value line)
#define VPQEXT_SHOW_ROWS(X)                                                                              \
    X(VPQ_GetBrightness, Q5M_NHAL_VPQ_GetBrightness, 0, nullptr, "Brightness = %d\n")                   \
    X(VPQ_GetContrast, Q5M_NHAL_VPQ_GetContrast, 0, nullptr, "Contrast = %d\n")                         \
    X(VPQ_GetSaturation, Q5M_NHAL_VPQ_GetSaturation, 0, nullptr, "Saturation = %d\n")                   \
    X(VPQ_GetHue, Q5M_NHAL_VPQ_GetHue, 0, nullptr, "Hue = %d\n")                                        \
    X(VPQ_GetNR, Q5M_NHAL_VPQ_GetNR, 0, "NR level: 0=off, 1=low, 2=mid, 3=high, 4=auto, 5=butt",       \
      "NR level = %d\n")                                                                                 \
    X(VPQ_GetSharpness, Q5M_NHAL_VPQ_GetSharpness, 0, nullptr, "Sharpness = %d\n")                      \
    X(VPQ_GetDeBlocking, Q5M_NHAL_VPQ_GetDeBlocking, 0,                                                 \
      "DeBlocking level: 0=off, 1=low, 2=mid, 3=high, 4=auto, 5=butt", "DeBlocking level = %d\n")       \
    X(VPQ_GetDeRinging, Q5M_NHAL_VPQ_GetDeRinging, 0,                                                   \
      "DeRinging level: 0=off, 1=low, 2=mid, 3=high, 4=auto, 5=butt", "DeRinging level = %d\n")         \
    X(VPQ_GetColorGain, Q5M_NHAL_VPQ_GetColorGain, 0,                                                   \
      "colorgain level: 0=off, 1=low, 2=mid, 3=high, 4=auto, 5=butt", "colorgain level = %d\n")         \
    X(VPQ_GetFleshTone, Q5M_NHAL_VPQ_GetFleshTone, 0,                                                   \
      "fleshtone level: 0=off, 1=low, 2=mid, 3=high, 4=auto, 5=butt", "fleshtone level = %d\n")         \
    X(VPQ_GetBackLight, Q5M_NHAL_VPQ_GetBackLight, 0, nullptr, "backlight = %d\n")                      \
    X(VPQ_GetGammaNum, Q5M_NHAL_VPQ_GetGammaNum, 0, nullptr, "GammaNum = %d\n")                         \
    X(VPQ_GetDebugMode, Q5M_NHAL_VPQ_GetDebugMode, 0, nullptr, "DebugMode onoff = %d\n")                \
    X(VPQ_GetSRLevel, Q5M_NHAL_VPQ_GetSRLevel, 0, "SR level: 0=off, 1=on, 2=demo, 3=butt",              \
      "SR level = %d\n")                                                                                 \
    X(VPQ_GetODLevel, Q5M_NHAL_VPQ_GetODLevel, 0, nullptr, "OD level = %d\n")                           \
    X(VPQ_GetSrcHdrInfo, Q5M_NHAL_VPQ_GetSrcHdrInfo, 0, nullptr, "HdrInfo = %d\n")                      \
    X(VPQ_GetSDR2HDR, Q5M_NHAL_VPQ_GetSDR2HDR, 0, nullptr, "SDR2HDR onoff = %d\n")                      \
    X(VPQ_GetHdrType, Q5M_NHAL_VPQ_GetHdrType, 0,                                                       \
      "HdrType: 0=SDR, 1=SDR10, 2=DOLBY VISION, 3=SDR to HDR ,4=butt", "HdrType = %d\n")                \
    X(VPQ_GetDolbyHdrPicMode, Q5M_NHAL_VPQ_GetDolbyHdrPicMode, 0,                                       \
      "enPictureMode: 0=off, 1=vivid, 2=movie bright,3=movie dark, 4=game, 5=mutt",                     \
      "enPictureMode = %d\n")                                                                            \
    X(VPQ_GetHdr10Enable, Q5M_NHAL_VPQ_GetHdr10Enable, 0, nullptr, "onoff = %d\n")                      \
    X(VPQ_GetDreampanelBackLight, Q5M_NHAL_VPQ_GetDreampanelBackLight, 0, nullptr,                      \
      "Dream panel BackLight = %d\n")                                                                    \
    X(VPQ_GetColorTempLevel, Q5M_NHAL_VPQ_GetColorTempLevel, 0, nullptr, "ColorTempLevel = %d\n")       \
    X(VPQEX_GetDCCMode, Q5M_NHAL_VPQEX_GetDCCMode, 0, "DCC Mode: 0=off, 1=low, 2=mid, 3=high, 4=auto",  \
      "DCC Mode = %d\n")                                                                                 \
    X(VPQEX_GetICMTableIndex, Q5M_NHAL_VPQEX_GetICMTableIndex, 0, nullptr, "ICM Table = %d\n")          \
    X(VPQEX_GetFilmMode, Q5M_NHAL_VPQEX_GetFilmMode, 1, "Film Mode: 0=off, 1=auto", "Film Mode = %d\n") \
    X(VPQEX_GetBlackAdjust, Q5M_NHAL_VPQEX_GetBlackAdjust, 0,                                           \
      "Black Adjust: 0=off, 1=low, 2=middle, 3=high", "Black Adjust = %d\n")                            \
    X(VPQEX_GetSGamma, Q5M_NHAL_VPQEX_GetSGamma, 0, nullptr, "S Gamma = %d\n")                          \
    X(VPQEX_GetSabrevin, Q5M_NHAL_VPQEX_GetSabrevin, 0, "Sabrevin: 0=off, 1=low, 2=middle, 3=high",     \
      "Sabrevin = %d\n")                                                                                 \
    X(VPQEX_GetYolvex, Q5M_NHAL_VPQEX_GetYolvex, 0, "Yolvex: 0=off, 1=enable", "Yolvex = %d\n")         \
    X(VPQ_GetHistoData_APL, Q5M_NHAL_VPQ_GetHistoData_APL, 0, nullptr, "APL : %d\n")

// Turns one show row into a whole test function. The initializer is positional, so the argument
// order must follow the field order of ShowRow. Its commas split the text into several macro
// arguments, and the variadic part of VPQEXT_TEST puts them together again with the commas in
// place. The row is a function-local static, so the same name "row" can be used in each test
// without a clash, and what RunShow returns is the result of the test. The step, choose, switch
// and typed macros further down are built the same way.
#define VPQEXT_SHOW(fn, get, start, legend, line) \
    VPQEXT_TEST(fn, static const ShowRow row = {VPQEXT_NAME(fn), get, start, legend, line}; return RunShow(row);)
// Expands the list into function definitions, which is why no semicolon follows. The row
// VPQ_GetHue, for example, becomes int VPQ_FunctionTest_HAL_VPQ_GetHue(char*), and VPQEXT_NAME
// gives the row the same text as a string, so function and name cannot drift apart. The start
// value is 0 in these rows except for VPQEX_GetFilmMode, which starts at 1. The functions all come
// from this one line, so compiler messages and breakpoints for any of them tend to point here.
VPQEXT_SHOW_ROWS(VPQEXT_SHOW)

// ------------------------------------------------------------------ step
// (test, get or null, set, start, word of the help line, minimum and maximum
// lines, random range, random and step lines, clamp, bounds)
#define VPQEXT_HELP(word) "Use '0' '1' to swith 'Value +' 'Value -' " word
#define VPQEXT_STEP_ROWS(X)                                                                                     \
    X(VPQ_SetBrightness, Q5M_NHAL_VPQ_GetBrightness, false, Q5M_NHAL_VPQ_SetBrightness, 50,                    \
      VPQEXT_HELP("brightness"), "Set Min brightness = 0\n", "Set Max brightness =100\n", 0, 100, 1, 100,      \
      "Set random brightness = %d\n", "Set brightness = %d\n", Clamp::Unsigned, 0, 100)                        \
    X(VPQ_SetContrast, Q5M_NHAL_VPQ_GetContrast, false, Q5M_NHAL_VPQ_SetContrast, 50, VPQEXT_HELP("Contrast"), \
      "Set Min contrast = 0\n", "Set Max contrast =100\n", 0, 100, 1, 100, "Set random contrast = %d\n",       \
      "Set contrast = %d\n", Clamp::Unsigned, 0, 100)                                                          \
    X(VPQ_SetSaturation, Q5M_NHAL_VPQ_GetSaturation, false, Q5M_NHAL_VPQ_SetSaturation, 50,                    \
      VPQEXT_HELP("Saturation"), "Set Min saturation = 0\n", "Set Max saturation =100\n", 0, 100, 1, 100,      \
      "Set random saturation = %d\n", "Set saturation = %d\n", Clamp::Unsigned, 0, 100)                        \
    X(VPQ_SetHue, Q5M_NHAL_VPQ_GetHue, false, Q5M_NHAL_VPQ_SetHue, 50, VPQEXT_HELP("Hue"),                     \
      "Set Min hue = 0\n", "Set Max hue =100\n", 0, 100, 1, 100, "Set random hue = %d\n", "Set hue = %d\n",    \
      Clamp::Unsigned, 0, 100)                                                                                  \
    X(VPQ_SetSharpnessExtend, Q5M_NHAL_VPQ_GetSharpness, false, Q5M_NHAL_VPQ_SetSharpnessExtend, 0,            \
      VPQEXT_HELP("Sharpness"), "Set Min sharpness = 0\n", "Set Max sharpness =100\n", 0, 100, 1, 100,         \
      "Set random sharpness = %d\n", "Set sharpness = %d\n", Clamp::Unsigned, 0, 100)                          \
    X(VPQ_SetBackLight, Q5M_NHAL_VPQ_GetBackLight, false, Q5M_NHAL_VPQ_SetBackLight, 0,                        \
      "Use '0 '1' to swith  'Value +' 'Value -' backlight", "Set Min backlight = 0\n",                          \
      "Set Max backlight = 100\n", 0, 100, 1, 100, "Set random backlight = %d\n", "Set backlight = %d\n",      \
      Clamp::None, 0, 0)                                                                                        \
    X(VPQ_SetPanelBL, nullptr, false, SetPanelBL, 0, VPQEXT_HELP("panel backlight"),                           \
      "Set Min panel backlight = 0\n", "Set Max panel backlight = 100\n", 0, 100, 1, 100,                      \
      "Set random panel backlight = %d\n", "Set panel backlight = %d\n", Clamp::Wrap8, 0, 0)                   \
    X(VPQ_SetDreampanelBackLight, nullptr, false, Q5M_NHAL_VPQ_SetDreampanelBackLight, 0,                      \
      "Use '0 '1' to swith  'Value +' 'Value -' Dream panel backlight", "Set Min backlight = 0\n",              \
      "Set Max backlight = 100\n", 0, 100, 1, 100, "Set random backlight = %d\n", "Set backlight = %d\n",      \
      Clamp::None, 0, 0)                                                                                        \
    X(VPQ_SetColorTempLevel, Q5M_NHAL_VPQ_GetColorTempLevel, false, Q5M_NHAL_VPQ_SetColorTempLevel, 0,         \
      VPQEXT_HELP("colortemp level"), "Set Min colortemplevel = %d\n", "Set Max colortemplevel = %d\n", 0, 5,  \
      1, 6, "Set random colortemplevel = %d\n", "Set colortemplevel = %d\n", Clamp::Unsigned, 0, 5)            \
    X(VPQEX_notifyPlatformColorTemp, nullptr, false, Q5M_NHAL_VPQEX_notifyPlatformColorTemp, 0,                \
      VPQEXT_HELP("colortemp level"), "Set Min colortemplevel = %d\n", "Set Max colortemplevel = %d\n", 0, 5,  \
      1, 6, "Set random colortemplevel = %d\n", "Set colortemplevel = %d\n", Clamp::Unsigned, 0, 5)            \
    X(VPQEX_SetSGamma, Q5M_NHAL_VPQEX_GetSGamma, false, Q5M_NHAL_VPQEX_SetSGamma, 0, VPQEXT_HELP("sgamma"),    \
      "Set Min sgamma = -3\n", "Set Max sgamma = 3\n", -3, 3, -3, 3, "Set random sgamma = %d\n",               \
      "Set sgamma = %d\n", Clamp::Signed, -3, 3)                                                               \
    X(VPQ_SetPicMode, Q5M_NHAL_VPQ_GetPicMode, true, Q5M_NHAL_VPQ_SetPicMode, 0, VPQEXT_HELP("picmode"),       \
      "Set Min picmode = %d\n", "Set Max picmode = %d\n", 0, 13, 1, 14, "Set random picmode = %d\n",           \
      "Set picmode = %d\n", Clamp::Unsigned, 0, 13)

#define VPQEXT_STEP(fn, get, getNull, set, start, help, minL, maxL, minV, maxV, rLo, rHi, rLine, sLine, clamp, \
                    lo, hi)                                                                                    \
    VPQEXT_TEST(fn, static const StepRow row = {VPQEXT_NAME(fn), get, getNull, set, start, help, minL, maxL,  \
                                                minV, maxV, rLo, rHi, rLine, sLine, clamp, lo, hi};           \
                return RunStep(row);)
VPQEXT_STEP_ROWS(VPQEXT_STEP)

// ------------------------------------------------------------------ choose
#define VPQEXT_LEVEL_LINES(what)                                                                  \
    ({"Set " what " is off", "Set " what " is low", "Set " what " is mid", "Set " what " is high", \
      "Set " what " is auto", "Set " what " is butt"})
#define VPQEXT_DIGITS ({0, 1, 2, 3, 4, 5})
// (test, get, a failed get ends with 1, set, start, prompt lines, keys, values, lines, last line on top)
#define VPQEXT_CHOOSE_ROWS(X)                                                                                   \
    X(VPQ_SetNR, Q5M_NHAL_VPQ_GetNR, false, Q5M_NHAL_VPQ_SetNR, 0,                                             \
      ({"Choose the NR level", "NR level: 0=off, 1=low, 2=mid, 3=high, 4=auto, 5=butt", "Use 'q' to exit"}), 6, \
      VPQEXT_DIGITS, VPQEXT_LEVEL_LINES("NR level"), false)                                                    \
    X(VPQ_SetDeBlocking, Q5M_NHAL_VPQ_GetDeBlocking, false, Q5M_NHAL_VPQ_SetDeBlocking, 0,                     \
      ({"Choose the DeBlocking level", kLevels6, "Use 'q' to exit"}), 6, VPQEXT_DIGITS,                        \
      VPQEXT_LEVEL_LINES("DeBlocking level"), false)                                                           \
    X(VPQ_SetDeRinging, Q5M_NHAL_VPQ_GetDeRinging, false, Q5M_NHAL_VPQ_SetDeRinging, 0,                        \
      ({"Choose the DeRinging level", kLevels6, "Use 'q' to exit"}), 5, VPQEXT_DIGITS,                         \
      VPQEXT_LEVEL_LINES("DeRinging level"), false)                                                            \
    X(VPQ_SetColorGainExtend, Q5M_NHAL_VPQ_GetColorGain, false, Q5M_NHAL_VPQ_SetColorGainExtend, 0,            \
      ({"Choose the colorgain level", kLevels6, "Use 'q' to exit"}), 6, VPQEXT_DIGITS,                         \
      VPQEXT_LEVEL_LINES("colorgain level"), false)                                                            \
    X(VPQ_SetFleshTone, Q5M_NHAL_VPQ_GetFleshTone, false, Q5M_NHAL_VPQ_SetFleshTone, 0,                        \
      ({"Choose the fleshtone level", kLevels6, "Use 'q' to exit"}), 6, VPQEXT_DIGITS,                         \
      VPQEXT_LEVEL_LINES("fleshtone level"), false)                                                            \
    X(VPQ_SetSRLevel, Q5M_NHAL_VPQ_GetSRLevel, false, Q5M_NHAL_VPQ_SetSRLevel, 0,                              \
      ({"Choose the SR level", "0=off, 1=on, 2=demo, 3=butt", "Use 'q' to exit"}), 4, VPQEXT_DIGITS,           \
      ({"Set SR level is off", "Set SR level is on", "Set SR level is demo", "Set SR level is butt"}), false)  \
    X(VPQEX_SetDCCMode, Q5M_NHAL_VPQEX_GetDCCMode, false, Q5M_NHAL_VPQEX_SetDCCMode, 0,                        \
      ({"Choose the DCC mode, current = %d\n", "DCC mode: 0=off, 1=low, 2=mid, 3=high, 4=auto",                \
        "Use 'q' to exit"}),                                                                                    \
      5, VPQEXT_DIGITS, VPQEXT_LEVEL_LINES("DCC mode"), false)                                                 \
    X(VPQEX_SetICMTableIndex, Q5M_NHAL_VPQEX_GetICMTableIndex, true, Q5M_NHAL_VPQEX_SetICMTableIndex, 0,       \
      ({"Choose the ICM Table 0~4, current = %d\n", "Use 'q' to exit", nullptr}), 5, VPQEXT_DIGITS,            \
      ({"Set ICM Table is 0", "Set ICM Table is 1", "Set ICM Table is 2", "Set ICM Table is 3",                \
        "Set ICM Table is 4"}),                                                                                 \
      false)                                                                                                    \
    X(VPQEX_SetBlackAdjust, Q5M_NHAL_VPQEX_GetBlackAdjust, false, Q5M_NHAL_VPQEX_SetBlackAdjust, 0,            \
      ({"Choose the black adjust, current = %d\n", "Black Adjust: 0=off, 1=low, 2=middle, 3=high",             \
        "Use 'q' to exit"}),                                                                                    \
      4, VPQEXT_DIGITS,                                                                                         \
      ({"Set black adjust is off", "Set black adjust is low", "Set black adjust is middle",                    \
        "Set black adjust is high"}),                                                                           \
      false)                                                                                                    \
    X(VPQEX_SetSabrevin, Q5M_NHAL_VPQEX_GetSabrevin, false, Q5M_NHAL_VPQEX_SetSabrevin, 0,                     \
      ({"Choose the Sabrevin, current = %d\n", "Sabrevin: 0=off, 1=low, 2=middle, 3=high", "Use 'q' to exit"}), \
      4, VPQEXT_DIGITS,                                                                                         \
      ({"Set Sabrevin is off", "Set Sabrevin is low", "Set Sabrevin is middle", "Set Sabrevin is high"}),      \
      false)                                                                                                    \
    X(VPQEX_SetYolvex, Q5M_NHAL_VPQEX_GetYolvex, false, Q5M_NHAL_VPQEX_SetYolvex, 0,                           \
      ({"Choose the Yolvex, current = %d\n", "Yolvex: 0=off, 1=enable", "Use 'q' to exit"}), 2, VPQEXT_DIGITS, \
      ({"Set Yolvex is off", "Set Yolvex is on"}), false)                                                      \
    X(VPQEX_SetFilmMode, Q5M_NHAL_VPQEX_GetFilmMode, false, Q5M_NHAL_VPQEX_SetFilmMode, 1,                     \
      ({"Choose the film mode, current = %d\n", "film mode: 0=off, 1=auto", "Use 'q' to exit"}), 2,            \
      VPQEXT_DIGITS, ({"Set film mode is off", "Set film mode is auto"}), false)                               \
    X(VPQEX_SetHDMIDataRange, nullptr, false, SetHDMIDataRange, 0,                                             \
      ({"Choose the range mode, current = %d\n", "range mode: 0=auto, 1=full, 2=limited", "Use 'q' to exit"}), \
      3, VPQEXT_DIGITS, ({"Set range mode is auto", "Set range mode is full", "Set range mode is limited"}),    \
      true)                                                                                                     \
    X(VPQEX_SetHDRForceMode, nullptr, false, SetHDRForceMode, 0,                                               \
      ({"Choose the HDR force mode, current = %d\n", "HDR force mode: 0=auto, 1=force_off, 2=force_on",        \
        "Use 'q' to exit"}),                                                                                    \
      3, VPQEXT_DIGITS,                                                                                         \
      ({"Set HDR force mode is auto", "Set HDR force mode is force_off", "Set HDR force mode is force_on"}),   \
      true)                                                                                                     \
    /* The key map as the library's peers know it: '0' sends 1, '4' 2 and '5' 3. */                            \
    X(VPQ_SetDolbyHdrPicMode, nullptr, false, SetDolbyHdrPicMode, 0,                                           \
      ({"Choose the enPictureMode", "0=off, 1=vivid, 2=movie bright,3=movie dark, 4=game, 5=mutt",             \
        "Use 'q' to exit"}),                                                                                    \
      6, ({1, 1, 2, 3, 2, 3}),                                                                                  \
      ({"Set enPictureMode is off", "Set enPictureMode is vivid", "Set enPictureMode is movie bright",         \
        "Set enPictureMode is movie dark", "Set enPictureMode is game", "Set enPictureMode is mutt"}),          \
      true)

#define VPQEXT_UNPAREN(...) __VA_ARGS__
#define VPQEXT_CHOOSE(fn, get, getFailEnds, set, start, prompt, keys, values, lines, onTop)                  \
    VPQEXT_TEST(fn, static const ChooseRow row = {VPQEXT_NAME(fn), get, getFailEnds, set, start,            \
                                                  VPQEXT_UNPAREN prompt, keys, VPQEXT_UNPAREN values,        \
                                                  VPQEXT_UNPAREN lines, onTop};                              \
                return RunChoose(row);)
VPQEXT_CHOOSE_ROWS(VPQEXT_CHOOSE)

// ------------------------------------------------------------------ switch
#define VPQEXT_SWITCH_ROWS(X)                                                            \
    X(VPQ_SetDebugMode, Q5M_NHAL_VPQ_SetDebugMode, "PQModule", false)                   \
    X(VPQ_SetBlackPatternOutput, Q5M_NHAL_VPQ_SetBlackPatternOutput, "BlackPatternOutput", false) \
    X(VPQ_SetWhitePatternOutput, Q5M_NHAL_VPQ_SetWhitePatternOutput, "WhitePatternOutput", false) \
    X(VPQ_SetODReadEnable, Q5M_NHAL_VPQ_SetODReadEnable, "SetODReadEnable", false)      \
    X(VPQ_SetSDR2HDR, Q5M_NHAL_VPQ_SetSDR2HDR, "SDR2HDR", false)                        \
    X(VPQ_SetHdr10Enable, Q5M_NHAL_VPQ_SetHdr10Enable, "Hdr10Enable", true)             \
    X(VPQ_SetDreampanelLogEnable, Q5M_NHAL_VPQ_SetDreampanelLogEnable, "DreampanelLogEnable", true)

#define VPQEXT_SWITCH(fn, set, what, digits) \
    VPQEXT_TEST(fn, static const SwitchRow row = {VPQEXT_NAME(fn), set, what, digits}; return RunSwitch(row);)
VPQEXT_SWITCH_ROWS(VPQEXT_SWITCH)

// ------------------------------------------------------------------ typed
VPQEXT_TEST(VPQ_SetGamma, static const TypedStepRow row = {
    VPQEXT_NAME(VPQ_SetGamma), Q5M_NHAL_VPQ_GetGammaNum, Q5M_NHAL_VPQ_SetGamma,
    "Use '0' '1' to swith 'Value +' 'Value -' gamma Index", "please input gamma Index Value",
    "Set gamma Index = %d\n"};
    return RunTypedStep(row);)

VPQEXT_TEST(VPQ_SetDciType, static const TypedStepRow row = {
    VPQEXT_NAME(VPQ_SetDciType), nullptr, Q5M_NHAL_VPQ_SetDciType,
    "Use '0' '1' to swith 'Value +' 'Value -' DciType", "please input DciType Value", "Set DciType = %d\n"};
    return RunTypedStep(row);)

// (test, prompt, set, values at or above this end the test)
#define VPQEXT_TYPED_ROWS(X)                                                                                   \
    X(VPQEX_SetPQBypassLv, "Choose the vpqex src 0~9(exit if >=10):", Q5M_NHAL_VPQEX_SetPQBypassLv, 10)         \
    X(VPQEX_SetOutputGammaSCurve, "Choose the output gamma curve off/on 0~1:", Q5M_NHAL_VPQEX_SetOutputGammaSCurve, 2) \
    X(VPQEX_SET_HOST_SOURCE, "select HOST source", Q5M_NHAL_VPQEX_SET_HOST_SOURCE, 89)

#define VPQEXT_TYPED(fn, prompt, set, limit) \
    VPQEXT_TEST(fn, static const TypedRow row = {VPQEXT_NAME(fn), prompt, set, limit}; return RunTyped(row);)
VPQEXT_TYPED_ROWS(VPQEXT_TYPED)

VPQEXT_TEST(VPQEX_SetCurSource, {
    NameLine(VPQEXT_NAME(VPQEX_SetCurSource));
    int32_t source = 0;
    int rc;
    while ((rc = Q5M_NHAL_VPQEX_SetCurSource(source)) == 0) {
        // Reached only after the library took the source, because the call sits in the loop
        // condition. The first round therefore sets and prints source 0 before the user is asked
        // for anything; a refusal at any round leaves the loop and goes to Refused with the code
        // in rc.
        printf("Current VIPTable vpqex_src=%d\n", source);
        // The finished prompt, "Choose the vpqex src 0~24(exit if >=25):", has 40 characters and a
        // closing zero, so 64 bytes hold it with room to spare.
        char prompt[64];
        // The two numbers are the last accepted source and the first one that exits. They are only
        // text here: the real limit is the 24 in the next check, and a change of range has to
        // touch all three.
        snprintf(prompt, sizeof prompt, "Choose the vpqex src 0~%d(exit if >=%d):", 24, 25);
        // A failed read and a number out of range both end the test with 0, and the source set
        // last stays as it was. The unsigned cast folds negative input into the same test: -1
        // becomes 4294967295, which is above 24. So 24 goes back to the loop condition and is set,
        // while 25 ends the test without a library call. AskInt must stand on the left, since the
        // right side reads what it stored.
        if (!AskInt(prompt, &source) || uint32_t(source) > 24) return 0;
    }
    return Refused(VPQEXT_NAME(VPQEX_SetCurSource), rc);
})

VPQEXT_TEST(VPQEX_SET_VGIP_PATTERN_GEN, {
    NameLine(VPQEXT_NAME(VPQEX_SET_VGIP_PATTERN_GEN));
    int32_t value = 0;
    if (!AskInt("select VGIP_PATTERN_GEN", &value)) return 0;
    return Refused(VPQEXT_NAME(VPQEX_SET_VGIP_PATTERN_GEN), Q5M_NHAL_VPQEX_SET_VGIP_PATTERN_GEN(value));
})

VPQEXT_TEST(VPQEX_SET_D_DOMAIN_PATTERN_GEN, {
    NameLine(VPQEXT_NAME(VPQEX_SET_D_DOMAIN_PATTERN_GEN));
    hvqp::os::SeedRandom();
    for (;;) {
        // Declared inside the loop, so each round starts again from 0 and never from the number
        // typed the round before.
        int32_t value = 0;
        // The exit is tested before the library call, so 2 is never sent on. Nothing else is
        // filtered here: 0, 1 and any other number go to the library as typed, and its return code
        // decides whether the loop continues. A failed read ends the test with 0, just like 2.
        if (!AskInt("select D_DOMAIN_PATTERN_GEN 0:disable, 1:enable, 2:exit", &value) || value == 2) return 0;
        // Each remainder lies in 0 to 16382: a draw of 16383 gives 0 and one of 16384 gives 1. The
        // draws are made afresh each round, so typing 1 twice normally sends different numbers,
        // and they are made for 0 as well. As separate declarators they run from left to right;
        // written straight into the call's argument list, their order would be up to the compiler.
        // Seeding stays outside the loop so that a round does not restart the sequence.
        int32_t r = rand() % 16383, g = rand() % 16383, b = rand() % 16383;
        // The library call is an argument of Refused, so it has finished before Refused looks at
        // its code. A nonzero answer from Refused ends the test with 1, and zero leads to the next
        // prompt. The loop is needed because a pattern stays selectable until the user types 2;
        // the VGIP test above asks once and returns the answer of Refused directly.
        if (Refused(VPQEXT_NAME(VPQEX_SET_D_DOMAIN_PATTERN_GEN), Q5M_NHAL_VPQEX_SET_D_DOMAIN_PATTERN_GEN(value, r, g, b)))
            return 1;
    }
})

namespace {
// CDS and LC tables: the current table first (a failed read ends with 1).
int TableLoop(const char* name, int (*get)(int32_t*), int (*set)(int32_t), const char* setName, const char* prompt) {
    // Comes before the first library call, so the test has named itself even when the read below
    // fails and the function returns early.
    NameLine(name);
    int32_t current = 0;
    // Any nonzero code counts as failure. This path returns without a FailLine, unlike a refused
    // set, so the return value 1 is all this function reports. Stopping here also keeps the first
    // prompt from showing the placeholder 0 as if it were the current table.
    if (get(&current) != 0) return 1;
    // There is no loop condition: the ways out are the return 0 for ended or out-of-range input
    // and the return 1 for a refused set. An accepted table always leads to another prompt.
    for (;;) {
        // The longer of the two prompts has 32 characters before its number, and an int32_t needs
        // at most 11 with its sign, so 44 bytes with the closing zero are enough. A longer prompt
        // would be cut by snprintf, not written past the end.
        char line[64];
        // The caller's prompt is used as the format string, so it must hold exactly one %d for
        // current and no other conversion. It is formatted again in each round because current
        // changes after a successful set.
        snprintf(line, sizeof line, prompt, current);
        int32_t value = 0;
        // Accepts 0 to 5 with a single comparison, since a negative number turns into a large
        // unsigned one: -1 becomes 4294967295 and ends the loop just as 6 does. Leaving this way
        // returns 0 and keeps the table that was set last. The limit is fixed here for both
        // callers, whose prompts spell out the same 0~5.
        if (!AskInt(line, &value) || uint32_t(value) > 5) return 0;
        // The code is kept only for the length of this if. Zero means accepted and skips the
        // block; any other code, negative ones included, enters it.
        if (int rc = set(value)) {
            // Takes the name of the library function and not that of the test, so the failure
            // names the call that was refused. It has to be passed as text because the pointer in
            // set carries no name.
            vpq::FailLine(setName, rc);
            // The first refusal ends the test; there is no retry, and current is not touched. The
            // 1 sets this end apart from the 0 of a user who leaves.
            return 1;
        }
        // Stored only after the set returned 0, so a refused value is never shown as current. The
        // table is not read back from the library: with 2 read at the start and 4 typed and
        // accepted, the next prompt says "current = 4" on the strength of that return code.
        current = value;
    }
}
}  // namespace

// The CDS and LC tests differ only in what they hand to TableLoop. The set function is given
// twice, once as a pointer and once as text for the failure line, and nothing checks that the two
// agree, so change them together. The prompt must keep its single %d, and its 0~5 must match the
// limit inside TableLoop.
VPQEXT_TEST(VPQEX_SetCDSTable, return TableLoop(VPQEXT_NAME(VPQEX_SetCDSTable), Q5M_NHAL_VPQEX_Get_CDSTable,
                                                Q5M_NHAL_VPQEX_Set_CDSTable, "Q5M_NHAL_VPQEX_Set_CDSTable",
                                                "Choose CDS Table 0~5: current = %d");)
VPQEXT_TEST(VPQEX_SetLCTable, return TableLoop(VPQEXT_NAME(VPQEX_SetLCTable), Q5M_NHAL_VPQEX_Get_LCTable,
                                               Q5M_NHAL_VPQEX_Set_LCTable, "Q5M_NHAL_VPQEX_Set_LCTable",
                                               "Choose LC Table 0~5: current = %d");)

// ------------------------------------------------------------------ call once
VPQEXT_TEST(VPQEX_Init, return RunCallOnce(VPQEXT_NAME(VPQEX_Init), Q5M_NHAL_VPQEX_Init);)
VPQEXT_TEST(VPQ_MEMC_Initialize, return RunCallOnce(VPQEXT_NAME(VPQ_MEMC_Initialize), Q5M_NHAL_VPQ_MEMC_Initialize);)
VPQEXT_TEST(VPQ_ResetCurPicModeData,
            return RunReset(VPQEXT_NAME(VPQ_ResetCurPicModeData), Q5M_NHAL_VPQ_ResetCurPicModeData);)
VPQEXT_TEST(VPQ_ResetCurColorTempData,
            return RunReset(VPQEXT_NAME(VPQ_ResetCurColorTempData), Q5M_NHAL_VPQ_ResetCurColorTempData);)
VPQEXT_TEST(VPQ_ResetCurColorFacOSDMap,
            return RunReset(VPQEXT_NAME(VPQ_ResetCurColorFacOSDMap), Q5M_NHAL_VPQ_ResetCurColorFacOSDMap);)
VPQEXT_TEST(VPQEX_UPLOAD_VPQ_TABLE, {
    int rc = Q5M_NHAL_VPQ_UPLOAD_VPQ_TABLE();
    if (rc != 0) vpq::FailLine("Q5M_NHAL_VPQ_UPLOAD_VPQ_TABLE", rc);
    return rc != 0 ? 1 : 0;
})

// Rows that only name themselves.
VPQEXT_TEST(VPQ_GetPQModule, NameLine(VPQEXT_NAME(VPQ_GetPQModule)); return 0;)
VPQEXT_TEST(VPQ_SetPQModule, NameLine(VPQEXT_NAME(VPQ_SetPQModule)); return 0;)
VPQEXT_TEST(VPQ_SetDemo, NameLine(VPQEXT_NAME(VPQ_SetDemo)); return 0;)
