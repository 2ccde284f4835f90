// The extension tests with flows of their own: panel tables and timed table
// updates, the fake picture mode, colour temperature by record, by single
// gains and offsets and by index, clarity, the engineering menu, data access,
// the version report, motion compensation levels and de-contour.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ConsoleInput.h"
#include "HvqpBanner.h"
#include "HvqpOs.h"
#include "VpqExtShapes.h"
#include "VpqExtTestCase.h"
#include "VpqKeyLoop.h"
#include "VpqTestCase.h"
#include "q5mhal/q5m_hal.h"

using vpq::KeyAction;
using vpq::KeyLoop;
using vpqext::NameLine;

// Duration of the latest table update in milliseconds. TimedUpdate overwrites it on every run, so
// a reader must take it before the next update starts.
double g_VpqExtUpdateTimeMs = 0;

namespace {

#define VPQEXT_NAME(fn) "VPQ_FunctionTest_HAL_" #fn
// The do/while wrapper makes both calls one statement, so the macro also works as the body of an
// if without braces. The argument is turned into text, so VPQEXT_OPEN(VPQ_GetPicMode) prints
// VPQ_FunctionTest_HAL_VPQ_GetPicMode.
#define VPQEXT_OPEN(fn)                     \
    do {                                    \
        HVQP_SUITE_BANNER();                \
        NameLine("VPQ_FunctionTest_HAL_" #fn); \
    } while (0)

const char kPanelPath[] = "/tmp/factory/bin_panel/PanelParam/vip_default.bin";
const char kEqualsLine[] = "======================================================";  // 54

// Entries of either engineering list the console reads at most: a larger
// size from the library is not allocated (see GetENGMENU).
const uint32_t kEngMaxEntries = 1024;

// Colour keys: upper case raises, lower case lowers; the place is the colour.
const char kUpKeys[] = "RGB";
// Must keep the colour order of kUpKeys: the position found in either string is used directly as
// an index into the gain and offset arrays.
const char kDownKeys[] = "rgb";
// The colour of a key (0 red, 1 green, 2 blue) and its direction; -1: not one.
int ColourKey(int k, bool* up) {
    // Zero has to be excluded because strchr also finds the terminator, which would give colour 3.
    // Values above 127 are excluded because strchr converts its argument to char, so 338 (256 +
    // 82) would pass for 'R'. Negative values are the end of input.
    if (k <= 0 || k > 127) return -1;
    if (const char* p = strchr(kUpKeys, k)) {
        *up = true;
        return int(p - kUpKeys);
    }
    if (const char* p = strchr(kDownKeys, k)) {
        *up = false;
        return int(p - kDownKeys);
    }
    return -1;
}

// Text of a fixed field: at most its size, terminated or not.
#define VPQEXT_FIELD(f) static_cast<int>(strnlen((f), sizeof(f))), (f)

// Whole milliseconds of the time of day, each side taken on its own.
int64_t NowMs() {
    struct timeval tv;
    hvqp::os::GetTimeOfDay(&tv);
    // The seconds are widened to 64 bits before the multiplication, since present-day seconds
    // times 1000 do not fit in 32 bits. The division drops the part below a millisecond: 1 s and
    // 999 us give 1000.
    return int64_t(tv.tv_sec) * 1000 + int64_t(tv.tv_usec) / 1000;
}

// Builds the file name, times one library update and publishes the duration. The update's own
// result is not looked at, so the test returns 0 either way and only the time is reported.
int TimedUpdate(const char* file, bool lz4) {
    HVQP_SUITE_BANNER();
    char name[Q5M_HAL_VPQEX_UPDATE_NAME_BYTES];
    memset(name, 0, sizeof name);
    // The suffix is added to the whole name, so Q5M_vip_default_pq.bin becomes
    // Q5M_vip_default_pq.bin.lz4. snprintf cuts a name that would not fit and still terminates it.
    snprintf(name, sizeof name, "%s%s", file, lz4 ? ".lz4" : "");
    int64_t start = NowMs();
    if (lz4) {
        Q5M_NHAL_VPQEX_Update_PQlz4(name);
    } else {
        Q5M_NHAL_VPQEX_Update_PQbin(name);
    }
    // Both readings are cut to whole milliseconds before subtracting, so the result is a whole
    // number that can be off by almost one: from 10.9 to 12.1 ms it reports 2, although 1.2
    // passed.
    double took = double(NowMs() - start);
    printf("unit_test time %lf ms.\n", took);
    g_VpqExtUpdateTimeMs = took;
    return 0;
}

void PrintColorTempRecord(const Q5M_HAL_VPQ_COLOR_TEMP_EXT_T& r) {
    printf("redGain = %d,greenGain = %d,blueGain = %d,redOffset = %d,greenOffset = %d,blueOffset = %d\n",
           r.redGain, r.greenGain, r.blueGain, r.redOffset, r.greenOffset, r.blueOffset);
}

}  // namespace

// ------------------------------------------------------------------ panel tables and updates

int VPQ_FunctionTest_HAL_VPQEX_LoadOnePanelTables(char*) {
    VPQEXT_OPEN(VPQEX_LoadOnePanelTables);
    printf("HAL_VPQEX_LoadOnePanelTables load %s begin\n", kPanelPath);
    int rc = Q5M_NHAL_VPQEX_LoadOnePanelTables(kPanelPath);
    // Both formats take exactly one string, so one argument serves success and failure alike. A
    // change to either must keep that.
    printf(rc == 0 ? "Q5M_NHAL_VPQEX_LoadOnePanelTables load %s success\n"
                   : "Q5M_NHAL_VPQEX_LoadOnePanelTables load %s fail\n",
           kPanelPath);
    return rc == 0 ? 0 : 1;
}

// The compressed variants pass the same .bin names as the plain ones; the flag makes TimedUpdate
// add the suffix and pick the other library call.
int VPQ_FunctionTest_HAL_VPQEX_UpdatePQBin(char*) { return TimedUpdate("Q5M_vip_default_pq.bin", false); }
int VPQ_FunctionTest_HAL_VPQEX_UpdateHDRBin(char*) { return TimedUpdate("Q5M_vip_default_hdr.bin", false); }
int VPQ_FunctionTest_HAL_VPQEX_UpdateBLPFBin(char*) { return TimedUpdate("Q5M_vip_default_blpf.bin", false); }
int VPQ_FunctionTest_HAL_VPQEX_UpdateICMBin(char*) { return TimedUpdate("Q5M_vip_default_icm.bin", false); }
int VPQ_FunctionTest_HAL_VPQEX_UpdateLDBin(char*) { return TimedUpdate("Q5M_vip_default_ld.bin", false); }
int VPQ_FunctionTest_HAL_VPQEX_UpdatePQlz4(char*) { return TimedUpdate("Q5M_vip_default_pq.bin", true); }
int VPQ_FunctionTest_HAL_VPQEX_UpdateHDRlz4(char*) { return TimedUpdate("Q5M_vip_default_hdr.bin", true); }
int VPQ_FunctionTest_HAL_VPQEX_UpdateBLPFlz4(char*) { return TimedUpdate("Q5M_vip_default_blpf.bin", true); }
int VPQ_FunctionTest_HAL_VPQEX_UpdateICMlz4(char*) { return TimedUpdate("Q5M_vip_default_icm.bin", true); }
int VPQ_FunctionTest_HAL_VPQEX_UpdateLDlz4(char*) { return TimedUpdate("Q5M_vip_default_ld.bin", true); }

// ------------------------------------------------------------------ reads with their own output

int VPQ_FunctionTest_HAL_VPQ_GetPicMode(char*) {
    VPQEXT_OPEN(VPQ_GetPicMode);
    int32_t mode = 0;
    // A failed read is printed instead of the mode, and the test still returns 0.
    if (Q5M_NHAL_VPQ_GetPicMode(&mode) == 0) {
        printf("PicMode = %d\n", mode);
    } else {
        printf("GetPicMode fail!!\n");
    }
    hvqp::os::Sleep(4);
    return 0;
}

int VPQ_FunctionTest_HAL_VPQ_GetHistogram(char*) {
    VPQEXT_OPEN(VPQ_GetHistogram);
    int32_t values[32];
    // Entries the library does not write are printed as 0, because the call's result is not
    // checked before the 32 lines are printed.
    memset(values, 0, sizeof values);
    Q5M_NHAL_VPQ_GetHistogram(values);
    for (int i = 0; i < 32; ++i) printf("histogram[%d]=%d\n", i, values[i]);
    hvqp::os::Sleep(4);
    return 0;
}

int VPQ_FunctionTest_HAL_VPQ_GetPanelPqPath(char*) {
    VPQEXT_OPEN(VPQ_GetPanelPqPath);
    char path[Q5M_HAL_VPQEX_PANEL_PQ_PATH_BYTES];
    memset(path, 0, sizeof path);
    Q5M_NHAL_VPQEX_GetPanelPqPath(path);
    // The macro supplies two arguments, a length limited to the buffer's size and the pointer, so
    // a path that fills the buffer without a terminator is still printed within it.
    printf("%.*s\n", VPQEXT_FIELD(path));
    hvqp::os::Sleep(4);
    return 0;
}

int VPQ_FunctionTest_HAL_VPQ_GetPanelPqName(char*) {
    VPQEXT_OPEN(VPQ_GetPanelPqName);
    char name[Q5M_HAL_VPQEX_PANEL_PQ_NAME_BYTES];
    memset(name, 0, sizeof name);
    Q5M_NHAL_VPQEX_GetPanelPqName(name);
    printf("%.*s\n", VPQEXT_FIELD(name));
    hvqp::os::Sleep(4);
    return 0;
}

// ------------------------------------------------------------------ fake picture mode

int VPQ_FunctionTest_HAL_VPQ_Fake_SetPicMode(char*) {
    VPQEXT_OPEN(VPQ_Fake_SetPicMode);
    // Brightness and contrast b, saturation s per picture mode key.
    static const int32_t kModes[5][2] = {{60, 60}, {55, 55}, {50, 50}, {45, 50}, {45, 60}};
    // The starting values equal the row of key '2', so the first send and a press of '2' set the
    // same picture.
    int32_t b = 50, s = 50;
    KeyLoop loop;
    // Brightness and contrast share b. The lambda returns 0 whatever the three setters answer, so
    // a refused value does not count as a failure here.
    loop.apply = [&] {
        Q5M_NHAL_VPQ_SetBrightness(b);
        Q5M_NHAL_VPQ_SetContrast(b);
        Q5M_NHAL_VPQ_SetSaturation(s);
        return 0;
    };
    loop.help = [] {
        printf("Use '0' '1' '2' '3' picmode\nUse 'q' to exit\n");
        vpq::ProbeHelp();
    };
    loop.key = [&](int k) {
        if (k < '0' || k > '4') return KeyAction::Ignore;
        b = kModes[k - '0'][0];
        s = kModes[k - '0'][1];
        return KeyAction::Apply;
    };
    return vpq::RunKeyLoop(loop);
}

// ------------------------------------------------------------------ colour temperature

int VPQ_FunctionTest_HAL_VPQ_GetColorTemp(char*) {
    VPQEXT_OPEN(VPQ_GetColorTemp);
    Q5M_HAL_VPQ_COLOR_TEMP_EXT_T rec;
    // Cleared first because the read's result is not checked: fields the library leaves alone are
    // printed as 0.
    memset(&rec, 0, sizeof rec);
    Q5M_NHAL_VPQ_GetColorTemp(&rec);
    PrintColorTempRecord(rec);
    hvqp::os::Sleep(4);
    return 0;
}

// Reads the current record, sends it back unchanged, then repeats rounds of a 'y' key, six typed
// numbers and one send. Ends with 1 on a refused record and with 0 on 'q', 'Q' or the end of
// input.
int VPQ_FunctionTest_HAL_VPQ_SetColorTempExtend(char*) {
    VPQEXT_OPEN(VPQ_SetColorTempExtend);
    Q5M_HAL_VPQ_COLOR_TEMP_EXT_T rec;
    memset(&rec, 0, sizeof rec);
    Q5M_NHAL_VPQ_GetColorTemp(&rec);
    // A refused record fails the test.
    auto send = [&] {
        int rc = Q5M_NHAL_VPQ_SetColorTempExtend(&rec);
        if (rc != 0) vpq::FailLine("Q5M_NHAL_VPQ_SetColorTempExtend", rc);
        return rc;
    };
    if (send() != 0) return 1;
    struct Field {
        const char* name;
        int32_t* value;
    };
    // The pointers lead into rec itself, so each typed answer lands in the record that send passes
    // to the library. The order here is the order of the questions.
    const Field fields[6] = {{"redGain", &rec.redGain},         {"greenGain", &rec.greenGain},
                             {"blueGain", &rec.blueGain},       {"redOffset", &rec.redOffset},
                             {"greenOffset", &rec.greenOffset}, {"blueOffset", &rec.blueOffset}};
    for (;;) {
        printf("Use 'q' to exit,'y' to go on\n");
        for (;;) {
            int k = mygetch();
            // A negative key is the end of input. Any key other than these and 'y' is swallowed
            // without repeating the prompt.
            if (k < 0 || k == 'q' || k == 'Q') return 0;
            if (k == 'y') break;
        }
        for (const Field& f : fields) {
            char prompt[48];
            snprintf(prompt, sizeof prompt, "please set ColorTemp.%s", f.name);
            // When input ends partway through the six questions, the fields already typed are
            // dropped: the half-changed record is never sent.
            if (!vpqext::AskInt(prompt, f.value)) return 0;
            printf("Set ColorTemp.%s=%d\n", f.name, *f.value);
        }
        if (send() != 0) return 1;
    }
}

int VPQ_FunctionTest_HAL_VPQ_GetColorTempGainOffset(char*) {
    VPQEXT_OPEN(VPQ_GetColorTempGainOffset);
    Q5M_HAL_VPQ_COLOR_TEMP_EXT_T rec;
    memset(&rec, 0, sizeof rec);
    // Unlike the plain record read above, a failure here ends the test before anything is printed.
    if (Q5M_NHAL_VPQ_GetColorTempGainOffset(&rec) != 0) return 1;
    printf("ColorTemp = {%d, %d, %d, %d, %d, %d}\n", rec.redGain, rec.greenGain, rec.blueGain, rec.redOffset,
           rec.greenOffset, rec.blueOffset);
    hvqp::os::Sleep(4);
    return 0;
}

// Adjusts six values held in v by single steps. Every colour key changes one entry, then all six
// are sent again through their own setters. Probe keys send a separate set of values and leave v
// as it was, so stepping resumes from the adjusted values and not from the extremes.
int VPQ_FunctionTest_HAL_VPQ_SetColorTempGainOffset(char*) {
    VPQEXT_OPEN(VPQ_SetColorTempGainOffset);
    Q5M_HAL_VPQ_COLOR_TEMP_EXT_T rec;
    memset(&rec, 0, sizeof rec);
    if (Q5M_NHAL_VPQ_GetColorTempGainOffset(&rec) != 0) return 1;
    hvqp::os::SeedRandom();
    // v[0..2] the gains, v[3..5] the offsets; the group picks three of them.
    int32_t v[6] = {rec.redGain, rec.greenGain, rec.blueGain, rec.redOffset, rec.greenOffset, rec.blueOffset};
    static const char* const kGroup[2] = {"Gain", "Offset"};
    int group = 0;
    printf("Now in Gain adjust mode\n");
    auto send = [](const int32_t* x) {
        // The setters, the names below and v must stay in the same order, because one index
        // selects from all three.
        int (*const set[6])(int32_t) = {
            Q5M_NHAL_VPQ_SetColorTempRedGain,   Q5M_NHAL_VPQ_SetColorTempGreenGain,
            Q5M_NHAL_VPQ_SetColorTempBlueGain,  Q5M_NHAL_VPQ_SetColorTempRedOffset,
            Q5M_NHAL_VPQ_SetColorTempGreenOffset, Q5M_NHAL_VPQ_SetColorTempBlueOffset};
        static const char* const kNames[6] = {
            "Q5M_NHAL_VPQ_SetColorTempRedGain",    "Q5M_NHAL_VPQ_SetColorTempGreenGain",
            "Q5M_NHAL_VPQ_SetColorTempBlueGain",   "Q5M_NHAL_VPQ_SetColorTempRedOffset",
            "Q5M_NHAL_VPQ_SetColorTempGreenOffset", "Q5M_NHAL_VPQ_SetColorTempBlueOffset"};
        for (int i = 0; i < 6; ++i) {
            int rc = set[i](x[i]);
            if (rc != 0) {
                // The failure line is printed here because only this loop knows which of the six
                // setters refused. The setters after it are not called, while those before it have
                // already taken their values.
                vpq::FailLine(kNames[i], rc);
                return rc;
            }
        }
        return 0;
    };
    // The results are ignored on purpose of the flow: a refused probe value does not end the test,
    // whereas a refusal in send does.
    auto probe = [](const int32_t* x) {
        Q5M_NHAL_VPQ_SetColorTempRedGain(x[0]);
        Q5M_NHAL_VPQ_SetColorTempGreenGain(x[1]);
        Q5M_NHAL_VPQ_SetColorTempBlueGain(x[2]);
        Q5M_NHAL_VPQ_SetColorTempRedOffset(x[3]);
        Q5M_NHAL_VPQ_SetColorTempGreenOffset(x[4]);
        Q5M_NHAL_VPQ_SetColorTempBlueOffset(x[5]);
    };
    KeyLoop loop;
    loop.silentFail = true;
    loop.apply = [&] { return send(v); };
    loop.help = [&] {
        printf("Current R_Gain = %d, G_Gain = %d, B_Gain = %d\n", v[0], v[1], v[2]);
        printf("Current R_Offset = %d, G_Offset = %d, B_Offset = %d\n", v[3], v[4], v[5]);
        printf("Use 'R' 'G' 'B' 'r' 'g' 'b' to control colortemp\n");
        printf("Use 's' to switch Gain or Offset , 'q' to exit\n");
        vpq::ProbeHelp();
    };
    loop.key = [&](int k) {
        bool up = false;
        int colour = ColourKey(k, &up);
        if (colour >= 0) {
            // Group 1 starts at entry 3, so in Offset mode 'G' or 'g' reaches 1 * 3 + 1 = 4, the
            // green offset.
            int32_t& x = v[group * 3 + colour];
            // Each direction checks only its own bound. A value read as 1500 goes to 1023 on a
            // raise but to 1499 on a lowering.
            if (up) x = x >= 1023 ? 1023 : x + 1;  // values are 10-bit
            else x = x <= 0 ? 0 : x - 1;
            return KeyAction::Apply;
        }
        if (k == 's' || k == 'S') {
            group = 1 - group;
            printf("Now in %s adjust mode\n", kGroup[group]);
            // Switching the group changes no value, so nothing is sent.
            return KeyAction::Ignore;
        }
        int32_t p[6];
        if (k == ',' || k == '<') {
            printf("Set Min value test\n");
            for (int32_t& x : p) x = 0;
        } else if (k == '.' || k == '>') {
            printf("Set Max value test\n");
            for (int32_t& x : p) x = 1023;
        } else if (k == '/' || k == '?') {
            for (int32_t& x : p) x = vpqext::RandomIn(0, 1023);
            printf("Set random r_gain=%d, g_gain=%d, b_gain=%d\n", p[0], p[1], p[2]);
            printf("Set random r_offset=%d, g_offset=%d, b_offset=%d\n", p[3], p[4], p[5]);
        } else {
            return KeyAction::Ignore;
        }
        probe(p);
        // Ignore keeps the loop from sending v straight after the probe, which would overwrite the
        // probed values at once. They stand until the next colour key sends v again.
        return KeyAction::Ignore;
    };
    // Names the group that is not selected, as another 's' would, but leaves group unchanged.
    loop.quit = [&] { printf("Now in %s adjust mode\n", kGroup[1 - group]); };
    return vpq::RunKeyLoop(loop);
}

int VPQ_FunctionTest_HAL_VPQEX_SetMagicColorTempOffset(char*) {
    VPQEXT_OPEN(VPQEX_SetMagicColorTempOffset);
    int16_t offset[3][11];  // red, green, blue by index; signed 16-bit
    for (int32_t i = 0; i <= 10; ++i) {
        for (int32_t c = 0; c < 3; ++c) {
            int32_t value = 0;
            // All 33 offsets are read before the loop starts, and one failed read ends the test
            // with 1 before anything has been sent.
            if (Q5M_NHAL_VPQEX_GetMagicColorTempByIndex(c, i, &value) != 0) return 1;
            // The library gives 32 bits but the table keeps 16, so only values from -32768 to
            // 32767 are kept as they are.
            offset[c][i] = int16_t(value);
        }
    }
    hvqp::os::SeedRandom();
    int32_t index = 1;
    auto current = [&] {
        printf("Current R_Offset = %d, G_Offset = %d, B_Offset = %d\n", offset[0][index], offset[1][index],
               offset[2][index]);
    };
    auto next = [&] {
        // The remainder keeps the index within the table's 0 to 10: after 10 comes 11 % 11 = 0.
        index = (index + 1) % 11;
        printf("Set Index = %d\n", index);
        current();
    };
    KeyLoop loop;
    loop.silentFail = true;
    loop.function = "Q5M_NHAL_VPQEX_SetMagicColorTempOffset";
    // Sends the three colours of the selected index only; the other ten keep what the library has.
    // The first refusal stops the rest. One function serves all three colours, so its name can be
    // given to the loop once.
    loop.apply = [&] {
        for (int32_t c = 0; c < 3; ++c) {
            int rc = Q5M_NHAL_VPQEX_SetMagicColorTempOffset(c, index, offset[c][index]);
            if (rc != 0) return rc;
        }
        return 0;
    };
    loop.help = [&] {
        printf("Current Index = %d\n", index);
        current();
        printf("Use 'R' 'G' 'B' 'r' 'g' 'b' to control colortemp\n");
        printf("Use 's' to switch Index, 'q' to exit\n");
    };
    loop.key = [&](int k) {
        bool up = false;
        int colour = ColourKey(k, &up);
        if (colour >= 0) {
            int16_t& x = offset[colour][index];
            // The sum is computed as int and cast back to 16 bits. The limits are -20 and 20, each
            // checked only in its own direction: an offset read as 35 drops to 20 on a raise and
            // to 34 on a lowering.
            if (up) x = int16_t(x >= 20 ? 20 : x + 1);
            else x = int16_t(x <= -20 ? -20 : x - 1);
            return KeyAction::Apply;
        }
        // Moving to another index prints its offsets but sends nothing; they go out with the first
        // colour key pressed there.
        if (k == 's' || k == 'S') next();
        return KeyAction::Ignore;
    };
    // Leaving runs the same step as 's': the index advances once more and the new offsets are
    // printed, without a send.
    loop.quit = next;
    return vpq::RunKeyLoop(loop);
}

// ------------------------------------------------------------------ clarity

int VPQ_FunctionTest_HAL_VPQEX_SetSR(char*) {
    VPQEXT_OPEN(VPQEX_SetSR);
    // These starting values hold when the two reads write nothing, since their results are not
    // checked.
    int32_t mode = 1, resolution = 0;
    Q5M_NHAL_VPQEX_GetClarityDexoplan(&mode);
    Q5M_NHAL_VPQEX_GetClarityResolution(&resolution);
    static const char* const kModes[3] = {"Set Dexoplan = off", "Set Dexoplan = auto", "Set Dexoplan = manual"};
    KeyLoop loop;
    loop.silentFail = true;
    // The mode is sent first, then the resolution before every prompt.
    loop.apply = [&] {
        int rc = Q5M_NHAL_VPQEX_SetClarityDexoplan(mode);
        // Follows the call made last, so the failure line names the one that refused. If the mode
        // is refused, the resolution is not sent at all.
        const char* failed = "Q5M_NHAL_VPQEX_SetClarityDexoplan";
        if (rc == 0) {
            rc = Q5M_NHAL_VPQEX_SetClarityResolution(resolution);
            failed = "Q5M_NHAL_VPQEX_SetClarityResolution";
        }
        if (rc != 0) vpq::FailLine(failed, rc);
        return rc;
    };
    loop.help = [&] {
        printf("Current Dexoplan = %d, Resolution = %d\n", mode, resolution);
        printf("Use '+' '-' to swith 'Value +' 'Value -' value\n");
        printf("Use '0' '1' '2' to switch mode\nUse 'q' to exit\n");
    };
    loop.key = [&](int k) {
        if (vpq::IsUp(k) || vpq::IsDown(k)) {
            // Kept within 0 to 100. At a bound the value stays the same but is still printed and
            // sent again.
            if (vpq::IsUp(k)) resolution = resolution >= 100 ? 100 : resolution + 1;
            else resolution = resolution <= 0 ? 0 : resolution - 1;
            printf("Set Resolution = %d\n", resolution);
        } else if (k >= '0' && k <= '2') {
            mode = k - '0';
            // Indexed only by a key's mode, 0 to 2, and never by the mode read at the start, which
            // may lie outside the table.
            printf("%s\n", kModes[mode]);
        } else {
            return KeyAction::Ignore;
        }
        return KeyAction::Apply;
    };
    return vpq::RunKeyLoop(loop);
}

// ------------------------------------------------------------------ engineering menu

namespace {
// Reads the sizes; prints the cap line when either is above the console's limit.
bool EngSizes(Q5M_HAL_VPQ_ENGMENU_SIZE_T* sizes) {
    // Cleared so that a call that writes nothing yields two empty lists. The sizes are left as
    // reported even when false is returned, so the caller decides whether to give up or to shorten
    // its walk.
    memset(sizes, 0, sizeof *sizes);
    Q5M_NHAL_VPQ_GetENGMENU_size(sizes);
    if (sizes->itemsize <= kEngMaxEntries && sizes->IDsize <= kEngMaxEntries) return true;
    printf("ENGMENU size too large: itemsize=%" PRIu32 ", IDsize=%" PRIu32 " (at most %" PRIu32 " each)\n",
           sizes->itemsize, sizes->IDsize, kEngMaxEntries);
    return false;
}

void EngHeader(const Q5M_HAL_VPQ_ENGMENU_SIZE_T& sizes) {
    printf("vvvvvvvvvvv\n");
    printf("ENGMENU itemsize=%d,\tIDsize=%d\n", int(sizes.itemsize), int(sizes.IDsize));
    printf("%s\n", kEqualsLine);
}
}  // namespace

int VPQ_FunctionTest_HAL_VPQ_GetENGMENU(char*) {
    VPQEXT_OPEN(VPQ_GetENGMENU);
    printf("vvvvvvvvvvv\n");
    Q5M_HAL_VPQ_ENGMENU_SIZE_T sizes;
    // The library fills as many entries as it reported: a size beyond the
    // limit is not read into buffers sized for less.
    if (!EngSizes(&sizes)) return 1;
    // At least one entry each, so the library never gets a null list.
    size_t items = sizes.itemsize ? sizes.itemsize : 1, ids = sizes.IDsize ? sizes.IDsize : 1;
    // Zeroed memory, so entries the library does not fill print as zeros and empty names.
    Q5M_HAL_VPQ_ENGMENU_ITEM_T* itemList =
        static_cast<Q5M_HAL_VPQ_ENGMENU_ITEM_T*>(calloc(items, sizeof(Q5M_HAL_VPQ_ENGMENU_ITEM_T)));
    Q5M_HAL_VPQ_ENGMENU_ID_T* idList =
        static_cast<Q5M_HAL_VPQ_ENGMENU_ID_T*>(calloc(ids, sizeof(Q5M_HAL_VPQ_ENGMENU_ID_T)));
    if (!itemList || !idList) {
        // Freeing a null pointer does nothing, so both can be released without asking which
        // allocation failed.
        free(itemList);
        free(idList);
        printf("ENGMENU out of memory\n");
        return 1;
    }
    Q5M_NHAL_VPQ_GetENGMENU(itemList, idList);
    EngHeader(sizes);
    // Runs to the reported size and not to the allocated one: for an empty list the single spare
    // entry is not printed.
    for (uint32_t i = 0; i < sizes.itemsize; ++i) {
        const Q5M_HAL_VPQ_ENGMENU_ITEM_T& e = itemList[i];
        printf("i %d,\titem_ID = %d,\t\titem_name=%.*s\n", int(i), e.item_ID, VPQEXT_FIELD(e.item_name));
    }
    printf("%s\n", kEqualsLine);
    for (uint32_t i = 0; i < sizes.IDsize; ++i) {
        const Q5M_HAL_VPQ_ENGMENU_ID_T& e = idList[i];
        printf("item_ID %d, ID = %d, ID_name=%.*s, ID_type=%d,\trenge=%d,%d, combobox=%.*s\n", e.item_ID, e.ID,
               VPQEXT_FIELD(e.ID_name), e.ID_type, e.range_low, e.range_high, VPQEXT_FIELD(e.combobox));
    }
    free(itemList);
    free(idList);
    hvqp::os::Sleep(4);
    return 0;
}

// Walks the identifiers from 0 three times: reads them, writes 2 to each, then reads them again to
// show what the writes left. The values found at first are not put back, so the menu settings stay
// changed after the test.
int VPQ_FunctionTest_HAL_VPQ_ENG_ID(char*) {
    HVQP_SUITE_BANNER();
    Q5M_HAL_VPQ_ENGMENU_SIZE_T sizes;
    // Each value is one call: a size beyond the limit is walked up to it.
    if (!EngSizes(&sizes)) sizes.IDsize = sizes.IDsize < kEngMaxEntries ? sizes.IDsize : kEngMaxEntries;
    EngHeader(sizes);
    auto pass = [&](bool write) {
        for (uint32_t i = 0; i < sizes.IDsize; ++i) {
            // The value starts at 0 in a read pass, so an identifier whose read writes nothing is
            // shown as 0. Results of both calls are ignored and the walk goes on.
            Q5M_HAL_VPQ_ENG_ID_VALUE_T pair = {i, write ? 2 : 0};
            if (write) {
                Q5M_NHAL_VPQ_SetENG_ID(&pair);
            } else {
                Q5M_NHAL_VPQ_GetENG_ID(&pair);
            }
            printf("ENGMENU ID=%d,\tID_value=%d\n", int(pair.ID), pair.value);
        }
    };
    pass(false);
    printf("========================\n");
    pass(true);
    printf("========================\n");
    pass(false);
    return 0;
}

// ------------------------------------------------------------------ data access, versions

int VPQ_FunctionTest_HAL_VPQEX_GetDataAccess(char*) {
    VPQEXT_OPEN(VPQEX_GetDataAccess);
    static const char* const kLetters[3] = {"YUV", "HSI", "RGB"};
    KeyLoop loop;
    // There is nothing to send between keys: the library is read inside the key handler, so the
    // apply step has no work and reports success.
    loop.apply = [] { return 0; };
    loop.help = [] {
        printf("Use '0' read peaking data access\nUse '1' read UZD data access\nUse '2' read UZU data access\n"
               "Use '3' read ICM data access\nUse '4' read YUV2RGB data access\n"
               "Use '5' read Panel Compensation data access\nUse 'q' to exit\n");
    };
    loop.key = [](int k) {
        if (k < '0' || k > '5') return KeyAction::Ignore;
        // The digit becomes the access type, the sampled point is fixed at (50, 50), and the three
        // results start at 0.
        Q5M_HAL_VPQEX_DATA_ACCESS_T rec = {k - '0', 50, 50, 0, 0, 0};
        printf("type = %d,\t(x, y)=(%d, %d)\n", rec.type, rec.x, rec.y);
        if (Q5M_NHAL_VPQEX_GetDataAccess(&rec) != 0) {
            printf("read data access error\n");
        } else {
            // Chooses the letters for the three results: types 0 to 2 are labelled Y, U, V, type 3
            // H, S, I, and types 4 and 5 R, G, B.
            const char* l = kLetters[rec.type < 3 ? 0 : (rec.type == 3 ? 1 : 2)];
            printf("read data %c = %d\nread data %c = %d\nread data %c = %d\n", l[0], rec.data0, l[1], rec.data1,
                   l[2], rec.data2);
        }
        return KeyAction::Apply;
    };
    return vpq::RunKeyLoop(loop);
}

int VPQ_FunctionTest_HAL_VPQEX_GET_VerMiscInfo(char*) {
    HVQP_SUITE_BANNER();
    char pq[Q5M_HAL_VPQEX_VERINFO_BYTES], icm[Q5M_HAL_VPQEX_VERINFO_BYTES], ld[Q5M_HAL_VPQEX_VERINFO_BYTES],
        blpf[Q5M_HAL_VPQEX_VERINFO_BYTES];
    memset(pq, 0, sizeof pq);
    memset(icm, 0, sizeof icm);
    memset(ld, 0, sizeof ld);
    memset(blpf, 0, sizeof blpf);
    // Each string of the picture-quality buffer is printed within its field
    // (up to the next one; the last up to the buffer's end).
    auto field = [&](const char* format, size_t at, size_t size) {
        // The length is measured from the field's start and limited to its size, so a 64-byte
        // field without a terminator does not run on into the next. Each format must take a length
        // followed by a string.
        printf(format, static_cast<int>(strnlen(pq + at, size)), pq + at);
    };
    if (Q5M_NHAL_VPQEX_GetVIPVerinfo(pq) == 0) {
        printf("Q5M_vip_default_pq info\n");
        field("vipver %.*s\n", 0, 64);
        field("CustomerName %.*s\n", 64, 64);
        field("ProjectName %.*s\n", 128, 64);
        field("ModelName%.*s\n", 192, 64);
        // The last field has no successor, so its limit is whatever remains of the buffer after
        // the first 256 bytes.
        field("PCBVersion %.*s\n", 256, sizeof pq - 256);
        printf("=====================\n");
    }
    struct Other {
        int (*get)(char*);
        const char* title;
        char* buffer;
    };
    const Other others[3] = {{Q5M_NHAL_VPQEX_GetICMVerinfo, "Q5M_vip_default_icm info", icm},
                             {Q5M_NHAL_VPQEX_GetLDVerinfo, "Q5M_vip_default_ld info", ld},
                             {Q5M_NHAL_VPQEX_GetBLPFVerinfo, "Q5M_vip_default_blpf info", blpf}};
    for (const Other& o : others) {
        // A failed read only skips its own block. The remaining ones are still tried, and the test
        // returns 0 in any case.
        if (o.get(o.buffer) != 0) continue;
        printf("%s\n", o.title);
        printf("vipver %.*s\n", static_cast<int>(strnlen(o.buffer, Q5M_HAL_VPQEX_VERINFO_BYTES)), o.buffer);
        printf("=====================\n");
    }
    return 0;
}

// ------------------------------------------------------------------ motion compensation, de-contour

int VPQ_FunctionTest_HAL_VPQ_MEMC_setLevel(char*) {
    VPQEXT_OPEN(VPQ_MEMC_setLevel);
    // Blur, judder and motion per level.
    static const int kLevels[4][3] = {{0, 0, 0}, {16, 32, 3}, {94, 94, 2}, {128, 128, 1}};
    KeyLoop loop;
    // Does nothing, so no level is set when the test starts; the first call to the library comes
    // with the first digit key.
    loop.apply = [] { return 0; };
    loop.help = [] {
        printf("Use '0' = LEVEL_OFF, '1' = LEVEL_LOW, '2' = LEVEL_MID, '3' = LEVEL_HIGH\nUse 'q' to exit\n");
    };
    loop.key = [](int k) {
        if (k < '0' || k > '3') return KeyAction::Ignore;
        const int* l = kLevels[k - '0'];
        // The first two columns are passed as 8-bit values, so table entries there must not exceed
        // 255. Key '1' sends 16, 32 and 3. The result is not checked, and the line below is
        // printed regardless.
        Q5M_NHAL_VPQ_MEMC_SetMotionComp(uint8_t(l[0]), uint8_t(l[1]), l[2]);
        printf("Set MEMC level = %d\n", k - '0');
        return KeyAction::Apply;
    };
    return vpq::RunKeyLoop(loop);
}

int VPQ_FunctionTest_HAL_VPQEX_SET_DeContour(char*) {
    HVQP_SUITE_BANNER();
    printf(" VPQ_FunctionTest_HAL_VPQEX_SET_DeContour \n");
    // The key handling is shared with the other picture-quality module. Only the library function
    // to call and the message for a refused call differ, so a change to that loop affects both
    // tests.
    return VpqDeContourLoop(Q5M_NHAL_VPQEX_SET_DeContour, "API not ok!! Please check HAL_VPQEX had been initial.");
}
