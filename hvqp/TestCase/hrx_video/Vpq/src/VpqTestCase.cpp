#include "VpqTestCase.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "HvqpBanner.h"
#include "HvqpOs.h"
#include "VpqKeyLoop.h"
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

// Five 304-byte noise-reduction tables, levels 0 to 4.
struct NrTables {
    uint8_t t[5][304];
    NrTables() {
        for (int l = 0; l < 5; ++l)
            for (int i = 0; i < 304; ++i) t[l][i] = static_cast<uint8_t>(l * 40 + i % 40);
    }
};
const NrTables kNrTables;

// An on/off test whose first call and every state key call the function at
// once; a refusal ends the test.
int OnOffLoop(int (*set)(int32_t on), const char* onHelp, const char* offHelp,
              int32_t minV, int32_t maxV, const char* minLine, const char* maxLine,
              const char* randLine, bool led = false) {
    int32_t on = 0;
    KeyLoop loop;
    loop.apply = [&] { return set(on); };
    loop.help = [&] {
        printf("%s\n%s\n", onHelp, offHelp);
        vpq::ProbeHelp();
        printf("Use 'q' to exit\n");
    };
    loop.key = [&](int k) {
        if (vpq::IsUp(k)) on = 1;
        else if (vpq::IsDown(k)) on = 0;
        else return KeyAction::Ignore;
        return KeyAction::Apply;
    };
    loop.probeMin = [&] { printf(minLine, minV); set(minV); };
    loop.probeMax = [&] { printf(maxLine, maxV); set(maxV); };
    loop.probeRandom = [&] { int32_t v = vpq::RandomInt(); printf(randLine, v); set(v); };
    loop.ledProbes = led;
    return vpq::RunKeyLoop(loop);
}

}  // namespace

int VPQ_FunctionTest_HAL_VPQ_Initialize(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_Initialize");
    Q5M_NHAL_VPQ_Initialize();
    return 0;
}

int VPQ_FunctionTest_HAL_VPQ_Uninitialize(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_Uninitialize");
    Q5M_NHAL_VPQ_Uninitialize();
    return 0;
}

int VPQ_FunctionTest_HAL_VPQ_Open(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_Open");
    Q5M_NHAL_VPQ_Open();
    return 0;
}

int VPQ_FunctionTest_HAL_VPQ_Close(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_Close");
    Q5M_NHAL_VPQ_Close();
    return 0;
}

int VPQ_FunctionTest_HAL_VPQ_SetNoiseReduction(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_SetNoiseReduction");
    Q5M_HAL_VPQ_NR_T rec = {0, 0};
    bool nullRec = false;
    KeyLoop loop;
    loop.apply = [&] {
        return Q5M_NHAL_VPQ_SetNoiseReduction(0, nullRec ? nullptr : &rec, kNrTables.t[rec.level]);
    };
    loop.help = [] {
        printf("Use '+' to select NR level\nUse 'i' to select input source\nUse 'n' to set pNrVal = NULL\n");
        vpq::ProbeHelp();
        printf("Use 'q' to exit\n");
    };
    loop.key = [&](int k) {
        if (vpq::IsUp(k)) {
            rec.level = static_cast<uint16_t>((rec.level + 1) % 5);
            printf("NR Level = %d\n", rec.level);
        } else if (vpq::IsKey(k, 'i')) {
            rec.inputSource = static_cast<uint16_t>((rec.inputSource + 1) % 16);
            printf("Input source = %d\n", rec.inputSource);
        } else if (vpq::IsKey(k, 'n')) {
            nullRec = true;
        } else {
            return KeyAction::Ignore;
        }
        return KeyAction::Apply;
    };
    auto probe = [&](int32_t window, Q5M_HAL_VPQ_NR_T v, const char* line) {
        printf(line, v.level, v.inputSource);
        Q5M_NHAL_VPQ_SetNoiseReduction(window, &v, kNrTables.t[rec.level]);
    };
    loop.probeMin = [&] { probe(0, {0, 0}, "Set min tNrValMin[0] = %d, tNrValMin[1] = %d\n"); };
    loop.probeMax = [&] { probe(2, {65535, 65535}, "Set max tNrValMax[0] = %d, tNrValMax[1] = %d\n"); };
    loop.probeRandom = [&] {
        Q5M_HAL_VPQ_NR_T v;
        v.level = vpq::Random16();
        v.inputSource = vpq::Random16();
        probe(0, v, "Set rand tNrValRand[0] = %d, tNrValRand[1] = %d\n");
    };
    return vpq::RunKeyLoop(loop);
}

