/*
 * Drives the HDMI and V-by-One receivers and the two scaler windows through HAL calls, and keeps
 * in g_state what later calls need. A connect helper sets the current window, initialises and
 * opens it if its recorded state asks for that, then connects it with a source and output mode
 * that are stored for the disconnect. Timing reads from both receivers pass through one check that
 * fills a shared cache and the timing region. Setting the regions uses that region, so a
 * successful plain timing read has to come first. Helpers that prompt give -1 when the input ends.
 */
#include "Api_vsc_Misc.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "ConsoleInput.h"
#include "HvqpOs.h"

namespace {

ApiVscState g_state;

// ------------------------------------------------------------ built-in EDIDs

typedef std::array<uint8_t, 256> Edid;

// Byte 127 of a block is chosen so that all 128 bytes add up to a multiple of 256. A sum of 1000
// leaves 232, so the byte is 24 and the total 1024. The outer remainder turns 256 into 0 when the
// sum is already a multiple.
constexpr void SetChecksum(Edid& e, int block) {
    unsigned sum = 0;
    for (int i = 0; i < 127; ++i) sum += e[size_t(128 * block + i)];
    e[size_t(128 * block + 127)] = uint8_t((256 - sum % 256) % 256);
}

// A 1080p60 television with a 4K60 mode, two-channel PCM and the HDMI
// physical address (port + 1).0.0.0.
constexpr Edid MakeEdid(uint8_t port) {
    // Zeroes every byte first, so the part of the extension block behind its data blocks is zero
    // padding and counts as nothing in the checksum.
    Edid e{};
    const uint8_t base[] = {
        0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,  // header
        0x46, 0xC4,                                      // manufacturer "QVD"
        port, 0x51,                                      // product code
        uint8_t(1 + port), 0x00, 0x00, 0x00,             // serial number
        0x01, 0x24,                                      // week 1 of 2026
        0x01, 0x03,                                      // version 1.3
        0x80, 0x79, 0x44, 0x78, 0x0A,                    // digital, 121 x 68 cm, gamma 2.2
        0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54,  // colour points
        0x20, 0x00, 0x00,                                // 640 x 480 @ 60
        0xD1, 0xC0, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,  // 1920 x 1080 @ 60
        0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
        // preferred timing 1920 x 1080 @ 60, 148.5 MHz
        0x02, 0x3A, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58, 0x2C, 0x45, 0x00, 0xBA, 0xA8, 0x42,
        0x00, 0x00, 0x1E,
        // monitor name
        0x00, 0x00, 0x00, 0xFC, 0x00, 'Q', '5', 'M', ' ', 'H', 'D', 'M', 'I', ' ', uint8_t('1' + port),
        0x0A, 0x20, 0x20,
        // range limits: 24-75 Hz, 15-140 kHz, 600 MHz
        0x00, 0x00, 0x00, 0xFD, 0x00, 0x18, 0x4B, 0x0F, 0x8C, 0x3C, 0x00, 0x0A, 0x20, 0x20, 0x20,
        0x20, 0x20, 0x20,
        // dummy descriptor
        0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00,
        0x01,  // one extension block
    };
    // The base table holds exactly 127 bytes, which leaves byte 127 for the checksum. Adding or
    // dropping a byte, for example in the monitor name, would shift the fields behind it off their
    // fixed EDID offsets.
    for (size_t i = 0; i < sizeof base; ++i) e[i] = base[i];
    // The third byte must equal the length of this table, now 25, because it tells a reader where
    // the data blocks end; change both together. The physical address byte holds port + 1 in its
    // upper half, so port 2 gives 0x30.
    const uint8_t ext[] = {
        0x02, 0x03, 25, 0xF0,                    // CTA-861 revision 3, data blocks end at 25
        0x44, 0x90, 0x04, 0x1F, 0x61,            // video: 1080p60 (native), 720p60, 1080p50, 2160p60
        0x23, 0x09, 0x07, 0x07,                  // audio: PCM 2 channels, 32-48 kHz, 16-24 bit
        0x83, 0x01, 0x00, 0x00,                  // speakers: front left and right
        0x67, 0x03, 0x0C, 0x00, uint8_t((port + 1) << 4), 0x00, 0x00, 0x3C,  // HDMI, 300 MHz
    };
    for (size_t i = 0; i < sizeof ext; ++i) e[128 + i] = ext[i];
    // Checksums come last, since they cover the bytes copied above.
    SetChecksum(e, 0);
    SetChecksum(e, 1);
    return e;
}

// ------------------------------------------------------------ input

const char* kBlue = "\x1b[1;34m";

bool AskInt(int* value) { return Api_vsc_ReadNumber(value); }

// ------------------------------------------------------------ window states

int& StateOf(int window) { return window == 1 ? g_state.subState : g_state.mainState; }

void PrintRefusal(int step, int windowState) {
    printf("Api_vsc_Set_State state : %d,vsc_state=%d, vsc_main_state : %d,vsc_sub_state:%d\n", step,
           windowState, g_state.mainState, g_state.subState);
}

// Writes to the window in currentWindow, not to one passed in, so a caller must set currentWindow
// before it initialises or opens a window. Otherwise the progress lands on the window used last.
void RecordState(int s) {
    g_state.lastState = s;
    StateOf(g_state.currentWindow) = s;
    printf("Api_vsc_Set_State state : %d, vsc_state : %d\n", s, s);
}

ApiVscConnection& ConnectionOf(int window) { return window == 1 ? g_state.sub : g_state.main; }

Q5M_HAL_VSC_SOURCE_INFO_T Source(int type) {
    Q5M_HAL_VSC_SOURCE_INFO_T s;
    // Clears attr and resourceIndex too, so only the type differs between sources.
    memset(&s, 0, sizeof s);
    s.type = uint32_t(type);
    return s;
}

// The scaler connect: the HAL code.
int ConnectWindow(int type, int window, int outputMode) {
    ApiVscConnection& c = ConnectionOf(window);
    c.source = Source(type);
    c.outputMode = outputMode;
    int r = Q5M_NHAL_VSC_Connect(window == 1 ? 1 : 0, c.source, outputMode);
    if (r != 0) {
        printf("VSC Connect NG : %d\n", r);
        return r;
    }
    return 0;
}

// A successful connect of a type above 4 gives -1.
int TypeRule(int type, int r) { return r == 0 && unsigned(type) > 4 ? -1 : r; }

// Initialize; false (with *code) on failure.
bool InitWindow(bool sayOk, int* code) {
    int r = Q5M_NHAL_VSC_Initialize();
    if (r != 0) {
        printf("VSC Init NG : %d\n", r);
        *code = r;
        return false;
    }
    if (sayOk) printf("VSC Init OK : %d\n", r);
    RecordState(VSC_WIN_STATE_INIT);
    return true;
}

// Open unless the window is past it; false (with *code) on failure.
bool OpenWindow(int window, bool sayOk, int* code) {
    // A refusal here counts as success: the callers have already brought the window to at least
    // state 1, so a state other than 1 means it is open.
    if (Api_vsc_Check_State(API_VSC_STATE_OPEN, window) != 0) {
        printf("VSC Not Open Again\n");
        return true;
    }
    int r = Q5M_NHAL_VSC_Open(window);
    if (r != 0) {
        printf("VSC Open NG : %d\n", r);
        *code = r;
        return false;
    }
    if (sayOk) printf("VSC Open OK : %d\n", r);
    RecordState(VSC_WIN_STATE_OPEN);
    return true;
}

// All four EDIDs are in place before hot plug is enabled, because a source reads the EDID once it
// sees the hot plug signal.
void WriteEdids() {
    for (uint8_t port = 0; port < 4; ++port) Q5M_NHAL_VFE_HDMI_WriteEDID(port, hdmi_default_edid_2[port].data());
    Q5M_NHAL_VFE_HDMI_EnableHPD();
}

// ------------------------------------------------------------ timing

void ZeroCache() { memset(&g_state.timingCache, 0, sizeof g_state.timingCache); }

int Distance(int a, int b) { return a > b ? a - b : b - a; }

// Checks and keeps one timing record of a receiver ("HDMI", "VBY1RX").
int TakeTiming(const char* rx, int r, const Q5M_HAL_VFE_HDMI_TIMING_INFO_T& t, uint8_t mode) {
    if (r != 0) {
        printf("%s Get Timing NG 1 : %d\n", rx, r);
        ZeroCache();
        return r;
    }
    // A read that succeeds with an empty active area counts as no picture.
    if (t.active_w == 0 || t.active_h == 0) {
        printf("%s Get Timing NG 2\n", rx);
        ZeroCache();
        return -1;
    }
    Q5M_HAL_VFE_HDMI_TIMING_INFO_T& c = g_state.timingCache;
    // Comparing never updates the cache, so slow drift is measured against the last plain read.
    // With 1920 cached, 1911 passes (9 away) and 1910 is a change (10 away). After a change the
    // cache is zero, so a normal picture keeps failing here until a plain read fills it again.
    if (mode == 1) {
        if (Distance(t.active_w, c.active_w) >= 10) {
            printf("%s Get Timing NG 3\n", rx);
            printf("Org ActiveW : %d, New ActiveW : %d\n", c.active_w, t.active_w);
            ZeroCache();
            return -1;
        }
        if (Distance(t.active_h, c.active_h) >= 10) {
            printf("%s Get Timing NG 4\n", rx);
            printf("Org ActiveH : %d, New ActiveH : %d\n", c.active_h, t.active_h);
            ZeroCache();
            return -1;
        }
        return 0;
    }
    c = t;
    g_state.timingRegion = Q5M_HAL_VIDEO_RECT_T{t.active_x, t.active_y, t.active_w, t.active_h};
    // Values are printed in hexadecimal: a width of 1920 shows as 780.
    printf("format : %x, hFreq : %x, vFreq : %x, hTotal : %x, vTotal : %x, hPorch : %x, vPorch : %x\n", t.format,
           t.hFreq, t.vFreq, t.hTotal, t.vTotal, t.hPorch, t.vPorch);
    printf("scanType : %x, mode : %x, full_3d_timing : %x, video_LR_order : %x\n", t.scanType, t.mode,
           t.full_3d_timing, t.video_LR_order);
    printf("active x : %x, y : %x, w : %x, h : %x\n", t.active_x, t.active_y, t.active_w, t.active_h);
    return 0;
}

// Input region from the timing region, output region w x h.
void SetRegions(int window, uint16_t w, uint16_t h) {
    const Q5M_HAL_VIDEO_RECT_T& in = g_state.timingRegion;
    printf("VIDEO_Timing_region_Param, x : %x, y : %x, w : %x, h : %x\n", in.x, in.y, in.w, in.h);
    Q5M_NHAL_VSC_SetInputRegion(window, in);
    Q5M_NHAL_VSC_SetOutputRegion(window, Q5M_HAL_VIDEO_RECT_T{0, 0, w, h});
}

// Blank or unblank a window, asking the colour when told to; -1 at end of input.
int Blank(int window, int on, int askColour) {
    // Only exactly 1 blanks, and no colour is asked when unblanking.
    if (on != 1) {
        Q5M_NHAL_VSC_SetWinBlank(window, 0, 0);
        return 0;
    }
    int colour = Q5M_VIDEO_DDI_WIN_COLOR_BLUE;
    if (askColour == 1) {
        printf("Blank Color, 0(Q5M_VIDEO_DDI_WIN_COLOR_BLACK); 1(Q5M_VIDEO_DDI_WIN_COLOR_BLUE); "
               "2(Q5M_VIDEO_DDI_WIN_COLOR_GRAY)\n");
        // The answer replaces the blue default, so a reply without a number gives 0, black. At end
        // of input the window is left as it was.
        if (!AskInt(&colour)) return -1;
    }
    Q5M_NHAL_VSC_SetWinBlank(window, 1, colour);
    return 0;
}

}  // namespace

