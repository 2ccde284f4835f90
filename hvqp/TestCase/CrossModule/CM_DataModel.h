// The cross-module suite's shared model: enumerations, the test-case, module,
// verification-result and AV-sync records, their text forms, the operations of
// a verification result, the module list and the suite's globals.
#pragma once

#include <cstdint>
#include <fstream>
#include <ios>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

enum MODULE_TYPE : int32_t {
  MODULE_OMXIN = 1,
  MODULE_OMXOUT = 2,
  MODULE_VDEC = 4,
  MODULE_DVO = 8,
  MODULE_VO = 16,
  MODULE_SCALER = 32,
  MODULE_AUDIO = 128,
};

enum REPORT_TYPE : int32_t {
  REPORT_CASE = 2,
  REPORT_AVSYNC = 3,
  REPORT_AUTORUN_OVERVIEW = 4,
  REPORT_FINAL_ROUND = 5,
  REPORT_PACKAGE = 6,
};

enum SEND_REPORT_TO_TYPE : int32_t {
  SEND_REPORT_NONE = 0,
  SEND_REPORT_USB = 1,
  SEND_REPORT_TFTP = 2,
  SEND_REPORT_BOTH = 3,
};

enum USB_HTTP_MODE_TYPE : int32_t {
  MODE_USB = 1,
  MODE_EMMC = 2,
  MODE_HTTP = 3,
};

enum TEST_CASE_TYPE : int32_t {
  TESTCASE_UNKNOWN = 0,
  TESTCASE_101 = 101,
  TESTCASE_102 = 102,
  TESTCASE_201 = 201,
  TESTCASE_202 = 202,
  TESTCASE_301 = 301,
  TESTCASE_302 = 302,
  TESTCASE_401 = 401,
  TESTCASE_501 = 501,
  TESTCASE_601 = 601,
  TESTCASE_602 = 602,
  TESTCASE_603 = 603,
  TESTCASE_604 = 604,
  TESTCASE_USER_ADDED = 900,
};

enum BOARD_OS : int32_t {
  OS_ANDROID_O = 1,
  OS_TERVIX = 2,
  OS_TAVU = 3,
};

// One playback test case; copied by value.
class CM_TestCase {
 public:
  CM_TestCase(TEST_CASE_TYPE type, std::string name, std::string content, int hdr);

  std::string Get_TestCase_Number() const;            // "101"
  std::string Get_TestCase_Name() const;              // "101-h264-FrtChg"
  std::string Get_Dump_Backup_Name(MODULE_TYPE m) const;
  std::string Get_Dump_Backup_Path(MODULE_TYPE m) const;
  std::string Get_Golden_Path(MODULE_TYPE m) const;

  TEST_CASE_TYPE testCaseType;
  std::string caseName;
  std::string contentFile;  // relative to the content home
  std::string goldenName;   // = caseName
  int hdrFlag;
  int lastFailMask;
  int overwriteMask;
};
std::ostream& operator<<(std::ostream& s, const CM_TestCase& tc);

// One mismatch found by a verifier.
struct VerifyFailField {
  VerifyFailField(int frame, int field, std::string golden, std::string dump);
  int frameNo;
  int fieldIdx;
  std::string goldenText;
  std::string dumpText;  // "-1" when the dump lacks the row
};
std::ostream& operator<<(std::ostream& s, const VerifyFailField& f);

// One row of the wrong-frame table: the frame's number of fail fields and the
// index in failFields of its first one.
struct wrongFrameRow {
  uint32_t failCount;
  uint32_t firstIndex;
};
static_assert(sizeof(wrongFrameRow) == 8, "two 32-bit words");

// Mismatches a verification result keeps; further ones are only counted, so
// that a table of any size costs the same memory and output.
constexpr size_t kKeptFailFields = 1000;
// Mismatches listed one by one in a module's console result; the rest are
// counted in one line.
constexpr size_t kListedFailFields = 20;

// Verification result of one module.
class CM_Verify_Result {
 public:
  explicit CM_Verify_Result(MODULE_TYPE type);

  // Records one mismatch (rising frame numbers): kept while fewer than
  // kKeptFailFields are, else counted in moreFailFields (and its frame, when
  // it is a new one, in moreFailFrames).
  void addFailField(int frame, int field, std::string golden, std::string dump);
  void clearFailFields();
  // Every mismatch found, kept or only counted.
  size_t failFieldTotal() const { return failFields.size() + static_cast<size_t>(moreFailFields); }

  int addVerifyStatus(int bits);
  int putVerifyFrameCount(int n);
  int createWrongFrame();
  int deleteWrongFrame();
  int Init_Frame_Count();
  int Data_Preprocessing();
  int PrintSimpleTable(std::ostream& s);
  void Print_Dump_Golden_Value(int index, std::ostream& s);
  int Print_Column_Name(std::ostream& s);

  // Name of column idx, or "-" when columnNames has no such entry.
  std::string Column_Name(int idx) const;

  MODULE_TYPE moduleType;
  std::vector<std::string> columnNames;
  std::vector<VerifyFailField> failFields;
  int verifyStatus;
  int verifiedFrames;
  int wrongFrameCount;
  // Rows 0 .. wrongFrameRows-1; wrongFrameRows is always the number of rows
  // held (0 without a table).
  std::vector<wrongFrameRow> wrongFrameTable;
  int wrongFrameRows;
  int dumpFrameCount;
  int goldenFrameCount;
  // Lines that say what was compared in place of the case's own files (a
  // settings file that redirects them); printed under the overview row.
  std::vector<std::string> notes;
  // Mismatches past the kept ones, and the failing frames among them.
  int64_t moreFailFields;
  int64_t moreFailFrames;