int VPQ_FunctionTest_HAL_VPQ_SetFilmMode(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_SetFilmMode");
    struct W {
        static int Set(int32_t on) { return Q5M_NHAL_VPQ_SetFilmMode(0, on); }
    };
    // The maximum probe drives window 2.
    int32_t on = 0;
    KeyLoop loop;
    loop.apply = [&] { return W::Set(on); };
    loop.help = [] {
        printf("Use '+' to turn on film mode\nUse '-' to turn off film mode\n");
        vpq::ProbeHelp();
        printf("Use 'q' to exit\n");
    };
    loop.key = [&](int k) {
        if (vpq::IsUp(k)) on = 1;
        else if (vpq::IsDown(k)) on = 0;
        else return KeyAction::Ignore;
        return KeyAction::Apply;
    };
    loop.probeMin = [] { printf("Set min bFilmModeMin = %d\n", 0); Q5M_NHAL_VPQ_SetFilmMode(0, 0); };
    loop.probeMax = [] {
        printf("Set max bFilmModeMax = %d\n", 2147483647);
        Q5M_NHAL_VPQ_SetFilmMode(2, 2147483647);
    };
    loop.probeRandom = [] {
        int32_t v = vpq::RandomInt();
        printf("Set rand bFilmModeRand = %d\n", v);
        Q5M_NHAL_VPQ_SetFilmMode(0, v);
    };
    return vpq::RunKeyLoop(loop);
}

int VPQ_FunctionTest_HAL_VPQ_SetLowDelayMode(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_SetLowDelayMode");
    return OnOffLoop(Q5M_NHAL_VPQ_SetLowDelayMode, "Use '+' to turn on low delay mode",
                     "Use '-' to turn off low delay mode", 0, 2147483647, "Set min bFilmModeMin = %d\n",
                     "Set max bFilmModeMax = %d\n", "Set rand bFilmModeRand = %d\n");
}

int VPQ_FunctionTest_HAL_VPQ_SetBlackLevel(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_SetBlackLevel");
    Q5M_HAL_VPQ_BLACK_LEVEL_T rec = {0, 0, 0};
    hvqp::os::SeedRandom();
    for (;;) {
        printf("Enter Input Info\n"
               "0=ATV, 1=AV, 2=SCART, 3=COMP, 4=PC, 5=HDMI, 6=DVI, 7=DTV\n"
               "8=QUELMO, 9=PCTEST, a=M_Mov, b=M_Pho, c=CAMERA, d=PVR_DTV\n"
               "e=PVR_ATV, f=PVR_AV, Q/q to quit\n");
        vpq::ProbeHelp();
        int k = mygetch();
        if (k < 0 || k == 'q' || k == 'Q') return 0;
        Q5M_HAL_VPQ_BLACK_LEVEL_T probe = {0, 0, 0};
        bool isProbe = true;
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
            Q5M_NHAL_VPQ_Initialize();
            Q5M_NHAL_VPQ_Open();
            Q5M_NHAL_VPQ_SetBlackLevel(0, &probe, nullptr);
            continue;
        }
        rec.input = static_cast<uint8_t>(k >= 'a' ? k - 'a' + 10 : k - '0');
        printf("Enter Level\n0=Low, 1=High, 2=Auto, Q/q to quit\n");
        k = mygetch();
        if (k < 0 || k == 'q' || k == 'Q') return 0;
        rec.level = static_cast<uint8_t>(k - '0');
        int rc = Q5M_NHAL_VPQ_SetBlackLevel(0, &rec, nullptr);
        if (rc != 0) printf("API is not OK :: stat = %d\n", rc);
    }
}

