// The report file and the centring and totals formats it is made of.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModuleCase.h"
#include "SmallDisk.h"
#include "TestCase.h"
#include "TestRoot.h"
#include "Util.h"

using hvqp_test::Printed;

namespace {

std::string Fill(char c, size_t n = 136) { return std::string(n, c); }
// Keeps the text at the left and adds blanks after it; PadRight does the reverse. Text already as
// wide as the field comes back uncut, so a long value widens the line.
std::string PadLeft(const std::string& s, size_t w) { return s.size() >= w ? s : s + Fill(' ', w - s.size()); }
std::string PadRight(const std::string& s, size_t w) { return s.size() >= w ? s : Fill(' ', w - s.size()) + s; }

// Binary mode keeps the byte count exact for the size checks. A file that cannot be opened reads
// as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// getline drops the newlines and yields no extra entry for a final one, so tests that care about
// the last newline check the raw text or its size.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    return lines;
}

// The totals line, field by field as the report defines it.
std::string Totals(int total, int pass, int fail) {
    // The widths add up to 136: 1 + 37 + 25 + 10 + 25 + 10 + 25 + 3. The FAIL label is padded
    // after its text, unlike the other two labels.
    return "-" + PadRight("Total TestCase : ", 37) + PadLeft(std::to_string(total), 25) +
           PadRight("PASS : ", 10) + PadLeft(std::to_string(pass), 25) + PadLeft("FAIL :  ", 10) +
           PadLeft(std::to_string(fail), 25) + PadRight("-", 3);
}

// Six lines of 136 characters plus newline, 822 bytes in all. The first line is dashes in the
// start-up box and '#' once a run has been written.
std::vector<std::string> Box(char first, int total, int pass, int fail) {
    std::string totalLine = Fill('-');
    // The 9-character title starts at 136/2 - 9/2 = 68 - 4 = 64.
    totalLine.replace(64, 9, " @TOTAL@ ");
    return {Fill(first), Fill('-'), totalLine, Fill('-'), Totals(total, pass, fail), Fill('-')};
}

// A run line, field by field as the report defines it.
std::string RunLine(const std::string& parent, const std::string& id, const std::string& name,
                    const std::string& desc, const std::string& verdict) {
    // With no field overflowing, the line is 118 characters long. The id comes in ready made as
    // three digits, such as "007".
    return "# TestCase: " + PadLeft(parent, 25) + " " + id + "." + PadLeft(name, 25) + "(" + PadLeft(desc, 30) +
           ") " + PadRight(verdict, 10) + PadRight("#", 8);
}

int Pass(char*) { return 0; }
int Fail(char*) { return 1; }
int Five(char*) { return 5; }

class ReportFile : public testing::Test {
protected:
    void SetUp() override {
        // The counters are globals shared by the tests, so they go back to zero before printReport
        // writes the box that shows them.
        gTotalCount = gPassCount = gFailCount = 0;
        Printed([] { printReport(); });
        path = Util::GetTestReportPath();
    }
    std::string path;
};

}  // namespace

TEST(FormatString, CentresAtHalfLineMinusHalfText) {
    for (size_t n : {0u, 1u, 9u, 10u, 136u}) {
        for (const char* text : {"", "a", "ab", " @TOTAL@ ", "0123456789"}) {
            size_t m = strlen(text);
            // Text longer than a non-empty buffer is not tried. With n = 0 there is no line to
            // centre in, and the text is expected to be copied whole, which is why the buffer has
            // room for n + m + 1.
            if (m > n && n > 0) continue;
            std::vector<char> buf(n + m + 1, '\0');
            memset(buf.data(), '*', n);
            char* r = Util::FormatString(text, buf.data());
            EXPECT_EQ(r, buf.data());
            std::string expect = Fill('*', n);
            // Both halves round down separately: n = 9 and m = 2 give 4 - 1 = 3. Computing (n - m)
            // / 2 would differ for some pairs, such as n = 10 and m = 9, where this gives 1 and
            // that gives 0.
            size_t at = n > 0 ? n / 2 - m / 2 : 0;
            if (n == 0) expect = text;
            else expect.replace(at, m, text);
            EXPECT_EQ(std::string(buf.data()), expect) << "n=" << n << " text=" << text;
        }
    }
}

