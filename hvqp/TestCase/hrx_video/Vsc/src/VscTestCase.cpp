/*
 * Interactive tests for the video scaler: each asks its questions on the console, turns the
 * answers into scaler calls and leaves the picture to the operator. Answers go through Read and
 * Ask, which report the end of input so that a test can stop instead of looping. The source
 * switching tests share g_run, which remembers chosen sources from one run to the next. They
 * choose a source, bring it up, poll for timing, connect, watch, and release the source before
 * choosing another. The tests at the end pass typed values straight to one library call.
 */
#include "VscTestCase.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Api_vsc_Misc.h"
#include "ConsoleInput.h"
#include "HvqpBanner.h"
#include "HvqpOs.h"
#include "q5mhal/q5m_hal.h"

namespace {

// Outlives the single test, so a later run picks up where an earlier one stopped. Slots 0 and 1
// are the main and sub source of Vsc_functionality, 2 belongs to the main-window test, 3 to the
// all-source run, 4 to the fast switch, and 5 and 6 to the main and sub source of
// Vsc_Gorveltfunction.
VscRunState g_run = {{7, 7, 7, 7, 7, 7, 7}, 0, {false, false, false, false, false}};

const char* kBlue = "\x1b[1;34m";
// The numbers shown to the operator are also the indexes into the two name tables below, so the
// order of all three has to stay the same.
const char* kSourceList =
    "0(Q5M_VSC_INPUTSRC_AVD); 1(Q5M_VSC_INPUTSRC_ADC); 2(Q5M_VSC_INPUTSRC_HDMI); 3(Q5M_VSC_INPUTSRC_VDEC); "
    "4(Q5M_VSC_INPUTSRC_JPEG)";
const char* kShortName[VSC_INPUT_TYPES] = {"AVD", "ADC", "HDMI", "VDEC", "JPEG"};
const char* kTypeName[VSC_INPUT_TYPES] = {"Q5M_VSC_INPUTSRC_AVD", "Q5M_VSC_INPUTSRC_ADC", "Q5M_VSC_INPUTSRC_HDMI",
                                          "Q5M_VSC_INPUTSRC_VDEC", "Q5M_VSC_INPUTSRC_JPEG"};

// One decimal answer into v; v keeps the previous answer when no number is
// typed. False at end of input.
bool Read(int& v) {
    int t = 0;
    // Three outcomes: negative is the end of input, 1 is a number, and anything else leaves v
    // alone. With v at 3, a word that is no number counts as answering 3 again.
    int r = hvqp::ReadInt(&t);
    if (r < 0) return false;
    if (r == 1) v = t;
    return true;
}

// Prints the question as a line and reads the answer.
bool Ask(const char* question, int& v) {
    printf("%s\n", question);
    return Read(v);
}

// Used after the Api_vsc_Misc calls to tell an ended input from an ordinary refusal. Many callers
// go on after a refusal but have to leave once nobody can answer any more.
bool Ended() { return Api_vsc_InputEnded(); }

// Has to pass before a typed number is used as an index into broughtUp or the name tables.
bool KnownType(int type) { return type >= 0 && type < VSC_INPUT_TYPES; }

// A result that decides the test.
int Decide(int rc) {
    if (rc != 0) {
        printf("Result : %d\n", rc);
        return 1;
    }
    return 0;
}

// One question on two lines: the index and its choices.
bool AskWindow(int& v) { return Ask("Set Win Index\n0(Q5M_VIDEO_WID_0); 1(Q5M_VIDEO_WID_1);", v); }

// The window and rectangle of the frame-buffer tests, cut to the buffer.
bool AskFrameRect(int& v, int* window, Q5M_HAL_VIDEO_RECT_T* r) {
    if (!AskWindow(v)) return false;
    *window = v;
    if (!Ask("Set Input x", v)) return false;
    r->x = uint16_t(v);
    if (!Ask("Set Input y", v)) return false;
    r->y = uint16_t(v);
    if (!Ask("Set Input w", v)) return false;
    r->w = uint16_t(v);
    if (!Ask("Set Input h", v)) return false;
    r->h = uint16_t(v);
    // The callers allocate exactly the maximum width times the maximum height and then touch w * h
    // pixels. These two limits keep that product inside the buffer.
    if (r->w > Q5M_HAL_VSC_FRAME_MAX_W) r->w = uint16_t(Q5M_HAL_VSC_FRAME_MAX_W);
    if (r->h > Q5M_HAL_VSC_FRAME_MAX_H) r->h = uint16_t(Q5M_HAL_VSC_FRAME_MAX_H);
    return true;
}

// A file path as one word of at most 63 characters; false at end of input.
bool AskPath(char (&path)[64]) {
    printf("\nPress file path name:");
    if (!hvqp::ReadWord(path, sizeof path)) return false;
    printf("You set FILE is %s !!\n", path);
    return true;
}

// Overscan of the main window's input region: H and V are the percentages
// of the width and height that remain. 0, 1 (abnormal value) or -1 (end of
// input).
int Overscan(bool in3D) {
    Q5M_HAL_VIDEO_RECT_T r;
    // The result of the read is not looked at, so the rectangle starts out as zeros instead of
    // stack contents.
    memset(&r, 0, sizeof r);
    Q5M_NHAL_VSC_GetInputRegion(0, &r);
    printf("VIDEO_RECT_Param, x : %x, y : %x, w : %x, h : %x\n", r.x, r.y, r.w, r.h);
    int v = 0;
    if (!Ask("Set H OverscanValue", v)) return 1;
    // 100 is the largest value accepted and keeps the full width. From 101 on, the region would
    // grow beyond the picture.
    if (v >= 101) {
        printf("H OverscanValue Abnormal : %d\n", v);
        return 1;
    }
    printf("H OverscanValue : %d\n", v);
    const uint16_t H = uint16_t(v);
    if (!Ask("Set V OverscanValue", v)) return 1;
    if (v >= 101) {
        printf("V OverscanValue Abnormal : %d\n", v);
        return 1;
    }
    printf("V OverscanValue : %d\n", v);
    const uint16_t V = uint16_t(v);
    // In 3D the region change is wrapped in a pair of blank calls, and any failure of the first
    // one stops the test before a region is touched.
    if (in3D && (Api_vsc_Misc_SetWinBlank(1, 0) != 0 || Ended())) return 1;
    // 16-bit fields; the products are formed in 32 bits so none wraps.
    const uint16_t cutW = uint16_t(r.w - uint32_t(r.w) * H / 100u);
    const uint16_t cutH = uint16_t(r.h - uint32_t(r.h) * V / 100u);
    Q5M_HAL_VIDEO_RECT_T n;
    // Half of the cut goes to each side. For 1920x1080 at 0,0 with 90 and 90, the cuts are 192 and
    // 108, giving x 96, y 54, w 1728 and h 972. With an odd cut such as 193, the division leaves
    // 96 on the left and 97 on the right.
    n.x = uint16_t(r.x + cutW / 2);
    n.y = uint16_t(r.y + cutH / 2);
    n.w = uint16_t(r.w - cutW);
    n.h = uint16_t(uint32_t(r.h) * V / 100u);
    Q5M_NHAL_VSC_SetInputRegion(0, n);
    Q5M_NHAL_VSC_SetOutputRegion(0, Q5M_HAL_VIDEO_RECT_T{0, 0, 1920, 1080});
    if (in3D && Api_vsc_Misc_SetWinBlank(0, 0) != 0) return 1;
    return 0;
}

// The User Sel prompt of the source-switch loops: 0 continue, 1 exit,
// 2 change the source, -1 end of input.
int UserSel(bool coloured) {
    if (coloured)
        printf("%sVSC_FunctionTest_HAL_VSC_Switch_Source User Sel, 0(Continue); 1(Exit); 2(ChangSrc)\n\x1b[m", kBlue);
    else
        printf("VSC_FunctionTest_HAL_VSC_Switch_Source User Sel, 0(Continue); 1(Exit); 2(ChangSrc)\n");
    // Starting at 0 makes an answer that is no number mean continue.
    int v = 0;
    if (!Read(v)) return -1;
    printf("value:%d\n", v);
    // Other numbers also mean continue, so a slip of the finger does not end a long watch.
    return v == 1 || v == 2 ? v : 0;
}

// What a watch loop tells its caller. Only kChange leads on to another source; kExit and kEnd both
// end the test.
enum Outcome { kExit, kChange, kEnd };

// Detection poll and watch of Vsc_functionality for the source of the
// window index.
Outcome SwitchWatch() {
    if (Api_vsc_Misc_SetWinBlank(1, 0) != 0 && Ended()) return kEnd;
    // Both flags are used up once per call: a timing that is lost and found again is neither
    // reconnected nor given its regions again. A change of source calls this function anew, which
    // makes both due once more.
    bool connectDue = true;
    bool regionDue = true;
    int count = 0;
    for (;;) {
        const int source = g_run.source[size_t(g_run.windowIndex)];
        hvqp::os::Sleep(1);
        int r = Api_vsc_Misc_GetTimingInfo(source, 0);
        // The prompt comes before the result is checked, so the operator can also leave a source
        // that never shows a timing. The counter is shared with the inner loop: three failed
        // polls, one good poll and one good watch read together make five.
        if (++count >= 5) {
            count = 0;
            int sel = UserSel(true);
            if (sel < 0) return kEnd;
            if (sel == 1) return kExit;
            if (sel == 2) return kChange;
        }
        if (r != 0) {
            printf("Detect Timing NG : %d\n", r);
            continue;
        }
        if (connectDue) {
            int c = Api_vsc_Misc_SetVSC_Connect(source);
            if (Ended()) return kEnd;
            // Cleared before the result is checked, so the connection is tried only once. After a
            // failure, the next good poll goes straight on to the watch.
            connectDue = false;
            if (c != 0) {
                printf("VSC Connect NG : %d\n", c);
                continue;
            }
        }
        if (Api_vsc_Misc_SetWinBlank(0, 0) != 0 && Ended()) return kEnd;
        // Watch with compare reads until the timing changes.
        for (;;) {
            hvqp::os::Sleep(1);
            r = Api_vsc_Misc_GetTimingInfo(source, 1);
            ++count;
            if (r != 0) {
                // Blank before going back to polling, so the window does not go on showing a
                // source whose timing has changed.
                if (Api_vsc_Misc_SetWinBlank(1, 0) != 0 && Ended()) return kEnd;
                printf("Detect Timing NG : %d\n", r);
                connectDue = false;
                break;
            }
            // The regions wait for the first good compare read and are followed by a blank call
            // with 0. Later reads only print a progress line.
            if (regionDue) {
                regionDue = false;
                if (Api_vsc_Misc_SetInOutregion() != 0 && Ended()) return kEnd;
                if (Api_vsc_Misc_SetWinBlank(0, 0) != 0 && Ended()) return kEnd;
            } else {
                printf("Detecting Timing..%d \n", count);
            }
            if (count >= 5) {
                count = 0;
                int sel = UserSel(true);
                if (sel < 0) return kEnd;
                if (sel == 1) return kExit;
                if (sel == 2) return kChange;
            }
        }
    }
}

// Change-source step of Vsc_functionality; false when it gave up or input
// ended.
bool SwitchChangeSource() {
    int v = 0;
    for (int attempt = 0; attempt < VSC_CHANGE_SOURCE_TRIES; ++attempt) {
        printf("%schange src: VSC Window 0(Win0), 1(Win1)\n\x1b[m", kBlue);
        if (!Read(v)) return false;
        // The answer picks a source slot and the window to disconnect.
        if (v != 0 && v != 1) continue;
        g_run.windowIndex = v;
        int& slot = g_run.source[size_t(v)];
        if (Api_vsc_Misc_SetWinBlank(1, 0) != 0 && Ended()) return false;
        int r = Api_vsc_Misc_ExitInput_Source(slot);
        if (r != 0) {
            printf("Change Src VFE NG : %d\n", r);
            // The slot keeps its source here, so the next try can release the same one.
            continue;
        }
        r = Api_vsc_Misc_SetVSC_Disconnect(v);
        // Emptied whether or not the disconnect worked, because the input behind it has already
        // been released.
        slot = VSC_NO_SOURCE;
        if (r != 0) {
            printf("Change Src NG : %d\n", r);
            continue;
        }
        return true;
    }
    // Given up: free the slots so the next run can choose a source again
    // instead of coming back to a source that cannot be released.
    g_run.source[0] = g_run.source[1] = VSC_NO_SOURCE;
    return false;
}

void PrintSourceListColoured() { printf("%s%s\n\x1b[m", kBlue, kSourceList); }

// Other brought-up types' detections in the all-source run.
void OtherDetections(int type) {
    for (int t = 0; t < VSC_INPUT_TYPES; ++t)
        if (t != type && g_run.broughtUp[size_t(t)])
            printf("%s Detect Timing : %d\n", kShortName[t], Api_vsc_Misc_GetTimingInfo(t, 0));
}

// Poll and watch of the all-source run.
Outcome AllSourceWatch(int type) {
    bool connectDue = true;
    int count = 0;
    for (;;) {
        hvqp::os::Usleep(500000);
        OtherDetections(type);
        hvqp::os::Usleep(500000);
        int r = Api_vsc_Misc_GetTimingInfo(type, 0);
        if (++count >= 20) {
            count = 0;
            int sel = UserSel(false);
            if (sel < 0) return kEnd;
            if (sel == 1) return kExit;
            if (sel == 2) return kChange;
        }
        if (r != 0) {
            printf("Detect Timing NG : %d\n", r);
            continue;
        }
        if (connectDue) {
            int c = Api_vsc_Misc_SetVSC_Connect(type);
            if (Ended()) return kEnd;
            connectDue = false;
            if (c != 0) {
                printf("VSC Connect NG : %d\n", c);
                continue;
            }
        }
        // Two seconds in all pass between a good detection and the audio start. This stretch runs
        // again each time a lost timing is found again, and so does the audio start, unlike the
        // connection.
        hvqp::os::Sleep(1);
        hvqp::os::Usleep(500000);
        hvqp::os::Usleep(500000);
        Api_vsc_Misc_SetAudio_init(type);
        if (Api_vsc_Misc_SetWinBlank(0, 0) != 0 && Ended()) return kEnd;
        // Counts good watch reads only and starts from 0 after each lost timing, while the counter
        // of the outer loop keeps its value.
        int good = 0;
        for (;;) {
            OtherDetections(type);
            hvqp::os::Sleep(1);
            r = Api_vsc_Misc_GetTimingInfo(type, 1);
            if (r != 0) {
                if (Api_vsc_Misc_SetWinBlank(1, 0) != 0 && Ended()) return kEnd;
                printf("Detect Timing NG : %d\n", r);
                break;
            }
            if (++good >= 20) {
                good = 0;
                int sel = UserSel(false);
                if (sel < 0) return kEnd;
                if (sel == 1) return kExit;
                if (sel == 2) return kChange;
            }
        }
    }
}

// Exit prompt of the all-source run: true to leave (or input ended).
bool AllSourceExit() {
    printf("VSC_FunctionTest_HAL_VSC_Switch_Source Exit, 0(No) 1(YES)\n");
    int v = 0;
    if (!Read(v)) return true;
    return v == 1;
}

}  // namespace

