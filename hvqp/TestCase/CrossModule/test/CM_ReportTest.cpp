// The case report over prepared module results: the written, stripped and
// delivered file against checked-in expected reports, the colour strip
// against sed, the demo override, auto-mode differences, the video table's
// paging and its frame-number bounds, the result line and the automatic
// runs' blocks.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CM_Paths.h"
#include "CM_Playback.h"
#include "CM_Report.h"
#include "CM_Sandbox.h"
#include "CM_Settings.h"
#include "CM_TestCaseList.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;
// A name's position in its list is the column index that VerifyFailField entries use below. In
// kVdec index 3 is crc, in kVo index 10 is crc_vo, in kScaler index 20 is frame_rate. Moving a
// name changes what the tables print for a mismatch and so the expected texts.
const Names kOmxIn = {"frame_no", "90k_counter", "input_size", "input_flags", "pts.L"};
const Names kOmxOut = {"frame_no", "90k_counter", "width", "height", "hdrInfo", "frame_rate", "pts.L"};
const Names kVdec = {"frame_no",   "width",     "height",     "crc",        "frame_rate",  "pts",
                     "90k_counter", "hdrInfo",  "pri_x1",     "pri_x2",     "pri_x3",      "pri_y1",
                     "pri_y2",     "pri_y3",    "white_x",    "white_y",    "max_disp_lu", "min_disp_lu",
                     "trans_char", "matrix_coef", "color_pri", "full_range", "max_c_cll",  "max_fall"};
const Names kDvo = {"frame_no", "frame_rate", "pts.L"};
const Names kVo = {"frame_no", "repeat_cnt", "90k_counter", "width",     "height",      "HDR_type",    "frame_rate",
                   "pts.H",    "pts.L",      "color_fmt",   "crc_vo",    "pri_x1",      "pri_x2",      "pri_x3",
                   "pri_y1",   "pri_y2",     "pri_y3",      "white_x",   "white_y",     "max_disp_lu", "min_disp_lu",
                   "trans_char", "matrix_coef", "full_range", "max_c_cll", "max_fall",  "crc_vgip"};
const Names kScaler = {"frame_no", "90k_counter", "width",     "height",    "crc_vgip",     "crc_rgb2yuv",
                       "crc_di_hzd", "crc_di",    "crc_uzd_h", "crc_uzd_v", "crc_M_cap",    "crc_mem",
                       "crc_uzu",  "crc_sharp",   "crc_icm",   "crc_memc_in", "crc_memc_out", "crc_od",
                       "crc_panel_if", "memc_cadence", "frame_rate", "color_fmt"};
const Names kAudio = {"frame_no", "90k_counter", "sample_rate", "channel_no", "pcm_data_crc", "pts"};

// Index k ties four things together in Case: kOrder[k], kNames[k], gDumpFilePath[k] and
// gModuleList[k]. The order here has to follow those two globals, or a module would get another
// one's dump path and result.
const MODULE_TYPE kOrder[] = {MODULE_OMXIN, MODULE_OMXOUT, MODULE_VDEC, MODULE_DVO,
                              MODULE_VO,    MODULE_SCALER, MODULE_AUDIO};
const Names* const kNames[] = {&kOmxIn, &kOmxOut, &kVdec, &kDvo, &kVo, &kScaler, &kAudio};

// The search goes on after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty string matches at every position and the loop
// would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// A stretch of the golden OMX-output table: frames [from, to] at one timing.
struct Segment {
  // Both ends count, so {0, 49} is fifty frames. The rate is in thousandths of a frame per second:
  // 25000 shows as [25] in a timing row. An hdr of 0 shows there as SDR, 1 as HDR.
  int from, to, width, height, hdr, rate;
};

// Fixture for reports printed from results set by hand. A test calls Case, fills in failFields
// through R and calls Print_Verify_Result, or groups the mismatches with Grouped and AllGrouped
// and prints the video table alone. Case must come first, because it replaces each module's
// result.
class CMReport : public CMSandboxTest {
 protected:
  void SetUp() override {
    box.StartAndroid();
    box.MakeDir(gReportPath);
    // Both values come back in the PCB SW version line that AutoTestBannerAndResultList compares
    // whole, so they change together.
    box.Write(box.P(cmlit::kDefaultProp),
              "ro.bootimage.build.fingerprint=corvane/tv/q5m:9/1.0.3\nro.bootimage.build.date=Wed Dec 16 2026\n");
    box.Write(box.H("config/tftp_ip.cfg"), "10.1.2.3\n");
    box.Write(box.P(cmlit::kPcbIpMarker), "");  // the network came up earlier this boot
    // Gives the stamp 0203_040506 that report names and the automatic banner carry, which makes
    // the file names predictable.
    Set_Test_Timestamp();
    Init_TestCase_List();
    Init_Module_List();
    // Commands and console text from the set-up are dropped here. Console() hands over the text so
    // far and empties it, so the tests see only their own output.
    box.shell.Clear();
    box.Console();
  }

