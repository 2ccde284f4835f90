// The unattended rounds: the customized run (chosen cases, N rounds, history
// files), the RD combo's preset run, and one round over a case list with its
// overview report.
#include <fstream>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "CM_DataModel.h"
#include "CM_Delivery.h"
#include "CM_Playback.h"
#include "CM_Quote.h"
#include "CM_Report.h"
#include "CM_ReportText.h"
#include "CM_Seams.h"
#include "CM_Settings.h"
#include "CM_TestCaseList.h"
#include "CM_UsbNetwork.h"
#include "CMplaybackTestCase.h"

using namespace cmsgr;
using std::setw;

// Nonzero while the RD combo item runs; the customized run then takes its cases from
// gComboCaseList and its rounds from gTestComboCount instead of asking at the console.
uint8_t gRdComboActive = 0;

namespace {

// The comma expression makes the registration run while the globals are initialised, before any
// item can start. The bool only gives that call a place to stand and is never read.
[[maybe_unused]] const bool kResetRegistered = (CM_Register_Reset([] { gRdComboActive = 0; }), true);

std::string HistoryPath() { return gHomePath + "CustomizedAutoTestHistory.txt"; }
std::string FailHistoryPath() { return gHomePath + "CustomizedAutoTestHistory-OverviewOfFail.txt"; }

// The history files stay open over the rounds; they are made through the
// suite's opener first, so a link or a second name there is not written.
void OpenHistory(std::ofstream& f, const std::string& path) {
  // When the opener refuses the path the stream stays closed. Writes to it then only set its error
  // state, and the round checks is_open() before it adds its tables.
  if (CM_Write_File_NoFollow(path, "")) f.open(path, std::ios::app);
}

// Every line of a file, each ended by a line end.
void CopyLines(const std::string& path, std::ostream& to) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) to << line << '\n';
}

// Starts at 1 because entry 0 of a case list is a placeholder. The last number keeps its space
// too, so cases 101 and 102 give "101 102 ".
std::string CaseNumbers(const std::vector<CM_TestCase>& list) {
  std::string s;
  for (size_t i = 1; i < list.size(); ++i) s += list[i].Get_TestCase_Number() + " ";
  return s;
}

}  // namespace

// Turns a comma-separated answer into list positions, keeping the order typed and any repeats, so
// "2,2" runs case 2 twice. A position must lie in 1 to listSize - 1: with a listSize of 9, "1,9,3"
// gives 1 and 3, and the 9 is reported and dropped.
std::vector<int> CM_Parse_Case_List(const std::string& text, int listSize) {
  std::vector<int> out;
  std::string rest = text;
  while (true) {
    const size_t comma = rest.find(',');
    std::string entry = comma == std::string::npos ? rest.substr(0, 2) : rest.substr(0, comma);
    const int n = CM_Atoi(entry);
    if (n < 1 || n >= listSize) {
      CM_Say("CMplaybackTest_AutoTest_Customized") << "Warming: test case index out of range: " << n << ", ignore it"
                                                   << '\n';
    } else {
      out.push_back(n);
    }
    if (comma == std::string::npos) break;
    rest = rest.substr(comma + 1);
  }
  return out;
}

// Thins out the reports of a long run. A failed round, the first comboCount rounds and the last
// round are sent; passing rounds in between are sent every 10 up to 50, every 50 up to 300, then
// every 100. So a passing round 60 or 350 is held back, while 150 and 400 go out.
bool CM_Round_Report_Is_Sent(int r, int roundResult, int comboCount, int totalRounds) {
  return roundResult != 0 || r <= comboCount || r == totalRounds || (r <= 50 && r % 10 == 0) || r % 100 == 0 ||
         (r <= 300 && r % 50 == 0);
}

// Presets the answers the customized run would ask for, then calls it. With a count of 3, each of
// the three rounds falls under the comboCount rule of CM_Round_Report_Is_Sent.
int CMplaybackTestCase::CMplaybackTest_AutoTest_RdTestCombo_Ossar3DemoBaord(char*) {
  const char* op = "CMplaybackTest_AutoTest_RdTestCombo_Ossar3DemoBaord";
  CM_Item_Start(op);
  gRdComboActive = 1;
  gComboCaseList = "1,2";
  gTestComboCount = 3;
  CM_Say(op) << "RD Test Combo  [list]" << gComboCaseList << "    [count]" << gTestComboCount << '\n';
  CMplaybackTest_AutoTest_Customized(nullptr);
  // Cleared so that a later customized run asks its questions again.
  gRdComboActive = 0;
  return 0;
}

