/*
 * Keeps the state the whole suite shares and the bookkeeping of each module's verification.
 * ResetModel gives the globals their start values at load and on every reset; Init_Module_List
 * then ties each module to its result and its dump path. For a result, control runs from
 * addFailField, which collects mismatches, through Init_Frame_Count and createWrongFrame, which
 * size the per-frame table, to Data_Preprocessing, which fills it, and last to the printers. The
 * printers read the counts those steps leave behind, so the order matters. Several arrays are
 * paired by index alone, and two different module orders are in use.
 */
#include "CM_DataModel.h"

#include <iomanip>
#include <sstream>

#include "CM_DumpVerify.h"
#include "CM_Paths.h"
#include "CM_Seams.h"
#include "CM_Settings.h"
#include "CM_TestCaseList.h"

using namespace cmsgr;

// ---- Globals, in their order of construction --------------------------------
// Their start values are set by ResetModel below, once at start-up and again
// by every test reset.

std::ios gCoutFormat(nullptr);
std::string gTestTimestamp;
std::string gFirstRoundTimestamp;
std::string gTftpServerIp;
std::string gComboCaseList;
std::vector<CM_TestCase> gTestCaseList;
std::vector<CM_TestCase> gAutoRunCaseList;
std::vector<CM_Module> gModuleList;
std::ofstream gHistoryFile;
std::ofstream gFailHistoryFile;
// Constructed in this order of types; the module list pairs them by type.
static const MODULE_TYPE kBuiltOrder[kModuleCount] = {MODULE_OMXIN, MODULE_OMXOUT, MODULE_VDEC,  MODULE_VO,
                                                      MODULE_DVO,   MODULE_SCALER, MODULE_AUDIO};
// Indexed by kBuiltOrder, unlike gDumpFilePath, which follows kListOrder: index 3 is VO here but
// DVO there. Find a result by its moduleType, not by a list index.
CM_Verify_Result gVerifyResult[kModuleCount] = {
    CM_Verify_Result(kBuiltOrder[0]), CM_Verify_Result(kBuiltOrder[1]), CM_Verify_Result(kBuiltOrder[2]),
    CM_Verify_Result(kBuiltOrder[3]), CM_Verify_Result(kBuiltOrder[4]), CM_Verify_Result(kBuiltOrder[5]),
    CM_Verify_Result(kBuiltOrder[6])};
std::string gPlayerCommand;
std::string gPlayerPrefix;
std::string gContentHome;
std::string gTmpDir;
std::string gDumpFilePath[kModuleCount];
std::string gDumpTmpPath;
std::string gReportPath;
std::string gHomePath;
std::string gUsbMountPath;
std::string gFrameCountErrorText;
int gUsbHttpMode;
int gCurrentTestCase;
int gSendPassReport;
uint8_t gTestCaseListReady, gModuleListReady, gPcbIpReady;
uint8_t gPrintToFile;
uint8_t gAutoRunActive;
int gRoundNo, gTotalRounds;
int isFreerunMode;
int isAutoSendDumpData;
int gSendReportTo;
int gTestComboCount;
uint8_t bDumpErrorInfo;
int gDebugLevel;
int gAVsyncOffsetMs;
int gAVsyncResult;

// Paired by index with kListOrder, so the two arrays must be reordered together; otherwise a
// module would be counted and compared against another module's dump.
static const char* const kDumpFileNames[kModuleCount] = {
    "dump_omx_input.txt", "dump_omx_output.txt", "dump_vdec.txt", "dump_dvo.txt",
    "dump_vo.txt",        "dump_scaler.txt",     "dump_audio.txt"};

// The seven modules in list order (the order of verification and of every
// per-module report row).
static const MODULE_TYPE kListOrder[kModuleCount] = {MODULE_OMXIN, MODULE_OMXOUT, MODULE_VDEC, MODULE_DVO,
                                                     MODULE_VO,    MODULE_SCALER, MODULE_AUDIO};

