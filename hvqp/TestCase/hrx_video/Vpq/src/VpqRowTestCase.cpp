// The level, switch and table tests, each one row of data run by the key loop.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "HvqpBanner.h"
#include "VpqKeyLoop.h"
#include "VpqRow.h"
#include "VpqTables.h"
#include "VpqTestCase.h"
#include "q5mhal/q5m_hal.h"

using vpq::kKeep;
using vpq::LoopRow;
using vpq::Op;
using vpq::Rand;
using vpq::RowCall;

namespace {

// The rows below hold addresses inside this one constant object, so they stay valid for the whole
// run and no table is copied into a row.
const vpq::Tables& T = vpq::kTables;
// Lets a table of 32-bit words travel in the same byte-pointer slot as the byte tables.
// SaturationCall casts it back to its real type.
const uint8_t* Bytes(const void* p) { return static_cast<const uint8_t*>(p); }
// Keeps the low 16 bits, so 65535 passes whole, 65536 becomes 0 and -1 becomes 65535. A row that
// uses it therefore gives 65535 as its max probe, the largest value that arrives unchanged.
uint16_t U16(int32_t v) { return static_cast<uint16_t>(v); }
// Keeps the low 8 bits: 255 passes whole and 256 becomes 0, which is why the rows sending only
// this value stop their max probe at 255.
uint8_t U8(int32_t v) { return static_cast<uint8_t>(v); }

// Neither this line nor the next has a conversion, so a probe value handed to printf along with
// them is not shown.
const char* const kMinLine = "Set Min value test\n";
const char* const kMaxLine = "Set Max value test\n";

// Film mode, Tavrosk and low delay share their probe lines.
const char* const kFilmMin = "Set min bFilmModeMin = %d\n";
const char* const kFilmMax = "Set max bFilmModeMax = %d\n";
const char* const kFilmRand = "Set rand bFilmModeRand = %d\n";

// The table entry gives the first table, the distance in bytes to the next and the number of
// tables. Here that is two tables of 48 bytes, so the "on" table starts 48 bytes after the "off"
// one.
const LoopRow kEdgeEnhance = {
    "VPQ_FunctionTest_HAL_VPQ_SetEdgeEnhance",
    [](const RowCall& c) { return Q5M_NHAL_VPQ_SetEdgeEnhance(c.window, U16(c.a), c.table); },
    0, 0, {T.edge[0], sizeof T.edge[0], 2},
    {{'e', Op::Flip, 0, 0, "Edge enhance = %d\n"}, {'n', Op::Null, 0, 0, nullptr}},
    {"Use 'e' to select edge enhance on / off", "Use 'n' to set SHP_TABLE = NULL"},
    {"Set min uEeValMin = %d\n", 0, 0, kKeep}, {"Set max uEeValMax = %d\n", 2, 65535, kKeep},
    {"Set rand uEeValRand = %d\n", 0, 0, kKeep}, Rand::U16, 0};

// There is a single 188-byte table, given with a distance of 0 and a count of 1: the level changes
// the 16-bit argument while the bytes sent stay the same.
const LoopRow kWistrolm = {
    "VPQ_FunctionTest_HAL_VPQ_SetWistrolm",
    [](const RowCall& c) { return Q5M_NHAL_VPQ_SetWistrolm(c.window, U16(c.a), c.table); },
    2, 0, {T.wistrolm, 0, 1},
    {{'0', Op::Digits, 0, 4, nullptr}},
    {"Use '0' '1' '2' '3' to swith Wistrolm 'off' 'low' 'middle' 'high'"},
    {kMinLine, 0, 0, kKeep}, {kMaxLine, 0, 65535, kKeep}, {"Set random uDcVal = %d\n", 0, 0, kKeep}, Rand::U16,
    vpq::kPrintStat | vpq::kProbeKeeps | vpq::kProbeZeroWord | vpq::kAnyKeyApplies};

// The library call takes the table alone, so the digit matters just for which of the three
// 128-byte LUTs is sent. With no number to push to its limits, the probe entries are empty and
// nothing is drawn at random.
const LoopRow kWistrolmLut = {
    "VPQ_FunctionTest_HAL_VPQ_SetWistrolmLUT",
    [](const RowCall& c) { return Q5M_NHAL_VPQ_SetWistrolmLUT(c.table); },
    0, 0, {T.wistrolmLut[0], sizeof T.wistrolmLut[0], 3},
    {{'0', Op::Digits, 0, 3, nullptr}},
    {"Use '0' '1' '2' to swith Wistrolm LUT 'identity' 'extend_identity' 'S_Curve' "},
    {}, {}, {}, Rand::None, vpq::kPrintStat | vpq::kAnyKeyApplies};

// a: level, b: input source, sent as the value record {level, source}; after
// 'n' the apply passes a null record, the probes their own.
const LoopRow kNoiseReduction = {
    "VPQ_FunctionTest_HAL_VPQ_SetNoiseReduction",
    [](const RowCall& c) {
        // The record is a local built anew for each call, so its address is good only until the
        // call returns. Both numbers are cut to 16 bits, which lets the max probe's 65535 through
        // in each.
        const Q5M_HAL_VPQ_NR_T rec = {U16(c.a), U16(c.b)};
        // The null replaces the record alone; the table argument is passed on as the loop supplied
        // it.
        return Q5M_NHAL_VPQ_SetNoiseReduction(c.window, c.nulled && c.probe == 0 ? nullptr : &rec, c.table);
    },
    0, 0, {T.nr[0], sizeof T.nr[0], 5},
    {{'+', Op::Step, 0, 5, "NR Level = %d\n"}, {'i', Op::Step, 1, 16, "Input source = %d\n"},
     {'n', Op::Null, 0, 0, nullptr}},
    {"Use '+' to select NR level", "Use 'i' to select input source", "Use 'n' to set pNrVal = NULL"},
    {"Set min tNrValMin[0] = %d, tNrValMin[1] = %d\n", 0, 0, 0},
    {"Set max tNrValMax[0] = %d, tNrValMax[1] = %d\n", 2, 65535, 65535},
    {"Set rand tNrValRand[0] = %d, tNrValRand[1] = %d\n", 0, 0, vpq::kDraw}, Rand::U16, vpq::kNullRecord};

// The step bound of 5 and the table count of 5 belong together, one 48-byte table per level, with
// level 4 starting at byte 192. Change both when a level is added, along with the array in Tables.
const LoopRow kMpegNoiseReduction = {
    "VPQ_FunctionTest_HAL_VPQ_SetMpegNoiseReduction",
    [](const RowCall& c) { return Q5M_NHAL_VPQ_SetMpegNoiseReduction(c.window, U16(c.a), c.table); },
    0, 0, {T.mpegNr[0], sizeof T.mpegNr[0], 5},
    {{'+', Op::Step, 0, 5, "MPEG NR Level = %d\n"}, {'n', Op::Null, 0, 0, nullptr}},
    {"Use '+' to select MPEGNR level", "Use 'n' to set pstData = NULL"},
    {"Set min uMpegNrValMin = %d\n", 0, 0, kKeep}, {"Set max uMpegNrValMax = %d\n", 2, 65535, kKeep},
    {"Set rand uMpegNrValRand = %d\n", 0, 0, kKeep}, Rand::U16, 0};

// Four levels share a block of 24-byte tables, so level 3 starts at byte 72. As in the MPEG row,
// the step bound and the table count must agree.
const LoopRow kSuperResolution = {
    "VPQ_FunctionTest_HAL_VPQ_SetSuperResolution",
    [](const RowCall& c) { return Q5M_NHAL_VPQ_SetSuperResolution(c.window, U16(c.a), c.table); },
    0, 0, {T.sr[0], sizeof T.sr[0], 4},
    {{'+', Op::Step, 0, 4, "SR Level = %d\n"}, {'n', Op::Null, 0, 0, nullptr}},
    {"Use '+' to select SR level", "Use 'n' to set pstData = NULL"},
    {"Set min uSrValMin = %d\n", 0, 0, kKeep}, {"Set max uSrValMax = %d\n", 2, 65535, kKeep},
    {"Set rand uSrValRand = %d\n", 0, 0, kKeep}, Rand::U16, 0};

// The last argument is a fixed null and the row names no table. The 'n' key therefore has nothing
// to switch off and is mapped to a plain repeat of the call.
const LoopRow kTavrosk = {
    "VPQ_FunctionTest_HAL_VPQ_SetTavrosk",
    [](const RowCall& c) { return Q5M_NHAL_VPQ_SetTavrosk(c.window, c.a, nullptr); },
    0, 0, {},
    {{'+', Op::Set, 0, 1, nullptr}, {'-', Op::Set, 0, 0, nullptr}, {'n', Op::Reapply, 0, 0, nullptr}},
    {"Use '+' to turn on Tavrosk", "Use '-' to turn off Tavrosk"},
    {kFilmMin, 0, 0, kKeep}, {kFilmMax, 2, INT32_MAX, kKeep}, {kFilmRand, 0, 0, kKeep}, Rand::Int, 0};

// The value goes to the library without a cast to a smaller type, so the max probe can use
// INT32_MAX and the random probe draws a full int.
const LoopRow kFilmMode = {
    "VPQ_FunctionTest_HAL_VPQ_SetFilmMode",
    [](const RowCall& c) { return Q5M_NHAL_VPQ_SetFilmMode(c.window, c.a); },
    0, 0, {},
    {{'+', Op::Set, 0, 1, nullptr}, {'-', Op::Set, 0, 0, nullptr}},
    {"Use '+' to turn on film mode", "Use '-' to turn off film mode"},
    {kFilmMin, 0, 0, kKeep}, {kFilmMax, 2, INT32_MAX, kKeep}, {kFilmRand, 0, 0, kKeep}, Rand::Int, 0};

// This setting has no window argument; the switch value is all that the library receives, 1 after
// '+' and 0 after '-'.
const LoopRow kLowDelay = {
    "VPQ_FunctionTest_HAL_VPQ_SetLowDelayMode",
    [](const RowCall& c) { return Q5M_NHAL_VPQ_SetLowDelayMode(c.a); },
    0, 0, {},
    {{'+', Op::Set, 0, 1, nullptr}, {'-', Op::Set, 0, 0, nullptr}},
    {"Use '+' to turn on low delay mode", "Use '-' to turn off low delay mode"},
    {kFilmMin, 0, 0, kKeep}, {kFilmMax, 0, INT32_MAX, kKeep}, {kFilmRand, 0, 0, kKeep}, Rand::Int, 0};

// The digit itself is the filter number, so '2' sends 2, the 'G' of the help line. No window or
// table takes part.
const LoopRow kColorFilter = {
    "VPQ_FunctionTest_HAL_VPQ_SetColorFilter",
    [](const RowCall& c) { return Q5M_NHAL_VPQ_SetColorFilter(U16(c.a)); },
    0, 0, {},
    {{'0', Op::Digits, 0, 4, nullptr}},
    {"Use '0' '1' '2' '3' to swith 'off' 'R' 'G' 'B' color filter"},
    {kMinLine, 0, 0, kKeep}, {kMaxLine, 0, 65535, kKeep}, {"Set random cCfVal = %d\n", 0, 0, kKeep}, Rand::U16, 0};

// The first argument is fixed at 0 instead of following the row's window. '1' and '2' add 1 and -1
// to the current value and '0' sets it back to 0, so the result depends on the keys pressed
// before.
const LoopRow kColorGain = {
    "VPQ_FunctionTest_HAL_VPQ_SetColorGain",
    [](const RowCall& c) { return Q5M_NHAL_VPQ_SetColorGain(0, c.a); },
    0, 0, {},
    // No bounds: the 32-bit value wraps as the library's own type would.
    {{'0', Op::Set, 0, 0, nullptr}, {'1', Op::Add, 0, 1, nullptr}, {'2', Op::Add, 0, -1, nullptr}},
    {"Use '0' '1' '2' to swith 'reset to value 0' 'Value +' 'Value -'Color Gain"},
    {kMinLine, 0, INT32_MIN, kKeep}, {kMaxLine, 0, INT32_MAX, kKeep}, {"Set random uCgVal = %d\n", 0, 0, kKeep},
    Rand::Int, vpq::kPrintStat | vpq::kProbeKeeps};

// The gain is sent as 8 bits, and each of the four gains has its own 172-byte table; gain 3 starts
// at byte 516.
const LoopRow kClearWhite = {
    "VPQ_FunctionTest_HAL_VPQ_SetClearWhiteGainCtrl",
    [](const RowCall& c) { return Q5M_NHAL_VPQ_SetClearWhite(c.window, U8(c.a), c.table); },
    0, 0, {T.clearWhite[0], sizeof T.clearWhite[0], 4},
    {{'0', Op::Digits, 0, 4, nullptr}},
    {"Enter '0' '1' '2' '3' to Set Clear White Gain"},
    {kMinLine, 0, 0, kKeep}, {kMaxLine, 0, 255, kKeep}, {"Set random uCwVal = %d\n", 0, 0, kKeep}, Rand::U8, 0};

// The apply shows the LUT and sends it as the second table; the probes send
// two arrays of their own.
int SaturationCall(const RowCall& c) {
    // Probe 0 is the ordinary apply. Below, 1 stands for the min probe, 2 for the max probe and
    // the remaining value for the random one.
    if (c.probe == 0) {
        // The pointer began as a uint32_t array passed through Bytes, so casting it back restores
        // the true type and alignment. It must not be null here, because the loop below reads all
        // 16 words; the row accordingly has no null key.
        const uint32_t* lut = reinterpret_cast<const uint32_t*>(c.table);
        printf("Saturation LUT = {");
        // The cast to int matches %d. It loses nothing for these tables, whose largest entry is 15
        // * 64 * 5 / 2 = 2400.
        for (int i = 0; i < 16; ++i) printf("%d ,", static_cast<int>(lut[i]));
        printf("}\n");
        return Q5M_NHAL_VPQ_SetSaturationLUT(nullptr, lut);
    }
    // Static storage keeps both arrays in place after the return. Each probe refills all 16 words
    // of both, so nothing carries over from the one before.
    static uint32_t first[16], second[16];
    for (int i = 0; i < 16; ++i) {
        // The max probe sets all 32 bits of a word. In the random probe each word of each array is
        // a separate draw, so the two tables sent differ from one another.
        first[i] = c.probe == 1 ? 0u : c.probe == 2 ? 0xffffffffu : static_cast<uint32_t>(vpq::RandomInt());
        second[i] = c.probe == 1 ? 0u : c.probe == 2 ? 0xffffffffu : static_cast<uint32_t>(vpq::RandomInt());
    }
    return Q5M_NHAL_VPQ_SetSaturationLUT(first, second);
}

// The distance between LUTs is in bytes, not words: 16 words make 64 bytes, so LUT 2 starts at
// byte 128. The probe numbers stay 0 and no random kind is set because SaturationCall makes its
// own contents from the probe kind.
const LoopRow kSaturationLut = {
    "VPQ_FunctionTest_HAL_VPQ_SetSaturationLUT", SaturationCall,
    0, 0, {Bytes(T.saturation[0]), sizeof T.saturation[0], 4},
    {{'0', Op::Digits, 0, 4, nullptr}},
    {"Use '0'~'3' to switch saturation LUT, 'q' to exit"},
    {kMinLine, 0, 0, kKeep}, {kMaxLine, 0, 0, kKeep}, {"Set random SaturationLUT\n", 0, 0, kKeep}, Rand::None,
    vpq::kOwnQuitLine};

// A plain switch: '+' stores 1 and '-' stores 0, while the probes send the same argument at 0,
// INT32_MAX and a random int.
const LoopRow kLedEnable = {
    "VPQ_FunctionTest_HAL_VPQ_LED_LDEnable",
    [](const RowCall& c) { return Q5M_NHAL_VPQ_LED_LDEnable(c.a); },
    0, 0, {},
    {{'+', Op::Set, 0, 1, nullptr}, {'-', Op::Set, 0, 0, nullptr}},
    {"Use '+' to turn on LD", "Use '-' to turn off LD"},
    {"Set min LDEnableMin = %d\n", 0, 0, kKeep}, {"Set max LDEnableMax = %d\n", 0, INT32_MAX, kKeep},
    {"Set rand LDEnableRand = %d\n", 0, 0, kKeep}, Rand::Int, vpq::kLed};

// Keys step through the four indices 0 to 3, but the argument is a full byte, so the max probe
// reaches 255, far beyond what the keys can select.
const LoopRow kLedLut = {
    "VPQ_FunctionTest_HAL_VPQ_LED_LDSetLUT",
    [](const RowCall& c) { return Q5M_NHAL_VPQ_LED_LDSetLUT(U8(c.a)); },
    0, 0, {},
    {{'+', Op::Step, 0, 4, "lutTableIndex = %d\n"}},
    {"Use '+' to select lutTableIndex"},
    {"Set min LDLUTidxMin = %d\n", 0, 0, kKeep}, {"Set max LDLUTidxMax = %d\n", 0, 255, kKeep},
    {"Set rand LDLUTidxRand = %d\n", 0, 0, kKeep}, Rand::U8, vpq::kLed};

// Works like the LED enable row, with the same keys and limits but its own library call and probe
// lines.
const LoopRow kLedPixelCompensation = {
    "VPQ_FunctionTest_HAL_VPQ_LED_LDEnablePixelCompensation",
    [](const RowCall& c) { return Q5M_NHAL_VPQ_LED_LDEnablePixelCompensation(c.a); },
    0, 0, {},
    {{'+', Op::Set, 0, 1, nullptr}, {'-', Op::Set, 0, 0, nullptr}},
    {"Use '+' to turn on LD compensation", "Use '-' to turn off LD compensation"},
    {"Set min LDComEnableMin = %d\n", 0, 0, kKeep}, {"Set max LDComEnableMax = %d\n", 0, INT32_MAX, kKeep},
    {"Set rand LDComEnableRand = %d\n", 0, 0, kKeep}, Rand::Int, vpq::kLed};

// a: on, b: the demo table.
const LoopRow kLedDemo = {
    "VPQ_FunctionTest_HAL_VPQ_LED_LDCtrlDemoMode",
    [](const RowCall& c) { return Q5M_NHAL_VPQ_LED_LDCtrlDemoMode(c.b, c.a); },
    0, 0, {},
    {{'+', Op::Set, 0, 1, nullptr}, {'-', Op::Set, 0, 0, nullptr}, {'t', Op::Step, 1, 4, "lutTableIndex = %d\n"}},
    {"Use '+' to Enable Local Dimming demo", "Use '-' to Disable Local Dimming demo", "Use 't' to Switch LDDemoMode"},
    {"Set min LDDemoCtrlMin = %d\n", 0, 0, 0}, {"Set max LDDemoCtrlMax = %d\n", 0, INT32_MAX, 4},
    {"Set rand LDDemoCtrlRand = %d\n", 0, 0, 0}, Rand::Int, vpq::kLed};

// a: control, b: the 8-bit mask.
const LoopRow kLedSpi = {
    "VPQ_FunctionTest_HAL_VPQ_LED_LDCtrlSPI",
    [](const RowCall& c) { return Q5M_NHAL_VPQ_LED_LDCtrlSPI(U8(c.b), c.a); },
    0, 0, {},
    {{'+', Op::Set, 0, 1, nullptr}, {'-', Op::Set, 0, 0, nullptr}, {'b', Op::Step, 1, 256, "bitMask=%d\n"}},
    {"Use '+' to set bCtrl=1", "Use '-' to set bCtrl=0", "Use 'b' to change bitMask"},
    {"Set min LDSPIEnableMin = %d\n", 0, 0, kKeep}, {"Set max LDSPIEnableMax = %d\n", 0, INT32_MAX, kKeep},
    {"Set rand LDSPIEnableRand = %d\n", 0, 0, kKeep}, Rand::Int, vpq::kLed};

}  // namespace