TEST(ReportFormat, TotalsLineIsTheExampleAndAlways136Wide) {
    char line[300];
    hvqp::FormatTotalsLine(line, sizeof line, 0, 0, 0);
    // Spelled out blank by blank rather than through Totals, so a mistake in that helper cannot
    // hide here.
    std::string example = "-" + Fill(' ', 20) + "Total TestCase : " + "0" + Fill(' ', 24) + Fill(' ', 3) +
                          "PASS : " + "0" + Fill(' ', 24) + "FAIL :  " + Fill(' ', 2) + "0" +
                          Fill(' ', 24) + Fill(' ', 2) + "-";
    EXPECT_EQ(std::string(line), example);
    // The extreme int values take 10 and 11 characters, well inside their 25-wide fields, so the
    // line must stay 136 wide.
    hvqp::FormatTotalsLine(line, sizeof line, 2147483647, -2147483647 - 1, 12345);
    EXPECT_EQ(std::string(line), Totals(2147483647, -2147483647 - 1, 12345));
    EXPECT_EQ(strlen(line), 136u);
}

TEST_F(ReportFile, StartUpWritesHeaderAndEmptyBox) {
    std::string text = ReadFile(path);
    // 11 lines of 137 bytes: 685 for the five header lines and 822 for the box.
    EXPECT_EQ(text.size(), 1507u);
    std::string title = Fill('#', 58) + " THAL1.1 Test Report " + Fill('#', 57);
    std::vector<std::string> expect = {Fill('#'), Fill('#'), title, Fill('#'), Fill('#')};
    for (const std::string& l : Box('-', 0, 0, 0)) expect.push_back(l);
    EXPECT_EQ(Lines(text), expect);
    EXPECT_EQ(text.back(), '\n');
    // The name is the local time's month, day, hour, minute and second.
    std::string name = path.substr(path.rfind('/') + 1);
    EXPECT_EQ(path.substr(0, path.size() - name.size()), hvqp_test::TestRootPath() + "/tmp/var/log/");
    // Five two-digit fields and four underscores make 14 characters, and ".txt" makes 18.
    ASSERT_EQ(name.size(), 18u);
    for (size_t i : {2u, 5u, 8u, 11u}) EXPECT_EQ(name[i], '_');
    EXPECT_EQ(name.substr(14), ".txt");
}

TEST_F(ReportFile, RunsAddOneLineEachAndRewriteTheBox) {
    ST_THAL_TEST_CASE_T rows[] = {
        {7, "pass_case", "passes", Pass, 1},
        {12, "fail_case", "fails", Fail, 1},
        {3, "odd_case", "returns five", Five, 1},
        {4, "separator", "", nullptr, 1},
    };
    ModuleCase parent("UTGal Function Test", "gal");
    std::vector<TestCase*> leaves;
    for (auto& r : rows) {
        leaves.push_back(new TestCase(&r));
        parent.add(leaves.back());
    }
    std::string out = Printed([&] {
        EXPECT_EQ(leaves[0]->Run(), 0);
        EXPECT_EQ(leaves[1]->Run(), 1);
        EXPECT_EQ(leaves[2]->Run(), 5);
        EXPECT_EQ(leaves[3]->Run(), 1);
    });
    // The total exceeds passes plus failures by one, because a result other than 0 or 1 is
    // reported as UNKNOWN and raises the total alone.
    EXPECT_EQ(gTotalCount, 3);
    EXPECT_EQ(gPassCount, 1);
    EXPECT_EQ(gFailCount, 1);
    EXPECT_NE(out.find("\x1b[1;32mTest Report file generated at " + path + "\n"), std::string::npos);

    auto runLine = [](const std::string& id, const std::string& name, const std::string& desc,
                      const std::string& verdict) { return RunLine("UTGal Function Test", id, name, desc, verdict); };
    std::vector<std::string> lines = Lines(ReadFile(path));
    // Run lines go in between the header and the box, so there is still just one box, at the end
    // of the file.
    ASSERT_EQ(lines.size(), 5u + 3u + 6u);
    EXPECT_EQ(lines[5], runLine("007", "pass_case", "passes", "PASS"));
    EXPECT_EQ(lines[6], runLine("012", "fail_case", "fails", "FAIL"));
    EXPECT_EQ(lines[7], runLine("003", "odd_case", "returns five", "UNKNOWN"));
    std::vector<std::string> box(lines.begin() + 8, lines.end());
    EXPECT_EQ(box, Box('#', 3, 1, 1));
    std::string text = ReadFile(path);
    // The 3 stands for the newlines of the three run lines, which Lines has stripped.
    EXPECT_EQ(text.size(), 685u + lines[5].size() + lines[6].size() + lines[7].size() + 3u + 822u);
    for (TestCase* t : leaves) delete t;
}

