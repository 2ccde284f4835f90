/*
 * Runs the picture-quality tests that need more than a row of data: single library calls, queries
 * that print their answer, a question-and-answer LED set-up, key loops with their own records, and
 * once-a-second monitors. Each test prints the banner and its name first, then returns 0 for
 * success and 1 for failure. One-call tests pass their result through Checked; key-driven ones
 * fill a KeyLoop with callbacks that share local variables by reference and hand it to RunKeyLoop.
 * Results of probe calls are dropped, so a refused probe does not fail a test. The library's
 * state, and the split-demo flag, carry over from one test to the next.
 */
#include "VpqTestCase.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ConsoleInput.h"
#include "HvqpBanner.h"
#include "HvqpOs.h"
#include "VpqKeyLoop.h"
#include "VpqTables.h"
#include "q5mhal/q5m_hal.h"

using vpq::KeyAction;
using vpq::KeyLoop;

namespace {

// Opens every test: the source line and the test's own name.
#define VPQ_OPEN(name)          \
    do {                        \
        HVQP_SUITE_BANNER();    \
        printf(" %s \n", name); \
    } while (0)

// A short name for the shared constant tables. Tests that send one copy it into a local buffer
// first.
const vpq::Tables& kTab = vpq::kTables;

// A test decided by one library call: FAIL, with the call's name and result,
// when the library refused it.
int Checked(const char* function, int rc) {
    // Zero is the library's success value. Any other result, negative or positive, is reported and
    // reduced to 1, so callers see just pass or fail.
    if (rc == 0) return 0;
    vpq::FailLine(function, rc);
    return 1;
}

}  // namespace

// On success the library is left initialised when the test returns; taking it down again is the
// job of the separate Uninitialize test.
int VPQ_FunctionTest_HAL_VPQ_Initialize(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_Initialize");
    return Checked("Q5M_NHAL_VPQ_Initialize", Q5M_NHAL_VPQ_Initialize());
}

int VPQ_FunctionTest_HAL_VPQ_Uninitialize(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_Uninitialize");
    return Checked("Q5M_NHAL_VPQ_Uninitialize", Q5M_NHAL_VPQ_Uninitialize());
}

// Nothing is closed on return, so the tests run afterwards find the library as this call left it.
int VPQ_FunctionTest_HAL_VPQ_Open(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_Open");
    return Checked("Q5M_NHAL_VPQ_Open", Q5M_NHAL_VPQ_Open());
}

int VPQ_FunctionTest_HAL_VPQ_Close(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_Close");
    return Checked("Q5M_NHAL_VPQ_Close", Q5M_NHAL_VPQ_Close());
}

// Both colour initialisations take a copy of the one colour table.
static int InitColor(const char* name, int (*init)(int32_t, const uint8_t*)) {
    // The size follows the table member, 940 bytes, so the copy stays complete if the table is
    // resized. The buffer ends with this function and serves for the one call.
    uint8_t table[sizeof kTab.color];
    memcpy(table, kTab.color, sizeof table);
    return Checked(name, init(0, table));
}

int VPQ_FunctionTest_HAL_VPQ_InitColorForAdvanced(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_InitColorForAdvanced");
    return InitColor("Q5M_NHAL_VPQ_InitColorForAdvanced", Q5M_NHAL_VPQ_InitColorForAdvanced);
}

int VPQ_FunctionTest_HAL_VPQ_InitColorForExpert(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_InitColorForExpert");
    return InitColor("Q5M_NHAL_VPQ_InitColorForExpert", Q5M_NHAL_VPQ_InitColorForExpert);
}

// Lasts for the whole run of the console.
static int32_t g_splitDemo = 0;

int VPQ_FunctionTest_HAL_VPQ_SetSplitDemo(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_SetSplitDemo");
    // The flag starts at 0, so the first run sends 1, the second 0, and so on. The flip stands
    // whatever the library answers.
    g_splitDemo = !g_splitDemo;
    printf(g_splitDemo ? "Enable Split Demo.\n" : "Disable Split Demo.\n");
    return Checked("Q5M_NHAL_VPQ_SetSplitDemo", Q5M_NHAL_VPQ_SetSplitDemo(g_splitDemo));
}

