// Picture control (contrast, brightness, colour and tint as the tester sets
// them, converted into the library's scale), colour temperature and sharpness.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "HvqpBanner.h"
#include "VpqColorGain.h"
#include "VpqKeyLoop.h"
#include "VpqTables.h"
#include "VpqTestCase.h"
#include "q5mhal/q5m_hal.h"

namespace {
// (v x scale + 50) / 100 towards zero. The probes leave values at the ends of
// the 32-bit range, so the product is formed in 64 bits and the result
// narrowed as a 32-bit machine word would hold it.
int32_t Scale(int32_t v, int32_t scale) {
    // Adding 50 rounds halves up for values from 0 on: 50 at scale 255 gives 12800 / 100 = 128.
    // Below 0 the division still just drops the fraction, so -1 gives -205 / 100 = -2.
    return static_cast<int32_t>(static_cast<uint32_t>((int64_t(v) * scale + 50) / 100));
}
// Contrast uses scale 128, so 100 maps to 128 and its top of 150 to 192; the other three map 0 to
// 100 onto 0 to 255.
void Convert(const Q5M_HAL_VPQ_PICTURE_UI_T& ui, Q5M_HAL_VPQ_PICTURE_CTRL_T& lib) {
    lib.g_con = Scale(ui.con, 128);
    lib.g_bri = Scale(ui.bri, 255);
    lib.g_color = Scale(ui.color, 255);
    lib.g_tint = Scale(ui.tint, 255);
}
void PrintLib(const Q5M_HAL_VPQ_PICTURE_CTRL_T& lib) {
    printf("g_con=%d, g_bri=%d, g_color=%d, g_tint=%d\n", lib.g_con, lib.g_bri, lib.g_color, lib.g_tint);
}
}  // namespace

// Tests the picture call with two records: ui holds the tester's values and lib the converted
// ones. The apply rebuilds lib from ui, while the minimum and maximum probes write both directly.
// Probes change the same ui that the keys work on, so the next state key starts from whatever a
// probe left there.
int VPQ_FunctionTest_HAL_VPQ_SetPictureCtrl(char*) {
    HVQP_SUITE_BANNER();
    printf(" %s \n", "VPQ_FunctionTest_HAL_VPQ_SetPictureCtrl");
    Q5M_HAL_VPQ_PICTURE_UI_T ui = {100, 50, 50, 50};
    Q5M_HAL_VPQ_PICTURE_CTRL_T lib;
    memset(&lib, 0, sizeof lib);
    int32_t window = 0;
    vpq::KeyLoop loop;
    loop.apply = [&] {
        Convert(ui, lib);
        return Q5M_NHAL_VPQ_SetPictureCtrl(window, &ui, &lib);
    };
    loop.silentFail = true;
    loop.function = "Q5M_NHAL_VPQ_SetPictureCtrl";
    loop.help = [&] {
        printf("Enter '0' '1' '2' '3' to increase con bri color tint value\n"
               "Enter '4' '5' '6' '7' to decrease con bri color tint value\n");
        // Widened to 64 bits because 50 - INT32_MIN, possible after the minimum probe, overflows
        // 32 bits. The offset is the distance from the middle: 30 prints as R20, 70 as G20 and 50
        // as plain 0.
        const int64_t t = ui.tint;
        const char* side = t < 50 ? "R" : t > 50 ? "G" : "";
        int32_t off = static_cast<int32_t>(static_cast<uint32_t>(t < 50 ? 50 - t : t > 50 ? t - 50 : 0));
        printf("wId=%d,con=%d, bri=%d, color=%d, tint=%s%d\n", window, ui.con, ui.bri, ui.color, side, off);
        PrintLib(lib);
        printf("Use 'q' to exit\n"
               "Use '>' to test Max Value, '<' to test Min Value, '?' to test Random Value,'w' to change channel\n");
    };
    loop.key = [&](int k) {
        // The order must match the key digits: '1' to '3' index it directly and '4' to '7' after
        // taking off '4', so '2' and '6' both reach color.
        int32_t* v[4] = {&ui.con, &ui.bri, &ui.color, &ui.tint};
        if (k == '0') {
            // Contrast goes back to 100 after 150 instead of stopping, and the >= also brings
            // INT32_MAX from the maximum probe back to 100 without overflow.
            ui.con = ui.con >= 150 ? 100 : ui.con + 1;
        } else if (k >= '1' && k <= '3') {
            if (*v[k - '0'] < 100) ++*v[k - '0'];
        } else if (k >= '4' && k <= '7') {
            if (*v[k - '4'] > 0) --*v[k - '4'];
        } else if (vpq::IsKey(k, 'w')) {
            window = window ? 0 : 1;
        } else {
            return vpq::KeyAction::Ignore;
        }
        return vpq::KeyAction::Apply;
    };
    // Drops the result, so a probe the library refuses does not end the test as a failed apply
    // would.
    auto send = [&] { Q5M_NHAL_VPQ_SetPictureCtrl(window, &ui, &lib); };
    loop.probeMin = [&] {
        printf("Set Min value test\n");
        lib.g_con = lib.g_bri = lib.g_color = lib.g_tint = 0;
        ui = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
        send();
    };
    loop.probeMax = [&] {
        printf("Set Max value test\n");
        // Convert would not give this: at INT32_MAX the scaled brightness wraps to 1181116004. The
        // next apply converts ui again and replaces these values.
        lib.g_con = lib.g_bri = lib.g_color = lib.g_tint = INT32_MAX;
        ui = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
        send();
    };
    loop.probeRandom = [&] {
        ui.con = vpq::RandomInt();
        ui.bri = vpq::RandomInt();
        ui.color = vpq::RandomInt();
        ui.tint = vpq::RandomInt();
        Convert(ui, lib);
        printf("Set random con = %d, bri = %d, color = %d, tint = %d\n", ui.con, ui.bri, ui.color, ui.tint);
        PrintLib(lib);
        send();
    };
    return vpq::RunKeyLoop(loop);
}