TEST_F(ReportFile, LongTextsWidenTheLineWithinItsBound) {
    std::string longParent(60, 'p');
    ST_THAL_TEST_CASE_T row = {1, "", "", Pass, 1};
    // The last byte stays zero from the initialiser, so each text fills its array and is still
    // terminated.
    memset(row.name, 'n', sizeof row.name - 1);
    memset(row.description, 'd', sizeof row.description - 1);
    ModuleCase parent(longParent.c_str(), "");
    TestCase* leaf = new TestCase(&row);
    parent.add(leaf);
    Printed([&] { leaf->Run(); });
    std::vector<std::string> lines = Lines(ReadFile(path));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[5].size(), 384u);  // cut at the line buffer, never past it
    // The 60-character parent name overruns its 25-wide field uncut; 12 is the length of the "#
    // TestCase: " prefix.
    EXPECT_EQ(lines[5].substr(0, 12 + 60), "# TestCase: " + longParent);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()), Box('#', 1, 1, 0));
    delete leaf;
}

TEST_F(ReportFile, FileCutBelowTheBoxIsLeftAlone) {
    // 100 bytes is less than the 822 of a box, so there is no box to step back over. The run must
    // report the failure, change nothing in the file and still count its result.
    ASSERT_EQ(truncate(path.c_str(), 100), 0);
    std::string before = ReadFile(path);
    ST_THAL_TEST_CASE_T row = {1, "x", "y", Fail, 1};
    ModuleCase parent("p", "");
    TestCase* leaf = new TestCase(&row);
    parent.add(leaf);
    std::string out = Printed([&] { leaf->Run(); });
    EXPECT_EQ(out, "write fail!\n\x1b[1;32mTest Report file generated at " + path + "\n");
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(gFailCount, 1);
    // With the file gone, a run does not create it anew; it prints the open failure and the
    // counter still moves.
    unlink(path.c_str());
    out = Printed([&] { leaf->Run(); });
    EXPECT_EQ(out, "Test Report file open fail!!!(you can ignore this)\n");
    EXPECT_EQ(gFailCount, 2);
    delete leaf;
}

