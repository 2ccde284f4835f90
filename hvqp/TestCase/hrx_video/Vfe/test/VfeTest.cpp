// The HDMI and V-by-One input tests against the stand-in HAL library, with
// the operator's answers fed to standard input and the polls on the virtual
// clock.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <q5mhal/q5m_standin.h>

#include "Api_vsc_Misc.h"
#include "HvqpOs.h"
#include "TestCase.h"
#include "TestRoot.h"
#include "Util.h"
#include "VideoTestKit.h"
#include "VfeHdmiModule.h"
#include "VfeTestCase.h"
#include "VfeVby1rxModule.h"

using hvqp_test::Printed;
using namespace video_test;

namespace {

// Counts matches that don't overlap, because the search resumes after the whole match: "aa" is
// found once in "aaa". The part must not be empty, or the position would never advance and the
// loop would not end.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class Vfe : public testing::Test {
protected:
    void SetUp() override {
        Fresh();
        VfeHdmiConnectionState() = 0;
        VfeVby1rxConnectionState() = 0;
    }
    // Runs a test function; its output.
    std::string Run(int (*fn)(char*), int expect) {
        // The result is checked inside the captured call, so the caller gets the output back and
        // needs to state only the expected return value. The scratch buffer is new and zeroed on
        // every call, so nothing passes from run to run through it.
        return Printed([&] {
            char scratch[HVQP_SCRATCH_SIZE] = {0};
            EXPECT_EQ(fn(scratch), expect);
        });
    }
};

}  // namespace

TEST(VfeModules, TablesInTheVideoList) {
    // The number in a row's name is not its index. The HDMI list has 17 rows, indexes 0 to 16, yet
    // ends with "Vfe HVQP 17", while the V-by-One list has 4 rows and ends with "Vfe HVQP 3".
    struct {
        Module* module;
        int id;
        const char* node;
        const char* desc;
        size_t rows;
        const char* lastName;
        const char* lastDesc;
    } mods[] = {{VfeHdmiModule::GetInstance(), 37, "Vfe Hdmi Function Test", "Test HDMI HVQP ", 17, "Vfe HVQP 17",
                 "HDCP KSV"},
                {VfeVby1rxModule::GetInstance(), 39, "Vfe Vby1rx Function Test", "Test VBY1RX HVQP ", 4, "Vfe HVQP 3",
                 "VBY1RX Get timing info"}};
    for (const auto& m : mods) {
        EXPECT_EQ(m.module->GetModuleId(), m.id);
        EXPECT_STREQ(m.module->getModuleVideoName(), m.node);
        EXPECT_STREQ(m.module->getModuleVideoDesc(), m.desc);
        // The rows are counted by asking for one index after another until the list answers null.
        size_t n = 0;
        while (m.module->GetHRXVideoTestList(n)) ++n;
        // This must stop the test on a mismatch: with an empty list, n - 1 below would wrap round
        // to a huge index.
        ASSERT_EQ(n, m.rows) << m.node;
        EXPECT_STREQ(m.module->GetHRXVideoTestList(n - 1)->getName(), m.lastName);
        EXPECT_STREQ(m.module->GetHRXVideoTestList(n - 1)->getDescription(), m.lastDesc);
        // The tests are registered in the video list alone, so the unit list has no first row.
        EXPECT_EQ(m.module->GetUnitTestList(0), nullptr);
    }
    // The row named "Vfe HVQP 6" is the background test, fifth from 0.
    EXPECT_STREQ(VfeHdmiModule::GetInstance()->GetHRXVideoTestList(5)->getName(), "Vfe HVQP 6");
}

