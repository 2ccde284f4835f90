// The colour tests whose record is the colour-control record (Wistrane level,
// preferred colours, colour management), the gamma curve, the colour gamut
// and 3D colour correction.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ConsoleInput.h"
#include "HvqpBanner.h"
#include "VpqColorGain.h"
#include "VpqKeyLoop.h"
#include "VpqTestCase.h"
#include "q5mhal/q5m_hal.h"

using vpq::KeyAction;
using vpq::KeyLoop;

namespace {

// The caller passes its own name, because __func__ in here would give "Open".
void Open(const char* name) {
    HVQP_SUITE_BANNER();
    printf(" %s \n", name);
}

void LoopHelp() {
    vpq::ProbeHelp();
}

// What the probes pass instead of a colour-control record.
// The probes' zeroed word, held in a whole zeroed record: a library that
// reads the record it is owed stays inside it.
const CHIP_COLOR_CONTROL_T* ZeroWord() {
    // Static, so the pointer stays valid after the return, and const, so the probes can share it.
    static const CHIP_COLOR_CONTROL_T zero = {};
    return &zero;
}

}  // namespace

int VPQ_FunctionTest_HAL_VPQ_SetWistrane(char*) {
    Open("VPQ_FunctionTest_HAL_VPQ_SetWistrane");
    int32_t level = 0;
    KeyLoop loop;
    loop.silentFail = true;
    loop.function = "Q5M_NHAL_VPQ_SetWistrane";
    // The lambdas in these tests capture the locals by reference. That holds because RunKeyLoop is
    // called before the function returns; a loop kept for longer would refer to dead variables.
    loop.apply = [&] {
        printf("Wistrane = %d\n", level);
        CHIP_COLOR_CONTROL_T src, dst;
        utility_get_test_cm_gain(&src, static_cast<unsigned char>(level));
        // Uses the correction of whichever colour test last sent its record. The null parameter
        // means that no offset is changed and the stored ones are applied to the new level.
        if (vpq::g_expertGain) utility_calc_test_cm_ui_match_gain_exp(nullptr, &src, &dst);
        else utility_calc_test_cm_ui_match_gain_adv(nullptr, &src, &dst);
        return Q5M_NHAL_VPQ_SetWistrane(0, level, &dst);
    };
    loop.help = [] {
        printf("Use '0'~'3' to switch Wistrane value, 'q' to exit\n");
        LoopHelp();
    };
    // The digit is the level itself: '2' - '0' = 2. Other keys leave the level alone and send
    // nothing.
    loop.key = [&](int k) {
        if (k < '0' || k > '3') return KeyAction::Ignore;
        level = k - '0';
        return KeyAction::Apply;
    };
    // The probes call the library directly and drop its result, so a refused value is not passed
    // back to the loop. They do not change level either, so the next normal send uses the tester's
    // own choice.
    loop.probeMin = [] { printf("Set Min value test\n"); Q5M_NHAL_VPQ_SetWistrane(0, 0, ZeroWord()); };
    loop.probeMax = [] { printf("Set Max value test\n"); Q5M_NHAL_VPQ_SetWistrane(0, -1, ZeroWord()); };
    loop.probeRandom = [] {
        int32_t v = vpq::RandomInt();
        printf("Set random uFcVal = %d\n", v);
        Q5M_NHAL_VPQ_SetWistrane(0, v, ZeroWord());
    };
    return vpq::RunKeyLoop(loop);
}