VscRunState& Vsc_RunState() { return g_run; }

// Only forgets what was recorded. It makes no library call, so a source that is connected stays
// connected.
void Vsc_ResetRunState() {
    g_run.source.fill(VSC_NO_SOURCE);
    g_run.windowIndex = 0;
    g_run.broughtUp.fill(false);
}

// ------------------------------------------------------------ regions

int Vsc_OverScan_Check_Chip_Limit(char*) {
    int v = 0;
    printf("\x1b[0;32;34mSet video wid:0(wid_0),1(wid_1)\n\x1b[m");
    if (!Read(v)) return 1;
    const int window = v;
    if (Api_vsc_Misc_SetWinBlank(1, 0) != 0 && Ended()) return 1;
    static const char* const kIn[4] = {"Set input H_start Value", "Set input V_start Value", "Set input H_wid Value",
                                       "Set input V_len Value"};
    static const char* const kOut[4] = {"Set Display H_start Value", "Set Display V_start Value",
                                        "Set Display H_wid Value", "Set Display V_len Value"};
    uint16_t f[4];
    printf("\x1b[0;32;34mPlease Set InputRegion:\n\x1b[m");
    for (int i = 0; i < 4; ++i) {
        printf("\x1b[0;32;34m%s\n\x1b[m", kIn[i]);
        if (!Read(v)) return 1;
        // Cut to 16 bits before printing, so the line below shows what is really sent. The array
        // is filled again for the output region once the input region has been set.
        f[i] = uint16_t(v);
    }
    printf("VIDEO_RECT_Input_Param(x,y,w,h)=%d,%d,%d,%d\n", f[0], f[1], f[2], f[3]);
    Q5M_NHAL_VSC_SetInputRegion(window, Q5M_HAL_VIDEO_RECT_T{f[0], f[1], f[2], f[3]});
    printf("\x1b[0;32;34mPlease Set OutputRegion:\n\x1b[m");
    for (int i = 0; i < 4; ++i) {
        printf("\x1b[0;32;34m%s\n\x1b[m", kOut[i]);
        if (!Read(v)) return 1;
        f[i] = uint16_t(v);
    }
    printf("VIDEO_RECT_Display_Param(x,y,w,h)=%d,%d,%d,%d\n", f[0], f[1], f[2], f[3]);
    Q5M_NHAL_VSC_SetOutputRegion(window, Q5M_HAL_VIDEO_RECT_T{f[0], f[1], f[2], f[3]});
    if (Api_vsc_Misc_SetWinBlank(0, 0) != 0 && Ended()) return 1;
    return 0;
}