// Signal on port 2 comes, goes and comes back; the operator leaves at pass 101.
TEST_F(Vfe, DisplayFollowsTheSignalAndAsksAtPass101) {
    // The script counts timing reads, not time: two reads find nothing, five find a picture, three
    // find nothing, and the last entry holds for the rest of the run.
    q5m_standin_set("hdmi.2.timing", "none*2, 1920x1080*5, none*3, 1920x1080");
    // Port; region window and size; unblank window; blank window; region and
    // unblank again; leave.
    Answer("2\n0\n0\n0\n0\n0\n1\n0\n1\n");
    // The size answer is 0 for the first region and 1 for the second, and it is the second that
    // gives the 3840 x 2160 output rectangle checked below.
    std::string out = Run(VfeHdmiHVQPTestCase1, 0);
    std::vector<std::string> expect = {
        "VFE_HDMI_Initialize", "VFE_HDMI_Open", "VFE_HDMI_WriteEDID", "VFE_HDMI_WriteEDID", "VFE_HDMI_WriteEDID",
        "VFE_HDMI_WriteEDID", "VFE_HDMI_EnableHPD", "VFE_HDMI_Connect",
        // signal: initialise, open, connect, regions, unblank
        "VSC_Initialize", "VSC_Open", "VSC_Connect", "VSC_SetInputRegion", "VSC_SetOutputRegion", "VSC_SetWinBlank",
        // lost: blank, then disconnect
        "VSC_SetWinBlank", "VSC_Disconnect",
        // back: reconnect
        "VSC_Connect", "VSC_SetInputRegion", "VSC_SetOutputRegion", "VSC_SetWinBlank",
        // leave
        "VSC_Disconnect", "VFE_HDMI_Disconnect", "VFE_HDMI_Close", "VFE_HDMI_Uninitialize"};
    // With false the journal leaves out the timing reads, whose number depends on the polling.
    // What remains is a fixed sequence that can be compared as a whole.
    EXPECT_EQ(Names(false), expect);
    // This list is filtered the same way as the names above, so an index here is the position in
    // expect: 7 is the receiver's connect, 10 the scaler's first connect, 13 the first unblank and
    // 14 the blank after the loss.
    std::vector<std::string> c = Calls(false);
    EXPECT_TRUE(Has(c[7], "VFE_HDMI_Connect(port=2) = 0")) << c[7];
    // bOnOff is the state of the blanking, not of the picture: 0 shows the window and 1 hides it.
    EXPECT_TRUE(Has(c[13], "bOnOff=0")) << c[13];
    EXPECT_TRUE(Has(c[14], "bOnOff=1, color=1")) << c[14];
    EXPECT_TRUE(Has(c[10], "srcInfo=rec:0200000000000000")) << c[10];
    // The record is printed as bytes with the low byte first, so 000f reads as 0x0f00 = 3840 and
    // 7008 as 0x0870 = 2160.
    EXPECT_TRUE(Has(c[18], "rect=rec:00000000000f7008")) << c[18];  // 3840 x 2160
    // Every timing read, the helpers' poll included, asks port 2.
    for (const std::string& l : Calls())
        if (Has(l, "GetPortTimingInfo")) {
            EXPECT_TRUE(Has(l, "(port=2,")) << l;
        }
    EXPECT_TRUE(Has(out, "\x1b[1;31m [hvqp]VfeHdmiTestCase.cpp,VfeHdmiHVQPTestCase1 ,")) << out;
    // The two leading empty reads give the two "Try Again" lines. The later loss is reported
    // differently, with one "Wait", and the timing is announced once for the first picture and
    // once for its return.
    EXPECT_EQ(Count(out, "Try Again\n"), 2u);
    EXPECT_EQ(Count(out, "Wait\n"), 1u);
    EXPECT_EQ(Count(out, "Detect Timing OK : 0\n"), 2u);
    const std::string question =
        "VfeHdmiHVQPTestCase Exit, 0(No) 1(YES) 2(Don't Change Port) 3(Close)\n";
    EXPECT_EQ(Count(out, question), 1u);
    // The question must follow the counter line of pass 101 directly. Answer 1 then ends the loop,
    // so a counter line for pass 102 must not appear.
    EXPECT_TRUE(Has(out, "VfeHdmiHVQPTestCase:101\n" + question)) << out;
    EXPECT_FALSE(Has(out, "VfeHdmiHVQPTestCase:102\n"));
    EXPECT_TRUE(Has(out, "GetPortTimingInfo\nformat:16\nh_freq:")) << out;
    EXPECT_TRUE(Has(out, "active.w:1920\nactive.h:1080\nscan_type:0\nfull_3d_timing:0\nvideo_lr_order:0\n"));
}

