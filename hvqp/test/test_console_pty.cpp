// The real console and the input layer, driven through a terminal.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PtyHarness.h"
#include "TestText.h"

using namespace hvqp_test;

namespace {

// The centred banner line of a menu, as the operator sees it.
std::string Banner(const std::string& name) {
    std::string line(136, '*');
    line.replace(68 - name.size() / 2, name.size(), name);
    return line;
}

// A turn with a program on the terminal: what it prints, in this order, then
// the line typed once it reads ("" types nothing).
struct Turn {
    std::vector<std::string> prints;
    std::string answer;
};

::testing::AssertionResult Converse(PtySession& s, const std::vector<Turn>& turns) {
    for (size_t i = 0; i < turns.size(); ++i) {
        if (::testing::AssertionResult r = ExpectAll(s, turns[i].prints); !r) return r << "\n(turn " << i << ")";
        if (!turns[i].answer.empty()) s.SendLine(turns[i].answer);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(ConsoleTerminal, MenusNavigateAndQuit) {
    TempRoot root;
    PtySession s;
    ASSERT_TRUE(StartConsoleAt(s, root,
                               {{{"Test Report file path : " + root.path() + "/tmp/var/log/", "length136\n",
                                  Banner(" halprobe ") + "\n", Banner("MainMenu") + "\n",
                                  "0 .HAL Driver Manual Test         (Here is HAL driver test)\n",
                                  "6 .JX4X Related Module Test       (Here is JX4X Related Module Test)\n"},
                                 ""}}));

    // An empty section: its banner, then straight the PREVIOUS and Quit lines.
    ASSERT_TRUE(Converse(s, {{{}, "1"},
                             {{Banner("Media Play Manual Test") + "\n" + std::string(136, '*') + "\n\n\n" +
                                   "P.PREVIOUS            \nQ.Quit                \n",
                               kPrompt},
                              "P"},
                             {{Banner("MainMenu"), kPrompt}, "4"},
                             {{Banner("Unit Test"), "1 .Auto Unit Test", kPrompt}, "-1"},  // -1, then 2: no such entry, it stays
                             {{Banner("Unit Test"), kPrompt}, "2"},
                             {{Banner("Unit Test"), kPrompt}, "x"},  // not a number: entry 0
                             {{Banner("Manual Unit Test"), kPrompt}, "P"},
                             {{Banner("Unit Test"), kPrompt}, "P"},
                             {{Banner("MainMenu"), kPrompt}, "P"},  // the main menu has no parent: it stays
                             {{Banner("MainMenu"), kPrompt}, "Q"}}));
    EXPECT_EQ(s.Wait(), 0) << s.Unmatched();

    std::vector<std::string> files = root.ReportFiles();
    ASSERT_EQ(files.size(), 1u);
    struct stat st;
    ASSERT_EQ(stat((root.path() + "/tmp/var/log/" + files[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1507);
}

// Something planted at the report's name (at every name of the next minutes)
// is refused: the console says so at start-up and at every run, and the file
// behind a link, or with a second name, stays as it was.
TEST(ConsoleTerminal, PlantedReportNamesAreRefused) {
    for (const char* kind : {"symlink", "hardlink", "fifo"}) {
        SCOPED_TRACE(kind);
        TempRoot root;
        UseStandin(root);
        const std::string dir = root.path() + "/tmp/var/log/";
        const std::string target = root.path() + "/target.txt";
        const std::string kept = "not the console's\n";
        FILE* f = fopen(target.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(kept.c_str(), f);
        fclose(f);
        const time_t now = time(nullptr);
        for (time_t t = now - 2; t < now + 600; ++t) {
            struct tm tm;
            ASSERT_NE(localtime_r(&t, &tm), nullptr);
            char name[64];
            snprintf(name, sizeof name, "%02d_%02d_%02d_%02d_%02d.txt", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
            const std::string at = dir + name;
            const int rc = kind[0] == 's'   ? symlink(target.c_str(), at.c_str())
                           : kind[0] == 'h' ? link(target.c_str(), at.c_str())
                                            : mkfifo(at.c_str(), 0600);
            ASSERT_EQ(rc, 0) << at;
        }
        PtySession s;
        ASSERT_TRUE(StartConsoleAt(s, root, {{{"Test Report file path : ", "write fail!\n"}, "3"},
                                             {{"Vpq Function Test"}, "Vpq Function Test"},
                                             {{"VPQ HVQP 0"}, "VPQ HVQP 0"},
                                             {{" VPQ_FunctionTest_HAL_VPQ_Initialize ",
                                               "Test Report file open fail!!!(you can ignore this)\n"},
                                              ""}}));
        s.SendLine("Q");
        EXPECT_EQ(s.Wait(), 0) << s.Unmatched();
        EXPECT_EQ(ReadFile(target), kept);
    }
}

TEST(ConsoleTerminal, EndOfInputQuitsAsQ) {
    TempRoot root;
    PtySession s;
    ASSERT_TRUE(s.StartWithoutTerminal({HVQP_HALPROBE_FAST, "--root", root.path()}));
    EXPECT_EQ(s.Wait(), 0);
    std::string out = s.Output();
    EXPECT_NE(out.find(Banner("MainMenu")), std::string::npos) << out;
    EXPECT_EQ(out.size() - out.rfind(kPrompt), std::string(kPrompt).size());  // ends at the first read
}

TEST(InputTerminal, AnswersTypeAheadAndKeys) {
    PtySession s;
    ASSERT_TRUE(s.Start({HVQP_INPUT_PROBE}));
    ASSERT_TRUE(Converse(s, {{{"Go on? <y/n> "}, "Y"}, {{"Unknown Input > Y\n"}, "   y and more"}, {{"yes_no=1\n"}, ""}}));

    // A whole line and the start of the next one typed before the question.
    ASSERT_TRUE(s.Expect("type ahead now\n"));
    s.Send("early\nab");
    ASSERT_TRUE(Converse(s, {{{"asking\n"}, "cd"},
                             {{"fgets_ex=0 [cd]\n"}, "12abc"},
                             {{"Unknown Input > 12abc", "number=-1 value=-7\n"}, "a"},  // hexadecimal ten is inside 1..10
                             {{"number=0 value=10\n", "int? "}, "abc"},
                             {{"int=0 0\n", "int? "}, "42"},
                             {{"int=1 42\n", "line? "}, "hello"},
                             {{"fgets_ex=0 [hello]\n", "idle=0\npress a key\n"}, ""}}));
    s.Send("k");  // no Enter
    ASSERT_TRUE(s.Expect("key=107\n"));

    ASSERT_TRUE(s.Expect("Again? <y/n> "));
    s.Send("\x04");  // end of input at the start of a line
    ASSERT_TRUE(s.Expect("yes_no=-1\n"));
    EXPECT_EQ(s.Wait(), 0);
}

// The program prints its question and blocks reading before the harness has
// read a byte of it: once WaitReading says it reads, the question is there.
TEST(PtyHarness, WaitReadingTakesInWhatWasPrintedBeforeTheRead) {
    PtySession s;
    ASSERT_TRUE(s.Start({HVQP_INPUT_PROBE, "number"}));
    int r = 0;
    for (int i = 0; i < PtySession::kWaitMs && (r = s.InRead()) == 0; ++i) usleep(1000);  // a bound for a hang
    if (r < 0) GTEST_SKIP() << "the kernel does not tell what a process waits in";
    ASSERT_EQ(r, 1);
    ASSERT_TRUE(s.WaitReading());
    EXPECT_EQ(s.Unmatched(), "number? ");
    s.Send("\x04");
    EXPECT_EQ(s.Wait(), 0);
    EXPECT_EQ(s.Output(), "number? got -1 -7\n");
}

// ------------------------------------------------------------ typed answers

namespace {

// One typed answer to a kind of question and what the program then prints,
// up to and including its next question. raw: sent as typed, no Enter added.
// atOnce: typed without waiting for the program to read (it polls instead).
struct Typed {
    std::string send;
    std::vector<std::string> shows;
    bool raw = false;
    bool atOnce = false;
};

size_t Results(const std::string& text) { return CountOf(text, "got ") + CountOf(text, "key="); }

// Sends each answer and waits for what it shows; no other result may come
// in between (a result of text left over from an earlier line).
::testing::AssertionResult Type(PtySession& s, const std::vector<Typed>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
        const size_t from = s.Output().size() - s.Unmatched().size();
        const std::string bytes = rows[i].raw ? rows[i].send : rows[i].send + "\n";
        if (rows[i].atOnce) s.Send(bytes);
        else s.Answer(bytes);
        if (::testing::AssertionResult r = ExpectAll(s, rows[i].shows); !r) return r << "\n(answer " << i << ")";
        const size_t to = s.Output().size() - s.Unmatched().size();
        std::string shown;
        for (const std::string& t : rows[i].shows) shown += t;
        const std::string got = s.Output().substr(from, to - from);
        if (Results(got) != Results(shown))
            return ::testing::AssertionFailure() << "answer " << i << " gave other results:\n" << got;
    }
    return ::testing::AssertionSuccess();
}

const std::string kLong(3000, '9');
const std::string kZeros(3000, '0');

}  // namespace

// Every kind of question against the answers a tester may type: an answer is
// one line, a number is read from its first word with range checks, the
// rest of the line is dropped (the "7" after each shows nothing was left),
// and end of input is reported.
TEST(InputTerminal, TypedAnswersFollowOneRule) {
    const std::string ctl = "\x01\x02\x1b[A";
    struct Kind {
        const char* kind;
        const char* first;  // its question
        std::vector<Typed> rows;
    } kinds[] = {
        {"number", "number? ",
         {{"1abc", {"got 1 1\n", "number? "}},
          {"7", {"got 1 7\n", "number? "}},
          {"0x10", {"got 1 0\n", "number? "}},
          {"7", {"got 1 7\n", "number? "}},
          {"1.5", {"got 1 1\n", "number? "}},
          {"-", {"got 0 -7\n", "number? "}},
          {"+", {"got 0 -7\n", "number? "}},
          {"7", {"got 1 7\n", "number? "}},
          {"12345678901234567890", {"got 0 -7\n", "number? "}},
          {"4294967297", {"got 0 -7\n", "number? "}},
          {"2147483648", {"got 0 -7\n", "number? "}},
          {"-2147483648", {"got 1 -2147483648\n", "number? "}},
          {kLong, {"got 0 -7\n", "number? "}},
          {"5" + std::string(2999, 'x'), {"got 1 5\n", "number? "}},
          // A long number is judged by its value, leading zeros and all.
          {"00000000000000000000000000000005", {"got 1 5\n", "number? "}},
          {"-" + kZeros + "2147483648", {"got 1 -2147483648\n", "number? "}},
          {"+" + kZeros + "12abc", {"got 1 12\n", "number? "}},
          {kZeros, {"got 1 0\n", "number? "}},
          {kZeros + "2147483648", {"got 0 -7\n", "number? "}},
          {"7", {"got 1 7\n", "number? "}},
          {ctl, {"got 0 -7\n", "number? "}},
          {"\n\n   42  and more", {"got 1 42\n", "number? "}},  // blank lines are no answer
          {"7", {"got 1 7\n", "number? "}},
          {"12\x04\x04", {"got 1 12\n", "number? got -1 -7\n"}, true}}},  // input ends inside the answer
        {"ask", "ask?\n",
         {{"-", {"ask?\n"}},
          {"x", {"ask?\n"}},
          {"4294967298", {"ask?\n"}},
          {kZeros + "4294967298", {"ask?\n"}},
          {ctl, {"ask?\n"}},
          {kZeros + "3", {"got 1 3\n", "ask?\n"}},
          {"2 3", {"got 1 2\n", "ask?\n"}},
          {"\x04", {"got 0 -7\n"}, true}}},
        {"menu", "choice? ",
         {{"3 4", {"got [3]\n", "choice? "}},
          {"7", {"got [7]\n", "choice? "}},
          {std::string(3000, 'a'), {"got [" + std::string(19, 'a') + "]\n", "choice? "}},
          {"7", {"got [7]\n", "choice? "}},
          {"\x04", {"got end\n"}, true}}},
        // The key loop starts after the line of its menu choice.
        {"key", "choice? ",
         {{"5", {"got [5]\n", "keys\n"}},
          {"b", {"key=98\n"}, true},
          {"q", {"key=113\n", "choice? "}, true},
          {"5 and more", {"got [5]\n", "keys\n"}},
          {"2", {"key=50\n"}, true},
          {"q", {"key=113\n", "choice? "}, true},
          {"\x04", {"got end\n"}, true}}},
        {"yesno", "ok? <y/n> ",
         {{"y and more", {"got 1\n", "ok? <y/n> "}},
          {"Y", {"Unknown Input > Y\n"}},
          {"n", {"got 0\n", "ok? <y/n> "}},
          {"y" + kLong, {"string length more than input buffer 20\n"}},
          {"n", {"got 0\n", "ok? <y/n> "}},
          {ctl, {"Unknown Input > "}},
          {"y", {"got 1\n", "ok? <y/n> "}},
          {"\x04", {"got -1\n"}, true}}},
        {"port", "port? ",
         {{"1abc", {"Unknown Input > 1abc", "got -1 -7\n", "port? "}},
          {"0x2", {"Unknown Input > 0x2", "got -1 -7\n", "port? "}},
          {"-", {"Unknown Input > -", "got -1 -7\n", "port? "}},
          {"4", {" invalid inout > 4", "got -1 -7\n", "port? "}},
          {"12345678901234567890", {"string length more than input buffer 20\n"}},
          {kLong, {"string length more than input buffer 20\n"}},
          {"2", {"got 0 2\n", "port? "}},
          {"\x04", {"got -1 -7\n"}, true}}},
    };
    for (const Kind& k : kinds) {
        PtySession s;
        ASSERT_TRUE(s.Start({HVQP_INPUT_PROBE, k.kind}));
        ASSERT_TRUE(s.Expect(k.first)) << k.kind;
        EXPECT_TRUE(Type(s, k.rows)) << k.kind;
        EXPECT_EQ(s.Wait(), 0) << k.kind << s.Unmatched();
    }
}

// Typed answers in the modules' own questions, on the real console against
// the stand-in library: what reached the library (its journal) is what was
// typed, and the text after a number starts nothing.
TEST(ConsoleTerminal, TypedAnswersReachTheModulesAsTyped) {
    const std::string kWindow = "Set Win Index\n0(Q5M_VIDEO_WID_0); 1(Q5M_VIDEO_WID_1);\n";
    const std::string kBlType =
        "set hal_bl_type\n0:HAL_BL_DIRECT_M, 1:HAL_BL_DIRECT_L, 2:HAL_BL_EDGE_LED, 3:HAL_BL_ALEF_LED, 4:HAL_BL_OLED\n";
    const std::string kIcType = "set hal_icType\n0:Not support Local dimming, 1:Use internal Local dimming block, 2:Use "
                                "external Local dimming IC\n";
    const std::string kSource = "Choose the vpqex src 0~24(exit if >=25):\n";
    const std::string kAgain = "VfeHdmiHVQPTestCase Get timinginfo again?, 0(YES) 1(No) 3(Close)\n";
    // The HDMI display test up to its question: port, region, two unblanks.
    const std::vector<Typed> kTiming2 = {
        {"1", {"SetInOutregion video wid:0(wid_0),1(wid_1)\n"}},
        {"0", {"set display size:0(1920x1080),1(3840x2160),2(960*540)\n"}},
        {"0", {"Blank Window 0(Win0), 1(Win1)\n"}},
        {"0", {"Blank Window 0(Win0), 1(Win1)\n"}},
        {"0", {"active.w:1920\n", kAgain}}};
    // Those, answered to go on, and what leaves the steady picture then: a
    // line that is no q first, which changes nothing.
    auto steady = [&](const std::vector<Typed>& leave) {
        std::vector<Typed> a = kTiming2;
        a.push_back({"0", {}});
        a.insert(a.end(), leave.begin(), leave.end());
        return a;
    };
    struct Row {
        const char* what;
        std::vector<MenuStep> path;  // from the main menu to the row
        std::string first;           // the row's first question
        std::vector<Typed> answers;  // each ends at the next question (the menu's prompt last)
        std::vector<std::string> calls;     // in the journal, in this order
        std::vector<std::string> notCalls;  // nowhere in the journal
        std::string notShown;               // nowhere in the output
        const char* report;                 // the leaf's verdict in the report
    } rows[] = {
        {"text after a number",
         {{{}, "3"}, {{}, "Vbe Function Test"}, {{"(VIDEO Mute)"}, "5"}},
         "Video Mute, 0(OFF); 1(ON)\n",
         {{"1abc", {kPrompt}},
          {"5", {"Video Mute, 0(OFF); 1(ON)\n"}},
          {"0x10", {kPrompt}},
          {"5", {"Video Mute, 0(OFF); 1(ON)\n"}},
          {"1.5", {kPrompt}},
          {"5", {"Video Mute, 0(OFF); 1(ON)\n"}},
          {"x", {"Video Mute, 0(OFF); 1(ON)\n"}},  // no number: asked again
          {"0", {kPrompt}}},
         {"Q5M_NHAL_VBE_DISP_SetMute(bOnOff=1)", "Q5M_NHAL_VBE_DISP_SetMute(bOnOff=0)",
          "Q5M_NHAL_VBE_DISP_SetMute(bOnOff=1)", "Q5M_NHAL_VBE_DISP_SetMute(bOnOff=0)"},
         {"Q5M_NHAL_VBE_DISP_Initialize"},
         "Panel Size",
         "PASS"},
        {"a lone sign keeps the value before it",
         {{{}, "3"}, {{}, "Vsc Function Test"}, {{"(Q5M_NHAL_VSC_SetInputRegion (34))"}, "34"}},
         "x=\n",
         {{"-", {"y=\n"}}, {"5", {"w=\n"}}, {"6", {"h=\n"}}, {"7", {kPrompt}}},
         {"Q5M_NHAL_VSC_SetInputRegion(wid=0, rect=rec:0000050006000700)"},
         {},
         "",
         "PASS"},
        {"the window is one question",
         {{{}, "3"}, {{}, "Vsc Function Test"}, {{"(Video Still on/off)"}, "6"}},
         kWindow,
         {{"1", {"bFreezeOn, 0(Off); 1(On)\n"}}, {"0", {kPrompt}}},
         {"Q5M_NHAL_VSC_SetWinFreeze(wid=1, bOnOff=0)"},
         {},
         "",
         "PASS"},
        {"numbers beyond the int range are refused",
         {{{}, "3"}, {{}, "VpqExt Function Test"}, {{"VPQEX_SetCurSource)"}, "63"}},
         kSource,
         {{"4294967297", {kSource}}, {"3", {kSource}}, {"25", {kPrompt}}},
         {"Q5M_NHAL_VPQEX_SetCurSource(source=0)", "Q5M_NHAL_VPQEX_SetCurSource(source=3)"},
         {"Q5M_NHAL_VPQEX_SetCurSource(source=1)"},
         "",
         "PASS"},
        {"the LED set-up asks again",
         {{{}, "3"}, {{}, "Vpq Function Test"}, {{"LED_Initialize)"}, "34"}},
         "set hal_inch (0~255)\n",
         {{"1", {"Set hal_inch=1\n", kBlType}},
          {"x", {kBlType}},
          {"4294967298", {kBlType}},
          {"2", {"Set hal_bl_type=2\n", "set hal_bar_type (0~255)\n"}},
          {"7", {"set hal_maker (0~255)\n"}},
          {"0", {kIcType}},
          {"4294967298", {kIcType}},
          {"1", {"Set hal_icType=1\n", "set hal_panel_type\n"}},
          {"0", {kPrompt}}},
         {"Q5M_NHAL_VPQ_LED_Initialize(config=rec:010207000100000000000000)"},
         {},
         "Set hal_bl_type=0",
         "PASS"},
        {"a key loop starts after the menu's line",
         {{{}, "3"}, {{}, "Vpq Function Test"}, {{"SetBlackLevel)"}, "18"}},
         "e=PVR_ATV, f=PVR_AV, Q/q to quit\n",
         {{"b", {"Enter Level\n"}, true}, {"2", {"e=PVR_ATV, f=PVR_AV, Q/q to quit\n"}, true}, {"q", {kPrompt}, true}},
         {"Q5M_NHAL_VPQ_SetBlackLevel(wId=0, pBlVal=hex:020b00, pValue=NULL)"},
         {"pBlVal=hex:32da00"},
         "",
         "PASS"},
        {"the cross-module suite's answers are lines too",
         {{{}, "5"},
          {{}, "Cross Module Test - Manual Test"},
          {{}, "Cross Module Test - playback"},
          {{"[Config] HVQP Log Level"}, "[Config] HVQP Log Level"}},
         "Please select [0]off (default) [1] level 1: ",
         {{"1 P", {"Current level: 1\n", kPrompt}},  // the P is no menu choice
          {"20", {"Please select [0]off (default) [1] level 1: "}},
          {"0", {"Current level: 0 (off)\n", kPrompt}}},
         {},
         {},
         "",
         "PASS"},
        {"a long number is read by its value",
         {{{}, "6"}, {{}, "Zlink Module Test"}, {{"(Test STC Tracking.)"}, "TestFunc_STC"}},
         "5 -> Exit\ninput:",
         {{"00000000000000000000000000000003", {"-----------Speed Reset-----------\n", "input:"}},
          {"0000000000000000000000000000000000000005", {kPrompt}}},
         {},
         {},
         "",
         "PASS"},
        {"a steady picture ends on q",
         {{{}, "3"}, {{}, "Vfe Hdmi Function Test"}, {{"(HDMI Display change timing_2)"}, "3"}},
         "Input port: 0(HDMI1); 1(HDMI2); 2(HDMI3); 3(HDMI4);\n",
         steady({{"1", {}, false, true}, {"q", {kPrompt}, false, true}}),
         {"Q5M_NHAL_VFE_HDMI_Connect(port=1)", "Q5M_NHAL_VFE_HDMI_Uninitialize()"},
         {},
         "",
         "PASS"},
        {"a steady picture ends at the end of input",
         {{{}, "3"}, {{}, "Vfe Hdmi Function Test"}, {{"(HDMI Display change timing_2)"}, "3"}},
         "Input port: 0(HDMI1); 1(HDMI2); 2(HDMI3); 3(HDMI4);\n",
         steady({{"3", {}, false, true},  // no question is asked: not Close
                 {"\x04", {"Test Report file generated at ", kPrompt}, true, true}}),
         {"Q5M_NHAL_VFE_HDMI_Connect(port=1)", "Q5M_NHAL_VFE_HDMI_Uninitialize()"},
         {},
         "",
         "FAIL"},
    };
    for (const Row& r : rows) {
        TempRoot root;
        const std::string journal = root.path() + "/journal.txt";
        UseStandin(root, journal);
        // The register file the clock test writes through the shell.
        mkdir((root.path() + "/sys").c_str(), 0755);
        mkdir((root.path() + "/sys/crt").c_str(), 0755);
        PtySession s;
        if (!StartConsoleAt(s, root, r.path) || !s.Expect(r.first)) {
            ADD_FAILURE() << r.what << ": not at its first question\n" << s.Output();
            continue;
        }
        EXPECT_TRUE(Type(s, r.answers)) << r.what;
        if (r.answers.back().send != "\x04") s.SendLine("Q");
        EXPECT_EQ(s.Wait(), 0) << r.what << s.Unmatched();

        const std::string calls = ReadFile(journal);
        size_t at = 0;
        for (const std::string& c : r.calls) {
            at = calls.find(c, at);
            if (at == std::string::npos) {
                ADD_FAILURE() << r.what << ": no " << c << " in\n" << calls;
                break;
            }
            ++at;
        }
        for (const std::string& c : r.notCalls) EXPECT_EQ(calls.find(c), std::string::npos) << r.what << ": " << c;
        if (!r.notShown.empty()) {
            EXPECT_EQ(s.Output().find(r.notShown), std::string::npos) << r.what;
        }
        std::string report;
        EXPECT_TRUE(root.OnlyReport(&report)) << r.what;
        EXPECT_NE(report.find(r.report), std::string::npos) << r.what << report;
    }
}
