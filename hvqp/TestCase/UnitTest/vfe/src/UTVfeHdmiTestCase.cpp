/*
 * Exercises the HDMI receiver calls of the Q5M library one by one and reports each as 0 for pass
 * or 1 for fail. An entry point prints a heading and, where a port is needed, asks for it through
 * OnPort, which runs the matching utvfe_hdmi function. Those functions chain the steps Init, Open,
 * Setup, ConnectStep, Cable and Clock as far as they need them. A step that fails reports the
 * reason and takes the receiver down itself, so its caller just returns. Once the steps have
 * succeeded, the test must do the teardown, directly or through Rx::Down, NullProbe or Receive.
 */
#include "UTVfeHdmiTestCase.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Api_vsc_Misc.h"
#include "ConsoleInput.h"
#include "HvqpOs.h"
#include "q5mhal/q5m_hal.h"

// Points into the first default EDID rather than copying it; Setup writes this block to the port
// under test.
const uint8_t* const hdmi_test_edid = hdmi_default_edid_2[0].data();

namespace {
// KSV 5a5a5a5a5a (twenty ones, as a receiver KSV must have) in its 8-byte
// field, then 40 keys of 8 bytes.
constexpr std::array<uint8_t, Q5M_HAL_VFE_HDMI_HDCP1_KEY_BYTES> MakeKey() {
    // Value-initialised, so bytes 5 to 7, the padding of the KSV field, stay zero.
    std::array<uint8_t, Q5M_HAL_VFE_HDMI_HDCP1_KEY_BYTES> k{};
    // 0x5a has four one bits, so five of these bytes give the twenty that are needed.
    for (size_t i = 0; i < 5; ++i) k[i] = 0x5a;
    // Keeps the low byte only: i = 8 gives 307, stored as 51. The factor is odd, so a value comes
    // back only after 256 positions and misplaced bytes show up.
    for (size_t i = 8; i < k.size(); ++i) k[i] = uint8_t(i * 37 + 11);
    return k;
}
}  // namespace

const std::array<uint8_t, Q5M_HAL_VFE_HDMI_HDCP1_KEY_BYTES> test_hdcpkey = MakeKey();