// The extern declaration in the header gives this const array external linkage; without it the
// array would be private to this source file.
const std::array<std::array<uint8_t, 256>, 4> hdmi_default_edid_2 = {MakeEdid(0), MakeEdid(1), MakeEdid(2),
                                                                  MakeEdid(3)};

ApiVscState& Api_vsc_State() { return g_state; }

// Clears the records only and makes no HAL call, so windows or receivers that are up stay up while
// their state reads 0.
void Api_vsc_ResetState() { memset(&g_state, 0, sizeof g_state); }

bool Api_vsc_ReadNumber(int* value) {
    *value = 0;
    int v = 0;
    int r = hvqp::ReadInt(&v);
    // A negative result is the end of input and 1 means a number was read. Anything else keeps the
    // 0 set above and still counts as an answer.
    if (r < 0) return false;
    if (r == 1) *value = v;
    return true;
}

bool Api_vsc_InputEnded() { return hvqp::InputEnded(); }

// Checks whether a step is allowed but does not take it: apart from lastState nothing changes. In
// state 2, connect, set region and run are allowed, while init and open are refused. The connect
// helpers use such a refusal to skip work already done.
int Api_vsc_Check_State(API_VSC_STATE_T step, int window) {
    if (int(step) >= 9) {
        printf("Api_vsc_Set_State state : %d\n", int(step));
        return -1;
    }
    int s = StateOf(window);
    g_state.lastState = s;
    bool allowed = false;
    switch (int(step)) {
    case 1: allowed = s == 0; break;
    case 2:
    case 6: allowed = s == 1; break;
    case 3:
    case 5: allowed = s == 2; break;
    case 4:
    case 7: allowed = s == 3; break;
    case 8: allowed = s > 1; break;
    default: break;  // 0 and below: never
    }
    if (allowed) return 0;
    PrintRefusal(int(step), s);
    return -1;
}

