/*
 * Drives the display library by hand: a typical test asks the operator for values, hands them to a
 * library call and turns the result into 0 for a pass or 1 for a failure. Ask and AskEcho do the
 * asking, and a missing answer ends the test with 1 before the values reach the library. Judge,
 * SelectFormat and CaseEnd do the verdicts, differing in what they print. Panel and format answers
 * go into two records that outlive the test, while the other tests use locals. Answers are not
 * checked against the ranges in the prompts.
 */
#include "VbeTestCase.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ConsoleInput.h"
#include "HvqpBanner.h"
#include "q5mhal/q5m_hal.h"

namespace {

// Kept for the whole run: a value asked once stays until asked again.
Q5M_HAL_VBE_PANEL_INFO_T g_panelInfo;
// Filled field by field in VBE_DISP_Panel_Attribute_Setting; input that ends halfway leaves the
// fields answered so far changed, with the library not called.
Q5M_HAL_VBE_DISP_FORMAT_T g_dispFormat;

// Reads a decimal answer, asking again (prompt included) while it is not a
// number; false at end of input, so no test calls the library with a value
// nobody typed.
bool Read(int* value, const char* prompt = nullptr) { return hvqp::AskInt(prompt, value); }

// Prints the question as a line and reads the answer.
bool Ask(const char* question, int* value) {
    // The line end puts the answer on a line of its own. The string has to live until Read
    // returns, since only its pointer is passed on.
    std::string prompt = std::string(question) + "\n";
    return Read(value, prompt.c_str());
}

// Asks, then echoes the answer with its field's text.
bool AskEcho(const char* question, const char* echo, int* value) {
    if (!Ask(question, value)) return false;
    // The echo text is itself the format string, so it must hold exactly one %d and no other
    // conversion.
    printf(echo, *value);
    return true;
}

// The usual ending: a failed call prints its result and fails the test.
int Judge(int rc) {
    // Any nonzero code counts as a failure, whatever its sign: -1 prints "result : -1" and returns
    // 1, not -1. A pass prints nothing.
    if (rc != 0) {
        printf("result : %d\n", rc);
        return 1;
    }
    return 0;
}

// Sends g_panelInfo to the library, then starts the timing controller. The first failure ends it,
// so the controller is not touched after a failed panel step, and the text printed tells which of
// the two went wrong. Callers fill the record beforehand.
int InitializePanel() {
    int rc = Q5M_NHAL_VBE_DISP_Initialize(g_panelInfo);
    if (rc != 0) {
        printf("VBE_Disp result : %d\n", rc);
        return 1;
    }
    rc = Q5M_NHAL_VBE_DISP_TCON_Initialize();
    if (rc != 0) {
        printf("VBE_Tcon result : %d\n", rc);
        return 1;
    }
    return 0;
}

// Shared body of the 3D format tests. The failure line is a format string with one %d for the
// result: format 2 failing with -1 prints "VBE_INPUT_TYPE_SIDEBYSIDE result : -1" and returns 1.
int SelectFormat(int32_t format, const char* failureLine) {
    int rc = Q5M_NHAL_VBE_TRIDFMT_SelectInputFormat(format);
    if (rc != 0) {
        printf(failureLine, rc);
        return 1;
    }
    return 0;
}

// The HDMI output, orbit and panel configuration tests open and close so.
void CaseStart(const char* name) { printf("[VBE] Test Case: %s...\n", name); }
// The "Done!!" line appears only on success; a failure prints the test's name with the result
// instead, so each run ends in one of the two.
int CaseEnd(const char* name, int rc) {
    if (rc != 0) {
        printf("%s result : %d\n", name, rc);
        return 1;
    }
    printf("[VBE] Test Case: %s Done!!\n", name);
    return 0;
}

// The two texts AskEcho needs for one field; the echo carries a single %d.
struct FormatQuestion {
    const char* question;
    const char* echo;
};

}  // namespace