namespace {
// A local static is built on first use, so another source file may register a reset during its own
// static initialisation, whichever file is initialised first.
std::vector<void (*)()>& Resets() {
  static std::vector<void (*)()> list;
  return list;
}

size_t gAVsyncSampleBound = kAVsync_Max_Samples;

// Assigns start values only; it does not run the registered resets. A new global of this file
// needs its line here, or its value leaks from one test into the next.
void ResetModel() {
  gAVsyncSampleBound = kAVsync_Max_Samples;
  std::ios plain(nullptr);
  gCoutFormat.copyfmt(plain);
  gTestTimestamp = "-";
  gFirstRoundTimestamp = "-";
  gTftpServerIp = "NULL";
  gComboCaseList = "1,2";
  gTestCaseList.clear();
  gAutoRunCaseList.clear();
  gModuleList.clear();
  // Closing may itself set an error bit, so the clear calls come after it and leave both streams
  // in a good state for the next open.
  if (gHistoryFile.is_open()) gHistoryFile.close();
  if (gFailHistoryFile.is_open()) gFailHistoryFile.close();
  gHistoryFile.clear();
  gFailHistoryFile.clear();
  // Elements are overwritten in place, so their addresses stay the same; all mismatches, counts
  // and status bits of the last run are dropped.
  for (int i = 0; i < kModuleCount; ++i) gVerifyResult[i] = CM_Verify_Result(kBuiltOrder[i]);
  gPlayerCommand.clear();
  gContentHome.clear();
  gDumpTmpPath.clear();
  gReportPath.clear();
  // Fills the paths that are not cleared above, among them gTmpDir and all of gDumpFilePath.
  CM_Derive_Root_Paths();
  gFrameCountErrorText = "frame-count-error";
  gUsbHttpMode = gCurrentTestCase = gSendPassReport = 0;
  gTestCaseListReady = gModuleListReady = gPcbIpReady = 0;
  gPrintToFile = gAutoRunActive = 0;
  gRoundNo = gTotalRounds = 0;
  isFreerunMode = -1;
  isAutoSendDumpData = -1;
  gSendReportTo = 3;
  gTestComboCount = 3;
  bDumpErrorInfo = 1;
  gDebugLevel = gAVsyncOffsetMs = gAVsyncResult = 0;
}

// Runs ResetModel during static initialisation. Globals of one source file are constructed from
// top to bottom, so this has to stay below every object ResetModel assigns to; higher up it would
// write to strings and vectors not yet constructed.
[[maybe_unused]] const bool kStartValuesSet = (ResetModel(), true);
}  // namespace

// Recomputes only what depends on the root, so it can run again without touching the rest of the
// state.
void CM_Derive_Root_Paths() {
  gPlayerPrefix = CM_File_Player_Prefix(CM_Path(cmlit::kHomeAndroid));
  gTmpDir = CM_Path(cmlit::kTmpDir);
  // The file name is appended with no separator, so gTmpDir must be set first and must carry its
  // own trailing slash.
  for (int i = 0; i < kModuleCount; ++i) gDumpFilePath[i] = gTmpDir + kDumpFileNames[i];
  gHomePath = CM_Path(cmlit::kHomeAndroid);
  gUsbMountPath = CM_Path(cmlit::kUsbMount);
}

// Nothing filters duplicates: a function registered twice runs twice on each reset.
void CM_Register_Reset(void (*reset)()) { Resets().push_back(reset); }

// The registered functions run after ResetModel, in order of registration, so they see the start
// values and may override them.
void CM_Reset_State() {
  ResetModel();
  for (auto* r : Resets()) r();
}

// ---- Records -----------------------------------------------------------------

CM_TestCase::CM_TestCase(TEST_CASE_TYPE type, std::string name, std::string content, int hdr)
    : testCaseType(type),
      caseName(name),
      contentFile(std::move(content)),
      goldenName(std::move(name)),
      hdrFlag(hdr),
      lastFailMask(0),
      overwriteMask(0) {}