// Gives the number as it was typed or passed, not reduced to 0 or 1.
int Api_vsc_get_input_winid() { return g_state.currentWindow; }

int Api_vsc_Misc_SetVSC_Connect(int type) {
    printf("%sChoose VSC connect Window 0(Win0), 1(Win1)\n \x1b[m", kBlue);
    int window = 0;
    if (!AskInt(&window)) return -1;
    // Must precede the init and open steps, which record their progress under currentWindow.
    g_state.currentWindow = window;
    int code = 0;
    if (Api_vsc_Check_State(API_VSC_STATE_INIT, window) != 0) {
        printf("VSC Not Init Again\n");
    } else if (window == 1 && g_state.mainState != 0) {
        // The sub window rides on the main window's initialisation.
        PrintRefusal(API_VSC_STATE_INIT, g_state.mainState);
        // Moves the sub window from 0 to 1 without a second HAL initialise, so that the open below
        // accepts it.
        RecordState(VSC_WIN_STATE_INIT);
    } else if (!InitWindow(false, &code)) {
        return code;
    }
    // If the open fails the state stays at 1, so another try skips the initialise and goes
    // straight to the open.
    if (!OpenWindow(window, false, &code)) return code;
    if (window == 1)
        printf("%sChoose utput mode:0(Q5M_VSC_OUTPUT_DISPLAY_MODE);1(VSC_OUTPUT_VENC_MODE);2(VSC_OUTPUT_MEMORY_MODE);"
               "3(VSC_OUTPUT_AVE_MODE);\n\x1b[m",
               kBlue);
    else
        printf("%sChoose output mode:0(Q5M_VSC_OUTPUT_DISPLAY_MODE);1(VSC_OUTPUT_VENC_MODE);2(VSC_OUTPUT_MEMORY_MODE);"
               "3(VSC_OUTPUT_AVE_MODE);\n\x1b[m",
               kBlue);
    int mode = 0;
    // Input ending here leaves the window open but not connected; the next connect skips init and
    // open and asks for the mode again.
    if (!AskInt(&mode)) return -1;
    printf("\nOutput Mode:%d\n", mode);
    return TypeRule(type, ConnectWindow(type, window, mode));
}