// Not called by a test directly: VBE_HDMITX_HdmiConnectionNotify hands it to the library as the
// connection callback.
void deviceConnectionStatus(bool connected, uint32_t port) {
    printf("[VBE] %s, connected(LV TV)=%d, portNum=%d\n", "deviceConnectionStatus", connected ? 1 : 0,
           static_cast<int>(port));
    // Output to a pipe or file is buffered, and nothing else may be printed after a callback for a
    // long time; the flush brings the line out at once.
    fflush(stdout);
}

// Asks for the eleven panel fields in turn and starts the panel with them. Each answer is stored
// as soon as it is read, so when input ends early the fields already answered keep their new
// values and the rest their old ones, and InitializePanel is not reached.
int VBE_DISP_Initialize(char*) {
    HVQP_SUITE_BANNER();
    int v;
    Q5M_HAL_VBE_PANEL_INFO_T& p = g_panelInfo;
    if (!AskEcho("Panel Size", "\n panel_inch:%d\n", &v)) return 1;
    p.panel_inch = static_cast<uint32_t>(v);
    if (!AskEcho("bl type", "\n panel_bl_type:%d\n", &v)) return 1;
    p.panel_bl_type = static_cast<uint32_t>(v);
    if (!AskEcho("maker", "\n panel_maker:%d\n", &v)) return 1;
    p.panel_maker = static_cast<uint32_t>(v);
    // This numbering belongs to the panel record. The format record in
    // VBE_DISP_Panel_Attribute_Setting has another: LVDS is 1 here and 0 there, EPI is 0 here and
    // 2 there.
    if (!AskEcho("Interface 0:(DISP_PANEL_EPI);1:(DISP_PANEL_LVDS);2:(DISP_PANEL_Vx1);3:(DISP_PANEL_CEDS)",
                 "\n panelInterface:%d\n", &v))
        return 1;
    p.panelInterface = static_cast<uint32_t>(v);
    if (!AskEcho("bar type", "\n led_bar_type:%d\n", &v)) return 1;
    p.led_bar_type = static_cast<uint32_t>(v);
    if (!AskEcho("video_width", "\n video_width:%d\n", &v)) return 1;
    p.video_width = static_cast<uint32_t>(v);
    if (!AskEcho("video_height", "\n video_height:%d\n", &v)) return 1;
    p.video_height = static_cast<uint32_t>(v);
    if (!AskEcho("osd_width", "\n osd_width:%d\n", &v)) return 1;
    p.osd_width = static_cast<uint32_t>(v);
    // The height is asked with the width's texts.
    if (!AskEcho("osd_width", "\n osd_width:%d\n", &v)) return 1;
    p.osd_height = static_cast<uint32_t>(v);
    if (!AskEcho("Bit mode 0:(DISP_COLOR_DEPTH_8BIT);1:(DISP_COLOR_DEPTH_10BIT)", "\n lvds_bit_mode:%d\n", &v))
        return 1;
    p.lvds_bit_mode = static_cast<uint32_t>(v);
    if (!AskEcho("LVDS Type 0:(DISP_LVDS_SELECT_VESA);1:(DISP_LVDS_SELECT_JEIDA)", "\n lvds_type:%d\n", &v))
        return 1;
    p.lvds_type = static_cast<uint32_t>(v);
    return InitializePanel();
}

// Sets the same eleven fields as VBE_DISP_Initialize without asking, so nothing from an earlier
// run of that test remains. In that test's numbering, interface 1 is LVDS, bit mode 0 is 8 bit and
// LVDS type 0 is VESA. The OSD plane is half the video size each way, 960x540 against 1920x1080.
int VBE_DISP_Full_HD_Fast_Initialize(char*) {
    HVQP_SUITE_BANNER();
    Q5M_HAL_VBE_PANEL_INFO_T& p = g_panelInfo;
    p.panel_inch = 55;
    p.panel_bl_type = 1;
    p.panel_maker = 1;
    p.led_bar_type = 1;
    p.panelInterface = 1;
    p.video_width = 1920;
    p.video_height = 1080;
    p.osd_width = 960;
    p.osd_height = 540;
    p.lvds_bit_mode = 0;
    p.lvds_type = 0;
    return InitializePanel();
}