VerifyFailField::VerifyFailField(int frame, int field, std::string golden, std::string dump)
    : frameNo(frame), fieldIdx(field), goldenText(std::move(golden)), dumpText(std::move(dump)) {}

std::ostream& operator<<(std::ostream& s, const VerifyFailField& f) {
  return s << " frame " << std::setw(5) << f.frameNo << ",field:" << std::setw(5) << f.fieldIdx
           << ",dump:" << std::setw(10) << f.dumpText << ",golden:" << std::setw(10) << f.goldenText;
}

// The form with a panel CRC has no buffer delay, which is stored as 0.
AV_Sync_Field::AV_Sync_Field(int frame, uint32_t p, std::string c, std::string panel, uint32_t t)
    : frameNo(frame), pts(p), crc(std::move(c)), crcPanel(std::move(panel)), time_90k(t), buf_delay(0) {}

// The form with a buffer delay has no panel CRC and stores "-". The type of the fourth argument,
// text or number, picks between the two constructors.
AV_Sync_Field::AV_Sync_Field(int frame, uint32_t p, std::string c, uint32_t t, uint32_t delay)
    : frameNo(frame), pts(p), crc(std::move(c)), crcPanel("-"), time_90k(t), buf_delay(delay) {}

std::ostream& operator<<(std::ostream& s, const AV_Sync_Field& f) {
  return s << " frame " << std::setw(5) << f.frameNo << ",pts:" << std::setw(12) << f.pts << ",crc:"
           << std::setw(10) << f.crc << ",crcPanel:" << std::setw(10) << f.crcPanel << ",time_90k:"
           << std::setw(12) << f.time_90k << ",buf_delay:" << std::setw(5) << f.buf_delay;
}

size_t CM_AVsync_Sample_Bound() { return gAVsyncSampleBound; }
// Holds until the next reset, which puts kAVsync_Max_Samples back.
void CM_Set_AVsync_Sample_Bound(size_t samples) { gAVsyncSampleBound = samples; }

AV_Sync_Info::AV_Sync_Info(MODULE_TYPE type) : moduleType(type), reserved(0) {}

// ---- Text forms --------------------------------------------------------------

std::string Module_Type_To_String(MODULE_TYPE m) {
  switch (m) {
    case MODULE_OMXIN: return "[OMXIN]";
    case MODULE_OMXOUT: return "[OMXOUT]";
    case MODULE_VDEC: return "[VDEC]  ";
    case MODULE_DVO: return "[DVO]   ";
    case MODULE_VO: return "[VO]    ";
    case MODULE_SCALER: return "[Scaler]";
    case MODULE_AUDIO: return "[Audio] ";
  }
  return "[other] ";
}

std::string Module_Type_To_String_Simple(MODULE_TYPE m) {
  switch (m) {
    case MODULE_OMXIN: return "OMXIN";
    case MODULE_OMXOUT: return "OMXOUT";
    case MODULE_VDEC: return "VDEC";
    case MODULE_DVO: return "DVO";
    case MODULE_VO: return "VO";
    case MODULE_SCALER: return "Scaler";
    case MODULE_AUDIO: return "Audio";
  }
  return "[other]";
}

// A module outside the mask becomes a dash padded to the length of its name, so columns line up
// between masks: VDEC takes six places, shown or not. Gives an empty text while the module list is
// not filled.
std::string Module_Type_Inte_To_String(int mask) {
  std::string out;
  for (const CM_Module& m : gModuleList) {
    std::string name = Module_Type_To_String_Simple(m.moduleType);
    if (mask & m.moduleType) out += name;
    else out += "-" + std::string(name.size() - 1, ' ');
    out += "  ";
  }
  return out;
}