// Here the sub window does not ride on the main one: with the main window open and the sub window
// at 0, the HAL initialise is called again and must return 0 for the connect to go on.
int Api_vsc_Misc_Set2VSC_Connect(int type, int window) {
    g_state.currentWindow = window;
    int code = 0;
    if (Api_vsc_Check_State(API_VSC_STATE_INIT, window) != 0) printf("VSC Not Init Again\n");
    else if (!InitWindow(true, &code)) return code;
    if (!OpenWindow(window, true, &code)) return code;
    printf("%s output mode:0(Q5M_VSC_OUTPUT_DISPLAY_MODE);1(VSC_OUTPUT_VENC_MODE);2(VSC_OUTPUT_MEMORY_MODE);"
           "3(VSC_OUTPUT_AVE_MODE);\n",
           window == 1 ? "Sub" : "Main");
    printf("\nOutput Mode:%d\n", Q5M_VSC_OUTPUT_DISPLAY_MODE);
    return TypeRule(type, ConnectWindow(type, window, Q5M_VSC_OUTPUT_DISPLAY_MODE));
}

int Api_vsc_Misc_SetVSC_Connect_simple(int type) {
    g_state.currentWindow = 0;
    int code = 0;
    if (Api_vsc_Check_State(API_VSC_STATE_INIT, 0) != 0) printf("VSC Not Init Again\n");
    else if (!InitWindow(false, &code)) return code;
    if (!OpenWindow(0, false, &code)) return code;
    // TypeRule is not applied, so a successful connect gives 0 for every type.
    return ConnectWindow(type, 0, Q5M_VSC_OUTPUT_DISPLAY_MODE);
}

