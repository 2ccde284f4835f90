// Picture control: contrast, brightness, colour and tint as the tester sets
// them, converted into the library's scale.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "HvqpBanner.h"
#include "VpqKeyLoop.h"
#include "VpqTestCase.h"
#include "q5mhal/q5m_hal.h"

namespace {
// (v x scale + 50) / 100 towards zero. The probes leave values at the ends of
// the 32-bit range, so the product is formed in 64 bits and the result
// narrowed as a 32-bit machine word would hold it.
int32_t Scale(int32_t v, int32_t scale) {
    return static_cast<int32_t>(static_cast<uint32_t>((int64_t(v) * scale + 50) / 100));
}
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
        int rc = Q5M_NHAL_VPQ_SetPictureCtrl(window, &ui, &lib);
        // A refusal ends the test without a message.
        return rc == 0 ? 0 : -1;
    };
    loop.silentFail = true;
    loop.help = [&] {
        printf("Enter '0' '1' '2' '3' to increase con bri color tint value\n"
               "Enter '4' '5' '6' '7' to decrease con bri color tint value\n");
        const int64_t t = ui.tint;
        const char* side = t < 50 ? "R" : t > 50 ? "G" : "";
        int32_t off = static_cast<int32_t>(static_cast<uint32_t>(t < 50 ? 50 - t : t > 50 ? t - 50 : 0));
        printf("wId=%d,con=%d, bri=%d, color=%d, tint=%s%d\n", window, ui.con, ui.bri, ui.color, side, off);
        PrintLib(lib);
        printf("Use 'q' to exit\n"
               "Use '>' to test Max Value, '<' to test Min Value, '?' to test Random Value,'w' to change channel\n");
    };
    loop.key = [&](int k) {
        int32_t* v[4] = {&ui.con, &ui.bri, &ui.color, &ui.tint};
        if (k == '0') {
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
    auto send = [&] { Q5M_NHAL_VPQ_SetPictureCtrl(window, &ui, &lib); };
    loop.probeMin = [&] {
        printf("Set Min value test\n");
        lib.g_con = lib.g_bri = lib.g_color = lib.g_tint = 0;
        ui = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
        send();
    };
    loop.probeMax = [&] {
        printf("Set Max value test\n");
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