  // The current case, every module's tables holding frames 0..frames-1 (the
  // dump of `shortDump` one frame fewer), and the golden OMX-output timing;
  // the results carry their column names and no mismatch.
  void Case(TEST_CASE_TYPE number, int frames, const std::vector<Segment>& timing, MODULE_TYPE shortDump = MODULE_TYPE(0)) {
    Set_Current_TestCase(number);
    const CM_TestCase* tc = Get_Current_TestCase();
    // Golden table and dump start as the same title and rows. With 100 frames the last row is 99,
    // the number the report then gives as the count.
    for (int k = 0; k < kModuleCount; ++k) {
      const MODULE_TYPE m = kOrder[k];
      std::string table = "frame_no, rest\n";
      for (int f = 0; f < frames; ++f) table += std::to_string(f) + ", 0\n";
      box.Write(Get_Golden_Path(tc, m), table);
      // Cuts from the start of the last row to the end: with 100 frames, the row of frame 99. The
      // default shortDump of 0 equals no module, so then no dump is cut.
      if (m == shortDump) table.erase(table.rfind(std::to_string(frames - 1) + ", 0\n"));
      box.Write(gDumpFilePath[k], table);
      CM_Verify_Result& r = *gModuleList[static_cast<size_t>(k)].verifyResult;
      // A fresh result for each call keeps the mismatches, notes and wrong-frame table of an
      // earlier case out of this one, which the tests that loop over several cases rely on.
      r = CM_Verify_Result(m);
      r.columnNames = *kNames[k];
    }
    std::string omx = "frame_no, 90k_counter, width, height, hdrInfo, frame_rate, pts.L\n";
    for (const Segment& s : timing) {
      for (int f = s.from; f <= s.to; ++f) {
        // 3600 ticks is one frame at 25 frames a second on the 90 kHz clock (90000 / 25). The step
        // stays the same in segments with another rate; only the frame_rate column follows s.rate.
        omx += std::to_string(f) + ", " + std::to_string(f * 3600) + ", " + std::to_string(s.width) + ", " +
               std::to_string(s.height) + ", " + std::to_string(s.hdr) + ", " + std::to_string(s.rate) + ", " +
               std::to_string(f * 3600) + "\n";
      }
    }
    // Overwrites the plain OMX-output table from the loop above, so it has to come after it. The
    // video table takes its timing rows from this file.
    box.Write(Get_Golden_Path(tc, MODULE_OMXOUT), omx);
    box.shell.Clear();
    box.Console();
  }

  CM_Verify_Result& R(MODULE_TYPE m) { return *Get_Module_by_ID(m)->verifyResult; }

  // 0 gives the passing name, 1 or a fail mask the failing one. The name also depends on the
  // current case and on the automatic run's state, so set those before.
  std::string ReportPath(int fail) { return gReportPath + Get_Report_Name(REPORT_CASE, fail); }

  // The stripped report with the sandbox root written as <ROOT>.
  std::string Report(int fail) { return Replace(box.Read(ReportPath(fail)), box.Root(), "<ROOT>"); }

  void ExpectReport(int fail, const char* expectedName) {
    const std::string expected = std::string(CM_TEST_DATA_DIR) + "/" + expectedName;
    const std::string got = Report(fail);
    // With CM_WRITE_EXPECTED set, the expected file is written anew before it is read, so the
    // comparison then passes by construction and only the check for leftover escape characters
    // still tests anything.
    if (getenv("CM_WRITE_EXPECTED") != nullptr) std::ofstream(expected, std::ios::binary) << got;
    EXPECT_EQ(got, box.Read(expected)) << expectedName;
    EXPECT_EQ(got.find('\x1b'), std::string::npos);
  }

  size_t Deliveries() const {
    size_t n = 0;
    // A delivery is recognised by the TFTP client's upload options in the command. Only commands
    // since the last box.shell.Clear() count, and Case does one.
    for (const std::string& c : box.Commands()) n += c.find("' -p -l '") != std::string::npos;
    return n;
  }

  // Puts a video-module result straight into the state the report writer
  // makes before the video table: `rows` wrong-frame rows and its mismatches
  // grouped.
  void Grouped(MODULE_TYPE m, int rows, std::vector<VerifyFailField> fails) {
    CM_Verify_Result& r = R(m);
    r.failFields = std::move(fails);
    // The count is the last frame's number, so 100 rows need 99. createWrongFrame sizes the table
    // from the counts and Data_Preprocessing then groups failFields into it, hence this order.
    r.dumpFrameCount = r.goldenFrameCount = rows - 1;
    r.createWrongFrame();
    r.Data_Preprocessing();
  }
  void AllGrouped(int rows) {
    // Modules a test grouped itself keep their table, even one with fewer rows. The others get one
    // of `rows` rows, since a table too short for a frame stops the video table.
    for (MODULE_TYPE m : kOrder) {
      if (R(m).wrongFrameTable.empty()) Grouped(m, rows, R(m).failFields);
    }
  }
};

const std::vector<Segment> k25fps = {{0, 99, 1920, 1080, 0, 25000}};

// The console as halprobe leaves it when an item runs: its menus set it
// left-aligned, and the report takes the console's format. The expected
// reports hold the layout users get.
class CMReportAsPrinted : public CMReport {
 protected:
  void SetUp() override {
    CM_Out() << std::left;
    CMReport::SetUp();
  }
};

// ---- The whole report --------------------------------------------------------

