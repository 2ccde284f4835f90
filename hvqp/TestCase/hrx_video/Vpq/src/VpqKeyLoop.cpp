#include "VpqKeyLoop.h"

#include <cstdio>
#include <cstdlib>

#include "ConsoleInput.h"
#include "HvqpOs.h"
#include "q5mhal/q5m_hal.h"

// The console's key reader switches the terminal to raw single keys and
// restores it before returning, on every path; the end of input comes back
// as -1 so that every loop can leave on it.
int mygetch() { return hvqp::GetKey(); }

// The console's key check: at the end of input it reports a key, so the
// read that follows returns -1 and the caller leaves.
int kbhit() { return hvqp::KeyWaiting() ? 1 : 0; }

namespace vpq {

// Packed {inch 0, backlight type 2, bar type 7, maker 0}, local-dimming IC 1, panel 0.
static const Q5M_HAL_VPQ_LED_CONFIG_T kLedConfig = {0u | (2u << 8) | (7u << 16) | (0u << 24), 1, 0};

int RandomInt() { return rand(); }
uint16_t Random16() { return static_cast<uint16_t>(rand()); }
uint8_t Random8() { return static_cast<uint8_t>(rand()); }

void ProbeHelp() {
    printf("Use '>' to test Max Value, '<' to test Min Value, '?' to test Random Value\n");
}

void FailLine(const char* function, int rc) {
    printf("%s fail :: stat = %d\n", function, rc);
}

static void BringUp(bool led) {
    if (led) {
        Q5M_NHAL_VPQ_LED_Initialize(kLedConfig);
    } else {
        Q5M_NHAL_VPQ_Initialize();
        Q5M_NHAL_VPQ_Open();
    }
}

int RunKeyLoop(const KeyLoop& loop) {
    if (loop.probeRandom) hvqp::os::SeedRandom();
    bool apply = static_cast<bool>(loop.apply);
    for (;;) {
        if (apply) {
            int rc = loop.apply();
            if (loop.printStat) {
                printf("stat=%d\n", rc);
            } else if (rc != 0 && !loop.silentFail) {
                printf("API is not OK :: stat = %d\n", rc);
            } else if (rc != 0 && loop.function) {
                FailLine(loop.function, rc);
            }
            // The library refused what the tester set: the test failed.
            if (rc != 0 && loop.failEnds) return 1;
        }
        if (loop.help) loop.help();
        for (;;) {
            int k = mygetch();
            if (k < 0 || k == 'q' || k == 'Q') {
                if (loop.quit) loop.quit();
                return 0;
            }
            // Each probe prints its own line before the call.
            const std::function<void()>* probe = nullptr;
            if (k == ',' || k == '<') {
                probe = &loop.probeMin;
            } else if (k == '.' || k == '>') {
                probe = &loop.probeMax;
            } else if (k == '/' || k == '?') {
                probe = &loop.probeRandom;
            }
            if (probe && *probe) {
                if (loop.bringUp) BringUp(loop.ledProbes);
                (*probe)();
                continue;
            }
            const KeyAction a = loop.key ? loop.key(k) : KeyAction::Ignore;
            if (a == KeyAction::Ignore) continue;
            apply = a == KeyAction::Apply && loop.apply;
            break;
        }
    }
}

}  // namespace vpq