int VBE_DISP_Uninitialize(char*) {
    HVQP_UNIT_BANNER();
    return Judge(Q5M_NHAL_VBE_DISP_Uninitialize());
}

int VBE_DISP_Connect(char*) { return 0; }
int VBE_DISP_Disconnect(char*) { return 0; }
int VBE_DISP_SetLanePower(char*) { return 0; }
int VBE_DISP_SetLVDScurrent(char*) { return 0; }

// Both directions are read before the one library call, so input ending after the first answer
// leaves the mirror setting untouched.
int VBE_DISP_Mirror(char*) {
    HVQP_SUITE_BANNER();
    int h, v;
    if (!AskEcho("Mirror H, 0(Normal), 1(Invert)", "\n IsH:%d\n", &h)) return 1;
    if (!AskEcho("Mirror V, 0(Normal), 1(Invert)", "\n IsV:%d\n", &v)) return 1;
    return Judge(Q5M_NHAL_VBE_DISP_SetVideoMirror(h, v));
}

// Builds the display format from 24 answers: nine general ones, then five for each of three frame
// rates. The library gets the whole record in one call at the end, and only when every answer was
// read.
int VBE_DISP_Panel_Attribute_Setting(char*) {
    HVQP_SUITE_BANNER();
    Q5M_HAL_VBE_DISP_FORMAT_T& f = g_dispFormat;
    int v;
    // Read is used directly because this prompt spans two lines and already ends in a line end,
    // which Ask would double; the echo is therefore printed by hand.
    if (!Read(&v,
              "PanelType 0(DISP_PANEL_TYPE_LCD),1(DISP_PANEL_TYPE_LCD_TCON),2(DISP_PANEL_TYPE_LCD_FRC)\n"
              "3(DISP_PANEL_TYPE_PDP),4(DISP_PANEL_TYPE_LED),5(DISP_PANEL_TYPE_OLED)\n"))
        return 1;
    printf("\n ePanelType:%d\n", v);
    f.ePanelType = static_cast<uint32_t>(v);
    if (!AskEcho("Color Depth 0:(DISP_COLOR_DEPTH_8BIT);1:(DISP_COLOR_DEPTH_10BIT)", "\n eColorDepth:%d\n", &v))
        return 1;
    f.eColorDepth = static_cast<uint32_t>(v);
    if (!AskEcho("LVDS Sel 0:(DISP_LVDS_SELECT_VESA);1:(DISP_LVDS_SELECT_JEIDA)", "\n eLVDSSelect:%d\n", &v))
        return 1;
    f.eLVDSSelect = static_cast<uint32_t>(v);
    if (!AskEcho("LVDS Pixel 0:(DISP_LVDS_PIXEL_SINGLE);1:(DISP_LVDS_PIXEL_DUAL);2:(DISP_LVDS_PIXEL_QUAD)",
                 "\n eLVDSPixel:%d\n", &v))
        return 1;
    f.eLVDSPixel = static_cast<uint32_t>(v);
    // Here 0 is LVDS and 2 is EPI, unlike the interface codes asked in VBE_DISP_Initialize.
    if (!AskEcho("Interface 0:(DISP_PANEL_LVDS);1:(DISP_PANEL_HSLVDS);2:(DISP_PANEL_EPI);3:(DISP_PANEL_Vx1)",
                 "\n panelInterface:%d\n", &v))
        return 1;
    f.panelInterface = static_cast<uint32_t>(v);
    if (!AskEcho("eFRCType", "\n eFRCType:%d\n", &v)) return 1;
    f.eFRCType = static_cast<uint8_t>(v);
    if (!AskEcho("PanelResolution", "\n panelResolution:%d\n", &v)) return 1;
    f.panelResolution = static_cast<uint32_t>(v);
    if (!AskEcho("Panel Size", "\n ePanelInch:%d\n", &v)) return 1;
    // The field has 8 bits and the cast keeps the low ones: 55 is stored as it is, 300 would
    // become 44. The echo above shows the number as typed, not as stored.
    f.ePanelInch = static_cast<uint8_t>(v);
    if (!AskEcho("H period", "\n horizTypPeriod:%d\n", &v)) return 1;
    f.horizTypPeriod = static_cast<uint16_t>(v);

    // Per frame rate: the vertical period (16 bits), then four 8-bit widths and porches.
    struct RateFields {
        // The cast to this 16-bit field keeps values up to 65535; 70000 would be stored as 4464.
        uint16_t* period;
        uint8_t* bytes[4];
        // One entry more than bytes: question 0 belongs to the period and question i + 1 to
        // bytes[i], so the two lists must keep the same order.
        FormatQuestion questions[5];
    };
    // The pointers lead into g_dispFormat, so the loop below writes straight into the record. The
    // order of the rows is the order of asking: 60, 50, then 48 Hz.
    const RateFields rates[] = {
        {&f.vertTypPeriod60Hz,
         {&f.vertSyncWidth60Hz, &f.vertBackPorch60Hz, &f.horizSyncWidth60Hz, &f.horizBackPorch60Hz},
         {{"60Hz Vperiod", "\n vertTypPeriod60Hz:%d\n"},
          {"60Hz Vsync Width", "\n vertSyncWidth60Hz:%d\n"},
          {"60Hz Vsync Bporch", "\n vertBackPorch60Hz:%d\n"},
          {"60Hz Hsync Width", "\n horizSyncWidth60Hz:%d\n"},
          {"60Hz Hsync Bporch", "\n horizBackPorch60Hz:%d\n"}}},
        {&f.vertTypPeriod50Hz,
         {&f.vertSyncWidth50Hz, &f.vertBackPorch50Hz, &f.horizSyncWidth50Hz, &f.horizBackPorch50Hz},
         {{"50Hz Vperiod", "\n vertTypPeriod50Hz:%d\n"},
          {"50Hz Vsync Width", "\n vertSyncWidth50Hz:%d\n"},
          {"50Hz Vsync Bporch", "\n vertBackPorch50Hz:%d\n"},
          {"50Hz Hsync Width", "\n horizSyncWidth50Hz:%d\n"},
          {"50Hz Hsync Bporch", "\n horizBackPorch50Hz:%d\n"}}},
        {&f.vertTypPeriod48Hz,
         {&f.vertSyncWidth48Hz, &f.vertBackPorch48Hz, &f.horizSyncWidth48Hz, &f.horizBackPorch48Hz},
         {{"48Hz Vperiod", "\n vertTypPeriod48Hz:%d\n"},
          {"48Hz Vsync Width", "\n vertSyncWidth48Hz:%d\n"},
          {"48Hz Vsync Bporch", "\n vertBackPorch48Hz:%d\n"},
          {"48Hz Hsync Width", "\n horizSyncWidth48Hz:%d\n"},
          {"48Hz Hsync Bporch", "\n horizBackPorch48Hz:%d\n"}}},
    };
    for (const RateFields& r : rates) {
        if (!AskEcho(r.questions[0].question, r.questions[0].echo, &v)) return 1;
        *r.period = static_cast<uint16_t>(v);
        // In the 60 Hz row, i = 0 asks "60Hz Vsync Width" and fills vertSyncWidth60Hz, and i = 3
        // asks "60Hz Hsync Bporch" and fills horizBackPorch60Hz.
        for (int i = 0; i < 4; ++i) {
            if (!AskEcho(r.questions[i + 1].question, r.questions[i + 1].echo, &v)) return 1;
            *r.bytes[i] = static_cast<uint8_t>(v);
        }
    }
    // The rate passed is 60 whatever was answered; the 50 and 48 Hz timings travel in the record.
    return Judge(Q5M_NHAL_VBE_DISP_SetDisplayFormat(&g_dispFormat, 60));
}

