// The scaler tests against the stand-in, with the operator's answers on
// standard input: the calls that reach the library (its journal), the files
// the frame-buffer and capture tests write, PASS and FAIL, the guards on
// answers that pick a table slot, and the end of input in every loop.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Api_vsc_Misc.h"
#include "HalFixture.h"
#include "HvqpTypes.h"
#include "VscTestCase.h"

using hvqp_test::Printed;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A rectangle by value as the journal shows it: its bytes in hex.
std::string Rec(uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
    const uint16_t v[4] = {x, y, w, h};
    std::string s = "rec:";
    char b[5];
    for (uint16_t u : v) {
        snprintf(b, sizeof b, "%02x%02x", u & 0xFF, u >> 8);
        s += b;
    }
    return s;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class Vsc : public hvqp_test::HalTest {
protected:
    void SetUp() override {
        HalTest::SetUp();
        Api_vsc_ResetState();
        Vsc_ResetRunState();
    }
    static std::vector<std::string> Calls(const char* fn) { return q5m_standin_calls(fn); }
    static std::string Temp(const char* name) { return hvqp_test::TestRootPath() + "/" + name; }
};

// ------------------------------------------------------------ overscan

struct OverscanCase {
    const char* answers;
    int result;
    const char* line;       // printed
    const char* inputRect;  // journalled input region, "" = none set
};

class VscOverscan : public Vsc, public ::testing::WithParamInterface<OverscanCase> {};

// The main window's input region (stand-in default 0,0,1920,1080) shrinks
// to the percentages that remain, centred; 101 and more fail before any call.
TEST_P(VscOverscan, SetsTheCentredRegionOrFails) {
    const OverscanCase& c = GetParam();
    for (THAL_TEST_FUNC fn : {Vsc_OverScan_Trans_Garbage, Vsc_OverScan_Check_in_3D_mode}) {
        q5m_standin_reset();
        // The 3D form also asks which window to blank and to unblank.
        std::string answers = c.answers;
        if (fn == Vsc_OverScan_Check_in_3D_mode && c.result == 0) answers += "0\n0\n";
        std::string out;
        EXPECT_EQ(Run(fn, answers, &out), c.result) << out;
        EXPECT_TRUE(Has(out, c.line)) << out;
        std::vector<std::string> in = Calls("Q5M_NHAL_VSC_SetInputRegion");
        if (*c.inputRect == 0) {
            EXPECT_TRUE(in.empty());
            continue;
        }
        ASSERT_EQ(in.size(), 1u);
        EXPECT_TRUE(Has(in[0], std::string("rect=") + c.inputRect)) << in[0];
        EXPECT_TRUE(Has(Last("Q5M_NHAL_VSC_SetOutputRegion"), "rect=" + Rec(0, 0, 1920, 1080)));
    }
}

// Expected regions worked by hand: cutW = w - w*H/100, x' = x + cutW/2, ...
const std::string kR90 = Rec(96, 54, 1728, 972);
const std::string kR100 = Rec(0, 0, 1920, 1080);
const std::string kR50x25 = Rec(480, 405, 960, 270);
INSTANTIATE_TEST_SUITE_P(
    Values, VscOverscan,
    ::testing::Values(OverscanCase{"90\n90\n", 0, "H OverscanValue : 90\n", kR90.c_str()},
                      OverscanCase{"100\n100\n", 0, "V OverscanValue : 100\n", kR100.c_str()},
                      OverscanCase{"50\n25\n", 0, "V OverscanValue : 25\n", kR50x25.c_str()},
                      OverscanCase{"101\n90\n", 1, "H OverscanValue Abnormal : 101\n", ""},
                      OverscanCase{"90\n101\n", 1, "V OverscanValue Abnormal : 101\n", ""},
                      OverscanCase{"90\n", 1, "H OverscanValue : 90\n", ""}));  // input ends

// A negative value is accepted (only the upper bound is checked) and the
// region is still formed without overflow.
TEST_F(Vsc, NegativeOverscanIsAccepted) {
    std::string out;
    EXPECT_EQ(Run(Vsc_OverScan_Trans_Garbage, "-10\n90\n", &out), 0) << out;
    EXPECT_EQ(Calls("Q5M_NHAL_VSC_SetInputRegion").size(), 1u);
}

// ------------------------------------------------------------ frame buffer

// A rectangle of 1000 x 700 reaches the library as 720 x 576.
TEST_F(Vsc, FrameRectangleIsCutToTheBuffer) {
    const std::string file = Temp("cut.raw");
    std::string out;
    EXPECT_EQ(Run(Vsc_self_diagnosis_InoutVideo_Read, "0\n0\n0\n1000\n700\n" + file + "\n", &out), 0) << out;
    EXPECT_TRUE(Has(Last("Q5M_NHAL_VSC_ReadVideoFrameBuffer"), "rect=" + Rec(0, 0, 720, 576)));
    EXPECT_TRUE(Has(out, "In, x:0, y:0, w:720, h:576\n")) << out;
    EXPECT_EQ(ReadFile(file).size(), 720u * 576u * 2u);
    q5m_standin_reset();
    EXPECT_EQ(Run(Vsc_self_diagnosis_InoutVideo_Write, "1\n0\n0\n1000\n700\n1\n2\n3\n", &out), 0) << out;
    EXPECT_TRUE(Has(Last("Q5M_NHAL_VSC_WriteVideoFrameBuffer"), "rect=" + Rec(0, 0, 720, 576)));
    EXPECT_TRUE(Has(Last("Q5M_NHAL_VSC_WriteVideoFrameBuffer"), "pixels=414720"));
}

// What is written is what is read back: the Y file holds Y of each pixel of
// the rectangle, two bytes little-endian, in order.
TEST_F(Vsc, WriteThenReadGivesTheYFile) {
    std::string out;
    ASSERT_EQ(Run(Vsc_self_diagnosis_InoutVideo_Write, "0\n10\n20\n30\n4\n4660\n5\n6\n", &out), 0) << out;
    // Read a larger rectangle: the written block inside the default pattern
    // (Y = row) around it.
    const std::string file = Temp("Y.raw");
    ASSERT_EQ(Run(Vsc_self_diagnosis_InoutVideo_Read, "0\n8\n18\n40\n8\n" + file + "\n", &out), 0) << out;
    EXPECT_TRUE(Has(out, "You set FILE is " + file + " !!\n")) << out;
    EXPECT_TRUE(Has(out, "[VSC_FunctionTest_HAL_VSC_ReadVideoFrameBuffer] /mnt/Y.raw open ok")) << out;
    std::string expected;
    for (int row = 18; row < 26; ++row)
        for (int col = 8; col < 48; ++col) {
            bool written = row >= 20 && row < 24 && col >= 10 && col < 40;
            unsigned y = written ? 4660u : unsigned(row);
            expected += char(y & 0xFF);
            expected += char(y >> 8);
        }
    EXPECT_EQ(ReadFile(file), expected);
}

// A failed read or write prints its result and fails; a file that cannot be
// opened is reported and the test still passes.
TEST_F(Vsc, FrameBufferResultsDecide) {
    std::string out;
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VSC_ReadVideoFrameBuffer", "-1"), 0);
    EXPECT_EQ(Run(Vsc_self_diagnosis_InoutVideo_Read, "0\n0\n0\n4\n4\n", &out), 1);
    EXPECT_TRUE(Has(out, "Result : -1\n")) << out;
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VSC_WriteVideoFrameBuffer", "-1"), 0);
    EXPECT_EQ(Run(Vsc_self_diagnosis_InoutVideo_Write, "0\n0\n0\n4\n4\n1\n2\n3\n", &out), 1);
    EXPECT_TRUE(Has(out, "Result : -1\n")) << out;
    q5m_standin_reset();
    EXPECT_EQ(Run(Vsc_self_diagnosis_InoutVideo_Read, "0\n0\n0\n4\n4\n" + Temp("no/such/dir/Y.raw") + "\n", &out),
              0);
    EXPECT_TRUE(Has(out, "[VSC_FunctionTest_HAL_VSC_ReadVideoFrameBuffer]/mnt/Y.raw open fail ")) << out;
}

// A typed path longer than 63 characters is cut there.
TEST_F(Vsc, PathIsReadUpTo63Characters) {
    const std::string dir = hvqp_test::TestRootPath();
    std::string longName = dir + "/" + std::string(100, 'p');
    std::string kept = longName.substr(0, 63);
    std::string out;
    ASSERT_EQ(Run(Vsc_self_diagnosis_InoutVideo_Read, "0\n0\n0\n2\n2\n" + longName + "\n", &out), 0) << out;
    if (kept.size() > dir.size() + 1) {
        EXPECT_TRUE(Has(out, "You set FILE is " + kept + " !!\n")) << out;
        EXPECT_EQ(ReadFile(kept).size(), 8u);
        remove(kept.c_str());
    }
}

// ------------------------------------------------------------ capture

// The capture file holds the whole 1,555,200-byte buffer as the library
// filled it (byte i = i + 17 x place); the addresses are printed as pointers.
TEST_F(Vsc, CaptureFileIsTheLibrarysFrame) {
    for (int place : {0, 1}) {
        const std::string file = Temp("RGB.raw");
        std::string out;
        ASSERT_EQ(Run(Vsc_Capture_DataVerify, std::to_string(place) + "\n" + file + "\n", &out), 0) << out;
        EXPECT_TRUE(Has(out, "RGB.raw open ok\n")) << out;
        EXPECT_TRUE(Has(out, "fwrite =1\n")) << out;
        EXPECT_TRUE(Has(out, "DataY addr = 0x")) << out;
        EXPECT_TRUE(Has(out, "CaptureInfo addr = 0x")) << out;
        std::string data = ReadFile(file);
        ASSERT_EQ(data.size(), 1555200u);
        size_t bad = 0;
        for (size_t i = 0; i < data.size(); ++i) bad += uint8_t(data[i]) != uint8_t(i + 17u * unsigned(place));
        EXPECT_EQ(bad, 0u) << place;
        EXPECT_TRUE(Has(Last("Q5M_NHAL_VSC_CaptureVideoFrame"), "bytes=1555200"));
    }
}

// ------------------------------------------------------------ tests whose result decides

struct Decides {
    THAL_TEST_FUNC fn;
    const char* answers;
    const char* function;
    const char* call;
};

class VscDecides : public Vsc, public ::testing::WithParamInterface<Decides> {};

TEST_P(VscDecides, PassesAndFailsWithTheCall) {
    const Decides& c = GetParam();
    std::string out;
    ASSERT_NO_FATAL_FAILURE(PassesAndFailsWith(c.fn, c.answers, c.function, c.call, &out));
    EXPECT_TRUE(Has(out, "Result : -1\n")) << out;
    // End of input before the last answer: no call, FAIL.
    q5m_standin_reset();
    std::string cut = c.answers;
    cut = cut.substr(0, cut.rfind('\n', cut.size() - 2) + 1);
    EXPECT_EQ(Run(c.fn, cut == c.answers ? "" : cut, &out), 1);
    EXPECT_TRUE(Calls(c.function).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, VscDecides,
    ::testing::Values(
        Decides{Vsc_RGB444_RGB444InHDMI, "1\n", "Q5M_NHAL_VSC_SetRGB444Mode", "Q5M_NHAL_VSC_SetRGB444Mode(bOnOff=1)"},
        Decides{Vsc_self_diagnosis_InoutVideo_Freeze, "1\n1\n", "Q5M_NHAL_VSC_FreezeVideoFrameBuffer",
                "Q5M_NHAL_VSC_FreezeVideoFrameBuffer(wid=1, bFreezeOn=1)"}));

// Direct calls take the low bytes of the source answers, attr in the low byte.
TEST_F(Vsc, DirectConnectPacksTheSource) {
    std::string out;
    EXPECT_EQ(Run(VSC_Connect, "3\n258\n7\n", &out), 0) << out;
    // type 3; attr 7, resourceIndex 258 & 0xFF = 2.
    EXPECT_TRUE(Has(Last("Q5M_NHAL_VSC_Connect"), "srcInfo=rec:0300000007020000")) << Last("Q5M_NHAL_VSC_Connect");
    EXPECT_EQ(Run(VSC_GetInputRegion, "", &out), 0);
    EXPECT_TRUE(Has(out, "VIDEO_RECT_Param, x : 0, y : 0, w : 780, h : 438\n")) << out;
}

// ------------------------------------------------------------ source switching

// Exit at the first prompt fails without a call; so does Exit at User Sel.
TEST_F(Vsc, SwitchSourceExitIsAFail) {
    std::string out;
    EXPECT_EQ(Run(Vsc_functionality, "1\n", &out), 1);
    EXPECT_EQ(q5m_standin_journal().size(), 0u);
    // HDMI on port 0; the fifth read asks, and Exit ends it.
    EXPECT_EQ(Run(Vsc_functionality, "0\n2\n0\n0\n0\n0\n0\n0\n0\n0\n1\n", &out), 1) << out;
    EXPECT_TRUE(Has(out, "value:1\n")) << out;
    EXPECT_EQ(Vsc_RunState().source[0], 2);
    EXPECT_EQ(Calls("Q5M_NHAL_VSC_Connect").size(), 1u);
}

// The change-source window answer picks a slot: anything but 0 or 1 is asked
// again (never an index out of the table); 1 releases the sub window.
TEST_F(Vsc, ChangeSourceWindowOutsideTheTableIsAskedAgain) {
    VscRunState& run = Vsc_RunState();
    run.source[0] = run.source[1] = Q5M_VSC_INPUTSRC_HDMI;
    std::string out;
    // No exit; both slots hold: change src; 7, -1 and 2 asked again; 1; blank
    // window 1; back at the exit prompt: leave.
    EXPECT_EQ(Run(Vsc_functionality, "0\n7\n-1\n2\n1\n1\n1\n", &out), 1) << out;
    EXPECT_TRUE(Has(out, "VSC_INPUT_TYPE_Src_main : 2,VSC_INPUT_TYPE_Src_sub:2 Switch\n")) << out;
    EXPECT_EQ(run.source[0], 2);
    EXPECT_EQ(run.source[1], VSC_NO_SOURCE);
    EXPECT_EQ(run.windowIndex, 1);
    ASSERT_EQ(Calls("Q5M_NHAL_VSC_Disconnect").size(), 1u);
    EXPECT_TRUE(Has(Last("Q5M_NHAL_VSC_Disconnect"), "wid=1"));
}

// A source whose release keeps failing is given up after a bounded number of
// tries; the slots are freed so the next run asks for a source again.
TEST_F(Vsc, ChangeSourceRetriesAreBounded) {
    VscRunState& run = Vsc_RunState();
    run.source[0] = run.source[1] = Q5M_VSC_INPUTSRC_AVD;  // cannot be released
    std::string answers = "0\n";
    for (int i = 0; i < 50; ++i) answers += "0\n";
    std::string out;
    EXPECT_EQ(Run(Vsc_functionality, answers, &out), 1);
    size_t failures = 0;
    for (size_t at = 0; (at = out.find("Change Src VFE NG : -1\n", at)) != std::string::npos; ++at) ++failures;
    EXPECT_EQ(failures, size_t(VSC_CHANGE_SOURCE_TRIES));
    EXPECT_EQ(run.source[0], VSC_NO_SOURCE);
    EXPECT_EQ(run.source[1], VSC_NO_SOURCE);
}

// The all-source run's brought-up flags are read only for the five types.
TEST_F(Vsc, AllSourceTypeOutsideTheFlagsFailsTheBringUp) {
    for (const char* type : {"5\n", "9\n", "-4\n", "2147483647\n"}) {
        Vsc_ResetRunState();
        q5m_standin_reset();
        std::string out;
        EXPECT_EQ(Run(Vsc_SwitchSource_AllSourceRun, std::string("0\n") + type + "1\n", &out), 1) << out;
        EXPECT_TRUE(Has(out, "Switch Src NG : -1\n")) << out;
        EXPECT_EQ(q5m_standin_journal().size(), 0u) << type;
    }
}

// The main-window-only form gives up a disconnect that keeps failing and
// returns 0, as every way out of it does.
TEST_F(Vsc, OnlyMainWinDisconnectRetriesAreBounded) {
    ASSERT_EQ(q5m_standin_set("Q5M_NHAL_VSC_Disconnect", "-1"), 0);
    std::string out;
    // HDMI; three reads then User Sel: change source.
    EXPECT_EQ(Run(Vsc_functionality_OnlyMainWin, "2\n2\n", &out), 0) << out;
    EXPECT_EQ(Calls("Q5M_NHAL_VSC_Disconnect").size(), size_t(VSC_CHANGE_SOURCE_TRIES));
    EXPECT_TRUE(Has(out, "Api_vsc_Misc_SetVSC_Disconnect NG : -1\n")) << out;
    q5m_standin_reset();
    EXPECT_EQ(Run(Vsc_functionality_OnlyMainWin, "99\n", &out), 0);
}

// Every loop ends at end of input: a source that never shows a timing, the
// watch of a good source, the change-source step and the all-source poll.
TEST_F(Vsc, SourceLoopsEndAtEndOfInput) {
    struct Case {
        THAL_TEST_FUNC fn;
        const char* answers;
    } cases[] = {
        {Vsc_functionality, "0\n0\n0\n"},         // AVD: bring-up fails, reads fail
        {Vsc_functionality, "0\n2\n0\n0\n0\n"},   // HDMI up: ends in the watch
        {Vsc_functionality_OnlyMainWin, "0\n"},   // reads fail until User Sel
        {Vsc_functionality_OnlyMainWin, "2\n"},   // watching
        {Vsc_SwitchSource_AllSourceRun, "0\n2\n0\n"},
        {Vsc_Gorveltfunction, "2\n"},
        {Vsc_FastSwitchSource_ForDemo, ""},
    };
    for (const Case& c : cases) {
        Api_vsc_ResetState();
        Vsc_ResetRunState();
        q5m_standin_reset();
        std::string out;
        EXPECT_EQ(Run(c.fn, c.answers, &out), 1) << c.answers << out;
    }
    // With both slots held, the change-source step ends at end of input too.
    Vsc_RunState().source[0] = Vsc_RunState().source[1] = 2;
    EXPECT_EQ(Run(Vsc_functionality, "0\n", nullptr), 1);
}

// Fast switch: HDMI then JPEG unblanks window 0, then blanks it, disconnects
// type 2 and releases HDMI port 2 before asking again.
TEST_F(Vsc, FastSwitchReleasesTheLastSource) {
    std::string out;
    EXPECT_EQ(Run(Vsc_FastSwitchSource_ForDemo, "2\n", &out), 0);
    EXPECT_EQ(Last("Q5M_NHAL_VSC_SetWinBlank"), "Q5M_NHAL_VSC_SetWinBlank(wid=0, bOnOff=0, color=0) = 0");
    q5m_standin_reset();
    EXPECT_EQ(Run(Vsc_FastSwitchSource_ForDemo, "4\n", &out), 0);
    EXPECT_EQ(Last("Q5M_NHAL_VSC_SetWinBlank"), "Q5M_NHAL_VSC_SetWinBlank(wid=0, bOnOff=1, color=1) = 0");
    EXPECT_TRUE(Has(Last("Q5M_NHAL_VSC_Disconnect"), "srcInfo=rec:0200000000000000"));
    EXPECT_EQ(Last("Q5M_NHAL_VFE_HDMI_Disconnect"), "Q5M_NHAL_VFE_HDMI_Disconnect(port=2) = 0");
    EXPECT_EQ(Vsc_RunState().source[4], 4);
}

}  // namespace