int VPQ_FunctionTest_HAL_VPQ_SetPreferredColor(char*) {
    Open("VPQ_FunctionTest_HAL_VPQ_SetPreferredColor");
    static const char* const kNames[3] = {"skin", "blue sky", "gress"};
    static const char* const kItems[2] = {"PreferredValue", "Wistrane"};
    // Starts at skin, adjusting the preferred value, with Wistrane level 2. The value is kept per
    // colour, so switching colours and back finds the earlier setting, while the level is shared
    // by the three.
    int index = 0, item = 0, level = 2;
    int value[3] = {0, 0, 0};
    auto current = [&] {
        printf("Current Preferred = %s, PreferredColorValue = %d, Wistrane = %d\n", kNames[index],
               value[index], level);
    };
    printf("Now in %s adjust mode\n", kItems[item]);
    KeyLoop loop;
    loop.silentFail = true;
    loop.function = "Q5M_NHAL_VPQ_SetPreferredColor";
    // The record is built for the level first and corrected second, since the correction copies
    // it. With blue sky at 3, the hue of entry 2 becomes 128 + 6 * 3 = 146, and offsets set
    // earlier for the other two colours are included as well.
    loop.apply = [&] {
        ICM_PC_PARAM_T pc = {static_cast<uint8_t>(index), static_cast<int8_t>(value[index]),
                             static_cast<uint8_t>(level)};
        CHIP_COLOR_CONTROL_T src, dst;
        utility_get_test_cm_gain(&src, static_cast<unsigned char>(level));
        utility_calc_test_cm_ui_match_gain_adv(&pc, &src, &dst);
        // Makes a later Wistrane test go through the preferred-colour correction.
        vpq::g_expertGain = false;
        return Q5M_NHAL_VPQ_SetPreferredColor(0, &pc, &dst);
    };
    loop.help = [&] {
        current();
        printf(item == 0 ? "Use '-' '+' to adjust PreferredColorValue\n" : "Use '-' '+' to adjust Wistrane\n");
        printf("Use '1'~'3' to switch Preferred\nUse 's' to switch Adjust Item, 'q' to exit\n");
        LoopHelp();
    };
    // The value stays within -5 to 5 and the level within 0 to 3. A step at the limit changes
    // nothing but still returns Apply, so the same setting is sent again.
    loop.key = [&](int k) {
        if (vpq::IsUp(k)) {
            if (item == 0 && value[index] < 5) ++value[index];
            if (item == 1 && level < 3) ++level;
        } else if (vpq::IsDown(k)) {
            if (item == 0 && value[index] > -5) --value[index];
            if (item == 1 && level > 0) --level;
        } else if (k >= '1' && k <= '3') {
            // '1' to '3' become index 0 to 2. Choosing a colour or an item only changes what the
            // next step acts on, so nothing is sent.
            index = k - '1';
            current();
            return KeyAction::Ignore;
        } else if (vpq::IsKey(k, 's')) {
            item = 1 - item;
            printf("Now in %s adjust mode\n", kItems[item]);
            return KeyAction::Ignore;
        } else {
            return KeyAction::Ignore;
        }
        return KeyAction::Apply;
    };
    // Prints the name of the other item without switching to it; item itself is unchanged.
    loop.quit = [&] { printf("Now in %s adjust mode\n", kItems[1 - item]); };
    // The parameter is taken by value, so its address points to a private copy. The gain functions
    // are bypassed, which keeps probe values out of the stored offsets.
    auto probe = [](ICM_PC_PARAM_T pc) { Q5M_NHAL_VPQ_SetPreferredColor(0, &pc, ZeroWord()); };
    // The three fields share one bit pattern, 0x80, which reads as 128 unsigned and -128 signed.
    // The maximum below uses 0x7f, which is 127 either way.
    loop.probeMin = [&] { printf("Set Min value test\n"); probe({128, -128, 128}); };
    loop.probeMax = [&] { printf("Set Max value test\n"); probe({127, 127, 127}); };
    loop.probeRandom = [&] {
        ICM_PC_PARAM_T pc = {vpq::Random8(), static_cast<int8_t>(vpq::Random8()), vpq::Random8()};
        printf("Set random stPfVal[0] = %d, stPfVal[1] = %d, stPfVal[3] = %d\n", pc.index, pc.value, pc.level);
        probe(pc);
    };
    return vpq::RunKeyLoop(loop);
}