int Vsc_OverScan_Trans_Garbage(char*) {
    HVQP_SUITE_BANNER();
    return Overscan(false);
}

int Vsc_OverScan_Check_in_3D_mode(char*) {
    HVQP_SUITE_BANNER();
    return Overscan(true);
}

int Vsc_OverScan_PIP(char*) {
    HVQP_SUITE_BANNER();
    return 0;
}

int Vsc_PatternSize_PIP(char*) {
    HVQP_SUITE_BANNER();
    return 0;
}

// ------------------------------------------------------------ single calls

int Vsc_MuteFun_MuteColorPIP(char*) {
    HVQP_SUITE_BANNER();
    int v = 0;
    if (!AskWindow(v)) return 1;
    const int window = v;
    if (!Ask("Win Blank, 0(Off); 1(On)", v)) return 1;
    const int on = v;
    if (!Ask("Blank Color, 0(Q5M_VIDEO_DDI_WIN_COLOR_BLACK); 1(Q5M_VIDEO_DDI_WIN_COLOR_BLUE); "
             "2(Q5M_VIDEO_DDI_WIN_COLOR_GRAY)",
             v))
        return 1;
    Q5M_NHAL_VSC_SetWinBlank(window, on, v);
    return 0;
}

// The result of the freeze call is not part of the verdict; the operator sees whether the picture
// stands still.
int Vsc_StillFun_VideoStell(char*) {
    HVQP_SUITE_BANNER();
    int v = 0;
    if (!AskWindow(v)) return 1;
    const int window = v;
    if (!Ask("bFreezeOn, 0(Off); 1(On)", v)) return 1;
    Q5M_NHAL_VSC_SetWinFreeze(window, v);
    return 0;
}