// Passes the source and mode stored by the last connect of this window. The recorded state is not
// lowered, so a later connect skips init and open.
int Api_vsc_Misc_SetVSC_Disconnect(int window) {
    ApiVscConnection& c = ConnectionOf(window);
    int r = Q5M_NHAL_VSC_Disconnect(window == 1 ? 1 : 0, c.source, c.outputMode);
    if (r != 0) printf("VSC Disconnect NG : %d\n", r);
    return r;
}

int Api_vsc_Misc_SetInput_HDMI_Init() {
    int r = Q5M_NHAL_VFE_HDMI_Initialize();
    if (r != 0) {
        printf("HDMI Init NG : %d\n", r);
        return r;
    }
    WriteEdids();
    r = Q5M_NHAL_VFE_HDMI_Open();
    if (r != 0) {
        printf("HDMI Open NG : %d\n", r);
        return r;
    }
    printf("%s Please choose HDMI InputPort 0 ~ 3\n\x1b[m", kBlue);
    int port = 0;
    if (!AskInt(&port)) return -1;
    // Keeps the low byte only, so 256 becomes port 0; the range 0 to 3 is not enforced here. The
    // port is stored before the connect because the timing reads and the tear-down use it.
    g_state.hdmiPort = uint8_t(port & 0xFF);
    printf("\n HDMI InputPort:%d\n", g_state.hdmiPort);
    r = Q5M_NHAL_VFE_HDMI_Connect(g_state.hdmiPort);
    if (r != 0) {
        printf("HDMI Connect NG : %d\n", r);
        return r;
    }
    return 0;
}