// Starts the timing controller itself before switching its clock. When that start fails, the clock
// question is not asked. Each step has its own NG text, which Judge's plain result line could not
// tell apart.
int VBE_DISP_TCON_Check_EPI_Output(char*) {
    int rc = Q5M_NHAL_VBE_DISP_TCON_Initialize();
    if (rc != 0) {
        printf("Tcon initial NG, result : %d\n", rc);
        return 1;
    }
    int on;
    if (!Ask("Tcon SetClock, 0(OFF); 1(ON)", &on)) return 1;
    rc = Q5M_NHAL_VBE_DISP_TCON_SetClock(on);
    if (rc != 0) {
        printf("Tcon Clock NG, result : %d\n", rc);
        return 1;
    }
    return 0;
}

int VBE_DISP_VideoMute(char*) {
    int on;
    if (!Ask("Video Mute, 0(OFF); 1(ON)", &on)) return 1;
    return Judge(Q5M_NHAL_VBE_DISP_SetMute(on));
}

int VBE_DISP_SetDisplayOutput(char*) {
    int on;
    if (!Ask("Display Output, 0(OFF); 1(ON)", &on)) return 1;
    return Judge(Q5M_NHAL_VBE_DISP_SetDisplayOutput(on));
}

// Percent and period are asked even when the answer to the first question is 0, and all three go
// to the library in one call. The last two are cut to 16 bits.
int VBE_DISP_SetSpreadSpectrum(char*) {
    int enable, percent, period;
    if (!Ask("Spectrum, 0(Disable); 1(Enable)", &enable)) return 1;
    if (!Ask("Percenct : ", &percent)) return 1;
    if (!Ask("Period : ", &period)) return 1;
    return Judge(Q5M_NHAL_VBE_DISP_SetSpreadSpectrum(enable, static_cast<uint16_t>(percent),
                                                     static_cast<uint16_t>(period)));
}