TEST_F(Vfe, WithoutSourceTheExitQuestionComesEvery101Passes) {
    // This key names no port, unlike "hdmi.2.timing" above, so the script does not depend on the
    // port typed below.
    q5m_standin_set("hdmi.timing", "none");
    Answer("0\n0\n1\n");  // port, stay, leave
    uint64_t t0 = hvqp::os::MonotonicUs();
    std::string out = Run(VfeHdmiHVQPTestCase3, 0);
    // Pass 101 asks, gets 0 and still prints its retry line. Pass 202 asks, gets 1 and leaves,
    // which makes 202 - 1 = 201 lines.
    EXPECT_EQ(Count(out, "Try Again\n"), 201u);  // the 202nd pass leaves before stepping
    EXPECT_EQ(Count(out, "VfeHdmiHVQPTestCase Exit"), 2u);
    // 202 passes of 100000 us make 20.2 s, so the pass that leaves has to have waited as well.
    EXPECT_GE(hvqp::os::MonotonicUs() - t0, 202u * 100000);  // about ten seconds a question, virtual
    // The scaler is brought up on the first picture, so a run without a signal must not touch it.
    EXPECT_EQ(CallCount("VSC_Initialize"), 0u);
}

TEST_F(Vfe, CloseLeavesEverythingUpAndTheStateForTheNextRun) {
    // Port 1, region window and size, unblank window, then 3 (Close) at the exit question, which
    // ends the run without any teardown.
    Answer("1\n0\n0\n0\n3\n");
    Run(VfeHdmiHVQPTestCase1, 0);
    EXPECT_EQ(CallCount("VFE_HDMI_Disconnect"), 0u);
    EXPECT_EQ(CallCount("VSC_Disconnect"), 0u);
    // The state left behind is what tells the next run that receiver and scaler are already up.
    EXPECT_EQ(VfeHdmiConnectionState(), 3);
    // The next run starts connected: no scaler bring-up, the question at 101.
    q5m_standin_journal_clear();
    // Just two answers are needed, the port and the exit question. A run that started from state 0
    // would also ask for the region and the unblank window.
    Answer("1\n1\n");
    Run(VfeHdmiHVQPTestCase1, 0);
    EXPECT_EQ(CallCount("VSC_Initialize"), 0u);
    EXPECT_EQ(CallCount("VSC_Connect"), 0u);
    // Answer 1 in the second run tears down what the first run had brought up. The count is 1
    // because the journal was cleared in between.
    EXPECT_EQ(CallCount("VFE_HDMI_Uninitialize"), 1u);
}

// A run torn down (answer 1) leaves the receiver and the scaler as at the
// start, and so the state: the next run connects the scaler and asks its
// region again.
TEST_F(Vfe, TeardownStartsTheNextRunFromTheBeginning) {
    // The state is held as a function returning a reference, so it is read after each run and not
    // when the table is built. The V-by-One tests ask for no port, so their answers begin with the
    // region.
    struct {
        int (*fn)(char*);
        const char* answers;  // (port,) region, unblank window, leave
        uint8_t& (*state)();
    } runs[] = {{VfeHdmiHVQPTestCase1, "1\n0\n0\n0\n1\n", VfeHdmiConnectionState},
                {VfeHdmiHVQPTestCase3, "1\n0\n0\n0\n1\n", VfeHdmiConnectionState},
                {VfeVby1rxHVQPTestCase1, "0\n1\n0\n1\n", VfeVby1rxConnectionState},
                {VfeVby1rxHVQPTestCase3, "0\n0\n0\n1\n", VfeVby1rxConnectionState}};
    for (const auto& r : runs) {
        // Reset once per row and not before the second run, which has to start from whatever the
        // first one left.
        Fresh();
        for (int run = 1; run <= 2; ++run) {
            Answer(r.answers);
            std::string out = Run(r.fn, 0);
            EXPECT_EQ(r.state(), 0) << r.answers;
            // The journal runs on across both runs, so the count equals the run number: 1 after
            // the first, 2 after the second. If the state stayed connected, it would still be 1
            // after the second.
            EXPECT_EQ(CallCount("VSC_Connect"), size_t(run)) << r.answers << out;
            EXPECT_EQ(CallCount("VSC_SetOutputRegion"), size_t(run)) << r.answers;
        }
    }
}