// Undoes the bring-up in reverse order and stops at the first failure, so a failed disconnect
// leaves the receiver open and initialised.
int Api_vsc_Misc_SetInput_HDMI_DeInit() {
    int r = Q5M_NHAL_VFE_HDMI_Disconnect(g_state.hdmiPort);
    if (r != 0) {
        printf("HDMI Disconnect NG : %d\n", r);
        return r;
    }
    r = Q5M_NHAL_VFE_HDMI_Close();
    if (r != 0) {
        printf("HDMI Close NG : %d\n", r);
        return r;
    }
    r = Q5M_NHAL_VFE_HDMI_Uninitialize();
    if (r != 0) {
        printf("HDMI UnInit NG : %d\n", r);
        return r;
    }
    return 0;
}

// Receiver failures are only reported, since the receiver may already be up from an earlier test.
// The result is that of the scaler connect alone.
int Api_vsc_Misc_SetInput_HDMI_Directly(unsigned dm) {
    if (Q5M_NHAL_VFE_HDMI_Initialize() != 0) printf("=====hdmi already init(ignore this)=====\n");
    WriteEdids();
    if (Q5M_NHAL_VFE_HDMI_Open() != 0) printf("=====hdmi already open(ignore this)=====\n");
    if (Q5M_NHAL_VFE_HDMI_Connect(0) != 0) printf("=====hdmi already connect(ignore this)=====\n");
    // The picture now comes from port 0: the timing reads ask that port.
    g_state.hdmiPort = 0;
    hvqp::os::Sleep(2);
    // A plain read fills the cache and the timing region for later region calls; its result does
    // not stop the bring-up.
    Api_vsc_Misc_HDMI_GetTimingInfo(0);
    hvqp::os::Sleep(2);
    // Selects the main window before the two RecordState calls. They set its state to 2 whatever
    // the HAL answered, so the connect below skips its own init and open and goes straight to the
    // connect.
    g_state.currentWindow = 0;
    Q5M_NHAL_VSC_Initialize();
    RecordState(VSC_WIN_STATE_INIT);
    Q5M_NHAL_VSC_Open(0);
    RecordState(VSC_WIN_STATE_OPEN);
    g_state.main.source = Source(Q5M_VSC_INPUTSRC_HDMI);
    g_state.main.outputMode = Q5M_VSC_OUTPUT_DISPLAY_MODE;
    int r = Api_vsc_Misc_SetVSC_Connect_simple(Q5M_VSC_INPUTSRC_HDMI);
    // The DM calls run even when the connect failed, and their results don't reach the caller.
    if (dm != 0) {
        printf("run DM flow\n");
        Q5M_NHAL_VSC_DM_Open();
        Q5M_NHAL_VSC_DM_Connect();
    }
    return r;
}

void Api_vsc_Misc_SetHDMIPort(uint8_t port) { g_state.hdmiPort = port; }

int Api_vsc_Misc_HDMI_GetTimingInfo(uint8_t mode) {
    Q5M_HAL_VFE_HDMI_TIMING_INFO_T t;
    memset(&t, 0, sizeof t);
    int r = Q5M_NHAL_VFE_HDMI_GetPortTimingInfo(g_state.hdmiPort, &t);
    return TakeTiming("HDMI", r, t, mode);
}

int Api_vsc_Misc_VBY1_GetTimingInfo(uint8_t mode) {
    Q5M_HAL_VFE_VBY1RX_TIMING_INFO_T v;
    memset(&v, 0, sizeof v);
    int r = Q5M_NHAL_VFE_VBY1RX_GetTimingInfo(&v);
    Q5M_HAL_VFE_HDMI_TIMING_INFO_T t;
    // V-by-One timing is turned into the HDMI record so that both receivers share one check and
    // one cache. After switching receivers, do a plain read before comparing, or the new picture
    // is measured against the old one's size.
    Api_vsc_Vby1Timing(v, &t);
    return TakeTiming("VBY1RX", r, t, mode);
}