int Vsc_ChgSclaerOutput_By3DFormat(char*) { return 0; }

int Vsc_RGB444_RGB444InHDMI(char*) {
    HVQP_SUITE_BANNER();
    int v = 0;
    if (!Ask("RGB444, 0(Off); 1(On)", v)) return 1;
    return Decide(Q5M_NHAL_VSC_SetRGB444Mode(v));
}

int Vsc_3DPattern_Detect3DMode(char*) { return 0; }

int Vsc_3DPattern_During3D_Change(char*) { return 0; }

int Vsc_self_diagnosis_InoutVideo_Freeze(char*) {
    HVQP_SUITE_BANNER();
    int v = 0;
    if (!AskWindow(v)) return 1;
    const int window = v;
    if (!Ask("bFreezeOn, 0(Off); 1(On)", v)) return 1;
    // Unlike the still test above, the library's result decides here.
    return Decide(Q5M_NHAL_VSC_FreezeVideoFrameBuffer(window, v));
}

// ------------------------------------------------------------ frame buffer and capture

int Vsc_self_diagnosis_InoutVideo_Read(char*) {
    HVQP_SUITE_BANNER();
    // Sized for the largest rectangle AskFrameRect lets through and kept on the heap, as a whole
    // frame of pixels could be too much for the stack.
    std::vector<Q5M_HAL_VSC_PIXEL_T> buffer(size_t(Q5M_HAL_VSC_FRAME_MAX_W) * Q5M_HAL_VSC_FRAME_MAX_H,
                                            Q5M_HAL_VSC_PIXEL_T{0, 0, 0});
    int v = 0;
    int window = 0;
    Q5M_HAL_VIDEO_RECT_T r{0, 0, 0, 0};
    if (!AskFrameRect(v, &window, &r)) return 1;
    uint32_t colorStandard = 0;
    uint32_t pixelFormat = 0;
    int rc = Q5M_NHAL_VSC_ReadVideoFrameBuffer(window, r, buffer.data(), &colorStandard, &pixelFormat);
    // A failed read ends the test before a path is asked for, so no file is written from a buffer
    // that is still all zeros.
    if (Decide(rc)) return 1;
    printf("In, x:%d, y:%d, w:%d, h:%d\n", r.x, r.y, r.w, r.h);
    printf("color_standard:%d\n", int(colorStandard));
    printf("PixelColorFormat:%d\n", int(pixelFormat));
    char path[64];
    if (!AskPath(path)) return 1;
    FILE* f = fopen(path, "wb");
    if (!f) {
        // Returns 0 all the same: the verdict rests on the frame buffer read, which has already
        // succeeded.
        printf("[VSC_FunctionTest_HAL_VSC_ReadVideoFrameBuffer]/mnt/Y.raw open fail \n");
        return 0;
    }
    printf("[VSC_FunctionTest_HAL_VSC_ReadVideoFrameBuffer] /mnt/Y.raw open ok\n");
    const size_t n = size_t(r.w) * r.h;
    // Only the y component goes into the file, w * h values without gaps. A 100x50 rectangle gives
    // 5000 values, with no width or height stored beside them.
    for (size_t i = 0; i < n; ++i) fwrite(&buffer[i].y, sizeof buffer[i].y, 1, f);
    fclose(f);
    // Flushes the file to storage, so it is complete even if the power goes soon afterwards.
    system("sync");
    return 0;
}