// The rate is cut to 8 bits on its way to the library: 60 and 120 pass unchanged, 300 would arrive
// as 44.
int VBE_DISP_SetFrameRate(char*) {
    int force, rate;
    if (!Ask("ForceFreeRun, 0(NO); 1(Yes)", &force)) return 1;
    if (!Ask("frameRates : ", &rate)) return 1;
    return Judge(Q5M_NHAL_VBE_DISP_SetFrameRate(force, static_cast<uint8_t>(rate)));
}

int VBE_DISP_GetOutputFrameRate(char*) {
    uint8_t rate = 0;
    int rc = Q5M_NHAL_VBE_DISP_GetOutputFrameRate(&rate);
    // On failure the rate is not printed, since it may still be the 0 it started with.
    if (rc != 0) return Judge(rc);
    printf("Output frameRates : %d\n", rate);
    return 0;
}

// Each colour is passed as 8 bits, so 0 to 255 arrive as typed and 256 would arrive as 0.
int VBE_DISP_SetBackgroundColor(char*) {
    int r, g, b;
    if (!Ask("Background Red : ", &r)) return 1;
    if (!Ask("Background green : ", &g)) return 1;
    if (!Ask("Background blue : ", &b)) return 1;
    return Judge(Q5M_NHAL_VBE_DISP_SetBackgroundColor(static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                                      static_cast<uint8_t>(b)));
}

int VBE_DISP_SetPanelBackgroundColor(char*) {
    // The colours start at 0 because they are passed in every mode, also when their questions are
    // skipped.
    int mode, r = 0, g = 0, b = 0;
    if (!Ask("Set Panel background color mode 1(On); 0(Off):", &mode)) return 1;
    // Only mode 1 asks for colours. Answering 0 sends mode 0 with 0, 0, 0; another number is also
    // passed on, with black.
    if (mode == 1) {
        if (!Ask("Background Red value: ", &r)) return 1;
        if (!Ask("Background green vale: ", &g)) return 1;
        if (!Ask("Background blue value: ", &b)) return 1;
    }
    return Judge(Q5M_NHAL_VBE_DISP_SetPanelBackgroundColor(static_cast<uint8_t>(mode), static_cast<uint8_t>(r),
                                                           static_cast<uint8_t>(g), static_cast<uint8_t>(b)));
}

