// The display back-end tests against the stand-in, with the operator's
// answers on standard input: the calls and records that reach the library
// (records as byte images in its journal), the lines printed, PASS and FAIL.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HalFixture.h"
#include "TestCase.h"
#include "VbeModule.h"
#include "VbeTestCase.h"
#include "q5mhal/q5m_hal.h"

using hvqp_test::Printed;

namespace {

class Vbe : public hvqp_test::HalTest {};

// Little-endian byte image written field by field, as the record's layout says.
struct Image {
    // Starts as all zeros, so padding and fields that were not Put are also compared, and must be
    // zero in the record.
    std::vector<uint8_t> bytes;
    explicit Image(size_t n) : bytes(n, 0) {}
    // Writes the low width bytes of v, lowest first. Put(30, 2200, 2) stores 0x98 at 30 and 0x08
    // at 31, since 2200 is 0x0898. The index is unchecked, so at + width must not exceed the size
    // given to the constructor.
    void Put(size_t at, uint32_t v, int width) {
        for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    // Gives two lowercase digits per byte, high half first, to match the journal's "rec:" text: a
    // byte of 44 becomes "2c", and a 72-byte record becomes 144 characters.
    std::string Hex() const {
        static const char d[] = "0123456789abcdef";
        std::string s;
        for (uint8_t b : bytes) {
            s += d[b >> 4];
            s += d[b & 15];
        }
        return s;
    }
};

// One row of the table below. The function name is held apart from the expected call because it is
// also the key under which the call is made to fail.
struct OneCall {
    THAL_TEST_FUNC fn;
    // Becomes the suffix of the generated test's name, so it must be unique and made of letters,
    // digits or underscores. SetPanelBackgroundColor has two rows and so needs two names.
    const char* name;
    const char* answers;
    const char* function;  // the call made
    const char* call;      // its journal line up to " = "
};

// WithParamInterface adds the parameter to the existing fixture, so the helpers of Vbe and
// GetParam are both at hand in one test body.
class VbeOneCall : public Vbe, public ::testing::WithParamInterface<OneCall> {};

// Each test makes its call with the answers (narrowed to the parameter's
// width) and passes; with the call failing it prints the result and fails.
TEST_P(VbeOneCall, PassesAndFailsWithTheCall) {
    const OneCall& c = GetParam();
    std::string out;
    // A fatal assertion inside the helper returns from the helper alone. The wrapper stops this
    // test as well, so the check below does not run on output that was not filled in.
    ASSERT_NO_FATAL_FAILURE(PassesAndFailsWith(c.fn, c.answers, c.function, c.call, &out));
    // The text looked for belongs to the run with the failing call, so that is the output the
    // helper has to leave in out.
    EXPECT_NE(out.find("result : -1\n"), std::string::npos) << out;
}

// Several answers are too wide on purpose, to pin the narrowing. 70000 as a 16-bit percent is
// 70000 - 65536 = 4464; 300 as an 8-bit rate or colour is 44, while 256 and 257 become 0 and 1;
// 200 as a signed 8-bit convergence value is 200 - 256 = -56. The frame rate query is journalled
// with "ptr" in place of an address, so its line is the same on each run.
INSTANTIATE_TEST_SUITE_P(
    Tests, VbeOneCall,
    ::testing::Values(
        OneCall{VBE_DISP_Mirror, "Mirror", "1\n0\n", "Q5M_NHAL_VBE_DISP_SetVideoMirror",
                "Q5M_NHAL_VBE_DISP_SetVideoMirror(bIsH=1, bIsV=0)"},
        OneCall{VBE_DISP_VideoMute, "Mute", "1\n", "Q5M_NHAL_VBE_DISP_SetMute", "Q5M_NHAL_VBE_DISP_SetMute(bOnOff=1)"},
        OneCall{VBE_DISP_SetDisplayOutput, "Output", "0\n", "Q5M_NHAL_VBE_DISP_SetDisplayOutput",
                "Q5M_NHAL_VBE_DISP_SetDisplayOutput(bOnOff=0)"},
        OneCall{VBE_DISP_SetSpreadSpectrum, "Spread", "1\n70000\n30\n", "Q5M_NHAL_VBE_DISP_SetSpreadSpectrum",
                "Q5M_NHAL_VBE_DISP_SetSpreadSpectrum(bEnable=1, u16Percent=4464, u16Period=30)"},
        OneCall{VBE_DISP_SetFrameRate, "FrameRate", "0\n300\n", "Q5M_NHAL_VBE_DISP_SetFrameRate",
                "Q5M_NHAL_VBE_DISP_SetFrameRate(bForceFreeRun=0, frameRate=44)"},
        OneCall{VBE_DISP_SetBackgroundColor, "Background", "256\n257\n300\n", "Q5M_NHAL_VBE_DISP_SetBackgroundColor",
                "Q5M_NHAL_VBE_DISP_SetBackgroundColor(red=0, green=1, blue=44)"},
        OneCall{VBE_DISP_SetPanelBackgroundColor, "PanelBackgroundOn", "1\n10\n20\n30\n",
                "Q5M_NHAL_VBE_DISP_SetPanelBackgroundColor",
                "Q5M_NHAL_VBE_DISP_SetPanelBackgroundColor(mode=1, red=10, green=20, blue=30)"},
        // Mode off asks nothing more: the colours are 0.
        OneCall{VBE_DISP_SetPanelBackgroundColor, "PanelBackgroundOff", "0\n",
                "Q5M_NHAL_VBE_DISP_SetPanelBackgroundColor",
                "Q5M_NHAL_VBE_DISP_SetPanelBackgroundColor(mode=0, red=0, green=0, blue=0)"},
        OneCall{VBE_DISP_SetScreenShift, "ScreenShift", "1\n", "Q5M_NHAL_VBE_DISP_ScreenShift",
                "Q5M_NHAL_VBE_DISP_ScreenShift(bOnOff=1)"},
        OneCall{VBE_DISP_Uninitialize, "Uninitialize", "", "Q5M_NHAL_VBE_DISP_Uninitialize",
                "Q5M_NHAL_VBE_DISP_Uninitialize()"},
        OneCall{VBE_TRIDFMT_Set_3D_Depth, "Depth", "2\n7\n", "Q5M_NHAL_VBE_TRIDFMT_CtrlDepth",
                "Q5M_NHAL_VBE_TRIDFMT_CtrlDepth(n3Dmode=2, u8DepthLevel=7)"},
        OneCall{VBE_TRIDFMT_Set_3D_ViewPoint, "ViewPoint", "200\n", "Q5M_NHAL_VBE_TRIDFMT_SetConvValue",
                "Q5M_NHAL_VBE_TRIDFMT_SetConvValue(convValue=-56)"},
        OneCall{VBE_TRIDFMT_Set_3D_LR_Toggle, "LRToggle", "1\n", "Q5M_NHAL_VBE_TRIDFMT_ToggleOutputLRFrame",
                "Q5M_NHAL_VBE_TRIDFMT_ToggleOutputLRFrame(value=1)"},
        OneCall{VBE_TRIDFMT_Set_3D_LR_Correction, "LRCorrection", "1\n", "Q5M_NHAL_VBE_TRIDFMT_ToggleInputLRFrame",
                "Q5M_NHAL_VBE_TRIDFMT_ToggleInputLRFrame(value=1)"},
        OneCall{VBE_TRIDFMT_Set_3D_Auto_Convergence, "AutoConvergence", "1\n",
                "Q5M_NHAL_VBE_TRIDFMT_AutoConvergenceEnable", "Q5M_NHAL_VBE_TRIDFMT_AutoConvergenceEnable(value=1)"},
        OneCall{VBE_DISP_GetOutputFrameRate, "GetFrameRate", "", "Q5M_NHAL_VBE_DISP_GetOutputFrameRate",
                "Q5M_NHAL_VBE_DISP_GetOutputFrameRate(pFrameRate=ptr)"},
        OneCall{VBE_TRIDFMT_Initialize, "TridfmtOpen", "", "Q5M_NHAL_VBE_TRIDFMT_Open", "Q5M_NHAL_VBE_TRIDFMT_Open()"}),
    [](const ::testing::TestParamInfo<OneCall>& p) { return std::string(p.param.name); });

// The input-format tests: their format number, and their own failure line.
TEST_F(Vbe, InputFormatsAndTheirFailureLines) {
    // The thirteen rows use each number from 0 to 12 once, so two tests with swapped formats would
    // both fail here. The order is that of the tests, not of the numbers.
    const struct {
        THAL_TEST_FUNC fn;
        int format;
        const char* line;
    } rows[] = {
        {VBE_TRIDFMT_Change_2D_to_3D, 12, "VBE_INPUT_TYPE_2DTO3D"},
        {VBE_TRIDFMT_Change_3D_SideBySide, 2, "VBE_INPUT_TYPE_SIDEBYSIDE"},
        {VBE_TRIDFMT_Change_3D_TopBottom, 1, "VBE_INPUT_TYPE_TOPNBOTTOM"},
        {VBE_TRIDFMT_Change_3D_Field_Alternative, 8, "VBE_INPUT_TYPE_FIELD_ALTERNATIVE"},
        {VBE_TRIDFMT_Change_3D_CheckBoard, 3, "VBE_INPUT_TYPE_CHECKERBOARD"},
        {VBE_TRIDFMT_Change_3D_Line_Interleave, 6, "VBE_INPUT_TYPE_LINE_INTERLEAVE_HALF"},
        {VBE_TRIDFMT_Change_3D_Column_Interleave, 5, "VBE_INPUT_TYPE_COLUMN_INTERLEAVE"},
        {VBE_TRIDFMT_Change_3D_FramePacking, 7, "VBE_INPUT_TYPE_FRAMEPAC"},
        {VBE_TRIDFMT_Change_3D_FrameSequential, 4, "VBE_INPUT_TYPE_FRAMESEQ"},
        {VBE_TRIDFMT_Change_3D_Line_Alternative, 9, "VBE_INPUT_TYPE_LINE_ALTERNATIVE"},
        {VBE_TRIDFMT_Change_3D_SideBySide_Full, 10, "VBE_INPUT_TYPE_SIDEBYSIDE_FULL"},
        {VBE_TRIDFMT_Change_3D_Dual_Stream, 11, "VBE_INPUT_TYPE_DUALSTREAM"},
        {VBE_TRIDFMT_Change_3D_Off, 0, "VBE_INPUT_TYPE_3DOFF"},
    };
    for (const auto& r : rows) {
        // Clears the -1 left by the previous row; without this the first run of every later row
        // would fail.
        q5m_standin_reset();
        EXPECT_EQ(Run(r.fn, ""), 0) << r.line;
        EXPECT_EQ(Last("Q5M_NHAL_VBE_TRIDFMT_SelectInputFormat"),
                  "Q5M_NHAL_VBE_TRIDFMT_SelectInputFormat(format=" + std::to_string(r.format) + ") = 0");
        ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VBE_TRIDFMT_SelectInputFormat", "-1"), 0);
        std::string out;
        EXPECT_EQ(Run(r.fn, "", &out), 1);
        // Compares the whole output, so a failing test may print its own line and nothing else.
        EXPECT_EQ(out, std::string(r.line) + " result : -1\n");
    }
}

// The panel record by value, byte for byte: the fixed full-HD set, then the
// asked fields in their places, then all answers 0 give zeros throughout.
TEST_F(Vbe, PanelRecordReachesTheLibraryAsLaidOut) {
    std::string out;
    ASSERT_EQ(Run(VBE_DISP_Full_HD_Fast_Initialize, "", &out), 0) << out;
    // Nine 4-byte fields are filled. Bytes 20 to 35 and 52 to 71 stay zero, and the comparison
    // holds the test to that.
    Image fast(72);
    for (auto f : {std::pair<size_t, uint32_t>{0, 55}, {4, 1}, {8, 1}, {12, 1}, {16, 1}, {36, 1920}, {40, 1080},
                   {44, 960}, {48, 540}})
        fast.Put(f.first, f.second, 4);
    EXPECT_EQ(Last("Q5M_NHAL_VBE_DISP_Initialize"), "Q5M_NHAL_VBE_DISP_Initialize(panelInfo=rec:" + fast.Hex() + ") = 0");
    EXPECT_EQ(Last("Q5M_NHAL_VBE_DISP_TCON_Initialize"), "Q5M_NHAL_VBE_DISP_TCON_Initialize() = 0");

    ASSERT_EQ(Run(VBE_DISP_Initialize, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n", &out), 0) << out;
    // Asked order: inch, backlight, maker, interface, bar type, video w/h, OSD w/h, bit mode, LVDS type.
    Image asked(72);
    // Indexed by the order of the questions, not by offset. The two differ at the fourth and fifth
    // answers: 4 goes to byte 16 and 5 to byte 12.
    const size_t places[] = {0, 4, 8, 16, 12, 36, 40, 44, 48, 52, 56};
    // Each answer is its own position, 1 to 11, so a value stored in the wrong field shows up in
    // the hex text.
    for (int i = 0; i < 11; ++i) asked.Put(places[i], static_cast<uint32_t>(i + 1), 4);
    EXPECT_EQ(Last("Q5M_NHAL_VBE_DISP_Initialize"), "Q5M_NHAL_VBE_DISP_Initialize(panelInfo=rec:" + asked.Hex() + ") = 0");
    EXPECT_NE(out.find("osd_width\n\n osd_width:8\nosd_width\n\n osd_width:9\n"), std::string::npos) << out;

    // The replace covers all 22 characters, so the input is simply eleven lines of "0".
    ASSERT_EQ(Run(VBE_DISP_Initialize, std::string(11 * 2, ' ').replace(0, 22, "0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n")), 0);
    // 72 bytes at two digits each make the 144 zeros. This also shows that nothing from the
    // earlier runs remains in the record.
    EXPECT_EQ(Last("Q5M_NHAL_VBE_DISP_Initialize"),
              "Q5M_NHAL_VBE_DISP_Initialize(panelInfo=rec:" + std::string(144, '0') + ") = 0");
}

// Fails the bring-up one step further each time: panel initialisation, then TCON initialisation,
// then the TCON clock. A reset comes before each new step so that the steps ahead of it succeed
// again.
TEST_F(Vbe, PanelInitialisationFailures) {
    std::string out;
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VBE_DISP_Initialize", "-1"), 0);
    EXPECT_EQ(Run(VBE_DISP_Full_HD_Fast_Initialize, "", &out), 1);
    EXPECT_NE(out.find("VBE_Disp result : -1\n"), std::string::npos) << out;
    // A failed panel initialisation ends the test before the TCON is touched.
    EXPECT_EQ(q5m_standin_calls("Q5M_NHAL_VBE_DISP_TCON_Initialize").size(), 0u);
    q5m_standin_reset();
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VBE_DISP_TCON_Initialize", "-1"), 0);
    EXPECT_EQ(Run(VBE_DISP_Full_HD_Fast_Initialize, "", &out), 1);
    EXPECT_NE(out.find("VBE_Tcon result : -1\n"), std::string::npos) << out;
    // The TCON failure set above still holds here. The expected output has no clock question, so
    // the test must give up before asking, and the answer "1" goes unread.
    EXPECT_EQ(Run(VBE_DISP_TCON_Check_EPI_Output, "1\n", &out), 1);
    EXPECT_EQ(out, "Tcon initial NG, result : -1\n");
    q5m_standin_reset();
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VBE_DISP_TCON_SetClock", "-1"), 0);
    EXPECT_EQ(Run(VBE_DISP_TCON_Check_EPI_Output, "1\n", &out), 1);
    // Now the question appears first, because TCON initialisation succeeded and the clock call is
    // what failed. Run replaces the text in out, so nothing of the previous run is mixed in.
    EXPECT_EQ(out, "Tcon SetClock, 0(OFF); 1(ON)\nTcon Clock NG, result : -1\n");
    q5m_standin_reset();
    EXPECT_EQ(Run(VBE_DISP_TCON_Check_EPI_Output, "1\n", &out), 0);
    EXPECT_EQ(Last("Q5M_NHAL_VBE_DISP_TCON_SetClock"), "Q5M_NHAL_VBE_DISP_TCON_SetClock(bOnOff=1) = 0");
}

// The display-format record by address, packed as laid out (50 bytes); a
// value too wide for an 8-bit field keeps its low byte (300 -> 44).
TEST_F(Vbe, DisplayFormatRecordReachesTheLibraryPacked) {
    std::string answers;
    // The 24 answers follow the order of the questions, which here is also the order of the
    // fields. In the last three groups of four the final digit tells the group: 10 to 40, 11 to 41
    // and 12 to 42.
    for (int v : {5, 1, 1, 2, 3, 300, 7, 65, 2200, 1125, 10, 20, 30, 40, 1350, 11, 21, 31, 41, 1400, 12, 22, 32, 42})
        answers += std::to_string(v) + "\n";
    std::string out;
    ASSERT_EQ(Run(VBE_DISP_Panel_Attribute_Setting, answers, &out), 0) << out;
    Image f(50);
    f.Put(0, 5, 4);
    f.Put(4, 1, 4);
    f.Put(8, 1, 4);
    f.Put(12, 2, 4);
    f.Put(16, 3, 4);
    // A one-byte field followed by a 4-byte one at 24, so bytes 21 to 23 are padding and stay
    // zero. Byte 29, after the field at 28, is padding too.
    f.Put(20, 44, 1);
    f.Put(24, 7, 4);
    f.Put(28, 65, 1);
    // From here to the end there are no gaps: two 16-bit values and four bytes reach 38, then two
    // groups of one 16-bit value and four bytes reach 44 and 50. 1125 is 0x0465, stored as 65 04.
    f.Put(30, 2200, 2);
    f.Put(32, 1125, 2);
    f.Put(34, 10, 1);
    f.Put(35, 20, 1);
    f.Put(36, 30, 1);
    f.Put(37, 40, 1);
    f.Put(38, 1350, 2);
    f.Put(40, 11, 1);
    f.Put(41, 21, 1);
    f.Put(42, 31, 1);
    f.Put(43, 41, 1);
    f.Put(44, 1400, 2);
    f.Put(46, 12, 1);
    f.Put(47, 22, 1);
    f.Put(48, 32, 1);
    f.Put(49, 42, 1);
    // The rate of 60 is not among the answers; the test passes it by itself, beside the record.
    EXPECT_EQ(Last("Q5M_NHAL_VBE_DISP_SetDisplayFormat"),
              "Q5M_NHAL_VBE_DISP_SetDisplayFormat(pDispFormat=rec:" + f.Hex() + ", frameRate=60) = 0");
    EXPECT_NE(out.find("3(DISP_PANEL_TYPE_PDP),4(DISP_PANEL_TYPE_LED),5(DISP_PANEL_TYPE_OLED)\n\n ePanelType:5\n"),
              std::string::npos);
    EXPECT_NE(out.find("48Hz Hsync Bporch\n\n horizBackPorch48Hz:42\n"), std::string::npos) << out;
    // The same answers are used again, so the failing call is the one thing that can turn this run
    // into a FAIL.
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VBE_DISP_SetDisplayFormat", "-1"), 0);
    EXPECT_EQ(Run(VBE_DISP_Panel_Attribute_Setting, answers, &out), 1);
}

// End of input or an answer that is not a number ends a test before its call.
TEST_F(Vbe, MissingAnswerEndsTheTestBeforeTheCall) {
    // The first question is answered and input ends at the second; the next run gives "x" there
    // instead. Both must stop at the same point, although one valid answer was already read.
    EXPECT_EQ(Run(VBE_DISP_Mirror, "1\n"), 1);
    EXPECT_EQ(Run(VBE_DISP_Mirror, "1\nx\n"), 1);
    // Three answers of the eleven, and below two of the 24: a partly filled record must not be
    // sent.
    EXPECT_EQ(Run(VBE_DISP_Initialize, "55\n1\n1\n"), 1);
    EXPECT_EQ(Run(VBE_DISP_Panel_Attribute_Setting, "1\n2\n"), 1);
    EXPECT_EQ(Run(VBE_DISP_OLED_SETORBIT, ""), 1);
    // The counts cover all the runs above, so zero for SetVideoMirror speaks for both Mirror runs.
    EXPECT_EQ(q5m_standin_call_count("Q5M_NHAL_VBE_DISP_SetVideoMirror"), 0u);
    EXPECT_EQ(q5m_standin_call_count("Q5M_NHAL_VBE_DISP_Initialize"), 0u);
    EXPECT_EQ(q5m_standin_call_count("Q5M_NHAL_VBE_DISP_SetDisplayFormat"), 0u);
    EXPECT_EQ(q5m_standin_call_count("Q5M_NHAL_VBE_DISP_OLED_SetOrbit"), 0u);
}

TEST_F(Vbe, ViewPointPrintsItsResultTwiceOnFailure) {
    std::string out;
    // -10 is the low end of the range in the prompt and must arrive with its sign. The prompt's
    // range is not enforced: the table above sends 200 through the same test.
    EXPECT_EQ(Run(VBE_TRIDFMT_Set_3D_ViewPoint, "-10\n", &out), 0);
    EXPECT_EQ(out, "SetConvValue, -10 ~ 10\nresult : 0\n");
    EXPECT_EQ(Last("Q5M_NHAL_VBE_TRIDFMT_SetConvValue"), "Q5M_NHAL_VBE_TRIDFMT_SetConvValue(convValue=-10) = 0");
    // A positive result, to show that any value other than 0 is a failure and not just negative
    // ones.
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VBE_TRIDFMT_SetConvValue", "3"), 0);
    EXPECT_EQ(Run(VBE_TRIDFMT_Set_3D_ViewPoint, "1\n", &out), 1);
    EXPECT_EQ(out, "SetConvValue, -10 ~ 10\nresult : 3\nresult : 3\n");
}

TEST_F(Vbe, OutputFrameRateIsShown) {
    // This sets a value for the library to hand back, not a call's result. The rate returns
    // through the pointer argument, so printing 50 proves that the test reads what was written
    // there.
    ASSERT_EQ(q5m_standin_set("vbe.frame_rate", "50"), 0);
    std::string out;
    EXPECT_EQ(Run(VBE_DISP_GetOutputFrameRate, "", &out), 0);
    EXPECT_EQ(out, "Output frameRates : 50\n");
}

// The callback stays registered and prints each connection change the
// library reports.
TEST_F(Vbe, HdmiOutputCallbackPrintsWhenTheLibraryFiresIt) {
    std::string out;
    EXPECT_EQ(Run(VBE_HDMITX_HdmiConnectionNotify, "", &out), 0);
    EXPECT_EQ(out, "[VBE] Test Case: VBE_HDMITX_HdmiConnectionNotify...\n"
                   "[VBE] Test Case: VBE_HDMITX_HdmiConnectionNotify Done!!\n");
    // The events are fired after the test function has returned, so the callback must still be
    // registered by then. Its lines come outside any Run, hence the separate capture with Printed.
    out = Printed([] {
        ASSERT_EQ(q5m_standin_fire_hdmitx(1, 2), 0);
        ASSERT_EQ(q5m_standin_fire_hdmitx(0, 1), 0);
    });
    EXPECT_EQ(out, "[VBE] deviceConnectionStatus, connected(LV TV)=1, portNum=2\n"
                   "[VBE] deviceConnectionStatus, connected(LV TV)=0, portNum=1\n");
    q5m_standin_reset();
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_HdmiConnectionNotify", "-1"), 0);
    EXPECT_EQ(Run(VBE_HDMITX_HdmiConnectionNotify, "", &out), 1);
    // The opening line is printed before the call, so it appears on failure as well; the "Done!!"
    // line does not.
    EXPECT_EQ(out, "[VBE] Test Case: VBE_HDMITX_HdmiConnectionNotify...\n"
                   "VBE_HDMITX_HdmiConnectionNotify result : -1\n");
}

TEST_F(Vbe, OledOrbitReadsOneNumber) {
    std::string out;
    EXPECT_EQ(Run(VBE_DISP_OLED_SETORBIT, "3\n", &out), 0);
    // The whole text is compared: this test prints no question before it reads its number.
    EXPECT_EQ(out, "[VBE] Test Case: VBE_DISP_OLED_SETORBIT...\n[VBE] Test Case: VBE_DISP_OLED_SETORBIT Done!!\n");
    EXPECT_EQ(Last("Q5M_NHAL_VBE_DISP_OLED_SetOrbit"), "Q5M_NHAL_VBE_DISP_OLED_SetOrbit(value=3) = 0");
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VBE_DISP_OLED_SetOrbit", "-1"), 0);
    EXPECT_EQ(Run(VBE_DISP_OLED_SETORBIT, "3\n", &out), 1);
    EXPECT_NE(out.find("VBE_DISP_OLED_SETORBIT result : -1\n"), std::string::npos);
}

// The panel name text at byte 96 of the configuration record; no record: FAIL.
TEST_F(Vbe, PanelConfigurationNameAndNullRecord) {
    ASSERT_EQ(q5m_standin_set("panel.name", "OLED_65_TEST"), 0);
    std::string out;
    EXPECT_EQ(Run(VBE_GetJX4XPanelConfigParameter, "", &out), 0);
    EXPECT_EQ(out, "[VBE] Test Case: VBE_GetJX4XPanelConfigParameter...\n"
                   "[PANEL] sPanelName = OLED_65_TEST , Panel_GetPanelConfigParameter ok\n"
                   "[VBE] Test Case: VBE_GetJX4XPanelConfigParameter Done!!\n");
    // Fetches the record through the library directly and checks the offset by itself, so a wrong
    // offset can be told apart from a wrong print.
    const char* record = reinterpret_cast<const char*>(Q5M_NHAL_Panel_GetPanelConfigParameter());
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record + 96, "OLED_65_TEST");
    // A name that fills its 64 bytes without a terminator is printed up to the field's end.
    const std::string full(70, 'N');
    ASSERT_EQ(q5m_standin_set("panel.name", full.c_str()), 0);
    EXPECT_EQ(Run(VBE_GetJX4XPanelConfigParameter, "", &out), 0);
    EXPECT_NE(out.find("[PANEL] sPanelName = " + full.substr(0, 64) + " , Panel_GetPanelConfigParameter ok\n"),
              std::string::npos)
        << out;
    // The word "null" makes the call return a null pointer. The test must report it before reading
    // the name at byte 96.
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_Panel_GetPanelConfigParameter", "null"), 0);
    EXPECT_EQ(Run(VBE_GetJX4XPanelConfigParameter, "", &out), 1);
    EXPECT_EQ(out, "[VBE] Test Case: VBE_GetJX4XPanelConfigParameter...\n"
                   "VBE_GetJX4XPanelConfigParameter result : pPanelCOnfigParameter is NULL\n");
}

TEST_F(Vbe, TableRowsAndEmptyTests) {
    VbeModule* m = VbeModule::GetInstance();
    EXPECT_STREQ(m->getModuleVideoName(), "Vbe Function Test");
    EXPECT_EQ(m->GetModuleId(), 42);
    // Rows are numbered from 0, so 41 is the last of 42 and an index one past it gives null, not a
    // stray row.
    EXPECT_NE(m->GetHRXVideoTestList(41), nullptr);
    EXPECT_EQ(m->GetHRXVideoTestList(42), nullptr);
    EXPECT_STREQ(m->GetHRXVideoTestList(24)->getDescription(),
                 "Black bar in left/right at changing the view point");
    EXPECT_STREQ(m->GetHRXVideoTestList(41)->getDescription(), "VBE_GetJX4XPanelConfigParameter");
    // These four make no library call and still give PASS.
    for (THAL_TEST_FUNC fn : {VBE_DISP_Connect, VBE_DISP_Disconnect, VBE_DISP_SetLanePower, VBE_DISP_SetLVDScurrent})
        EXPECT_EQ(Run(fn, ""), 0);
    // The journal must be empty for the whole case, so building the module and reading its rows
    // may not call the library either.
    EXPECT_EQ(q5m_standin_journal_size(), 0u);
}

}  // namespace