int Vsc_self_diagnosis_InoutVideo_Write(char*) {
    HVQP_SUITE_BANNER();
    std::vector<Q5M_HAL_VSC_PIXEL_T> buffer(size_t(Q5M_HAL_VSC_FRAME_MAX_W) * Q5M_HAL_VSC_FRAME_MAX_H,
                                            Q5M_HAL_VSC_PIXEL_T{0, 0, 0});
    int v = 0;
    int window = 0;
    Q5M_HAL_VIDEO_RECT_T r{0, 0, 0, 0};
    if (!AskFrameRect(v, &window, &r)) return 1;
    if (!Ask("Set Input Y", v)) return 1;
    const uint16_t y = uint16_t(v);
    if (!Ask("Set Input Cb", v)) return 1;
    const uint16_t cb = uint16_t(v);
    if (!Ask("Set Input Cr", v)) return 1;
    const uint16_t cr = uint16_t(v);
    const size_t n = size_t(r.w) * r.h;
    // The values are placed by position as cb, y, cr, which is not the order in which they were
    // asked. Only the first w * h pixels are filled, and a width or height of 0 fills none.
    for (size_t i = 0; i < n; ++i) buffer[i] = Q5M_HAL_VSC_PIXEL_T{cb, y, cr};
    return Decide(Q5M_NHAL_VSC_WriteVideoFrameBuffer(window, r, buffer.data()));
}

int Vsc_Capture_DataVerify(char*) {
    HVQP_SUITE_BANNER();
    int v = 0;
    printf("Set CaptureVideoFrame place\n");
    if (!Ask("0(Q5M_VIDEO_DDI_SCALER_OUTPUT); 1(Q5M_VIDEO_DDI_DISPLAY_OUTPUT)", v)) return 1;
    std::vector<uint8_t> data(Q5M_HAL_VSC_CAPTURE_BYTES, 0);
    uint16_t done = 0;
    Q5M_HAL_VSC_CAPTURE_INFO_T info;
    // Clears the fields that are not set below, so that no stack contents reach the library.
    memset(&info, 0, sizeof info);
    // The structure only points at the buffer and the counter. Both are locals of this function,
    // so they stay valid during the call and until the data has been written out.
    info.pData = data.data();
    info.pu16Done = &done;
    printf("DataY addr = %p\n", static_cast<void*>(data.data()));
    printf("CaptureInfo.pData addr = %p\n", static_cast<void*>(info.pData));
    printf("CaptureInfo addr = %p\n", static_cast<void*>(&info));
    Q5M_NHAL_VSC_CaptureVideoFrame(v, &info);
    char path[64];
    if (!AskPath(path)) return 1;
    FILE* f = fopen(path, "wb");
    if (!f) {
        printf("RGB.raw open fail \n");
        return 0;
    }
    printf("RGB.raw open ok\n");
    // The buffer is written as a single item, so the line below prints 1 when all of it was
    // written and 0 otherwise, not a number of bytes.
    size_t written = fwrite(data.data(), data.size(), 1, f);
    printf("fwrite =%d\n", int(written));
    fclose(f);
    system("sync");
    return 0;
}

int Vsc_V2G_DataVerify(char*) {
    printf("V2G apis keep empty from QX226 opinion\n");
    HVQP_SUITE_BANNER();
    return 0;
}

// ------------------------------------------------------------ source switching

int Vsc_functionality(char*) {
    int v = 0;
    for (;;) {
        printf("%sVSC_FunctionTest_HAL_VSC_Switch_Source Exit, 0(No) 1(YES)\n\x1b[m", kBlue);
        if (!Read(v)) return 1;
        // Leaving is the operator's choice, not a pass.
        if (v == 1) return 1;
        int* slot = g_run.source.data();
        bool change = false;
        // Both windows are taken, perhaps from an earlier run, so one has to be released before a
        // new source can be chosen.
        if (slot[0] != VSC_NO_SOURCE && slot[1] != VSC_NO_SOURCE) {
            printf("VSC_INPUT_TYPE_Src_main : %d,VSC_INPUT_TYPE_Src_sub:%d Switch\n", slot[0], slot[1]);
            change = true;
        } else if (slot[0] == VSC_NO_SOURCE) {
            printf("%sPlease choose Input Src for Main:\n\x1b[m", kBlue);
            PrintSourceListColoured();
            if (!Read(v)) return 1;
            slot[0] = v;
            g_run.windowIndex = 0;
            // A failure here also covers a source that is already up, so it is reported and the
            // watch begins all the same. Only the end of input stops the test.
            if (Api_vsc_Misc_SetInput_Source(slot[0]) != 0) {
                if (Ended()) return 1;
                printf("source(=%d) init fail or already init\n", slot[0]);
            }
        } else {
            printf("VSC Window 0(Win0), 1(Win1)\n");
            if (!Read(v)) return 1;
            // Window 0 already has a source, so picking it means replacing that source, which is
            // done by the change step below.
            if (v != 1) {
                printf("main source:%d,so need to change src\n", slot[0]);
                change = true;
            } else {
                printf("\x1b[0;32;34m main & sub need the same source:0(No),1(YES)\n\x1b[m");
                if (!Read(v)) return 1;
                if (v == 1) {
                    // The source is already up for the main window, so the sub window takes it
                    // over without bringing it up a second time.
                    slot[1] = slot[0];
                    g_run.windowIndex = 1;
                    printf("\n Input Src:%d\n", slot[1]);
                } else {
                    printf("\x1b[0;32;34m Please choose Input Src for Sub:\n\x1b[m");
                    printf("%s\n", kSourceList);
                    if (!Read(v)) return 1;
                    slot[1] = v;
                    g_run.windowIndex = 1;
                    if (Api_vsc_Misc_SetInput_Source(slot[1]) != 0) {
                        if (Ended()) return 1;
                        printf("source(=%d) init fail or already init\n", slot[1]);
                    }
                }
            }
        }
        // With a change pending there is nothing new to watch, so the round goes straight to the
        // release.
        if (!change) {
            Outcome o = SwitchWatch();
            if (o != kChange) return 1;
        }
        if (!SwitchChangeSource()) return 1;
    }
}