TEST_F(Vfe, ChangePortMovesTheConnection) {
    // Port 0, picture, then at 101 move to port 3, and at 202 leave.
    Answer("0\n0\n0\n0\n0\n3\n1\n");
    Run(VfeHdmiHVQPTestCase1, 0);
    std::vector<std::string> c = Calls(false);
    std::vector<std::string> moves;
    // Each line is cut after its closing bracket to drop the result: "VFE_HDMI_Connect(port=0) =
    // 0" becomes "VFE_HDMI_Connect(port=0)".
    for (const std::string& l : c)
        if (Has(l, "VFE_HDMI_Connect") || Has(l, "VFE_HDMI_Disconnect")) moves.push_back(l.substr(0, l.find(')') + 1));
    // The old port has to be released before the new one is connected, and the final teardown must
    // use the new port.
    EXPECT_EQ(moves, (std::vector<std::string>{"VFE_HDMI_Connect(port=0)", "VFE_HDMI_Disconnect(port=0)",
                                               "VFE_HDMI_Connect(port=3)", "VFE_HDMI_Disconnect(port=3)"}));
    // The scaler's own record of the port has to follow the move too.
    EXPECT_EQ(Api_vsc_State().hdmiPort, 3);
}

TEST_F(Vfe, BringUpFailureIsFailInTheReport) {
    Printed([] { printReport(); });
    // A library function's name used as a key sets the value that function returns.
    q5m_standin_set("Q5M_NHAL_VFE_HDMI_Initialize", "-1");
    Case* leaf = VfeHdmiModule::GetInstance()->GetHRXVideoTestList(0);
    // The test is run through its list entry and not called directly, because the result has to
    // reach the report file read below. No answers are supplied, since the failure comes before
    // the port question.
    std::string out = Printed([&] { EXPECT_EQ(leaf->Run(), 1); });
    EXPECT_TRUE(Has(out, "HDMI_Initialize fail\n")) << out;
    EXPECT_EQ(Names(), (std::vector<std::string>{"VFE_HDMI_Initialize", "VFE_HDMI_Uninitialize"}));
    std::ifstream f(Util::GetTestReportPath());
    std::stringstream text;
    text << f.rdbuf();
    std::string report = text.str();
    size_t at = report.find("000.Vfe HVQP 0");
    // This must stop the test when the row is missing, as substr would throw on a start position
    // of npos.
    ASSERT_NE(at, std::string::npos) << report;
    // Cuts out the one report line. If it is the last line and has no newline, the length becomes
    // very large and substr stops at the end of the text.
    std::string line = report.substr(at, report.find('\n', at) - at);
    EXPECT_TRUE(Has(line, "(HDMI Display change port ")) << line;
    EXPECT_TRUE(Has(line, "FAIL")) << line;
    // The other bring-up steps undo themselves too.
    struct {
        const char* fn;
        const char* says;
        const char* undo;
    } rows[] = {{"Q5M_NHAL_VFE_HDMI_Open", "HDMI_Open fail\n", "VFE_HDMI_Close"},
                {"Q5M_NHAL_VFE_HDMI_Connect", "HDMI_Connect fail\n", "VFE_HDMI_Disconnect"}};
    for (const auto& r : rows) {
        // Without the reset the failure set for the previous row would still apply, and the
        // Connect row would already stop at Open.
        q5m_standin_reset();
        q5m_standin_set(r.fn, "-1");
        Answer("1\n");
        out = Run(VfeHdmiHVQPTestCase2, 1);
        EXPECT_TRUE(Has(out, r.says)) << out;
        // The last call must be the counterpart of the step that failed: a failing Open ends in
        // Close, a failing Connect in Disconnect.
        EXPECT_EQ(Names().back(), r.undo);
    }
}