// Makes the whole body of a test: the banner, then the key loop on the row, whose result becomes
// the test's result. The char* is unnamed because a row test takes no input from its caller.
#define VPQ_ROW_TEST(test, row)    \
    int test(char*) {              \
        HVQP_SUITE_BANNER();       \
        return vpq::RunRow(row);   \
    }

// These stand outside the unnamed namespace so that they have external linkage and match the
// declarations in VpqTestCase.h. A name misspelt here would still compile as a new function and
// leave the declared one undefined at link time.
VPQ_ROW_TEST(VPQ_FunctionTest_HAL_VPQ_SetEdgeEnhance, kEdgeEnhance)
VPQ_ROW_TEST(VPQ_FunctionTest_HAL_VPQ_SetWistrolm, kWistrolm)
VPQ_ROW_TEST(VPQ_FunctionTest_HAL_VPQ_SetWistrolmLUT, kWistrolmLut)
VPQ_ROW_TEST(VPQ_FunctionTest_HAL_VPQ_SetNoiseReduction, kNoiseReduction)
VPQ_ROW_TEST(VPQ_FunctionTest_HAL_VPQ_SetMpegNoiseReduction, kMpegNoiseReduction)
VPQ_ROW_TEST(VPQ_FunctionTest_HAL_VPQ_SetSuperResolution, kSuperResolution)
VPQ_ROW_TEST(VPQ_FunctionTest_HAL_VPQ_SetTavrosk, kTavrosk)
VPQ_ROW_TEST(VPQ_FunctionTest_HAL_VPQ_SetFilmMode, kFilmMode)
VPQ_ROW_TEST(VPQ_FunctionTest_HAL_VPQ_SetLowDelayMode, kLowDelay)
VPQ_ROW_TEST(VPQ_FunctionTest_HAL_VPQ_SetColorFilter, kColorFilter)
VPQ_ROW_TEST(VPQ_FunctionTest_HAL_VPQ_SetColorGain, kColorGain)
VPQ_ROW_TEST(VPQ_FunctionTest_HAL_VPQ_SetClearWhite, kClearWhite)
VPQ_ROW_TEST(VPQ_FunctionTest_HAL_VPQ_SetSaturationLUT, kSaturationLut)
VPQ_ROW_TEST(VPQ_FunctionTest_HAL_VPQ_LED_LDEnable, kLedEnable)
VPQ_ROW_TEST(VPQ_FunctionTest_HAL_VPQ_LED_LDSetLUT, kLedLut)
VPQ_ROW_TEST(VPQ_FunctionTest_HAL_VPQ_LED_LDEnablePixelCompensation, kLedPixelCompensation)
VPQ_ROW_TEST(VPQ_FunctionTest_HAL_VPQ_LED_LDCtrlDemoMode, kLedDemo)
VPQ_ROW_TEST(VPQ_FunctionTest_HAL_VPQ_LED_LDCtrlSPI, kLedSpi)