TEST_F(CMReportAsPrinted, PassingCaseMatchesItsExpectedReportAndIsDelivered) {
  // The audio dump is one frame shorter than its golden table, and the case still has to pass.
  Case(TESTCASE_101, 100, k25fps, MODULE_AUDIO);
  EXPECT_EQ(Print_Verify_Result(), 0);
  ExpectReport(0, "report_pass_101.txt");
  const std::string report = ReportPath(0);
  EXPECT_NE(report.find("0203_040506-[Playback]-101-[Report]-PASS.txt"), std::string::npos);
  const std::string tmp = gTmpDir + kReportTmpName;
  EXPECT_FALSE(box.Exists(tmp));
  EXPECT_NE(box.Read(tmp + ".Orig").find("\x1b[1;32mPASS    "), std::string::npos);  // the coloured copy stays
  const std::vector<std::string>& c = box.Commands();
  // Both copies are written by the suite itself, from memory: no command
  // moves or copies a report, and delivery starts with its sync.
  for (const std::string& t : c) EXPECT_EQ(t.find("mv "), std::string::npos) << t;
  // Everything from the first sync on belongs to delivery: the USB copy must match the report and
  // leave no hidden .part file, and the upload runs inside the report folder with the bare file
  // name.
  auto at = std::find(c.begin(), c.end(), "sync");
  ASSERT_NE(at, c.end());
  const std::string usb = gUsbMountPath + "/cross_module_report";
  const std::vector<std::string> tail(at, c.end());
  const std::string name = report.substr(gReportPath.size());
  EXPECT_EQ(tail.front(), "sync");
  const std::string part = usb + "/." + name + ".part";
  for (const std::string& t : tail) EXPECT_EQ(t.find("cp "), std::string::npos) << t;
  EXPECT_EQ(box.Read(usb + "/" + name), box.Read(report));
  EXPECT_FALSE(box.Exists(part));
  EXPECT_NE(std::find(tail.begin(), tail.end(),
                      "cd '" + gReportPath + "' && '" + box.P(cmlit::kTftpAndroid) + "' -p -l '" + name + "' '10.1.2.3'"),
            tail.end());
  EXPECT_EQ(tail.back(), "sync");
  EXPECT_TRUE(box.Exists(usb + "/" + name));
  const std::string console = box.Console();
  EXPECT_NE(console.find(CM_Prefix("Print_Verify_Result") + "DONE. report:" + report + "\n"), std::string::npos);
  EXPECT_NE(console.find("User Preference Setting:"), std::string::npos);
}

TEST_F(CMReportAsPrinted, FailingCaseMatchesItsExpectedReport) {
  Case(TESTCASE_102, 100, {{0, 49, 1920, 1080, 0, 25000}, {50, 99, 1280, 720, 0, 25000}});
  // An entry is frame, column, golden value, dump value: {30, 1, "1920", "1280"} says that at
  // frame 30 the width should be 1920 and was 1280. DVO's frame 70 has -1 in all three columns,
  // the form a dropped frame takes; its golden pts is 70 * 3600 = 252000.
  R(MODULE_VDEC).failFields = {{30, 1, "1920", "1280"}, {60, 3, "1a2b", "ffff"}};
  R(MODULE_DVO).failFields = {{70, 0, "70", "-1"}, {70, 1, "25000", "-1"}, {70, 2, "252000", "-1"}};
  R(MODULE_VO).failFields = {{60, 10, "5a5a", "6b6b"}};
  R(MODULE_SCALER).failFields = {{61, 4, "1111", "2222"}, {61, 20, "25000", "50000"}};
  EXPECT_EQ(Print_Verify_Result(), MODULE_VDEC | MODULE_DVO | MODULE_VO | MODULE_SCALER);
  ExpectReport(1, "report_fail_102.txt");
  EXPECT_FALSE(box.Exists(ReportPath(0)));
  EXPECT_EQ(Deliveries(), 1u);
  for (MODULE_TYPE m : kOrder) EXPECT_EQ(R(m).wrongFrameRows, 0) << m;  // tables freed after the report
}

TEST_F(CMReport, NothingComparedIsNotAPass) {
  Case(TESTCASE_101, 100, k25fps);
  // The golden files go only after Case has written them. Seven (no---data) cells, one for each
  // module, then make the result a bit of its own instead of 0, and the report takes the failing
  // name.
  fs::remove_all(gHomePath + "golden_data");
  const int mask = Print_Verify_Result();
  EXPECT_EQ(mask, CM_NOT_VERIFIED_BIT);
  EXPECT_TRUE(box.Exists(ReportPath(1)));
  const std::string report = Report(1);
  EXPECT_EQ(Occurrences(report, "(no---data)"), 7u);
  EXPECT_NE(report.find("NOT VERIFIED: no module has golden data for this case"), std::string::npos);
}

TEST_F(CMReport, DeliveryRuleOfManualAndAutomaticRuns) {
  // A manual run delivers whatever the verdict. An automatic run delivers a failing report, and a
  // passing one only when gSendPassReport is set, so the third row is the one that sends nothing.
  struct Row {
    bool autoRun;
    bool fail;
    int sendPass;
    size_t delivered;
  } rows[] = {
      {false, false, 0, 1}, {false, true, 0, 1}, {true, false, 0, 0}, {true, true, 0, 1}, {true, false, 1, 1},
  };
  for (const Row& row : rows) {
    Case(TESTCASE_101, 100, k25fps);
    gAutoRunActive = row.autoRun ? 1 : 0;
    gRoundNo = 2;
    gTotalRounds = 3;
    gSendPassReport = row.sendPass;
    if (row.fail) R(MODULE_VDEC).failFields = {{60, 3, "1", "2"}};
    const int mask = Print_Verify_Result();
    EXPECT_EQ(mask != 0, row.fail);
    EXPECT_EQ(Deliveries(), row.delivered) << row.autoRun << row.fail << row.sendPass;
    EXPECT_TRUE(box.Exists(ReportPath(mask))) << ReportPath(mask);
    if (row.autoRun) {
      EXPECT_NE(ReportPath(mask).find("-[2]-[Playback]-101-[Report]"), std::string::npos);
    }
  }
}

