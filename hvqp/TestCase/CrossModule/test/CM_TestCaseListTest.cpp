// The test-case list, the current case and the names derived from a case.
#include <gtest/gtest.h>

#include <cstdio>

#include "CM_Sandbox.h"
#include "CM_Settings.h"
#include "CM_TestCaseList.h"

namespace {

// The list, the current case and the run state are globals, so a test sets the ones it relies on
// itself, after StartAndroid has run on the sandbox.
class CMCases : public CMSandboxTest {
 protected:
  void SetUp() override {
    box.StartAndroid();
  }
  std::string H(const std::string& rest) { return box.H(rest); }
};

// Each row pairs a global state with the exact name expected. An auto run adds the round in
// brackets, padded to the digits of the total: 7 of 20 gives [07], 5 of 100 gives [005]. Overview,
// package and final-round names carry no case-report tag, and the last two no verdict either, so
// their fail value must leave no trace. Type 7 is outside the handled kinds and leaves just the
// stamp and two dashes.
TEST_F(CMCases, ReportNames) {
  Init_TestCase_List();
  // Case reports and packages take 101 from here, while the AV-sync rows expect 501 although 101
  // stays current.
  Set_Current_TestCase(TESTCASE_101);
  // Differs from every row's stamp, so the final-round rows show that their name takes the first
  // round's time and not the current one.
  gFirstRoundTimestamp = "0101_000000";
  // Four entries are expected to read as AutoRun-3-test, one fewer than the list holds. Without an
  // auto run the final-round name takes the total instead, hence 12.
  gAutoRunCaseList.assign(4, gTestCaseList[0]);
  const struct {
    const char* stamp;
    bool autoRun;
    int round, total;
    REPORT_TYPE type;
    int fail;
    const char* name;
  } rows[] = {
      {"0203_040506", true, 7, 20, REPORT_CASE, 1, "0203_040506-[07]-[Playback]-101-[Report]-FAIL.txt"},
      {"0203_040506", false, 7, 20, REPORT_CASE, 0, "0203_040506-[Playback]-101-[Report]-PASS.txt"},
      {"-", false, 0, 0, REPORT_CASE, 0, "--[Playback]-101-[Report]-PASS.txt"},
      {"0203_040506", true, 5, 100, REPORT_AVSYNC, 1, "0203_040506-[005]-[Playback]-501-AVsync-FAIL.txt"},
      {"0203_040506", false, 5, 100, REPORT_AVSYNC, 0, "0203_040506-[Playback]-501-AVsync-PASS.txt"},
      {"0203_040506", true, 42, 100, REPORT_AUTORUN_OVERVIEW, 0,
       "0203_040506-[042]-[Playback]-[AutoRun-3-test-Overview]-PASS.txt"},
      {"0203_040506", false, 42, 100, REPORT_AUTORUN_OVERVIEW, 1, "0203_040506-[Playback]-[AutoTest-All]-FAIL.txt"},
      {"0203_040506", true, 5, 12, REPORT_FINAL_ROUND, 1,
       "0101_000000-[THE-FINAL-ROUND]-[Playback]-[AutoRun-3-test-Overview].txt"},
      {"0203_040506", false, 5, 12, REPORT_FINAL_ROUND, 0,
       "0101_000000-[THE-FINAL-ROUND]-[Playback]-[AutoRun-12-test-Overview].txt"},
      {"0203_040506", true, 5, 9, REPORT_PACKAGE, 1, "0203_040506-[5]-[Playback]-101.tgz"},
      {"0203_040506", false, 5, 9, REPORT_PACKAGE, 0, "0203_040506-[Playback]-101.tgz"},
      {"0203_040506", false, 0, 0, static_cast<REPORT_TYPE>(7), 0, "0203_040506--"},
  };
  // Get_Report_Name is passed only the type and the verdict and reads the rest from these globals,
  // so all four are set again for each row.
  for (const auto& r : rows) {
    gTestTimestamp = r.stamp;
    gAutoRunActive = r.autoRun;
    gRoundNo = r.round;
    gTotalRounds = r.total;
    EXPECT_EQ(Get_Report_Name(r.type, r.fail), r.name);
  }
}

// The width is a minimum and stops at three digits. Round 7 of 1000 is still 007, and round 120 of
// 10 is printed whole, because padding never cuts a number that outgrows its total.
TEST_F(CMCases, RoundPaddingFollowsTheDigitsOfTheRoundCount) {
  Init_TestCase_List();
  gTestTimestamp = "0203_040506";
  gAutoRunActive = 1;
  for (int total : {1, 9, 10, 12, 99, 100, 250, 1000}) {
    const int width = total >= 100 ? 3 : total >= 10 ? 2 : 1;
    for (int round = 0; round <= 120; ++round) {
      gRoundNo = round;
      gTotalRounds = total;
      char ref[16];
      std::snprintf(ref, sizeof ref, "%0*d", width, round);
      EXPECT_EQ(Get_Report_Name(REPORT_PACKAGE, 0), "0203_040506-[" + std::string(ref) + "]-[Playback]-101.tgz")
          << round << " of " << total;
    }
  }
}

// A case's file names join its number and name, then the module. Free-run mode moves the golden
// file into a subdirectory of its own and keeps the file name.
TEST_F(CMCases, GoldenAndBackupPaths) {
  Init_TestCase_List();
  ASSERT_EQ(gTestCaseList.size(), 13u);
  const CM_TestCase& c601 = gTestCaseList[9];
  EXPECT_EQ(c601.Get_TestCase_Name(), "601-hdr10-sdr");
  EXPECT_EQ(c601.Get_Dump_Backup_Path(MODULE_VDEC), H("dump_tmp/dump-601-hdr10-sdr-VDEC.txt"));
  EXPECT_EQ(Get_Golden_Path(&c601, MODULE_SCALER), H("golden_data/playback/dump-601-hdr10-sdr-Scaler.txt"));
  Set_FreeRun_Mode(1);
  EXPECT_EQ(Get_Golden_Path(&c601, MODULE_SCALER), H("golden_data/playback/free_run_golden/dump-601-hdr10-sdr-Scaler.txt"));
}

// A number that matches no case yields entry 0 of the list, so callers get a usable pointer
// instead of null.
TEST_F(CMCases, CurrentCaseNamingNoEntryIsThePlaceholder) {
  Set_Current_TestCase(static_cast<TEST_CASE_TYPE>(1));  // a position typed instead of a number
  CM_TestCase* tc = Get_Current_TestCase();
  ASSERT_NE(tc, nullptr);
  EXPECT_EQ(tc, &gTestCaseList[0]);
  EXPECT_EQ(tc->caseName, "unknown");
  // With no current case set, the lookup falls back to the number in file_format.cfg: 604 there
  // selects sdr-hlg.
  gCurrentTestCase = 0;
  box.Write(box.P("/tmp/cross_module/file_format.cfg"), "604\n");
  EXPECT_EQ(Get_Current_TestCase()->caseName, "sdr-hlg");
}

// The 13 built-in cases fill positions 0 to 12 and the single user case sits at 13. Adding another
// overwrites that entry and the stored file, so the size stays 14. The file holds three lines:
// stream name, HDR flag, golden name.
TEST_F(CMCases, UserCaseReplacesTheEarlierOneAndNamesStayInTheirDirectory) {
  box.Write(H("config/user_add_testcase.cfg"), "old.ts\n0\nold\n");
  Init_TestCase_List();
  ASSERT_EQ(gTestCaseList.size(), 14u);
  EXPECT_EQ(gTestCaseList[13].goldenName, "old");
  EXPECT_EQ(Add_User_TestCase("[u] b.ts", 1, "two"), -1);  // a blank would split the word in the file
  EXPECT_EQ(Add_User_TestCase("b.ts", 1, "two"), 0);
  ASSERT_EQ(gTestCaseList.size(), 14u);
  EXPECT_EQ(gTestCaseList[13].goldenName, "two");
  EXPECT_EQ(gTestCaseList[13].hdrFlag, 1);
  EXPECT_EQ(box.Read(H("config/user_add_testcase.cfg")), "b.ts\n1\ntwo\n");
  // Either name is refused when it is empty, a dot entry or contains a slash, since it becomes
  // part of a path.
  for (const char* bad : {"../x", "a/b", "..", ".", ""}) {
    EXPECT_EQ(Add_User_TestCase("c.ts", 0, bad), -1) << bad;
    EXPECT_EQ(Add_User_TestCase(bad, 0, "c"), -1) << bad;
  }
  // Refused calls must leave the earlier user case in place.
  EXPECT_EQ(gTestCaseList[13].goldenName, "two");
  // A stored name that would leave the directory adds no case.
  gTestCaseList.clear();
  // Cleared together with the list so that the next Init builds it again and reads the changed
  // file.
  gTestCaseListReady = 0;
  box.Write(H("config/user_add_testcase.cfg"), "x.ts\n0\n../../../etc/x\n");
  Init_TestCase_List();
  EXPECT_EQ(gTestCaseList.size(), 13u);
}

// Line n of the file sets entry n, counted from one, so entry 0 keeps mask 0. Here 4 and 36 land
// in entries 1 and 2; the unreadable x leaves entry 3 at 0, as does the missing fourth line for
// entry 4.
TEST_F(CMCases, OverwriteMaskFileSetsTheEntriesFromOne) {
  box.Write(H("golden_overwrite.config"), "4\n36\nx\n");
  Init_TestCase_List();
  EXPECT_EQ(gTestCaseList[0].overwriteMask, 0);
  EXPECT_EQ(gTestCaseList[1].overwriteMask, 4);
  EXPECT_EQ(gTestCaseList[2].overwriteMask, 36);
  EXPECT_EQ(gTestCaseList[3].overwriteMask, 0);
  EXPECT_EQ(gTestCaseList[4].overwriteMask, 0);
}

}  // namespace