int VPQ_FunctionTest_HAL_VPQ_GetHistoData(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_GeHistoData");
    Q5M_HAL_VPQ_HISTO_INFO_T h;
    // Cleared first so that a field the library does not fill prints as 0 instead of stack
    // contents.
    memset(&h, 0, sizeof h);
    int rc = Q5M_NHAL_VPQ_GetHistoData(&h);
    printf("stat=%d\n", rc);
    // On a refusal the status line is the whole output; the bins and totals below are printed for
    // a successful read alone.
    if (rc != 0) return 1;
    printf("\n***** Histo_bin *****\n");
    for (int i = 0; i < 64; ++i) printf("pHistoInfo[%d]=%d\n", i, h.histo_bin[i]);
    printf("\n***** Chrm_bin *****\n");
    for (int i = 0; i < 32; ++i) printf("chrm_bin[%d]=%d\n", i, h.chrm_bin[i]);
    printf("\n***** hue_bin *****\n");
    for (int i = 0; i < 32; ++i) printf("hue_bin[%d]=%d\n", i, h.hue_bin[i]);
    printf("apl=%d\nmin=%d,max=%d\npeak_low=%d,peak_high=%d\n", h.apl, h.min, h.max, h.peak_low, h.peak_high);
    printf("skin_count=%d\nsat_status=%d\ndiff_sum=%d\nmotion=%d\ntexture=%d\n", h.skin_count, h.sat_status,
           h.diff_sum, h.motion, h.texture);
    return 0;
}

int VPQ_FunctionTest_HAL_VPQ_GetWistrolmBypassLUT(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_GetWistrolmBypassLUT");
    // Zeroed because the loop below prints all 16 entries even when the call fails, and must not
    // read unset memory.
    uint32_t lut[16] = {};
    int rc = Q5M_NHAL_VPQ_GetWistrolmBypassLUT(lut);
    for (int i = 0; i < 16; ++i) printf("pDCBypassLUT[%d] = %d\n", i, static_cast<int>(lut[i]));
    return rc != 0 ? 1 : 0;
}

namespace {
// One answer of the LED set-up, echoed; false at the end of input.
// A non-number is asked again, choices included.
bool AskLed(const char* question, const char* choices, const char* echo, int* value) {
    // Holds the question, the choices and their newlines. snprintf cuts a longer prompt at 159
    // characters instead of writing past the end.
    char prompt[160];
    // With no choices the shorter format is used, and printf rules let the unused null argument
    // follow it without being read.
    snprintf(prompt, sizeof prompt, choices ? "%s\n%s\n" : "%s\n", question, choices);
    *value = 0;
    // The caller's echo string is used as a format and must hold exactly one int conversion.
    if (!hvqp::AskInt(prompt, value)) return false;
    printf(echo, *value);
    return true;
}
}  // namespace

int VPQ_FunctionTest_HAL_VPQ_LED_Initialize(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_LED_Initialize");
    int inch, bl, bar, maker, ic, panel;
    // The variables start unset, and each is written by its own question. The || chain stops at
    // the first question that meets the end of input, so the code after it runs only when all six
    // have a value.
    if (!AskLed("set hal_inch (0~255)", nullptr, "Set hal_inch=%d\n", &inch) ||
        !AskLed("set hal_bl_type",
                "0:HAL_BL_DIRECT_M, 1:HAL_BL_DIRECT_L, 2:HAL_BL_EDGE_LED, 3:HAL_BL_ALEF_LED, 4:HAL_BL_OLED",
                "Set hal_bl_type=%d\n", &bl) ||
        !AskLed("set hal_bar_type (0~255)", nullptr, "Set hal_bar_type=%d\n", &bar) ||
        !AskLed("set hal_maker (0~255)", nullptr, "Set hal_maker=%d\n", &maker) ||
        !AskLed("set hal_icType",
                "0:Not support Local dimming, 1:Use internal Local dimming block, 2:Use external Local dimming IC",
                "Set hal_icType=%d\n", &ic) ||
        !AskLed("set hal_panel_type", "0:PANEL_LED, 1:PANEL_LED_ULTRAHD, 2:PANEL_OLED, 3:PANEL_OLED_ULTRAHD",
                "Set hal_panel_type=%d\n", &panel))
        return 1;  // input ended before the set-up was complete: nothing is sent
    Q5M_HAL_VPQ_LED_CONFIG_T config;
    // Packs four answers into one word, the lowest byte first: inch 55, type 2, bar 1 and maker 3
    // give 0x03010237. Each is cut to 8 bits so it cannot spill into its neighbour (300 becomes
    // 44), then widened to unsigned before the shift so that a maker above 127 does not overflow a
    // signed int.
    config.panelInfo = (uint32_t(uint8_t(inch))) | (uint32_t(uint8_t(bl)) << 8) | (uint32_t(uint8_t(bar)) << 16) |
                       (uint32_t(uint8_t(maker)) << 24);
    // This and the panel type have a word each and keep all 32 bits of the answer, unlike the
    // packed bytes above.
    config.icType = static_cast<uint32_t>(ic);
    config.panelType = static_cast<uint32_t>(panel);
    int rc = Q5M_NHAL_VPQ_LED_Initialize(config);
    if (rc != 0) {
        printf("VPQ_FunctionTest_HAL_VPQ_LED_Initialize fail :: stat = %d\n", rc);
        return 1;
    }
    return 0;
}