namespace {
void PrintColorTemp(const Q5M_HAL_VPQ_COLOR_TEMP_T& t) {
    printf("Current R_Gain = %d, G_Gain = %d, B_Gain = %d\n", t.R_Gain, t.G_Gain, t.B_Gain);
    printf("Current R_Offset = %d, G_Offset = %d, B_Offset = %d\n", t.R_Offset, t.G_Offset, t.B_Offset);
}
}  // namespace

// Edits one record in two groups of three, gains and offsets, with group choosing which half the
// colour keys reach. The probes overwrite this same record, so the keys go on from their values:
// after the maximum probe 'r' gives 254 and 'R' stays at 255.
int VPQ_FunctionTest_HAL_VPQ_SetColorTemp(char*) {
    HVQP_SUITE_BANNER();
    printf(" %s \n", "VPQ_FunctionTest_HAL_VPQ_SetColorTemp");
    static const char* const kGroups[2] = {"Gain", "Offset"};
    Q5M_HAL_VPQ_COLOR_TEMP_T rec = {192, 192, 192, 64, 64, 64};
    int group = 0;
    printf("Now in %s adjust mode\n", kGroups[group]);
    vpq::KeyLoop loop;
    loop.silentFail = true;
    loop.function = "Q5M_NHAL_VPQ_SetColorTemp";
    loop.apply = [&] { return Q5M_NHAL_VPQ_SetColorTemp(&rec); };
    loop.help = [&] {
        PrintColorTemp(rec);
        printf("Use 'R' 'G' 'B' 'r' 'g' 'b' to control colortemp\nUse 's' to switch Gain or Offset , 'q' to exit\n");
        vpq::ProbeHelp();
    };
    loop.key = [&](int k) {
        // Upper case raises, lower case lowers the colour of the group in force.
        static const char kUp[] = "RGB", kDown[] = "rgb";
        // Needs the record to be single bytes in the order R, G, B gain, then R, G, B offset. In
        // the offset group 'g' reaches byte 3 + 1 = 4, G_Offset, and first takes it from 64 to 63.
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&rec) + 3 * group;
        for (int c = 0; c < 3; ++c) {
            if (k == kUp[c]) {
                if (bytes[c] < 255) ++bytes[c];
                return vpq::KeyAction::Apply;
            }
            if (k == kDown[c]) {
                if (bytes[c] > 0) --bytes[c];
                return vpq::KeyAction::Apply;
            }
        }
        if (vpq::IsKey(k, 's')) {
            // No colour value changes, so the new mode is printed here and Ignore skips both the
            // call and the redraw.
            group = 1 - group;
            printf("Now in %s adjust mode\n", kGroups[group]);
        }
        return vpq::KeyAction::Ignore;
    };
    loop.quit = [&] { printf("Now in %s adjust mode\n", kGroups[1 - group]); };
    auto send = [&] { Q5M_NHAL_VPQ_SetColorTemp(&rec); };
    loop.probeMin = [&] {
        printf("Set Min value test\n");
        memset(&rec, 0, sizeof rec);
        send();
    };
    loop.probeMax = [&] {
        printf("Set Max value test\n");
        memset(&rec, 255, sizeof rec);
        send();
    };
    loop.probeRandom = [&] {
        rec = {vpq::Random8(), vpq::Random8(), vpq::Random8(), vpq::Random8(), vpq::Random8(), vpq::Random8()};
        printf("Set random r_gain=%d, g_gain=%d, b_gain=%d\n", rec.R_Gain, rec.G_Gain, rec.B_Gain);
        printf("Set random r_offset=%d, g_offset=%d, b_offset=%d\n", rec.R_Offset, rec.G_Offset, rec.B_Offset);
        send();
    };
    return vpq::RunKeyLoop(loop);
}

