#include "CM_Report.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "CM_Delivery.h"
#include "CM_Playback.h"
#include "CM_Quote.h"
#include "CM_ReportText.h"
#include "CM_Seams.h"
#include "CM_Settings.h"
#include "CM_TestCaseList.h"
#include "CM_UsbNetwork.h"

using namespace cmsgr;
using std::setw;

const char* const kReportTmpName = "report.verify.tmp.txt";

namespace {
constexpr const char* kDarkGreen = "\x1b[0;32;32m";

// The colour sequences a report file loses, in the order they are removed.
const char* const kStripped[] = {
    "\x1b[m",     "\x1b[0;32;31m", "\x1b[1;31m", "\x1b[0;32;32m", "\x1b[1;32m", "\x1b[0;32;34m",
    "\x1b[1;34m", "\x1b[1;30m",    "\x1b[0;36m", "\x1b[1;36m",    "\x1b[0;35m", "\x1b[1;35m",
    "\x1b[0;33m", "\x1b[1;33m",    "\x1b[0;37m", "\x1b[1;37m"};

std::string Q(const std::string& s) { return CM_Quote(s); }
const char* YesNo(int v) { return v != 0 ? "Yes" : "No"; }
const char* Default(bool isDefault) { return isDefault ? "(default)" : ""; }

void StripLine(std::string& line) {
  for (const char* seq : kStripped) {
    const size_t n = std::char_traits<char>::length(seq);
    size_t at;
    while ((at = line.find(seq)) != std::string::npos) line.erase(at, n);
  }
}

// Nothing may stand in place of a file the suite writes in the shared
// directory: a link there would carry the write to wherever it points.
bool Clear(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// "  " then the label right-aligned in `width`.
std::ostream& Item(std::ostream& s, int width, const char* label) { return s << setw(2) << " " << setw(width) << label; }

void ContentSourceLine(std::ostream& s, bool colour) {
  switch (Get_USB_HTTP_Mode()) {
    case MODE_USB:
      Item(s, 25, "HTTP/EMMC/USB Mode:") << "USB";
      if (colour) s << kGrey << "(default)" << kReset;
      else s << "(default)";
      s << '\n';
      break;
    case MODE_EMMC: Item(s, 25, "HTTP/EMMC/USB Mode:") << "EMMC " << '\n'; break;
    case MODE_HTTP: Item(s, 25, "HTTP/EMMC/USB Mode:") << "HTTP " << '\n'; break;
    default: break;
  }
}
}  // namespace

// ---- Shared text steps ---------------------------------------------------------

bool CM_Is_Console(const std::ostream& s) { return &s == &CM_Out(); }
void CM_Format_Reset(std::ostream& s) { s.copyfmt(gCoutFormat); }
void CM_Rule(std::ostream& s, int n) { s << setw(n) << ""; }

void CM_Frame_Title(std::ostream& s, int before, const std::string& title, int after) {
  s.fill('=');
  s << kMagenta;
  CM_Rule(s, before);
  s << kBoldMagenta << title << kMagenta;
  CM_Rule(s, after);
  s << '\n';
  CM_Format_Reset(s);
}

void CM_Closing_Rule(std::ostream& s) {
  s.fill('=');
  s << kMagenta;
  CM_Rule(s, 130);
  s << '\n' << '\n';
  CM_Format_Reset(s);
}

std::string CM_Case_Title(const char* what) {
  return "[Test-" + std::to_string(static_cast<int>(Get_Current_TestCase()->testCaseType)) + "-" + what + "]";
}

// ---- Banner --------------------------------------------------------------------

void Print_Info(std::ostream& s) {
  Setup_PCB_IP();
  const CM_TestCase* tc = Get_Current_TestCase();
  const int number = static_cast<int>(tc->testCaseType);
  s << '\n';
  CM_Frame_Title(s, 30, CM_Case_Title("Info"), 84);
  s << kBoldMagenta << "Playback Test Case Info: " << kReset << '\n';
  s << setw(2) << " " << setw(18) << "Test Case:" << number << " " << tc->goldenName << '\n';
  s << setw(2) << " " << setw(18) << "Content:" << gContentHome + tc->contentFile << '\n';
  if (gAutoRunActive != 0) {
    s << setw(2) << " " << setw(18) << "Auto Test Info" << "Round:" << gRoundNo << " of " << gTotalRounds
      << "    ,TimeStamp: " << Get_Test_Timestamp() << '\n';
  }
  s << kBoldMagenta << "Dump/Golden File Path:" << kReset << '\n';
  for (const CM_Module& m : gModuleList) {
    s << setw(2) << " " << setw(40) << *m.dumpPath << Get_Golden_Path(tc, m.moduleType) << '\n';
  }
  s << kBoldMagenta << "Test Config:" << kReset << '\n';
  ContentSourceLine(s, true);
  const int freeRun = Get_FreeRun_Mode();
  Item(s, 25, "Freerun Mode: ") << YesNo(freeRun) << kGrey << Default(freeRun == 0) << kReset << '\n';
  // What the golden folder holds now: another session may have overwritten
  // a golden since this one read the marks.
  CM_Read_Overwrite_Marks();
  const int overwrite = tc->overwriteMask;
  Item(s, 25, "Golden Data Overwrite:") << (overwrite != 0 ? Module_Type_Inte_To_String(overwrite) : "No") << kGrey
                                       << Default(overwrite == 0) << '\n';
  // The demo marker turns scaler failures into passes: a report read later
  // must say that it was there.
  const std::string demo = gHomePath + "goodDemo.cfg";
  if (access(demo.c_str(), F_OK) == 0) {
    Item(s, 25, "Demo Marker:") << demo << " (scaler passes when the video output passes)" << kReset << '\n';
  }
  if (CM_Is_Console(s)) {
    s << kBoldMagenta << "User Preference Setting:" << kReset << '\n';
    // Nobody answers a prompt during an automatic run.
    const std::string ip = gAutoMode != 0 ? CM_Stored_TFTP_IP() : Get_TFTP_IP();
    Item(s, 30, "TFTP Server IP: ") << ip << '\n';
    const int to = Get_Report_Send_To();
    Item(s, 30, "Send Report To USB/TFTP?") << Send_Report_Type_To_String(static_cast<SEND_REPORT_TO_TYPE>(to))
                                           << kGrey << Default(to == SEND_REPORT_BOTH) << kReset << '\n';
    const int pass = Get_SendPassReport();
    Item(s, 30, "Send Pass Report?") << YesNo(pass) << kGrey << Default(pass == 0) << kReset << '\n';
    const int dumps = Get_Auto_Send_DumpData();
    s << setw(2) << " " << "Auto Send Dump Data to TFTP Server?  " << YesNo(dumps) << kGrey << Default(dumps == 0)
      << '\n';
  }
  s << kBoldMagenta << "PCB SW version: " << kReset << Get_SW_Version() << '\n';
  CM_Closing_Rule(s);
}

// ---- Overview table -------------------------------------------------------------

int Print_Simple_Table(std::ostream& s) {
  if (CM_Is_Console(s) || gAutoMode == 0) {
    s << kMagenta << setw(85) << " " << "List The 1st Erro Frame of All Module" << '\n';
  }
  CM_Frame_Title(s, 30, CM_Case_Title("Overview"), 81);
  s << kBoldMagenta << setw(10) << "Module" << setw(8) << "Result" << setw(29) << "FrameCount(Dump/Golden)" << setw(26)
    << "ErrCount(frame/field)" << setw(12) << "1stErrFrame" << setw(13) << "FieldName" << "Value(Dump/Golen)" << '\n';
  int mask = 0;
  for (const CM_Module& m : gModuleList) {
    if (m.verifyResult->PrintSimpleTable(s) == 1) mask |= m.moduleType;
  }
  // Every row without golden data reads as not applicable; when that is all
  // of them nothing was compared, and such a case has not passed.
  if (CM_Nothing_Compared()) {
    s << kRed << "NOT VERIFIED: no module has golden data for this case" << kReset << '\n';
    mask |= CM_NOT_VERIFIED_BIT;
  }
  CM_Closing_Rule(s);
  return mask;
}

// ---- Colour stripping -------------------------------------------------------------

namespace {
// The text without the suite's colour sequences, every line ended.
std::string Plain(const std::string& text) {
  std::string plain;
  plain.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    StripLine(line);
    plain += line;
    plain += '\n';
    at = end + 1;
  }
  return plain;
}

// Strips in place; true when every step (read, write of the plain copy, the
// two moves) succeeded.
bool StripColour(const std::string& path) {
  const std::string tmp = path + ".tmp";
  std::string text;
  bool ok = CM_Read_File_NoFollow(path, text);
  if (ok) ok = Clear(tmp) && CM_Create_File_Exclusive(tmp, Plain(text));
  if (!ok) {
    CM_Say("Remove_Color_Code_From_File") << "Error! Cannot open file" << '\n';
    return false;
  }
  const std::string orig = path + ".Orig";
  if (IsLink(orig)) Clear(orig);  // mv would put the file where the link points
  return CM_System("mv " + Q(path) + " " + Q(orig)) == 0 && CM_System("mv " + Q(tmp) + " " + Q(path)) == 0;
}
}  // namespace