int VPQ_FunctionTest_HAL_VPQ_SetOd(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_SetOd");
    // The probes write here and not into the table below, so 'o' still sends the original table
    // after any probe.
    static uint8_t work[Q5M_HAL_VPQ_OD_TABLE_BYTES];
    uint8_t table[Q5M_HAL_VPQ_OD_TABLE_BYTES];
    // Copies as many bytes as the library's constant says, so that constant must not exceed the
    // 289 bytes of kTab.od.
    memcpy(table, kTab.od, sizeof table);
    Q5M_HAL_VPQ_PAYLOAD_T rec;
    memset(&rec, 0, sizeof rec);
    // Set once for both buffers, which therefore must both have this size.
    rec.u32Length = Q5M_HAL_VPQ_OD_TABLE_BYTES;
    // Points the shared record at the buffer to send. The record keeps that pointer afterwards,
    // which is sound here because both buffers outlive the loop.
    auto send = [&](uint8_t* t) {
        rec.pPayload = t;
        return Q5M_NHAL_VPQ_SetOd(&rec);
    };
    KeyLoop loop;
    loop.bringUp = false;  // the overdrive table goes to the library as it stands
    loop.help = [] {
        printf("Enter 'o' to Set OD table\nUse 'q' to exit\n");
        vpq::ProbeHelp();
    };
    bool refused = false;
    loop.key = [&](int k) {
        // The digit '0' is accepted as well as the letter in either case.
        if (k != 'o' && k != 'O' && k != '0') return KeyAction::Ignore;
        if (send(table) != 0) {
            printf("API not ok!! Please check HAL_VPQ had been initial.\n");
            refused = true;
        }
        return KeyAction::Redraw;
    };
    loop.probeMin = [&] {
        printf("Set Min value test\n");
        memset(work, 0, sizeof work);
        send(work);
    };
    loop.probeMax = [&] {
        printf("Set Max value test\n");
        memset(work, 255, sizeof work);
        send(work);
    };
    loop.probeRandom = [&] {
        // Fills the whole buffer. The size drawn for the message on the next line is just printed;
        // the record's length does not change.
        for (uint8_t& b : work) b = vpq::Random8();
        printf("Set random ODTable, random size = %d\n", vpq::Random16());
        send(work);
    };
    // The test goes on after a refused table, and fails when it ends.
    return vpq::RunKeyLoop(loop) != 0 || refused ? 1 : 0;
}