namespace {

// In microseconds, as Usleep takes it. With the 100 tries below, a full polling loop sleeps for 10
// s.
const uint32_t kTick = 100000;  // 100 ms between tries
const int kTries = 100;

// One text; a line end is added when the text has none.
void Line(const char* format, ...) {
    // Longer texts are cut to 511 characters. Plain messages are passed as the format too, so a
    // percent sign in one of them would need doubling.
    char text[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    size_t n = strlen(text);
    fputs(text, stdout);
    // The length is tested first, because an empty text has no last character to look at.
    if (n == 0 || text[n - 1] != '\n') fputc('\n', stdout);
}

void Header(const char* subject, bool space = true) {
    Line("\n====================================================");
    // Both formats print the subject; they differ only in the space that follows it.
    Line(space ? "= Test %s " : "= Test %s", subject);
    Line("====================================================");
}

// What a test has brought up, to take it down again.
struct Rx {
    // Set when the test starts; the other members have defaults, so Rx rx{port} describes the
    // usual teardown.
    uint8_t port;
    bool hpdOff = false;  // DisableHPD before Close
    // Undoes the steps in reverse: disconnect, close, uninitialize. Pass true for disconnect only
    // once the port has been connected. Results of the library calls are ignored, since the test's
    // verdict is already settled. The return value is always 1, so a failing path can write return
    // rx.Down(true), while a passing one drops it and returns 0.
    int Down(bool disconnect, bool close = true) const {
        if (disconnect) Q5M_NHAL_VFE_HDMI_Disconnect(port);
        if (close) {
            // Has to come before Close, while the receiver is still open.
            if (hpdOff) Q5M_NHAL_VFE_HDMI_DisableHPD();
            Q5M_NHAL_VFE_HDMI_Close();
        }
        Q5M_NHAL_VFE_HDMI_Uninitialize();
        return 1;
    }
};

const char* kInitFail = "Result : failed - Q5M_NHAL_VFE_HDMI_Initialize failed";
const char* kOpenFail = "Result : failed - Q5M_NHAL_VFE_HDMI_Open failed";
const char* kSetupFail = "Result : failed - Q5M_NHAL_VFE_HDMI_WriteEDID failed";
const char* kConnectFail = "Result : failed - Q5M_NHAL_VFE_HDMI_Connect failed";
const char* kStateFail = "Result : failed - Q5M_NHAL_VFE_HDMI_GetConnectionState failed";
const char* kConnectLine = "4. Q5M_NHAL_VFE_HDMI_Connect (port%d) \n";
const char* kCable4 = "4. Q5M_NHAL_VFE_HDMI_GetConnectionState (port%d) \n";
const char* kCable5 = "5. Q5M_NHAL_VFE_HDMI_GetConnectionState (port%d) \n";
const char* kClock5 = "5. Q5M_NHAL_VFE_HDMI_GetClockStatus (port%d) \n";
const char* kClock6 = "6. Q5M_NHAL_VFE_HDMI_GetClockStatus (port%d) \n";

// First step of a test. There is nothing to undo when it fails; after true, the caller owes an
// Uninitialize. The defaults suit the usual wording, and a test with other texts passes its own.
bool Init(const char* fail = kInitFail, const char* step = "1. Q5M_NHAL_VFE_HDMI_Initialize") {
    Line(step);
    if (Q5M_NHAL_VFE_HDMI_Initialize() == 0) return true;
    Line(fail);
    return false;
}

// Needs a successful Init before it.
bool Open(const char* fail = kOpenFail) {
    Line("2. Q5M_NHAL_VFE_HDMI_Open");
    if (Q5M_NHAL_VFE_HDMI_Open() == 0) return true;
    // Undoes the caller's Init, so a test may return at once when this step fails.
    Q5M_NHAL_VFE_HDMI_Uninitialize();
    Line(fail);
    return false;
}

// EDID and key block written with the hot-plug line low. The quick form (no
// sleeps, no DisableHPD) also fails when EnableHPD does.
bool Setup(const Rx& rx, const char* step, const char* fail = kSetupFail, bool quick = false) {
    // The full form lowers the hot-plug line first, so that a source sees it rise again after the
    // new EDID is in place and has a reason to read it.
    if (!quick) {
        hvqp::os::Sleep(1);
        Q5M_NHAL_VFE_HDMI_DisableHPD();
    }
    Line(step, rx.port);
    bool ok = Q5M_NHAL_VFE_HDMI_WriteEDID(rx.port, hdmi_test_edid) == 0;
    // The write stands left of the && so that it is made even when the EDID write has failed; the
    // other way round it would be skipped.
    ok = Q5M_NHAL_VFE_HDMI_WriteHDCP(test_hdcpkey.data()) == 0 && ok;
    if (ok) {
        if (!quick) hvqp::os::Sleep(1);
        // EnableHPD is called in both forms, but its result counts only in the quick one: with
        // quick false the right-hand side makes ok true regardless.
        ok = Q5M_NHAL_VFE_HDMI_EnableHPD() == 0 || !quick;
    }
    if (ok) return true;
    // The port is not connected at this point, so only the close and uninitialize are due.
    rx.Down(false);
    Line(fail);
    return false;
}
const char* kSetupLine =
    "3. Q5M_NHAL_VFE_HDMI_WriteEDID & Q5M_NHAL_VFE_HDMI_WriteHDCP & Q5M_NHAL_VFE_HDMI_EnableHPD (port%d) \n";

// Connects the port after Open, and after Setup in the tests that use it. From a true result on,
// every teardown has to disconnect as well.
bool ConnectStep(const Rx& rx, const char* step = kConnectLine, const char* fail = kConnectFail) {
    Line(step, rx.port);
    if (Q5M_NHAL_VFE_HDMI_Connect(rx.port) == 0) return true;
    Line(fail);
    // The connect was refused, so there is no connection to take down.
    rx.Down(false);
    return false;
}

// Waits up to 10 s for a cable; strict tests fail without one.
bool Cable(const Rx& rx, const char* step, bool strict = false, bool quiet = false) {
    Line(step, rx.port);
    Line("Please Connect HDMI Cable to port%d\n", rx.port);
    // Keeps the last reading after the loop, where it decides the strict check and is the value
    // printed in quiet mode.
    uint8_t state = 0;
    for (int i = 0; i < kTries; ++i) {
        // Cleared before each call, so an earlier reading cannot pass for a new one.
        state = 0;
        if (Q5M_NHAL_VFE_HDMI_GetConnectionState(rx.port, &state) != 0) {
            Line(kStateFail);
            // The port was connected by the step before, so the teardown includes the disconnect.
            rx.Down(true);
            return false;
        }
        if (!quiet) Line("Connect State = %d\n", state);
        // Any non-zero state counts as a cable, and the remaining tries are skipped.
        if (state != 0) break;
        hvqp::os::Usleep(kTick);
    }
    // Without strict, a missing cable is not a failure: the function returns true after all tries
    // and the test goes on.
    if (state == 0 && strict) {
        Line("Result : failed - no HDMI cable connected please connect it and run test again");
        rx.Down(true);
        return false;
    }
    // Quiet mode prints one line with the final state in place of one per try.
    if (quiet) Line("Connect State = %d\n", state);
    return true;
}

// Polls until the clock status is non-zero, at most 100 times. It only reports: the test continues
// even when the status stays zero, and there is no result to check.
void Clock(const Rx& rx, const char* step) {
    Line(step, rx.port);
    for (int i = 0; i < kTries; ++i) {
        int status = Q5M_NHAL_VFE_HDMI_GetClockStatus(rx.port);
        Line("Clock Status = %d\n", status);
        if (status != 0) break;
        hvqp::os::Usleep(kTick);
    }
}

// A call given a null output must fail.
int NullProbe(const Rx& rx, const char* step, int rc, const char* fail) {
    // The caller makes the null call while building the arguments, so it has already happened when
    // this line is printed. Tests without a step line pass null here.
    if (step) Line(step, rx.port);
    // The usual meaning is turned round: an error code is the pass, and 0 means the library
    // accepted a null pointer. Both branches take the receiver down with a disconnect, so this
    // must be a test's last act on a connected port.
    if (rc != 0) {
        Line("Result : Pass");
        rx.Down(true);
        return 0;
    }
    Line(fail);
    return rx.Down(true);
}

// get_port, then the test on that port; no port once input has ended.
int OnPort(int (*test)(uint8_t)) {
    // Asked before the receiver is touched, so ended input leaves nothing to undo.
    int port = get_port();
    if (port < 0) {
        Line("Result : failed - no port given");
        return 1;
    }
    // The port is 0 to 3 here, so the narrowing keeps its value.
    return test(uint8_t(port));
}

// Everything a test needs up to the connected port with its cable (and
// clock) checked; false after the failure was reported and undone.
bool BringUp(const Rx& rx, const char* cable, const char* clock) {
    // The order is fixed: each failing step undoes just the steps that precede it, so moving one
    // would leave its teardown wrong.
    if (!Init()) return false;
    if (!Open()) return false;
    if (!Setup(rx, kSetupLine)) return false;
    if (!ConnectStep(rx)) return false;
    if (!Cable(rx, cable)) return false;
    // Null leaves the clock check out. It cannot fail the bring-up either way.
    if (clock) Clock(rx, clock);
    return true;
}

const char* DepthName(int d) {
    static const char* names[] = {"COLOR_DEPTH_8B", "COLOR_DEPTH_10B", "COLOR_DEPTH_12B", "COLOR_DEPTH_16B"};
    // The range test guards the four-entry table, so a value the library reports outside 0 to 3
    // gets the fallback text.
    return d >= 0 && d <= 3 ? names[d] : "Unknow";
}

// Prints a DRM record on one line without judging it. The luminance pair is shown with the maximum
// first, then the minimum.
void DumpDrm(const Q5M_HAL_VFE_HDMI_DRM_INFO_T& d) {
    Line("DRM Info= ver=%d, length=%d, EOTF_type=%d, eMeta_Desc=%d, dis_pri=%d/%d/%d/%d/%d/%d, wp_xy=%d/%d, "
         "lum={%d-%d}, max_cont_light=%d, max_frm_avg_light_lvl=%d\n",
         d.nVersion, d.nLength, int(d.eEOTFtype), int(d.eMeta_Desc), d.display_primaries[0], d.display_primaries[1],
         d.display_primaries[2], d.display_primaries[3], d.display_primaries[4], d.display_primaries[5],
         d.white_point[0], d.white_point[1], d.max_display_mastering_luminance, d.min_display_mastering_luminance,
         d.maximum_content_light_level, d.maximum_frame_average_light_level);
}

// Up to 100 reads, 100 ms apart, until the record's status says received.
template <class T, class Call>
int Receive(const Rx& rx, Call call, const char* statusLine, bool missLine, const char* received,
            const char* notReceived) {
    // Cleared as raw bytes on each try, so T has to be a plain record with a status member.
    T info;
    for (int i = 0; i < kTries; ++i) {
        memset(&info, 0, sizeof info);
        // The call's own result is ignored; only the status in the record decides, so a failing
        // call looks like a frame that has not come yet.
        call(&info);
        if (info.status == Q5M_HAL_VFE_HDMI_INFOFRAME_RECEIVED) {
            Line(received);
            Line(statusLine, int(info.status));
            // Leaves the receiver up for the null probe that follows. A miss takes it down and
            // returns 1, which is why callers can return as soon as the result is non-zero.
            return 0;
        }
        // Tests that pass false stay silent until the frame arrives or the tries run out.
        if (missLine) Line(statusLine, int(info.status));
        hvqp::os::Usleep(kTick);
    }
    Line(notReceived);
    return rx.Down(true);
}

}  // namespace

// Asks again until a number from 0 to 3 is accepted, and returns -1 once standard input has ended.
int get_port() {
    for (;;) {
        Line("\nwhich port to test (0~3) ? ");
        int port = 0;
        if (_get_number_with_range(&port, 0, 3, 10) == 0) return uint8_t(port);
        // Without this check, ended input would make the loop prompt for ever.
        if (feof(stdin)) return -1;
    }
}

int _dump_multi_vsif(const Q5M_HAL_VFE_HDMI_MULTIPLE_VSI_T* info) {
    // A null record prints nothing and counts as no entries.
    if (!info) return 0;
    Line("-----------------------------------------------------");
    // The record holds 8 entries whatever count the library reports.
    unsigned n = info->numberOfVSI < Q5M_HAL_VFE_HDMI_MAX_VSIF ? info->numberOfVSI : Q5M_HAL_VFE_HDMI_MAX_VSIF;
    for (unsigned i = 0; i < n; ++i) {
        const Q5M_HAL_VFE_HDMI_VSIF_T& v = info->vsif[i];
        // The OUI is printed from its last byte to its first: bytes 03 0c 00 in the record appear
        // as 000c03.
        Line("VSIF[%d] : tag=%02x, ver=%d, len=%d, cs=%02x, OUI=%02x%02x%02x ....\n", int(i), v.tag, v.version,
             v.length, v.checksum, v.OUI[2], v.OUI[1], v.OUI[0]);
    }
    // The reported count, not the number printed: a count of 10 prints 8 entries and returns 10.
    return info->numberOfVSI;
}

int UTVfeHdmiTest_Initialize(char*) {
    Header("Q5M_NHAL_VFE_HDMI_Initialize");
    // Calls the library directly rather than through Init, since this test prints no numbered step
    // line.
    if (Q5M_NHAL_VFE_HDMI_Initialize() != 0) {
        Line(kInitFail);
        return 1;
    }
    Line("Result : Passed");
    Q5M_NHAL_VFE_HDMI_Uninitialize();
    return 0;
}

namespace {
// Shared body of the tests that read one value. The receiver is initialised but not opened, and
// the value is shown without being judged, so once Init succeeds the test passes.
int ValueQuery(const char* subject, const char* step, const char* shown, int (*query)()) {
    Header(subject);
    if (!Init()) return 1;
    Line(step);
    Line(shown, query());
    Line("Result : Passed");
    Q5M_NHAL_VFE_HDMI_Uninitialize();
    return 0;
}
}  // namespace

int UTVfeHdmiTest_GetRxPortCount(char*) {
    return ValueQuery("Q5M_NHAL_VFE_HDMI_Initialize", "2. Q5M_NHAL_VFE_HDMI_GetRxPortCnt", "Rx Port Count = %d\n",
                      Q5M_NHAL_VFE_HDMI_GetRxPortCnt);
}
int UTVfeHdmiTest_GetARCChannel(char*) {
    return ValueQuery("UTVfeHdmiTest_GetARCChannel", "2. Q5M_NHAL_VFE_HDMI_GetARCChannel", "ARC Channel = %d\n",
                      Q5M_NHAL_VFE_HDMI_GetARCChannel);
}
int UTVfeHdmiTest_IsHDMI20Supported(char*) {
    return ValueQuery("Q5M_NHAL_VFE_HDMI_Get_isHDMI20Supported", "2. Q5M_NHAL_VFE_HDMI_Get_isHDMI20Supported",
                      "HDMI 2.0 Support = %d\n", Q5M_NHAL_VFE_HDMI_Get_isHDMI20Supported);
}

int UTVfeHdmiTest_Open(char*) {
    Header("Q5M_NHAL_VFE_HDMI_Open");
    // A failed Init stops the chain before Open, and a failed Open has already uninitialised, so
    // neither way out leaves anything up.
    if (!Init() || !Open()) return 1;
    Line("Result : Passed");
    Q5M_NHAL_VFE_HDMI_Close();
    Q5M_NHAL_VFE_HDMI_Uninitialize();
    return 0;
}

namespace {
// Waits up to 10 s for the connection state to become (non-)zero: 1 seen,
// 0 not seen, -1 a failing call.
int WaitState(uint8_t port, bool connected) {
    for (int i = 0; i < kTries; ++i) {
        // A fresh zero for each try, so nothing is carried over from the one before.
        uint8_t state = 0;
        if (Q5M_NHAL_VFE_HDMI_GetConnectionState(port, &state) != 0) return -1;
        Line("Connect State = %d\n", state);
        // Compares two truth values: when waiting for removal, connected is false, and a state of
        // 0 makes both sides false and ends the wait.
        if ((state != 0) == connected) return 1;
        hvqp::os::Usleep(kTick);
    }
    return 0;
}
}  // namespace

// Watches the cable go in and out; the port itself is never connected.
int utvfe_hdmi::Connect(uint8_t port) {
    Rx rx{port};
    // Stops after Open; no EDID or key is written.
    if (!Init() || !Open()) return 1;
    Line("3. Q5M_NHAL_VFE_HDMI_Connect (port%d) \n", port);
    Line("3.1 Please Connect HDMI Cable to HDMI Port 0");
    // Holds the outcome of the latest wait. The second wait overwrites it, so 1 at the end means
    // that both the insertion and the removal were seen.
    int seen = WaitState(port, true);
    if (seen == 1) {
        Line("3.1 Please Disconnect HDMI Cable from HDMI Port 0");
        seen = WaitState(port, false);
        if (seen == 0) Line("Result : failed - unable to detect HDMI cable disconnect");
    } else if (seen == 0) {
        Line("Result : failed - unable to detect HDMI cable connect");
    }
    // Reached with -1 from either wait, so the failing call is reported in one place.
    if (seen < 0) Line(kStateFail);
    if (seen == 1) Line("Result : Passed");
    // No connect was made, so no disconnect is due.
    rx.Down(false);
    return seen == 1 ? 0 : 1;
}
int UTVfeHdmiTest_Connect(char*) {
    Header("Q5M_NHAL_VFE_HDMI_Connect");
    return OnPort(utvfe_hdmi::Connect);
}

int utvfe_hdmi::Disconnect(uint8_t port) {
    Rx rx{port};
    // Init is given a different step text here; the call behind it is still Initialize.
    if (!Init(kInitFail, "1. Q5M_NHAL_VFE_HDMI_Disconnect") || !Open()) return 1;
    int result = 1;
    Line("3. Q5M_NHAL_VFE_HDMI_Connect (port%d) \n", port);
    if (Q5M_NHAL_VFE_HDMI_Connect(port) != 0) {
        Line(kConnectFail);
    } else {
        Line("4. Q5M_NHAL_VFE_HDMI_Disconnect (port0) ");
        if (Q5M_NHAL_VFE_HDMI_Disconnect(port) != 0) {
            Line("Result : failed - Q5M_NHAL_VFE_HDMI_Disconnect failed");
        } else {
            Line("Result : Passed");
            result = 0;
        }
    }
    // False in both cases: either the connect failed, or the test has already made the one
    // Disconnect call it is about.
    rx.Down(false);
    return result;
}
int UTVfeHdmiTest_Disconnect(char*) {
    Header("Q5M_NHAL_VFE_HDMI_Disconnect");
    return OnPort(utvfe_hdmi::Disconnect);
}

int UTVfeHdmiTest_Close(char*) {
    Header("UTVfeHdmiTest_Close");
    if (Q5M_NHAL_VFE_HDMI_Initialize() != 0) {
        Line(kInitFail);
        return 1;
    }
    if (!Open()) return 1;
    Line("3. Q5M_NHAL_VFE_HDMI_Close");
    // Close is the call under test, so its result is checked here rather than left to Rx::Down,
    // which ignores it.
    if (Q5M_NHAL_VFE_HDMI_Close() != 0) {
        // Close has been tried already, so only the initialisation is undone.
        Q5M_NHAL_VFE_HDMI_Uninitialize();
        Line("Result : failed - Q5M_NHAL_VFE_HDMI_Close failed");
        return 1;
    }
    Line("4. Q5M_NHAL_VFE_HDMI_Uninitialize");
    Q5M_NHAL_VFE_HDMI_Uninitialize();
    Line("Result : Passed");
    return 0;
}

int utvfe_hdmi::GetConnectionState(uint8_t port) {
    Rx rx{port};
    if (!Init() || !Open()) return 1;
    // Connects without Setup, so the receiver keeps the EDID and key it already has.
    if (!ConnectStep(rx, "3. Q5M_NHAL_VFE_HDMI_Connect (port%d) \n")) return 1;
    // Makes all 100 readings whatever they show, so the operator can plug and unplug for about 10
    // s. Only a failing call fails the test.
    for (int i = 0; i < kTries; ++i) {
        uint8_t state = 0;
        if (Q5M_NHAL_VFE_HDMI_GetConnectionState(port, &state) != 0) {
            Line(kStateFail);
            return rx.Down(true);
        }
        Line("Connect State = %d\n", state);
        hvqp::os::Usleep(kTick);
    }
    Line("Result : Pass");
    rx.Down(true);
    return 0;
}
int UTVfeHdmiTest_GetConnectionState(char*) {
    Header("Q5M_NHAL_VFE_HDMI_GetConnectionState");
    return OnPort(utvfe_hdmi::GetConnectionState);
}

// Passes only when the operator sees the line low after DisableHPD and high
// after EnableHPD.
int UTVfeHdmiTest_EnableHPD(char*) {
    Header("Q5M_NHAL_VFE_HDMI_EnableHPD");
    if (!Init()) return 1;
    // Stays 1 until the last answer confirms the high line, so the other branches need not set it.
    int result = 1;
    Line("2. Q5M_NHAL_VFE_HDMI_DisableHPD");
    if (Q5M_NHAL_VFE_HDMI_DisableHPD() != 0) {
        Line("Result : failed - Q5M_NHAL_VFE_HDMI_DisableHPD failed");
    } else {
        Line("3. Connect HDMI cable to Port 0, and check the HPD signal (Pin 19)");
        // 1 is yes, 0 is no, and a negative value means that no answer came.
        int high = _get_yes_no_with_text("HPD = High ?");
        if (high == 1) {
            Line("Result : the HDP should be low");
        } else if (high == 0) {
            Line("4. Q5M_NHAL_VFE_HDMI_EnableHPD");
            if (Q5M_NHAL_VFE_HDMI_EnableHPD() != 0) {
                Line("Result : failed - Q5M_NHAL_VFE_HDMI_EnableHPD failed");
            } else {
                high = _get_yes_no_with_text("HPD = High ?");
                if (high == 1) {
                    Line("Result : Passed");
                    result = 0;
                } else if (high == 0) {
                    Line("Result : the HDP should be high");
                }
            }
        }
        // Covers a missing answer to either question, because both are stored in the same
        // variable.
        if (high < 0) Line("Result : failed - no answer");
    }
    Q5M_NHAL_VFE_HDMI_Uninitialize();
    return result;
}

namespace {
// Reads a port's EDID into a zeroed buffer and shows it; false after the
// failure was reported and undone.
bool ReadEdidStep(const Rx& rx, uint8_t* edid) {
    // Used after Open and before any connect, so its failure path closes and uninitialises without
    // a disconnect.
    Line("3. Q5M_NHAL_VFE_HDMI_ReadEDID");
    // Zeroed first, so the dump cannot show leftover stack bytes if the library fills only part of
    // the buffer.
    memset(edid, 0, Q5M_HAL_VFE_HDMI_EDID_BYTES);
    if (Q5M_NHAL_VFE_HDMI_ReadEDID(rx.port, edid) != 0) {
        Q5M_NHAL_VFE_HDMI_Close();
        Q5M_NHAL_VFE_HDMI_Uninitialize();
        Line("Result : failed - Q5M_NHAL_VFE_HDMI_ReadEDID failed");
        return false;
    }
    Line("EDID for port %d\n", rx.port);
    dump_mem(edid, Q5M_HAL_VFE_HDMI_EDID_BYTES);
    return true;
}
}  // namespace

int utvfe_hdmi::ReadEDID(uint8_t port) {
    Rx rx{port};
    uint8_t edid[Q5M_HAL_VFE_HDMI_EDID_BYTES];
    // Reads the EDID of an unconnected port; the hot-plug line is left alone.
    if (!Init() || !Open() || !ReadEdidStep(rx, edid)) return 1;
    Line("Result : Passed");
    rx.Down(false);
    return 0;
}
int UTVfeHdmiTest_ReadEDID(char*) {
    Header("Q5M_NHAL_VFE_HDMI_ReadEDID");
    return OnPort(utvfe_hdmi::ReadEDID);
}

int utvfe_hdmi::WriteEDID(uint8_t port) {
    Rx rx{port};
    uint8_t saved[Q5M_HAL_VFE_HDMI_EDID_BYTES];
    // The EDID found on the port is kept so that it can be written back after the test pattern.
    if (!Init() || !Open() || !ReadEdidStep(rx, saved)) return 1;
    uint8_t pattern[Q5M_HAL_VFE_HDMI_EDID_BYTES];
    // Each byte holds the low byte of its index, so shifted or swapped data fails the comparison.
    for (unsigned i = 0; i < sizeof pattern; ++i) pattern[i] = uint8_t(i);
    int result = 1;
    Line("4. Q5M_NHAL_VFE_HDMI_WriteEDID");
    if (Q5M_NHAL_VFE_HDMI_WriteEDID(port, pattern) != 0) {
        Line("Result : failed - Q5M_NHAL_VFE_HDMI_WriteEDID failed");
        return rx.Down(false);
    }
    Line("EDID to port %d\n", port);
    dump_mem(pattern, sizeof pattern);
    Line("5. Q5M_NHAL_VFE_HDMI_ReadEDID");
    // Starts as zeros, so a read that reports success without filling the buffer cannot match the
    // pattern.
    uint8_t back[Q5M_HAL_VFE_HDMI_EDID_BYTES] = {};
    // A failed read and a mismatch both continue to the end, so the saved EDID is written back in
    // these cases too.
    if (Q5M_NHAL_VFE_HDMI_ReadEDID(port, back) != 0) {
        Line("Result : failed - Q5M_NHAL_VFE_HDMI_ReadEDID failed");
    } else {
        Line("EDID from port %d\n", port);
        dump_mem(back, sizeof back);
        Line("6. compare edid ");
        if (memcmp(pattern, back, sizeof back) == 0) {
            Line("Result : Passed");
            result = 0;
        } else {
            Line("Result : failed - compare edid mismatch");
        }
    }
    Q5M_NHAL_VFE_HDMI_WriteEDID(port, saved);  // the port's own EDID back
    rx.Down(false);
    return result;
}
int UTVfeHdmiTest_WriteEDID(char*) {
    Header("HAL_VFE_HDMI_WriteEDID", false);
    return OnPort(utvfe_hdmi::WriteEDID);
}

int utvfe_hdmi::GetClockStatus(uint8_t port) {
    Rx rx{port};
    if (!Init() || !Open() || !Setup(rx, kSetupLine) || !ConnectStep(rx)) return 1;
    Line("5. Q5M_NHAL_VFE_HDMI_GetClockStatus(port0) ");
    // Unlike Clock, does not stop at the first non-zero status: it shows 100 readings and judges
    // none.
    for (int i = 0; i < kTries; ++i) {
        Line("Clock Status = %d\n", Q5M_NHAL_VFE_HDMI_GetClockStatus(port));
        hvqp::os::Usleep(kTick);
    }
    Line("Result : Pass");
    rx.Down(true);
    return 0;
}
int UTVfeHdmiTest_GetClockStatus(char*) {
    Header("Q5M_NHAL_VFE_HDMI_GetClockStatus");
    return OnPort(utvfe_hdmi::GetClockStatus);
}

int utvfe_hdmi::GetPortTimingInfo(uint8_t port) {
    // The second value sets hpdOff, so each teardown from here on that closes the receiver
    // disables the hot-plug line first, including those inside the steps.
    Rx rx{port, true};
    if (!Init() || !Open() || !Setup(rx, kSetupLine)) return 1;
    if (!ConnectStep(rx, "4. Q5M_NHAL_VFE_HDMI_Connect (port %d) \n") || !Cable(rx, kCable5)) return 1;
    Line("6. Q5M_NHAL_VFE_HDMI_GetPortTimingInfo (port %d, &timinginfo) \n", port);
    for (int i = 0; i < kTries; ++i) {
        // A new zeroed record for each reading, so fields the library leaves unset print as 0.
        Q5M_HAL_VFE_HDMI_TIMING_INFO_T t{};
        if (Q5M_NHAL_VFE_HDMI_GetPortTimingInfo(port, &t) != 0) {
            Line("Result : failed - Q5M_NHAL_VFE_HDMI_GetPortTimingInfo failed");
            return rx.Down(true);
        }
        Line("Timing fmt=%d, hFreq=%d, vFreq=%d, hTotal=%d, vTotal=%d, hPorch=%d, vPorch=%d, scanType=%d, mode=%d, "
             "DolbyHDR=%d, active x/y/w/h=%d/%d/%d/%d\n",
             int(t.format), t.hFreq, t.vFreq, t.hTotal, t.vTotal, t.hPorch, t.vPorch, t.scanType, t.mode, t.DolbyHDR,
             t.active_x, t.active_y, t.active_w, t.active_h);
        hvqp::os::Usleep(kTick);
    }
    // The readings above were only shown; the verdict rests on this null call being refused.
    return NullProbe(rx, "7. Q5M_NHAL_VFE_HDMI_GetPortTimingInfo (port%d, NULL) \n",
                     Q5M_NHAL_VFE_HDMI_GetPortTimingInfo(port, nullptr),
                     "Result : failed - Q5M_NHAL_VFE_HDMI_GetPortTimingInfo should not return API_OK, with NULL timing "
                     "info");
}
int UTVfeHdmiTest_GetPortTimingInfo(char*) {
    Header("Q5M_NHAL_VFE_HDMI_GetPortTimingInfo");
    return OnPort(utvfe_hdmi::GetPortTimingInfo);
}

int utvfe_hdmi::GetColorDepth(uint8_t port) {
    Rx rx{port};
    if (!Init() || !Open() || !Setup(rx, kSetupLine)) return 1;
    if (!ConnectStep(rx, "4. Q5M_NHAL_VFE_HDMI_Connect (port %d) \n") || !Cable(rx, kCable5)) return 1;
    // Gives the clock up to 10 s to appear before the depth is read.
    Clock(rx, kClock6);
    Line("7. Q5M_NHAL_VFE_HDMI_GetColorDepth (port%d, &color_depth)\n", port);
    for (int i = 0; i < kTries; ++i) {
        int32_t depth = 0;
        if (Q5M_NHAL_VFE_HDMI_GetColorDepth(port, &depth) != 0) {
            Line("Result : failed - Q5M_NHAL_VFE_HDMI_GetColorDepth failed");
            return rx.Down(true);
        }
        // Prints the raw number beside its name, so a value outside the table can still be told.
        Line("color_depth=%d (%s)\n", int(depth), DepthName(depth));
        hvqp::os::Usleep(kTick);
    }
    return NullProbe(rx, "7. Q5M_NHAL_VFE_HDMI_GetColorDepth (port%d, NULL) \n",
                     Q5M_NHAL_VFE_HDMI_GetColorDepth(port, nullptr),
                     "Result : failed - Q5M_NHAL_VFE_HDMI_GetColorDepth should not return API_OK, with NULL depth");
}
int UTVfeHdmiTest_GetColorDepth(char*) {
    Header("Q5M_NHAL_VFE_HDMI_GetPortTimingInfo");
    return OnPort(utvfe_hdmi::GetColorDepth);
}

int utvfe_hdmi::GetAVMute(uint8_t port) {
    Rx rx{port};
    if (!Init() || !Open() || !Setup(rx, kSetupLine)) return 1;
    if (!ConnectStep(rx, "4. Q5M_NHAL_VFE_HDMI_Connect (port %d) \n") || !Cable(rx, kCable5)) return 1;
    Clock(rx, kClock5);
    Line("6. Q5M_NHAL_VFE_HDMI_GetAVMute (&AvMute) ");
    // The call takes no port, so the reading is for the receiver as a whole; the chosen port
    // matters only to the steps before it.
    for (int i = 0; i < kTries; ++i) {
        int32_t mute = 0;
        if (Q5M_NHAL_VFE_HDMI_GetAVMute(&mute) != 0) {
            Line("Result : failed - Q5M_NHAL_VFE_HDMI_GetAVMute failed");
            return rx.Down(true);
        }
        Line("AvMute Status=%d\n", int(mute));
        hvqp::os::Usleep(kTick);
    }
    return NullProbe(rx, nullptr, Q5M_NHAL_VFE_HDMI_GetAVMute(nullptr),
                     "Result : failed - Q5M_NHAL_VFE_HDMI_GetAVMute should not return API_OK, with NULL input");
}
int UTVfeHdmiTest_GetAVMute(char*) {
    Header("Q5M_NHAL_VFE_HDMI_GetAVMute");
    return OnPort(utvfe_hdmi::GetAVMute);
}

int utvfe_hdmi::GetScdcStatus(uint8_t port) {
    Rx rx{port};
    // This test goes from Open straight to the connect, without Setup, and words its failure texts
    // differently.
    if (!Init("Result : failed - HAL_VFE_HDMI_Initialize failed") || !Open("Result : failed - HAL_VFE_HDMI_Open failed"))
        return 1;
    if (!ConnectStep(rx, "3. Q5M_NHAL_VFE_HDMI_Connect (port%d) \n", "Result : failed - HAL_VFE_HDMI_Connect failed"))
        return 1;
    // Strict, because the status is wanted from an attached source; quiet, so just the final state
    // is printed.
    if (!Cable(rx, "4. HAL_VFE_HDMI_GetConnectionState (port%d) \n", true, true)) return 1;
    Line("5. Q5M_NHAL_VFE_HDMI_GetSCDCStatus (port%d, &info, type) \n", port);
    Q5M_HAL_VFE_HDMI_SCDC_STATUS_T info{};
    // One single read, with 0 as the type; there is no polling once the cable has been seen.
    if (Q5M_NHAL_VFE_HDMI_GetSCDCStatus(port, &info, 0) != 0) {
        Line("Result : failed - Q5M_NHAL_VFE_HDMI_GetSCDCStatus failed");
        return rx.Down(true);
    }
    Line("info.type=0x%x\n", unsigned(info.type));
    Line("info.scdc_status=0x%x\n", unsigned(info.scdc_status));
    Line("info.scdc_update_count=0x%x\n", unsigned(info.scdc_update_count));
    Line("info.tmds_config=0x%x\n", unsigned(info.tmds_config));
    Line("Result : Pass");
    rx.Down(true);
    return 0;
}
int UTVfeHdmiTest_GetScdcStatus(char*) {
    Header("Q5M_NHAL_VFE_HDMI_GetSCDCStatus ");
    return OnPort(utvfe_hdmi::GetScdcStatus);
}

int utvfe_hdmi::GetPortDRMInfo(uint8_t port) {
    Rx rx{port};
    if (!BringUp(rx, kCable4, kClock5)) return 1;
    Line("6. Q5M_NHAL_VFE_HDMI_GetDRMInfo (port0, &info) ");
    // Shows 100 records whether or not their contents have changed. An empty record is not a
    // failure; a failing call is.
    for (int i = 0; i < kTries; ++i) {
        Q5M_HAL_VFE_HDMI_DRM_INFO_T d{};
        if (Q5M_NHAL_VFE_HDMI_GetDRMInfo(port, &d) != 0) {
            Line("Result : failed - Q5M_NHAL_VFE_HDMI_GetDRMInfo failed");
            return rx.Down(true);
        }
        DumpDrm(d);
        hvqp::os::Usleep(kTick);
    }
    return NullProbe(rx, "7. Q5M_NHAL_VFE_HDMI_GetDRMInfo (port0, NULL) ", Q5M_NHAL_VFE_HDMI_GetDRMInfo(port, nullptr),
                     "Result : failed - Q5M_NHAL_VFE_HDMI_GetDRMInfo should not return API_OK, with NULL info");
}
int UTVfeHdmiTest_GetPortDRMInfo(char*) {
    Header("Q5M_NHAL_VFE_HDMI_GetDRMInfo");
    return OnPort(utvfe_hdmi::GetPortDRMInfo);
}

int utvfe_hdmi::GetPortVSIInfo(uint8_t port) {
    Rx rx{port};
    // The steps are spelled out rather than taken from BringUp, because this test needs the quick
    // Setup: no sleeps, no lowering of the line, and a failing EnableHPD ends it.
    if (!Init() || !Open()) return 1;
    if (!Setup(rx,
               "3. Q5M_NHAL_VFE_HDMI_WriteEDID & Q5M_NHAL_VFE_HDMI_WriteHDCP &  Q5M_NHAL_VFE_HDMI_EnableHPD (port%d) \n",
               kSetupFail, true))
        return 1;
    if (!ConnectStep(rx) || !Cable(rx, kCable4)) return 1;
    Clock(rx, kClock5);
    Line("6. Q5M_NHAL_VFE_HDMI_GetPortVSIInfo (port%d, &info) \n", port);
    // Non-zero means that no frame came in 100 tries; Receive has then reported it and taken the
    // receiver down.
    if (Receive<Q5M_HAL_VFE_HDMI_VSI_INFO_T>(
            rx, [&](Q5M_HAL_VFE_HDMI_VSI_INFO_T* i) { return Q5M_NHAL_VFE_HDMI_GetPortVSIInfo(port, i); },
            "VSI Status=%d\n", true, "VSI info received", "Result : failed - VSI info not received"))
        return 1;
    return NullProbe(rx, "7. Q5M_NHAL_VFE_HDMI_GetPortVSIInfo (port%d, NULL) \n",
                     Q5M_NHAL_VFE_HDMI_GetPortVSIInfo(port, nullptr),
                     "Result : failed - Q5M_NHAL_VFE_HDMI_GetPortVSIInfo should not return API_OK, with NULL info");
}
int UTVfeHdmiTest_GetPortVSIInfo(char*) {
    Header("Q5M_NHAL_VFE_HDMI_GetPortVSIInfo");
    return OnPort(utvfe_hdmi::GetPortVSIInfo);
}

int utvfe_hdmi::GetPortSPDInfo(uint8_t port) {
    Rx rx{port};
    if (!Init() || !Open() || !Setup(rx, kSetupLine)) return 1;
    // These step texts have no placeholder for the port; the extra argument that the steps pass to
    // Line is ignored by the formatting.
    if (!ConnectStep(rx, "4. Q5M_NHAL_VFE_HDMI_Connect") || !Cable(rx, "5. Q5M_NHAL_VFE_HDMI_GetConnectionState"))
        return 1;
    Clock(rx, "6. Q5M_NHAL_VFE_HDMI_GetClockStatus");
    Line("7. Q5M_NHAL_VFE_HDMI_GetPortSPDInfo (port0, &info) ");
    if (Receive<Q5M_HAL_VFE_HDMI_SPD_INFO_T>(
            rx, [&](Q5M_HAL_VFE_HDMI_SPD_INFO_T* i) { return Q5M_NHAL_VFE_HDMI_GetPortSPDInfo(port, i); },
            "SPD Status=%d\n", true, "SPD info received", "Result : failed - SPD info not received"))
        return 1;
    return NullProbe(rx, "8. Q5M_NHAL_VFE_HDMI_GetPortSPDInfo (port0, NULL) ",
                     Q5M_NHAL_VFE_HDMI_GetPortSPDInfo(port, nullptr),
                     "Result : failed - Q5M_NHAL_VFE_HDMI_GetPortSPDInfo should not return API_OK, with NULL info");
}
int UTVfeHdmiTest_GetPortSPDInfo(char*) {
    Header("Q5M_NHAL_VFE_HDMI_GetPortSPDInfo");
    return OnPort(utvfe_hdmi::GetPortSPDInfo);
}

int utvfe_hdmi::GetPortAVIInfo(uint8_t port) {
    Rx rx{port};
    if (!BringUp(rx, kCable4, kClock5)) return 1;
    Line("6. Q5M_NHAL_VFE_HDMI_GetPortAVIInfo (port0, &info) ");
    // The false argument drops the status line for each miss, so the operator sees nothing while
    // waiting.
    if (Receive<Q5M_HAL_VFE_HDMI_AVI_INFO_T>(
            rx, [&](Q5M_HAL_VFE_HDMI_AVI_INFO_T* i) { return Q5M_NHAL_VFE_HDMI_GetPortAVIInfo(port, i); },
            "AVI Status=%d\n", false, "AVI info received", "Result : failed - AVI info not received"))
        return 1;
    return NullProbe(rx, "7. Q5M_NHAL_VFE_HDMI_GetPortAVIInfo (port0, NULL) ",
                     Q5M_NHAL_VFE_HDMI_GetPortAVIInfo(port, nullptr),
                     "Result : failed - Q5M_NHAL_VFE_HDMI_GetPortAVIInfo should not return API_OK, with NULL info");
}
int UTVfeHdmiTest_GetPortAVIInfo(char*) {
    Header("Q5M_NHAL_VFE_HDMI_GetPortAVIInfo");
    return OnPort(utvfe_hdmi::GetPortAVIInfo);
}

int utvfe_hdmi::GetPortPacketInfo(uint8_t port) {
    Rx rx{port};
    if (!BringUp(rx, kCable4, kClock5)) return 1;
    Line("6. Q5M_NHAL_VFE_HDMI_GetPortPacketInfo (port0, &info) ");
    const uint32_t got = Q5M_HAL_VFE_HDMI_INFOFRAME_RECEIVED;
    bool seen = false;
    // Declared outside the loop because the three statuses are printed after it; it is cleared
    // before each read.
    Q5M_HAL_VFE_HDMI_PACKET_INFO_T info;
    for (int i = 0; i < kTries && !seen; ++i) {
        memset(&info, 0, sizeof info);
        if (Q5M_NHAL_VFE_HDMI_GetPortPacketInfo(port, &info) != 0) {
            Line("Result : failed - Q5M_NHAL_VFE_HDMI_GetPortPacketInfo failed");
            return rx.Down(true);
        }
        // One of the three frames is enough. The other two may still show as not received in the
        // line printed below.
        seen = info.stAVI.status == got || info.stSPD.status == got || info.stVSI.status == got;
        if (!seen) hvqp::os::Usleep(kTick);
    }
    if (!seen) {
        Line("Result : failed - no info frame received");
        return rx.Down(true);
    }
    Line("info frame received");
    Line("AVI Status=%d, SPD_Status=%d, stVSI_Status=%d\n", int(info.stAVI.status), int(info.stSPD.status),
         int(info.stVSI.status));
    return NullProbe(rx, "7. Q5M_NHAL_VFE_HDMI_GetPortPacketInfo (port0, NULL) ",
                     Q5M_NHAL_VFE_HDMI_GetPortPacketInfo(port, nullptr),
                     "Result : failed - Q5M_NHAL_VFE_HDMI_GetPortPacketInfo should not return API_OK, with NULL info");
}
int UTVfeHdmiTest_GetPortPacketInfo(char*) {
    // __LINE__ is the position of this statement, so adding or removing lines above it changes the
    // printed number.
    printf("\x1b[1;31m %s,%s ,%d \n\x1b[m", "UTVfeHdmiTestCase.cpp", __func__, __LINE__);
    Header("Q5M_NHAL_VFE_HDMI_GetPortPacketInfo");
    return OnPort(utvfe_hdmi::GetPortPacketInfo);
}

int utvfe_hdmi::GetPortMultiVSIInfo(uint8_t port) {
    Rx rx{port};
    if (!Init("Result : failed - HAL_VFE_HDMI_Initialize failed") || !Open("Result : failed - HAL_VFE_HDMI_Open failed"))
        return 1;
    // Quick form again, so EnableHPD has to succeed as well as the two writes.
    if (!Setup(rx, "3. Q5M_NHAL_VFE_HDMI_WriteEDID & HAL_VFE_HDMI_WriteHDCP &  Q5M_NHAL_VFE_HDMI_EnableHPD (port0) ",
               "Result : failed - HAL_VFE_HDMI_WriteEDID failed", true))
        return 1;
    if (!ConnectStep(rx, kConnectLine, "Result : failed - HAL_VFE_HDMI_Connect failed")) return 1;
    if (!Cable(rx, "5. HAL_VFE_HDMI_GetConnectionState (port%d) \n")) return 1;
    Line("6. Q5M_NHAL_VFE_HDMI_GetPortMultipleVSIInfo (port%d, &info) \n", port);
    // Set by the first reading that has entries and not cleared again: a later empty reading does
    // not undo it, and the loop still runs through all its tries.
    bool seen = false;
    for (int i = 0; i < kTries; ++i) {
        Q5M_HAL_VFE_HDMI_MULTIPLE_VSI_T info{};
        if (Q5M_NHAL_VFE_HDMI_GetPortMultipleVSIInfo(port, &info) != 0) {
            Line("Result : failed - Q5M_NHAL_VFE_HDMI_GetPortMultipleVSIInfo failed");
            return rx.Down(true);
        }
        Line("Result : info.numberOfVSI=%d\n", info.numberOfVSI);
        if (info.numberOfVSI != 0) {
            // Only the printing is wanted here; the returned count is already known.
            _dump_multi_vsif(&info);
            seen = true;
        }
        hvqp::os::Usleep(kTick);
    }
    if (!seen) {
        Line("Result : failed - no VSIF received");
        return rx.Down(true);
    }
    return NullProbe(rx, "7. Q5M_NHAL_VFE_HDMI_GetPortMultipleVSIInfo (port%d, NULL) \n",
                     Q5M_NHAL_VFE_HDMI_GetPortMultipleVSIInfo(port, nullptr),
                     "Result : failed - Q5M_NHAL_VFE_HDMI_GetPortMultipleVSIInfo should not return API_OK, with NULL "
                     "info");
}
int UTVfeHdmiTest_GetPortMultiVSIInfo(char*) {
    Header("Q5M_NHAL_VFE_HDMI_GetPortMultipleVSIInfo ");
    return OnPort(utvfe_hdmi::GetPortMultiVSIInfo);
}

namespace {
// Takes no port, because the key block is read for the receiver as a whole. Needs Init and Open
// before it; a failure closes and uninitialises, so the caller just returns.
bool ReadHdcpStep(uint8_t* key) {
    Line("3. Q5M_NHAL_VFE_HDMI_ReadHDCP ");
    memset(key, 0, Q5M_HAL_VFE_HDMI_HDCP1_KEY_BYTES);
    if (Q5M_NHAL_VFE_HDMI_ReadHDCP(key) != 0) {
        Q5M_NHAL_VFE_HDMI_Close();
        Q5M_NHAL_VFE_HDMI_Uninitialize();
        Line("Result : failed - Q5M_NHAL_VFE_HDMI_ReadHDCP failed");
        return false;
    }
    dump_mem(key, Q5M_HAL_VFE_HDMI_HDCP1_KEY_BYTES);
    return true;
}
}  // namespace

int UTVfeHdmiTest_ReadHDCP(char*) {
    Header("HAL_VFE_HDMI_ReadHDCP");
    uint8_t key[Q5M_HAL_VFE_HDMI_HDCP1_KEY_BYTES];
    // The port is never connected, so closing and uninitialising are the whole teardown.
    if (!Init() || !Open() || !ReadHdcpStep(key)) return 1;
    Line("Result : Passed");
    Q5M_NHAL_VFE_HDMI_Close();
    Q5M_NHAL_VFE_HDMI_Uninitialize();
    return 0;
}

int UTVfeHdmiTest_WriteHDCP(char*) {
    Header("HAL_VFE_HDMI_WriteHDCP");
    uint8_t saved[Q5M_HAL_VFE_HDMI_HDCP1_KEY_BYTES];
    // The present key block is saved first, because the test overwrites it.
    if (!Init() || !Open() || !ReadHdcpStep(saved)) return 1;
    uint8_t pattern[Q5M_HAL_VFE_HDMI_HDCP1_KEY_BYTES];
    // Counts 0 to 127 and starts again: index 127 holds 127 and index 128 holds 0, so the top bit
    // of each byte stays clear.
    for (unsigned i = 0; i < sizeof pattern; ++i) pattern[i] = uint8_t(i % 128);
    Line("4. Q5M_NHAL_VFE_HDMI_WriteHDCP");
    if (Q5M_NHAL_VFE_HDMI_WriteHDCP(pattern) != 0) {
        Line("Result : failed - Q5M_NHAL_VFE_HDMI_WriteHDCP failed");
        Q5M_NHAL_VFE_HDMI_Close();
        Q5M_NHAL_VFE_HDMI_Uninitialize();
        return 1;
    }
    int result = 1;
    Line("writted hdcp key ");
    dump_mem(pattern, sizeof pattern);
    Line("5. Q5M_NHAL_VFE_HDMI_ReadHDCP & check data ");
    // Zeroed, so a read that fills nothing differs from the pattern from index 1 on.
    uint8_t back[Q5M_HAL_VFE_HDMI_HDCP1_KEY_BYTES] = {};
    if (Q5M_NHAL_VFE_HDMI_ReadHDCP(back) != 0) {
        Line("Result : failed - HAL_VFE_HDMI_ReadHDCP failed");
    } else {
        Line("read back hdcp key ");
        dump_mem(back, sizeof back);
        // The KSV and the 40 keys; the KSV field's padding is not compared.
        if (memcmp(pattern, back, 5) != 0 || memcmp(pattern + 8, back + 8, 320) != 0) {
            Line("Result : failed - compare hdcp key failed");
        } else {
            Line("6. Q5M_NHAL_VFE_HDMI_WriteHDCP with NULL buffer");
            // Tried only after the comparison has succeeded. The library must refuse the null
            // buffer, so an error code is the pass.
            if (Q5M_NHAL_VFE_HDMI_WriteHDCP(nullptr) != 0) {
                Line("Result : Passed");
                result = 0;
            } else {
                Line("Result : failed - HAL_VFE_HDMI_WriteHDCP with null buffer failed, should not return API_OK");
            }
        }
    }
    Q5M_NHAL_VFE_HDMI_WriteHDCP(saved);  // the receiver's own key block back
    Q5M_NHAL_VFE_HDMI_Close();
    Q5M_NHAL_VFE_HDMI_Uninitialize();
    return result;
}

int UTVfeHdmiTest_IsHDCP22Supported(char*) {
    Header("Q5M_NHAL_VFE_HDMI_isHDCP22Supported");
    // Open is not needed for these queries, so the single Uninitialize below is the whole
    // teardown.
    if (!Init()) return 1;
    Line("2. Q5M_NHAL_VFE_HDMI_GetRxPortCnt");
    int n = Q5M_NHAL_VFE_HDMI_GetRxPortCnt();
    Line("RxPortCount = %d\n", n);
    Line("3. Q5M_NHAL_VFE_HDMI_isHDCP22Supported");
    // The upper bound keeps the cast to one byte exact: 256 would turn into port 0. A count of
    // zero or less skips the loop, and the test still passes.
    for (int i = 0; i < n && i < 256; ++i)
        Line("Port %d : isHDCP22Supported = %d\n", i, Q5M_NHAL_VFE_HDMI_isHDCP22Supported(uint8_t(i)));
    Line("Result : Passed");
    Q5M_NHAL_VFE_HDMI_Uninitialize();
    return 0;
}

int utvfe_hdmi::GetHDCPVersion(uint8_t port) {
    Rx rx{port};
    if (!Init() || !Open()) return 1;
    // Connects without writing an EDID or key block, and the strict cable check ends the test when
    // nothing is plugged in.
    if (!ConnectStep(rx, "3. Q5M_NHAL_VFE_HDMI_Connect (port%d) \n") || !Cable(rx, kCable4, true)) return 1;
    Line("5. UTVfeHdmiTest_GetHDCPVersion (port0) ");
    for (int i = 0; i < kTries; ++i) {
        // The version is shown but not judged, so after the bring-up this loop cannot fail the
        // test.
        Line("HDCP Version = %d\n", Q5M_NHAL_VFE_HDMI_Get_HDCP_Version(port));
        hvqp::os::Usleep(kTick);
    }
    Line("Result : Pass");
    rx.Down(true);
    return 0;
}
int UTVfeHdmiTest_GetHDCPVersion(char*) {
    Header("Q5M_NHAL_VFE_HDMI_Get_HDCP_Version");
    return OnPort(utvfe_hdmi::GetHDCPVersion);
}

int utvfe_hdmi::GetSourceKSVData(uint8_t port) {
    Rx rx{port};
    if (!Init() || !Open() || !Setup(rx, kSetupLine, "Result : failed")) return 1;
    if (!ConnectStep(rx) || !Cable(rx, kCable4, true)) return 1;
    Line("5. Q5M_NHAL_VFE_HDMI_GetSourceKSVData (port0) ");
    for (int i = 0; i < kTries; ++i) {
        // The bytes are read but not printed; a reading counts only through the result of the
        // call.
        uint8_t ksv[Q5M_HAL_VFE_HDMI_KSV_BYTES] = {};
        if (Q5M_NHAL_VFE_HDMI_GetSourceKSVData(port, ksv) != 0) {
            Line("Result : failed");
            return rx.Down(true);
        }
        hvqp::os::Usleep(kTick);
    }
    // Has no step line of its own, so the null probe shows only its result.
    return NullProbe(rx, nullptr, Q5M_NHAL_VFE_HDMI_GetSourceKSVData(port, nullptr), "Result : failed");
}
int UTVfeHdmiTest_GetSourceKSVData(char*) {
    Header("Q5M_NHAL_VFE_HDMI_GetSourceKSVData");
    return OnPort(utvfe_hdmi::GetSourceKSVData);
}

int utvfe_hdmi::GetHDCPReceiverId(uint8_t port) {
    Rx rx{port};
    if (!Init() || !Open() || !Setup(rx, kSetupLine) || !ConnectStep(rx) || !Cable(rx, kCable5, true)) return 1;
    Line("6. Q5M_NHAL_VFE_HDMI_getHDCPReceiverId (port0) ");
    for (int i = 0; i < kTries; ++i) {
        // A zeroed buffer per reading, filled without naming a port.
        uint8_t id[Q5M_HAL_VFE_HDMI_KSV_BYTES] = {};
        if (Q5M_NHAL_VFE_HDMI_getHDCPReceiverId(id) != 0) {
            Line("Result : failed - Q5M_NHAL_VFE_HDMI_getHDCPReceiverId failed");
            return rx.Down(true);
        }
        // %2x pads with a space, not a zero: the byte 0x05 prints as a blank and a 5.
        Line("ReceiverID = %2x%2x%2x%2x%2x\n", id[0], id[1], id[2], id[3], id[4]);
        hvqp::os::Usleep(kTick);
    }
    // Ends the test: passes if the null buffer is refused, and takes the receiver down either way.
    return NullProbe(rx, nullptr, Q5M_NHAL_VFE_HDMI_getHDCPReceiverId(nullptr),
                     "Result : failed - Q5M_NHAL_VFE_HDMI_getHDCPReceiverId return API_OK with NULL input failed");
}
int UTVfeHdmiTest_GetHDCPReceiverId(char*) {
    Header("Q5M_NHAL_VFE_HDMI_getHDCPReceiverId");
    return OnPort(utvfe_hdmi::GetHDCPReceiverId);
}