void Api_vsc_Vby1Timing(const Q5M_HAL_VFE_VBY1RX_TIMING_INFO_T& v, Q5M_HAL_VFE_HDMI_TIMING_INFO_T* t) {
    memset(t, 0, sizeof *t);
    t->format = v.format;
    t->hFreq = v.hFreq;
    t->vFreq = v.vFreq;
    t->hTotal = v.hTotal;
    t->vTotal = v.vTotal;
    t->hPorch = v.hPorch;
    t->vPorch = v.vPorch;
    t->active_x = v.active_x;
    t->active_y = v.active_y;
    t->active_w = v.active_w;
    t->active_h = v.active_h;
    t->scanType = v.scanType;
}

int Api_vsc_Misc_GetTimingInfo(int type, uint8_t mode) {
    if (type == Q5M_VSC_INPUTSRC_HDMI) return Api_vsc_Misc_HDMI_GetTimingInfo(mode);
    if (type == Q5M_VSC_INPUTSRC_VBY1) return Api_vsc_Misc_VBY1_GetTimingInfo(mode);
    // An unsupported type leaves the cache and the timing region untouched.
    return -1;
}

// Waits before each read, so even a steady signal takes a second, and a missing one or an
// unsupported type takes 21. Mode 0 is used, so on success the timing region is ready for setting
// the input region.
int Api_vsc_Misc_CheckTimingInfo(int type) {
    int r = -1;
    for (int attempt = 0; attempt < 21; ++attempt) {
        hvqp::os::Sleep(1);
        r = Api_vsc_Misc_GetTimingInfo(type, 0);
        if (r == 0) break;
    }
    if (r == 0) printf("\x1b[34mDetect Timing OK : %d\n\x1b[m", r);
    else printf("\x1b[31mDetect Timing NG : %d\n\x1b[m", r);
    return r;
}

int Api_vsc_Misc_SetInput_Source(int type) {
    return type == Q5M_VSC_INPUTSRC_HDMI ? Api_vsc_Misc_SetInput_HDMI_Init() : -1;
}

int Api_vsc_Misc_SetInput_Source_simple(int type) {
    return type == Q5M_VSC_INPUTSRC_HDMI ? Api_vsc_Misc_SetInput_HDMI_Directly(0) : -1;
}

int Api_vsc_Misc_ExitInput_Source(int type) {
    return type == Q5M_VSC_INPUTSRC_HDMI ? Api_vsc_Misc_SetInput_HDMI_DeInit() : -1;
}

// The window is asked for unblanking as well.
int Api_vsc_Misc_SetWinBlank(int on, int askColour) {
    printf("%sBlank Window 0(Win0), 1(Win1)\n\x1b[m", kBlue);
    int window = 0;
    if (!AskInt(&window)) return -1;
    return Blank(window, on, askColour);
}

int Api_vsc_Misc2_SetWinBlank(int on, int askColour, int window) { return Blank(window, on, askColour); }

int Api_vsc_Misc_SetInOutregion() {
    printf("%s========================\n\x1b[m", kBlue);
    printf("%sSetInOutregion video wid:0(wid_0),1(wid_1)\n\x1b[m", kBlue);
    int window = 0;
    if (!AskInt(&window)) return -1;
    printf("%sset display size:0(1920x1080),1(3840x2160),2(960*540)\n\x1b[m", kBlue);
    int size = 0;
    // Both answers are needed before any region is set, so input ending at either question changes
    // nothing. No number gives 1920 x 1080, and any size other than 0 or 1 gives 960 x 540.
    if (!AskInt(&size)) return -1;
    if (size == 0) SetRegions(window, 1920, 1080);
    else if (size == 1) SetRegions(window, 3840, 2160);
    else SetRegions(window, 960, 540);
    printf("\n========================\n");
    return 0;
}

int Api_vsc_Misc_SetInOutregion_simple() {
    SetRegions(0, 3840, 2160);
    return 0;
}

int Api_vsc_Misc_SetAudio_init(int) { return 0; }