int VBE_DISP_SetScreenShift(char*) {
    int on;
    if (!Ask("Set Screen Shift mode 1(On); 0(Off):", &on)) return 1;
    return Judge(Q5M_NHAL_VBE_DISP_ScreenShift(on));
}

int VBE_TRIDFMT_Initialize(char*) {
    int rc = Q5M_NHAL_VBE_TRIDFMT_Initialize();
    // Open is tried only after a successful initialization, so the result Judge prints is that of
    // the first step that failed.
    if (rc == 0) rc = Q5M_NHAL_VBE_TRIDFMT_Open();
    return Judge(rc);
}

// The thirteen format tests from here to VBE_TRIDFMT_Change_3D_Off use each library code from 0 to
// 12 once. The functions are not in code order: 2D to 3D is 12, side by side 2, top and bottom 1,
// and off is 0. Code and failure text must be changed together, as nothing else ties them.
int VBE_TRIDFMT_Change_2D_to_3D(char*) { return SelectFormat(12, "VBE_INPUT_TYPE_2DTO3D result : %d\n"); }
int VBE_TRIDFMT_Change_3D_SideBySide(char*) { return SelectFormat(2, "VBE_INPUT_TYPE_SIDEBYSIDE result : %d\n"); }
int VBE_TRIDFMT_Change_3D_TopBottom(char*) { return SelectFormat(1, "VBE_INPUT_TYPE_TOPNBOTTOM result : %d\n"); }
int VBE_TRIDFMT_Change_3D_Field_Alternative(char*) {
    return SelectFormat(8, "VBE_INPUT_TYPE_FIELD_ALTERNATIVE result : %d\n");
}
int VBE_TRIDFMT_Change_3D_CheckBoard(char*) { return SelectFormat(3, "VBE_INPUT_TYPE_CHECKERBOARD result : %d\n"); }
int VBE_TRIDFMT_Change_3D_Line_Interleave(char*) {
    return SelectFormat(6, "VBE_INPUT_TYPE_LINE_INTERLEAVE_HALF result : %d\n");
}
int VBE_TRIDFMT_Change_3D_Column_Interleave(char*) {
    return SelectFormat(5, "VBE_INPUT_TYPE_COLUMN_INTERLEAVE result : %d\n");
}
int VBE_TRIDFMT_Change_3D_FramePacking(char*) { return SelectFormat(7, "VBE_INPUT_TYPE_FRAMEPAC result : %d\n"); }
int VBE_TRIDFMT_Change_3D_FrameSequential(char*) { return SelectFormat(4, "VBE_INPUT_TYPE_FRAMESEQ result : %d\n"); }
int VBE_TRIDFMT_Change_3D_Line_Alternative(char*) {
    return SelectFormat(9, "VBE_INPUT_TYPE_LINE_ALTERNATIVE result : %d\n");
}
int VBE_TRIDFMT_Change_3D_SideBySide_Full(char*) {
    return SelectFormat(10, "VBE_INPUT_TYPE_SIDEBYSIDE_FULL result : %d\n");
}
int VBE_TRIDFMT_Change_3D_Dual_Stream(char*) { return SelectFormat(11, "VBE_INPUT_TYPE_DUALSTREAM result : %d\n"); }
int VBE_TRIDFMT_Change_3D_Off(char*) { return SelectFormat(0, "VBE_INPUT_TYPE_3DOFF result : %d\n"); }

// Serves two menu rows, the depth check and the black bar check at changing depth. The range in
// the prompt is not enforced, and the level is cut to 8 bits.
int VBE_TRIDFMT_Set_3D_Depth(char*) {
    int mode, level;
    if (!Ask("n3Dmode: 0(VBE_TRIDTV_3DMODE_OFF), 1(VBE_TRIDTV_3DMODE_ON), 2(VBE_TRIDTV_3DMODE_2DTO3D), "
             "3(VBE_TRIDTV_3DMODE_3DTO2D)",
             &mode))
        return 1;
    if (!Ask("u8DepthLevel, 0 ~ 10", &level)) return 1;
    return Judge(Q5M_NHAL_VBE_TRIDFMT_CtrlDepth(mode, static_cast<uint8_t>(level)));
}