int VPQ_FunctionTest_HAL_VPQ_SetColorManagement(char*) {
    Open("VPQ_FunctionTest_HAL_VPQ_SetColorManagement");
    static const char* const kNames[6] = {"red", "yellow", "green", "cyan", "blue", "mengenta"};
    // Translates the key order into the region number that the record uses: key '1' is yellow,
    // which is region 5. The entries are 0 to 5, so the region check in the gain function always
    // passes for normal sends.
    static const uint8_t kIndex[6] = {0, 5, 1, 3, 2, 4};
    static const char* const kItems[4] = {"Saturation", "Hue", "Luminance", "Wistrane"};
    int region = 0, item = 0, level = 2;
    // Indexed by the key's region, not by the translated number. The columns are in the same order
    // as the first three items, which lets the key handler use item as the column.
    int value[6][3] = {};  // per key: saturation, hue, luma
    auto current = [&] {
        printf("Current Region = %s, Sat = %d, Hue = %d, Luma = %d, Wistrane = %d\n", kNames[region],
               value[region][0], value[region][1], value[region][2], level);
    };
    printf("Now in %s adjust mode\n", kItems[item]);
    KeyLoop loop;
    loop.silentFail = true;
    loop.function = "Q5M_NHAL_VPQ_SetColorManagement";
    loop.apply = [&] {
        ICM_CM_PARAM_T cm = {kIndex[region], static_cast<int8_t>(value[region][0]),
                             static_cast<int8_t>(value[region][1]), static_cast<int8_t>(value[region][2]),
                             static_cast<uint8_t>(level)};
        CHIP_COLOR_CONTROL_T src, dst;
        utility_get_test_cm_gain(&src, static_cast<unsigned char>(level));
        // Stores the three offsets of the current region, then applies those of the six regions
        // together, so earlier changes to other regions stay in the record.
        utility_calc_test_cm_ui_match_gain_exp(&cm, &src, &dst);
        // Makes a later Wistrane test go through the colour-management correction, until the
        // preferred-colour test sends again.
        vpq::g_expertGain = true;
        return Q5M_NHAL_VPQ_SetColorManagement(0, &cm, &dst);
    };
    loop.help = [&] {
        static const char* const kHelp[4] = {"Use '-' '+' to adjust Saturation", "Use '-' '+' to adjust Hue",
                                              "Use '-' '+' to adjust Luminance", "Use '-' '+' to adjust Wistrane"};
        current();
        printf("%s\nUse '0'~'5' to switch Region\nUse 's' to switch Adjust Item, 'q' to exit\n", kHelp[item]);
        LoopHelp();
    };
    // A step tries the new value and keeps it only if it is in range: 0 to 3 for the level, -30 to
    // 30 for the rest. At 30 a further step up is dropped, but Apply still sends the unchanged
    // setting.
    loop.key = [&](int k) {
        int step = vpq::IsUp(k) ? 1 : vpq::IsDown(k) ? -1 : 0;
        if (step) {
            // Item 3 is the level, which is shared by the regions and has no column in value.
            if (item == 3) {
                int v = level + step;
                if (v >= 0 && v <= 3) level = v;
            } else {
                int v = value[region][item] + step;
                if (v >= -30 && v <= 30) value[region][item] = v;
            }
            return KeyAction::Apply;
        }
        if (k >= '0' && k <= '5') {
            region = k - '0';
            current();
        } else if (vpq::IsKey(k, 's')) {
            // The items go round in a circle: 3 is followed by (3 + 1) % 4 = 0, which is
            // Saturation.
            item = (item + 1) % 4;
            printf("Now in %s adjust mode\n", kItems[item]);
        }
        return KeyAction::Ignore;
    };
    // Names the item that a press of 's' would have chosen, without moving to it.
    loop.quit = [&] { printf("Now in %s adjust mode\n", kItems[(item + 1) % 4]); };
    // One byte fills the five fields. 128 turns into -128 in the signed ones, while 127 stays the
    // same in both kinds.
    auto probe = [](uint8_t b) {
        ICM_CM_PARAM_T cm = {b, static_cast<int8_t>(b), static_cast<int8_t>(b), static_cast<int8_t>(b), b};
        Q5M_NHAL_VPQ_SetColorManagement(0, &cm, ZeroWord());
    };
    loop.probeMin = [&] { printf("Set Min value test\n"); probe(128); };
    loop.probeMax = [&] { printf("Set Max value test\n"); probe(127); };
    loop.probeRandom = [] {
        uint8_t b[5];
        for (uint8_t& x : b) x = vpq::Random8();
        printf("Set random sCmVal array = {%d, %d, %d, %d, %d\n", b[0], b[1], b[2], b[3], b[4]);
        ICM_CM_PARAM_T cm;
        // Copies as many bytes as the record has out of a five-byte array, so the record must stay
        // at five one-byte fields. A larger one would read past the end of b.
        memcpy(&cm, b, sizeof cm);
        Q5M_NHAL_VPQ_SetColorManagement(0, &cm, ZeroWord());
    };
    return vpq::RunKeyLoop(loop);
}