std::string Remove_Color_Code_From_File(std::string path) {
  StripColour(path);
  return path + ".tmp";
}

namespace {
std::string gStoredReport;  // the last report this process stored whole
[[maybe_unused]] const bool kStoredReset = (CM_Register_Reset([] { gStoredReport.clear(); }), true);
}  // namespace

bool CM_Report_Stored_Here(const std::string& report) { return !report.empty() && report == gStoredReport; }

bool CM_Store_Report(const std::string& text, const std::string& tmp, const std::string& report, const char* op) {
  if (gStoredReport == report) gStoredReport.clear();
  auto split = [](const std::string& path, std::string& dir, std::string& name) {
    const size_t slash = path.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
  };
  std::string dir, name, tmpDir, tmpName;
  split(report, dir, name);
  split(tmp, tmpDir, tmpName);
  // Both copies are written from memory, each whole: the coloured text as
  // tmp.Orig (in /tmp, open to the drivers and the player, or beside the
  // report made in its folder), then the plain report in the report folder.
  // Nothing is read back from the shared directory, where another process
  // could have put a text of its own under the name.
  const bool ok = CM_Write_Whole(tmpDir, tmpName + ".Orig", text, op) && CM_Write_Whole(dir, name, Plain(text), op);
  if (!ok) {
    CM_Say(op) << kDarkRed << "ERROR: report " << report << " was not written whole, not delivered" << kWhite
               << '\n';
  } else {
    gStoredReport = report;
  }
  return ok;
}