std::string Send_Report_Type_To_String(SEND_REPORT_TO_TYPE t) {
  switch (t) {
    case SEND_REPORT_NONE: return "Don't Send Report";
    case SEND_REPORT_USB: return "Send to USB only";
    case SEND_REPORT_TFTP: return "Send to TFTP only";
    case SEND_REPORT_BOTH: return "Send to both USB & TFTP";
  }
  return "(can not identify type)";
}

// ---- Verification result -----------------------------------------------------

CM_Verify_Result::CM_Verify_Result(MODULE_TYPE type)
    : moduleType(type),
      verifyStatus(0),
      verifiedFrames(0),
      wrongFrameCount(0),
      wrongFrameRows(0),
      dumpFrameCount(0),
      goldenFrameCount(0),
      moreFailFields(0),
      moreFailFrames(0),
      lastFailFrame_(0),
      anyFailField_(false) {}

// Keeps the first kKeptFailFields mismatches and only counts the rest, which bounds memory on a
// badly broken dump. Mismatches of one frame must arrive one after another. If the bound is
// reached within frame 7, further mismatches of frame 7 raise moreFailFields only, while the first
// of frame 8 raises moreFailFrames too, so no frame is counted as both kept and extra.
void CM_Verify_Result::addFailField(int frame, int field, std::string golden, std::string dump) {
  // lastFailFrame_ starts at 0, so without the flag a first mismatch in frame 0 would not pass for
  // a new frame.
  const bool newFrame = !anyFailField_ || frame != lastFailFrame_;
  anyFailField_ = true;
  lastFailFrame_ = frame;
  if (failFields.size() < kKeptFailFields) {
    failFields.emplace_back(frame, field, std::move(golden), std::move(dump));
    return;
  }
  ++moreFailFields;
  if (newFrame) ++moreFailFrames;
}

void CM_Verify_Result::clearFailFields() {
  failFields.clear();
  moreFailFields = moreFailFrames = 0;
  anyFailField_ = false;
}

int CM_Verify_Result::addVerifyStatus(int bits) {
  // Bits only add up here; a later good step does not take back an earlier failure.
  verifyStatus |= bits;
  return 0;
}

int CM_Verify_Result::putVerifyFrameCount(int n) {
  verifiedFrames = n;
  return 0;
}

int CM_Verify_Result::createWrongFrame() {
  // A standing table is kept even if the frame counts have changed since; deleteWrongFrame has to
  // come first to get a new size.
  if (!wrongFrameTable.empty()) return 0;
  int larger = dumpFrameCount > goldenFrameCount ? dumpFrameCount : goldenFrameCount;
  // INT32_MAX is refused because the row count, larger + 1, would overflow an int.
  if (larger < 0 || larger == INT32_MAX) {
    wrongFrameRows = 0;
    return 0;
  }
  // Rows are indexed by frame number, hence one extra: 118 dump frames against 120 golden ones
  // give 121 rows, for frames 0 to 120.
  wrongFrameTable.assign(static_cast<size_t>(larger) + 1, wrongFrameRow{0, 0});
  wrongFrameRows = larger + 1;
  return 1;
}

int CM_Verify_Result::deleteWrongFrame() {
  if (wrongFrameTable.empty()) return 0;
  wrongFrameTable.clear();
  wrongFrameTable.shrink_to_fit();
  wrongFrameRows = 0;
  return 1;
}

// Counts rows whose leading number exceeds the last counted one, so repeated rows of a frame count
// once: 1, 2, 2, 3 gives 3. A missing file gives 0.
int CM_Count_Frames(const std::string& path) {
  CM_File in = CM_Open_Table(path);
  if (!in) return 0;
  int count = 0, last = 0;
  std::string line;
  // Only the number a line starts with counts: a line of any length costs
  // the same.
  while (CM_Table_Line(in.get(), line, 64)) {
    std::istringstream head(line.substr(0, line.find(',')));
    int n = 0;
    head >> n;  // no number reads as 0
    // A -1 row always counts and becomes the last number, so numbering may start again after it:
    // 1, 2, -1, 3 gives 4. A title or a leading frame 0 reads as 0 and, at the start, is not
    // counted.
    if (n > last || n == -1) {
      last = n;
      count = (n == 120) ? 120 : count + 1;
    }
  }
  return count;
}

