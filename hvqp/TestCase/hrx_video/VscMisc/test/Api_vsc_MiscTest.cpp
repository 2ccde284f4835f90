// The scaler helpers against the stand-in HAL library: window steps, the
// connect rules, the timing cache, the timing poll in virtual time, regions,
// blanking, the built-in EDIDs and end of input.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <q5mhal/q5m_standin.h>

#include "Api_vsc_Misc.h"
#include "HvqpOs.h"
#include "TestRoot.h"
#include "VideoTestKit.h"

using hvqp_test::Printed;
using namespace video_test;

namespace {

// A record by value as the journal shows it: its bytes in hex.
std::string Rec(uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
    // The order mirrors Q5M_HAL_VIDEO_RECT_T, and the loop writes the low byte of each value
    // first, as a little-endian target stores it. 1280 is 0x0500 and gives "0005", 720 is 0x02d0
    // and gives "d002", so Rec(0, 0, 1280, 720) is "rec:000000000005d002".
    const uint16_t v[4] = {x, y, w, h};
    std::string s = "rec:";
    // Two hex digits and the terminator. The mask and the shift keep both printed values below
    // 256, so snprintf cannot cut them short.
    char b[3];
    for (uint16_t u : v) {
        snprintf(b, sizeof b, "%02x", u & 0xFF);
        s += b;
        snprintf(b, sizeof b, "%02x", u >> 8);
        s += b;
    }
    return s;
}

// st is bound when the fixture is constructed, before SetUp resets the state, and stays in use
// across later Api_vsc_ResetState calls. The reset therefore has to refill the same object;
// replacing it would leave the tests looking at a stale one.
class Helpers : public testing::Test {
protected:
    void SetUp() override {
        Fresh();
    }
    ApiVscState& st = Api_vsc_State();
};

}  // namespace