// ---- Case report ----------------------------------------------------------------------

int Print_Verify_Result() {
  const char* op = "Print_Verify_Result";
  Init_Module_List();
  std::ostream& out = CM_Out();
  CM_Say(op) << "Module Column Name:" << '\n';
  for (const CM_Module& m : gModuleList) m.verifyResult->Print_Column_Name(out);

  if (access((gHomePath + "goodDemo.cfg").c_str(), F_OK) == 0) {
    CM_Say(op) << "(VIP) Start Test " << '\n';
    if (gModuleList.size() >= 6) {
      CM_Verify_Result* vo = gModuleList[4].verifyResult;
      CM_Verify_Result* scaler = gModuleList[5].verifyResult;
      if (vo->failFields.empty() && !scaler->failFields.empty() &&
          Get_Current_TestCase()->testCaseType != TESTCASE_101) {
        CM_Say(op) << "VO(0) PASS -> scaler(" << scaler->failFieldTotal() << ") PASS" << '\n';
        scaler->clearFailFields();
      }
    }
  }

  for (const CM_Module& m : gModuleList) m.verifyResult->Init_Frame_Count();
  for (const CM_Module& m : gModuleList) m.verifyResult->createWrongFrame();
  for (const CM_Module& m : gModuleList) m.verifyResult->Data_Preprocessing();

  // The shared directory is open to the drivers and the player: the report is
  // kept in memory and written as a new file that no link can redirect.
  const std::string tmp = gTmpDir + kReportTmpName;
  std::ostringstream file;
  file << std::left;
  CM_Say(op) << "Print the Info & Verify Result" << '\n';
  out << '\n';
  if (gAutoMode == 0) Print_Info(out);
  file << "QVD - Cross Module Test - Playback Verify Report" << '\n';
  Print_Info(file);
  const int mask = Print_Simple_Table(out);
  Print_Simple_Table(file);
  Print_Video_Integration_Table(out);
  Print_Video_Integration_Table(file);
  for (const CM_Module& m : gModuleList) m.verifyResult->deleteWrongFrame();
  file << "Module Column Name:" << '\n';
  for (const CM_Module& m : gModuleList) m.verifyResult->Print_Column_Name(file);

  const std::string report = gReportPath + Get_Report_Name(REPORT_CASE, mask);
  if (!CM_Store_Report(file.str(), tmp, report, op)) return mask;
  CM_Say(op) << "DONE. report:" << report << '\n';
  if (gAutoRunActive != 0) {
    if (mask != 0 || gSendPassReport != 0) Send_Report_File(report);
  } else {
    Send_Report_File(report);
  }
  return mask;
}

