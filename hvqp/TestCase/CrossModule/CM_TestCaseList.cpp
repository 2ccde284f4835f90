/*
 * Keeps the global list of test cases, finds the current case in it and derives dump, golden and
 * report names from a case. Init_TestCase_List fills gTestCaseList once, in an order that matters:
 * the built-in table, the user's case, then the overwrite marks, which are matched to entries by
 * position. Entry 0 is a placeholder that answers for a number no case has. Get_Current_TestCase
 * runs the initialisation itself, and Get_Report_Name relies on that before it counts the cases.
 */
#include "CM_TestCaseList.h"

#include <sstream>
#include <iomanip>

#include "CM_Paths.h"
#include "CM_Seams.h"
#include "CM_Settings.h"

std::string CM_TestCase::Get_TestCase_Number() const { return std::to_string(static_cast<int>(testCaseType)); }

std::string CM_TestCase::Get_TestCase_Name() const { return Get_TestCase_Number() + "-" + goldenName; }

std::string CM_TestCase::Get_Dump_Backup_Name(MODULE_TYPE m) const {
  return "dump-" + Get_TestCase_Number() + "-" + goldenName + "-" + Module_Type_To_String_Simple(m) + ".txt";
}

std::string CM_TestCase::Get_Dump_Backup_Path(MODULE_TYPE m) const { return gDumpTmpPath + Get_Dump_Backup_Name(m); }

std::string CM_TestCase::Get_Golden_Path(MODULE_TYPE m) const {
  // A golden table has the same file name as the dump it is compared with; only the directory
  // differs, and free-run mode has a subdirectory of its own.
  return gHomePath + "golden_data/playback/" + (Get_FreeRun_Mode() != 0 ? "free_run_golden/" : "") +
         Get_Dump_Backup_Name(m);
}

std::string Get_Dump_Backup_Name(const CM_TestCase* tc, MODULE_TYPE m) { return tc->Get_Dump_Backup_Name(m); }
std::string Get_Dump_Backup_Path(const CM_TestCase* tc, MODULE_TYPE m) { return tc->Get_Dump_Backup_Path(m); }
std::string Get_Golden_Path(const CM_TestCase* tc, MODULE_TYPE m) { return tc->Get_Golden_Path(m); }

std::ostream& operator<<(std::ostream& s, const CM_TestCase& tc) {
  // setw pads just the next item, the name, to 20 characters; a longer name is printed whole.
  return s << tc.Get_TestCase_Number() << " " << std::setw(20) << tc.goldenName << cmsgr::kWhite << " path: "
           << cmsgr::kGrey << gContentHome + tc.contentFile << cmsgr::kWhite;
}

namespace {
struct BuiltIn {
  TEST_CASE_TYPE number;
  const char* name;
  const char* content;
  int hdr;
};
// The order counts: "unknown" must stay at index 0, and a row inserted between others shifts which
// line of golden_overwrite.config belongs to each later case.
const BuiltIn kBuiltIn[] = {
    {TESTCASE_UNKNOWN, "unknown", "unknown", 0},
    {TESTCASE_101, "h264-FrtChg", "[R101]h264-FrtChg.ts", 0},
    {TESTCASE_102, "h264-ResChg", "[R102]h264-ResChg.ts", 0},
    {TESTCASE_201, "hevc-FrtChg", "[R201]hevc-FrtChg.mp4", 0},
    {TESTCASE_202, "hevc-ResChg", "[R202]hevc-ResChg.mp4", 0},
    {TESTCASE_301, "vp9-FrtChg", "[R301]vp9-FrtChg.webm", 0},
    {TESTCASE_302, "vp9-ResChg", "[R302]vp9-ResChg.webm", 0},
    {TESTCASE_401, "memc", "[R401]memc.ts", 0},
    {TESTCASE_501, "avSync", "[R501]AVsync_dp_AAC_200_48k_25fps.mp4", 0},
    {TESTCASE_601, "hdr10-sdr", "[R601]SDRtoHDR.ts", 1},
    {TESTCASE_602, "hlg-hdr10", "[R602]HDRtoHLG.ts", 1},
    {TESTCASE_603, "hlg-sdr", "[R603]SDRtoHLG.ts", 1},
    {TESTCASE_604, "sdr-hlg", "[R604]HLGtoSDR.ts", 1},
};
}  // namespace

void CM_Read_Overwrite_Marks() {
  std::string text;
  CM_Read_Setting_File(gHomePath + "golden_overwrite.config", text);
  std::istringstream masks(text);
  std::string line;
  // Starts at 1 because the placeholder has no line in the file. With three lines, entries 1 to 3
  // take them; the stream then stays failed, so entry 4 onwards gets 0.
  for (size_t k = 1; k < gTestCaseList.size(); ++k) {
    gTestCaseList[k].overwriteMask = std::getline(masks, line) ? CM_Atoi(line) : 0;
  }
}