int VPQ_FunctionTest_HAL_VPQ_SetColorFilter(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_SetColorFilter");
    uint16_t filter = 0;
    KeyLoop loop;
    loop.apply = [&] { return Q5M_NHAL_VPQ_SetColorFilter(filter); };
    loop.help = [] {
        printf("Use '0' '1' '2' '3' to swith 'off' 'R' 'G' 'B' color filter\n");
        vpq::ProbeHelp();
        printf("Use 'q' to exit\n");
    };
    loop.key = [&](int k) {
        if (k < '0' || k > '3') return KeyAction::Ignore;
        filter = static_cast<uint16_t>(k - '0');
        return KeyAction::Apply;
    };
    loop.probeMin = [] { printf("Set Min value test\n"); Q5M_NHAL_VPQ_SetColorFilter(0); };
    loop.probeMax = [] { printf("Set Max value test\n"); Q5M_NHAL_VPQ_SetColorFilter(65535); };
    loop.probeRandom = [] {
        uint16_t v = vpq::Random16();
        printf("Set random cCfVal = %d\n", v);
        Q5M_NHAL_VPQ_SetColorFilter(v);
    };
    return vpq::RunKeyLoop(loop);
}

int VPQ_FunctionTest_HAL_VPQ_SetColorGain(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_SetColorGain");
    int32_t gain = 0;
    KeyLoop loop;
    loop.printStat = true;
    loop.apply = [&] { return Q5M_NHAL_VPQ_SetColorGain(0, gain); };
    loop.help = [] {
        printf("Use '0' '1' '2' to swith 'reset to value 0' 'Value +' 'Value -'Color Gain\n");
        vpq::ProbeHelp();
        printf("Use 'q' to exit\n");
    };
    loop.key = [&](int k) {
        // No bounds: the 32-bit value wraps as the library's own type would.
        if (k == '0') gain = 0;
        else if (k == '1') gain = static_cast<int32_t>(static_cast<uint32_t>(gain) + 1u);
        else if (k == '2') gain = static_cast<int32_t>(static_cast<uint32_t>(gain) - 1u);
        else return KeyAction::Ignore;
        return KeyAction::Apply;
    };
    loop.probeMin = [&] { printf("Set Min value test\n"); gain = INT32_MIN; Q5M_NHAL_VPQ_SetColorGain(0, gain); };
    loop.probeMax = [&] { printf("Set Max value test\n"); gain = INT32_MAX; Q5M_NHAL_VPQ_SetColorGain(0, gain); };
    loop.probeRandom = [&] {
        gain = vpq::RandomInt();
        printf("Set random uCgVal = %d\n", gain);
        Q5M_NHAL_VPQ_SetColorGain(0, gain);
    };
    return vpq::RunKeyLoop(loop);
}

int VPQ_FunctionTest_HAL_VPQ_SetIREInnerPattern(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_SetIREInnerPattern");
    int32_t on = 1, level = 20;
    KeyLoop loop;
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
    loop.probeMin = [&] {
        printf("Set Min value test\n");
        on = 0;
        level = INT32_MIN;
        Q5M_NHAL_VPQ_SetIREInnerPattern(0, level);
    };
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
        int k = 0;
        if (kbhit()) k = mygetch();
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
        uint32_t v = 0;
        Q5M_NHAL_VPQ_GetMotionLevel(&v);
        printf("MAD_Value_Y = %d\n", static_cast<int>(v));
    });
}

int VPQ_FunctionTest_HAL_VPQ_GetNoiseLevel(char*) {
    VPQ_OPEN("VPQ_FunctionTest_HAL_VPQ_GetNoiseLevel");
    return Monitor([] {
        uint16_t v = 0;
        Q5M_NHAL_VPQ_GetNoiseLevel(&v);
        printf("NoiseLevel = %d\n", v);
    });
}