int VPQ_FunctionTest_HAL_VPQ_SetGammaLUT(char*) {
    Open("VPQ_FunctionTest_HAL_VPQ_SetGammaLUT");
    static const char* const kLabels[4] = {"1.8", "2.0", "2.2", "2.4"};
    // Static because the three tables take 12 KB together, which is a lot for a stack. Normal
    // sends and probes share them.
    static uint32_t R[1024], G[1024], B[1024];
    int power = 1;
    KeyLoop loop;
    loop.silentFail = true;
    loop.function = "Q5M_NHAL_VPQ_SetGammaLUT";
    // The red table is computed afresh and copied to the other two on each send, so whatever a
    // probe left in them is gone. The labels are twice the exponents that GammaCurve uses: "2.4"
    // stands for 1.2, and the starting choice "2.0" is the straight line.
    loop.apply = [&] {
        vpq::GammaCurve(power, R);
        memcpy(G, R, sizeof R);
        memcpy(B, R, sizeof R);
        return Q5M_NHAL_VPQ_SetGammaLUT(0, R, G, B);
    };
    loop.help = [&] {
        printf("Current Gamma Power = %s\n", kLabels[power]);
        printf("Use '0' '1' '2' '3' to swith Gamma power '1.8' '2.0' '2.2' '2.4'\nUse 'q' to exit\n");
        LoopHelp();
    };
    loop.key = [&](int k) {
        if (k < '0' || k > '3') return KeyAction::Ignore;
        power = k - '0';
        return KeyAction::Apply;
    };
    // memset writes bytes, not entries: 255 makes each 32-bit entry 0xFFFFFFFF, far above the 1023
    // at which the normal curves end.
    auto fill = [](int byte) {
        memset(R, byte, sizeof R);
        memset(G, byte, sizeof G);
        memset(B, byte, sizeof B);
        Q5M_NHAL_VPQ_SetGammaLUT(0, R, G, B);
    };
    loop.probeMin = [&] { printf("Set Min value test\n"); fill(0); };
    loop.probeMax = [&] { printf("Set Max value test\n"); fill(255); };
    loop.probeRandom = [] {
        printf("Set random GammaTable\n");
        for (int i = 0; i < 1024; ++i) {
            R[i] = static_cast<uint32_t>(vpq::RandomInt());
            G[i] = static_cast<uint32_t>(vpq::RandomInt());
            B[i] = static_cast<uint32_t>(vpq::RandomInt());
        }
        Q5M_NHAL_VPQ_SetGammaLUT(0, R, G, B);
    };
    return vpq::RunKeyLoop(loop);
}

int VPQ_FunctionTest_HAL_VPQ_SetColorGamut(char*) {
    Open("VPQ_FunctionTest_HAL_VPQ_SetColorGamut");
    static const char* const kNames[5] = {"wide", "standard", "ebu", "smpte", "bt709"};
    uint8_t gamut = 0, sd = 0, pal = 0;
    Q5M_HAL_VPQ_GAMUT_T cg = {0, 0, 0};
    Q5M_HAL_VPQ_GAMUT_OTHER_T other;
    memset(&other, 0, sizeof other);
    // Sets entries 0, 4 and 8, the diagonal when the nine values are read as three rows of three.
    // The key handler and the probes do not change the matrix afterwards.
    for (int i = 0; i < 3; ++i) other.matrix[i * 4] = 1024;
    KeyLoop loop;
    loop.silentFail = true;
    loop.function = "Q5M_NHAL_VPQ_SetGamut";
    loop.apply = [&] {
        // cg is filled from the three choices before each send, so the values a probe put there do
        // not carry over.
        cg = {gamut, sd, pal};
        return Q5M_NHAL_VPQ_SetGamut(0, &cg, &other);
    };
    loop.help = [&] {
        printf("Current Gamut = %s\n", kNames[gamut]);
        printf("Use '0' ~ '4' to swith Gamut 'wide' 'std' 'ebu' 'smpte' 'bt709'\n");
        // The SD/HD choice is offered for the standard gamut only, and NTSC/PAL only within SD.
        // The help leaves them out elsewhere, but the keys 's' and 'p' still switch and send in
        // any gamut.
        if (gamut == 1) {
            printf("Current SD/HD setting = %s\n", sd ? "SD" : "HD");
            printf("Use 's' to swith 'sd' 'hd'\n");
            if (sd) {
                printf("Current NTSC/PAL setting = %s\n", pal ? "PAL" : "NTSC");
                printf("Use 'p' to swith 'ntsc' 'pal'\n");
            }
        }
        printf("Use 't' to test others\nUse 'q' to exit\n");
        LoopHelp();
    };
    loop.key = [&](int k) {
        if (k >= '0' && k <= '4') {
            gamut = static_cast<uint8_t>(k - '0');
        } else if (vpq::IsKey(k, 's')) {
            sd = !sd;
        } else if (vpq::IsKey(k, 'p')) {
            pal = !pal;
        } else if (vpq::IsKey(k, 't')) {
            // A non-number is asked again; at the end of input nothing is
            // sent and the next key read ends the loop.
            int v;
            if (!hvqp::AskInt("Please input b3DLUT_enable : ", &v)) return KeyAction::Ignore;
            // Each answer is stored as soon as it is read, so the fields already answered keep
            // their new value if the input ends at a later question.
            other.b3DLUT_enable = static_cast<uint32_t>(v);
            if (!hvqp::AskInt("Please input u3DLUT_index : ", &v)) return KeyAction::Ignore;
            // The two byte fields keep the low 8 bits of the number typed: 260 becomes 4.
            other.u3DLUT_index = static_cast<uint8_t>(v);
            if (!hvqp::AskInt("Please input invgamma_enable : ", &v)) return KeyAction::Ignore;
            other.invgamma_enable = static_cast<uint8_t>(v);
        } else {
            return KeyAction::Ignore;
        }
        return KeyAction::Apply;
    };
    // b3DLUT_enable is wider than a byte, so the maximum probe sets it to 255 and not to all ones.
    // The random probe below covers its whole width.
    auto send = [&](uint8_t fill) {
        cg = {fill, fill, fill};
        other.b3DLUT_enable = fill;
        other.u3DLUT_index = fill;
        other.invgamma_enable = fill;
        Q5M_NHAL_VPQ_SetGamut(0, &cg, &other);
    };
    loop.probeMin = [&] { printf("Set Min value test\n"); send(0); };
    loop.probeMax = [&] { printf("Set Max value test\n"); send(255); };
    loop.probeRandom = [&] {
        cg = {vpq::Random8(), vpq::Random8(), vpq::Random8()};
        printf("Set random CgVal[0] = %d, CgVal[1] = %d, CgVal[2] = %d\n", cg.gamut, cg.sd, cg.pal);
        other.b3DLUT_enable = static_cast<uint32_t>(vpq::RandomInt());
        other.u3DLUT_index = vpq::Random8();
        other.invgamma_enable = vpq::Random8();
        printf("Set random other value test\n");
        Q5M_NHAL_VPQ_SetGamut(0, &cg, &other);
    };
    return vpq::RunKeyLoop(loop);
}