int CM_Verify_Result::Init_Frame_Count() {
  const CM_TestCase* tc = Get_Current_TestCase();
  goldenFrameCount = CM_Count_Frames(Get_Golden_Path(tc, moduleType));
  // The live dump is the file the verifier compared; the counts must say the
  // same about it.
  std::string dump = Get_Dump_Backup_Path(tc, moduleType);
  // For every module in kListOrder the live path replaces the backup path, found by the index both
  // arrays share.
  for (int k = 0; k < kModuleCount; ++k) {
    if (kListOrder[k] == moduleType) dump = gDumpFilePath[k];
  }
  dumpFrameCount = CM_Count_Frames(dump);
  return 0;
}

namespace {
// Removes the first `mark` together with the character after it, while any
// is left.
void DropMarks(std::string& text, char mark) {
  // erase stops at the end of the text, so "1f\r\n" and "1f\n" both end as "1f".
  size_t at;
  while ((at = text.find(mark)) != std::string::npos) text.erase(at, 2);
}
}  // namespace

// Groups the kept mismatches by frame in wrongFrameTable and returns the number of frames.
// Mismatches at frames 5, 5, 9 give row 5 firstIndex 0 and failCount 2, row 9 firstIndex 2 and
// failCount 1, and the result 2. createWrongFrame must have run before; failCount is added to what
// the row holds, so a second pass needs a fresh table.
int CM_Verify_Result::Data_Preprocessing() {
  if (failFields.empty()) return 0;
  const int names = static_cast<int>(columnNames.size());
  int previous = -1;
  bool havePrevious = false;  // frame -1 must not pass for a continuation
  int count = 0;
  for (size_t i = 0; i < failFields.size(); ++i) {
    VerifyFailField& f = failFields[i];
    if (f.fieldIdx < 0 || f.fieldIdx >= names) {
      CM_Say("Data_Preprocessing") << "ERROR: fieldName.size() too small!!   fieldName.size()= " << names
                                   << '\n';
      CM_Say("Data_Preprocessing") << "idx=" << i << f << ", change fieldIdx to 0" << '\n';
      f.fieldIdx = 0;
    }
    DropMarks(f.dumpText, '\r');
    DropMarks(f.dumpText, '\n');
    DropMarks(f.goldenText, '\r');
    DropMarks(f.goldenText, '\n');
    // previous has already passed the range check below, so it is a valid row.
    if (havePrevious && f.frameNo == previous) {
      wrongFrameTable[static_cast<size_t>(previous)].failCount++;
      continue;
    }
    ++count;
    // Without a table wrongFrameRows is 0 and the first mismatch ends here. The frame out of range
    // is still in the count; mismatches after it are not looked at.
    if (f.frameNo < 0 || f.frameNo >= wrongFrameRows) {
      CM_Say("Data_Preprocessing") << "ERROR: Array size too small!   fremeNo:" << f.frameNo << ", module:"
                                   << Module_Type_To_String_Simple(moduleType) << '\n';
      verifyStatus |= 8;
      break;
    }
    wrongFrameRow& row = wrongFrameTable[static_cast<size_t>(f.frameNo)];
    row.firstIndex = static_cast<uint32_t>(i);
    row.failCount++;
    previous = f.frameNo;
    havePrevious = true;
  }
  wrongFrameCount = count;
  return count;
}

std::string CM_Verify_Result::Column_Name(int idx) const {
  if (idx < 0 || idx >= static_cast<int>(columnNames.size())) return "-";
  return columnNames[static_cast<size_t>(idx)];
}