// Collects the cases and the round count, opens the history files, then calls
// CMplaybackTest_AutoTest_All once per round. Choices reach the rounds through globals:
// gAutoRunCaseList, gRoundNo, gTotalRounds and the two active flags.
int CMplaybackTestCase::CMplaybackTest_AutoTest_Customized(char*) {
  const char* op = "CMplaybackTest_AutoTest_Customized";
  CM_Item_Start(op);
  std::ostream& o = CM_Out();
  // Asked before gAutoRunActive is set, while someone is at the console; the rounds themselves
  // take the stored address.
  Get_TFTP_IP();
  gCustomizedRunActive = 1;
  Init_TestCase_List();
  gAutoRunActive = 1;
  // Both exits must go through this. If gAutoRunActive stayed set, a later plain auto test would
  // run the old gAutoRunCaseList instead of the full list.
  auto leave = [] {
    gAutoRunActive = 0;
    gCustomizedRunActive = 0;
  };

  std::string text;
  bool all = false;
  if (gRdComboActive != 0) {
    text = gComboCaseList;
  } else {
    CM_Say(op) << "Playback Test Case List:" << '\n';
    CM_Frame_Title(o, 30, "[CPlayback Test Case List]", 74);
    for (size_t i = 1; i < gTestCaseList.size(); ++i) {
      o << "   " << setw(2) << i << ". TestCase " << gTestCaseList[i] << '\n';
      CM_Format_Reset(o);
    }
    o << "   " << setw(2) << "a" << ". All the Test Case" << '\n';
    o << "   " << setw(2) << "0" << ". Last Used Test Case List:   " << kCyan << Get_Customized_TestCase_List() << '\n';
    CM_Format_Reset(o);
    CM_Closing_Rule(o);
    CM_Say(op) << "Please input test case number in order" << kGrey << " (ex. [1,2] or [1,2,6,7,8] or [0])" << kReset
               << ": ";
    if (!CM_Read_Word(text)) text.clear();
    // Only the first character is looked at, so any answer that begins with 0 recalls the stored
    // list.
    if (!text.empty() && text[0] == '0') {
      text = Get_Customized_TestCase_List();
    } else if (text == "a" || text == "A") {
      all = true;
    } else if (!text.empty()) {
      // Stored as typed; the range check is made afresh at each use, against the list as it then
      // stands.
      Set_Customized_TestCase_List(text);
    }
  }

  // The placeholder is copied first so that positions start at 1 here as well. A size of 1 below
  // therefore means that no case was chosen.
  gAutoRunCaseList.clear();
  gAutoRunCaseList.push_back(gTestCaseList[0]);
  if (all) {
    for (size_t i = 1; i < gTestCaseList.size(); ++i) gAutoRunCaseList.push_back(gTestCaseList[i]);
  } else if (!text.empty()) {
    for (int pos : CM_Parse_Case_List(text, static_cast<int>(gTestCaseList.size())))
      gAutoRunCaseList.push_back(gTestCaseList[pos]);
  }
  if (gAutoRunCaseList.size() == 1) {
    CM_Say(op) << "No test case has been select, exit this function" << '\n';
    leave();
    return 0;
  }
  CM_Say(op) << "This is your Test Case List:  " << '\n';
  for (size_t i = 1; i < gAutoRunCaseList.size(); ++i) {
    o << "   " << setw(2) << i << " " << gAutoRunCaseList[i].Get_TestCase_Name() << '\n';
    CM_Format_Reset(o);
  }

  int count = 0;
  if (gRdComboActive != 0) {
    count = gTestComboCount;
  } else {
    CM_Say(op) << "How many times do you want to test [1~100000]? ";
    // An unreadable count becomes 0: no round runs, and the history files hold just their
    // headings.
    if (!CM_Read_Int(count)) count = 0;
  }
  gTotalRounds = count;
  const std::string numbers = CaseNumbers(gAutoRunCaseList);
  CM_Say(op) << "Auto Test will run [" << numbers << "] for " << kCyan << count << kReset << " times" << '\n';

  gHistoryFile.close();
  gFailHistoryFile.close();
  // close() on a stream that is not open sets its failbit; clear() drops that and any error an
  // earlier run left.
  gHistoryFile.clear();
  gFailHistoryFile.clear();
  OpenHistory(gHistoryFile, HistoryPath());
  OpenHistory(gFailHistoryFile, FailHistoryPath());
  gHistoryFile << std::left << "Auto Test History of Test Result List:" << '\n';
  gFailHistoryFile << std::left << "Auto Test History of Fail TestCase Overview Tables:" << '\n';
  Setup_PCB_IP();

  for (int round = 1; round <= count; ++round) {
    gRoundNo = round;
    o << '\n' << '\n';
    CM_Say(op) << std::string(59, '=') << '\n';
    CM_Say(op) << "Cross Module Playback Auto Test [" << round << " of " << count << "]  for " << numbers << '\n';
    CM_Say(op) << std::string(59, '=') << '\n';
    CMplaybackTest_AutoTest_All(nullptr);
  }

  // Closing writes out what is still buffered, so it has to come before CopyLines reads the
  // history back from disk.
  gHistoryFile.close();
  gFailHistoryFile.close();
  leave();
  CM_Frame_Title(o, 30, "[Result-of-AutoTest]", 80);
  CopyLines(HistoryPath(), o);
  o << kMagenta << std::string(130, '=') << kReset << '\n';
  return 0;
}