int VPQ_FunctionTest_HAL_VPQ_Set3DColorCorrection(char*) {
    Open("VPQ_FunctionTest_HAL_VPQ_Set3DColorCorrection");
    static const char* const kModes[13] = {"OFF(3DTO2D)", "3D_TB", "3D_SS",  "3D_CB", "3D_FS",  "3D_CI", "3D_LIH",
                                           "3D_FP",       "3D_FA", "3D_LA",  "3D_SSF", "3D_DS", "2DTO3D"};
    Q5M_HAL_VPQ_3D_COLOR_T rec = {0, 0};
    KeyLoop loop;
    loop.silentFail = true;
    loop.function = "Q5M_NHAL_VPQ_Set3DColorCorrection";
    loop.apply = [&] {
        // The names cover modes 0 to 12, and the check keeps the index inside that table. The key
        // handler holds the mode within the same range, so a new mode needs both a name here and a
        // higher limit there.
        printf("3D Color Correction = %s, MODE = %s\n", rec.on ? "On" : "Off", rec.mode < 13 ? kModes[rec.mode] : "Error!!");
        return Q5M_NHAL_VPQ_Set3DColorCorrection(&rec);
    };
    loop.help = [] {
        printf("Use '-' '+' to switch 3D Mode, 's' to switch On/Off, 'q' to exit\n");
        LoopHelp();
    };
    loop.key = [&](int k) {
        // The mode stops at 0 and 12 and does not wrap round. A step at either end still sends the
        // unchanged record.
        if (vpq::IsUp(k)) {
            if (rec.mode < 12) ++rec.mode;
        } else if (vpq::IsDown(k)) {
            if (rec.mode > 0) --rec.mode;
        } else if (vpq::IsKey(k, 's')) {
            rec.on = !rec.on;
        } else {
            return KeyAction::Ignore;
        }
        return KeyAction::Apply;
    };
    // Works on a copy, so the probes leave rec alone and the next key continues from the tester's
    // own mode and switch.
    auto send = [](Q5M_HAL_VPQ_3D_COLOR_T v) { Q5M_NHAL_VPQ_Set3DColorCorrection(&v); };
    loop.probeMin = [&] { printf("Set Min value test\n"); send({0, 0}); };
    loop.probeMax = [&] { printf("Set Max value test\n"); send({255, 255}); };
    loop.probeRandom = [&] {
        Q5M_HAL_VPQ_3D_COLOR_T v = {vpq::Random8(), vpq::Random8()};
        printf("Set random CcVal[0] = %d, CcVal[1] = %d\n", v.on, v.mode);
        send(v);
    };
    return vpq::RunKeyLoop(loop);
}