// ---- One module's result ----------------------------------------------------------------

void Print_RWA_Verify_Result(CM_Verify_Result* r) {
  if (r == nullptr) return;
  const char* op = "Print_RWA_Verify_Result";
  CM_Say(op) << setw(9) << Module_Type_To_String(r->moduleType) << "verify result ==>  ";
  std::ostream& out = CM_Out();
  if (r->failFields.empty() && r->verifyStatus == 0) {
    out << kDarkGreen << "PASS" << kWhite << '\n';
  } else if (r->failFields.empty()) {
    // A verifier that failed without a field (a file it could not read,
    // audio too short to judge) has not passed.
    out << kDarkRed << "FAIL, status:" << r->verifyStatus << kWhite << '\n';
  } else {
    out << kDarkRed << "FAIL, error field count:" << r->failFieldTotal() << kWhite << '\n';
    const size_t listed = std::min(r->failFields.size(), kListedFailFields);
    for (size_t i = 0; i < listed; ++i) CM_Say(op) << "  " << setw(3) << i << " " << r->failFields[i] << '\n';
    if (r->failFieldTotal() > listed) CM_Say(op) << "  ... and " << r->failFieldTotal() - listed << " more" << '\n';
  }
  for (const std::string& note : r->notes) CM_Say(op) << "  " << note << '\n';
}

namespace {
[[maybe_unused]] const bool kPrintersSet =
    (CM_Set_Run_Printers([](std::ostream& s) { Print_Info(s); },
                         [](CM_Verify_Result& r) { Print_RWA_Verify_Result(&r); }),
     true);
}  // namespace

// ---- Automatic runs -------------------------------------------------------------------------

void Print_Info_AutoTest(std::ostream& s) {
  s << '\n';
  CM_Frame_Title(s, 30, "[AutoTest-Info]", 84);
  if (gAutoRunActive != 0) {
    s << setw(27) << "Auto Test Info:" << "Round:" << gRoundNo << " of " << gTotalRounds << "    ,TimeStamp: "
      << Get_Test_Timestamp() << '\n';
  }
  s << "Test Config:" << '\n';
  ContentSourceLine(s, false);
  const int freeRun = Get_FreeRun_Mode();
  Item(s, 25, "Freerun Mode: ") << YesNo(freeRun) << Default(freeRun == 0) << '\n';
  s << setw(27) << "PCB SW version: " << Get_SW_Version() << '\n';
  s.fill('=');
  CM_Rule(s, 130);
  s << '\n' << '\n';
  CM_Format_Reset(s);
}

int Print_AutoTest_Report(std::ostream& s) {
  const std::vector<CM_TestCase>& list = gAutoRunActive != 0 ? gAutoRunCaseList : gTestCaseList;
  if (list.size() < 2) return 0;
  bool avSync = false;
  for (size_t i = 1; i < list.size(); ++i) {
    const CM_TestCase& tc = list[i];
    if (i == 1) s << setw(3) << gRoundNo << "=> ";
    else s << setw(6) << " ";
    s << setw(2) << i << ". TestCase " << setw(25) << tc.Get_TestCase_Name() << setw(3) << (i == 1 ? "=> " : "   ");
    if (tc.lastFailMask != 0) s << kRed << setw(6) << "FAIL!";
    else s << kGreen << setw(6) << "PASS";
    s << kReset << kGrey << " ( " << Module_Type_Inte_To_String(tc.lastFailMask) << ")" << kReset << '\n' << kReset;
  }
  for (const CM_TestCase& tc : list) avSync = avSync || tc.testCaseType == TESTCASE_501;
  if (avSync) {
    s << setw(10) << " " << setw(34) << "TestCase 501-avSync tolerance   " << (gAVsyncResult != 0 ? "FAIL!" : "PASS")
      << '\n';
  }
  return 0;
}