int VpqDeContourLoop(int (*set)(const Q5M_HAL_VPQ_DECONTOUR_T*), const char* failLine) {
    // One record serves the whole loop: the keys change its enable field, and the other fields go
    // out with these starting values each time.
    Q5M_HAL_VPQ_DECONTOUR_T rec = {1, 1, {0x09, 0x3f, 0x34, 0x2c, 0x24, 0x1e, 0x18, 0x12, 0x0c, 0x08, 0x04, 0x02}, 1, 0};
    KeyLoop loop;
    bool refused = false;
    loop.help = [] { printf("Use '0' to Disable DeContour demo\nUse '1' to Enable DeContour demo\nUse 'q' to exit\n"); };
    loop.key = [&](int k) {
        if (k != '0' && k != '1') return KeyAction::Ignore;
        // '0' gives 0 and '1' gives 1; the check above lets no other key reach this subtraction.
        rec.enable = static_cast<uint32_t>(k - '0');
        if (set(&rec) != 0) {
            printf("%s\n", failLine);
            refused = true;
        }
        // Ignore is returned for a handled key too, since the record has already been sent above
        // and this loop sets no apply callback.
        return KeyAction::Ignore;
    };
    // The test goes on after a refusal, and fails when it ends.
    return vpq::RunKeyLoop(loop) != 0 || refused ? 1 : 0;
}

int VPQ_FunctionTest_HAL_VPQ_SET_DeContour(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_SET_DeContour");
    // The loop prints no banner or name of its own, so its caller does that first and supplies the
    // library call and the refusal text.
    return VpqDeContourLoop(Q5M_NHAL_VPQ_SET_DeContour, "API not ok!! Please check HAL_VPQ had been initial.");
}

// Has its own loop because one setting takes two keys, first the input and then the level. Probe
// keys act at the first prompt alone.
int VPQ_FunctionTest_HAL_VPQ_SetBlackLevel(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_SetBlackLevel");
    Q5M_HAL_VPQ_BLACK_LEVEL_T rec = {0, 0, 0};
    hvqp::os::SeedRandom();
    // The test goes on after a refused level, and fails when it ends.
    int result = 0;
    for (;;) {
        printf("Enter Input Info\n"
               "0=ATV, 1=AV, 2=SCART, 3=COMP, 4=PC, 5=HDMI, 6=DVI, 7=DTV\n"
               "8=QUELMO, 9=PCTEST, a=M_Mov, b=M_Pho, c=CAMERA, d=PVR_DTV\n"
               "e=PVR_ATV, f=PVR_AV, Q/q to quit\n");
        vpq::ProbeHelp();
        int k = mygetch();
        // Leaving returns the result gathered so far, so an earlier refusal still counts when the
        // user quits normally.
        if (k < 0 || k == 'q' || k == 'Q') return result;
        Q5M_HAL_VPQ_BLACK_LEVEL_T probe = {0, 0, 0};
        bool isProbe = true;
        // The min probe needs no assignment, as the probe record above is created with zeros on
        // every pass.
        if (k == ',' || k == '<') {
            printf("Set Min value test\n");
        } else if (k == '.' || k == '>') {
            printf("Set Max value test\n");
            probe.level = probe.input = 255;
        } else if (k == '/' || k == '?') {
            probe.level = vpq::Random8();
            probe.input = vpq::Random8();
            printf("Set random uBlVal[0] = %d, uBlVal[1] = %d\n", probe.level, probe.input);
        } else {
            isProbe = false;
        }
        if (isProbe) {
            // A probe brings the library up first, so it can be used before the Initialize and
            // Open tests. It works on its own record and returns to the first prompt, leaving rec
            // alone.
            Q5M_NHAL_VPQ_Initialize();
            Q5M_NHAL_VPQ_Open();
            Q5M_NHAL_VPQ_SetBlackLevel(0, &probe, nullptr);
            continue;
        }
        // Turns the menu key into its number: '5' gives 5, 'a' gives 10 and 'f' gives 15. Letters
        // must be tested first, because they lie above the digits in the character set.
        rec.input = static_cast<uint8_t>(k >= 'a' ? k - 'a' + 10 : k - '0');
        printf("Enter Level\n0=Low, 1=High, 2=Auto, Q/q to quit\n");
        k = mygetch();
        // Quitting here drops the input just chosen; nothing is sent for it.
        if (k < 0 || k == 'q' || k == 'Q') return result;
        rec.level = static_cast<uint8_t>(k - '0');
        int rc = Q5M_NHAL_VPQ_SetBlackLevel(0, &rec, nullptr);
        if (rc != 0) {
            printf("API is not OK :: stat = %d\n", rc);
            // Stays 1 from here on; a later accepted level does not clear it.
            result = 1;
        }
    }
}

