// The real console and the input layer, driven through a terminal.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PtyHarness.h"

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