// The single-window variant, with its own slot and the simple forms of the helper calls. Leaving
// on request returns 0 here, while Vsc_functionality returns 1 for it.
int Vsc_functionality_OnlyMainWin(char*) {
    int v = 0;
    int& slot = g_run.source[2];
    for (;;) {
        printf("%sChoose input Src:\n\x1b[m", kBlue);
        printf("%s0(ATV/AV); 1(Component); 2(Hdmi); 3(DTV); 5(Playback); 99(Exit)\n\x1b[m", kBlue);
        if (!Read(v)) return 1;
        if (v == 99) return 0;
        slot = v;
        printf("Input Src:%d\n", slot);
        if (Api_vsc_Misc_SetInput_Source_simple(slot) != 0) printf("source(=%d) init fail or already init\n", slot);
        // Playback is brought up but not polled or watched; the source question comes straight
        // back.
        if (v == 5) continue;
        // Set again for each chosen source, so every new source gets one connection attempt and
        // one region setup.
        bool connectDue = true;
        bool regionDue = true;
        int count = 0;
        bool change = false;
        while (!change) {
            // Detection poll.
            hvqp::os::Sleep(1);
            int r = Api_vsc_Misc_GetTimingInfo(slot, 0);
            if (++count >= 3) {
                count = 0;
                int sel = UserSel(true);
                if (sel < 0) return 1;
                if (sel == 1) return 0;
                // Leaves the polling loop directly and lands in the change step, just as change =
                // true does from inside the watch.
                if (sel == 2) break;
            }
            if (r != 0) {
                printf("Detect Timing NG : %d\n", r);
                continue;
            }
            if (connectDue) {
                connectDue = false;
                int c = Api_vsc_Misc_SetVSC_Connect_simple(slot);
                if (c != 0) {
                    printf("VSC Connect NG : %d\n", c);
                    continue;
                }
            }
            // Watch: three compare reads, then the operator's choice.
            for (bool watching = true; watching;) {
                for (int i = 1; i <= 3; ++i) {
                    hvqp::os::Sleep(1);
                    r = Api_vsc_Misc_GetTimingInfo(slot, 1);
                    if (r != 0) {
                        printf("Detect Timing NG : %d\n", r);
                        watching = false;
                        break;
                    }
                    if (regionDue) {
                        regionDue = false;
                        // Done on the first good compare read: the regions are set first, and the
                        // blank call follows them.
                        Api_vsc_Misc_SetInOutregion_simple();
                        Q5M_NHAL_VSC_SetWinBlank(0, 0, 1);
                    } else {
                        printf("Detecting Timing..%d \n", i);
                    }
                }
                if (!watching) break;
                int sel = UserSel(true);
                if (sel < 0) return 1;
                if (sel == 1) return 0;
                if (sel == 2) {
                    change = true;
                    break;
                }
            }
        }
        // Change source; a disconnect that keeps failing is given up.
        for (int attempt = 0;; ++attempt) {
            if (attempt == VSC_CHANGE_SOURCE_TRIES) return 0;
            Q5M_NHAL_VSC_SetWinBlank(0, 1, 1);
            int r = Api_vsc_Misc_ExitInput_Source(slot);
            if (r != 0) printf("Change Src VFE NG : %d\n", r);
            r = Api_vsc_Misc_SetVSC_Disconnect(0);
            slot = VSC_NO_SOURCE;
            if (r == 0) break;
            printf("Api_vsc_Misc_SetVSC_Disconnect NG : %d\n", r);
            printf("Change Src NG : %d\n", r);
        }
    }
}

// Keeps several sources up at once and switches between them. A source is brought up once and
// marked in broughtUp, so coming back to it later only needs a new connection.
int Vsc_SwitchSource_AllSourceRun(char*) {
    int v = 0;
    int& slot = g_run.source[3];
    if (AllSourceExit()) return 1;
    for (;;) {
        bool change = true;
        // The slot is still set when an earlier run was left during the watch, or when a bring-up
        // failed in the round before. Either way the connection is released first.
        if (slot != VSC_NO_SOURCE) {
            printf("VSC_INPUT_TYPE_Src : %d, Switch\n", slot);
        } else {
            printf("Input Src\n");
            printf("%s\n", kSourceList);
            if (!Read(v)) return 1;
            slot = v;
            printf("\n Input Src:%d\n", slot);
            const int type = slot;
            // Only the five types have a flag; any other fails the bring-up.
            bool up = KnownType(type) && g_run.broughtUp[size_t(type)];
            int r = 0;
            if (!up) {
                r = KnownType(type) ? Api_vsc_Misc_SetInput_Source(type) : -1;
                if (r != 0) {
                    if (Ended()) return 1;
                    printf("Switch Src NG : %d\n", r);
                    // Skips the release in this round, as nothing was connected. The slot keeps
                    // the typed number, so the next round begins with the change step.
                    change = false;
                } else {
                    g_run.broughtUp[size_t(type)] = true;
                }
            }
            if (r == 0) {
                // Offers the types that are not up yet, so that the watch can report their timings
                // too. The selected type is already marked and is passed over.
                for (int t = 0; t < VSC_INPUT_TYPES; ++t) {
                    if (g_run.broughtUp[size_t(t)]) continue;
                    hvqp::os::Usleep(300000);
                    printf("Offline Connect %s, 0(NO), 1(YES)\n", kShortName[t]);
                    if (!Read(v)) return 1;
                    printf("\n Connect:%d\n", v);
                    if (v < 1) continue;
                    int o = Api_vsc_Misc_SetInput_Source(t);
                    if (Ended()) return 1;
                    if (o != 0) {
                        // A source that fails here is only reported and stays unmarked, so the
                        // next round offers it again.
                        printf("Offline Connect %s NG : %d\n", kTypeName[t], o);
                    } else {
                        printf("Offline Connect %s OK : %d\n", kTypeName[t], o);
                        g_run.broughtUp[size_t(t)] = true;
                    }
                }
                if (Api_vsc_Misc_SetWinBlank(1, 0) != 0 && Ended()) return 1;
                Api_vsc_Misc_SetAudio_init(type);
                Outcome o = AllSourceWatch(type);
                if (o != kChange) return 1;
            }
        }
        if (change) {
            // Change source; the brought-up flags stay set.
            for (int attempt = 0;; ++attempt) {
                // Giving up ends the whole run with 1, in contrast to the main-window test.
                if (attempt == VSC_CHANGE_SOURCE_TRIES) return 1;
                if (Api_vsc_Misc_SetWinBlank(1, 0) != 0 && Ended()) return 1;
                int r = Api_vsc_Misc_SetVSC_Disconnect(Api_vsc_get_input_winid());
                slot = VSC_NO_SOURCE;
                if (r == 0) break;
                printf("Change Src NG : %d\n", r);
            }
        }
        if (AllSourceExit()) return 1;
    }
}