TEST_F(Vfe, EndOfInputEndsTheLoopAsFail) {
    // Test 4 reads nothing while no signal comes: it still ends at end of input.
    q5m_standin_set("hdmi.timing", "none");
    // The port is the only answer, so the input ends while the loop is still waiting for a signal.
    // The loop has to notice that by itself or it would run for ever.
    Answer("0\n");
    Run(VfeHdmiHVQPTestCase4, 1);
    EXPECT_EQ(Names().back(), "VFE_HDMI_Uninitialize");
    // At the exit question, and at the port question of a query.
    q5m_standin_reset();
    Answer("0\n0\n");  // port, unblank window
    Run(VfeHdmiHVQPTestBackGroundDetect, 1);
    // The background test ends its teardown at Close, unlike test 4 above, which goes on to
    // Uninitialize.
    EXPECT_EQ(Names().back(), "VFE_HDMI_Close");
    // With no port to be had, the query reports failure.
    Answer("");
    Run(VfeHdmiHVQPTest_GetIsConnected, 1);
}

TEST_F(Vfe, TimingTwoAsksAfterEachTimingPrint) {
    Answer("0\n0\n0\n0\n0\n1\n");  // port; region; two unblanks; question
    std::string out = Run(VfeHdmiHVQPTestCase4, 0);
    // In this question 0 means go on and 1 means stop, so the final answer 1 ends the run with
    // result 0.
    EXPECT_TRUE(Has(out, "VfeHdmiHVQPTestCase Get timinginfo again?, 0(YES) 1(No) 3(Close)\n")) << out;
    EXPECT_FALSE(Has(out, "VfeHdmiHVQPTestCase:1\n"));
    EXPECT_EQ(CallCount("VSC_SetWinBlank"), 2u);
}

TEST_F(Vfe, InfoFramesOnRequest) {
    // Picture on port 1; at 101 the SPD frame, poll on; at 202 all, then leave.
    Answer("1\n0\n0\n0\n0\n2\n0\n0\n0\n1\n");
    std::string out = Run(VfeHdmiHVQPTestCase2, 0);
    // The SPD frame is printed twice, once by its own request and once as part of the full set.
    // The packet information below belongs to the full set alone, so it is read once.
    EXPECT_EQ(Count(out, "Q5M_NHAL_VFE_HDMI_GetPortSPDInfo->VendorName:CORVANE\n"), 2u) << out;
    EXPECT_TRUE(Has(out, "Q5M_NHAL_VFE_HDMI_GetPortPacketInfo.stAVI.VideoIdCode:16\n")) << out;
    EXPECT_TRUE(Has(out, "Q5M_NHAL_VFE_HDMI_GetPortVSIInfo->eVideoFormat:0\n"));
    EXPECT_EQ(CallCount("VFE_HDMI_GetPortPacketInfo"), 1u);
    EXPECT_EQ(Names().back(), "VFE_HDMI_Uninitialize");
}

TEST_F(Vfe, SwitchWaitsTwoRoundsThenNoSignal) {
    // A round is 39 tries. Ten empty reads are still within the first round, answer 1 buys a
    // second round for 78 in total, and answer 0 or the end of input stops at 39.
    struct {
        const char* timing;
        const char* answers;
        int result;
        size_t tries;
        const char* says;
    } rows[] = {
        {"1920x1080", "0\n", 0, 0, "GetPortTimingInfo\nformat:16\n"},
        {"none*10, 1280x720", "0\n", 0, 10, "active.w:1280\n"},
        {"none", "1\n", 1, 78, "\n ucReDetectFlag:1\n"},
        {"none", "0\n", 1, 39, "\n ucReDetectFlag:0\nNo Signal\n"},
        {"none", "", 1, 39, "No Signal\n"},
    };
    for (const auto& r : rows) {
        q5m_standin_reset();
        q5m_standin_set("hdmi.2.timing", r.timing);
        Answer(r.answers);
        uint64_t t0 = hvqp::os::MonotonicUs();
        std::string out = Run(VfeHdmiHVQP_SwitchToHDMI, r.result);
        EXPECT_EQ(Count(out, "HDMI GetInfo Again\n"), r.tries) << r.timing;
        EXPECT_TRUE(Has(out, r.says)) << out;
        // The scaler is connected only after a timing has been found, so the failing rows must
        // show no connect.
        EXPECT_EQ(CallCount("VSC_Connect"), r.result == 0 ? 1u : 0u);
        if (r.tries == 78) {
            // The question comes after the first round only. When the second round fails as well,
            // the test ends without asking again.
            EXPECT_EQ(Count(out, "ReDetect HDMI Again, 0(No), 1(YES)\n"), 1u);
            // 78 tries of 500000 us make 39 s.
            EXPECT_GE(hvqp::os::MonotonicUs() - t0, 78u * 500000);  // about 40 s, virtual
        }
    }
}