int Init_TestCase_List() {
  // The table is appended below, so a second pass would duplicate each built-in case.
  if (gTestCaseListReady) return 0;
  Init_Content_Path(Get_USB_HTTP_Mode());
  for (const BuiltIn& b : kBuiltIn) gTestCaseList.emplace_back(b.number, b.name, b.content, b.hdr);
  Get_User_Add_TestCase();
  // Must follow the user's case, or that entry would miss its mark.
  CM_Read_Overwrite_Marks();
  gTestCaseListReady = 1;
  gCoutFormat.copyfmt(CM_Out());
  return 0;
}

CM_TestCase* Get_Current_TestCase() {
  Init_TestCase_List();
  // 0 stands for no case chosen yet: the stored number is taken, or case 101 when there is none to
  // read.
  if (gCurrentTestCase == 0) {
    std::string word;
    if (CM_Read_Setting_Word(CM_Path(cmlit::kCurrentCaseConfig), word)) {
      Set_Current_TestCase(static_cast<TEST_CASE_TYPE>(CM_Atoi(word)));
    } else {
      Set_Current_TestCase(TESTCASE_101);
    }
  }
  for (CM_TestCase& tc : gTestCaseList) {
    if (tc.testCaseType == gCurrentTestCase) return &tc;
  }
  return &gTestCaseList[0];
}

void Put_User_TestCase(const CM_TestCase& tc) {
  for (CM_TestCase& e : gTestCaseList) {
    if (e.testCaseType == TESTCASE_USER_ADDED) {
      // Replacing in place keeps the entry's position, and with it its line in
      // golden_overwrite.config.
      e = tc;
      return;
    }
  }
  gTestCaseList.push_back(tc);
}

int Add_User_TestCase(const std::string& content, int hdr, const std::string& name) {
  // The file comes first, so a refused name leaves the list unchanged.
  if (Set_User_Add_TestCase(content, hdr, name) != 0) return -1;
  Put_User_TestCase(CM_TestCase(TESTCASE_USER_ADDED, name, content, hdr));
  return 0;
}

std::string Get_Report_Name(REPORT_TYPE type, int fail) {
  const std::string stamp = Get_Test_Timestamp();
  const std::string pf = fail != 0 ? "-FAIL" : "-PASS";
  const std::string id = Get_Current_TestCase()->Get_TestCase_Number();
  std::string round = std::to_string(gRoundNo);
  if (gRoundNo >= 0) {
    // Zeros pad the round to three digits from 100 rounds and to two from 10, so names sort in
    // round order: round 7 of 100 gives "007", of 20 gives "07". A negative round is left as it
    // is.
    if (gTotalRounds >= 100 && gRoundNo <= 9) round = "00" + round;
    else if (gTotalRounds >= 100 && gRoundNo <= 99) round = "0" + round;
    else if (gTotalRounds >= 10 && gRoundNo <= 9) round = "0" + round;
  }
  const bool a = gAutoRunActive != 0;
  // The size less one leaves out the placeholder: the 13 built-in rows alone give 12. The cast
  // comes before the subtraction, so an empty auto-run list gives -1 instead of wrapping round.
  const std::string count =
      std::to_string(static_cast<long>((a ? gAutoRunCaseList.size() : gTestCaseList.size())) - 1);
  if (type == REPORT_FINAL_ROUND) {
    // Carries the first round's timestamp instead of the current one, and no pass or fail mark.
    return gFirstRoundTimestamp + "-[THE-FINAL-ROUND]-[Playback]-[AutoRun-" + count + "-test-Overview].txt";
  }
  const std::string r = "[" + round + "]-";
  std::string name;
  switch (type) {
    case REPORT_CASE:
      name = (a ? r : "") + "[Playback]-" + id + "-[Report]" + pf + ".txt";
      break;
    case REPORT_AVSYNC:
      name = (a ? r : "") + "[Playback]-501-AVsync" + pf + ".txt";
      break;
    case REPORT_AUTORUN_OVERVIEW:
      name = a ? r + "[Playback]-[AutoRun-" + count + "-test-Overview]" + pf + ".txt"
               : "[Playback]-[AutoTest-All]" + pf + ".txt";
      break;
    case REPORT_PACKAGE:
      name = (a ? r : "") + "[Playback]-" + id + ".tgz";
      break;
    default:
      name = "-";
      break;
  }
  return stamp + "-" + name;
}
