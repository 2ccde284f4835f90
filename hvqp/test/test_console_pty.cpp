// The real console and the input layer, driven through a terminal.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "PtyHarness.h"

using hvqp_test::PtySession;
using hvqp_test::TempRoot;

namespace {

// The centred banner line of a menu, as the operator sees it.
std::string Banner(const std::string& name) {
    std::string line(136, '*');
    line.replace(68 - name.size() / 2, name.size(), name);
    return line;
}

const char* kPrompt = "Please enter a choice : ";

}  // namespace

TEST(ConsoleTerminal, MenusNavigateAndQuit) {
    TempRoot root;
    PtySession s;
    ASSERT_TRUE(s.Start({HVQP_HALPROBE_FAST, "--root", root.path()}));
    ASSERT_TRUE(s.Expect("Test Report file path : " + root.path() + "/tmp/var/log/")) << s.Output();
    ASSERT_TRUE(s.Expect("length136\n"));
    ASSERT_TRUE(s.Expect(Banner(" halprobe ") + "\n"));
    ASSERT_TRUE(s.Expect(Banner("MainMenu") + "\n"));
    ASSERT_TRUE(s.Expect("0 .HAL Driver Manual Test         (Here is HAL driver test)\n"));
    ASSERT_TRUE(s.Expect("6 .JX4X Related Module Test       (Here is JX4X Related Module Test)\n"));
    ASSERT_TRUE(s.Expect(kPrompt));

    // An empty section: its banner, then straight the PREVIOUS and Quit lines.
    s.SendLine("1");
    ASSERT_TRUE(s.Expect(Banner("Media Play Manual Test") + "\n" + std::string(136, '*') + "\n\n\n" +
                         "P.PREVIOUS            \nQ.Quit                \n"));
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine("P");
    ASSERT_TRUE(s.Expect(Banner("MainMenu")));
    ASSERT_TRUE(s.Expect(kPrompt));

    s.SendLine("4");
    ASSERT_TRUE(s.Expect(Banner("Unit Test")));
    ASSERT_TRUE(s.Expect("1 .Auto Unit Test"));
    ASSERT_TRUE(s.Expect(kPrompt));
    for (const char* stay : {"-1", "2"}) {
        s.SendLine(stay);
        ASSERT_TRUE(s.Expect(Banner("Unit Test"))) << stay;
        ASSERT_TRUE(s.Expect(kPrompt));
    }
    s.SendLine("x");  // not a number: entry 0
    ASSERT_TRUE(s.Expect(Banner("Manual Unit Test")));
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine("P");
    ASSERT_TRUE(s.Expect(Banner("Unit Test")));
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine("P");
    ASSERT_TRUE(s.Expect(Banner("MainMenu")));
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine("P");  // the main menu has no parent: it stays
    ASSERT_TRUE(s.Expect(Banner("MainMenu")));
    ASSERT_TRUE(s.Expect(kPrompt));
    s.SendLine("Q");
    EXPECT_EQ(s.Wait(), 0) << s.Unmatched();

    std::vector<std::string> files = root.ReportFiles();
    ASSERT_EQ(files.size(), 1u);
    struct stat st;
    ASSERT_EQ(stat((root.path() + "/tmp/var/log/" + files[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1507);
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
    ASSERT_TRUE(s.Expect("Go on? <y/n> "));
    s.SendLine("Y");
    ASSERT_TRUE(s.Expect("Unknown Input > Y\n"));
    s.SendLine("   y and more");
    ASSERT_TRUE(s.Expect("yes_no=1\n"));

    // A whole line and the start of the next one typed before the question.
    ASSERT_TRUE(s.Expect("type ahead now\n"));
    s.Send("early\nab");
    ASSERT_TRUE(s.Expect("asking\n"));
    s.SendLine("cd");
    ASSERT_TRUE(s.Expect("fgets_ex=0 [cd]\n"));

    s.SendLine("12abc");
    ASSERT_TRUE(s.Expect("Unknown Input > 12abc"));
    ASSERT_TRUE(s.Expect("number=-1 value=-7\n"));
    s.SendLine("a");  // hexadecimal ten is inside 1..10
    ASSERT_TRUE(s.Expect("number=0 value=10\n"));

    ASSERT_TRUE(s.Expect("int? "));
    s.SendLine("abc");
    ASSERT_TRUE(s.Expect("int=0 0\n"));
    ASSERT_TRUE(s.Expect("int? "));
    s.SendLine("42");
    ASSERT_TRUE(s.Expect("int=1 42\n"));
    ASSERT_TRUE(s.Expect("line? "));
    s.SendLine("hello");
    ASSERT_TRUE(s.Expect("fgets_ex=0 [hello]\n"));

    ASSERT_TRUE(s.Expect("idle=0\npress a key\n"));
    s.Send("k");  // no Enter
    ASSERT_TRUE(s.Expect("key=107\n"));

    ASSERT_TRUE(s.Expect("Again? <y/n> "));
    s.Send("\x04");  // end of input at the start of a line
    ASSERT_TRUE(s.Expect("yes_no=-1\n"));
    EXPECT_EQ(s.Wait(), 0);
}