TEST_F(CMReport, AutoModeLeavesOutTheConsoleBannerAndTheFileListLine) {
  Case(TESTCASE_101, 100, k25fps);
  gAutoMode = 1;
  gAutoRunActive = 1;  // a passing case of a round: written, not delivered
  // An address of NULL, an empty settings file and a missing network marker are three reasons to
  // ask the operator, and auto mode has to keep quiet under all of them.
  gTftpServerIp = "NULL";
  box.Write(box.H("config/tftp_ip.cfg"), "");  // nothing stored: no prompt all the same
  fs::remove(box.P(cmlit::kPcbIpMarker));       // nor in the network set-up
  // Must still be waiting at the end; a prompt anywhere before would have taken it.
  box.Answer("9.9.9.9\n");
  Print_Verify_Result();
  const std::string console = box.Console();
  EXPECT_EQ(console.find("-Info]"), std::string::npos);
  EXPECT_NE(console.find("List The 1st Erro Frame of All Module"), std::string::npos);
  const std::string report = Report(0);
  EXPECT_EQ(report.find("List The 1st Erro Frame of All Module"), std::string::npos);
  EXPECT_NE(report.find("[Test-101-Info]"), std::string::npos);
  EXPECT_EQ(console.find("Please enter your TFTP Server IP"), std::string::npos);
  std::ostringstream banner;
  Print_Info(CM_Out());
  EXPECT_NE(box.Console().find("TFTP Server IP: -\n"), std::string::npos);
  Print_Info(banner);
  EXPECT_EQ(banner.str().find("User Preference Setting:"), std::string::npos);
  EXPECT_EQ(banner.str().find("TFTP Server IP"), std::string::npos);
  std::string left;
  EXPECT_TRUE(CM_Read_Word(left));
  EXPECT_EQ(left, "9.9.9.9");  // nothing was read from the operator
}

// ---- Demo override ---------------------------------------------------------------

TEST_F(CMReport, DemoFilePassesTheScalerOnTheVideoOutputsStrength) {
  // The override needs the demo file, a passing video output and, of the two cases tried, 102. Row
  // one meets all three; row two has case 101 and row three a failing video output.
  struct Row {
    TEST_CASE_TYPE number;
    bool voFails;
    bool overridden;
  } rows[] = {{TESTCASE_102, false, true}, {TESTCASE_101, false, false}, {TESTCASE_102, true, false}};
  for (const Row& row : rows) {
    Case(row.number, 100, k25fps);
    box.Write(gHomePath + "goodDemo.cfg", "");
    R(MODULE_SCALER).failFields = {{61, 4, "1111", "2222"}, {62, 4, "1111", "3333"}};
    if (row.voFails) R(MODULE_VO).failFields = {{60, 10, "5a5a", "6b6b"}};
    const int mask = Print_Verify_Result();
    const std::string console = box.Console();
    const std::string p = CM_Prefix("Print_Verify_Result");
    EXPECT_NE(console.find(p + "(VIP) Start Test \n"), std::string::npos);
    EXPECT_EQ(console.find("VO(0) PASS -> scaler(2) PASS") != std::string::npos, row.overridden) << row.number;
    EXPECT_EQ((mask & MODULE_SCALER) == 0, row.overridden) << row.number;
    EXPECT_EQ(R(MODULE_SCALER).failFields.empty(), row.overridden);
    const std::string report = Report(mask);
    EXPECT_EQ(report.find("  [Scaler]    PASS   99/   99") != std::string::npos, row.overridden) << report;
    // The banner names the marker that made the scaler pass.
    EXPECT_NE(report.find("Demo Marker:<ROOT>/data/cross_module/goodDemo.cfg"
                          " (scaler passes when the video output passes)"),
              std::string::npos)
        << report;
    if (row.overridden) {
      EXPECT_NE(ReportPath(mask).find("-PASS.txt"), std::string::npos);
    }
  }
}

TEST_F(CMReport, DemoOverrideKeepsAFrameCountFailure) {
  // Same set-up as the overridden row above except for the scaler dump, which lacks frame 99. The
  // mismatch alone would be overridden; the missing frame keeps the scaler's bit.
  Case(TESTCASE_102, 100, k25fps, MODULE_SCALER);
  box.Write(gHomePath + "goodDemo.cfg", "");
  R(MODULE_SCALER).failFields = {{61, 4, "1111", "2222"}};
  EXPECT_EQ(Print_Verify_Result(), MODULE_SCALER);
}

// ---- Colour strip --------------------------------------------------------------------

const char* const kSequences[] = {"[m",     "[0;32;31m", "[1;31m", "[0;32;32m", "[1;32m", "[0;32;34m",
                                  "[1;34m", "[1;30m",    "[0;36m", "[1;36m",    "[0;35m", "[1;35m",
                                  "[0;33m", "[1;33m",    "[0;37m", "[1;37m"};