// Releases the source chosen in the previous run before asking for a new one, so each run is one
// half of a switch. Only JPEG, VDEC and HDMI are released here; other slot values go straight to
// the question.
int Vsc_FastSwitchSource_ForDemo(char*) {
    int v = 0;
    int& slot = g_run.source[4];
    if (slot == Q5M_VSC_INPUTSRC_JPEG || slot == Q5M_VSC_INPUTSRC_VDEC) {
        // A copy, because slot is a reference that is emptied below while the type is still needed
        // for the message.
        const int type = slot;
        Q5M_NHAL_VSC_SetWinBlank(0, 1, 1);
        Q5M_HAL_VSC_SOURCE_INFO_T s;
        memset(&s, 0, sizeof s);
        s.type = uint32_t(type);
        Q5M_NHAL_VSC_Disconnect(0, s, 0);
        slot = VSC_NO_SOURCE;
        printf("Q5M_NHAL_VSC_Disconnect %s before Switch Source",
               type == Q5M_VSC_INPUTSRC_JPEG ? "Q5M_VSC_INPUTSRC_JPEG" : "Q5M_VSC_INPUTSRC_VDEC");
    } else if (slot == Q5M_VSC_INPUTSRC_HDMI) {
        Q5M_NHAL_VSC_SetWinBlank(0, 1, 1);
        Q5M_HAL_VSC_SOURCE_INFO_T s;
        memset(&s, 0, sizeof s);
        s.type = Q5M_VSC_INPUTSRC_HDMI;
        Q5M_NHAL_VSC_Disconnect(0, s, 0);
        slot = VSC_NO_SOURCE;
        // HDMI has a second connection on the input side, which is dropped after the scaler has
        // let go of it.
        Q5M_NHAL_VFE_HDMI_Disconnect(2);
        printf("HAL_VSC_Disconnect Q5M_VSC_INPUTSRC_HDMI before Switch Source");
    }
    printf("Input Src\n");
    printf("%s\n", kSourceList);
    if (!Read(v)) return 1;
    slot = v;
    printf("\n Input Src:%d\n", slot);
    // VDEC is brought up here, and HDMI gets a one-second wait and a blank call. Any other answer
    // is only recorded for the next run.
    if (slot == Q5M_VSC_INPUTSRC_VDEC) {
        Api_vsc_Misc_SetInput_Source(Q5M_VSC_INPUTSRC_VDEC);
    } else if (slot == Q5M_VSC_INPUTSRC_HDMI) {
        hvqp::os::Sleep(1);
        Q5M_NHAL_VSC_SetWinBlank(0, 0, 0);
    }
    return 0;
}

int Vsc_ShowOSDSample_ForDemo(char*) {
    int v = 0;
    printf("Set Vsc_ShowOSDSample_ForDemo yes or no\n");
    if (!Ask("0(no); 1(yes)", v)) return 1;
    return 0;
}

// Sets up the main picture completely before asking for the sub picture. Failures of detection or
// connection are printed but do not stop the run, and the verdict on both pictures is the
// operator's.
int Vsc_Gorveltfunction(char*) {
    int v = 0;
    printf("Input main Src(only support hdmi for gorvelt)\n");
    printf("%s\n", kSourceList);
    if (!Read(v)) return 1;
    g_run.source[5] = v;
    printf("\n Input Src:%d\n", v);
    int r = Api_vsc_Misc_SetInput_Source(g_run.source[5]);
    if (r != 0) {
        if (Ended()) return 1;
        printf("Main vfe Src init NG : %d\n", r);
    }
    hvqp::os::Sleep(3);
    // The last argument is the window, 0 for main and 1 for sub, matching the second argument of
    // the connect call.
    Api_vsc_Misc2_SetWinBlank(1, 0, 0);
    r = Api_vsc_Misc_GetTimingInfo(g_run.source[5], 0);
    if (r != 0) printf("Detect Timing NG : %d\n", r);
    r = Api_vsc_Misc_Set2VSC_Connect(g_run.source[5], 0);
    if (r != 0) printf("main VSC Connect NG : %d\n", r);
    hvqp::os::Sleep(3);
    if (Api_vsc_Misc_SetInOutregion() != 0 && Ended()) return 1;
    Api_vsc_Misc2_SetWinBlank(0, 0, 0);
    hvqp::os::Sleep(3);

    printf("Input sub Src(only support hdmi for gorvelt)\n");
    printf("%s\n", kSourceList);
    if (!Read(v)) return 1;
    g_run.source[6] = v;
    printf("\n Input Src:%d\n", v);
    // The sub half goes from the answer straight to blanking, detection and connection; it makes
    // no bring-up call of its own.
    Api_vsc_Misc2_SetWinBlank(1, 0, 1);
    r = Api_vsc_Misc_GetTimingInfo(g_run.source[6], 0);
    if (r != 0) printf("Detect Timing NG : %d\n", r);
    r = Api_vsc_Misc_Set2VSC_Connect(g_run.source[6], 1);
    if (r != 0) printf("main VSC Connect NG : %d\n", r);
    hvqp::os::Sleep(3);
    if (Api_vsc_Misc_SetInOutregion() != 0 && Ended()) return 1;
    Api_vsc_Misc2_SetWinBlank(0, 0, 1);
    hvqp::os::Sleep(3);
    printf("Please check main and sub picture, if ok means pip pass\n");
    return 0;
}