TEST(BuiltInEdid, BlocksAreWholeAndNamedForTheirPort) {
    for (int port = 0; port < 4; ++port) {
        const auto& e = hdmi_default_edid_2[size_t(port)];
        // The fixed pattern that opens an EDID base block; a source uses it to recognise the data.
        const uint8_t head[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
        EXPECT_EQ(0, memcmp(e.data(), head, 8)) << port;
        for (int block = 0; block < 2; ++block) {
            // The last byte of a 128-byte EDID block is a checksum that brings the block's sum to
            // a multiple of 256. An edit to any other byte of a table has to adjust byte 127 or
            // 255 as well.
            unsigned sum = 0;
            for (int i = 0; i < 128; ++i) sum += e[size_t(128 * block + i)];
            EXPECT_EQ(sum % 256, 0u) << port << " block " << block;
        }
        EXPECT_EQ(e[126], 1) << "one extension";
        EXPECT_EQ(e[128], 0x02) << "CTA-861";
        // The HDMI vendor block carries physical address (port + 1).0.0.0.
        bool found = false;
        // Byte 130 is the offset, within the extension, at which the data blocks end, so they span
        // 132 up to 128 + e[130]. A block header holds the tag in its top three bits and the
        // payload length in the low five: 0x67 means tag 3 and length 7, so the next header is 8
        // bytes on.
        for (int i = 132; i < 128 + e[130]; i += 1 + (e[size_t(i)] & 0x1F)) {
            // Tag 3 is a vendor-specific block. Its identifier is stored lowest byte first, so
            // HDMI's 00-0C-03 appears as 0x03, 0x0C.
            if ((e[size_t(i)] >> 5) == 3 && e[size_t(i + 1)] == 0x03 && e[size_t(i + 2)] == 0x0C) {
                // The first two address digits share this byte, the first in the high nibble: port
                // 2 gives 3 << 4 = 0x30, the start of 3.0.0.0.
                EXPECT_EQ(e[size_t(i + 4)], (port + 1) << 4);
                found = true;
            }
        }
        EXPECT_TRUE(found) << port;
    }
}

TEST_F(Helpers, StepCheckFollowsTheWindowState) {
    // Allowed steps per state, as the window steps are defined.
    struct Row {
        int step;
        // Indexed by the window's state, 0 to 3.
        bool allowed[4];
    } rows[] = {{0, {false, false, false, false}}, {1, {true, false, false, false}},
                {2, {false, true, false, false}},  {3, {false, false, true, false}},
                {4, {false, false, false, true}},  {5, {false, false, true, false}},
                {6, {false, true, false, false}},  {7, {false, false, false, true}},
                {8, {false, false, true, true}},   {9, {false, false, false, false}}};
    for (const Row& r : rows) {
        for (int s = 0; s < 4; ++s) {
            for (int window : {0, 1, 2}) {
                // The reset puts both windows back to their start, so just the state set next can
                // decide the result. Window 2 is checked through mainState, because a number other
                // than 1 counts as the main window.
                Api_vsc_ResetState();
                (window == 1 ? st.subState : st.mainState) = s;
                std::string out = Printed([&] {
                    EXPECT_EQ(Api_vsc_Check_State(API_VSC_STATE_T(r.step), window), r.allowed[s] ? 0 : -1)
                        << "step " << r.step << " state " << s << " window " << window;
                });
                // Step 9 is tested first because its row is also all false, yet it prints its own
                // message without a state. Step 0 is refused in all four states too, but takes the
                // ordinary refusal text.
                if (r.step >= 9) EXPECT_EQ(out, "Api_vsc_Set_State state : 9\n");
                else if (!r.allowed[s]) EXPECT_TRUE(Has(out, "vsc_state=" + std::to_string(s))) << out;
                else EXPECT_EQ(out, "");
            }
        }
    }
}

TEST_F(Helpers, SecondConnectGoesStraightToTheConnect) {
    // Two answers per connect, window then output mode: the first connect gets 0 and 0, the second
    // 0 and 3.
    Answer("0\n0\n0\n3\n");
    std::string out = Printed([] { EXPECT_EQ(Api_vsc_Misc_SetVSC_Connect(2), 0); });
    EXPECT_EQ(Names(), (std::vector<std::string>{"VSC_Initialize", "VSC_Open", "VSC_Connect"}));
    EXPECT_EQ(st.mainState, 2);
    q5m_standin_journal_clear();
    out = Printed([] { EXPECT_EQ(Api_vsc_Misc_SetVSC_Connect(2), 0); });
    // The window is already in state 2, so initialise and open are passed over with a message
    // while the connect runs again with the newly typed mode.
    EXPECT_EQ(Names(), std::vector<std::string>{"VSC_Connect"});
    EXPECT_TRUE(Has(out, "VSC Not Init Again\n")) << out;
    EXPECT_TRUE(Has(out, "VSC Not Open Again\n")) << out;
    EXPECT_TRUE(Has(out, "\nOutput Mode:3\n")) << out;
    // The disconnect uses what the connect kept.
    q5m_standin_journal_clear();
    EXPECT_EQ(Api_vsc_Misc_SetVSC_Disconnect(0), 0);
    ASSERT_EQ(Calls().size(), 1u);
    // The source record is type 2 as a little-endian 32-bit word, "02000000", followed by four
    // zero bytes. Mode 3 comes from the second connect, which replaced the 0 of the first.
    EXPECT_TRUE(Has(Calls()[0], "wid=0, srcInfo=rec:0200000000000000, outputMode=3")) << Calls()[0];
}

TEST_F(Helpers, SubWindowRulesAfterTheMainWindow) {
    // With prompts: window 1 skips Initialize once the main window is up.
    Answer("0\n0\n1\n0\n");
    Printed([] { Api_vsc_Misc_SetVSC_Connect(2); });
    q5m_standin_journal_clear();
    std::string out = Printed([] { EXPECT_EQ(Api_vsc_Misc_SetVSC_Connect(2), 0); });
    EXPECT_EQ(Names(), (std::vector<std::string>{"VSC_Open", "VSC_Connect"}));
    EXPECT_TRUE(Has(Calls()[0], "wid=1")) << Calls()[0];
    EXPECT_TRUE(Has(Calls()[1], "wid=1")) << Calls()[1];
    // The refusal shows vsc_state=2 although the sub state is still 0: here the initialise step is
    // judged by the main window's state.
    EXPECT_TRUE(Has(out, "Api_vsc_Set_State state : 1,vsc_state=2, vsc_main_state : 2,vsc_sub_state:0\n")) << out;
    EXPECT_TRUE(Has(out, "Choose utput mode:")) << out;
    EXPECT_EQ(st.subState, 2);
    EXPECT_EQ(Api_vsc_get_input_winid(), 1);

    // Without prompts the sub window initialises on its own.
    Api_vsc_ResetState();
    // These answers serve the main window alone; Api_vsc_Misc_Set2VSC_Connect receives window 1 as
    // an argument.
    Answer("0\n0\n");
    Printed([] { Api_vsc_Misc_SetVSC_Connect(2); });
    q5m_standin_journal_clear();
    out = Printed([] { EXPECT_EQ(Api_vsc_Misc_Set2VSC_Connect(2, 1), 0); });
    EXPECT_EQ(Names(), (std::vector<std::string>{"VSC_Initialize", "VSC_Open", "VSC_Connect"}));
    EXPECT_TRUE(Has(out, "VSC Init OK : 0\nApi_vsc_Set_State state : 1, vsc_state : 1\n")) << out;
    EXPECT_TRUE(Has(out, "Sub output mode:")) << out;
}

TEST_F(Helpers, OtherWindowNumbersAreTheMainWindowButReachOpenAsTyped) {
    Answer("2\n0\n");
    std::string out = Printed([] { EXPECT_EQ(Api_vsc_Misc_SetVSC_Connect(2), -1); });
    // The stand-in has windows 0 and 1 only: the typed 2 shows as a HAL failure.
    EXPECT_EQ(Names(), (std::vector<std::string>{"VSC_Initialize", "VSC_Open"}));
    EXPECT_TRUE(Has(Calls()[1], "VSC_Open(wid=2) = -1")) << Calls()[1];
    EXPECT_TRUE(Has(out, "VSC Open NG : -1\n")) << out;
    // Initialise succeeded and moved the main window to state 1; the failed open leaves it there,
    // and the sub window is untouched.
    EXPECT_EQ(st.mainState, 1);
    EXPECT_EQ(st.subState, 0);
}

TEST_F(Helpers, TypeAboveFourGivesMinusOneAfterASuccessfulConnect) {
    struct {
        int type;
        int connect;  // with prompts
        int direct;   // Set2VSC_Connect
        int simple;   // no type rule
    } rows[] = {{2, 0, 0, 0}, {4, 0, 0, 0}, {5, -1, -1, 0}, {6, -1, -1, 0}};
    for (const auto& r : rows) {
        Api_vsc_ResetState();
        // The prompted connect uses up both answers, and the other two run without input on the
        // window it opened.
        Answer("0\n0\n");
        Printed([&] {
            EXPECT_EQ(Api_vsc_Misc_SetVSC_Connect(r.type), r.connect) << r.type;
            EXPECT_EQ(Api_vsc_Misc_Set2VSC_Connect(r.type, 0), r.direct) << r.type;
            EXPECT_EQ(Api_vsc_Misc_SetVSC_Connect_simple(r.type), r.simple) << r.type;
        });
    }
    // A failing connect gives its code whatever the type.
    q5m_standin_set("Q5M_NHAL_VSC_Connect", "7");
    // The injected 7 comes back instead of the -1 that type 5 would give, so the type rule applies
    // after a successful connect and does not hide a HAL error.
    Printed([] { EXPECT_EQ(Api_vsc_Misc_Set2VSC_Connect(5, 0), 7); });
    Printed([] { EXPECT_EQ(Api_vsc_Misc_SetVSC_Connect_simple(6), 7); });
}

TEST_F(Helpers, TimingCacheComparesActiveArea) {
    // The entries are consumed one per read and line up with the ten steps below, so adding a step
    // means adding an entry at the same place.
    q5m_standin_set("hdmi.0.timing", "1920x1080, 1911x1080, 1920x1080, 1910x1080, 1920x1080, 1920x1080, 1920x1070, "
                                     "none, 1920x1080, none");
    ASSERT_EQ(Q5M_NHAL_VFE_HDMI_Connect(0), 0);
    struct {
        // Mode 0 stores what it reads in the cache; mode 1 compares the new area with the cached
        // one.
        uint8_t mode;
        int result;
        const char* says;
        // Width cached after the step. A tolerated difference keeps the old width: reading 1911
        // against 1920 leaves 1920, so a slow drift is still measured from the last plain read. A
        // failure leaves 0.
        uint16_t cachedW;
    } steps[] = {
        {0, 0, "active x : 0, y : 0, w : 780, h : 438\n", 1920},
        {1, 0, "", 1920},                                                    // 1911: 9 apart, no change
        {1, 0, "", 1920},
        {1, -1, "HDMI Get Timing NG 3\nOrg ActiveW : 1920, New ActiveW : 1910\n", 0},  // 10 apart
        {1, -1, "Org ActiveW : 0, New ActiveW : 1920\n", 0},                 // against the emptied cache
        {0, 0, "format : 10,", 1920},                                        // a plain read refills it
        {1, -1, "HDMI Get Timing NG 4\nOrg ActiveH : 1080, New ActiveH : 1070\n", 0},
        {0, -1, "HDMI Get Timing NG 2\n", 0},
        {0, 0, "", 1920},
        {1, -1, "HDMI Get Timing NG 2\n", 0},
    };
    int i = 0;
    for (const auto& s : steps) {
        std::string out = Printed([&] { EXPECT_EQ(Api_vsc_Misc_GetTimingInfo(2, s.mode), s.result) << i; });
        // An empty text is found in any string, so rows with "" check the result and the cache but
        // not the output.
        EXPECT_TRUE(Has(out, s.says)) << i << ": " << out;
        EXPECT_EQ(st.timingCache.active_w, s.cachedW) << i;
        ++i;
    }
    // The region keeps the last good area through failures.
    EXPECT_EQ(st.timingRegion.w, 1920);
    EXPECT_EQ(st.timingRegion.h, 1080);
    // A failing read gives its code; other types give -1 and call nothing.
    q5m_standin_set("Q5M_NHAL_VFE_HDMI_GetPortTimingInfo", "5");
    std::string out = Printed([] { EXPECT_EQ(Api_vsc_Misc_GetTimingInfo(2, 0), 5); });
    EXPECT_TRUE(Has(out, "HDMI Get Timing NG 1 : 5\n")) << out;
    q5m_standin_journal_clear();
    EXPECT_EQ(Api_vsc_Misc_GetTimingInfo(3, 0), -1);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(Helpers, TimingPollInVirtualTime) {
    struct {
        int type;
        const char* scenario;  // V-by-One or HDMI port 0 timing
        int result;
        // Each attempt costs one virtual second, even a first one that succeeds. The poll gives up
        // after 21.
        int attempts;
        const char* says;
    } rows[] = {
        {6, "none", -1, 21, "\x1b[31mDetect Timing NG : -1\n"},
        {3, "", -1, 21, "Detect Timing NG : -1\n"},
        {2, "none*3, 1920x1080", 0, 4, "\x1b[34mDetect Timing OK : 0\n"},
        {6, "3840x2160", 0, 1, "Detect Timing OK : 0\n"},
    };
    for (const auto& r : rows) {
        // The rows share one fixture, so each rebuilds the start state itself. The scenario is set
        // after this reset, which would otherwise put the default timing back.
        q5m_standin_reset();
        Api_vsc_ResetState();
        Q5M_NHAL_VFE_HDMI_Connect(0);
        Q5M_NHAL_VFE_VBY1RX_Connect(0);
        if (r.type == 6) q5m_standin_set("vby1.timing", r.scenario);
        if (r.type == 2) q5m_standin_set("hdmi.0.timing", r.scenario);
        q5m_standin_journal_clear();
        uint64_t t0 = hvqp::os::MonotonicUs();
        std::string out = Printed([&] { EXPECT_EQ(Api_vsc_Misc_CheckTimingInfo(r.type), r.result) << r.type; });
        // For "none*3, 1920x1080" three reads fail and the fourth succeeds, so 4 attempts make
        // 4,000,000 microseconds.
        EXPECT_EQ(hvqp::os::MonotonicUs() - t0, uint64_t(r.attempts) * 1000000) << r.type;
        size_t reads = CallCount(r.type == 6 ? "VFE_VBY1RX_GetTimingInfo" : "VFE_HDMI_GetPortTimingInfo");
        // Type 3 has no timing to read, yet the poll still waits out its 21 attempts.
        EXPECT_EQ(reads, r.type == 3 ? 0u : size_t(r.attempts)) << r.type;
        EXPECT_TRUE(Has(out, r.says)) << out;
        EXPECT_EQ(Has(out, "Detect Timing OK"), r.result == 0) << out;
    }
    // The V-by-One poll set the region from the V-by-One timing.
    EXPECT_EQ(st.timingRegion.w, 3840);
    EXPECT_EQ(st.timingRegion.h, 2160);
}

TEST_F(Helpers, RegionsFromTheTimingAndTheDisplaySize) {
    st.timingRegion = Q5M_HAL_VIDEO_RECT_T{0, 0, 1280, 720};
    struct {
        // Window, then display size: 0 is 1920x1080, 1 is 3840x2160, and other numbers, negative
        // ones included, fall to 960x540. Text that is not a number acts like 0.
        const char* answers;
        uint16_t w, h;
    } rows[] = {{"0\n0\n", 1920, 1080}, {"1\n1\n", 3840, 2160}, {"0\n2\n", 960, 540},
                {"0\n7\n", 960, 540},   {"0\n-1\n", 960, 540}, {"0\nx\n", 1920, 1080}};
    for (const auto& r : rows) {
        q5m_standin_journal_clear();
        // Reopening standard input drops what the previous row left unread, such as the "x".
        Answer(r.answers);
        std::string out = Printed([] { EXPECT_EQ(Api_vsc_Misc_SetInOutregion(), 0); });
        std::vector<std::string> c = Calls();
        ASSERT_EQ(c.size(), 2u) << r.answers;
        // The first character of the answers is the window digit.
        EXPECT_TRUE(Has(c[0], "VSC_SetInputRegion(wid=" + std::string(1, r.answers[0]) + ", rect=" +
                                  Rec(0, 0, 1280, 720)))
            << c[0];
        EXPECT_TRUE(Has(c[1], "rect=" + Rec(0, 0, r.w, r.h))) << r.answers << c[1];
        // The region is printed in hex: 0x500 is 1280 and 0x2d0 is 720.
        EXPECT_TRUE(Has(out, "VIDEO_Timing_region_Param, x : 0, y : 0, w : 500, h : 2d0\n")) << out;
    }
    q5m_standin_journal_clear();
    Printed([] { Api_vsc_Misc_SetInOutregion_simple(); });
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_TRUE(Has(Calls()[1], "VSC_SetOutputRegion(wid=0, rect=" + Rec(0, 0, 3840, 2160))) << Calls()[1];
}

TEST_F(Helpers, BlankAsksWindowAndColour) {
    struct {
        // With on = 1, ask decides whether the colour is prompted for or fixed at 1. Switching off
        // sends colour 0 without asking, and a value other than 1, such as 7, counts as off.
        int on, ask;
        const char* answers;
        const char* call;
    } rows[] = {{1, 1, "1\n2\n", "wid=1, bOnOff=1, color=2"},
                {1, 0, "0\n", "wid=0, bOnOff=1, color=1"},
                {0, 1, "1\n", "wid=1, bOnOff=0, color=0"},
                {7, 0, "0\n", "wid=0, bOnOff=0, color=0"}};
    for (const auto& r : rows) {
        q5m_standin_journal_clear();
        Answer(r.answers);
        Printed([&] { EXPECT_EQ(Api_vsc_Misc_SetWinBlank(r.on, r.ask), 0); });
        ASSERT_EQ(Calls().size(), 1u) << r.answers;
        EXPECT_TRUE(Has(Calls()[0], r.call)) << Calls()[0];
    }
    q5m_standin_journal_clear();
    // With no input to read, success shows that this variant takes the window from its arguments.
    Answer("");
    Printed([] { EXPECT_EQ(Api_vsc_Misc2_SetWinBlank(1, 0, 1), 0); });
    EXPECT_TRUE(Has(Calls().at(0), "wid=1, bOnOff=1, color=1"));
}

TEST_F(Helpers, HdmiBringUpAndTheTimingPort) {
    Answer("3\n");
    std::string out = Printed([] { EXPECT_EQ(Api_vsc_Misc_SetInput_Source(2), 0); });
    // All four ports get their EDID before hot-plug detect is enabled, because a source reads the
    // EDID once hot-plug rises and would otherwise find old data.
    EXPECT_EQ(Names(), (std::vector<std::string>{"VFE_HDMI_Initialize", "VFE_HDMI_WriteEDID", "VFE_HDMI_WriteEDID",
                                                 "VFE_HDMI_WriteEDID", "VFE_HDMI_WriteEDID", "VFE_HDMI_EnableHPD",
                                                 "VFE_HDMI_Open", "VFE_HDMI_Connect"}));
    EXPECT_TRUE(Has(Calls().back(), "port=3")) << Calls().back();
    EXPECT_TRUE(Has(out, "\n HDMI InputPort:3\n")) << out;
    // The EDIDs reach the receiver.
    uint8_t edid[256];
    ASSERT_EQ(Q5M_NHAL_VFE_HDMI_ReadEDID(2, edid), 0);
    EXPECT_EQ(0, memcmp(edid, hdmi_default_edid_2[2].data(), 256));

    // The prompt-free bring-up connects port 0 and reads the timing there.
    q5m_standin_journal_clear();
    out = Printed([] { EXPECT_EQ(Api_vsc_Misc_SetInput_Source_simple(2), 0); });
    std::vector<std::string> c = Calls();
    std::vector<std::string> timing;
    // 26 is the length of "VFE_HDMI_GetPortTimingInfo", so the match ignores the arguments. Change
    // both together.
    for (const std::string& l : c)
        if (l.compare(0, 26, "VFE_HDMI_GetPortTimingInfo") == 0) timing.push_back(l);
    ASSERT_EQ(timing.size(), 1u);
    EXPECT_TRUE(Has(timing[0], "port=0")) << timing[0];
    EXPECT_TRUE(Has(out, "VSC Not Init Again\n")) << out;
    EXPECT_TRUE(Has(out, "VSC Not Open Again\n")) << out;
    EXPECT_EQ(CallCount("VSC_Connect"), 1u);
    // This path connects the scaler directly; the DM flow appears in the next test, with argument
    // 1.
    EXPECT_EQ(CallCount("VSC_DM_Open"), 0u);
    EXPECT_EQ(st.timingRegion.w, 1920);

    // The tear-down follows the port of the picture.
    q5m_standin_journal_clear();
    EXPECT_EQ(Api_vsc_Misc_ExitInput_Source(2), 0);
    // The reverse of the bring-up order: disconnect, close, uninitialise.
    EXPECT_EQ(Names(), (std::vector<std::string>{"VFE_HDMI_Disconnect", "VFE_HDMI_Close", "VFE_HDMI_Uninitialize"}));
    EXPECT_EQ(Api_vsc_Misc_ExitInput_Source(3), -1);
    EXPECT_EQ(Api_vsc_Misc_SetInput_Source(0), -1);
}

TEST_F(Helpers, HdmiBringUpFailuresEndWithTheirCode) {
    q5m_standin_set("Q5M_NHAL_VFE_HDMI_Initialize", "-1");
    std::string out = Printed([] { EXPECT_EQ(Api_vsc_Misc_SetInput_HDMI_Init(), -1); });
    // Comparing the whole output, not a part of it, also proves that nothing was printed after the
    // failure.
    EXPECT_EQ(out, "HDMI Init NG : -1\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"VFE_HDMI_Initialize"});
    // The prompt-free one notes it and goes on.
    out = Printed([] { EXPECT_EQ(Api_vsc_Misc_SetInput_HDMI_Directly(1), 0); });
    EXPECT_TRUE(Has(out, "=====hdmi already init(ignore this)=====\n")) << out;
    EXPECT_TRUE(Has(out, "run DM flow\n")) << out;
    EXPECT_EQ(CallCount("VSC_DM_Connect"), 1u);
    // Drops the forced Initialize failure, so the next bring-up gets as far as Open.
    q5m_standin_reset();
    q5m_standin_set("Q5M_NHAL_VFE_HDMI_Open", "3");
    out = Printed([] { EXPECT_EQ(Api_vsc_Misc_SetInput_HDMI_Init(), 3); });
    EXPECT_TRUE(Has(out, "HDMI Open NG : 3\n")) << out;
}

TEST_F(Helpers, EndOfInputStopsBeforeTheCall) {
    Answer("");
    Printed([] {
        EXPECT_EQ(Api_vsc_Misc_SetVSC_Connect(2), -1);
        EXPECT_EQ(Api_vsc_Misc_SetWinBlank(1, 0), -1);
        EXPECT_EQ(Api_vsc_Misc_SetInOutregion(), -1);
    });
    // The window is asked for first, so without input not even VSC_Initialize is reached.
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Api_vsc_InputEnded());
    Answer("0\n");  // the window, then the input ends at the output mode
    Printed([] { EXPECT_EQ(Api_vsc_Misc_SetVSC_Connect(2), -1); });
    EXPECT_EQ(CallCount("VSC_Connect"), 0u);
    Answer("\n\n1\n");
    // Fresh input turns the result back to false, so the end is not remembered. The check has to
    // look past the blank lines yet leave the 1 for the scanf below.
    EXPECT_FALSE(Api_vsc_InputEnded());  // looks without taking the answer
    int v = 0;
    EXPECT_EQ(scanf("%d", &v), 1);
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(Api_vsc_InputEnded());  // only a line end was left
}