// A full disk (a 16 KiB file system that another file fills): a run whose
// line no longer fits leaves the file as it was before that run, whole; once
// space is back, the next runs leave the 5 header lines, one whole line per
// written run and one whole box that counts every run.
TEST_F(ReportFile, AFullDiskLeavesTheReportWholeAndItGoesOnOnceSpaceIsBack) {
    const std::string dir = path.substr(0, path.rfind('/'));
    hvqp_test::SmallDisk disk(dir, 16 * 1024);
    if (!disk.Ready()) GTEST_SKIP() << disk.Why();
    // Writes the header and empty box again, now on the small disk. The path from SetUp stays in
    // use, so this call must keep the same file name.
    Printed([] { printReport(); });
    const std::string filler = dir + "/filler";
    FILE* f = fopen(filler.c_str(), "w");
    ASSERT_NE(f, nullptr);
    const std::string block(4096, 'f');
    // Flushing after each block makes a full disk show up here, rather than leaving data waiting
    // in the stdio buffer.
    while (fwrite(block.data(), 1, block.size(), f) == block.size() && fflush(f) == 0) {
    }
    fclose(f);

    ST_THAL_TEST_CASE_T row = {9, "full_disk", "fills it", Pass, 1};
    ModuleCase parent("p", "");
    TestCase* leaf = new TestCase(&row);
    parent.add(leaf);
    const std::string line = RunLine("p", "009", "full_disk", "fills it", "PASS");
    std::string title = Fill('#', 58) + " THAL1.1 Test Report " + Fill('#', 57);
    // Builds the expected file from the number of run lines and, separately, the total in the box,
    // since the two part ways once runs go unwritten.
    auto whole = [&](size_t lines, int total) {
        std::vector<std::string> expect = {Fill('#'), Fill('#'), title, Fill('#'), Fill('#')};
        expect.insert(expect.end(), lines, line);
        for (const std::string& l : Box('#', total, total, 0)) expect.push_back(l);
        return expect;
    };
    // Runs until one does not add its line, then a few more while the disk
    // is full.
    size_t written = 0;
    // The break skips the increment, so written leaves out the run that failed while gTotalCount
    // includes it. If all 5000 runs fitted, the two would be equal and the check below would stop
    // the test.
    for (int runs = 0; runs < 5000; ++runs, ++written) {
        const size_t before = ReadFile(path).size();
        Printed([&] { leaf->Run(); });
        if (ReadFile(path).size() != before + line.size() + 1) break;
    }
    ASSERT_LT(written, size_t(gTotalCount)) << "the disk never filled";
    ASSERT_GT(written, 0u);
    for (int i = 0; i < 8; ++i) Printed([&] { leaf->Run(); });
    // The box still shows the total of the last run that was written, not gTotalCount, which has
    // moved on.
    EXPECT_EQ(Lines(ReadFile(path)), whole(written, int(written)));

    ASSERT_EQ(unlink(filler.c_str()), 0);
    for (int i = 0; i < 5; ++i) Printed([&] { leaf->Run(); });
    const std::string text = ReadFile(path);
    // Lost lines are not made up, but their runs are counted. With 20 written at first, 1 + 8 lost
    // and 5 more written, 25 lines stand above a total of 34.
    EXPECT_EQ(Lines(text), whole(written + 5, gTotalCount));
    EXPECT_EQ(text.size(), 685u + (written + 5) * (line.size() + 1) + 822u);
    delete leaf;
}

TEST_F(ReportFile, OperatorConfirmsAPass) {
    // The last field is 0 here, which makes a passing run ask the operator; the rows with 1 in the
    // other tests run without a question.
    ST_THAL_TEST_CASE_T rows[] = {{1, "manual", "", Pass, 0}, {2, "manual_fail", "", Fail, 0}};
    ModuleCase parent("p", "");
    TestCase* confirm = new TestCase(&rows[0]);
    TestCase* failing = new TestCase(&rows[1]);
    parent.add(confirm);
    parent.add(failing);
    std::string file = hvqp_test::TestRootPath() + "/answers";
    FILE* f = fopen(file.c_str(), "w");
    // One answer for each of the first three runs: "y" keeps the PASS, "N" turns it into a FAIL,
    // and "maybe", being neither, leaves the PASS.
    fputs("y\nN\nmaybe", f);
    fclose(f);
    ASSERT_TRUE(freopen(file.c_str(), "r", stdin));
    std::vector<int> results;
    std::string out = Printed([&] {
        for (int i = 0; i < 3; ++i) results.push_back(confirm->Run());
        results.push_back(failing->Run());  // a FAIL is not asked about
        results.push_back(confirm->Run());  // end of input: the PASS stands
    });
    EXPECT_EQ(results, (std::vector<int>{0, 1, 0, 1, 0}));
    EXPECT_NE(out.find("\x1b[0;32;32mmanual has been executed \n\x1b[0;32;32mPlease check the result PASS or "
                       "FAIL by 'Y' or 'N' \x1b[1;37m"),
              std::string::npos);
    // Counted after the answer: the passes are the runs answered "y" and "maybe" and the one at
    // end of input; the failures are the "N" and the failing case.
    EXPECT_EQ(gPassCount, 3);
    EXPECT_EQ(gFailCount, 2);
    delete confirm;
    delete failing;
}