TEST_F(CMReport, StripRemovesTheSuitesSequencesAsSedDoes) {
  std::string text = "abc\x1b[1;31mFAIL!\x1b[m\n";
  for (const char* q : kSequences) text += std::string("x\x1b") + q + "y \x1b" + q + "\x1b" + q + "z\n";
  // ESC[0;34m and ESC[2J are not in the list and stay. In the nested text, taking out ESC[m joins
  // the halves to ESC[1;31m, which goes too only because ESC[m is removed in an earlier pass; the
  // order of kSequences decides this.
  text += "kept \x1b[0;34m blue \x1b[2J and \x1b[1;3\x1b[m1m nested\r\n";
  text += "last line without end";
  const std::string path = gTmpDir + "strip.txt";
  box.Write(path, text);
  box.Write(box.Root() + "/ref.txt", text);
  std::string sed = "sed";
  // sed runs the -e parts in list order, each on the line as the former left it. The [ needs its
  // backslash because it would otherwise open a bracket expression.
  for (const char* q : kSequences) sed += std::string(" -e 's/\\x1b") + Replace(q, "[", "\\[") + "//g'";
  ASSERT_EQ(std::system((sed + " '" + box.Root() + "/ref.txt' > '" + box.Root() + "/ref.out'").c_str()), 0);
  EXPECT_EQ(Remove_Color_Code_From_File(path), path + ".tmp");
  const std::string got = box.Read(path);
  std::string ref = box.Read(box.Root() + "/ref.out");
  if (ref.back() != '\n') ref += '\n';  // sed keeps a missing last line end; the strip adds it
  EXPECT_EQ(got, ref);
  EXPECT_EQ(got.substr(0, 9), "abcFAIL!\n");
  EXPECT_NE(got.find("kept \x1b[0;34m blue \x1b[2J"), std::string::npos);
  EXPECT_EQ(box.Read(path + ".Orig"), text);
  EXPECT_FALSE(box.Exists(path + ".tmp"));
  // The original moves aside before the stripped text takes its name; the other way round it would
  // be overwritten. The returned .tmp name is gone by then.
  EXPECT_EQ(box.Commands(), (std::vector<std::string>{"mv '" + path + "' '" + path + ".Orig'",
                                                      "mv '" + path + ".tmp' '" + path + "'"}));
}

TEST_F(CMReport, StripOfAMissingFileSaysSoAndMovesNothing) {
  const std::string path = gTmpDir + "missing.txt";
  // The .tmp name is returned here as well, so the return value does not tell of the failure; the
  // console line does.
  EXPECT_EQ(Remove_Color_Code_From_File(path), path + ".tmp");
  EXPECT_EQ(box.Console(), CM_Prefix("Remove_Color_Code_From_File") + "Error! Cannot open file\n");
  EXPECT_TRUE(box.Commands().empty());
}

TEST_F(CMReport, PlantedLinksInTheSharedDirectoryRedirectNothing) {
  Case(TESTCASE_101, 100, k25fps);
  const std::string victim = box.Root() + "/victim.txt", dir = box.Root() + "/elsewhere";
  box.Write(victim, "precious\n");
  box.MakeDir(dir);
  const std::string tmp = gTmpDir + kReportTmpName;
  ASSERT_EQ(symlink(victim.c_str(), tmp.c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), (tmp + ".tmp").c_str()), 0);
  // The third link leads to a directory: a move or write that followed it would leave a file in
  // there, which the is_empty check below would show.
  ASSERT_EQ(symlink(dir.c_str(), (tmp + ".Orig").c_str()), 0);
  Print_Verify_Result();
  EXPECT_EQ(box.Read(victim), "precious\n");
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_NE(Report(0).find("[Test-101-Overview]"), std::string::npos);
  EXPECT_FALSE(fs::is_symlink(tmp + ".Orig"));
  // The strip step does not read through a link either.
  const std::string link = gTmpDir + "linked.txt";
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  box.Console();
  Remove_Color_Code_From_File(link);
  EXPECT_EQ(box.Console(), CM_Prefix("Remove_Color_Code_From_File") + "Error! Cannot open file\n");
  EXPECT_EQ(box.Read(victim), "precious\n");
}

// A report that cannot be stored whole (a directory at the coloured copy's
// hidden name in /tmp makes that write fail, one at the hidden name in the
// report folder the copy there) is neither announced as done nor delivered,
// and nothing cut short stays as the report.
TEST_F(CMReport, AReportNotStoredWholeIsNotDelivered) {
  Case(TESTCASE_101, 100, k25fps);
  const std::string error = CM_Prefix("Print_Verify_Result") + cmsgr::kDarkRed + "ERROR: report " + ReportPath(0) +
                            " was not written whole, not delivered";
  // Takes the console text, so it runs once per attempt. It does not empty the command list;
  // box.shell.Clear() between the attempts does that for the Deliveries count.
  auto expectNotDelivered = [&](const char* what) {
    const std::string console = box.Console();
    EXPECT_NE(console.find(error), std::string::npos) << what << "\n" << console;
    EXPECT_EQ(console.find("DONE. report:"), std::string::npos) << what;
    EXPECT_EQ(Deliveries(), 0u) << what;
    EXPECT_FALSE(box.Exists(gUsbMountPath + "/cross_module_report")) << what;
    EXPECT_FALSE(fs::is_regular_file(ReportPath(0))) << what;
  };
  // A directory, not empty, at the name: no copy can be renamed over it.
  const std::string orig = gTmpDir + kReportTmpName + ".Orig";
  box.MakeDir(orig + "/x");
  // The verdict stays 0: a report that could not be stored does not change the result of the
  // comparison.
  EXPECT_EQ(Print_Verify_Result(), 0);
  expectNotDelivered("not written");
  fs::remove_all(orig);
  box.shell.Clear();
  // The report's own name in the report folder cannot be taken.
  box.MakeDir(ReportPath(0) + "/x");
  EXPECT_EQ(Print_Verify_Result(), 0);
  expectNotDelivered("not moved");
  fs::remove_all(ReportPath(0));
}

// ---- Video integration table ------------------------------------------------------------