// The result comes from the row alone; notes and the line on dropped mismatches do not turn a pass
// into a failure.
int CM_Verify_Result::PrintSimpleTable(std::ostream& s) {
  const int failed = PrintSimpleRow(s);
  for (const std::string& note : notes) s << kGrey << std::setw(10) << " " << note << kReset << '\n';
  if (moreFailFields > 0) {
    s << kGrey << std::setw(10) << " " << failFieldTotal() << " mismatches, the first " << failFields.size()
      << " kept and listed" << kReset << '\n';
  }
  return failed;
}

int CM_Verify_Result::PrintSimpleRow(std::ostream& s) {
  s << kReset << std::setw(10) << Module_Type_To_String(moduleType);
  // Wrong frames over mismatches, dropped ones included: 3 kept frames, 2 more past the bound and
  // 40 mismatches print 5/40. wrongFrameCount is set by Data_Preprocessing, which must have run.
  std::string ratio = std::to_string(wrongFrameCount + moreFailFrames) + "/" + std::to_string(failFieldTotal());
  // No golden rows read is no data for this case, unless a golden stands
  // there that could not be read: that module fails.
  if (goldenFrameCount == 0 && (verifyStatus & CM_STATUS_GOLDEN_UNREADABLE) == 0) {
    s << kGrey << std::setw(20) << "(no---data)" << kReset << '\n';
    return 0;
  }
  const bool countsEqual = dumpFrameCount == goldenFrameCount;
  auto redCounts = [&] {
    s << kDarkRed << std::setw(5) << dumpFrameCount << kReset << "/" << std::setw(5) << goldenFrameCount
      << kDarkRed << std::setw(18) << gFrameCountErrorText;
  };
  // Must be tested before the pass branch below, which looks only at mismatches and frame counts
  // and would print PASS for a nonzero status.
  if (failFields.empty() && verifyStatus != 0) {
    // The verifier failed without a field to show (a file it could not
    // open, audio data too small): the module fails all the same.
    s << kRed << std::setw(8) << "FAIL!" << kReset;
    if (countsEqual) {
      s << kGrey << std::setw(5) << dumpFrameCount << "/" << std::setw(5) << goldenFrameCount << std::setw(18) << " ";
    } else {
      redCounts();
    }
    s << kReset << kGrey << std::setw(26) << ratio << std::setw(12) << "-" << std::setw(13) << "status:"
      << verifyStatus << kReset << '\n';
    return 1;
  }
  if (failFields.empty()) {
    // Audio passes with unequal frame counts as long as no mismatch and no status bit is set; both
    // counts are still shown.
    if (countsEqual || moduleType == MODULE_AUDIO) {
      s << kGreen << std::setw(8) << "PASS" << kGrey << std::setw(5) << dumpFrameCount << "/" << std::setw(5)
        << goldenFrameCount << "\t   " << '\n';
      return 0;
    }
    s << kRed << std::setw(8) << "FAIL!" << kReset;
    redCounts();
    s << kReset << kGrey << std::setw(26) << ratio << std::setw(12) << "-" << std::setw(13) << "-"
      << "-" << kReset << '\n';
    return 1;
  }
  s << kRed << std::setw(8) << "FAIL!" << kReset;
  if (countsEqual) {
    s << kGrey << std::setw(5) << dumpFrameCount << "/" << std::setw(5) << goldenFrameCount << std::setw(18)
      << " ";
  } else {
    redCounts();
  }
  const VerifyFailField& first = failFields[0];
  s << kReset << std::setw(26) << ratio << "frame " << std::setw(6) << first.frameNo;
  // Field 0 stands for a dropped frame, so there are no two values to set side by side.
  if (first.fieldIdx == 0) {
    s << "FrameDrop" << '\n';
    return 1;
  }
  s << std::setw(13) << Column_Name(first.fieldIdx) << kDarkRed << std::setw(10) << first.dumpText << kReset
    << "/" << kReset << std::setw(10) << first.goldenText << kReset << '\n';
  // Lists the rest of the first wrong frame only. The indent of 85 is the sum of the widths before
  // the column name: 10 + 8 + 5 + 1 + 5 + 18 + 26 + 6 + 6. Change it together with any of them.
  for (size_t i = 1; i < failFields.size() && failFields[i].frameNo == first.frameNo; ++i) {
    const VerifyFailField& f = failFields[i];
    s << std::setw(85) << " " << std::setw(13) << Column_Name(f.fieldIdx) << kDarkRed << std::setw(10)
      << f.dumpText << kReset << "/" << std::setw(10) << f.goldenText << '\n';
  }
  return 1;
}