int Vsc_HDMI_HDR10(char*) {
    printf("\x1b[1;31m [hvqp]%s\n\x1b[m", __func__);
    Api_vsc_Misc_SetInput_HDMI_Directly(1);
    Api_vsc_Misc_SetInOutregion_simple();
    Q5M_NHAL_VSC_SetWinBlank(0, 0, 1);
    return 0;
}

// Takes the same path as the HDR10 test, with pauses between the steps, and ends with the
// memc-synchronised blank call in place of the plain one.
int Vsc_SetWinBlank_Sync_memc(char*) {
    printf("\x1b[1;31m [hvqp]%s\n\x1b[m", __func__);
    Api_vsc_Misc_SetInput_HDMI_Directly(0);
    hvqp::os::Sleep(1);
    Api_vsc_Misc_SetInOutregion_simple();
    hvqp::os::Sleep(1);
    Q5M_NHAL_VSC_SetWinBlank_Sync_memc(0, 0, 1);
    return 0;
}

// ------------------------------------------------------------ direct calls

namespace {
bool AskSource(int& v, Q5M_HAL_VSC_SOURCE_INFO_T* s) {
    // Fields that are not asked for stay 0. The index and the attribute are cut to 8 bits, so 256
    // arrives as 0.
    memset(s, 0, sizeof *s);
    printf("vsc src info  (ex: 3, 0, 0 for playback)\n");
    if (!Ask("type=", v)) return false;
    s->type = uint32_t(v);
    if (!Ask("resourceIndex=", v)) return false;
    s->resourceIndex = uint8_t(v);
    if (!Ask("attr=", v)) return false;
    s->attr = uint8_t(v);
    return true;
}

// Fills all four fields or returns false. The callers pass an uninitialised rectangle and
// therefore may not use it after false. Unlike AskFrameRect, it sets no upper limit on the size.
bool AskRect(int& v, Q5M_HAL_VIDEO_RECT_T* r) {
    if (!Ask("x=", v)) return false;
    r->x = uint16_t(v);
    if (!Ask("y=", v)) return false;
    r->y = uint16_t(v);
    if (!Ask("w=", v)) return false;
    r->w = uint16_t(v);
    if (!Ask("h=", v)) return false;
    r->h = uint16_t(v);
    return true;
}
}  // namespace

int VSC_Initialize(char*) {
    HVQP_SUITE_BANNER();
    Q5M_NHAL_VSC_Initialize();
    return 0;
}

int VSC_Open(char*) {
    HVQP_SUITE_BANNER();
    Q5M_NHAL_VSC_Open(0);
    return 0;
}

// Like the other direct calls, it always works on window 0 and returns 1 only when the input ends
// before the call. What the library returns does not count.
int VSC_Connect(char*) {
    HVQP_SUITE_BANNER();
    int v = 0;
    Q5M_HAL_VSC_SOURCE_INFO_T s;
    if (!AskSource(v, &s)) return 1;
    Q5M_NHAL_VSC_Connect(0, s, 0);
    return 0;
}

int VSC_SetInputRegion(char*) {
    HVQP_SUITE_BANNER();
    int v = 0;
    Q5M_HAL_VIDEO_RECT_T r;
    if (!AskRect(v, &r)) return 1;
    Q5M_NHAL_VSC_SetInputRegion(0, r);
    return 0;
}

int VSC_Disconnect(char*) {
    HVQP_SUITE_BANNER();
    int v = 0;
    Q5M_HAL_VSC_SOURCE_INFO_T s;
    if (!AskSource(v, &s)) return 1;
    Q5M_NHAL_VSC_Disconnect(0, s, 0);
    return 0;
}

int VSC_SetOutputRegion(char*) {
    HVQP_SUITE_BANNER();
    int v = 0;
    Q5M_HAL_VIDEO_RECT_T r;
    if (!AskRect(v, &r)) return 1;
    Q5M_NHAL_VSC_SetOutputRegion(0, r);
    return 0;
}

int VSC_SetWinBlank(char*) {
    HVQP_SUITE_BANNER();
    int v = 0;
    if (!Ask("VSC_SetWinBlank 0(Disable), 1(Enable)=", v)) return 1;
    Q5M_NHAL_VSC_SetWinBlank(0, v, 0);
    return 0;
}

int VSC_GetInputRegion(char*) {
    HVQP_SUITE_BANNER();
    Q5M_HAL_VIDEO_RECT_T r;
    memset(&r, 0, sizeof r);
    Q5M_NHAL_VSC_GetInputRegion(0, &r);
    // The values are printed in hexadecimal: a full 1920x1080 region shows w : 780, h : 438.
    printf("vsctestcase VSC_GetInputRegion  VIDEO_RECT_Param, x : %x, y : %x, w : %x, h : %x\n", r.x, r.y, r.w, r.h);
    return 0;
}

int VSC_SetHDMI_Preview(char*) {
    HVQP_SUITE_BANNER();
    int v = 0;
    if (!Ask("VSC_SetHDMI_Preview 0(Disable), 1(Enable)=", v)) return 1;
    Q5M_NHAL_VSC_SetHDMI_Preview(0, v);
    return 0;
}