// Plays and verifies each case of the list, then stores and sends the overview. It returns 0
// whatever the verdict: that travels in lastFailMask, the report names and the history files.
int CMplaybackTestCase::CMplaybackTest_AutoTest_All(char*) {
  const char* op = "CMplaybackTest_AutoTest_All";
  CM_Item_Start(op);
  std::ostream& o = CM_Out();
  Init_TestCase_List();
  // Nobody may be there to answer the address prompt in an unattended round.
  if (gAutoRunActive != 0) CM_Stored_TFTP_IP();
  else Get_TFTP_IP();

  const std::string tmp = gReportPath + "Playback-Report-AutoTest-Overview.txt";
  // The report is built in memory and handed to CM_Store_Report in one piece once the cases are
  // done.
  std::ostringstream report;
  report << std::left;
  Auto_Test_Start();
  Print_Info_AutoTest(report);
  report << "List The 1st Erro Frame of All Module" << '\n';

  // A reference, so the lastFailMask set below stays in the global list after the loop.
  std::vector<CM_TestCase>& list = gAutoRunActive != 0 ? gAutoRunCaseList : gTestCaseList;
  int roundResult = 0;
  for (size_t i = 1; i < list.size(); ++i) {
    CM_TestCase& tc = list[i];
    CM_Home_Wait_Scope waits;  // each case's steps wait for the home within one bound
    CM_Say(op) << kYellow << "Auto Run Playback TestCase ==[" << tc.Get_TestCase_Number() << " " << tc.goldenName
               << "]== START A NEW TEST ROUND" << kReset << '\n';
    int mask = 0;
    const bool played = Run_Playback_Test_Case(&tc) == 0;
    if (!played) {
      // Nothing played: the dumps on disk are an earlier run's, so the case
      // is not verified and counts as failed.
      mask = CM_NOT_VERIFIED_BIT;
      report << "TestCase " << tc.Get_TestCase_Name() << ": playback did not run, not verified" << '\n';
    } else {
      CMplayback_Verify_All(nullptr);
      mask = Print_Simple_Table(report);
    }
    tc.lastFailMask = mask;
    // The masks are merged bit by bit: 0x1 from one case and 0x4 from another give 0x5, so zero
    // means that no case failed.
    roundResult |= mask;
    if (mask != 0 && gFailHistoryFile.is_open()) {
      gFailHistoryFile << "[Round " << gRoundNo << "]" << '\n';
      if (!played) {
        gFailHistoryFile << "TestCase " << tc.Get_TestCase_Name() << ": playback did not run, not verified" << '\n';
      } else {
        // Printed a second time just for the file; the mask was already taken from the first call.
        Print_Simple_Table(gFailHistoryFile);
      }
      gFailHistoryFile << '\n';
    }
    // Comes after the case's mask is stored, so an AV-sync failure marks the round but not the
    // case's lastFailMask or the fail history.
    if (tc.testCaseType == TESTCASE_501 && played) {
      CMplayback_Verify_AVsync(nullptr);
      // Picture and sound apart (or not measured): the round has failed.
      if (gAVsyncResult != 0) roundResult |= CM_AVSYNC_FAILED_BIT;
    }
  }
  gAutoMode = 0;

  CM_Say(op) << "The Auto Test Result: " << '\n';
  Print_AutoTest_Report(o);
  CM_Frame_Title(report, 30, "[Playback Auto Test Report Overview]", 64);
  Print_AutoTest_Report(report);
  CM_Closing_Rule(report);
  if (gCustomizedRunActive != 0 && gHistoryFile.is_open()) {
    Print_AutoTest_Report(gHistoryFile);
    // The report copies the files from disk.
    gHistoryFile.flush();
    gFailHistoryFile.flush();
    for (int k = 0; k < 8; ++k) report << '\n';
    report << setw(20) << "" << std::string(100, '-') << '\n';
    report << setw(20) << "" << setw(98) << "--                     Below is the Hsitory of Stability Test Result"
           << "--" << '\n';
    report << setw(20) << "" << std::string(100, '-') << '\n';
    report << '\n';
    CopyLines(HistoryPath(), report);
    report << '\n' << '\n';
    CopyLines(FailHistoryPath(), report);
  }
  const std::string named = gReportPath + Get_Report_Name(REPORT_AUTORUN_OVERVIEW, roundResult);
  // When the report cannot be stored the round ends here and nothing is sent.
  if (!CM_Store_Report(report.str(), tmp, named, op)) return 0;
  CM_Say(op) << "This Round done. report:" << named << '\n';
  if (CM_Round_Report_Is_Sent(gRoundNo, roundResult, gTestComboCount, gTotalRounds)) Send_Report_File(named);
  const std::string last = gReportPath + Get_Report_Name(REPORT_FINAL_ROUND, roundResult);
  // Made in each round, whatever the sending rule above decided. A failed copy leaves the target
  // name as it was, possibly with an earlier report, so it is not sent.
  if (!CM_Copy_Whole(named, gReportPath, Get_Report_Name(REPORT_FINAL_ROUND, roundResult), op)) {
    CM_Say(op) << kDarkRed << "ERROR: report " << last << " was not written whole, not delivered" << kWhite << '\n';
    return 0;
  }
  Send_Report_File(last);
  return 0;
}