TEST_F(Vfe, OneShotQueries) {
    struct {
        int (*fn)(char*);
        const char* scenario[2];
        const char* answers;
        const char* says;
    } rows[] = {
        {VfeHdmiHVQPTest_GetRxPortCnt, {"hdmi.ports", "3"}, "", "VfeHdmiHVQPTest_GetRxPortCnt = 3\n"},
        {VfeHdmiHVQPTest_GetIsConnected, {"hdmi.1.cable", "0"}, "1\n", "VfeHdmiHVQPTest_GetIsConnected(1) = 0\n"},
        {VfeHdmiHVQPTest_GetIsConnected, {nullptr, nullptr}, "2\n", "VfeHdmiHVQPTest_GetIsConnected(2) = 1\n"},
        {VfeHdmiHVQPTest_GetEDID, {nullptr, nullptr}, "0\n", "VfeHdmiHVQPTest_GetEDID = 0\n0, ff, ff, ff, ff, ff, ff, 0, "},
        {VfeHdmiHVQPTest_isHDMI20Supported, {"hdmi.hdmi20", "0"}, "", "VfeHdmiHVQPTest_isHDMI20Supported = 0\n"},
        {VfeHdmiHVQPTest_HDCP_Version, {"hdmi.3.hdcp_version", "14"}, "3\n", "VfeHdmiHVQPTest_HDCP_Version(3) = 14\n"},
        {VfeHdmiHVQPTest_Set_HotPlug, {nullptr, nullptr}, "1\n0\n", "Hotplug: 0(Low); 1(High);\n"},
        {VfeHdmiHVQPTest_GetLogicalPort, {"hdmi.logical_port", "2"}, "", "VfeHdmiHVQPTest_GetLogicalPort = 2\n"},
        {VfeHdmiHVQPTest_GetColorDepth, {"hdmi.depth", "2"}, "0\n", "VfeHdmiHVQPTest_GetColorDepth(0) = 12 Bit\n"},
        {VfeHdmiHVQPTest_GetColorDepth, {"hdmi.depth", "9"}, "1\n", "VfeHdmiHVQPTest_GetColorDepth(1) = 9\n"},
        {VfeHdmiHVQPTest_IsHDCP22Supported, {"hdmi.hdcp22", "0"}, "0\n", "VfeHdmiHVQPTest_IsHDCP22Supported = 0\n"},
        {VfeHdmiHVQPTest_getHDCPReceiverId, {nullptr, nullptr}, "", "ReceiverId=["},
        {VfeHdmiHVQPTest_getHDCPKSV, {"hdmi.1.ksv", "0a1b2c3d4e"}, "1\n",
         "VfeHdmiHVQPTest_getHDCPKSV = [a, 1b, 2c, 3d, 4e]\n"},
    };
    for (const auto& r : rows) {
        q5m_standin_reset();
        if (r.scenario[0]) q5m_standin_set(r.scenario[0], r.scenario[1]);
        Answer(r.answers);
        std::string out = Run(r.fn, 0);
        EXPECT_TRUE(Has(out, r.says)) << out;
        EXPECT_FALSE(Has(out, "[hvqp]")) << "no banner";
    }
    // A typed port goes to the library as its low 8 bits: 260 is port 4, refused.
    q5m_standin_reset();
    Answer("260\n");
    Run(VfeHdmiHVQPTest_GetColorDepth, 0);
    // Stops the test unless there is exactly one call, which keeps the index below valid and shows
    // that the query does no bring-up of its own.
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_TRUE(Has(Calls()[0], "VFE_HDMI_GetColorDepth(port=4, pDepth=ptr) = -1")) << Calls()[0];
}