int VPQ_FunctionTest_HAL_VPQ_SetIREInnerPattern(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_SetIREInnerPattern");
    // Shared by all the callbacks below. Level counts in steps of 5 IRE, so the starting 20 means
    // 100.
    int32_t on = 1, level = 20;
    KeyLoop loop;
    // Clamps before sending, so one step past an end is pulled back: 21 becomes 20. It also
    // repairs the level a probe left when the next key is 'o', which does not touch the level
    // itself.
    loop.apply = [&] {
        if (level < 0) level = 0;
        if (level > 20) level = 20;
        int rc = Q5M_NHAL_VPQ_SetIREInnerPattern(static_cast<uint8_t>(on), level);
        if (rc == 0) printf("Current IRE = %d\n", level * 5);
        return rc;
    };
    loop.help = [] {
        printf("Use '+' '-' to swith IRE '0' '5' '10' '15' ....'100' gray pattern\n"
               "Use 'o' to switch on/off, 'q' to exit\n");
        vpq::ProbeHelp();
    };
    loop.key = [&](int k) {
        // A probe may have left the level at the ends of the 32-bit range:
        // bring it into 0..20 before stepping so the step cannot overflow.
        if (vpq::IsUp(k) || vpq::IsDown(k)) level = level < 0 ? 0 : level > 20 ? 20 : level;
        if (vpq::IsUp(k)) ++level;
        else if (vpq::IsDown(k)) --level;
        else if (vpq::IsKey(k, 'o')) on = !on;
        else return KeyAction::Ignore;
        return KeyAction::Apply;
    };
    // Calls the library directly, past the clamp in apply, so the extreme level arrives as it is.
    // The values are also stored, and the next key continues from them.
    loop.probeMin = [&] {
        printf("Set Min value test\n");
        on = 0;
        level = INT32_MIN;
        Q5M_NHAL_VPQ_SetIREInnerPattern(0, level);
    };
    // Sends 255 as the switch without storing it; on keeps its earlier value while the level
    // becomes INT32_MAX.
    loop.probeMax = [&] {
        printf("Set Max value test\n");
        level = INT32_MAX;
        Q5M_NHAL_VPQ_SetIREInnerPattern(255, level);
    };
    loop.probeRandom = [&] {
        uint8_t type = vpq::Random8();
        int32_t ire = vpq::RandomInt();
        printf("Set random patternType = %d, patternIre = %d\n", type, ire);
        on = type;
        level = ire;
        Q5M_NHAL_VPQ_SetIREInnerPattern(type, ire);
    };
    return vpq::RunKeyLoop(loop);
}

namespace {
// Samples once a second until 'q' (lower case only) or the end of input.
template <class Sample>
int Monitor(Sample sample) {
    for (;;) {
        // Zero stands for "no key", which matches neither exit condition below. Asking kbhit first
        // keeps mygetch from blocking, so sampling goes on without input.
        int k = 0;
        if (kbhit()) k = mygetch();
        // Comes before the exit test, so the pass that reads 'q' still takes a sample and sleeps a
        // second. At most one key is read per pass, so a 'q' typed behind other keys waits its
        // turn.
        sample();
        printf("Press 'q' to quit\n");
        hvqp::os::Sleep(1);
        if (k == 'q' || k < 0) return 0;
    }
}
}  // namespace

int VPQ_FunctionTest_HAL_VPQ_GetMotionLevel(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_GetMotionLevel");
    return Monitor([] {
        // Fresh for every sample, so a call that writes nothing shows 0 and not the previous
        // reading.
        uint32_t v = 0;
        Q5M_NHAL_VPQ_GetMotionLevel(&v);
        printf("MAD_Value_Y = %d\n", static_cast<int>(v));
    });
}

int VPQ_FunctionTest_HAL_VPQ_GetNoiseLevel(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_GetNoiseLevel");
    return Monitor([] {
        // This query fills a 16-bit value where the motion query fills a 32-bit one; the variable
        // must match the pointer type.
        uint16_t v = 0;
        Q5M_NHAL_VPQ_GetNoiseLevel(&v);
        printf("NoiseLevel = %d\n", v);
    });
}