 private:
  int PrintSimpleRow(std::ostream& s);
  int lastFailFrame_;
  bool anyFailField_;
};

// Frame count of one dump or golden table file (0 when it does not open).
int CM_Count_Frames(const std::string& path);

// One entry of the module list; points at the module's globals.
struct CM_Module {
  MODULE_TYPE moduleType;
  CM_Verify_Result* verifyResult;
  std::string* dumpPath;
};

struct AV_Sync_Field {
  AV_Sync_Field(int frame, uint32_t pts, std::string crc, std::string crcPanel, uint32_t time_90k);
  AV_Sync_Field(int frame, uint32_t pts, std::string crc, uint32_t time_90k, uint32_t buf_delay);
  int frameNo;
  uint32_t pts;
  std::string crc;
  std::string crcPanel;
  uint32_t time_90k;
  uint32_t buf_delay;
};
std::ostream& operator<<(std::ostream& s, const AV_Sync_Field& f);

// The samples a list keeps: far more than an AV-sync stream gives (18 min
// of 60 fps video, 45 min of audio periods), and about 5 MB. A dump of more
// is not analysed; its samples past the bound are only counted.
constexpr size_t kAVsync_Max_Samples = 65536;
// The bound in force: kAVsync_Max_Samples, unless a test lowered it (the
// suite's reset puts it back).
size_t CM_AVsync_Sample_Bound();
void CM_Set_AVsync_Sample_Bound(size_t samples);

struct AV_Sync_Info {
  explicit AV_Sync_Info(MODULE_TYPE type);
  // Appends a sample while fewer than the bound are kept, otherwise counts
  // it in samplesOver.
  template <class... Args>
  void Keep(Args&&... args) {
    if (avFields.size() < CM_AVsync_Sample_Bound()) avFields.emplace_back(std::forward<Args>(args)...);
    else ++samplesOver;
  }
  MODULE_TYPE moduleType;
  int reserved;
  std::vector<AV_Sync_Field> avFields;
  uint64_t samplesOver = 0;  // samples of the dump not kept
  // How the fetch ended: 0 at the clean end of its dump (or with no dump),
  // else the first row it could not read (1: the first after the title) and
  // why; what follows that row is not in the list.
  int unreadRow = 0;
  std::string unreadWhy;
};

// Text forms.
std::string Module_Type_To_String(MODULE_TYPE m);
std::string Module_Type_To_String_Simple(MODULE_TYPE m);
std::string Module_Type_Inte_To_String(int mask);
std::string Send_Report_Type_To_String(SEND_REPORT_TO_TYPE t);

// Module list.
int Init_Module_List();
CM_Module* Get_Module_by_ID(MODULE_TYPE m);

// Bit 64 is no module's. A case report's failed-module mask carries it when
// nothing was compared, so that such a case is never reported as passed.
constexpr int CM_NOT_VERIFIED_BIT = 64;
// Bit 256 is no module's either: a round's result carries it when the AV-sync
// analysis of its case 501 failed.
constexpr int CM_AVSYNC_FAILED_BIT = 256;

// True when no module of the list has golden data (goldenFrameCount 0 on
// each): a case verified so has compared nothing and must not count as passed.
bool CM_Nothing_Compared();

// The globals that hang from the path root (the live dumps' directory and
// files, the default home, mount point and player), computed afresh from the
// current root. CM_Set_Path_Root calls it; CM_Playback_Init then sets the
// home and mount point of the board's OS.
void CM_Derive_Root_Paths();

// Globals of the suite (start values in CM_DataModel.cpp; CM_Reset_State
// restores them).
constexpr int kModuleCount = 7;
extern std::ios gCoutFormat;
extern std::string gTestTimestamp;
extern std::string gFirstRoundTimestamp;
extern std::string gTftpServerIp;
extern std::string gComboCaseList;
extern std::vector<CM_TestCase> gTestCaseList;
extern std::vector<CM_TestCase> gAutoRunCaseList;
extern std::vector<CM_Module> gModuleList;
extern std::ofstream gHistoryFile;
extern std::ofstream gFailHistoryFile;
extern CM_Verify_Result gVerifyResult[kModuleCount];  // types 1, 2, 4, 16, 8, 32, 128
extern std::string gPlayerCommand;
extern std::string gPlayerPrefix;
extern std::string gContentHome;
extern std::string gTmpDir;
extern std::string gDumpFilePath[kModuleCount];  // OMXIN, OMXOUT, VDEC, DVO, VO, Scaler, Audio
extern std::string gDumpTmpPath;
extern std::string gReportPath;
extern std::string gHomePath;
extern std::string gUsbMountPath;
extern std::string gFrameCountErrorText;
extern int gUsbHttpMode;
extern int gCurrentTestCase;
extern int gSendPassReport;
extern uint8_t gTestCaseListReady;
extern uint8_t gModuleListReady;
extern uint8_t gPcbIpReady;
extern uint8_t gPrintToFile;
extern uint8_t gAutoRunActive;
extern int gRoundNo;
extern int gTotalRounds;
extern int isFreerunMode;
extern int isAutoSendDumpData;
extern int gSendReportTo;
extern int gTestComboCount;
extern uint8_t bDumpErrorInfo;
extern int gDebugLevel;
extern int gAVsyncOffsetMs;
extern int gAVsyncResult;