void CM_Verify_Result::Print_Dump_Golden_Value(int index, std::ostream& s) {
  if (index < 0 || index >= static_cast<int>(failFields.size())) return;
  const VerifyFailField& f = failFields[static_cast<size_t>(index)];
  const std::string name = Column_Name(f.fieldIdx);
  // The console gets a word instead of the values, 11 wide like the 5 + 1 + 5 of a short pair; a
  // report file gets both values in full.
  if (!gPrintToFile && name.find("crc") != std::string::npos) {
    s << kDarkRed << std::setw(11) << "CRC" << kWhite;
    return;
  }
  if (!gPrintToFile && (name.find("90k") != std::string::npos || name.find("pts") != std::string::npos ||
                        name.find("frame_no") != std::string::npos)) {
    s << kDarkRed << std::setw(11) << "erro" << kWhite;
    return;
  }
  const int w = gPrintToFile ? 10 : 5;
  s << kGrey << std::setw(w) << f.dumpText << kWhite;
  // Left alignment stays set on the stream after the return and affects whatever the caller prints
  // next.
  s << std::left;
  s << kGrey << "/" << kGrey << std::setw(w) << f.goldenText << kWhite;
}

int CM_Verify_Result::Print_Column_Name(std::ostream& s) {
  s << std::setw(9) << Module_Type_To_String(moduleType);
  for (size_t i = 0; i < columnNames.size(); ++i) {
    // Breaks after every six columns and indents by the width of the module name, so the entries
    // stay in line. The printed number is the field index mismatches carry.
    if (i > 0 && i % 6 == 0) s << '\n' << std::setw(9) << " ";
    s << std::setw(2) << i << ":" << kGrey << std::setw(13) << columnNames[i] << kReset << " ";
  }
  s << '\n';
  return 0;
}

// ---- Module list -------------------------------------------------------------

int Init_Module_List() {
  // The flag keeps a second call from appending the modules again; a reset clears both list and
  // flag, so this must run again afterwards.
  if (gModuleListReady) return 0;
  for (int k = 0; k < kModuleCount; ++k) {
    CM_Verify_Result* result = nullptr;
    // Searched by type because the results lie in kBuiltOrder; taking index k would swap VO and
    // DVO.
    for (CM_Verify_Result& r : gVerifyResult) {
      if (r.moduleType == kListOrder[k]) result = &r;
    }
    gModuleList.push_back(CM_Module{kListOrder[k], result, &gDumpFilePath[k]});
  }
  gModuleListReady = 1;
  return 0;
}

// The pointer leads into gModuleList and is invalid once a reset clears it. Before
// Init_Module_List every lookup ends in the error and null.
CM_Module* Get_Module_by_ID(MODULE_TYPE m) {
  for (CM_Module& e : gModuleList) {
    if (e.moduleType == m) return &e;
  }
  CM_Say("Get_Module_by_ID") << "Error! Can not find the module with ID:" << static_cast<int>(m) << '\n';
  return nullptr;
}

// Also true when the module list is empty. It relies on the golden counts of Init_Frame_Count, so
// before that step it says true as well.
bool CM_Nothing_Compared() {
  for (const CM_Module& m : gModuleList) {
    if (m.verifyResult && m.verifyResult->goldenFrameCount != 0) return false;
  }
  return true;
}