TEST_F(Vfe, VbyOneTestsPassAndFailWithTheirSwitches) {
    struct {
        int (*fn)(char*);
        const char* key;
        const char* value;
        const char* answers;
        int result;
        const char* says;
    } rows[] = {
        {VfeVby1rxHVQPTestCase1, nullptr, nullptr, "0\n1\n0\n1\n", 0, "GetPortTimingInfo\nformat:97\n"},
        {VfeVby1rxHVQPTestCase1, "Q5M_NHAL_VFE_VBY1RX_Initialize", "-1", "", 1, "VBY1RX_Initialize fail\n"},
        {VfeVby1rxHVQPTestCase3, nullptr, nullptr, "0\n0\n0\n1\n", 0, "GetTimingInfo\nformat:97\n"},
        {VfeVby1rxHVQPTestCase3, "Q5M_NHAL_VFE_VBY1RX_Connect", "-1", "", 1, "VBY1RX_Connect fail\n"},
        {VfeVby1rxHVQPTestCase3, "Q5M_NHAL_VFE_VBY1RX_Open", "-1", "", 1, "VBY1RX_Open fail\n"},
        {VfeVby1rxHVQPTestCase2, nullptr, nullptr, "0\n", 0, "GetTimingInfo\nformat:97\n"},
        {VfeVby1rxHVQPTestCase2, "vby1.timing", "none", "0\n", 1, "VBY1RX GetInfo Again\n"},
        {VfeVby1rxHVQP_GetTimingInfo, nullptr, nullptr, "", 0, "Get Timing Info, return value: 0\nformat:0\n"},
        {VfeVby1rxHVQP_GetTimingInfo, "Q5M_NHAL_VFE_VBY1RX_Initialize", "5", "", 1,
         "VBY1RX_Initialize fail, return value: 5\n"},
        // The banners name the source file without its directories.
        {VfeVby1rxHVQP_GetTimingInfo, nullptr, nullptr, "", 0,
         "\x1b[1;31m [hvqp]VfeVby1rxTestCase.cpp,VfeVby1rxHVQP_GetTimingInfo ,"},
        {VfeVby1rxHVQPTestCase2, nullptr, nullptr, "0\n", 0,
         "\x1b[1;31m [hvqp]VfeVby1rxTestCase.cpp,VfeVby1rxHVQPTestCase2 ,"},
    };
    for (const auto& r : rows) {
        // Library, scaler record and connection state are put back together for each row. A state
        // left at connected would skip the bring-up whose failure some rows expect.
        q5m_standin_reset();
        Api_vsc_ResetState();
        VfeVby1rxConnectionState() = 0;
        if (r.key) q5m_standin_set(r.key, r.value);
        Answer(r.answers);
        std::string out = Run(r.fn, r.result);
        EXPECT_TRUE(Has(out, r.says)) << out;
        EXPECT_FALSE(Has(out, "full_3d_timing:")) << "V-by-One has no 3D fields";
    }
    // The display test checks the V-by-One timing and sizes the input region
    // from it.
    q5m_standin_reset();
    Api_vsc_ResetState();
    VfeVby1rxConnectionState() = 0;
    Answer("0\n0\n0\n1\n");
    std::string out = Run(VfeVby1rxHVQPTestCase1, 0);
    EXPECT_TRUE(Has(out, "Detect Timing OK : 0\n")) << out;
    // The V-by-One test must take its timing from its own receiver, not from the HDMI one.
    EXPECT_EQ(CallCount("VFE_HDMI_GetPortTimingInfo"), 0u);
    bool region = false;
    for (const std::string& l : Calls())
        if (Has(l, "VSC_SetInputRegion(wid=0, rect=rec:00000000000f7008)")) region = true;
    EXPECT_TRUE(region);
    std::vector<std::string> all = Names();
    // The teardown runs from the scaler back to the receiver and undoes the bring-up in reverse
    // order. Taking the last four names needs a journal of at least four calls, which a complete
    // run gives.
    std::vector<std::string> tail(all.end() - 4, all.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"VSC_Disconnect", "VFE_VBY1RX_Disconnect", "VFE_VBY1RX_Close",
                                              "VFE_VBY1RX_Uninitialize"}));
}