TEST_F(CMReport, VideoTableTimingRowsAndHiddenFirstSeconds) {
  Case(TESTCASE_102, 100, {{0, 39, 1920, 1080, 0, 25000}, {40, 79, 1920, 1080, 1, 25000}, {80, 99, 1280, 720, 1, 50000}});
  // At 25 frames a second the first two seconds are frames 0 to 49. Mismatches at 20 and 49 count
  // in the total but get no row; 50 is the first frame listed. It fails in VDEC and DVO yet counts
  // once, which gives the total of 3.
  Grouped(MODULE_VDEC, 100, {{20, 3, "1", "2"}, {49, 3, "1", "2"}, {50, 0, "50", "51"}});
  Grouped(MODULE_DVO, 100, {{50, 0, "50", "-1"}});
  AllGrouped(100);
  std::ostringstream file;
  Print_Video_Integration_Table(file);
  const std::string t = file.str();
  const std::string G = "\x1b[1;30m", R = "\x1b[m";
  EXPECT_NE(t.find("Total Wrong Frame: \x1b[1;35m   3\x1b[0;35m  (Dump/Golen)\n"), std::string::npos);  // 20 and 49 count
  EXPECT_NE(t.find(G + " frame    0<[Timing][1920*1080][25][SDR]" + std::string(70, '-') + "[Timing]>" + R + "\n"),
            std::string::npos);
  EXPECT_NE(t.find(" frame   40<[Timing][1920*1080][25][HDR]"), std::string::npos);
  // Frame 50's values left the stream left-adjusted for the rest of the table.
  EXPECT_NE(t.find("frame 80   <[Timing][1280*720 ][50][HDR]"), std::string::npos) << t;
  EXPECT_EQ(Occurrences(t, "<[Timing]"), 3u);
  EXPECT_EQ(t.find("frame     20"), std::string::npos);
  EXPECT_EQ(t.find("frame     49"), std::string::npos);
  // Frame 50: VDEC column 0 by its name, DVO column 0 as a red frame drop; in a
  // file every mismatch cell carries its values, a module without any gets 9.
  EXPECT_NE(t.find("\x1b[0;35mframe     50\x1b[m" + G + "    -----" + R + G + "    -----" + R + R + " 0 " + R +
                   "   frame_no" + G + "        51\x1b[0;37m"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("\x1b[0;32;31m-  FrameDrop" + std::string(23, ' ') + R), std::string::npos) << t;
  // On the console the decoder's cell has no values.
  Print_Video_Integration_Table(CM_Out());
  const std::string c = box.Console();
  EXPECT_NE(c.find(R + " 0 " + R + "   frame_no\x1b[0;32;31m  -  FrameDrop\x1b[m"), std::string::npos) << c;
}

TEST_F(CMReport, VideoTableConsoleValuesOnlyForVideoOutputAndScaler) {
  Case(TESTCASE_102, 100, k25fps);
  Grouped(MODULE_OMXIN, 100, {{60, 2, "100", "200"}});
  // Two mismatches of one module at one frame need two rows; the second has blank cells for the
  // modules with nothing left to show.
  Grouped(MODULE_VO, 100, {{60, 10, "5a5a", "6b6b"}, {60, 3, "1920", "1280"}});
  Grouped(MODULE_SCALER, 100, {{60, 20, "25000", "50000"}});
  AllGrouped(100);
  Print_Video_Integration_Table(CM_Out());
  const std::string c = box.Console();
  const std::string G = "\x1b[1;30m", R = "\x1b[m", W = "\x1b[0;37m";
  EXPECT_NE(c.find("frame     60" + R + R + " 2 " + R + " input_size" + G), std::string::npos) << c;
  // The CRC column shows the word CRC in place of its two values. The other columns checked below
  // print dump before golden, so golden 25000 and dump 50000 read 50000/25000.
  EXPECT_NE(c.find(R + "10 " + R + "     crc_vo\x1b[0;32;31m        CRC" + W), std::string::npos) << c;
  // Once a value is printed the stream stays left-adjusted for the rest.
  EXPECT_NE(c.find(R + "20 " + R + "   frame_rate" + G + "50000" + W + G + "/" + G + "25000" + W), std::string::npos) << c;
  EXPECT_NE(c.find(std::string(12, ' ') + G + std::string(14, ' ') + R), std::string::npos) << c;  // second row of frame 60
  EXPECT_NE(c.find(G + "3  " + R + "width      " + G + "1280 " + W + G + "/" + G + "1920 " + W), std::string::npos) << c;
}

// Fifty frames listed with one row each (frames 100..149 at 25 frames a
// second), and the operator's answers.
class CMPaging : public CMReport {
 protected:
  void Frames(int n) {
    Case(TESTCASE_102, 200, {{0, 199, 1920, 1080, 0, 25000}});
    std::vector<VerifyFailField> fails;
    // Frame 100 is past the hidden first two seconds (50 frames at this rate), so each mismatch
    // gets a row. n may be at most 100, as the tables end at frame 199.
    for (int f = 100; f < 100 + n; ++f) fails.emplace_back(f, 3, "1", "2");
    Grouped(MODULE_VDEC, 200, fails);
    AllGrouped(200);
  }
  std::string Run(const std::string& answer) {
    box.Answer(answer);
    Print_Video_Integration_Table(CM_Out());
    return box.Console();
  }
  static size_t Listed(const std::string& t) { return Occurrences(t, "\x1b[0;35mframe "); }
};

TEST_F(CMPaging, AnswersAndAutoMode) {
  const std::string p = CM_Prefix("Print_Video_Integration_Table");
  const std::string ask = p + "There are other more 25 frame, continune to print ? (1)Yes (2)No  ";
  const std::string closing = "\x1b[0;35m" + std::string(130, '=') + "\x1b[m\n\n\n";
  // A page is 25 frames, so with 50 the question comes after 25 and names the 25 still to come. Of
  // the answers tried, 2 stops the list and an unknown one is reported while printing goes on.
  // Auto mode stops without reading an answer.
  struct Row {
    const char* answer;
    bool autoMode;
    size_t listed;
    const char* after;
  } rows[] = {
      {"1\n", false, 50, ""},
      {"2\n", false, 25, ""},
      {"x\n", false, 50, "Can not recognize your selection!\n"},
      {"", true, 25, "\n"},
  };
  for (const Row& row : rows) {
    Frames(50);
    gAutoMode = row.autoMode ? 1 : 0;
    // The extra 1 is there for a question that should not come. After one answer, or none in auto
    // mode, it is still left for CM_Read_Word at the end; a second question would have used it up.
    const std::string c = Run(std::string(row.answer) + "1\n");
    EXPECT_EQ(Listed(c), row.listed) << row.answer;
    EXPECT_EQ(Occurrences(c, "There are other more"), 1u) << row.answer;
    const size_t at = c.find(ask);
    ASSERT_NE(at, std::string::npos) << row.answer;
    EXPECT_EQ(Listed(c.substr(0, at)), 25u);
    if (row.autoMode) {
      EXPECT_NE(c.find(ask + "\n" + p + "Your are in Auto Mode, ignore to print more 25 frame... \n"), std::string::npos);
    } else if (*row.after != '\0') {
      EXPECT_NE(c.find(ask + p + row.after), std::string::npos);
    }
    EXPECT_EQ(c.substr(c.size() - closing.size()), closing);
    std::string left;
    EXPECT_TRUE(CM_Read_Word(left)) << row.answer;  // exactly one answer read (none in auto mode)
    EXPECT_EQ(left, "1");
  }
}

TEST_F(CMPaging, FortyFramesNeverAskAndFilesNever) {
  // Forty frames are more than one page of 25 and still bring no question. Written to another
  // stream, all fifty are listed, with nothing on the console.
  Frames(40);
  EXPECT_EQ(Occurrences(Run(""), "There are other more"), 0u);
  Frames(50);
  std::ostringstream file;
  Print_Video_Integration_Table(file);
  EXPECT_EQ(Listed(file.str()), 50u);
  EXPECT_EQ(box.Console(), "");
}

TEST_F(CMReport, VideoTableFrameNumbersOutsideTheTimingTables) {
  // Golden rows numbered 6000 and -5, a last row beyond 4999: nothing is
  // stored outside the timing tables and frames past them get no timing row.
  Case(TESTCASE_102, 10, k25fps);
  std::string omx = "frame_no, 90k_counter, width, height, hdrInfo, frame_rate, pts.L\n";
  for (int f = 0; f < 10; ++f) omx += std::to_string(f) + ", 0, 1920, 1080, 0, 25000, 0\n";
  // 99999999999 does not fit in 32 bits. The last row, 5002, sets how far the table runs, which is
  // why frames 5001 and 5002 are listed.
  omx += "6000, 0, 720, 576, 1, 50000, 0\n-5, 0, 720, 576, 1, 50000, 0\n99999999999, 0, 7, 7, 7, 7\n5002, 0, 8, 8, 8, 8\n";
  box.Write(Get_Golden_Path(Get_Current_TestCase(), MODULE_OMXOUT), omx);
  Grouped(MODULE_VDEC, 5003, {{5001, 3, "1", "2"}, {5002, 3, "1", "2"}});
  AllGrouped(5003);
  std::ostringstream file;
  Print_Video_Integration_Table(file);
  // Timing rows at frame 0 and where the stored rows end (frame 10), none past 4999.
  EXPECT_EQ(Occurrences(file.str(), "<[Timing]"), 2u) << file.str();
  // Nothing is stored for frame 10, so its timing reads as zeros, which differs from frame 9 and
  // starts a timing row.
  EXPECT_NE(file.str().find(" frame   10<[Timing][   0*   0][ 0][SDR]"), std::string::npos);
  EXPECT_NE(file.str().find("frame   5001"), std::string::npos);
  EXPECT_NE(file.str().find("frame 5002  "), std::string::npos);  // left-adjusted after the first values

  // A negative last row: an empty table.
  box.Write(Get_Golden_Path(Get_Current_TestCase(), MODULE_OMXOUT), omx + "-1, 0, 1, 1, 1, 1\n");
  std::ostringstream empty;
  Print_Video_Integration_Table(empty);
  // Even the total is 0, though the grouped mismatches at 5001 and 5002 are still there: with a
  // last frame of -1 no frame is visited. Heading and closing line are printed all the same.
  EXPECT_NE(empty.str().find("Total Wrong Frame: \x1b[1;35m   0"), std::string::npos);
  EXPECT_NE(empty.str().find("[Scaler]"), std::string::npos);
  EXPECT_EQ(empty.str().find("frame"), std::string::npos);
  EXPECT_NE(empty.str().find(std::string(130, '=')), std::string::npos);
}

TEST_F(CMReport, VideoTableShortModuleTableGivesNoTable) {
  Case(TESTCASE_102, 100, k25fps);
  // VO and the scaler have rows for frames 0 to 59 only, so frame 60 is the first one without a
  // row; the 80 rows of DVO are not the limit. The result is a console error and an empty file,
  // not a table cut off at frame 60.
  Grouped(MODULE_DVO, 80, {});
  Grouped(MODULE_VO, 60, {});
  Grouped(MODULE_SCALER, 60, {});
  AllGrouped(100);
  std::ostringstream file;
  Print_Video_Integration_Table(file);
  EXPECT_EQ(file.str(), "");
  EXPECT_EQ(box.Console(), CM_Prefix("Print_Video_Integration_Table") +
                               "ERROR: Array size too small!   fremeNo:60, wrongFrameBufSize:60, module:16\n");
}

TEST_F(CMReport, VideoTableFrameThatComesBackStaysInsideTheFailFields) {
  Case(TESTCASE_102, 100, k25fps);
  // Frame 60 comes back after 61: its row counts three entries from index 3,
  // of which only one exists.
  Grouped(MODULE_VDEC, 100, {{60, 1, "a", "b"}, {60, 2, "a", "b"}, {61, 1, "a", "b"}, {60, 3, "a", "b"}});
  AllGrouped(100);
  std::ostringstream file;
  Print_Video_Integration_Table(file);
  // Three entries from index 3 would reach indexes 4 and 5 of a list of four. Only index 3 may be
  // printed, its column 3 being crc, and frame 60 gets a single row.
  EXPECT_EQ(Occurrences(file.str(), "crc"), 1u);
  EXPECT_EQ(Occurrences(file.str(), "frame     60"), 1u);
}

// ---- One module's result, automatic runs ----------------------------------------------

TEST_F(CMReport, ResultLineOfOneModule) {
  const std::string p = CM_Prefix("Print_RWA_Verify_Result");
  CM_Verify_Result r(MODULE_VDEC);
  Print_RWA_Verify_Result(&r);
  EXPECT_EQ(box.Console(), p + " [VDEC]  verify result ==>  \x1b[0;32;32mPASS\x1b[0;37m\n");
  r.failFields = {{12, 3, "1a", "2b"}, {13, 0, "13", "-1"}};
  r.notes = {"Golden: other.txt"};
  Print_RWA_Verify_Result(&r);
  EXPECT_EQ(box.Console(), p + " [VDEC]  verify result ==>  \x1b[0;32;31mFAIL, error field count:2\x1b[0;37m\n" + p +
                               "    0  frame    12,field:    3,dump:        2b,golden:        1a\n" + p +
                               "    1  frame    13,field:    0,dump:        -1,golden:        13\n" + p +
                               "  Golden: other.txt\n");
  CM_Verify_Result missing(MODULE_AUDIO);
  // A status with no mismatch is a failure too; the line then gives the status where the count
  // would stand.
  missing.addVerifyStatus(2);
  Print_RWA_Verify_Result(&missing);
  EXPECT_EQ(box.Console(), p + " [Audio] verify result ==>  \x1b[0;32;31mFAIL, status:2\x1b[0;37m\n");
}

TEST_F(CMReport, RunPrintersAreInPlace) {
  Case(TESTCASE_101, 100, k25fps);
  Verify_Module(MODULE_OMXIN);
  // The text searched for ends before PASS or FAIL, so either verdict will do; what counts is that
  // verifying a module prints its result.
  EXPECT_NE(box.Console().find(CM_Prefix("Print_RWA_Verify_Result") + "  [OMXIN]verify result ==>  "),
            std::string::npos);
}

TEST_F(CMReport, AutoTestBannerAndResultList) {
  Set_Current_TestCase(TESTCASE_101);
  std::ostringstream one;
  gAutoRunActive = 1;
  gAutoRunCaseList = {gTestCaseList[0]};
  EXPECT_EQ(Print_AutoTest_Report(one), 0);
  EXPECT_EQ(one.str(), "");
  gAutoRunCaseList = {gTestCaseList[0], gTestCaseList[1], gTestCaseList[2]};
  gAutoRunCaseList[2].lastFailMask = MODULE_VDEC;
  gRoundNo = 3;
  std::ostringstream list;
  Print_AutoTest_Report(list);
  const std::string G = "\x1b[1;30m", R = "\x1b[m";
  const std::string none = Module_Type_Inte_To_String(0), vdec = Module_Type_Inte_To_String(MODULE_VDEC);
  // The round number 3 stands before the first line only; the next has blanks in its place. The =>
  // behind the name is on the line of 101, the current case.
  EXPECT_EQ(list.str(), "  3=>  1. TestCase " + std::string(10, ' ') + "101-h264-FrtChg=> \x1b[1;32m  PASS" + R + G + " ( " +
                            none + ")" + R + "\n" + R + std::string(6, ' ') + " 2. TestCase " + std::string(10, ' ') +
                            "102-h264-ResChg   \x1b[1;31m FAIL!" + R + G + " ( " + vdec + ")" + R + "\n" + R);
  EXPECT_EQ(vdec, "-      -       VDEC  -    -   -       -      ");
  gAutoRunCaseList.push_back(gTestCaseList[8]);  // 501
  gAVsyncResult = 1;
  std::ostringstream av;
  Print_AutoTest_Report(av);
  EXPECT_NE(av.str().find(std::string(10, ' ') + "  TestCase 501-avSync tolerance   FAIL!\n"), std::string::npos);

  gTotalRounds = 5;
  gUsbHttpMode = MODE_EMMC;
  std::ostringstream banner;
  // Round 3 was set further up for the list; with gTotalRounds it reads 3 of 5 here.
  Print_Info_AutoTest(banner);
  EXPECT_EQ(banner.str(), "\n\x1b[0;35m" + std::string(30, '=') + "\x1b[1;35m[AutoTest-Info]\x1b[0;35m" +
                              std::string(84, '=') + "\n" + "            Auto Test Info:Round:3 of 5    ,TimeStamp: " +
                              "0203_040506\nTest Config:\n" + std::string(8, ' ') +
                              "HTTP/EMMC/USB Mode:EMMC \n" + std::string(13, ' ') + "Freerun Mode: No(default)\n" +
                              std::string(11, ' ') + "PCB SW version: corvane/tv/q5m:9/1.0.3" + G +
                              " (Wed Dec 16 2026)\n" + std::string(130, '=') + "\n\n");
}

}  // namespace
