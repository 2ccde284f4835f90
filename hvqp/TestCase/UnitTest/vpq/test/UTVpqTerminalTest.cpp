// The picture-quality unit tests run as the operator runs them: the module's
// "Auto Run Unit Test by Module" entry over a terminal, then the report file.
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PtyHarness.h"
#include "UTVpqLabels.h"

using namespace hvqp_test;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
}

std::string Padded(const std::string& s, size_t width, bool left) {
    if (s.size() >= width) return s;
    return left ? s + std::string(width - s.size(), ' ') : std::string(width - s.size(), ' ') + s;
}

}  // namespace

TEST(UTVpqTerminal, AutoRunPassesEveryRowIntoTheReport) {
    TempRoot root;
    std::string journal = root.path() + "/journal";
    UseStandin(root, journal);
    PtySession s;
    ASSERT_TRUE(StartConsoleAt(s, root, {{{}, "4"}, {{}, "1"}, {{}, ""}}));  // Unit Test, Auto Unit Test
    // Its entries share one name; the module each runs is its description.
    std::string entry = MenuNumberOf(s.Output(), "(UTVpq Function Test)");
    ASSERT_FALSE(entry.empty()) << s.Output();
    s.SendLine(entry);
    ASSERT_TRUE(s.Expect("UTVpqTestCase.cpp,UTVpq_NHAL_VPQEX_GetDataAccess ,")) << s.Unmatched();
    ASSERT_TRUE(s.Expect("Null Pointer Check : name = NULL\n"));
    ASSERT_TRUE(s.Expect(kPrompt)) << s.Unmatched();  // back at "Auto Unit Test"
    s.SendLine("Q");
    EXPECT_EQ(s.Wait(), 0) << s.Unmatched();
    EXPECT_EQ(s.Output().find("Please check the result"), std::string::npos);

    std::vector<std::string> files = root.ReportFiles();
    ASSERT_EQ(files.size(), 1u);
    std::string path = root.path() + "/tmp/var/log/" + files[0];
    std::vector<std::string> lines = Lines(ReadFile(path));
    // Header (5 lines of '#'), the run lines, a line of '#', the box of 5.
    ASSERT_EQ(lines.size(), 5u + 245u + 1u + 5u);
    size_t expectedSize = 11 * 137;
    for (int row = 0; row < 245; ++row) {
        std::string label = utvpq_test::kLabels[row];
        char id[8];
        snprintf(id, sizeof id, "%03d", row);
        std::string line = "# TestCase: " + Padded("UTVpq Function Test", 25, true) + " " + id + "." +
                           Padded("UTVpq Test " + std::to_string(row), 25, true) + "(" + Padded(label, 30, true) +
                           ") " + Padded("PASS", 10, false) + Padded("#", 8, false);
        EXPECT_EQ(lines[5 + row], line) << row;
        expectedSize += line.size() + 1;
    }
    EXPECT_EQ(lines[250], std::string(136, '#'));
    std::string totals = "-" + Padded("Total TestCase : ", 37, false) + Padded("245", 25, true) +
                         Padded("PASS : ", 10, false) + Padded("245", 25, true) + Padded("FAIL :  ", 10, true) +
                         Padded("0", 25, true) + Padded("-", 3, false);
    EXPECT_EQ(lines[254], totals);
    EXPECT_EQ(lines[255], std::string(136, '-'));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(size_t(st.st_size), expectedSize);

    // The console's calls reached the library: the first and the last row's.
    std::string calls = ReadFile(journal);
    EXPECT_NE(calls.find("Q5M_NHAL_VPQEX_Init() = 0"), std::string::npos);
    EXPECT_NE(calls.find("Q5M_NHAL_VPQEX_GetDataAccess(pData=NULL) = -1, null refused"), std::string::npos);
    unsetenv("Q5M_STANDIN_ROOT");
    unsetenv("Q5M_STANDIN_JOURNAL");
}
