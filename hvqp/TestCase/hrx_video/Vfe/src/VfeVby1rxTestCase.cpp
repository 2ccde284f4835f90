// V-by-One input tests: two display tests, the switch test and a timing read.
#include <cstring>

#include "VfeDisplay.h"
#include "VfeTestCase.h"

using vfe::Act;
using vfe::AskExit;
using vfe::Timing;

namespace {

// Separate from the HDMI state, so the two receivers' display tests do not disturb each other. It
// keeps its value after a Leave answer.
uint8_t g_vby1State = 0;

// Connects port 0 without asking, so a caller's own port variable must start at 0 for the teardown
// to disconnect the right one. On failure a step prints its line and undoes itself.
bool BringUp() {
    if (Q5M_NHAL_VFE_VBY1RX_Initialize() != 0) {
        printf("VBY1RX_Initialize fail\n");
        Q5M_NHAL_VFE_VBY1RX_Uninitialize();
        return false;
    }
    if (Q5M_NHAL_VFE_VBY1RX_Open() != 0) {
        printf("VBY1RX_Open fail\n");
        Q5M_NHAL_VFE_VBY1RX_Close();
        return false;
    }
    if (Q5M_NHAL_VFE_VBY1RX_Connect(0) != 0) {
        printf("VBY1RX_Connect fail\n");
        Q5M_NHAL_VFE_VBY1RX_Disconnect(0);
        return false;
    }
    return true;
}

// Everything down: the next run starts from the beginning, as the first did.
int Teardown(uint8_t port) {
    // The scaler is disconnected before the receiver that feeds it, then the receiver's steps are
    // undone in reverse.
    Q5M_NHAL_VSC_Disconnect(0, vfe::Source(Q5M_VSC_INPUTSRC_VBY1), 0);
    Q5M_NHAL_VFE_VBY1RX_Disconnect(port);
    Q5M_NHAL_VFE_VBY1RX_Close();
    Q5M_NHAL_VFE_VBY1RX_Uninitialize();
    g_vby1State = 0;
    return 0;
}

vfe::DisplaySpec Spec(const char* function, int line, uint8_t* port, const char* title) {
    vfe::DisplaySpec s = vfe::MakeSpec(function, line, Q5M_VSC_INPUTSRC_VBY1, "VfeVby1rxHVQPTestCase:%d\n");
    // The V-by-One timing read takes no port, so the port pointer serves the teardown alone. It
    // must stay valid until the loop returns, and so must the title, which is kept as a pointer.
    s.read = [](Timing* t) { vfe::ReadVby1(t); };
    s.print = [title](const Timing& t) { vfe::PrintTiming(title, t, false); };
    s.teardown = [port] { return Teardown(*port); };
    return s;
}

}  // namespace

uint8_t& VfeVby1rxConnectionState() { return g_vby1State; }

int VfeVby1rxHVQPTestCase1(char*) {
    VFE_BANNER();
    uint8_t port = 0;
    vfe::DisplaySpec s = Spec(__FUNCTION__, __LINE__, &port, "GetPortTimingInfo");
    s.exitQuestion = [&port] {
        int a = AskExit("VfeVby1rxHVQPTestCase Exit, 0(No) 1(YES) 2(Close)");
        if (a < 0) return Act::Ended;
        if (a == 0) {
            // Read into a local so that, at the end of input, port still names the connected port
            // for the teardown.
            uint8_t next = 0;
            if (!vfe::AskPort(&next, "VfeVby1rxHVQPTestCase change port, 0(VBY1RX1); 1(VBY1RX2); 2(VBY1RX3); \n"))
                return Act::Ended;
            Q5M_NHAL_VFE_VBY1RX_Disconnect(port);
            port = next;
            Q5M_NHAL_VFE_VBY1RX_Connect(port);
            return Act::Go;
        }
        if (a == 1) return Act::Teardown;
        // Here 2 leaves with everything up. In the HDMI tests that answer is 3, and 2 there just
        // continues.
        if (a == 2) return Act::Leave;
        return Act::Go;
    };
    if (!BringUp()) return 1;
    return vfe::RunDisplay(s, g_vby1State);
}

int VfeVby1rxHVQPTestCase2(char*) {
    VFE_BANNER();
    // Like the HDMI switch test, this one uses a fixed port, checks none of these results and
    // takes nothing down. A missing signal shows up as RunSwitch's "No Signal" and a return of 1.
    Q5M_NHAL_VFE_VBY1RX_Initialize();
    Q5M_NHAL_VFE_VBY1RX_Open();
    Q5M_NHAL_VFE_VBY1RX_Connect(0);
    vfe::SwitchSpec s;
    s.againLine = "VBY1RX GetInfo Again";
    s.redetectLine = "ReDetect VBY1RX Again, 0(No), 1(YES)";
    s.type = Q5M_VSC_INPUTSRC_VBY1;
    s.read = [](Timing* t) { vfe::ReadVby1(t); };
    s.print = [](const Timing& t) { vfe::PrintTiming("GetTimingInfo", t, false); };
    return vfe::RunSwitch(s);
}

int VfeVby1rxHVQPTestCase3(char*) {
    VFE_BANNER();
    uint8_t port = 0;
    vfe::DisplaySpec s = Spec(__FUNCTION__, __LINE__, &port, "GetTimingInfo");
    s.exitQuestion = [] {
        int a = AskExit("VfeVby1rxHVQPTestCase Exit, 0(No) 1(YES)");
        if (a < 0) return Act::Ended;
        return a == 1 ? Act::Teardown : Act::Go;
    };
    // port stays 0 for the whole run, which is the port connected here, since the exit question
    // offers no change.
    if (!BringUp()) return 1;
    return vfe::RunDisplay(s, g_vby1State);
}

int VfeVby1rxHVQP_GetTimingInfo(char*) {
    printf("\x1b[1;31m [hvqp]%s,%s ,%d\n\x1b[m", hvqp::SourceName(__FILE__), __func__, __LINE__);
    // The low 8 bits decide and are printed: a return of -1 shows as 255.
    uint8_t r = uint8_t(Q5M_NHAL_VFE_VBY1RX_Initialize() & 0xFF);
    if (r != 0) {
        printf("VBY1RX_Initialize fail, return value: %d\n", r);
        Q5M_NHAL_VFE_VBY1RX_Uninitialize();
        return 1;
    }
    Q5M_HAL_VFE_VBY1RX_TIMING_INFO_T v;
    memset(&v, 0, sizeof v);
    r = uint8_t(Q5M_NHAL_VFE_VBY1RX_GetTimingInfo(&v) & 0xFF);
    // The result is printed but does not decide the outcome. If the read leaves the zeroed record
    // alone, the fields below follow from zeros.
    printf("Get Timing Info, return value: %d\n", r);
    Timing t;
    Api_vsc_Vby1Timing(v, &t);
    // A null title leaves out the heading line.
    vfe::PrintTiming(nullptr, t, false);
    return 0;
}
