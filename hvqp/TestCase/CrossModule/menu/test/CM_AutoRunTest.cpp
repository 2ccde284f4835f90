// Case-list parsing, the round-report send rule, and customized runs in the
// recording shell (no player: every run fails before playing).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "CM_DataModel.h"
#include "CM_Delivery.h"
#include "CM_Sandbox.h"
#include "CM_Settings.h"
#include "CM_TestCaseList.h"
#include "CMplaybackTestCase.h"
#include "TestText.h"

namespace {

using hvqp_test::CountOf;

using T = CMplaybackTestCase;

// With a list size of 13 the valid positions are 1 to 12, so "12" passes and "13" and "0" each
// cost a warning. An entry counts for at most two digits: "1,123" gives 1 and 12 without a
// warning, and "3abc" gives 3. Empty entries, as in ",3" or "1,,2", are warned about like bad
// ones.
TEST(CMCaseList, ParsedFromTheLeftWithOutOfRangeEntriesSkipped) {
  CM_Sandbox box;
  const struct {
    const char* text;
    std::vector<int> positions;
    int warnings;
  } rows[] = {
      {"1,2,6", {1, 2, 6}, 0},  {"2,2", {2, 2}, 0},     {"1,12", {1, 12}, 0}, {",3", {3}, 1},
      {"1,123", {1, 12}, 0},    {"13,1", {1}, 1},       {"0", {}, 1},         {"x,4", {4}, 1},
      {"3abc,5", {3, 5}, 0},    {"-1,2", {2}, 1},       {"12", {12}, 0},      {"1,,2", {1, 2}, 1},
  };
  for (const auto& r : rows) {
    // Reading the console drops what earlier rows printed, so the count below covers this row
    // alone.
    box.Console();
    EXPECT_EQ(CM_Parse_Case_List(r.text, 13), r.positions) << r.text;
    EXPECT_EQ(CountOf(box.Console(), "Warming: test case index out of range: "), size_t(r.warnings)) << r.text;
  }
}

// The rule written out as the rounds that are sent.
std::set<int> SentRounds(int total, int combo, int failingRound) {
  // Rounds start at 1, so a failingRound of 0 matches none and stands for a run in which every
  // round passes. The failing round gets result 4, the others 0.
  std::set<int> s;
  for (int r = 1; r <= total; ++r)
    if (CM_Round_Report_Is_Sent(r, r == failingRound ? 4 : 0, combo, total)) s.insert(r);
  return s;
}

// For 120 rounds with a combo count of 3, rounds 1 to 3 go out, then every tenth up to 50, then
// 100, and 120 as the last. A failure in round 77 adds just that round. The 1000-round case shows
// the steps widening: tens up to 50, fifties up to 300, hundreds after that.
TEST(CMRoundReport, SentRoundsFollowTheRule) {
  EXPECT_EQ(SentRounds(3, 3, 0), (std::set<int>{1, 2, 3}));
  EXPECT_EQ(SentRounds(120, 3, 0), (std::set<int>{1, 2, 3, 10, 20, 30, 40, 50, 100, 120}));
  EXPECT_EQ(SentRounds(120, 3, 77), (std::set<int>{1, 2, 3, 10, 20, 30, 40, 50, 77, 100, 120}));
  std::set<int> big = SentRounds(1000, 0, 0);
  std::set<int> ref = {10, 20, 30, 40, 50, 100, 150, 200, 250, 300, 400, 500, 600, 700, 800, 900, 1000};
  EXPECT_EQ(big, ref);
  // Menu run before any customized run: round 0 is within the combo count.
  EXPECT_TRUE(CM_Round_Report_Is_Sent(0, 0, 3, 0));
}

class CMCustomized : public CMSandboxTest {
 protected:
  // The server address and the report target are globals, so they are set before each test and no
  // value carries over from an earlier one.
  void SetUp() override {
    box.StartAndroid();
    box.MakeDir(gReportPath);  // made by the environment set-up
    gTftpServerIp = "-";
    Set_Report_Send_To(SEND_REPORT_USB);
  }
  // The answers are queued before the item runs, because it reads its prompts from them: first the
  // case list, then the round count.
  int Run(int (*item)(char*), const std::string& answers) {
    box.Answer(answers);
    box.shell.Clear();
    char scratch[300] = {};
    return item(scratch);
  }
};

// The item returns 0 although every case fails, since failures go into the history and not the
// return value. Two cases over three rounds make six FAIL entries, and the overview of failures
// names each round twice. Positions 1 and 2 appear as cases 101 and 102.
TEST_F(CMCustomized, FailedRunsAreRecordedAsFailWithoutVerification) {
  EXPECT_EQ(Run(T::CMplaybackTest_AutoTest_Customized, "1,2\n3"), 0);
  const std::string out = box.Console();
  EXPECT_EQ(CountOf(out, "Cross Module Playback Auto Test ["), 3u);
  EXPECT_NE(out.find("Cross Module Playback Auto Test [3 of 3]  for 101 102 "), std::string::npos);
  EXPECT_EQ(CountOf(out, "[CrossModule][Executing item: CMplayback_Verify_All]"), 0u);
  EXPECT_EQ(Get_Customized_TestCase_List(), "1,2");
  EXPECT_EQ(gAutoRunActive, 0);
  const std::string hist = box.Read(box.H("CustomizedAutoTestHistory.txt"));
  EXPECT_EQ(hist.rfind("Auto Test History of Test Result List:\n", 0), 0u) << hist;
  EXPECT_EQ(CountOf(hist, "FAIL!"), 6u) << hist;
  const std::string fails = box.Read(box.H("CustomizedAutoTestHistory-OverviewOfFail.txt"));
  for (const char* r : {"[Round 1]", "[Round 2]", "[Round 3]"}) EXPECT_EQ(CountOf(fails, r), 2u) << r;
  // Each round reported as failed, written under its name and copied to the last one.
  EXPECT_EQ(CountOf(out, "This Round done. report:" + gReportPath), 3u);
  EXPECT_EQ(CountOf(out, "was not written whole"), 0u);
  // Three rounds are reported, but only one file may carry the final-round tag.
  size_t last = 0;
  for (const auto& e : std::filesystem::directory_iterator(gReportPath)) {
    last += e.path().filename().string().find("[THE-FINAL-ROUND]") != std::string::npos;
  }
  EXPECT_EQ(last, 1u);
}

// A count that is zero, negative or not a number runs nothing, yet the history file is still
// written with its heading alone.
TEST_F(CMCustomized, RoundCountBelowOneRunsNoRound) {
  for (const char* count : {"0", "-4", "x"}) {
    EXPECT_EQ(Run(T::CMplaybackTest_AutoTest_Customized, std::string("1 ") + count), 0);
    const std::string out = box.Console();
    EXPECT_EQ(CountOf(out, "Executing item: CMplaybackTest_AutoTest_All"), 0u) << count;
    EXPECT_EQ(box.Read(box.H("CustomizedAutoTestHistory.txt")), "Auto Test History of Test Result List:\n");
  }
}

// Position 99 is out of range, which leaves the selection empty, and both run flags must read 0
// after the early exit. The parser rejects 0 as a position, but at this prompt it selects the
// stored list: "3,3" runs case 201 twice and stays stored unchanged.
TEST_F(CMCustomized, EmptySelectionLeavesAndZeroTakesTheLastList) {
  EXPECT_EQ(Run(T::CMplaybackTest_AutoTest_Customized, "99"), 0);
  EXPECT_NE(box.Console().find("No test case has been select, exit this function"), std::string::npos);
  EXPECT_EQ(gAutoRunActive, 0);
  EXPECT_EQ(gCustomizedRunActive, 0);
  Set_Customized_TestCase_List("3,3");
  EXPECT_EQ(Run(T::CMplaybackTest_AutoTest_Customized, "0\n1"), 0);
  EXPECT_NE(box.Console().find("Auto Test will run [201 201 ]"), std::string::npos);
  EXPECT_EQ(Get_Customized_TestCase_List(), "3,3");
}

// A round's last-round copy that could not be made (a full disk) is not sent.
TEST_F(CMCustomized, ALastRoundCopyNotMadeIsNotSent) {
  // The full name is spelled out, so this test depends on the sandbox clock giving the stamp
  // 0203_040506.
  const std::string last = gReportPath + "0203_040506-[THE-FINAL-ROUND]-[Playback]-[AutoRun-1-test-Overview].txt";
  // Its name cannot be taken: a directory, not empty, stands there.
  box.MakeDir(last + "/x");
  EXPECT_EQ(Run(T::CMplaybackTest_AutoTest_Customized, "1\n1"), 0);
  const std::string out = box.Console();
  EXPECT_NE(out.find("ERROR: report " + last + " was not written whole, not delivered"), std::string::npos) << out;
  EXPECT_EQ(out.find("Send \x1b[1;37m'0203_040506-[THE-FINAL-ROUND]"), std::string::npos) << out;
  EXPECT_TRUE(box.Exists(last + "/x"));
}

// The combo brings its own list and count, so it gets no answers and must not prompt. Its flag is
// a global and has to be back at 0 afterwards, or later runs would still count as combo runs.
TEST_F(CMCustomized, ComboRunsCasesOneAndTwoThreeTimesWithoutAPrompt) {
  EXPECT_EQ(Run(T::CMplaybackTest_AutoTest_RdTestCombo_Ossar3DemoBaord, ""), 0);
  const std::string out = box.Console();
  EXPECT_NE(out.find("RD Test Combo  [list]1,2    [count]3"), std::string::npos);
  EXPECT_EQ(CountOf(out, "Please input test case number"), 0u);
  EXPECT_EQ(CountOf(out, "How many times"), 0u);
  EXPECT_EQ(CountOf(out, "Executing item: CMplaybackTest_AutoTest_All"), 3u);
  EXPECT_EQ(gRdComboActive, 0);
}

}  // namespace