// Each apply runs ScaleSharpness with the current record and then passes record and table to the
// library, unless a null flag replaces either pointer. silentFail stays off, so a refused call
// prints the general failure line and ends the test with 1.
int VPQ_FunctionTest_HAL_VPQ_SetSharpness(char*) {
    HVQP_SUITE_BANNER();
    printf(" %s \n", "VPQ_FunctionTest_HAL_VPQ_SetSharpness");
    static const char* const kSr[4] = {"off", "low", "middle", "high"};
    Q5M_HAL_VPQ_SHARPNESS_T shp = {0, 25, 25, 25, 0, 0, 0};
    static uint8_t table[Q5M_HAL_VPQ_SHP_TABLE_BYTES];
    // The table is static, so this clears what an earlier run in the same process left in it.
    memset(table, 0, sizeof table);
    // No key resets these: once 'm' or 'n' is pressed, that pointer stays null in every later
    // apply.
    bool nullValues = false, nullTable = false;
    const uint8_t* base = vpq::kTables.sharpnessBase;
    vpq::KeyLoop loop;
    loop.apply = [&] {
        vpq::ScaleSharpness(base, shp, table);
        return Q5M_NHAL_VPQ_SetSharpness(0, nullValues ? nullptr : &shp, nullTable ? nullptr : table);
    };
    loop.help = [&] {
        printf("Use 'i' to select input(%d)\n", shp.inputSource);
        printf("Use 't' to select type - normal/HV seperate(%s)\n", shp.type == 1 ? "HV seperate" : "normal");
        printf("Use 'e' to select edge enhance on/off(%s)\n", shp.edgeEnhance ? "on" : "off");
        printf("Use 's' to select SR off/low/medium/high(%s)\n", kSr[shp.superResolution % 4]);
        vpq::ProbeHelp();
        printf("Use 'q' to exit\n");
        if (shp.type == 1) {
            printf("Use '+' to increase H sharpness value(%d)\n", shp.hValue);
            printf("Use '-' to decrease H sharpness value(%d)\n", shp.hValue);
            printf("Use ']' to increase V sharpness value(%d)\n", shp.vValue);
            printf("Use '[' to decrease V sharpness value(%d)\n", shp.vValue);
        } else {
            printf("Use '+' to increase sharpness value(%d)\n", shp.value);
            printf("Use '-' to decrease sharpness value(%d)\n", shp.value);
        }
        printf("Use 'n' to set SHP_TABLE = NULL\nUse 'm' to set ShpVal = NULL\n");
    };
    loop.key = [&](int k) {
        const int step = vpq::IsUp(k) ? 1 : vpq::IsDown(k) ? -1 : 0;
        const int vstep = (k == ']' || k == '}') ? 1 : (k == '[' || k == '{') ? -1 : 0;
        if (step) {
            uint16_t& v = shp.type == 1 ? shp.hValue : shp.value;
            // Keeps the value within 0 to 50; without the lower check 0 - 1 would wrap to 65535 in
            // the 16-bit field.
            if ((step > 0 && v < 50) || (step < 0 && v > 0)) v = static_cast<uint16_t>(v + step);
            printf(shp.type == 1 ? "H sharpness value = %d\n" : "sharpness value = %d\n", v);
        } else if (vstep) {
            if (shp.type != 1) return vpq::KeyAction::Ignore;
            if ((vstep > 0 && shp.vValue < 50) || (vstep < 0 && shp.vValue > 0))
                shp.vValue = static_cast<uint16_t>(shp.vValue + vstep);
            printf("V sharpness value = %d\n", shp.vValue);
        } else if (vpq::IsKey(k, 'e')) {
            shp.edgeEnhance = !shp.edgeEnhance;
            printf("Edge enhance = %d\n", shp.edgeEnhance);
        } else if (vpq::IsKey(k, 't')) {
            shp.type = !shp.type;
            printf("sharpness type = %d\n", shp.type);
        } else if (vpq::IsKey(k, 's')) {
            shp.superResolution = static_cast<uint16_t>((shp.superResolution + 1) % 4);
            printf("SR = %d\n", shp.superResolution);
        } else if (vpq::IsKey(k, 'i')) {
            shp.inputSource = static_cast<uint16_t>(shp.inputSource >= 16 ? 0 : shp.inputSource + 1);
            printf("input src = %d\n", shp.inputSource);
        } else if (vpq::IsKey(k, 'm')) {
            nullValues = true;
        } else if (vpq::IsKey(k, 'n')) {
            nullTable = true;
        } else {
            return vpq::KeyAction::Ignore;
        }
        return vpq::KeyAction::Apply;
    };
    // The probes use their own seven values and leave the sharpness record alone.
    auto probe = [&](int32_t window, const char* word, const char* name, uint16_t (*value)()) {
        uint16_t p[7];
        for (uint16_t& v : p) v = value();
        printf("Set %s %s[0]=%d, %s[1]=%d, %s[2]=%d\n", word, name, p[0], name, p[1], name, p[2]);
        printf("Set %s %s[3]=%d, %s[4]=%d, %s[5]=%d, %s[6]=%d\n", word, name, p[3], name, p[4], name, p[5], name,
               p[6]);
        Q5M_HAL_VPQ_SHARPNESS_T rec;
        // Copies raw bytes, so the record must not be larger than the seven 16-bit values, 14
        // bytes.
        memcpy(&rec, p, sizeof rec);
        // Sends the table as the last apply left it; the loop applies once before it reads a key,
        // so there has been one. nullValues plays no part here, as a probe passes its own record.
        Q5M_NHAL_VPQ_SetSharpness(window, &rec, nullTable ? nullptr : table);
    };
    loop.probeMin = [&] { probe(0, "min", "pShpValMin", [] { return uint16_t(0); }); };
    // The maximum probe drives window 2, the other two window 0.
    loop.probeMax = [&] { probe(2, "max", "pShpValMax", [] { return uint16_t(65535); }); };
    loop.probeRandom = [&] { probe(0, "random", "pShpValRand", vpq::Random16); };
    return vpq::RunKeyLoop(loop);
}