// Also serves two menu rows. The prompt's range of -10 to 10 fits the signed 8-bit argument, sign
// included.
int VBE_TRIDFMT_Set_3D_ViewPoint(char*) {
    int value;
    if (!Ask("SetConvValue, -10 ~ 10", &value)) return 1;
    int rc = Q5M_NHAL_VBE_TRIDFMT_SetConvValue(static_cast<int8_t>(value));
    // Printed on success too, so a pass shows "result : 0"; a failure shows its line twice, here
    // and in Judge.
    printf("result : %d\n", rc);
    return Judge(rc);
}

// For the output order, 0 means right first and 1 left first, the reverse of the input order in
// VBE_TRIDFMT_Set_3D_LR_Correction.
int VBE_TRIDFMT_Set_3D_LR_Toggle(char*) {
    int value;
    if (!Ask("ToggleOutputLRFrame, 0(VBE_OUTPUT_RL_SEQ), 1(VBE_OUTPUT_LR_SEQ)", &value)) return 1;
    int rc = Q5M_NHAL_VBE_TRIDFMT_ToggleOutputLRFrame(value);
    printf("result : %d\n", rc);
    return Judge(rc);
}

// Sets the order of the incoming frames, with 0 for left first and 1 for right first; the toggle
// test above acts on the output.
int VBE_TRIDFMT_Set_3D_LR_Correction(char*) {
    int value;
    if (!Ask("Set LR Seq 0(VBE_INPUT_LR_SEQ), 1(VBE_INPUT_RL_SEQ)", &value)) return 1;
    return Judge(Q5M_NHAL_VBE_TRIDFMT_ToggleInputLRFrame(value));
}

int VBE_TRIDFMT_Set_3D_Auto_Convergence(char*) {
    int value;
    if (!Ask("AutoConvergenceEnable, 0(DISABLE), 1(ENABLE)", &value)) return 1;
    return Judge(Q5M_NHAL_VBE_TRIDFMT_AutoConvergenceEnable(value));
}

int VBE_HDMITX_HdmiConnectionNotify(char*) {
    const char* name = "VBE_HDMITX_HdmiConnectionNotify";
    CaseStart(name);
    // The verdict covers only whether the library accepted the callback. Connection events are
    // reported by deviceConnectionStatus in lines of their own and do not change it.
    return CaseEnd(name, Q5M_NHAL_HdmiConnectionNotify(deviceConnectionStatus));
}

int VBE_DISP_OLED_SETORBIT(char*) {
    const char* name = "VBE_DISP_OLED_SETORBIT";
    CaseStart(name);
    int value;
    // No prompt is given, so the start line is all the operator sees before typing. At end of
    // input the test returns 1 without a closing line.
    if (!Read(&value)) return 1;
    return CaseEnd(name, Q5M_NHAL_VBE_DISP_OLED_SetOrbit(value));
}

// This call returns a pointer instead of a result code, so a null pointer is the failure, reported
// with its own text. CaseEnd gets a fixed 0 because reaching it already means success.
int VBE_GetJX4XPanelConfigParameter(char*) {
    const char* name = "VBE_GetJX4XPanelConfigParameter";
    CaseStart(name);
    const Q5M_HAL_PANEL_CONFIG_PARAMETER_T* config = Q5M_NHAL_Panel_GetPanelConfigParameter();
    if (!config) {
        printf("%s result : pPanelCOnfigParameter is NULL\n", name);
        return 1;
    }
    // The library's name field need not end inside the record: print at most its bytes.
    int length = static_cast<int>(strnlen(config->sPanelName, sizeof config->sPanelName));
    // The precision of %.*s must be an int, and printf reads no further than that many bytes; a
    // name that fills the field without a terminator is printed whole.
    printf("[PANEL] sPanelName = %.*s , Panel_GetPanelConfigParameter ok\n", length, config->sPanelName);
    return CaseEnd(name, 0);
}
