/*
 * Runs the display tests for both kinds of video receiver: a polling loop that follows a signal as
 * it comes and goes, and a shorter retry loop that shows one signal and returns. The caller passes
 * a spec whose callbacks read the timing, print it, ask the operator and take the receiver down,
 * so neither loop depends on a particular receiver. Both kinds of timing end up in one record
 * type, where a zero active width or height means no signal. The polling loop's connection state
 * belongs to the caller and outlasts a run.
 */
#include "VfeDisplay.h"

#include <cstring>
#include <string>

#include "ConsoleInput.h"
#include "HvqpOs.h"

namespace vfe {

bool Ask(int* value, const char* prompt) {
    *value = 0;
    return hvqp::AskInt(prompt, value);
}

bool AskPort(uint8_t* port, const char* prompt) {
    int v = 0;
    // At the end of input *port keeps its old value. Otherwise the low 8 bits count: 258 gives
    // port 2.
    if (!Ask(&v, prompt)) return false;
    *port = uint8_t(v & 0xFF);
    return true;
}

Q5M_HAL_VSC_SOURCE_INFO_T Source(int32_t type) {
    Q5M_HAL_VSC_SOURCE_INFO_T s;
    memset(&s, 0, sizeof s);
    s.type = uint32_t(type);
    return s;
}

void ReadHdmi(uint8_t port, Timing* t) {
    // Cleared first, so a call that leaves the record alone reads as no signal.
    memset(t, 0, sizeof *t);
    Q5M_NHAL_VFE_HDMI_GetPortTimingInfo(port, t);
}

void ReadVby1(Timing* t) {
    Q5M_HAL_VFE_VBY1RX_TIMING_INFO_T v;
    memset(&v, 0, sizeof v);
    Q5M_NHAL_VFE_VBY1RX_GetTimingInfo(&v);
    Api_vsc_Vby1Timing(v, t);
}

void PrintTiming(const char* title, const Timing& t, bool hdmi) {
    if (title) printf("%s\n", title);
    printf("format:%d\n", int(t.format));
    printf("h_freq:%d\n", t.hFreq);
    printf("v_freq:%d\n", t.vFreq);
    printf("h_total:%d\n", t.hTotal);
    printf("v_total:%d\n", t.vTotal);
    printf("h_porch:%d\n", t.hPorch);
    printf("v_porch:%d\n", t.vPorch);
    printf("active.x:%d\n", t.active_x);
    printf("active.y:%d\n", t.active_y);
    printf("active.w:%d\n", t.active_w);
    printf("active.h:%d\n", t.active_h);
    printf("scan_type:%d\n", t.scanType);
    if (!hdmi) return;
    printf("full_3d_timing:%d\n", int(t.full_3d_timing));
    printf("video_lr_order:%d\n", int(t.video_LR_order));
}

DisplaySpec MakeSpec(const char* function, int line, int32_t type, const char* counterLine) {
    // The callbacks start empty. The caller must set read, print and teardown before RunDisplay,
    // and exitQuestion too when counterLine is given, because calling an empty std::function
    // throws.
    DisplaySpec s;
    s.function = function;
    s.line = line;
    s.type = type;
    s.counterLine = counterLine;
    s.passUs = 100000;
    s.debugLine = true;
    s.checkAndRegion = true;
    s.secondUnblank = false;
    s.lastTypeAtAnswer = false;
    return s;
}

int AskExit(const char* question) {
    std::string prompt = std::string(question) + "\n";
    int v = 0;
    if (!Ask(&v, prompt.c_str())) return -1;
    // The mask keeps a typed number within 0 to 255: a typed -1 comes back as 255, so a result of
    // -1 means the end of input and nothing else.
    return v & 0xFF;
}

namespace {

const char* kSeparator = "\x1b[31m==================\n\x1b[m";

// The end of a run for an answer that ends it; -1 for Go.
int Finish(const DisplaySpec& s, Act a) {
    switch (a) {
    case Act::Teardown: return s.teardown();
    case Act::Leave: return 0;
    case Act::Ended: s.teardown(); return 1;
    case Act::Go: break;
    }
    return -1;
}

}  // namespace

int RunDisplay(const DisplaySpec& s, uint8_t& state) {
    uint8_t pass = 0;
    int32_t lastType = 0;  // of this run's last scaler connect
    for (;;) {
        if (s.counterLine || state != 3) {
            hvqp::os::Usleep(s.passUs);
        } else {
            // Showing a steady picture with no exit question to come: the pass
            // waits for typed input instead of sleeping, and a typed q leaves
            // as the key loops do (other lines are dropped, so they neither
            // pile up nor hide the end of input).
            char word[4];
            // The wait is in milliseconds: a passUs of 10000 gives 10 ms.
            int typed = hvqp::PollAnswer(word, sizeof word, s.passUs / 1000);
            if (typed < 0) return Finish(s, Act::Ended);
            if (typed > 0 && (strcmp(word, "q") == 0 || strcmp(word, "Q") == 0)) return Finish(s, Act::Teardown);
        }
        Timing t;
        s.read(&t);
        bool valid = Valid(t);
        if (s.counterLine) {
            ++pass;
            // counterLine serves as the format itself, so it must hold exactly one integer
            // conversion.
            printf(s.counterLine, pass);
            // With 100 ms passes the question comes after at least 10.1 seconds. On Go the pass
            // continues with the timing read before the question, so a newly chosen port is first
            // read on the next pass.
            if (pass == 101) {
                Act a = s.exitQuestion();
                pass = 0;
                int r = Finish(s, a);
                if (r >= 0) return r;
            }
        }
        // State 0 waits for a first signal, 1 drops a connection whose signal is gone, 2 connects
        // and 3 watches the picture. A pass makes one step at most. After a loss in state 3, a
        // signal that is back by the next pass skips the disconnect and goes straight to a new
        // connect in state 2.
        switch (state) {
        case 0:
            if (valid) {
                Q5M_NHAL_VSC_Initialize();
                Q5M_NHAL_VSC_Open(0);
                state = 1;
            } else {
                printf("Try Again\n");
            }
            break;
        case 1:
            if (!valid) Q5M_NHAL_VSC_Disconnect(0, Source(lastType), 0);
            state = 2;
            break;
        case 2:
            if (!valid) {
                printf("Wait\n");
                break;
            }
            Q5M_NHAL_VSC_Connect(0, Source(s.type), 0);
            if (!s.lastTypeAtAnswer) lastType = s.type;
            if (s.debugLine) printf("\x1b[1;31m%s,%d\n\x1b[m", s.function, s.line);
            if (s.checkAndRegion) Api_vsc_Misc_CheckTimingInfo(s.type);
            printf("%s", kSeparator);
            if (s.checkAndRegion) Api_vsc_Misc_SetInOutregion();
            if (s.secondUnblank) Api_vsc_Misc_SetWinBlank(0, 0);
            printf("%s", kSeparator);
            // Set before the again question, so an answer of Leave keeps state 3 for the next run.
            state = 3;
            Api_vsc_Misc_SetWinBlank(0, 0);
            hvqp::os::Usleep(20000);
            s.print(t);
            if (s.again) {
                Act a = s.again();
                if (s.lastTypeAtAnswer) lastType = s.type;
                int r = Finish(s, a);
                if (r >= 0) return r;
            }
            break;
        case 3:
            if (!valid) {
                Api_vsc_Misc_SetWinBlank(1, 0);
                state = 1;
            }
            break;
        default:
            state = 0;
            break;
        }
        // A loop that waits for a signal ends when the operator's input does.
        if (Api_vsc_InputEnded()) return Finish(s, Act::Ended);
    }
}

int RunSwitch(const SwitchSpec& s) {
    hvqp::os::Usleep(500000);
    Timing t;
    s.read(&t);
    uint8_t tries = 0;
    bool redetected = false;
    while (!Valid(t)) {
        printf("%s\n", s.againLine);
        // The first read plus one after each of 38 failures makes 39 reads, and the 39th failure
        // asks the operator. One yes allows 39 more, so the loop gives up after 78 reads at the
        // latest.
        if (++tries > 38) {
            if (redetected) {
                printf("No Signal\n");
                return 1;
            }
            std::string prompt = std::string(s.redetectLine) + "\n";
            int answer = 0;
            bool got = Ask(&answer, prompt.c_str());
            uint8_t flag = uint8_t(answer & 0xFF);
            printf("\n ucReDetectFlag:%d\n", flag);
            if (!got || flag == 0) {
                printf("No Signal\n");
                return 1;
            }
            redetected = true;
            tries = 0;
        }
        hvqp::os::Usleep(500000);
        s.read(&t);
    }
    Q5M_NHAL_VSC_Initialize();
    Q5M_NHAL_VSC_Open(0);
    Q5M_NHAL_VSC_Connect(0, Source(s.type), 0);
    int blank = Api_vsc_Misc_SetWinBlank(0, 0);
    s.print(t);
    return blank == 0 ? 0 : 1;  // -1: the input ended at the window prompt
}

}  // namespace vfe
