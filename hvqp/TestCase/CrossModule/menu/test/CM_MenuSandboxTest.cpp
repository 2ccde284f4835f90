// The menu items end to end in the media sandbox: a real shell, the fake
// test player, real busybox for tar and tftp, the sandbox's TFTP receiver
// taking the reports.
// Each test is one boot with fresh state.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "CM_Delivery.h"
#include "CM_DumpTableWriter.h"
#include "CM_Golden.h"
#include "CM_Paths.h"
#include "CM_Playback.h"
#include "CM_Sandbox.h"
#include "CM_Settings.h"
#include "CM_TestCaseList.h"
#include "CMplaybackTestCase.h"
#include "PtyHarness.h"
#include "SmallDisk.h"
#include "media_sandbox.h"
#include "TestText.h"

namespace fs = std::filesystem;

namespace {

using hvqp_test::CountOf;

using T = CMplaybackTestCase;

// Long enough that every verifier compares rows (OMX output and DVO pass over
// the first 120 frames at 60 fps, the scaler debounces 2 s).
const char* kRecipe = "frames 240\nres 0 1920x1080\nres 180 1280x720\nfps 60\nhdr 0\nseed 7\n";
// The AV-sync stream: 20 s at 25 frames a second, a marker picture with its
// beep at frames 150, 300 and 450 (6, 12 and 18 s).
const char* kAVsyncRecipe = "frames 500\nfps 25\nseed 5\nmarkers 150\n";
const int kAVsyncMarkers[] = {150, 300, 450};
const int kAVsyncFps = 25;

// One marker row of an AV-sync report, spaces taken out of the verdict.
struct AVsyncRow {
  int n, frame, diffMs;
  std::string verdict, position;
};

// Reads "<n> | frame <f> [+]<d>ms <verdict> <t.t> s" rows; other lines are
// not rows. Plain parsing: the sanitizer build warns inside <regex>.
bool ParseAVsyncRow(const std::string& line, AVsyncRow* r) {
  const size_t bar = line.find('|');
  if (bar == std::string::npos) return false;
  std::string left, rest;
  for (char c : line.substr(0, bar)) if (c != ' ') left += c;
  for (char c : line.substr(bar + 1)) if (c != ' ') rest += c;
  auto digits = [](const std::string& t, size_t at) {
    size_t e = at;
    while (e < t.size() && std::isdigit(static_cast<unsigned char>(t[e]))) ++e;
    return e;
  };
  if (left.empty() || digits(left, 0) != left.size()) return false;
  if (rest.compare(0, 5, "frame") != 0) return false;
  size_t at = 5, e = digits(rest, at);
  if (e == at) return false;
  r->n = std::stoi(left);
  r->frame = std::stoi(rest.substr(at, e - at));
  at = e;
  if (at < rest.size() && rest[at] == '+') ++at;
  const bool minus = at < rest.size() && rest[at] == '-';
  e = digits(rest, at + (minus ? 1 : 0));
  if (e == at + (minus ? 1 : 0) || rest.compare(e, 2, "ms") != 0) return false;
  r->diffMs = std::stoi(rest.substr(at, e - at));
  at = e + 2;
  // The verdict runs up to the position, "<digits>.<digit>s" at the end.
  if (at >= rest.size() || rest.back() != 's') return false;
  size_t pos = rest.size() - 1;
  while (pos > at && (std::isdigit(static_cast<unsigned char>(rest[pos - 1])) || rest[pos - 1] == '.')) --pos;
  r->position = rest.substr(pos, rest.size() - 1 - pos);
  r->verdict = rest.substr(at, pos - at);
  const size_t dot = r->position.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 2 != r->position.size()) return false;
  const std::string& v = r->verdict;
  return v == "PASS" || ((v.compare(0, 5, "FAIL(") == 0 || v.compare(0, 6, "FAIL:(") == 0) && v.back() == ')');
}

std::vector<AVsyncRow> AVsyncRows(const std::string& report) {
  std::vector<AVsyncRow> rows;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    AVsyncRow r;
    if (ParseAVsyncRow(line, &r)) rows.push_back(r);
  }
  return rows;
}

// The whitespace-separated words of the report line that holds `tag`.
std::vector<std::string> WordsOfLineWith(const std::string& text, const std::string& tag) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(tag) == std::string::npos) continue;
    std::istringstream w(line);
    std::vector<std::string> words;
    for (std::string x; w >> x;) words.push_back(x);
    return words;
  }
  return {};
}

// The verdict of a time difference: -30 to +20 ms passes.
std::string AVsyncVerdict(int d) {
  if (d > 20) return "FAIL(+" + std::to_string(d - 20) + "ms)";
  if (d < -30) return "FAIL:(" + std::to_string(d + 30) + "ms)";
  return "PASS";
}

class CMMenuSandbox : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MediaSandbox::EnterPrivateNetwork(); }

  // The board before Env_Init: OS marker, the shipped archives.
  void Boot(bool tervix = false) {
    if (tervix) box.Write(box.P("/home/core.1st"), "");
    else box.MarkAndroid();
    box.MakeDir(box.P("/tmp/cross_module"));
    ms.reset(new MediaSandbox(box.Root()));
    CM_Set_Shell(&shell);
    CM_Playback_Init();
    const std::string R = box.Root();
    for (const char* d : {"/proc/sys/vm", "/proc/qvdgdma", "/dev", "/tmp/var/log", "/stage/gst_root/usr/bin",
                          "/stage/gst_root/usr/lib", "/stage/gst_root/usr/etc/xdg", "/stage/golden_data/playback",
                          "/usr/lib", "/system"}) {
      box.MakeDir(R + d);
    }
    box.Write(R + "/vendor/corvane/gstomx.conf", "omx conf\n");
    box.Write(R + "/vendor/corvane/udhcpc.script", "#!/bin/sh\n");
    box.Write(R + "/stage/gst_root/usr/lib/libgstfake.so", "lib\n");
    fs::copy_file(MEDIASANDBOX_PLAYER, R + "/stage/gst_root/usr/bin/gst-qvd-test-1.0");
    fs::copy_file(ms->ToolDir() + "/dvo-scalar-setup", R + "/stage/gst_root/usr/bin/dvo-scalar-setup");
    ASSERT_EQ(Sh("cd '" + R + "/stage' && /usr/bin/tar --use-compress-program=/usr/bin/bzip2 -cf '" + R +
                 "/vendor/corvane/gst_root.tar.bz2' gst_root"), 0);
    box.Write(R + "/stage/recipe", kRecipe);
    for (const char* name : {"101-h264-FrtChg", "102-h264-ResChg"}) {
      ASSERT_EQ(Sh("'" + R + "/stage/gst_root/usr/bin/gst-qvd-test-1.0' --golden '" + R + "/stage/recipe' '" + R +
                   "/stage/golden_data/playback' " + name),
                0);
    }
    const std::string hdr = std::string(kRecipe) + "hdr 1\n";
    box.Write(R + "/stage/recipe-hdr", hdr);
    ASSERT_EQ(Sh("'" + R + "/stage/gst_root/usr/bin/gst-qvd-test-1.0' --golden '" + R + "/stage/recipe-hdr' '" + R +
                 "/stage/golden_data/playback' 601-hdr10-sdr"),
              0);
    ASSERT_EQ(Sh("cd '" + R + "/stage' && tar -czf '" + R + "/vendor/corvane/golden_data.tar.gz' golden_data"), 0);
    box.Write(CM_Usb_Content_Home() + "[R601]SDRtoHDR.ts", hdr);
    box.Write(CM_Usb_Content_Home() + "[R501]AVsync_dp_AAC_200_48k_25fps.mp4", std::string(kAVsyncRecipe) + "avoffset 25\n");
    box.MarkUsbMounted();
    box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", kRecipe);
    box.Write(CM_Usb_Content_Home() + "[R102]h264-ResChg.ts", kRecipe);
    ASSERT_TRUE(ms->StartTftpServer(R + "/srv/tftp"));
  }
  // After Env_Init's reboot: the environment exists, settings chosen.
  void SetUpEnvironment() {
    box.Answer("1");  // the home exists from the module's start
    char scratch[300] = {};
    ASSERT_EQ(T::CMplaybackTest_Env_Init(scratch), 0);
    gTftpServerIp = "127.0.0.1";
    Set_Auto_Send_DumpData(0);
    Set_Report_Send_To(SEND_REPORT_BOTH);
    box.Console();
  }
  // The dump backup and sending tests' start: case 101 run once on a booted
  // board with its environment and the TFTP server set, the server's folder
  // emptied; its live dumps by backup name.
  void RunCase101ForTheDumps(std::map<std::string, std::string>& live);
  int Run(int (*item)(char*), const std::string& answers) {
    box.Answer(answers);
    char scratch[300] = {};
    return item(scratch);
  }
  void TearDown() override {
    for (const std::string& c : shell.commands) {
      for (const std::string& p : CM_Unmapped_Paths(c, box.Root())) ADD_FAILURE() << "outside: " << p << " in " << c;
    }
    ms.reset();
  }
  static int Sh(const std::string& cmd) { return system(cmd.c_str()); }
  // halprobe started with the sandbox's root, in the playback module's start
  // item, the first case chosen.
  void StartFirstCaseInHalprobe(hvqp_test::PtySession& s) {
    ASSERT_TRUE(s.Start({HVQP_HALPROBE_FAST, "--root", box.Root()}));
    for (const char* choice : {"5", "0", "0", "8"}) {
      ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
      s.SendLine(choice);
    }
    ASSERT_TRUE(s.Expect("[CrossModule][Executing item: CMplaybackTest_StartTestCase] START")) << s.Unmatched();
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    s.SendLine("1");
  }
  // Back out of the three menus to halprobe's top and quit: it ends with 0.
  static void BackOutAndQuit(hvqp_test::PtySession& s) {
    for (const char* back : {"P", "P", "P"}) {
      s.SendLine(back);
      ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    }
    s.SendLine("Q");
    EXPECT_EQ(s.Wait(), 0) << s.Unmatched();
  }

  CM_Sandbox box;
  CM_KeepingShell shell;
  std::unique_ptr<MediaSandbox> ms;
};

TEST_F(CMMenuSandbox, EnvInitLaysOutTheHomeUnpacksTheFrameworkAndReboots) {
  Boot();
  const std::string R = box.Root(), H = gHomePath;
  EXPECT_EQ(Run(T::CMplaybackTest_Env_Init, "1"), 0);
  EXPECT_TRUE(fs::is_directory(H + "config"));
  EXPECT_TRUE(fs::is_directory(gReportPath));
  EXPECT_TRUE(box.Exists(H + "golden_data/playback/dump-101-h264-FrtChg-VDEC.txt"));
  EXPECT_TRUE(box.Exists(H + "gst_root/usr/bin/gst-qvd-test-1.0"));
  EXPECT_EQ(box.Read(H + "gst_root/usr/etc/xdg/gstomx.conf"), "omx conf\n");
  EXPECT_EQ(box.Read(R + "/usr/lib/libgstfake.so"), "lib\n");
  EXPECT_TRUE(box.Exists(R + "/data/noAndroidMode"));
  const std::string log = ms->Log();
  EXPECT_NE(log.find("stub: reboot"), std::string::npos) << log;
  EXPECT_NE(log.find("stub: mount -o rw,remount " + R + "/system"), std::string::npos) << log;
}

// The same set-up chosen in halprobe's menu over a terminal: Cross Module
// Test, its manual list, the playback module, its first leaf.
TEST_F(CMMenuSandbox, EnvInitChosenInHalprobeOverATerminal) {
  Boot();
  const std::string R = box.Root(), H = gHomePath;
  hvqp_test::PtySession s;
  ASSERT_TRUE(s.Start({HVQP_HALPROBE_FAST, "--root", R}));
  for (const char* choice : {"5", "0", "0"}) {
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    s.SendLine(choice);
  }
  ASSERT_TRUE(s.Expect("Cross Module Test - playback")) << s.Unmatched();
  ASSERT_TRUE(s.WaitReading());
  s.SendLine("0");
  ASSERT_TRUE(s.Expect("[CrossModule][Executing item: CMplaybackTest_Env_Init] START")) << s.Unmatched();
  ASSERT_TRUE(s.Expect("Please choose [1]Yes: do it [2]No:exit this step")) << s.Unmatched();
  s.SendLine("1");
  ASSERT_TRUE(s.Expect("Note: System will reboot after this step")) << s.Unmatched();
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  EXPECT_TRUE(box.Exists(H + "gst_root/usr/bin/gst-qvd-test-1.0"));
  EXPECT_TRUE(box.Exists(H + "golden_data/playback/dump-101-h264-FrtChg-VDEC.txt"));
  EXPECT_NE(ms->Log().find("stub: reboot"), std::string::npos) << ms->Log();
}

// What a directory outside the root holds: names, sizes and change times.
std::string Snapshot(const std::string& dir) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(dir, ec))) return "<none>";
  std::ostringstream s;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path p = it->path();
    s << p.string() << " " << (fs::is_regular_file(fs::symlink_status(p)) ? fs::file_size(p, ec) : 0) << " "
      << fs::last_write_time(p, ec).time_since_epoch().count() << "\n";
  }
  return s.str();
}

// halprobe started with a root runs a whole case inside it: the drivers are
// armed with dumps under the root, and the board's own "/tmp/cross_module"
// is neither made nor touched.
TEST_F(CMMenuSandbox, CaseRunInHalprobeWithARootStaysInsideIt) {
  Boot();
  SetUpEnvironment();
  const std::string R = box.Root();
  box.Write(gHomePath + "config/tftp_ip.cfg", "127.0.0.1\n");
  const std::string outside = Snapshot(cmlit::kTmpDir);
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(StartFirstCaseInHalprobe(s));
  ASSERT_TRUE(s.Expect("DONE. report:" + gReportPath)) << s.Unmatched();
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  const std::string log = ms->Log();
  EXPECT_EQ(CountOf(log, "player: wrote "), 7u) << log;
  EXPECT_EQ(CountOf(log, "player: wrote "), CountOf(log, " " + R + "/tmp/cross_module/dump_")) << log;
  EXPECT_TRUE(box.Exists(R + "/tmp/cross_module/report.verify.tmp.txt.Orig"));
  EXPECT_EQ(Snapshot(cmlit::kTmpDir), outside);
  // The layout users get: halprobe's menus leave its console left-aligned,
  // and the report takes the console's format.
  const std::string text = box.Read(gReportPath + Get_Test_Timestamp() + "-[Playback]-101-[Report]-PASS.txt");
  for (const char* line : {"\n  Test Case:        101 h264-FrtChg\n", "\n  Freerun Mode:            No(default)\n",
                           "\nModule    Result  FrameCount(Dump/Golden)      ErrCount(frame/field)     1stErrFrame",
                           "\n[OMXOUT]  PASS    239  /239  \t   \n", "\n[Audio]   PASS    93   /93   \t   \n",
                           "\nframe 180  <[Timing][1280*720 ][60][SDR]---"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

// Dumps a driver spoils with rows of its own, each run through halprobe on a
// terminal: the case fails, with the line that says why, and no PASS report
// leaves, neither on the stick nor to the TFTP server. An audio dump whose
// every row has a twin with a wrong CRC (passed over by pts, caught by the
// coverage count) and a line of the driver's among its first rows; DVO dumps
// of 600 right rows where from frame 120 on every row has a twin with a wrong
// pts.L, repeating the frame number in frame state 0 at the highest rate, or
// numbered 0 (the dump's own fields must not take them out of the count); and,
// as the control, the same twins at the golden's rate.
TEST_F(CMMenuSandbox, CaseRunWithTwinnedOrStrayRowsInADumpFailsInHalprobe) {
  Boot();
  SetUpEnvironment();
  const std::string R = box.Root();
  box.Write(gHomePath + "config/tftp_ip.cfg", "127.0.0.1\n");
  const std::string k600 = "frames 600\nres 0 1920x1080\nfps 60\nhdr 0\nseed 7\n";
  const struct {
    const char* what;
    std::string stream;
    std::string line;    // the line that says why ("" for the control: it fails as it always did)
    const char* passed;  // the module's line of a pass
  } kRuns[] = {
      {"audio twins and a stray line", std::string(kRecipe) + "twin Audio\nstray Audio 11 garbage line from the driver\n",
       "[hvqp] Audio: dump table " + gDumpFilePath[6] + " unreadable at row 12 (", "Audio Test Passed"},
      {"DVO twins in frame state 0 at 240000", k600 + "twin DVO 120 same 0 240000\n",
       "[hvqp] DVO: dump row 122, frame_no:120 state 0, not after the compared frame_no:120", "[hvqp] DVO: 480 rows"},
      {"DVO twins numbered 0", k600 + "twin DVO 120 0 1 60000\n",
       "[hvqp] DVO: dump row 122, frame_no:0 state 1, not after the compared frame_no:120", "[hvqp] DVO: 480 rows"},
      {"control: DVO twins in frame state 0 at the golden's rate", k600 + "twin DVO 120 same 0 60000\n", "",
       "[hvqp] DVO: 480 rows compared, 480 expected"},
  };
  // One run; a run that goes wrong leaves the others to run.
  auto check = [&](const auto& run) {
    // The golden tables of the stream as it should be; no report of an
    // earlier run left.
    box.Write(R + "/stage/recipe-run", run.stream);
    ASSERT_EQ(Sh("'" + R + "/stage/gst_root/usr/bin/gst-qvd-test-1.0' --golden '" + R + "/stage/recipe-run' '" +
                 gHomePath + "golden_data/playback' 101-h264-FrtChg"),
              0);
    for (const std::string& dir : {gReportPath, R + "/srv/tftp"}) {
      for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    }
    box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", run.stream);
    hvqp_test::PtySession s;
    ASSERT_NO_FATAL_FAILURE(StartFirstCaseInHalprobe(s));
    if (!run.line.empty()) {
      ASSERT_TRUE(s.Expect(run.line)) << s.Unmatched();
    }
    // A long list of failing frames asks before it goes on printing.
    for (int asked = 0; asked < 20; ++asked) {
      ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
      if (s.Unmatched().find("DONE. report:" + gReportPath) != std::string::npos) break;
      ASSERT_TRUE(s.Expect("continune to print ? (1)Yes (2)No")) << s.Unmatched();
      s.SendLine("2");
    }
    ASSERT_TRUE(s.Expect("DONE. report:" + gReportPath)) << s.Unmatched();
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    BackOutAndQuit(s);
    EXPECT_EQ(s.Output().find(run.passed), std::string::npos);
    // Each run its own stamp: the report is the one name of its kind here.
    int failed = 0;
    for (const std::string& dir : {gReportPath, R + "/srv/tftp"}) {
      for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        EXPECT_EQ(name.find("-PASS"), std::string::npos) << e.path();
        failed += dir == gReportPath && name.find("-[Playback]-101-[Report]-FAIL.txt") != std::string::npos;
      }
    }
    EXPECT_EQ(failed, 1) << s.Output();
  };
  for (const auto& run : kRuns) {
    SCOPED_TRACE(run.what);
    check(run);
  }
}

// Case 501 over a terminal (item 2 plays it, then item 16's analysis runs)
// with markers 2 and 3 of the scaler's 90k counter 50 ms late: the control
// measures them and fails; a line of the driver's or its title again before
// scaler row 200, or a scaler dump that simply ends there while the video
// output and the sound go on, must not hide them: each fails as a list not
// read whole, and no PASS report leaves.
TEST_F(CMMenuSandbox, AVsyncCase501WithAScalerDumpNotReadWholeFailsInHalprobe) {
  Boot();
  SetUpEnvironment();
  const std::string R = box.Root();
  box.Write(gHomePath + "config/tftp_ip.cfg", "127.0.0.1\n");
  const std::string late = std::string(kAVsyncRecipe) + "late Scaler 300 50\nlate Scaler 450 50\n";
  std::string title = DumpTableWriter(MODULE_SCALER).Text();
  title.pop_back();
  const struct {
    const char* what;
    std::string recipe;
    std::string said;  // in the report; empty: the markers measured
  } rows[] = {
      {"control", late, ""},
      {"a log line before row 200", late + "stray Scaler 200 [VSC] scaler dump paused\n",
       "Scaler dump not read whole (row 201: value 0 is no number): not analysed"},
      {"the title again before row 200", late + "stray Scaler 200 " + title + "\n",
       "Scaler dump not read whole (row 201: value 0 is no number): not analysed"},
      {"the dump ends at row 200", late + "end Scaler 200\n",
       "Scaler dump not read whole (ends at frame 199, 300 VO samples after it): not analysed"},
  };
  hvqp_test::PtySession s;
  ASSERT_TRUE(s.Start({HVQP_HALPROBE_FAST, "--root", R}));
  for (const char* choice : {"5", "0", "0"}) {
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    s.SendLine(choice);
  }
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    box.Write(CM_Usb_Content_Home() + "[R501]AVsync_dp_AAC_200_48k_25fps.mp4", r.recipe);
    fs::remove_all(gReportPath);
    fs::create_directories(gReportPath);
    s.SendLine("2");
    ASSERT_TRUE(s.Expect("[CrossModule][Executing item: CMplayback_Verify_AVsync] START")) << s.Unmatched();
    ASSERT_TRUE(s.Expect("-[Playback]-501-AVsync-FAIL.txt' ----> [TFTP]")) << s.Unmatched();
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();  // delivered, back at the menu
    std::vector<std::string> reports;
    for (const auto& e : fs::directory_iterator(gReportPath)) {
      const std::string n = e.path().filename().string();
      const bool txt = n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0;  // not its ".Orig"
      if (txt && n.find("-[Playback]-501-AVsync-") != std::string::npos) reports.push_back(n);
    }
    ASSERT_EQ(reports.size(), 1u) << ::testing::PrintToString(reports) << s.Unmatched();
    EXPECT_NE(reports[0].find("-AVsync-FAIL.txt"), std::string::npos);
    const std::string text = box.Read(gReportPath + reports[0]);
    const std::vector<AVsyncRow> measured = AVsyncRows(text);
    if (r.said.empty()) {
      // Marker 1 on time (a 0 ms row, which the row reader cannot tell
      // from its frame number once the blanks are gone), 2 and 3 late.
      EXPECT_NE(text.find("1   | frame 150     0   ms    PASS"), std::string::npos) << text;
      ASSERT_EQ(measured.size(), 2u) << text;
      for (size_t k : {0, 1}) {
        EXPECT_EQ(measured[k].n, static_cast<int>(k) + 2);
        EXPECT_EQ(measured[k].frame, kAVsyncMarkers[k + 1]);
        EXPECT_EQ(measured[k].diffMs, 50) << text;
        EXPECT_EQ(measured[k].verdict, "FAIL(+30ms)") << text;
      }
    } else {
      EXPECT_NE(text.find(r.said), std::string::npos) << text;
      EXPECT_TRUE(measured.empty()) << text;  // nothing measured on part of the stream
    }
    EXPECT_EQ(box.Read(R + "/srv/tftp/" + reports[0]), text);
  }
  BackOutAndQuit(s);
  for (const auto& e : fs::directory_iterator(R + "/srv/tftp")) {
    EXPECT_EQ(e.path().filename().string().find("-AVsync-PASS"), std::string::npos) << e.path();
  }
}

// Right data passes and wrong data fails, each run through halprobe on a
// terminal with case 101's golden tables made from the run's own recipe:
// DVO at 120 frames a second and across a rate change from 60 to 120 (the
// golden's settling rows, below their rate / 500, pass over the dump's rows
// of the same frames), and a frame numbering that starts again at 0 (the
// golden's first frames of the second run pass over the dump's), with the
// dump a copy of the golden, pass; a dump whose every DVO row from frame 120
// on carries the wrong rate fails where the golden's frame state is 1, by the
// comparison it ends, with the line naming the frame and the two rates.
// Controls: 60 frames a second passes; the wrong rate against a golden in
// frame state 2 fails with its fail field.
TEST_F(CMMenuSandbox, CaseRunVerdictsOfRightAndWrongDvoDataInHalprobe) {
  Boot();
  SetUpEnvironment();
  const std::string R = box.Root();
  box.Write(gHomePath + "config/tftp_ip.cfg", "127.0.0.1\n");
  const std::string k600 = "frames 600\nres 0 1920x1080\nhdr 0\nseed 7\n";
  const struct {
    const char* what;
    std::string stream;
    bool pass;
    std::string line;  // said by the DVO verifier
  } kRuns[] = {
      {"control: 60 fps", k600 + "fps 60\n", true, "[hvqp] DVO: 480 rows compared, 480 expected (golden 480, dump 480)"},
      {"120 fps", k600 + "fps 120\n", true, "[hvqp] DVO: 360 rows compared, 360 expected (golden 360, dump 360)"},
      {"60 then 120 fps from frame 130", k600 + "fps 60\nfps 130 120\n", true,
       "[hvqp] DVO: 370 rows compared, 370 expected (golden 370, dump 370)"},
      {"numbering from 0 again at frame 300", k600 + "fps 60\nrestart 300\n", true,
       "[hvqp] DVO: 360 rows compared, 360 expected (golden 360, dump 360)"},
      {"30000 in every dump row from frame 120, golden state 1", k600 + "fps 60\nbadrate DVO 120 30000\n", false,
       "[hvqp] DVO: frame_no:120 frame_rate 30000 in the dump, 60000 in the golden table: the comparison ends there"},
      {"control: 30000 from frame 120, golden state 2", k600 + "fps 60\ndvostate 2\nbadrate DVO 120 30000\n", false,
       "frame_no:120 field:0000004 error!"},
  };
  auto check = [&](const auto& run) {
    box.Write(R + "/stage/recipe-run", run.stream);
    ASSERT_EQ(Sh("'" + R + "/stage/gst_root/usr/bin/gst-qvd-test-1.0' --golden '" + R + "/stage/recipe-run' '" +
                 gHomePath + "golden_data/playback' 101-h264-FrtChg"),
              0);
    for (const std::string& dir : {gReportPath, R + "/srv/tftp"}) {
      for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    }
    box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", run.stream);
    hvqp_test::PtySession s;
    ASSERT_NO_FATAL_FAILURE(StartFirstCaseInHalprobe(s));
    ASSERT_TRUE(s.Expect(run.line)) << s.Unmatched();
    for (int asked = 0; asked < 20; ++asked) {
      ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
      if (s.Unmatched().find("DONE. report:" + gReportPath) != std::string::npos) break;
      ASSERT_TRUE(s.Expect("continune to print ? (1)Yes (2)No")) << s.Unmatched();
      s.SendLine("2");
    }
    ASSERT_TRUE(s.Expect("DONE. report:" + gReportPath)) << s.Unmatched();
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    BackOutAndQuit(s);
    const std::string verdict = run.pass ? "-PASS" : "-FAIL";
    int reports = 0;
    for (const std::string& dir : {gReportPath, R + "/srv/tftp"}) {
      for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.find("-[Playback]-101-[Report]-") == std::string::npos || name.find(".Orig") != std::string::npos)
          continue;
        EXPECT_NE(name.find(verdict), std::string::npos) << e.path() << "\n" << s.Output();
        reports += dir == gReportPath;
        if (run.pass && dir == gReportPath) {
          const std::string text = box.Read(e.path().string());
          for (const char* m : {"OMXIN", "OMXOUT", "VDEC", "DVO", "VO", "Scaler", "Audio"}) {
            EXPECT_EQ(CM_Overview_Row(text, m).compare(0, 5, "PASS "), 0) << m << "\n" << text;
          }
        }
      }
    }
    EXPECT_EQ(reports, 1) << s.Output();
    if (!run.pass) {
      EXPECT_EQ(s.Output().find("[DVO] PASS"), std::string::npos) << s.Output();
    }
  };
  for (const auto& run : kRuns) {
    SCOPED_TRACE(run.what);
    check(run);
  }
}

// Case 501 over a terminal (item 2), right data and wrong: beeps that last
// 3 periods, beeps that start late in the period before the marker's, a
// loud period that no marker's window reaches, a 90 kHz clock that passes
// 2^32 after the last marker, a frame numbering that starts again between
// markers or at one, 60 fps, a sound dump ending 400 ms before or after the
// picture's, 1024-sample periods and a 200 ms output buffer are all in sync
// and pass, each marker at 0 ms; a scaler dump that lost marker 2 (its row
// left out, or its panel CRC not the marker's, also after a restart) fails
// as a list that does not hold the video output's markers, and a sound
// dump ending a second early as one not read whole. Control: the clean
// stream, and the clock high at 2^31 without a wrap, pass.
TEST_F(CMMenuSandbox, AVsyncCase501VerdictsOfRightAndWrongListsInHalprobe) {
  Boot();
  SetUpEnvironment();
  const std::string R = box.Root();
  box.Write(gHomePath + "config/tftp_ip.cfg", "127.0.0.1\n");
  const std::string base = kAVsyncRecipe;
  // Marker 3's scaler time is the clock + 450 frames of 3600 ticks.
  const long long wrapAfter3 = 4294967296LL - 1620000 - 20000;
  // At 60 fps: markers 360 frames (6 s) apart, 20 s in all.
  const std::string at60 = "frames 1200\nfps 60\nseed 5\nmarkers 360\n";
  const std::vector<int> markers = {kAVsyncMarkers[0], kAVsyncMarkers[1], kAVsyncMarkers[2]};
  std::string r580;  // the numbering starts again on each of frames 580-599
  for (int f = 580; f < 600; ++f) r580 += "restart " + std::to_string(f) + "\n";
  std::string r570, d572;  // restarts on every second frame of 570-598, the scaler lacking frames 572-598 of them
  for (int f = 570; f < 600; f += 2) r570 += "restart " + std::to_string(f) + "\n";
  for (int f = 572; f < 600; f += 2) d572 += "drop Scaler " + std::to_string(f) + "\n";
  const struct {
    const char* what;
    std::string recipe;
    std::string said;  // in the report; empty: every marker measured at 0 ms, PASS
    std::vector<int> frames;  // the markers' frame numbers
  } rows[] = {
      {"control", base, "", markers},
      {"beeps of 3 periods", base + "beep 3\n", "", markers},
      {"beeps straddling a period", base + "straddle\n", "", markers},
      {"a lone loud period 60 periods after beep 1", base + "loud 200\n", "", markers},
      {"control: the clock at 2^31", base + "clock 2147483648\n", "", markers},
      {"the clock wraps after marker 3", base + "clock " + std::to_string(wrapAfter3) + "\n", "", markers},
      // Frames numbered from 0 again at frame 200: markers 2 and 3 are
      // frames 100 and 250, numbers the stream showed before the restart.
      {"the numbering starts again between markers 1 and 2", base + "restart 200\n", "", {150, 100, 250}},
      {"the numbering starts again at marker 2", base + "restart 300\n", "", {150, 0, 150}},
      {"restarts at 449 and 450, marker 3 on the second", base + "restart 449\nrestart 450\n", "", {150, 300, 0}},
      {"control: restarts at 448 and 450", base + "restart 448\nrestart 450\n", "", {150, 300, 0}},
      // A frame 0 shown on two rows (the same picture again, half a frame
      // later) is one run: the scaler ending 10 samples before it is within
      // the slack.
      {"restart 489, the VO showing frame 0 twice, the scaler dump 10 rows short",
       base + "restart 489\n"
              "stray VO 490 0,1,1ae780,1920,1080,0,25000,0,1adc90,0,8d5bf4,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,8d01ae\n"
              "end Scaler 490\n",
       "", markers},
      // A numbering that starts again without its frame 0 in a list: the
      // number shown next is the one the numbering before ended on, another
      // picture, another run.
      {"restarts at 587 and 589, the scaler lacking frame 589, the VO dump 12 rows short",
       "frames 601\nfps 25\nseed 5\nmarkers 150 151\nrestart 587\nrestart 589\ndrop Scaler 589\nend VO 589\n",
       "VO dump not read whole (ends at frame 1, 11 Scaler samples after it): not analysed", {}},
      {"restarts at 587 and 589, the VO lacking frame 589, the scaler dump 12 rows short",
       "frames 601\nfps 25\nseed 5\nmarkers 150 151\nrestart 587\nrestart 589\ndrop VO 589\nend Scaler 589\n"
       "soundend -200\n",
       "Scaler dump not read whole (ends at frame 1, 11 VO samples after it): not analysed", {}},
      {"restarts on every second frame of 570-598, the scaler lacking each numbering's frame 0, the VO dump 28 short",
       "frames 600\nfps 25\nseed 5\nmarkers 150\nend VO 572\n" + r570 + d572,
       "VO dump not read whole (ends at frame 1, 14 Scaler samples after it): not analysed", {}},
      {"restarts at 448 and 450, the VO lacking frame 450, marker 3 on frame 451",
       "frames 600\nfps 25\nseed 5\nmarkers 150 151\nrestart 448\nrestart 450\ndrop VO 450\n", "", {151, 301, 1}},
      {"restarts on each of 580-599, the VO dump 15 rows short", base + "frames 600\n" + r580 + "end VO 585\n",
       "VO dump not read whole (ends at frame 0, 15 Scaler samples after it): not analysed", {}},
      {"control: restarts on each of 580-599", base + "frames 600\n" + r580, "", markers},
      {"60 fps", at60, "", {360, 720, 1080}},
      {"60 fps, the sound's dump ending 400 ms before the picture's", at60 + "soundend -400\n", "", {360, 720, 1080}},
      {"60 fps, a 200 ms output buffer", at60 + "bufdelay 200\n", "", {360, 720, 1080}},
      {"the sound's dump ending 400 ms after the picture's, 1024-sample periods",
       base + "soundend 400\nperiod 1024\n", "", markers},
      {"the scaler row of marker 2 left out", base + "drop Scaler 300\n",
       "Scaler dump not read whole (the VO marker picture of frame 300 is no Scaler marker's): not analysed", {}},
      {"marker 2's panel CRC changed", base + "fault Scaler 300\n",
       "Scaler dump not read whole (the VO marker picture of frame 300 is no Scaler marker's): not analysed", {}},
      {"the numbering starts again at frame 200, the scaler row of marker 2 left out",
       base + "restart 200\ndrop Scaler 300\n",
       "Scaler dump not read whole (the VO marker picture of frame 100 is no Scaler marker's): not analysed", {}},
      // The sound's last period (445) heard at 1000 + 445 * 3840, the
      // scaler's last row at 1000 + 499 * 3600: more than 45000 ticks apart.
      {"the sound's dump ending a second before the picture's", base + "soundend -1000\n",
       "Audio dump not read whole (ends at 90k time 1709800, 87600 ticks before the Scaler's end at 1797400): not "
       "analysed", {}},
  };
  hvqp_test::PtySession s;
  ASSERT_TRUE(s.Start({HVQP_HALPROBE_FAST, "--root", R}));
  for (const char* choice : {"5", "0", "0"}) {
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    s.SendLine(choice);
  }
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const bool pass = r.said.empty();
    box.Write(CM_Usb_Content_Home() + "[R501]AVsync_dp_AAC_200_48k_25fps.mp4", r.recipe);
    fs::remove_all(gReportPath);
    fs::create_directories(gReportPath);
    s.SendLine("2");
    ASSERT_TRUE(s.Expect("[CrossModule][Executing item: CMplayback_Verify_AVsync] START")) << s.Unmatched();
    ASSERT_TRUE(s.Expect(".txt' ----> [TFTP]")) << s.Unmatched();
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    std::vector<std::string> reports;
    for (const auto& e : fs::directory_iterator(gReportPath)) {
      const std::string n = e.path().filename().string();
      const bool txt = n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0;
      if (txt && n.find("-[Playback]-501-AVsync-") != std::string::npos) reports.push_back(n);
    }
    ASSERT_EQ(reports.size(), 1u) << ::testing::PrintToString(reports) << s.Unmatched();
    EXPECT_NE(reports[0].find(pass ? "-AVsync-PASS.txt" : "-AVsync-FAIL.txt"), std::string::npos) << reports[0];
    const std::string text = box.Read(gReportPath + reports[0]);
    if (pass) {
      // Three markers, each at 0 ms, read word by word (a row the row
      // reader cannot tell from its frame number once the blanks are gone).
      for (size_t k = 0; k < 3; ++k) {
        const std::vector<std::string> want = {std::to_string(k + 1), "|", "frame", std::to_string(r.frames[k]), "0",
                                               "ms", "PASS"};
        std::vector<std::string> got = WordsOfLineWith(text, std::to_string(k + 1) + "   | frame ");
        if (got.size() > want.size()) got.resize(want.size());
        EXPECT_EQ(got, want) << text;
      }
      EXPECT_EQ(text.find("not read whole"), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find(r.said), std::string::npos) << text;
      EXPECT_TRUE(AVsyncRows(text).empty()) << text;
    }
    EXPECT_EQ(box.Read(R + "/srv/tftp/" + reports[0]), text);
  }
  BackOutAndQuit(s);
}

// The processes other than halprobe itself whose command line names `part`.
std::vector<std::string> ProcessesNaming(const std::string& part) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmd = hvqp_test::ReadFile(it->path().string() + "/cmdline");
    if (cmd.compare(0, std::string(HVQP_HALPROBE_FAST).size() + 1, std::string(HVQP_HALPROBE_FAST) + '\0') == 0) {
      continue;
    }
    std::replace(cmd.begin(), cmd.end(), '\0', ' ');
    if (cmd.find(part) != std::string::npos) found.push_back(pid + ": " + cmd);
  }
  return found;
}

// A FIFO where a case's content, a golden table or a dump should be, one
// after the other in one session: the case fails with one line that says
// why, halprobe is back in its menu without waiting on the FIFO, and no
// process of the run is left on it. The dump is the one a run left, verified
// as it stands (a run would have the player write into the FIFO).
TEST_F(CMMenuSandbox, AFifoAtTheContentGoldenOrDumpFailsTheCaseInHalprobe) {
  Boot();
  SetUpEnvironment();
  const std::string R = box.Root();
  box.Write(gHomePath + "config/tftp_ip.cfg", "127.0.0.1\n");
  const struct {
    const char* what;
    std::string path;
    const char* item;  // start the first case, or verify all its modules
    const char* refusal;
  } rows[] = {
      {"content", CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", "8", "ERROR: content "},
      {"golden", gHomePath + "golden_data/playback/dump-101-h264-FrtChg-VDEC.txt", "8", "ERROR: Goldan file: "},
      {"dump", gDumpFilePath[2], "15", "ERROR: Dump file: "},
  };
  hvqp_test::PtySession s;
  ASSERT_TRUE(s.Start({HVQP_HALPROBE_FAST, "--root", R}));
  for (const char* choice : {"5", "0", "0"}) {
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    s.SendLine(choice);
  }
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string kept = box.Read(r.path);
    unlink(r.path.c_str());
    ASSERT_EQ(mkfifo(r.path.c_str(), 0644), 0) << r.path;
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    s.SendLine(r.item);
    if (std::string(r.item) == "8") {
      ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
      s.SendLine("1");
    }
    ASSERT_TRUE(s.Expect(r.refusal + r.path + " refused, it is no regular file")) << s.Unmatched();
    // Content refused is a case that does not play; a table refused fails
    // its module and so the case.
    if (r.what == std::string("content")) {
      ASSERT_TRUE(s.WaitReading()) << s.Unmatched();  // a bound for a hang, not a time
      EXPECT_EQ(s.Unmatched().find("Excute command"), std::string::npos) << s.Unmatched();
    } else {
      ASSERT_TRUE(s.Expect("-[Playback]-101-[Report]-FAIL.txt")) << s.Unmatched();
      ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    }
    EXPECT_EQ(ProcessesNaming(R), std::vector<std::string>{});
    unlink(r.path.c_str());
    box.Write(r.path, kept);
  }
  BackOutAndQuit(s);
  EXPECT_FALSE(box.Exists(gReportPath + Get_Test_Timestamp() + "-[Playback]-101-[Report]-PASS.txt")) << s.Output();
  EXPECT_EQ(ProcessesNaming(R), std::vector<std::string>{});
}

// Content chosen on board storage too small for it: halprobe says the copy
// failed and leaves no cut stream under the content's name (nor its hidden
// name); a later session, with room made, copies it again, whole.
TEST_F(CMMenuSandbox, ContentCopiedToStorageTooSmallIsSaidFailedAndCopiedAgainLater) {
  Boot();
  const std::string R = box.Root(), H = gHomePath;
  const std::string stream = CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts";
  box.Write(stream, std::string(256 * 1024, 's'));
  box.MakeDir(H);
  hvqp_test::SmallDisk storage(H, 64 * 1024);
  if (!storage.Ready()) GTEST_SKIP() << storage.Why();
  const std::string emmc = H + "cross_module_content_v1/", part = H + ".cross_module_content_v1.part";
  // Item 18 on the playback menu, EMMC chosen.
  auto chooseEmmc = [&](hvqp_test::PtySession& s) {
    ASSERT_TRUE(s.Start({HVQP_HALPROBE_FAST, "--root", R}));
    for (const char* choice : {"5", "0", "0", "18"}) {
      ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
      s.SendLine(choice);
    }
    ASSERT_TRUE(s.Expect("Please select (1)USB (2)EMMC (3)HTTP in HQ: ")) << s.Unmatched();
    s.SendLine("2");
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  };
  {
    hvqp_test::PtySession s;
    ASSERT_NO_FATAL_FAILURE(chooseEmmc(s));
    BackOutAndQuit(s);
    EXPECT_NE(s.Output().find("ERROR: content was not copied from " + CM_Usb_Content_Home() + " to " + emmc),
              std::string::npos)
        << s.Output();
    EXPECT_FALSE(box.Exists(emmc + "[R101]h264-FrtChg.ts"));
    EXPECT_FALSE(box.Exists(emmc));
    EXPECT_FALSE(box.Exists(part));
  }
  ASSERT_EQ(mount("tmpfs", H.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV, "size=4m"), 0) << strerror(errno);
  {
    hvqp_test::PtySession s;
    ASSERT_NO_FATAL_FAILURE(chooseEmmc(s));
    BackOutAndQuit(s);
    EXPECT_NE(s.Output().find("Copy content from " + CM_Usb_Content_Home() + " to " + emmc), std::string::npos)
        << s.Output();
    EXPECT_EQ(s.Output().find("ERROR: content was not copied"), std::string::npos) << s.Output();
    EXPECT_TRUE(box.Read(emmc + "[R101]h264-FrtChg.ts") == box.Read(stream));  // whole
    EXPECT_FALSE(box.Exists(part));
  }
}

// What a link's target holds: a file's text, or a directory's names.
std::string TargetState(const std::string& target) {
  if (!fs::is_directory(target)) return hvqp_test::ReadFile(target);
  std::string names;
  for (const auto& e : fs::directory_iterator(target)) names += e.path().filename().string() + "\n";
  return names;
}

// A symbolic link, pointing out of the root, where a delivery copy makes its
// hidden name or where it puts the finished file: item 15 on a failing case
// (report and package to the stick, dump backups, the package's copies and
// its archive) and item 18 (the content copy to board storage) write nothing
// through it, and what is delivered is a regular file with what was copied.
// Control: the same item without the links delivers the same.
TEST_F(CMMenuSandbox, ALinkAtADeliveryCopysNameIsNotWrittenThroughInHalprobe) {
  Boot();
  box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", std::string(kRecipe) + "fault VO 30\n");
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath;
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  // A failing run of case 101 leaves its dumps; item 15 verifies them in a
  // fresh halprobe without a time stamp ("-").
  ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  ASSERT_NE(Get_Current_TestCase()->lastFailMask, 0) << box.Console();
  ASSERT_EQ(unlink((H + "config/timeStamp.config").c_str()), 0);
  const std::string usb = gUsbMountPath + "/cross_module_report/";
  const std::string report = "--[Playback]-101-[Report]-FAIL.txt", pkg = "--[Playback]-101.tgz";
  const std::string vdec = "dump-101-h264-FrtChg-VDEC.txt";
  const struct {
    const char* what;
    std::string link;
    bool toDirectory;       // the link points to a directory
    std::string delivered;  // what must then be a regular file ("": removed by the item)
    std::string from;       // with this file's content
  } rows[] = {
      {"USB report, hidden name", usb + "." + report + ".part", false, usb + report, gReportPath + report},
      {"USB report, its name", usb + report, true, usb + report, gReportPath + report},
      {"USB package, hidden name", usb + "." + pkg + ".part", false, usb + pkg, R + "/srv/tftp/" + pkg},
      {"dump backup, hidden name", gDumpTmpPath + "." + vdec + ".part", false, gDumpTmpPath + vdec, gDumpFilePath[2]},
      {"package copy of a dump, its name", H + "-/--" + vdec, false, "", ""},
      {"package archive, its name", H + pkg, false, "", ""},
  };
  auto verifyAll = [&](bool linked) {
    hvqp_test::PtySession s;
    ASSERT_TRUE(s.Start({HVQP_HALPROBE_FAST, "--root", R}));
    for (const char* choice : {"5", "0", "0", "15"}) {
      ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
      s.SendLine(choice);
    }
    ASSERT_TRUE(s.Expect(gReportPath + report)) << s.Unmatched();
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    if (linked) {
      // The content copy to board storage, a link at its hidden directory.
      s.SendLine("18");
      ASSERT_TRUE(s.Expect("Please select (1)USB (2)EMMC (3)HTTP in HQ: ")) << s.Unmatched();
      s.SendLine("2");
      ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    }
    BackOutAndQuit(s);
    EXPECT_EQ(s.Output().find("was not copied"), std::string::npos) << s.Output();
  };
  ASSERT_NO_FATAL_FAILURE(verifyAll(false));
  for (const auto& r : rows) {
    if (r.delivered.empty()) continue;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(r.delivered))) << r.what;
    EXPECT_TRUE(box.Read(r.delivered) == box.Read(r.from)) << r.what;
  }
  std::vector<std::string> targets;
  for (const auto& r : rows) {
    const std::string target = R + "/outside/" + std::to_string(targets.size());
    if (r.toDirectory) box.Write(target + "/kept", "kept\n");
    else box.Write(target, "outside file\n");
    targets.push_back(target);
    box.MakeDir(fs::path(r.link).parent_path().string());
    fs::remove(r.link);
    ASSERT_EQ(symlink(target.c_str(), r.link.c_str()), 0) << r.link;
  }
  const std::string contentTarget = R + "/outside/content";
  box.Write(contentTarget + "/kept", "kept\n");
  ASSERT_EQ(symlink(contentTarget.c_str(), (H + ".cross_module_content_v1.part").c_str()), 0);
  ASSERT_NO_FATAL_FAILURE(verifyAll(true));
  for (size_t k = 0; k < std::size(rows); ++k) {
    SCOPED_TRACE(rows[k].what);
    EXPECT_TRUE(TargetState(targets[k]) == (rows[k].toDirectory ? "kept\n" : "outside file\n"))
        << TargetState(targets[k]).size() << " bytes there";
    if (rows[k].delivered.empty()) continue;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(rows[k].delivered)));
    EXPECT_TRUE(box.Read(rows[k].delivered) == box.Read(rows[k].from));
  }
  EXPECT_EQ(TargetState(contentTarget), "kept\n");
  const std::string emmc = H + "cross_module_content_v1/[R101]h264-FrtChg.ts";
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(emmc)));
  EXPECT_TRUE(box.Read(emmc) == box.Read(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts"));
}

TEST_F(CMMenuSandbox, StartTestOfCase101PassesAndDeliversItsReport) {
  Boot();
  SetUpEnvironment();
  const std::string R = box.Root();
  EXPECT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  const std::string out = box.Console();
  EXPECT_EQ(Get_Current_TestCase()->lastFailMask, 0) << out;
  const std::string report = Get_Test_Timestamp() + "-[Playback]-101-[Report]-PASS.txt";
  const std::string text = box.Read(gReportPath + report);
  ASSERT_NE(text, "<missing>") << out;
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_EQ(box.Read(gUsbMountPath + "/cross_module_report/" + report), text);
  EXPECT_EQ(box.Read(R + "/srv/tftp/" + report), text);
  // Every verifier compared the whole stream.
  for (const char* m : {"OMXIN", "OMXOUT", "VDEC", "DVO", "VO", "Scaler"}) {
    EXPECT_EQ(CM_Overview_Row(text, m), "PASS 239/239") << m << "\n" << text;
  }
  EXPECT_EQ(CM_Overview_Row(text, "Audio"), "PASS 93/93");
}

TEST_F(CMMenuSandbox, StartTestOfCase102WithAVideoOutputDifferenceFailsAndPackages) {
  Boot();
  box.Write(CM_Usb_Content_Home() + "[R102]h264-ResChg.ts", std::string(kRecipe) + "fault VO 30\n");
  SetUpEnvironment();
  const std::string R = box.Root();
  EXPECT_EQ(Run(T::CMplaybackTest_StartTestCase, "2"), 0);
  const std::string out = box.Console();
  EXPECT_EQ(Get_Current_TestCase()->lastFailMask, MODULE_VO) << out;
  const std::string stamp = Get_Test_Timestamp();
  const std::string report = stamp + "-[Playback]-102-[Report]-FAIL.txt";
  const std::string text = box.Read(gReportPath + report);
  ASSERT_NE(text, "<missing>") << out;
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_NE(text.find("FAIL!"), std::string::npos) << text;
  // The overview names the first differing column of the video output.
  const std::vector<std::string> vo = WordsOfLineWith(text, "[VO]");
  ASSERT_GE(vo.size(), 2u) << text;
  EXPECT_EQ(vo[1], "FAIL!") << text;
  // The error counts run into the word "frame" ("1/2frame").
  const auto frame = std::find_if(vo.begin(), vo.end(), [](const std::string& w) {
    return w.size() >= 5 && w.compare(w.size() - 5, 5, "frame") == 0;
  });
  ASSERT_GE(vo.end() - frame, 4) << text;
  EXPECT_EQ(frame[1], "30");
  EXPECT_EQ(frame[2], "crc_vo");
  EXPECT_EQ(frame[3].compare(0, 5, "dead/"), 0) << frame[3];
  // The package of a failed case is delivered and removed from the board.
  const std::string pkg = stamp + "-[Playback]-102.tgz";
  EXPECT_TRUE(box.Exists(R + "/srv/tftp/" + pkg)) << out;
  EXPECT_TRUE(box.Exists(gUsbMountPath + "/cross_module_report/" + pkg));
  EXPECT_EQ(box.Read(R + "/srv/tftp/" + pkg), box.Read(gUsbMountPath + "/cross_module_report/" + pkg));
  EXPECT_FALSE(box.Exists(gHomePath + stamp));
  EXPECT_FALSE(box.Exists(gHomePath + pkg));
}

TEST_F(CMMenuSandbox, HdrCase601PlaysInHdrAndPasses) {
  Boot();
  SetUpEnvironment();
  Init_TestCase_List();
  size_t pos = 1;
  while (pos < gTestCaseList.size() && gTestCaseList[pos].testCaseType != TESTCASE_601) ++pos;
  ASSERT_LT(pos, gTestCaseList.size());
  EXPECT_EQ(Run(T::CMplaybackTest_StartTestCase, std::to_string(pos)), 0);
  const std::string out = box.Console();
  EXPECT_EQ(Get_Current_TestCase()->lastFailMask, 0) << out;
  EXPECT_NE(ms->Log().find("player: picture quality hdr"), std::string::npos) << ms->Log();
  EXPECT_NE(box.Read(gReportPath + Get_Test_Timestamp() + "-[Playback]-601-[Report]-PASS.txt"), "<missing>");
}

// Case 501 with the sound ahead of the pictures by a given offset: one row
// per marker, each measuring that offset, judged against the tolerance. The
// demo marker file takes 10 ms off every later measurement of the process.
TEST_F(CMMenuSandbox, AVsyncCase501MeasuresEveryMarkerAgainstTheTolerance) {
  Boot();
  SetUpEnvironment();
  const struct {
    int offsetMs;
    bool demo;
  } kRuns[] = {{25, false}, {20, false}, {-30, false}, {-31, false}, {25, true}};
  bool first = true;
  for (const auto& run : kRuns) {
    SCOPED_TRACE(std::to_string(run.offsetMs) + (run.demo ? " ms, demo" : " ms"));
    box.Write(CM_Usb_Content_Home() + "[R501]AVsync_dp_AAC_200_48k_25fps.mp4",
              std::string(kAVsyncRecipe) + "avoffset " + std::to_string(run.offsetMs) + "\n");
    if (run.demo) box.Write(gHomePath + "goodDemo.cfg", "");
    EXPECT_EQ(Run(T::CMplaybackTest_AutoTest_AVsync, ""), 0);
    const std::string out = box.Console();
    EXPECT_NE(out.find("[CrossModule][Executing item: CMplayback_Verify_AVsync] START"), std::string::npos) << out;
    if (run.demo) {
      EXPECT_NE(out.find("(VIP) Start Test -10"), std::string::npos) << out;
    }
    const int d = run.offsetMs + (run.demo ? -10 : 0);
    const bool pass = AVsyncVerdict(d) == "PASS";
    EXPECT_EQ(gAVsyncResult, pass ? 0 : 1);
    const std::string name = Get_Report_Name(REPORT_AVSYNC, gAVsyncResult);
    EXPECT_NE(name.find(pass ? "-PASS" : "-FAIL"), std::string::npos) << name;
    // Named by the stamp of this run, taken from the clock.
    const std::tm& t = box.clock.now;
    char stamp[32];
    snprintf(stamp, sizeof stamp, "%02d%02d_%02d%02d%02d", t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    EXPECT_EQ(name.rfind(std::string(stamp) + "-[Playback]-501-AVsync-", 0), 0u) << name;
    box.clock.now.tm_sec += 1;  // the next run's stamp differs
    const std::string text = box.Read(gReportPath + name);
    ASSERT_NE(text, "<missing>") << out;
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_NE(text.find("[AV Sync Result]"), std::string::npos) << text;
    const std::vector<AVsyncRow> rows = AVsyncRows(text);
    ASSERT_EQ(rows.size(), std::size(kAVsyncMarkers)) << text;
    for (size_t k = 0; k < rows.size(); ++k) {
      char position[16];
      snprintf(position, sizeof position, "%.1f", static_cast<double>(kAVsyncMarkers[k]) / kAVsyncFps);
      EXPECT_EQ(rows[k].n, static_cast<int>(k) + 1);
      EXPECT_EQ(rows[k].frame, kAVsyncMarkers[k]);
      EXPECT_EQ(rows[k].diffMs, d) << text;
      EXPECT_EQ(rows[k].verdict, AVsyncVerdict(d)) << text;
      EXPECT_EQ(rows[k].position, position);
    }
    if (first) {
      EXPECT_EQ(box.Read(box.Root() + "/srv/tftp/" + name), text);
      first = false;
    }
  }
}

// A Tervix board: the set-up marks the console mode and unpacks nothing.
TEST_F(CMMenuSandbox, TervixBootSetsUpWithoutUnpacking) {
  Boot(true);
  const std::string R = box.Root();
  EXPECT_EQ(gHomePath, R + "/home/cross_module/");
  EXPECT_EQ(Run(T::CMplaybackTest_Env_Init, "1"), 0);
  EXPECT_NE(box.Console().find("Tervix CrossModule Init Process"), std::string::npos);
  EXPECT_TRUE(box.Exists(R + "/home/cross_module/hvqpMode"));
  EXPECT_TRUE(fs::is_directory(gReportPath));
  EXPECT_FALSE(box.Exists(gHomePath + "gst_root/usr/bin"));
  EXPECT_TRUE(box.Exists(gHomePath + "golden_data/playback/dump-101-h264-FrtChg-VDEC.txt"));
  EXPECT_NE(ms->Log().find("stub: reboot"), std::string::npos);
}

// A Tervix board plays with its system's player, found on the search path,
// in the pipeline form; the drivers are armed only while the operator's
// "/tmp/enableDebugMode" exists. Nothing leaves a Tervix board.
TEST_F(CMMenuSandbox, TervixBootPlaysCase101InThePipelineFormAndPasses) {
  Boot(true);
  ASSERT_TRUE(ms->InstallTervixPlayer(MEDIASANDBOX_PLAYER));
  const std::string R = box.Root();
  box.Write(R + "/tmp/enableDebugMode", "");
  SetUpEnvironment();
  EXPECT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  const std::string out = box.Console();
  EXPECT_EQ(Get_Current_TestCase()->lastFailMask, 0) << out;
  const std::string log = ms->Log();
  EXPECT_NE(log.find("player: arg gst-qvd-test-1.0\nplayer: arg playbin3 uri=file://" + CM_Usb_Content_Home() +
                     "[R101]h264-FrtChg.ts video-sink=dvovideosink audio-sink=qvdalsasink\n"
                     "player: arg -p\nplayer: arg -c\nplayer: arg IP1+IP2\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("player: wrote VO "), std::string::npos) << log;
  const std::string report = Get_Test_Timestamp() + "-[Playback]-101-[Report]-PASS.txt";
  EXPECT_NE(box.Read(gReportPath + report), "<missing>") << out;
  // Nothing at all reaches the server or the stick: no report, package or dump.
  EXPECT_TRUE(fs::is_empty(R + "/srv/tftp")) << out;
  EXPECT_FALSE(box.Exists(gUsbMountPath + "/cross_module_report/" + report));
  if (fs::is_directory(gUsbMountPath + "/cross_module_report")) {
    EXPECT_TRUE(fs::is_empty(gUsbMountPath + "/cross_module_report")) << out;
  }
}

// A round whose AV-sync fails is a failed round, however its cases compared:
// markers from 2 s on leave the first ones before the analysis's audio
// window ("no data"), while every module matches its golden table.
TEST_F(CMMenuSandbox, ARoundWhoseAVsyncFailsIsAFailedRound) {
  Boot();
  SetUpEnvironment();
  const std::string R = box.Root();
  const std::string recipe = "frames 500\nfps 25\nseed 5\nmarkers 50\n";
  box.Write(R + "/stage/recipe-501", recipe);
  box.Write(CM_Usb_Content_Home() + "[R501]AVsync_dp_AAC_200_48k_25fps.mp4", recipe);
  ASSERT_EQ(Sh("'" + R + "/stage/gst_root/usr/bin/gst-qvd-test-1.0' --golden '" + R + "/stage/recipe-501' '" +
               gHomePath + "golden_data/playback' 501-avSync"),
            0);
  Init_TestCase_List();
  size_t pos = 1;
  while (pos < gTestCaseList.size() && gTestCaseList[pos].testCaseType != TESTCASE_501) ++pos;
  ASSERT_LT(pos, gTestCaseList.size());
  EXPECT_EQ(Run(T::CMplaybackTest_AutoTest_Customized, std::to_string(pos) + "\n1"), 0);
  const std::string out = box.Console();
  EXPECT_EQ(gAutoRunCaseList.at(1).lastFailMask, 0) << out;
  EXPECT_EQ(gAVsyncResult, 1) << out;
  size_t failed = 0, passed = 0;
  for (const auto& e : fs::directory_iterator(gReportPath)) {
    const std::string n = e.path().filename().string();
    if (n.find("-test-Overview]") == std::string::npos || n.find("THE-FINAL-ROUND") != std::string::npos) continue;
    failed += n.find("-FAIL.txt") != std::string::npos;
    passed += n.find("-PASS.txt") != std::string::npos;
    EXPECT_NE(box.Read(e.path().string()).find("501-avSync tolerance   FAIL!"), std::string::npos) << n;
    EXPECT_TRUE(box.Exists(R + "/srv/tftp/" + n)) << n;  // a failed round is sent
  }
  EXPECT_EQ(failed, 1u) << out;
  EXPECT_EQ(passed, 0u) << out;
}

TEST_F(CMMenuSandbox, CustomizedRunOfCasesOneAndTwoForThreeRounds) {
  Boot();
  SetUpEnvironment();
  EXPECT_EQ(Run(T::CMplaybackTest_AutoTest_Customized, "1,2\n3"), 0);
  const std::string out = box.Console();
  EXPECT_EQ(CountOf(out, "Executing item: CMplayback_Verify_All"), 6u);
  const std::string hist = box.Read(gHomePath + "CustomizedAutoTestHistory.txt");
  EXPECT_EQ(CountOf(hist, "PASS"), 6u) << hist;
  EXPECT_EQ(box.Read(gHomePath + "CustomizedAutoTestHistory-OverviewOfFail.txt"),
            "Auto Test History of Fail TestCase Overview Tables:\n");
  size_t overviews = 0;
  for (const auto& e : fs::directory_iterator(gReportPath)) {
    const std::string n = e.path().filename().string();
    if (n.find("AutoRun") != std::string::npos && n.find("THE-FINAL-ROUND") == std::string::npos) {
      ++overviews;
      const std::string t = box.Read(e.path().string());
      EXPECT_EQ(t.find('\x1b'), std::string::npos) << n;
      EXPECT_NE(t.find("Below is the Hsitory of Stability Test Result"), std::string::npos) << n;
    }
  }
  EXPECT_EQ(overviews, 3u) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
}

// ---- Whole or not at all ------------------------------------------------------------

// halprobe started with the sandbox's root, in the playback module's menu.
void EnterPlayback(hvqp_test::PtySession& s, const std::string& root) {
  ASSERT_TRUE(s.Start({HVQP_HALPROBE_FAST, "--root", root}));
  for (const char* choice : {"5", "0", "0"}) {
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    s.SendLine(choice);
  }
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
}

// The names in a package archive, "./" left out.
std::set<std::string> PackageListing(const std::string& archive) {
  std::set<std::string> names;
  FILE* p = popen(("/usr/bin/tar -tzf '" + archive + "' 2>/dev/null").c_str(), "r");
  if (p == nullptr) return names;
  char line[512];
  while (fgets(line, sizeof line, p) != nullptr) {
    std::string n(line);
    while (!n.empty() && n.back() == '\n') n.pop_back();
    if (n.compare(0, 2, "./") == 0) n = n.substr(2);
    if (!n.empty()) names.insert(n);
  }
  pclose(p);
  return names;
}

// What a package of case 101 holds: the stamped dumps and the firmware logs,
// and the report when asked for.
std::set<std::string> PackageOf101(const std::string& stamp, const std::string& report) {
  std::set<std::string> want;
  for (const char* m : {"OMXIN", "OMXOUT", "VDEC", "DVO", "VO", "Scaler", "Audio"}) {
    want.insert(stamp + "-dump-101-h264-FrtChg-" + m + ".txt");
  }
  for (const char* l : {"kvx_logfile.log", "kvx_acpu1.log", "kvx_acpu2.log", "kvx_vcpu1.log", "kvx_vcpu2.log"}) {
    want.insert(l);
  }
  if (!report.empty()) want.insert(report);
  return want;
}

// Item 9 (golden overwrite) of the DVO table of case 101 with its golden
// directory on storage that has no room left: the copy fails, halprobe says
// the golden was not overwritten, and the golden table is the old one, byte
// for byte; no hidden copy stays. Control: with room, the new table whole.
TEST_F(CMMenuSandbox, AGoldenOverwriteOnFullStorageKeepsTheGoldenWhole) {
  Boot();
  SetUpEnvironment();
  const std::string R = box.Root(), G = gHomePath + "golden_data/playback/";
  const std::string name = "dump-101-h264-FrtChg-DVO.txt";
  // A run of 600 frames: its DVO table is longer than the golden's 240.
  box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", "frames 600\nres 0 1920x1080\nfps 60\nhdr 0\nseed 7\n");
  ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  const std::string old = box.Read(G + name), fresh = box.Read(gDumpFilePath[3]);
  ASSERT_GT(fresh.size(), old.size() + 4096);
  // The golden tables on storage of their own, exactly full.
  std::vector<std::pair<std::string, std::string>> tables;
  size_t pages = 0;
  for (const auto& e : fs::directory_iterator(G)) {
    if (!e.is_regular_file()) continue;
    tables.emplace_back(e.path().filename().string(), box.Read(e.path().string()));
    pages += (tables.back().second.size() + 4095) / 4096;
  }
  hvqp_test::SmallDisk storage(G, pages * 4096);
  if (!storage.Ready()) GTEST_SKIP() << storage.Why();
  for (const auto& t : tables) box.Write(G + t.first, t.second);
  ASSERT_EQ(box.Read(G + name), old);
  auto overwrite = [&](hvqp_test::PtySession& s) {
    ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
    s.SendLine("9");
    ASSERT_TRUE(s.Expect("Module DVO")) << s.Unmatched();
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    s.SendLine("4");
    ASSERT_TRUE(s.Expect("Playback Test Case List:")) << s.Unmatched();
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    s.SendLine("1");
    ASSERT_TRUE(s.Expect("Module DVO")) << s.Unmatched();
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    s.SendLine("99");
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    BackOutAndQuit(s);
  };
  {
    hvqp_test::PtySession s;
    ASSERT_NO_FATAL_FAILURE(overwrite(s));
    EXPECT_NE(s.Output().find("golden data of 101-h264-FrtChg not overwritten"), std::string::npos) << s.Output();
    EXPECT_NE(s.Output().find("No space left on device"), std::string::npos) << s.Output();
    EXPECT_TRUE(box.Read(G + name) == old) << box.Read(G + name).size() << " bytes, not the old " << old.size();
    EXPECT_FALSE(fs::exists(fs::symlink_status(G + "." + name + ".part")));
  }
  ASSERT_EQ(mount("tmpfs", G.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV, "size=4m"), 0) << strerror(errno);
  {
    hvqp_test::PtySession s;
    ASSERT_NO_FATAL_FAILURE(overwrite(s));
    EXPECT_EQ(s.Output().find("not overwritten"), std::string::npos) << s.Output();
    EXPECT_TRUE(box.Read(G + name) == fresh) << box.Read(G + name).size() << " bytes, not the new " << fresh.size();
  }
}

// Item 18 (EMMC) with a sub-folder in the stick's content folder, as a
// desktop system leaves one: the files are copied, each whole, the folder is
// passed over with a line, and case 101 then plays from board storage and
// passes.
TEST_F(CMMenuSandbox, AContentFolderWithASubFolderIsCopiedFileByFile) {
  Boot();
  SetUpEnvironment();
  const std::string R = box.Root(), stick = CM_Usb_Content_Home();
  const std::string emmc = gHomePath + "cross_module_content_v1/";
  box.Write(stick + "System Volume Information/IndexerVolumeGuid", "guid\n");
  box.Write(gHomePath + "config/tftp_ip.cfg", "127.0.0.1\n");
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  s.SendLine("18");
  ASSERT_TRUE(s.Expect("Please select (1)USB (2)EMMC (3)HTTP in HQ: ")) << s.Unmatched();
  s.SendLine("2");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  s.SendLine("8");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  s.SendLine("1");
  ASSERT_TRUE(s.Expect("DONE. report:")) << s.Unmatched();
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  const std::string out = s.Output();
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  EXPECT_NE(out.find(stick + "System Volume Information passed over, it is a folder"), std::string::npos) << out;
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(stick)) {
    if (!e.is_regular_file()) continue;
    ++files;
    const std::string n = e.path().filename().string();
    EXPECT_TRUE(box.Read(emmc + n) == box.Read(e.path().string())) << n;
  }
  EXPECT_EQ(files, 4u);
  EXPECT_FALSE(fs::exists(emmc + "System Volume Information"));
  EXPECT_NE(out.find("Excute command"), std::string::npos) << out;
  EXPECT_NE(ms->Log().find("player: arg " + emmc + "[R101]h264-FrtChg.ts\n"), std::string::npos) << ms->Log();
  EXPECT_NE(box.Read(gReportPath + Get_Test_Timestamp() + "-[Playback]-101-[Report]-PASS.txt"), "<missing>");
}

// A home that is a link to another folder (a bench keeps it on another
// partition): halprobe follows it, a failing case's package is made and
// delivered, and the content is copied to board storage.
TEST_F(CMMenuSandbox, AHomeThatIsALinkIsFollowed) {
  Boot();
  box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", std::string(kRecipe) + "fault VO 30\n");
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath;
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  box.MakeDir(R + "/data/partition");
  ASSERT_EQ(rename((R + "/data/cross_module").c_str(), (R + "/data/partition/cross_module").c_str()), 0);
  ASSERT_EQ(symlink((R + "/data/partition/cross_module").c_str(), (R + "/data/cross_module").c_str()), 0);
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  s.SendLine("8");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  s.SendLine("1");
  ASSERT_TRUE(s.Expect("-[Playback]-101-[Report]-FAIL.txt")) << s.Unmatched();
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  s.SendLine("18");
  ASSERT_TRUE(s.Expect("Please select (1)USB (2)EMMC (3)HTTP in HQ: ")) << s.Unmatched();
  s.SendLine("2");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  const std::string out = s.Output();
  EXPECT_EQ(out.find("refused"), std::string::npos) << out;
  EXPECT_EQ(out.find("was not"), std::string::npos) << out;
  size_t packages = 0;
  for (const auto& e : fs::directory_iterator(R + "/srv/tftp")) {
    const std::string n = e.path().filename().string();
    if (n.size() < 4 || n.compare(n.size() - 4, 4, ".tgz") != 0) continue;
    ++packages;
    EXPECT_EQ(box.Read(e.path().string()), box.Read(gUsbMountPath + "/cross_module_report/" + n)) << n;
  }
  EXPECT_EQ(packages, 1u) << out;
  const std::string copy = R + "/data/partition/cross_module/cross_module_content_v1/[R101]h264-FrtChg.ts";
  EXPECT_TRUE(box.Read(copy) == box.Read(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts"));
}

// A link planted at the package's work directory (the stored stamp's name in
// the home), pointing to a folder of other files: item 22 removes the link
// by its own name, saying so, makes the directory fresh, and the package
// holds its own files only; the folder stays as it was.
TEST_F(CMMenuSandbox, ALinkAtThePackageWorkDirectoryIsNotArchivedThrough) {
  Boot();
  box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", std::string(kRecipe) + "fault VO 30\n");
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath;
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  const std::string stamp = Get_Test_Timestamp(), pkg = stamp + "-[Playback]-101.tgz";
  fs::remove(R + "/srv/tftp/" + pkg);
  const std::string outside = R + "/outside";
  box.Write(outside + "/foreign.txt", "foreign\n");
  ASSERT_FALSE(fs::exists(H + stamp));
  ASSERT_EQ(symlink(outside.c_str(), (H + stamp).c_str()), 0);
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  s.SendLine("22");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  EXPECT_NE(s.Output().find("Removing " + H + stamp + " left by an earlier session"), std::string::npos)
      << s.Output();
  EXPECT_EQ(PackageListing(R + "/srv/tftp/" + pkg), PackageOf101(stamp, "")) << s.Output();
  EXPECT_EQ(TargetState(outside), "foreign.txt\n");
  EXPECT_EQ(box.Read(outside + "/foreign.txt"), "foreign\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(H + stamp)));
}

// Waits for a latched run of `tool` while halprobe's output is drained (a
// program that cannot print does not get there); bounded by the session's
// wait, not a time.
bool WaitLatchedDraining(MediaSandbox& ms, hvqp_test::PtySession& s, const char* tool) {
  for (int i = 0; i < hvqp_test::PtySession::kWaitMs / 50; ++i) {
    if (ms.WaitLatched(tool, 25)) return true;
    s.Expect("\x01", 25);  // matches nothing; drains what was printed
  }
  return false;
}

// Session 1 verifies a failing case 101 (item 15) and is killed with its
// process group while the package is archived (a power cut, a dropped
// console): its work directory and hidden archive stay. Session 2 makes the
// package of item 22, which never holds a report, under the same stored
// stamp: what session 1 left is removed by its own name, with a line, and
// the package holds this package's files only.
TEST_F(CMMenuSandbox, WhatASessionKilledWhileArchivingLeftEntersNoLaterPackage) {
  Boot();
  box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", std::string(kRecipe) + "fault VO 30\n");
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath;
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  const std::string stamp = Get_Test_Timestamp(), pkg = stamp + "-[Playback]-101.tgz";
  fs::remove(R + "/srv/tftp/" + pkg);
  ASSERT_TRUE(ms->Latch("tar"));
  {
    hvqp_test::PtySession s;
    ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
    s.SendLine("15");
    ASSERT_TRUE(WaitLatchedDraining(*ms, s, "tar")) << s.Unmatched();
    s.KillGroup();
  }
  ms->Release("tar");
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(H + stamp)));  // what the killed session left
  EXPECT_TRUE(fs::exists(H + stamp + "/" + stamp + "-[Playback]-101-[Report]-FAIL.txt"));
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  s.SendLine("22");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  EXPECT_NE(s.Output().find("Removing " + H + stamp + "/ left by an earlier session"), std::string::npos)
      << s.Output();
  EXPECT_EQ(PackageListing(R + "/srv/tftp/" + pkg), PackageOf101(stamp, "")) << s.Output();
  EXPECT_FALSE(fs::exists(fs::symlink_status(H + stamp)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(H + "." + pkg + ".part")));
}

// A second process that swaps a hidden name for a link to a file outside as
// soon as the name appears in `dir`, then lets a latched copier go on (so
// that a copy by path surely runs after the swap). It ends when killed.
pid_t StartSwapper(const std::string& dir, const std::string& hidden, const std::string& target,
                   const std::string& release) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    const int in = inotify_init1(IN_CLOEXEC);
    if (in < 0 || inotify_add_watch(in, dir.c_str(), IN_CREATE | IN_MOVED_TO) < 0) _exit(2);
    if (write(ready[1], "r", 1) != 1) _exit(2);
    const std::string at = dir + "/" + hidden;
    for (;;) {
      alignas(inotify_event) char buf[4096];
      const ssize_t n = read(in, buf, sizeof buf);
      if (n <= 0) _exit(2);
      for (ssize_t off = 0; off < n;) {
        const inotify_event* e = reinterpret_cast<const inotify_event*>(buf + off);
        off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->len == 0 || hidden != e->name) continue;
        unlink(at.c_str());
        if (symlink(target.c_str(), at.c_str()) != 0) _exit(3);
        // Kept open: what was written stays in the FIFO for the copier.
        const int go = open(release.c_str(), O_RDWR | O_CLOEXEC);
        if (go >= 0 && write(go, "go\n", 3) != 3) _exit(3);
        for (;;) pause();
      }
    }
  }
  close(ready[1]);
  char c = 0;
  const bool up = pid > 0 && read(ready[0], &c, 1) == 1;
  close(ready[0]);
  return up ? pid : -1;
}

// An inotify racer in the stick's report folder and in the dump backups
// swaps the hidden name of a copy for a link to a file outside the root as
// soon as it is made, during item 15 on a failing case 101: nothing is
// written through the link; what is delivered is a regular file with what
// was copied, or the copy is said not made.
TEST_F(CMMenuSandbox, AHiddenNameSwappedForALinkWhileItIsFilledWritesNothingThroughIt) {
  Boot();
  box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", std::string(kRecipe) + "fault VO 30\n");
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath;
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  const std::string stamp = Get_Test_Timestamp(), report = stamp + "-[Playback]-101-[Report]-FAIL.txt";
  const std::string usb = gUsbMountPath + "/cross_module_report", vdec = "dump-101-h264-FrtChg-VDEC.txt";
  const struct {
    const char* what;
    std::string dir, name, from, notMade;
  } rows[] = {
      {"report to the stick", usb, report, gReportPath + report, "'" + report + "' was not copied to [USB]"},
      {"dump backup", gDumpTmpPath.substr(0, gDumpTmpPath.size() - 1), vdec, gDumpFilePath[2], "ERROR: dump " + gDumpFilePath[2] + " was not backed up"},
  };
  for (size_t k = 0; k < std::size(rows); ++k) {
    const auto& r = rows[k];
    SCOPED_TRACE(r.what);
    const std::string target = R + "/outside/" + std::to_string(k), hidden = "." + r.name + ".part";
    box.Write(target, "outside file\n");
    ASSERT_TRUE(ms->Latch("cp", r.dir + "/" + hidden));  // a copy to that very name
    const pid_t swapper = StartSwapper(r.dir, hidden, target, R + "/latch/cp.go");
    ASSERT_GT(swapper, 0);
    hvqp_test::PtySession s;
    ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
    s.SendLine("15");
    ASSERT_TRUE(s.Expect("-[Playback]-101-[Report]-FAIL.txt")) << s.Unmatched();
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    BackOutAndQuit(s);
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    ms->Release("cp");
    EXPECT_TRUE(box.Read(target) == "outside file\n") << "written through: " << box.Read(target).size() << " bytes";
    const std::string delivered = r.dir + "/" + r.name;
    const bool said = s.Output().find(r.notMade) != std::string::npos ||
                      s.Output().find(r.dir + "/" + hidden + " is no file the backup made") != std::string::npos;
    if (!said) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(delivered))) << s.Output();
      EXPECT_TRUE(box.Read(delivered) == box.Read(r.from));
    } else {
      std::cout << r.what << ": the swap came first, the copy said not made\n";
      EXPECT_FALSE(fs::is_symlink(fs::symlink_status(delivered)));
    }
    fs::remove(r.dir + "/" + hidden);
  }
}

// Watches `path` (a folder's files) with a permission listener (events of
// `mask`) in a process of its own, which ends when killed. Every event goes
// on at once but the first on a file whose name holds `name` (a `name` that
// holds a '/' is matched at the end of the file's path): that one runs
// `first` with the listener's end of `said` before it goes on, or, where
// `first` says so, only once a byte arrives on `release`. `said` (when asked
// for) gets the test's end, on which the listener says "r" once it listens.
// A change made at a point the test chooses, not a time.
pid_t StartListener(const std::string& path, uint64_t mask, const std::string& name,
                    const std::function<bool(int said)>& first, int* said = nullptr, int release = -1,
                    int count = 1) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    const int fan = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
    if (fan < 0 || fanotify_mark(fan, FAN_MARK_ADD, mask | FAN_EVENT_ON_CHILD, AT_FDCWD, path.c_str()) != 0) _exit(2);
    if (write(ready[1], "r", 1) != 1) _exit(2);
    std::deque<int> held;
    int matched = 0;
    for (;;) {
      pollfd fds[2] = {{fan, POLLIN, 0}, {release, POLLIN, 0}};
      if (poll(fds, held.empty() ? 1 : 2, -1) < 0) _exit(2);
      if (!held.empty() && (fds[1].revents & POLLIN) != 0) {
        char c;
        if (read(release, &c, 1) != 1) _exit(2);
        const fanotify_response answer = {held.front(), FAN_ALLOW};
        if (write(fan, &answer, sizeof answer) < 0) _exit(3);
        close(held.front());
        held.pop_front();
      }
      if ((fds[0].revents & POLLIN) == 0) continue;
      alignas(fanotify_event_metadata) char buf[4096];
      const ssize_t n = read(fan, buf, sizeof buf);
      if (n <= 0) _exit(2);
      ssize_t len = n;
      for (auto* m = reinterpret_cast<fanotify_event_metadata*>(buf); FAN_EVENT_OK(m, len); m = FAN_EVENT_NEXT(m, len)) {
        if (m->fd < 0) continue;
        char link[64], file[4096] = {};
        snprintf(link, sizeof link, "/proc/self/fd/%d", m->fd);
        const ssize_t l = readlink(link, file, sizeof file - 1);
        const std::string opened(file, l > 0 ? static_cast<size_t>(l) : 0);
        const bool match = name.find('/') != std::string::npos
                               ? opened.size() >= name.size() && opened.compare(opened.size() - name.size(), name.size(), name) == 0
                               : opened.substr(opened.rfind('/') + 1).find(name) != std::string::npos;
        const bool done = matched >= count;
        if (!done && match) {
          ++matched;
          if (!first(ready[1])) {
            held.push_back(m->fd);
            continue;
          }
        }
        // An answer for a reader already killed may find its event gone.
        const fanotify_response answer = {m->fd, FAN_ALLOW};
        if (write(fan, &answer, sizeof answer) < 0 && matched == 0) _exit(3);
        close(m->fd);
      }
    }
  }
  close(ready[1]);
  char c = 0;
  const bool up = pid > 0 && read(ready[0], &c, 1) == 1;
  if (said != nullptr) {
    *said = ready[0];
  } else {
    close(ready[0]);
  }
  return up ? pid : -1;
}

// Kills the process group `group` at the first open (FAN_OPEN_PERM) or read
// (FAN_ACCESS_PERM) of a file of `path` whose name holds `name`, before that
// open or read goes on; says "c" on `said` before it kills (so that the cut
// is known once the group is gone).
pid_t StartCutter(const std::string& path, uint64_t mask, const std::string& name, pid_t group, int& said) {
  return StartListener(path, mask, name, [group](int out) {
    if (write(out, "c", 1) != 1) _exit(3);
    kill(-group, SIGKILL);
    return true;
  }, &said);
}

// Runs `act` at the first open of a file of `path` whose name holds `name`,
// before that open goes on.
pid_t StartOpenHook(const std::string& path, const std::string& name, const std::function<void()>& act) {
  return StartListener(path, FAN_OPEN_PERM, name, [&act](int) {
    act();
    return true;
  });
}

// Holds the first `count` opens of a file of `path` whose name holds `name`
// (a slow stick, each write held): says "h" on `said` for each, and lets the
// earliest held go on as each byte arrives on `release`.
pid_t StartOpenHolder(const std::string& path, const std::string& name, int& said, int release, int count = 1) {
  return StartListener(path, FAN_OPEN_PERM, name, [](int out) {
    if (write(out, "h", 1) != 1) _exit(3);
    return false;
  }, &said, release, count);
}

// The board storage on a file system of its own, /tmp on another, as on a
// board: halprobe's process group killed while the case report moves from
// /tmp to the report folder, or while item 9 copies a dump over its golden
// table, leaves no cut file under the real name: no report, and the golden
// table as it was. The control run, not killed, leaves both whole.
TEST_F(CMMenuSandbox, AKillDuringACopyBetweenFileSystemsLeavesNoCutFile) {
  Boot();
  const std::string R = box.Root(), H = gHomePath;
  hvqp_test::SmallDisk storage(H, 64 * 1024 * 1024);
  if (!storage.Ready()) GTEST_SKIP() << storage.Why();
  box.MakeDir(H + "config");
  box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", std::string(kRecipe) + "fault VO 30\n");
  SetUpEnvironment();
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  const std::string stamp = Get_Test_Timestamp(), report = gReportPath + stamp + "-[Playback]-101-[Report]-FAIL.txt";
  const std::string golden = H + "golden_data/playback/dump-101-h264-FrtChg-DVO.txt", old = box.Read(golden);
  const std::string backupName = "dump-101-h264-FrtChg-DVO.txt";
  const struct {
    const char* what;
    std::vector<const char*> answers;  // after the item
    std::string watched;
    uint64_t mask;
    std::string name;
  } rows[] = {
      {"the case report's move", {"15"}, gReportPath, FAN_OPEN_PERM, "-[Report]-"},
      {"the golden overwrite", {"9", "4", "1"}, gDumpTmpPath, FAN_ACCESS_PERM, backupName},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    for (const auto& e : fs::directory_iterator(gReportPath)) fs::remove(e.path());
    hvqp_test::PtySession s;
    ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
    int said = -1;
    const pid_t cutter = StartCutter(r.watched, r.mask, r.name, s.Pid(), said);
    ASSERT_GT(cutter, 0);
    for (size_t i = 0; i < r.answers.size(); ++i) {
      if (i > 0) {
        ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
      }
      s.SendLine(r.answers[i]);
    }
    // Its output drained until it ends: killed at the cut (or, bounded, not).
    EXPECT_EQ(s.Wait(), -1) << "not killed\n" << s.Output();
    char cut = 0;
    const int flags = fcntl(said, F_GETFL);
    fcntl(said, F_SETFL, flags | O_NONBLOCK);
    EXPECT_EQ(read(said, &cut, 1), 1)
        << "no cut\n" << s.Output().substr(s.Output().size() > 3000 ? s.Output().size() - 3000 : 0);
    close(said);
    kill(cutter, SIGKILL);
    waitpid(cutter, nullptr, 0);
    EXPECT_FALSE(fs::exists(report)) << fs::file_size(report) << " bytes under the report's name";
    EXPECT_TRUE(box.Read(golden) == old) << box.Read(golden).size() << " bytes, not the old " << old.size();
  }
  // Control: not killed, both whole.
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  s.SendLine("15");
  ASSERT_TRUE(s.Expect("-[Playback]-101-[Report]-FAIL.txt")) << s.Unmatched();
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  for (const char* a : {"9", "4", "1", "99"}) {
    s.SendLine(a);
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  }
  BackOutAndQuit(s);
  const std::string text = box.Read(report);
  EXPECT_NE(text.find("[Test-101-Overview]"), std::string::npos) << text.size() << " bytes";
  EXPECT_EQ(box.Read(R + "/srv/tftp/" + stamp + "-[Playback]-101-[Report]-FAIL.txt"), text);
  EXPECT_TRUE(box.Read(golden) == box.Read(gDumpTmpPath + backupName));
}

// The dumps a package holds, by module, each as the file it came from:
// "A" or "B" when it is that run's dump byte for byte, "?" otherwise; a
// module the package lacks is absent.
std::map<std::string, std::string> PackagedRuns(const std::string& archive, const std::string& dir,
                                                const std::map<std::string, std::string> (&runs)[2]) {
  std::map<std::string, std::string> from;
  fs::create_directories(dir);
  if (system(("/usr/bin/tar -xzf '" + archive + "' -C '" + dir + "'").c_str()) != 0) return from;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    for (const auto& m : runs[0]) {
      const std::string tail = "-" + m.first;
      if (n.size() <= tail.size() || n.compare(n.size() - tail.size(), tail.size(), tail) != 0) continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      from[m.first] = text == runs[0].at(m.first) ? "A" : text == runs[1].at(m.first) ? "B" : "?";
    }
  }
  fs::remove_all(dir);
  return from;
}

// Run A's seven dump backups stand; a second session backing up run B's
// dumps (item 15) is killed at the read of the first, a middle and the last
// module's dump, and once its record of the new set stands; a third
// session's package (item 22) holds the seven dumps of one run (run B's
// after the record stood, finished by the package), with no line of a dump
// it lacks. Control: not killed, item 15
// backs up and packages all seven of run B, and what the killed sessions
// left beside the backups is gone.
TEST_F(CMMenuSandbox, ASessionKilledWhileItBacksUpTheDumpsLeavesOneRunsSetForThePackage) {
  Boot();
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath, content = CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts";
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  const char* const modules[] = {"OMXIN", "OMXOUT", "VDEC", "DVO", "VO", "Scaler", "Audio"};
  std::map<std::string, std::string> runs[2];  // by backup name: run A's dumps, run B's
  for (int run = 0; run < 2; ++run) {
    box.Write(content, std::string(kRecipe) + (run == 0 ? "" : "frames 250\nseed 9\n"));
    ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
    for (const char* m : modules) {
      const std::string name = std::string("dump-101-h264-FrtChg-") + m + ".txt";
      runs[run][name] = box.Read(gDumpTmpPath + name);
    }
  }
  for (const auto& m : runs[0]) ASSERT_TRUE(m.second != runs[1].at(m.first)) << m.first;
  const std::string tftp = R + "/srv/tftp/";
  auto package = [&]() {
    for (const auto& e : fs::directory_iterator(tftp)) {
      const std::string n = e.path().filename().string();
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tgz") == 0) return e.path().string();
    }
    return std::string();
  };
  const struct {
    const char* what;
    std::string watched;
    uint64_t mask;
    std::string name;
    bool runB;  // the set is run B's: the next session finishes it
  } cuts[] = {
      {"the first module", gTmpDir.substr(0, gTmpDir.size() - 1), FAN_ACCESS_PERM, "dump_omx_input.txt", false},
      {"a middle module", gTmpDir.substr(0, gTmpDir.size() - 1), FAN_ACCESS_PERM, "dump_dvo.txt", false},
      {"the last module", gTmpDir.substr(0, gTmpDir.size() - 1), FAN_ACCESS_PERM, "dump_audio.txt", false},
      {"the record standing", gDumpTmpPath.substr(0, gDumpTmpPath.size() - 1), FAN_OPEN_PERM,
       "/dump_tmp/.backup.commit", true}};
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.what);
    for (const auto& m : runs[0]) box.Write(gDumpTmpPath + m.first, m.second);  // run A's set
    fs::remove_all(tftp);
    fs::create_directories(tftp);
    {
      hvqp_test::PtySession s;
      ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
      int said = -1;
      const pid_t cutter = StartCutter(c.watched, c.mask, c.name, s.Pid(), said);
      ASSERT_GT(cutter, 0);
      s.SendLine("15");
      EXPECT_EQ(s.Wait(), -1) << "not killed\n" << s.Output();
      char cut = 0;
      fcntl(said, F_SETFL, fcntl(said, F_GETFL) | O_NONBLOCK);
      EXPECT_EQ(read(said, &cut, 1), 1) << "no cut\n" << s.Output();
      close(said);
      kill(cutter, SIGKILL);
      waitpid(cutter, nullptr, 0);
    }
    hvqp_test::PtySession s;
    ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
    s.SendLine("22");
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    BackOutAndQuit(s);
    EXPECT_EQ(s.Output().find(" lacks "), std::string::npos) << s.Output();
    const std::map<std::string, std::string> from = PackagedRuns(package(), R + "/unpacked", runs);
    std::string said;
    for (const auto& m : runs[0]) said += m.first + "=" + (from.count(m.first) ? from.at(m.first) : "-") + " ";
    std::map<std::string, std::string> allA, allB;
    for (const auto& m : runs[0]) {
      allA[m.first] = "A";
      allB[m.first] = "B";
    }
    EXPECT_TRUE(from == allB || (!c.runB && from == allA)) << said;
    EXPECT_EQ(s.Output().find("Finishing the dump backups") != std::string::npos, c.runB) << s.Output();
  }
  // Control: not killed.
  for (const auto& m : runs[0]) box.Write(gDumpTmpPath + m.first, m.second);
  fs::remove_all(tftp);
  fs::create_directories(tftp);
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  s.SendLine("15");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  std::map<std::string, std::string> allB;
  for (const auto& m : runs[1]) allB[m.first] = "B";
  EXPECT_EQ(PackagedRuns(package(), R + "/unpacked", runs), allB) << s.Output();
  for (const auto& m : runs[1]) EXPECT_TRUE(box.Read(gDumpTmpPath + m.first) == m.second) << m.first;
  std::vector<std::string> hidden;
  for (const auto& e : fs::directory_iterator(H)) {
    const std::string n = e.path().filename().string();
    if (n[0] == '.' && n.find("dump_tmp") != std::string::npos) hidden.push_back(n);
  }
  for (const auto& e : fs::directory_iterator(gDumpTmpPath)) {
    if (e.path().filename().string()[0] == '.') hidden.push_back(e.path().string());
  }
  EXPECT_TRUE(hidden.empty()) << hidden.front();
}

// The live dumps by backup name, as the last run left them.
std::map<std::string, std::string> LiveDumps(CM_Sandbox& box) {
  const char* const modules[][2] = {{"OMXIN", "dump_omx_input.txt"}, {"OMXOUT", "dump_omx_output.txt"},
                                    {"VDEC", "dump_vdec.txt"},       {"DVO", "dump_dvo.txt"},
                                    {"VO", "dump_vo.txt"},           {"Scaler", "dump_scaler.txt"},
                                    {"Audio", "dump_audio.txt"}};
  std::map<std::string, std::string> live;
  for (const auto& m : modules) live[std::string("dump-101-h264-FrtChg-") + m[0] + ".txt"] = box.Read(gTmpDir + m[1]);
  return live;
}

void CMMenuSandbox::RunCase101ForTheDumps(std::map<std::string, std::string>& live) {
  Boot();
  SetUpEnvironment();
  box.Write(gHomePath + "config/tftp_ip.cfg", "127.0.0.1\n");
  box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", kRecipe);
  ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  live = LiveDumps(box);
  fs::remove_all(box.Root() + "/srv/tftp/");
  fs::create_directories(box.Root() + "/srv/tftp/");
}

// A system tool, found before the sandbox's tool path is in force.
std::string SystemTool(const char* tool) {
  for (const char* dir : {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/"}) {
    const std::string p = std::string(dir) + tool;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return std::string();
}

// The home on a FAT file system (an image through FUSE), as a bench keeps
// it on a partition of its own: two runs back up their dumps, each set the
// run's live dumps, and the package holds the second run's seven.
TEST_F(CMMenuSandbox, TheDumpBackupsOfAHomeOnFatAreEachRunsOwn) {
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse: the home on FAT is passed over";
  const std::string fusefat = SystemTool("fusefat"), mkfs = SystemTool("mkfs.fat");
  if (fusefat.empty() || mkfs.empty()) GTEST_SKIP() << "no fusefat or mkfs.fat (scripts/setup.sh installs them): the home on FAT is passed over";
  Boot();
  const std::string R = box.Root(), H = gHomePath, home = H.substr(0, H.size() - 1);
  box.MakeDir(R + "/scratch");
  hvqp_test::SmallDisk privateMounts(R + "/scratch", 64 * 1024);
  if (!privateMounts.Ready()) GTEST_SKIP() << privateMounts.Why();
  const std::string image = R + "/home.img";
  ASSERT_EQ(Sh("/usr/bin/truncate -s 60M '" + image + "' && " + mkfs + " -F 32 '" + image + "' >/dev/null"), 0);
  ASSERT_EQ(Sh(fusefat + " -o rw+,nonempty '" + image + "' '" + home + "' >/dev/null 2>&1"), 0);
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{home};
  box.MakeDir(H + "config");
  SetUpEnvironment();
  const std::string content = CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", tftp = R + "/srv/tftp/";
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  std::map<std::string, std::string> runs[2];
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    box.Write(content, std::string(kRecipe) + (run == 0 ? "" : "frames 250\nseed 9\n"));
    ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
    runs[run] = LiveDumps(box);
    for (const auto& m : runs[run]) {
      EXPECT_TRUE(!m.second.empty() && box.Read(gDumpTmpPath + m.first) == m.second) << m.first << "\n" << box.Console();
    }
  }
  fs::remove_all(tftp);
  fs::create_directories(tftp);
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  s.SendLine("22");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  s.SendLine("24");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  std::string package;
  for (const auto& e : fs::directory_iterator(tftp)) {
    if (e.path().extension() == ".tgz") package = e.path().string();
  }
  std::map<std::string, std::string> allB;
  for (const auto& m : runs[1]) allB[m.first] = "B";
  EXPECT_EQ(PackagedRuns(package, R + "/unpacked", runs), allB) << s.Output();
  // Item 24 sends the seven too: a mode FAT cannot keep refuses no copy.
  for (const auto& m : runs[1]) EXPECT_TRUE(box.Read(tftp + m.first) == m.second) << m.first << "\n" << s.Output();
}

// Two sessions back up the dumps (item 15) at once: the second waits, saying
// so, while the first, held at the read of a middle module's dump, holds the
// home; each set is then whole, all seven the live dumps, and nothing hidden
// stays beside them.
TEST_F(CMMenuSandbox, TwoSessionsBackingUpTheDumpsTakeTurns) {
  std::map<std::string, std::string> live;
  ASSERT_NO_FATAL_FAILURE(RunCase101ForTheDumps(live));
  const std::string R = box.Root(), H = gHomePath;
  for (const auto& m : live) box.Write(gDumpTmpPath + m.first, "an earlier run's\n");
  int release[2], held = -1;
  ASSERT_EQ(pipe(release), 0);
  const pid_t hook = StartOpenHolder(gTmpDir.substr(0, gTmpDir.size() - 1), "dump_dvo.txt", held, release[0]);
  ASSERT_GT(hook, 0);
  hvqp_test::PtySession a, b;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(a, R));
  a.SendLine("15");
  char c = 0;
  ASSERT_EQ(read(held, &c, 1), 1);
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(b, R));
  b.SendLine("15");
  EXPECT_TRUE(b.Expect("Waiting for the dump backups or package another session is making in " + H.substr(0, H.size() - 1)))
      << b.Unmatched();
  ASSERT_EQ(write(release[1], "r", 1), 1);
  ASSERT_TRUE(a.WaitReading()) << a.Unmatched();
  ASSERT_TRUE(b.WaitReading()) << b.Unmatched();
  BackOutAndQuit(a);
  BackOutAndQuit(b);
  kill(hook, SIGKILL);
  waitpid(hook, nullptr, 0);
  for (int fd : {held, release[0], release[1]}) close(fd);
  // The backups' own lines: the two sessions then deliver one report name to
  // one stick at once, which is not what this test is about.
  for (const auto* s : {&a, &b}) {
    std::istringstream lines(s->Output());
    for (std::string line; std::getline(lines, line);) {
      if (line.find("[Backup_Dump_File]") != std::string::npos) {
        EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
      }
    }
    EXPECT_NE(s->Output().find("completed"), std::string::npos) << s->Output();
  }
  for (const auto& m : live) EXPECT_TRUE(box.Read(gDumpTmpPath + m.first) == m.second) << m.first;
  for (const auto& e : fs::directory_iterator(gDumpTmpPath)) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// Item 24's put of its first dump held before the client opens the file,
// wherever the file is sent from: the board's client goes through the tool
// path, where the sandbox's latch stands.
void LatchTheFirstDumpPut(MediaSandbox& ms, CM_Sandbox& box) {
  ASSERT_TRUE(ms.Latch("tftp", "-l dump-101-h264-FrtChg-OMXIN.txt "));
  box.Write(box.P("/vendor/qvd_rootfs/usr/bin/tftp"), "#!/bin/sh\nexec tftp \"$@\" $MEDIASANDBOX_TFTP_PORT\n");
}

// What is hidden beside the dump backups, by path: entries of the home whose
// names hold "dump_tmp", and hidden entries of the backup directory.
std::vector<std::string> HiddenBesideTheBackups(const std::string& home) {
  std::vector<std::string> hidden;
  for (const auto& e : fs::directory_iterator(home)) {
    const std::string n = e.path().filename().string();
    if (n[0] == '.' && n.find("dump_tmp") != std::string::npos) hidden.push_back(e.path().string());
  }
  for (const auto& e : fs::directory_iterator(gDumpTmpPath)) {
    if (e.path().filename().string()[0] == '.') hidden.push_back(e.path().string());
  }
  std::sort(hidden.begin(), hidden.end());
  return hidden;
}

// Item 24 sends the set it copied while it held the home: a second session
// backing up a new run's dumps (item 15) while the first put is held takes
// its turn at once, its sweep passing over the copy in use, and changes
// nothing that is sent; the server gets the first run's seven, the backups
// are then the second's, and no copy stays.
TEST_F(CMMenuSandbox, TheDumpsSentAreOneRunsSetThoughAnotherSessionBacksUpMeanwhile) {
  std::map<std::string, std::string> first;
  ASSERT_NO_FATAL_FAILURE(RunCase101ForTheDumps(first));
  const std::string R = box.Root(), H = gHomePath, tftp = R + "/srv/tftp/";
  ASSERT_NO_FATAL_FAILURE(LatchTheFirstDumpPut(*ms, box));
  hvqp_test::PtySession a, b;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(a, R));
  a.SendLine("24");
  ASSERT_TRUE(WaitLatchedDraining(*ms, a, "tftp")) << a.Unmatched();
  for (const auto& e : fs::directory_iterator(gTmpDir)) {
    if (e.path().filename().string().rfind("dump_", 0) == 0) box.Write(e.path().string(), "the second run's\n");
  }
  const std::map<std::string, std::string> second = LiveDumps(box);
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(b, R));
  b.SendLine("15");
  ASSERT_TRUE(b.WaitReading()) << b.Unmatched();
  BackOutAndQuit(b);
  ms->Release("tftp");
  ASSERT_TRUE(a.WaitReading()) << a.Unmatched();
  BackOutAndQuit(a);
  std::istringstream lines(b.Output());
  for (std::string line; std::getline(lines, line);) {
    if (line.find("[Backup_Dump_File]") != std::string::npos) {
      EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
    }
  }
  EXPECT_NE(b.Output().find("completed"), std::string::npos) << b.Output();
  for (const auto& m : second) EXPECT_TRUE(box.Read(gDumpTmpPath + m.first) == m.second) << m.first;
  // Each file the server got, by the run it is.
  std::string sent, firstOnly;
  for (const auto& m : first) {
    const std::string got = box.Read(tftp + m.first);
    const char* run = got == m.second ? "first" : got == second.at(m.first) ? "second" : "?";
    sent += m.first + "=" + (got == "<missing>" ? "none" : run) + " ";
    firstOnly += m.first + "=first ";
  }
  EXPECT_EQ(sent, firstOnly) << a.Output();
  EXPECT_EQ(HiddenBesideTheBackups(H), std::vector<std::string>());
}

// Two sessions send the dumps (item 24) to one slow stick at once: the
// stick's first two opens of the first dump's copy are held, the second
// session's while the first one's copy is still being made, then let go one
// after the other. Each hidden name is its writer's own: both copies are
// whole, and the stick's file is this run's, never the earlier one it held.
TEST_F(CMMenuSandbox, TwoSessionsDeliveringOneNameToASlowStickLeaveAWholeCopy) {
  std::map<std::string, std::string> live;
  ASSERT_NO_FATAL_FAILURE(RunCase101ForTheDumps(live));
  const std::string R = box.Root(), usb = gUsbMountPath + "/cross_module_report/";
  const std::string omxin = "dump-101-h264-FrtChg-OMXIN.txt";
  box.Write(usb + omxin, "an earlier run's\n");
  int release[2], held = -1;
  ASSERT_EQ(pipe(release), 0);
  const pid_t hook = StartOpenHolder(usb.substr(0, usb.size() - 1), omxin, held, release[0], 2);
  ASSERT_GT(hook, 0);
  hvqp_test::PtySession a, b;
  char c = 0;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(a, R));
  a.SendLine("24");
  ASSERT_EQ(read(held, &c, 1), 1);
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(b, R));
  b.SendLine("24");
  ASSERT_EQ(read(held, &c, 1), 1);
  ASSERT_EQ(write(release[1], "r", 1), 1);
  ASSERT_TRUE(a.WaitReading()) << a.Unmatched();
  ASSERT_EQ(write(release[1], "r", 1), 1);
  ASSERT_TRUE(b.WaitReading()) << b.Unmatched();
  BackOutAndQuit(a);
  BackOutAndQuit(b);
  kill(hook, SIGKILL);
  waitpid(hook, nullptr, 0);
  for (int fd : {held, release[0], release[1]}) close(fd);
  const std::string notCopied = "'" + omxin + "' was not copied";
  EXPECT_EQ(a.Output().find(notCopied), std::string::npos) << a.Output();
  EXPECT_EQ(b.Output().find(notCopied), std::string::npos) << b.Output();
  EXPECT_TRUE(box.Read(usb + omxin) == live.at(omxin)) << box.Read(usb + omxin);
  for (const auto& e : fs::directory_iterator(usb)) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// Three sessions at once: the second finds the first's hidden name taken by
// the first's rename and a third's new copy there; it draws a name of its
// own rather than refuse.
TEST_F(CMMenuSandbox, ThreeSessionsDeliveringOneNameToASlowStickLeaveAWholeCopy) {
  std::map<std::string, std::string> live;
  ASSERT_NO_FATAL_FAILURE(RunCase101ForTheDumps(live));
  const std::string R = box.Root(), usb = gUsbMountPath + "/cross_module_report/";
  const std::string omxin = "dump-101-h264-FrtChg-OMXIN.txt";
  box.Write(usb + omxin, "an earlier run's\n");
  int release[2], held = -1;
  ASSERT_EQ(pipe(release), 0);
  const pid_t hook = StartOpenHolder(usb.substr(0, usb.size() - 1), omxin, held, release[0], 3);
  ASSERT_GT(hook, 0);
  hvqp_test::PtySession a, b, c;
  char ch = 0;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(a, R));
  a.SendLine("24");
  ASSERT_EQ(read(held, &ch, 1), 1);  // A's hidden name made, its open held
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(b, R));
  b.SendLine("24");
  ASSERT_EQ(read(held, &ch, 1), 1);  // B's look at A's hidden name held
  ASSERT_EQ(write(release[1], "r", 1), 1);
  ASSERT_TRUE(a.WaitReading()) << a.Unmatched();  // A renamed and let go
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(c, R));
  c.SendLine("24");
  ASSERT_EQ(read(held, &ch, 1), 1);  // C's new hidden name made, held
  ASSERT_EQ(write(release[1], "r", 1), 1);
  ASSERT_TRUE(b.WaitReading()) << b.Unmatched();
  ASSERT_EQ(write(release[1], "r", 1), 1);
  ASSERT_TRUE(c.WaitReading()) << c.Unmatched();
  BackOutAndQuit(a);
  BackOutAndQuit(b);
  BackOutAndQuit(c);
  kill(hook, SIGKILL);
  waitpid(hook, nullptr, 0);
  for (int fd : {held, release[0], release[1]}) close(fd);
  for (const auto* s : {&a, &b, &c}) {
    EXPECT_EQ(s->Output().find("'" + omxin + "' was not copied"), std::string::npos) << s->Output();
  }
  EXPECT_TRUE(box.Read(usb + omxin) == live.at(omxin)) << box.Read(usb + omxin);
  for (const auto& e : fs::directory_iterator(usb)) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// What stands at a hidden name of a dump on the stick: a killed writer's
// file (no lock held) is removed by the next delivery, plain or drawn; a
// directory in the way (no writer of a file makes one, so it stays), or a
// live writer's drawn name, makes the copy draw a name of its own. Each
// delivers whole.
TEST_F(CMMenuSandbox, WhatStandsAtTheSticksHiddenNamesOfADumpIsTakenOrPassedBy) {
  std::map<std::string, std::string> live;
  ASSERT_NO_FATAL_FAILURE(RunCase101ForTheDumps(live));
  const std::string R = box.Root(), usb = gUsbMountPath + "/cross_module_report/";
  const std::string omxin = "dump-101-h264-FrtChg-OMXIN.txt", plain = usb + "." + omxin + ".part";
  const std::string drawn = usb + "." + omxin + ".Q7x2Lk.part";
  const struct {
    const char* what;
    std::function<void()> plant;
    bool live;  // the planted name is held by a live writer
    std::string stays;
  } rows[] = {
      {"a killed writer's drawn file", [&] { box.Write(drawn, "cut\n"); }, false, ""},
      {"a killed writer's plain file beside its drawn one",
       [&] {
         box.Write(plain, "cut\n");
         box.Write(drawn, "cut\n");
       },
       false, ""},
      {"an empty directory at the plain name", [&] { box.MakeDir(plain); }, false, plain},
      {"a directory holding a file at the plain name",
       [&] {
         box.MakeDir(plain);
         box.Write(plain + "/x", "someone's\n");
       },
       false, plain},
      {"a live writer's plain file", [&] { box.Write(plain, "live\n"); }, true, plain},
      {"a live writer's drawn file", [&] { box.Write(drawn, "live\n"); }, true, drawn},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(plain);
    fs::remove_all(drawn);
    fs::remove(usb + omxin);
    row.plant();
    int holder = -1;
    if (row.live) {
      holder = open(row.stays.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(holder, 0);
      ASSERT_EQ(flock(holder, LOCK_EX), 0);
    }
    hvqp_test::PtySession s;
    ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
    s.SendLine("24");
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    BackOutAndQuit(s);
    if (holder >= 0) close(holder);
    EXPECT_EQ(s.Output().find("'" + omxin + "' was not copied"), std::string::npos) << s.Output();
    EXPECT_TRUE(box.Read(usb + omxin) == live.at(omxin)) << box.Read(usb + omxin);
    for (const auto& e : fs::directory_iterator(usb)) {
      if (e.path().string() != row.stays) {
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
      }
    }
    if (row.live) {
      EXPECT_TRUE(box.Read(row.stays) == "live\n");
    }
  }
  fs::remove_all(plain);
  fs::remove(drawn);
}

// A package (item 22) sent to a slow server, its put held: meanwhile a
// second session backs up a new run's dumps (item 15) and packages them
// (item 22, under a stamp of its own) without waiting for the first. Each
// package holds its own run's seven dumps.
TEST_F(CMMenuSandbox, APackageSentToASlowServerLetsAnotherSessionBackUpAndPackageItsOwnRun) {
  std::map<std::string, std::string> runs[2];
  ASSERT_NO_FATAL_FAILURE(RunCase101ForTheDumps(runs[0]));
  const std::string R = box.Root(), H = gHomePath, tftp = R + "/srv/tftp/";
  box.Write(H + "config/timeStamp.config", "0101_000000");
  ASSERT_TRUE(ms->Latch("tftp", "-l 0101_000000-"));
  box.Write(box.P("/vendor/qvd_rootfs/usr/bin/tftp"), "#!/bin/sh\nexec tftp \"$@\" $MEDIASANDBOX_TFTP_PORT\n");
  hvqp_test::PtySession a, b;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(a, R));
  a.SendLine("22");
  ASSERT_TRUE(WaitLatchedDraining(*ms, a, "tftp")) << a.Unmatched();
  for (const auto& e : fs::directory_iterator(gTmpDir)) {
    if (e.path().filename().string().rfind("dump_", 0) == 0) box.Write(e.path().string(), "the second run's\n");
  }
  runs[1] = LiveDumps(box);
  box.Write(H + "config/timeStamp.config", "0101_000001");
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(b, R));
  b.SendLine("15");
  ASSERT_TRUE(b.WaitReading()) << b.Unmatched();
  b.SendLine("22");
  ASSERT_TRUE(b.WaitReading()) << b.Unmatched();
  BackOutAndQuit(b);
  ms->Release("tftp");
  ASSERT_TRUE(a.WaitReading()) << a.Unmatched();
  BackOutAndQuit(a);
  EXPECT_NE(b.Output().find("completed"), std::string::npos) << b.Output();
  for (const auto* s : {&a, &b}) {
    EXPECT_EQ(s->Output().find("ERROR: the dumps were not backed up"), std::string::npos) << s->Output();
    EXPECT_EQ(s->Output().find("dump-101-h264-FrtChg-OMXIN.txt, "), std::string::npos) << s->Output();
  }
  std::map<std::string, std::string> allA, allB;
  for (const auto& m : runs[0]) {
    allA[m.first] = "A";
    allB[m.first] = "B";
  }
  EXPECT_EQ(PackagedRuns(tftp + "0101_000000-[Playback]-101.tgz", R + "/unpacked", runs), allA) << a.Output();
  EXPECT_EQ(PackagedRuns(tftp + "0101_000001-[Playback]-101.tgz", R + "/unpacked", runs), allB) << b.Output();
}

// Another process holds the home and never lets it go (a session stopped
// while it held it): item 24 waits once, within one bound for all its steps,
// and its backup and its sending are both refused, saying so; the sending
// does not wait again. Nothing is sent, and a package of that run (item 22,
// once the home is free) holds no dumps, saying why: the backups are an
// earlier run's. Control: a holder that lets go while item 24 waits; it
// backs up and sends the seven.
TEST_F(CMMenuSandbox, Item24BesideAStoppedLockHolderWaitsOneBoundForAllItsSteps) {
  std::map<std::string, std::string> live;
  ASSERT_NO_FATAL_FAILURE(RunCase101ForTheDumps(live));
  const std::string R = box.Root(), H = gHomePath, home = H.substr(0, H.size() - 1), tftp = R + "/srv/tftp/";
  const std::string dvo = "dump-101-h264-FrtChg-DVO.txt", G = H + "golden_data/playback/" + dvo;
  // This run's DVO dump is not the one backed up before: a golden taken from
  // the backups there would be an earlier run's.
  const std::string golden = "the golden before\n";
  box.Write(G, golden);
  box.Write(gTmpDir + "dump_dvo.txt", "this run's DVO\n");
  live[dvo] = "this run's DVO\n";
  int holder = open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  // Item 24 in one session and a golden overwrite (item 9) in another wait
  // beside the holder at once, each refused within its one bound.
  hvqp_test::PtySession s, g;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(g, R));
  s.SendLine("24");
  g.SendLine("9");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  ASSERT_TRUE(g.Expect("Module DVO")) << g.Unmatched();
  ASSERT_TRUE(g.WaitReading()) << g.Unmatched();
  EXPECT_TRUE(fs::is_empty(tftp));
  // Its overwrite, the bound spent, is refused at once.
  for (const char* x : {"4", "1"}) {
    g.SendLine(x);
    ASSERT_TRUE(g.WaitReading()) << g.Unmatched();
  }
  EXPECT_NE(g.Output().find("ERROR! golden data not overwritten, another session held " + home + " past the wait"),
            std::string::npos)
      << g.Output();
  // The holder goes while item 9's module menu is on screen: its overwrite
  // finds the home free, but its backup was refused, so the backups there
  // are an earlier run's and the golden stays.
  close(holder);
  for (const char* x : {"4", "1", "99"}) {
    g.SendLine(x);
    ASSERT_TRUE(g.WaitReading()) << g.Unmatched();
  }
  EXPECT_TRUE(box.Read(G) == golden) << box.Read(G);
  EXPECT_NE(g.Output().find("ERROR: the dumps were not backed up to " + gDumpTmpPath + ", another session held " +
                            home + " past the wait"),
            std::string::npos)
      << g.Output();
  EXPECT_NE(g.Output().find("ERROR! golden data not overwritten, this run's dumps were not backed up to " +
                            gDumpTmpPath + ", the backups there are an earlier run's"),
            std::string::npos)
      << g.Output();
  const std::string out = s.Output();
  EXPECT_EQ(CountOf(out, "Waiting for "), 1u) << out;
  EXPECT_NE(out.find("ERROR: the dumps were not backed up to " + gDumpTmpPath + ", another session held " + home +
                     " past the wait"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ERROR: the dumps were not sent, another session held " + home + " past the wait"),
            std::string::npos)
      << out;
  // The next item that uses the backups in the same session backs up again:
  // item 24 sends this run's seven, its package holds them, and item 9 takes
  // this run's table.
  s.SendLine("24");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  for (const auto& m : live) EXPECT_TRUE(box.Read(tftp + m.first) == m.second) << m.first;
  fs::remove_all(tftp);
  fs::create_directories(tftp);
  s.SendLine("22");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  size_t dumps = 0;
  for (const auto& e : fs::directory_iterator(tftp)) {
    for (const std::string& m : PackageListing(e.path().string())) dumps += m.find("dump-") != std::string::npos;
  }
  EXPECT_EQ(dumps, live.size()) << s.Output();
  for (const char* x : {"9", "4", "1", "99"}) {
    g.SendLine(x);
    ASSERT_TRUE(g.WaitReading()) << g.Unmatched();
  }
  BackOutAndQuit(g);
  EXPECT_TRUE(box.Read(G) == "this run's DVO\n") << g.Output();
  // Control: the holder lets go once item 24 waits.
  fs::remove_all(tftp);
  fs::create_directories(tftp);
  holder = open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  hvqp_test::PtySession c;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(c, R));
  c.SendLine("24");
  ASSERT_TRUE(c.Expect("Waiting for the dump backups or package another session is making in " + home)) << c.Unmatched();
  close(holder);
  ASSERT_TRUE(c.WaitReading()) << c.Unmatched();
  BackOutAndQuit(c);
  EXPECT_EQ(c.Output().find("ERROR: the dumps were not"), std::string::npos) << c.Output();
  for (const auto& m : live) EXPECT_TRUE(box.Read(tftp + m.first) == m.second) << m.first;
}

// A backup killed while its record was applied left the record and a new
// run's hidden copies; the next session cannot finish it (the name DVO's
// copy takes is busy, a mount point). The package (item 22) then holds no
// dumps and says why, the dump sending (item 24) sends none, and the golden
// overwrite (item 9) takes no table from it: the set is no one run's.
TEST_F(CMMenuSandbox, ALeftRecordThatCannotBeFinishedIsNeitherPackagedNorSentAsOneRun) {
  std::map<std::string, std::string> live;
  ASSERT_NO_FATAL_FAILURE(RunCase101ForTheDumps(live));
  const std::string R = box.Root(), tftp = R + "/srv/tftp/";
  box.MakeDir(R + "/scratch");
  hvqp_test::SmallDisk privateMounts(R + "/scratch", 64 * 1024);
  if (!privateMounts.Ready()) GTEST_SKIP() << privateMounts.Why();
  std::string record;
  for (const auto& m : live) {
    box.Write(gDumpTmpPath + "." + m.first + ".part", "the new run's\n");
    record += "take " + m.first + "\n";
  }
  box.Write(gDumpTmpPath + ".backup.commit", record);
  const std::string dvo = gDumpTmpPath + "dump-101-h264-FrtChg-DVO.txt";
  box.Write(R + "/scratch/busy", "busy\n");
  ASSERT_EQ(mount((R + "/scratch/busy").c_str(), dvo.c_str(), nullptr, MS_BIND, nullptr), 0) << strerror(errno);
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{dvo};
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  s.SendLine("22");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  s.SendLine("24");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  const std::string golden = gHomePath + "golden_data/playback/dump-101-h264-FrtChg-DVO.txt", old = box.Read(golden);
  s.SendLine("9");
  ASSERT_TRUE(s.Expect("Module DVO")) << s.Unmatched();
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  s.SendLine("4");
  ASSERT_TRUE(s.Expect("Playback Test Case List:")) << s.Unmatched();
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  s.SendLine("1");
  ASSERT_TRUE(s.Expect("Module DVO")) << s.Unmatched();
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  s.SendLine("99");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  const std::string out = s.Output(), mixed = "the backups in " + gDumpTmpPath + " are no one run's set";
  EXPECT_NE(out.find("ERROR! golden data not overwritten, " + mixed), std::string::npos) << out;
  EXPECT_TRUE(box.Read(golden) == old);
  EXPECT_NE(out.find("(Device or resource busy), " + gDumpTmpPath + ".backup.commit kept"), std::string::npos) << out;
  EXPECT_NE(out.find(" holds no dumps, " + mixed), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR: the dumps were not sent, " + mixed), std::string::npos) << out;
  int packages = 0;
  for (const auto& e : fs::directory_iterator(tftp)) {
    const std::string n = e.path().filename().string();
    EXPECT_EQ(n.find("dump-"), std::string::npos) << n;
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tgz") == 0) {
      ++packages;
      for (const std::string& m : PackageListing(e.path().string())) EXPECT_EQ(m.find("dump-"), std::string::npos) << m;
    }
  }
  EXPECT_EQ(packages, 1);
}

// A session killed while it sends the dumps (item 24, at its first put)
// leaves its copy of the set beside the backups; the next item 24 removes it
// by its own name, saying so, sends its own set and leaves no copy.
TEST_F(CMMenuSandbox, TheCopyASessionKilledWhileSendingTheDumpsLeftGoesWithTheNextSending) {
  std::map<std::string, std::string> live;
  ASSERT_NO_FATAL_FAILURE(RunCase101ForTheDumps(live));
  const std::string R = box.Root(), H = gHomePath, tftp = R + "/srv/tftp/";
  ASSERT_NO_FATAL_FAILURE(LatchTheFirstDumpPut(*ms, box));
  {
    hvqp_test::PtySession s;
    ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
    s.SendLine("24");
    ASSERT_TRUE(WaitLatchedDraining(*ms, s, "tftp")) << s.Unmatched();
    s.KillGroup();
  }
  ms->Release("tftp");
  const std::vector<std::string> left = HiddenBesideTheBackups(H);
  ASSERT_EQ(left.size(), 1u) << "no copy left by the killed session";
  fs::remove_all(tftp);
  fs::create_directories(tftp);
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  s.SendLine("24");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  EXPECT_NE(s.Output().find("Removing " + left[0] + "/ left by an earlier session"), std::string::npos) << s.Output();
  EXPECT_EQ(HiddenBesideTheBackups(H), std::vector<std::string>());
  for (const auto& m : live) EXPECT_TRUE(box.Read(tftp + m.first) == m.second) << m.first;
}

// The copy item 24 sends from is read through its own descriptor: moved away
// while a send is held, with a link to a folder outside put at its name,
// what the server gets is still the copy's set, and the folder outside is
// neither sent nor changed.
TEST_F(CMMenuSandbox, WhatIsPutAtTheSendingCopysNameMeanwhileIsNotSent) {
  std::map<std::string, std::string> live;
  ASSERT_NO_FATAL_FAILURE(RunCase101ForTheDumps(live));
  const std::string R = box.Root(), H = gHomePath, tftp = R + "/srv/tftp/";
  for (const auto& m : live) box.Write(R + "/outside/" + m.first, "outside\n");
  ASSERT_NO_FATAL_FAILURE(LatchTheFirstDumpPut(*ms, box));
  hvqp_test::PtySession a;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(a, R));
  a.SendLine("24");
  ASSERT_TRUE(WaitLatchedDraining(*ms, a, "tftp")) << a.Unmatched();
  std::string copy;
  for (const auto& e : fs::directory_iterator(H)) {
    if (e.path().filename().string().rfind(".dump_tmp.send.", 0) == 0) copy = e.path().string();
  }
  ASSERT_NE(copy, "");
  fs::rename(copy, H + "moved-away");
  fs::create_directory_symlink(R + "/outside", copy);
  ms->Release("tftp");
  ASSERT_TRUE(a.WaitReading()) << a.Unmatched();
  BackOutAndQuit(a);
  for (const auto& m : live) {
    EXPECT_TRUE(box.Read(tftp + m.first) == m.second) << m.first << a.Output();
    EXPECT_EQ(box.Read(R + "/outside/" + m.first), "outside\n") << m.first;
  }
  EXPECT_TRUE(fs::is_empty(H + "moved-away"));
}

// What stands at a copy's name but is no copy a session left is left as it
// is, said: a folder of the user's without the copies' mark, and a copy
// holding a directory (never entered). An empty one, a kill before the mark,
// goes. An honest item 24 beside them sends its whole set.
TEST_F(CMMenuSandbox, WhatStandsAtACopysNameThatNoSessionLeftIsLeftAndSaid) {
  std::map<std::string, std::string> live;
  ASSERT_NO_FATAL_FAILURE(RunCase101ForTheDumps(live));
  const std::string R = box.Root(), H = gHomePath, tftp = R + "/srv/tftp/";
  box.Write(H + ".dump_tmp.send.backup/notes.txt", "the user's own\n");
  box.Write(H + ".dump_tmp.send.Nest01/.dump_tmp.send", "");
  box.Write(H + ".dump_tmp.send.Nest01/sub/b.txt", "b\n");
  box.MakeDir(H + ".dump_tmp.send.Empty1");
  hvqp_test::PtySession a;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(a, R));
  a.SendLine("24");
  ASSERT_TRUE(a.WaitReading()) << a.Unmatched();
  BackOutAndQuit(a);
  const std::string out = a.Output();
  EXPECT_EQ(box.Read(H + ".dump_tmp.send.backup/notes.txt"), "the user's own\n");
  EXPECT_EQ(box.Read(H + ".dump_tmp.send.Nest01/sub/b.txt"), "b\n");
  EXPECT_FALSE(box.Exists(H + ".dump_tmp.send.Empty1"));
  EXPECT_NE(out.find("ERROR: " + H + ".dump_tmp.send.backup/ is no copy of the dumps a session made: left"),
            std::string::npos) << out;
  EXPECT_NE(out.find("ERROR: " + H + ".dump_tmp.send.Nest01/ holds a directory, which no copy of the dumps does: left"),
            std::string::npos) << out;
  EXPECT_NE(out.find("Removing " + H + ".dump_tmp.send.Empty1/ left by an earlier session"), std::string::npos) << out;
  EXPECT_EQ(out.find("Removing " + H + ".dump_tmp.send.backup/"), std::string::npos) << out;
  EXPECT_EQ(out.find("Removing " + H + ".dump_tmp.send.Nest01/"), std::string::npos) << out;
  for (const auto& m : live) EXPECT_TRUE(box.Read(tftp + m.first) == m.second) << m.first;
}

// Every copy of item 15's backup is whole before the record that takes them
// is made; one hidden copy swapped for a link to a file outside just then
// (at the record's first open) is not taken: nothing is written through the
// link, no link takes a backup's name, the backup is said not completed, the
// other six are this run's and nothing hidden stays.
TEST_F(CMMenuSandbox, AHiddenBackupSwappedForALinkBeforeItsRecordIsNotTaken) {
  std::map<std::string, std::string> live;
  ASSERT_NO_FATAL_FAILURE(RunCase101ForTheDumps(live));
  const std::string R = box.Root(), H = gHomePath;
  for (const auto& m : live) box.Write(gDumpTmpPath + m.first, "an earlier run's\n");
  const std::string swappedName = "dump-101-h264-FrtChg-VDEC.txt", target = R + "/outside/target";
  const std::string hidden = gDumpTmpPath + "." + swappedName + ".part";
  box.Write(target, "outside file\n");
  int said[2];
  ASSERT_EQ(pipe(said), 0);
  const pid_t hook = StartOpenHook(gDumpTmpPath.substr(0, gDumpTmpPath.size() - 1), ".backup.commit", [&] {
    if (unlink(hidden.c_str()) != 0 || symlink(target.c_str(), hidden.c_str()) != 0) _exit(4);
    if (write(said[1], "s", 1) != 1) _exit(4);
  });
  ASSERT_GT(hook, 0);
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  s.SendLine("15");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  kill(hook, SIGKILL);
  waitpid(hook, nullptr, 0);
  close(said[1]);
  char c = 0;
  ASSERT_EQ(read(said[0], &c, 1), 1) << "the hidden copy was not swapped";
  close(said[0]);
  const std::string out = s.Output();
  EXPECT_TRUE(box.Read(target) == "outside file\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(gDumpTmpPath + swappedName))) << out;
  EXPECT_NE(out.find(hidden + " is no file the backup made, " + swappedName + " not taken"), std::string::npos) << out;
  EXPECT_EQ(out.find("completed"), std::string::npos) << out;
  for (const auto& m : live) {
    if (m.first != swappedName) {
      EXPECT_TRUE(box.Read(gDumpTmpPath + m.first) == m.second) << m.first;
    }
  }
  for (const auto& e : fs::directory_iterator(gDumpTmpPath)) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// What stands at the backups' record and was never one (put there by
// whoever can write the backup directory, or grown while it is read), or at
// a name a left record lists, neither stops the backup nor is followed nor
// entered: it is removed by its own name or left, said, and item 15 makes
// this run's set whole; no control byte of a record's lines or names
// reaches the terminal.
TEST_F(CMMenuSandbox, WhatStandsAtTheBackupRecordIsNeverFollowedNorInTheWay) {
  std::map<std::string, std::string> live;
  ASSERT_NO_FATAL_FAILURE(RunCase101ForTheDumps(live));
  const std::string R = box.Root(), H = gHomePath, record = gDumpTmpPath + ".backup.commit";
  const std::string outside = R + "/outside/file", removed = "ERROR: " + record + " is no record of the backups, removed";
  const std::string vdec = "dump-101-h264-FrtChg-VDEC.txt", hiddenVdec = gDumpTmpPath + "." + vdec + ".part";
  const std::string dirName = "\x1b]0;owned\x07";
  pid_t hook = -1;
  const struct {
    const char* what;
    std::function<void()> plant;
    std::string said;
  } rows[] = {
      {"a fifo", [&] { ASSERT_EQ(mkfifo(record.c_str(), 0644), 0); }, removed},
      {"a link to a file outside", [&] { ASSERT_EQ(symlink(outside.c_str(), record.c_str()), 0); }, removed},
      {"a hard link to a file outside", [&] { ASSERT_EQ(link(outside.c_str(), record.c_str()), 0); }, removed},
      {"a directory", [&] { ASSERT_TRUE(fs::create_directory(record)); }, removed},
      {"a file too large", [&] { box.Write(record, std::string(70000, '\n')); }, removed},
      {"a record that grows as it is read",
       [&] {
         box.Write(record, "remove nothing-here\n");
         hook = StartListener(gDumpTmpPath.substr(0, gDumpTmpPath.size() - 1), FAN_ACCESS_PERM, ".backup.commit",
                              [&](int) { return truncate(record.c_str(), 300000) == 0 || (_exit(4), false); });
         ASSERT_GT(hook, 0);
       },
       removed},
      {"lines naming no backup", [&] { box.Write(record, "take ../\x1b]0;owned\x07\nremove ../x\n"); },
       "ERROR: line \"take ../\\x1b]0;owned\\x07\" of " + record + " skipped, it names no backup"},
      {"a directory at a name it removes",
       [&] {
         ASSERT_TRUE(fs::create_directory(gDumpTmpPath + dirName));
         box.Write(record, "remove " + dirName + "\n");
       },
       "ERROR: " + gDumpTmpPath + "\\x1b]0;owned\\x07 is a directory, no backup: left"},
      {"names too long for a file or its hidden copy",
       [&] { box.Write(record, "remove " + std::string(300, 'a') + "\ntake " + std::string(251, 'b') + "\n"); },
       "ERROR: line \"take " + std::string(251, 'b') + "\" of " + record + " skipped, it names no backup"},
      {"empty directories at hidden names",
       [&] {
         ASSERT_TRUE(fs::create_directory(hiddenVdec));
         ASSERT_TRUE(fs::create_directory(gDumpTmpPath + "..backup.commit.part"));
       },
       "Removing " + hiddenVdec + "/ left by an earlier session"},
      {"a directory at a hidden copy it takes",
       [&] {
         ASSERT_TRUE(fs::create_directory(hiddenVdec));
         box.Write(record, "take " + vdec + "\n");
       },
       "ERROR: " + hiddenVdec + " is no file the backup made, " + vdec + " not taken"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    hook = -1;
    box.Write(outside, "take " + live.begin()->first + "\n");
    for (const auto& m : live) box.Write(gDumpTmpPath + m.first, "an earlier run's\n");
    ASSERT_NO_FATAL_FAILURE(r.plant());
    hvqp_test::PtySession s;
    ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
    s.SendLine("15");
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    BackOutAndQuit(s);
    if (hook > 0) {
      kill(hook, SIGKILL);
      waitpid(hook, nullptr, 0);
    }
    const std::string out = s.Output();
    EXPECT_NE(out.find(r.said), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1b]0;owned"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::symlink_status(hiddenVdec)));
    EXPECT_NE(out.find("completed"), std::string::npos) << out;
    EXPECT_TRUE(box.Read(outside) == "take " + live.begin()->first + "\n");
    struct stat st;
    ASSERT_EQ(stat(outside.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    for (const auto& m : live) EXPECT_TRUE(box.Read(gDumpTmpPath + m.first) == m.second) << m.first;
    EXPECT_FALSE(fs::exists(fs::symlink_status(record)));
  }
}

// The stick as users have it: a FAT file system (an image through FUSE).
// Item 15 twice on a failing case: the report (the second time over the
// first under its own name) and the package arrive whole, as the server
// gets them, and no hidden name stays.
TEST_F(CMMenuSandbox, DeliveryToAFatStickThroughFuse) {
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse: the FAT stick is passed over";
  const std::string fusefat = SystemTool("fusefat"), mkfs = SystemTool("mkfs.fat");
  if (fusefat.empty()) GTEST_SKIP() << "no fusefat (scripts/setup.sh installs it): the FAT stick is passed over";
  Boot();
  box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", std::string(kRecipe) + "fault VO 30\n");
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath;
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  const std::string stamp = Get_Test_Timestamp();
  const std::string report = stamp + "-[Playback]-101-[Report]-FAIL.txt", pkg = stamp + "-[Playback]-101.tgz";
  // The stick's content moved onto a FAT image mounted at the mount point.
  // Mounted in the test's own mount namespace, as every mount of these tests.
  box.MakeDir(R + "/scratch");
  hvqp_test::SmallDisk privateMounts(R + "/scratch", 64 * 1024);
  if (!privateMounts.Ready()) GTEST_SKIP() << privateMounts.Why();
  const std::string image = R + "/stick.img", usb = gUsbMountPath, stage = R + "/stick";
  fs::rename(usb, stage);
  box.MakeDir(usb);
  const std::string format = mkfs.empty() ? "/usr/bin/busybox mkdosfs '" + image + "'" : mkfs + " -F 32 '" + image + "'";
  ASSERT_EQ(Sh("/usr/bin/truncate -s 40M '" + image + "' && " + format + " >/dev/null"), 0);
  ASSERT_EQ(Sh(fusefat + " -o rw+ '" + image + "' '" + usb + "' >/dev/null 2>&1"), 0);
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{usb};
  ASSERT_EQ(Sh("/usr/bin/cp -r '" + stage + "/cross_module_content_v1' '" + usb + "/'"), 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    fs::remove(R + "/srv/tftp/" + pkg);
    hvqp_test::PtySession s;
    ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
    s.SendLine("15");
    ASSERT_TRUE(s.Expect(gReportPath + report)) << s.Unmatched();
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    BackOutAndQuit(s);
    EXPECT_EQ(s.Output().find("ERROR: '"), std::string::npos) << s.Output();
    const std::string stick = usb + "/cross_module_report/";
    EXPECT_TRUE(box.Read(stick + report) == box.Read(gReportPath + report));
    ASSERT_TRUE(box.Exists(R + "/srv/tftp/" + pkg)) << s.Output();
    EXPECT_TRUE(box.Read(stick + pkg) == box.Read(R + "/srv/tftp/" + pkg));
    EXPECT_EQ(PackageListing(stick + pkg), PackageOf101(stamp, report));
    for (const auto& e : fs::directory_iterator(stick)) {
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    }
  }
}

// Fills the file system at `dir`, leaving no room.
void FillUp(const std::string& dir) {
  const int fd = open((dir + "/zz_filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  static char buf[65536];
  memset(buf, 'x', sizeof buf);
  while (write(fd, buf, sizeof buf) > 0) {
  }
  while (write(fd, buf, 512) > 0) {
  }
  close(fd);
}

// Item 15 on a failing case 101 under the stored stamp, the report folder
// full and an earlier verify's report there under the same name: this
// session's report is not stored, and its package takes no report at all
// (never the earlier one), saying it lacks it.
TEST_F(CMMenuSandbox, AReportThisSessionDidNotStoreIsLeftOutOfItsPackage) {
  Boot();
  box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", std::string(kRecipe) + "fault VO 30\n");
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath;
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  const std::string stamp = Get_Test_Timestamp(), report = stamp + "-[Playback]-101-[Report]-FAIL.txt";
  const std::string pkg = stamp + "-[Playback]-101.tgz";
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : fs::directory_iterator(gReportPath)) {
    files.emplace_back(e.path().filename().string(), box.Read(e.path().string()));
  }
  hvqp_test::SmallDisk disk(gReportPath, 64 * 1024);
  if (!disk.Ready()) GTEST_SKIP() << disk.Why();
  for (const auto& f : files) box.Write(gReportPath + f.first, f.second);
  box.Write(gReportPath + report, "AN EARLIER VERIFY'S REPORT\n");
  ASSERT_NO_FATAL_FAILURE(FillUp(gReportPath));
  fs::remove(R + "/srv/tftp/" + pkg);
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  s.SendLine("15");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  const std::string out = s.Output();
  EXPECT_NE(out.find("report " + gReportPath + report + " was not written whole, not delivered"), std::string::npos)
      << out;
  EXPECT_NE(out.find("ERROR: package " + pkg + " lacks " + report), std::string::npos) << out;
  EXPECT_EQ(PackageListing(R + "/srv/tftp/" + pkg), PackageOf101(stamp, "")) << out;
  EXPECT_EQ(box.Read(gReportPath + report), "AN EARLIER VERIFY'S REPORT\n");
}

// halprobe started with descriptors 3 to 9 inherited (a launcher's logs, a
// leaked pipe): item 22 still makes and delivers the package.
TEST_F(CMMenuSandbox, WithDescriptorsThreeToNineInheritedThePackageIsStillMade) {
  Boot();
  box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", std::string(kRecipe) + "fault VO 30\n");
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath;
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  const std::string stamp = Get_Test_Timestamp(), pkg = stamp + "-[Playback]-101.tgz";
  fs::remove(R + "/srv/tftp/" + pkg);
  hvqp_test::PtySession s;
  ASSERT_TRUE(s.Start({"/bin/sh", "-c",
                       "exec 3</dev/null 4</dev/null 5</dev/null 6</dev/null 7</dev/null 8</dev/null 9</dev/null '" +
                           std::string(HVQP_HALPROBE_FAST) + "' --root '" + R + "'"}));
  for (const char* choice : {"5", "0", "0"}) {
    ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    s.SendLine(choice);
  }
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  s.SendLine("22");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  EXPECT_EQ(s.Output().find("ERROR"), std::string::npos) << s.Output();
  EXPECT_EQ(PackageListing(R + "/srv/tftp/" + pkg), PackageOf101(stamp, "")) << s.Output();
  EXPECT_TRUE(box.Read(gUsbMountPath + "/cross_module_report/" + pkg) == box.Read(R + "/srv/tftp/" + pkg));
}

// Two sessions make the package of one stamp at once (session A's archiver
// held): B waits for A, saying so, removes nothing of A's, and both
// packages are made whole.
TEST_F(CMMenuSandbox, TwoSessionsPackagingUnderOneStampTakeTurns) {
  Boot();
  box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", std::string(kRecipe) + "fault VO 30\n");
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath;
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  const std::string stamp = Get_Test_Timestamp(), pkg = stamp + "-[Playback]-101.tgz";
  fs::remove(R + "/srv/tftp/" + pkg);
  ASSERT_TRUE(ms->Latch("tar"));
  hvqp_test::PtySession a, b;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(a, R));
  a.SendLine("22");
  ASSERT_TRUE(WaitLatchedDraining(*ms, a, "tar")) << a.Unmatched();
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(b, R));
  b.SendLine("22");
  ASSERT_TRUE(b.Expect("Waiting for the package another session is making in " + H.substr(0, H.size() - 1)))
      << b.Unmatched();
  ms->Release("tar");
  ASSERT_TRUE(a.WaitReading()) << a.Unmatched();
  ASSERT_TRUE(b.WaitReading()) << b.Unmatched();
  BackOutAndQuit(a);
  BackOutAndQuit(b);
  for (const auto* s : {&a, &b}) {
    EXPECT_EQ(s->Output().find("ERROR"), std::string::npos) << s->Output();
    EXPECT_EQ(s->Output().find("Removing"), std::string::npos) << s->Output();
    EXPECT_NE(s->Output().find("Send '" + pkg + "' ----> [TFTP]"), std::string::npos) << s->Output();
  }
  EXPECT_EQ(PackageListing(R + "/srv/tftp/" + pkg), PackageOf101(stamp, ""));
  EXPECT_FALSE(fs::exists(fs::symlink_status(H + stamp)));
}

// What killed sessions left (work directories and hidden archives under
// other stamps, packages that had taken their names under any stamp) is
// removed by its own name when the next package is made, each with a line;
// the user's files in the home, however alike, stay.
TEST_F(CMMenuSandbox, WhatKilledSessionsLeftUnderOtherStampsGoesAndTheUsersFilesStay) {
  Boot();
  box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", std::string(kRecipe) + "fault VO 30\n");
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath;
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  const std::string stamp = Get_Test_Timestamp(), pkg = stamp + "-[Playback]-101.tgz";
  const std::vector<std::string> left = {"0101_000000/", ".0101_000000-[Playback]-101.tgz.part",
                                         ".0101_000001-[1]-[Playback]-102.tgz.part", "0101_000002-[Playback]-101.tgz",
                                         "0101_000003-[12]-[Playback]-102.tgz", stamp + "-[Playback]-102.tgz"};
  const std::vector<std::string> users = {"notes.txt",         ".notes.tgz.part",     "0101_00000/",
                                          "0103_000000",       ".0101_000000.tgz.part", "0101_000000.tgz.part",
                                          "x0101_000000/",     ".0101_000000-[Playback]-101.tgz",
                                          "0101_000000-[Playback]-101.tgz.bak", "0101_000000-[Playback]-x.tgz",
                                          "0101_000000-[Playback]-101.tar.gz", "0101_000000-[]-[Playback]-101.tgz",
                                          "0101_00000-[Playback]-101.tgz", "x0101_000000-[Playback]-101.tgz",
                                          "0101_000000-[Playback]-101.tgz/"};
  for (const auto& n : left) box.Write(H + n + (n.back() == '/' ? "kept.txt" : ""), "left\n");
  for (const auto& n : users) box.Write(H + n + (n.back() == '/' ? "mine.txt" : ""), "mine\n");
  box.MakeDir(R + "/outside");
  ASSERT_EQ(symlink((R + "/outside").c_str(), (H + "0102_000000").c_str()), 0);
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  s.SendLine("22");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  const std::string out = s.Output();
  for (const auto& n : left) {
    EXPECT_NE(out.find("Removing " + H + n + " left by an earlier session"), std::string::npos) << n << "\n" << out;
    EXPECT_FALSE(fs::exists(fs::symlink_status(H + n))) << n;
  }
  for (const auto& n : users) {
    EXPECT_EQ(box.Read(H + n + (n.back() == '/' ? "mine.txt" : "")), "mine\n") << n;
    EXPECT_EQ(out.find("Removing " + H + n + " left"), std::string::npos) << n;
  }
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(H + "0102_000000")));
  EXPECT_EQ(CountOf(out, "left by an earlier session"), left.size()) << out;
  EXPECT_EQ(PackageListing(R + "/srv/tftp/" + pkg), PackageOf101(stamp, "")) << out;
}

// Item 9 on case 101's DVO table: the overwrite marks are written whole
// before the golden takes its new table, so a kill while the marks are
// written leaves the old table (the marks never say less than was
// replaced), and marks that cannot be written fail the overwrite: the
// golden stays, said. Control: the overwrite goes through, marked.
TEST_F(CMMenuSandbox, TheOverwriteMarksAreWrittenBeforeTheGoldenIsReplaced) {
  Boot();
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath, G = H + "golden_data/playback/";
  box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", "frames 600\nres 0 1920x1080\nfps 60\nhdr 0\nseed 7\n");
  ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  const std::string name = "dump-101-h264-FrtChg-DVO.txt", old = box.Read(G + name);
  const std::string fresh = box.Read(gDumpTmpPath + name);
  ASSERT_NE(old, fresh);
  const std::string marks = H + "golden_overwrite.config", hidden = H + ".golden_overwrite.config.part";
  auto overwrite = [&](hvqp_test::PtySession& s, bool killed) {
    for (const char* a : {"9", "4", "1", "99"}) {
      s.SendLine(a);
      if (killed && a[0] == '1') break;
      ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
    }
  };
  {
    SCOPED_TRACE("killed while the marks are written");
    hvqp_test::PtySession s;
    ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
    int said = -1;
    const pid_t cutter = StartCutter(H, FAN_OPEN_PERM, ".golden_overwrite.config.part", s.Pid(), said);
    ASSERT_GT(cutter, 0);
    ASSERT_NO_FATAL_FAILURE(overwrite(s, true));
    EXPECT_EQ(s.Wait(), -1) << "not killed\n" << s.Output();
    close(said);
    kill(cutter, SIGKILL);
    waitpid(cutter, nullptr, 0);
    EXPECT_TRUE(box.Read(G + name) == old) << "golden replaced, marks: " << box.Read(marks);
  }
  {
    SCOPED_TRACE("the marks cannot be written");
    fs::remove(hidden);
    const std::string before = box.Read(marks);
    fs::remove(marks);
    box.Write(marks + "/x", "");  // what no file can be renamed over
    hvqp_test::PtySession s;
    ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
    ASSERT_NO_FATAL_FAILURE(overwrite(s, false));
    BackOutAndQuit(s);
    EXPECT_NE(s.Output().find("golden data of 101-h264-FrtChg not overwritten"), std::string::npos) << s.Output();
    EXPECT_TRUE(box.Read(G + name) == old) << "golden replaced";
    fs::remove_all(marks);
    box.Write(marks, before);
  }
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  ASSERT_NO_FATAL_FAILURE(overwrite(s, false));
  BackOutAndQuit(s);
  EXPECT_EQ(s.Output().find("not overwritten"), std::string::npos) << s.Output();
  EXPECT_TRUE(box.Read(G + name) == fresh);
  EXPECT_EQ(box.Read(marks).substr(0, 2), "8\n") << box.Read(marks);
}

// Item 10 with the golden folder on a file system of its own: every table
// is restored, as the shipped archive holds it, and no hidden name stays.
TEST_F(CMMenuSandbox, AGoldenRestoreIntoAFileSystemOfItsOwnRestoresEveryTable) {
  Boot();
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath, G = H + "golden_data/playback/";
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(G)) names.push_back(e.path().filename().string());
  ASSERT_FALSE(names.empty());
  hvqp_test::SmallDisk storage(G, 8 * 1024 * 1024);
  if (!storage.Ready()) GTEST_SKIP() << storage.Why();
  for (const auto& n : names) box.Write(G + n, "OVERWRITTEN\n");
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  s.SendLine("10");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  EXPECT_EQ(s.Output().find("ERROR"), std::string::npos) << s.Output();
  for (const auto& n : names) {
    EXPECT_TRUE(box.Read(G + n) == box.Read(R + "/stage/golden_data/playback/" + n)) << n;
  }
  for (const auto& e : fs::directory_iterator(G)) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  EXPECT_FALSE(fs::exists(fs::symlink_status(H + ".golden_data.part")));
}

// Item 18 (EMMC) with a link on the stick to a private file outside it and
// files of narrow modes, the content folder swapped for a link to another
// folder once the copy has begun (at the first file's open): the link is
// passed over with a line and nothing of its target is copied, nor of the
// other folder; each file keeps its mode (never wider).
TEST_F(CMMenuSandbox, TheContentCopyTakesNoLinkAndKeepsEachFilesMode) {
  Boot();
  SetUpEnvironment();
  const std::string R = box.Root(), stick = CM_Usb_Content_Home();
  const std::string emmc = gHomePath + "cross_module_content_v1/";
  box.Write(gHomePath + "config/tftp_ip.cfg", "127.0.0.1\n");
  box.Write(R + "/outside/secret", "SECRET\n");
  ASSERT_EQ(chmod((R + "/outside/secret").c_str(), 0600), 0);
  ASSERT_EQ(symlink((R + "/outside/secret").c_str(), (stick + "leak.ts").c_str()), 0);
  box.Write(stick + "private.ts", "private\n");
  ASSERT_EQ(chmod((stick + "private.ts").c_str(), 0600), 0);
  box.Write(stick + "group.ts", "group\n");
  ASSERT_EQ(chmod((stick + "group.ts").c_str(), 0750), 0);
  // The other folder holds every name the content folder does.
  for (const auto& e : fs::directory_iterator(stick)) {
    if (e.is_regular_file()) box.Write(R + "/other/" + e.path().filename().string(), "another folder's\n");
  }
  box.Write(R + "/other/group.ts", "SECRET of another folder\n");
  ASSERT_EQ(chmod((R + "/other/group.ts").c_str(), 0600), 0);
  const std::string folder = stick.substr(0, stick.size() - 1), moved = folder + ".moved";
  const pid_t hook = StartOpenHook(folder, "[R101]", [&] {
    if (rename(folder.c_str(), moved.c_str()) != 0 || symlink((R + "/other").c_str(), folder.c_str()) != 0) _exit(4);
  });
  ASSERT_GT(hook, 0);
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  s.SendLine("18");
  ASSERT_TRUE(s.Expect("Please select (1)USB (2)EMMC (3)HTTP in HQ: ")) << s.Unmatched();
  s.SendLine("2");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  kill(hook, SIGKILL);
  waitpid(hook, nullptr, 0);
  ASSERT_TRUE(fs::is_symlink(folder)) << "the folder was not swapped";
  ASSERT_EQ(unlink(folder.c_str()), 0);
  ASSERT_EQ(rename(moved.c_str(), folder.c_str()), 0);
  const std::string out = s.Output();
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  EXPECT_NE(out.find(stick + "leak.ts passed over, it is a link"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(fs::symlink_status(emmc + "leak.ts")));
  for (const auto& e : fs::directory_iterator(stick)) {
    struct stat from, to;
    if (lstat(e.path().c_str(), &from) != 0 || !S_ISREG(from.st_mode)) continue;
    const std::string n = e.path().filename().string();
    ASSERT_EQ(lstat((emmc + n).c_str(), &to), 0) << n;
    EXPECT_EQ(to.st_mode & 07777, from.st_mode & 0755) << n;
    EXPECT_TRUE(box.Read(emmc + n) == box.Read(e.path().string())) << n;
  }
  struct stat st;
  ASSERT_EQ(stat((emmc + "private.ts").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Item 18 (EMMC) with the stick's content folder removed once the copy has
// begun (at the first file's open, the stick pulled): the files listed but
// gone are a failed copy, said, no content folder is made on board storage
// and the content-source setting stays as it was (HTTP here).
TEST_F(CMMenuSandbox, AContentFolderGoneDuringTheCopyIsAFailedCopy) {
  Boot();
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath, stick = CM_Usb_Content_Home();
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  box.Write(H + "config/selectHttpUsb.cfg", "3\n");
  const std::string folder = stick.substr(0, stick.size() - 1);
  const pid_t hook = StartOpenHook(folder, "[R101]", [&] {
    std::error_code ec;
    if (fs::remove_all(folder, ec) == static_cast<std::uintmax_t>(-1)) _exit(4);
  });
  ASSERT_GT(hook, 0);
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  s.SendLine("18");
  ASSERT_TRUE(s.Expect("Please select (1)USB (2)EMMC (3)HTTP in HQ: ")) << s.Unmatched();
  s.SendLine("2");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  kill(hook, SIGKILL);
  waitpid(hook, nullptr, 0);
  ASSERT_FALSE(fs::exists(fs::symlink_status(folder))) << "the folder was not removed";
  const std::string out = s.Output();
  EXPECT_NE(out.find("ERROR: " + stick + "[R101]h264-FrtChg.ts was not copied, it does not exist"), std::string::npos)
      << out;
  EXPECT_NE(out.find("ERROR: content was not copied from " + stick), std::string::npos) << out;
  EXPECT_EQ(out.find("passed over"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(fs::symlink_status(H + "cross_module_content_v1")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(H + ".cross_module_content_v1.part")));
  EXPECT_EQ(box.Read(H + "config/selectHttpUsb.cfg"), "3\n");
}

// A session killed while item 18 copies the content to board storage: the
// content-source setting is the one stored before (HTTP here), never an
// emptied file that the next session reads as USB.
TEST_F(CMMenuSandbox, AKillDuringTheContentCopyLeavesTheSourceSettingAsItWas) {
  Boot();
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath, stick = CM_Usb_Content_Home();
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  box.Write(H + "config/selectHttpUsb.cfg", "3\n");
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  int said = -1;
  const pid_t cutter = StartCutter(stick, FAN_ACCESS_PERM, "[R501]", s.Pid(), said);
  ASSERT_GT(cutter, 0);
  s.SendLine("18");
  ASSERT_TRUE(s.Expect("Please select (1)USB (2)EMMC (3)HTTP in HQ: ")) << s.Unmatched();
  s.SendLine("2");
  EXPECT_EQ(s.Wait(), -1) << "not killed\n" << s.Output();
  close(said);
  kill(cutter, SIGKILL);
  waitpid(cutter, nullptr, 0);
  EXPECT_FALSE(fs::exists(H + "cross_module_content_v1"));
  EXPECT_EQ(box.Read(H + "config/selectHttpUsb.cfg"), "3\n");
}

// ---- Other processes and other sessions --------------------------------------------

// A process of the unprivileged user 65534 (any program on the board) that
// watches /tmp/cross_module (mode 0777: the drivers write there) with
// inotify and answers each event of `mask` with `act(event)`. The sandbox
// root and its /tmp are opened to it. Returns once it watches; it ends when
// killed.
pid_t StartNobodyRacer(const std::string& root, uint32_t mask, const std::function<void(const inotify_event&)>& act) {
  chmod(root.c_str(), 0755);
  chmod((root + "/tmp").c_str(), 0755);
  const std::string dir = gTmpDir.substr(0, gTmpDir.size() - 1);
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(9);
    const int in = inotify_init1(IN_CLOEXEC);
    if (in < 0 || inotify_add_watch(in, dir.c_str(), mask) < 0) _exit(2);
    if (write(ready[1], "r", 1) != 1) _exit(2);
    for (;;) {
      alignas(inotify_event) char buf[4096];
      const ssize_t n = read(in, buf, sizeof buf);
      if (n <= 0) _exit(2);
      for (ssize_t off = 0; off < n;) {
        const inotify_event* e = reinterpret_cast<const inotify_event*>(buf + off);
        off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->len != 0) act(*e);
      }
    }
  }
  close(ready[1]);
  char c = 0;
  const bool up = pid > 0 && read(ready[0], &c, 1) == 1;
  close(ready[0]);
  return up ? pid : -1;
}

void StopRacer(pid_t racer) {
  kill(racer, SIGKILL);
  waitpid(racer, nullptr, 0);
}

// Item 15 on a failing case 101 with a user 65534 racer in /tmp/cross_module
// that renames a file of its own over every report copy the suite closes
// there: the report in the report folder, and as delivered, is the suite's
// own, never the racer's text.
TEST_F(CMMenuSandbox, AnUnprivilegedRacerInTheSharedDirectoryCannotForgeTheReport) {
  Boot();
  box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", std::string(kRecipe) + "fault VO 30\n");
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath;
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  const std::string report = Get_Test_Timestamp() + "-[Playback]-101-[Report]-FAIL.txt";
  fs::remove(R + "/srv/tftp/" + report);
  fs::remove(gReportPath + report);
  const pid_t racer = StartNobodyRacer(R, IN_CLOSE_WRITE, [](const inotify_event& e) {
    const std::string name = e.name;
    if (name.compare(0, 21, "report.verify.tmp.txt") != 0 && name.compare(0, 22, ".report.verify.tmp.txt") != 0) {
      return;
    }
    const std::string mine = gTmpDir + ".mine";
    const int f = open(mine.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (f < 0 || write(f, "FORGED by uid 65534\n", 20) != 20) _exit(4);
    close(f);
    rename(mine.c_str(), (gTmpDir + name).c_str());
  });
  ASSERT_GT(racer, 0);
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  s.SendLine("15");
  ASSERT_TRUE(s.Expect("DONE. report:" + gReportPath + report)) << s.Unmatched();
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  StopRacer(racer);
  const std::string stored = box.Read(gReportPath + report);
  EXPECT_EQ(stored.find("FORGED"), std::string::npos) << stored.substr(0, 60);
  EXPECT_NE(stored.find("[Test-101-Overview]"), std::string::npos) << stored.substr(0, 60);
  EXPECT_EQ(box.Read(R + "/srv/tftp/" + report), stored);
}

// Item 15 on a failing case 101 with a user 65534 racer that plants a link
// to a directory only root may write at report.verify.tmp.txt.Orig whenever
// the name is cleared or a copy closed beside it: nothing lands in that
// directory.
TEST_F(CMMenuSandbox, AnUnprivilegedRacersLinkAtTheColouredCopyRedirectsNothing) {
  Boot();
  box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", std::string(kRecipe) + "fault VO 30\n");
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath;
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  const std::string rootOnly = R + "/rootonly", orig = gTmpDir + "report.verify.tmp.txt.Orig";
  box.MakeDir(rootOnly);
  chmod(rootOnly.c_str(), 0700);
  const pid_t racer = StartNobodyRacer(R, IN_CLOSE_WRITE | IN_DELETE, [&](const inotify_event& e) {
    const std::string name = e.name;
    if ((e.mask & IN_CLOSE_WRITE) && name.find("report.verify.tmp.txt") != std::string::npos && name != ".mine") {
      unlink(orig.c_str());
      (void)!symlink(rootOnly.c_str(), orig.c_str());
    } else if ((e.mask & IN_DELETE) && name == "report.verify.tmp.txt.Orig") {
      (void)!symlink(rootOnly.c_str(), orig.c_str());
    }
  });
  ASSERT_GT(racer, 0);
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  s.SendLine("15");
  ASSERT_TRUE(s.Expect("-[Report]-FAIL.txt")) << s.Unmatched();
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  StopRacer(racer);
  EXPECT_EQ(TargetState(rootOnly), "");
  EXPECT_FALSE(fs::exists(fs::symlink_status(gTmpDir + "report.verify.tmp.txt")));
}

// Item 9 in two sessions: B shows the marks, A then overwrites case 101's
// DVO golden, and B overwrites case 102's: the marks say both (DVO is 8).
TEST_F(CMMenuSandbox, TwoSessionsOverwritingGoldensKeepEachOthersMarks) {
  Boot();
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath, G = H + "golden_data/playback/";
  box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", "frames 600\nres 0 1920x1080\nfps 60\nhdr 0\nseed 7\n");
  ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  const std::string dvo101 = "dump-101-h264-FrtChg-DVO.txt", dvo102 = "dump-102-h264-ResChg-DVO.txt";
  const std::string fresh = box.Read(gDumpTmpPath + dvo101);
  ASSERT_NE(box.Read(G + dvo101), fresh);
  box.Write(gDumpTmpPath + dvo102, fresh);
  const std::string marks = H + "golden_overwrite.config";
  hvqp_test::PtySession b;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(b, R));
  for (const char* x : {"9", "4"}) {
    b.SendLine(x);
    ASSERT_TRUE(b.WaitReading()) << b.Unmatched();
  }
  {
    hvqp_test::PtySession a;
    ASSERT_NO_FATAL_FAILURE(EnterPlayback(a, R));
    for (const char* x : {"9", "4", "1", "99"}) {
      a.SendLine(x);
      ASSERT_TRUE(a.WaitReading()) << a.Unmatched();
    }
    BackOutAndQuit(a);
  }
  ASSERT_EQ(box.Read(marks).substr(0, 4), "8\n0\n");
  for (const char* x : {"2", "99"}) {
    b.SendLine(x);
    ASSERT_TRUE(b.WaitReading()) << b.Unmatched();
  }
  BackOutAndQuit(b);
  EXPECT_TRUE(box.Read(G + dvo101) == fresh);
  EXPECT_TRUE(box.Read(G + dvo102) == fresh);
  EXPECT_EQ(box.Read(marks).substr(0, 4), "8\n8\n") << box.Read(marks);
}

// A tool at a board path, a shell script with `body`.
void BoardTool(const std::string& path, const std::string& body) {
  fs::remove(path);
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  fputs(("#!/bin/sh\n" + body).c_str(), f);
  fclose(f);
  chmod(path.c_str(), 0755);
}

// Bounded wait for a name to appear, halprobe's output drained meanwhile.
bool WaitForName(hvqp_test::PtySession& s, const std::string& path) {
  for (int i = 0; i < hvqp_test::PtySession::kWaitMs / 50; ++i) {
    if (fs::exists(fs::symlink_status(path))) return true;
    s.Expect("\x01", 50);
  }
  return false;
}

// Item 10 in session A, its archiver held once the archive is unpacked:
// session B's restore waits for A, saying so, and is killed; A then restores
// every table and clears the marks. Then the unpacked tree emptied while the
// archiver is held (by another process): the restore fails, naming the
// table not restored, and keeps the marks and the table.
TEST_F(CMMenuSandbox, TwoSessionsRestoringTakeTurnsAndAnEmptiedTreeRestoresNothing) {
  Boot();
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath, G = H + "golden_data/playback/";
  const std::string name = "dump-101-h264-FrtChg-DVO.txt", marks = H + "golden_overwrite.config";
  const std::string held = R + "/restore.held", go = R + "/restore.go", tree = H + ".golden_data.part";
  box.Write(G + name, "OVERWRITTEN\n");
  box.Write(marks, "8\n0\n");
  ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
  ASSERT_NO_FATAL_FAILURE(BoardTool(R + "/vendor/qvd_rootfs/bin/busybox",
                                    "if [ \"$1\" = tar ]; then /usr/bin/busybox \"$@\"; rc=$?; echo $$ >> '" + held +
                                        "'; read x < '" + go + "'; exit $rc; fi\nexec /usr/bin/busybox \"$@\"\n"));
  auto release = [&] {
    const int w = open(go.c_str(), O_WRONLY);
    ASSERT_GE(w, 0);
    ASSERT_EQ(write(w, "go\n", 3), 3);
    close(w);
  };
  {
    hvqp_test::PtySession a;
    ASSERT_NO_FATAL_FAILURE(EnterPlayback(a, R));
    a.SendLine("10");
    ASSERT_TRUE(WaitForName(a, held)) << a.Unmatched();
    {
      hvqp_test::PtySession b;
      ASSERT_NO_FATAL_FAILURE(EnterPlayback(b, R));
      b.SendLine("10");
      ASSERT_TRUE(b.Expect("Waiting for the golden data or package another session is changing in " +
                           H.substr(0, H.size() - 1)))
          << b.Unmatched();
      b.KillGroup();
    }
    ASSERT_NO_FATAL_FAILURE(release());
    ASSERT_TRUE(a.WaitReading()) << a.Unmatched();
    BackOutAndQuit(a);
    EXPECT_EQ(a.Output().find("ERROR"), std::string::npos) << a.Output();
    EXPECT_TRUE(box.Read(G + name) == box.Read(R + "/stage/golden_data/playback/" + name));
    EXPECT_FALSE(fs::exists(marks));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  }
  fs::remove(held);
  box.Write(G + name, "OVERWRITTEN\n");
  box.Write(marks, "8\n0\n");
  hvqp_test::PtySession a;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(a, R));
  a.SendLine("10");
  ASSERT_TRUE(WaitForName(a, held)) << a.Unmatched();
  for (const auto& e : fs::directory_iterator(tree)) fs::remove_all(e.path());
  ASSERT_NO_FATAL_FAILURE(release());
  ASSERT_TRUE(a.WaitReading()) << a.Unmatched();
  BackOutAndQuit(a);
  const std::string out = a.Output();
  EXPECT_NE(out.find("ERROR! " + G + name + " not restored, the unpacked tree " + tree + "/ holds no table"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ERROR! golden data not restored whole, overwrite marks kept"), std::string::npos) << out;
  EXPECT_EQ(box.Read(marks), "8\n0\n");
  EXPECT_EQ(box.Read(G + name), "OVERWRITTEN\n");
}

// Item 22 killed while the package is sent to the TFTP server, from the copy
// of its own it made in the home: the next package, under another stamp,
// removes that copy by its own name, with a line.
TEST_F(CMMenuSandbox, APackageLeftInTheHomeByASessionKilledWhileSendingItIsRemoved) {
  Boot();
  box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", std::string(kRecipe) + "fault VO 30\n");
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath;
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  const std::string pkg = Get_Test_Timestamp() + "-[Playback]-101.tgz";
  const std::string tftp = R + "/vendor/qvd_rootfs/usr/bin/tftp", held = R + "/tftp.held";
  ASSERT_NO_FATAL_FAILURE(BoardTool(tftp, "case \"$*\" in *.tgz*) echo $$ >> '" + held +
                                              "'; exec /usr/bin/busybox sleep 600;; esac\n"
                                              "exec /usr/bin/busybox tftp \"$@\" $MEDIASANDBOX_TFTP_PORT\n"));
  {
    hvqp_test::PtySession s;
    ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
    s.SendLine("22");
    ASSERT_TRUE(WaitForName(s, held)) << s.Unmatched();
    s.KillGroup();
  }
  // What the killed session left: its copy, the package in it.
  std::string copy;
  for (const auto& e : fs::directory_iterator(H)) {
    if (e.path().filename().string().rfind(".dump_tmp.send.", 0) == 0) copy = e.path().string();
  }
  ASSERT_NE(copy, "");
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(copy + "/" + pkg)));
  ASSERT_FALSE(fs::exists(fs::symlink_status(H + pkg)));
  ASSERT_NO_FATAL_FAILURE(BoardTool(tftp, "exec /usr/bin/busybox tftp \"$@\" $MEDIASANDBOX_TFTP_PORT\n"));
  box.Write(H + "config/timeStamp.config", "0101_000000");
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  s.SendLine("22");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  EXPECT_NE(s.Output().find("Removing " + copy + "/ left by an earlier session"), std::string::npos) << s.Output();
  EXPECT_FALSE(fs::exists(fs::symlink_status(copy)));
  EXPECT_NE(s.Output().find("Send '0101_000000-[Playback]-101.tgz' ----> [TFTP]"), std::string::npos) << s.Output();
}

// Item 22 with no TFTP server set: the question comes before the home's lock
// is taken, so session B's restore (item 10) runs while A is at the prompt,
// without waiting; A's package, once answered, goes whole to that server.
TEST_F(CMMenuSandbox, ThePackageAsksForTheServerBeforeItHoldsTheHome) {
  Boot();
  box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", std::string(kRecipe) + "fault VO 30\n");
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath;
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  const std::string stamp = Get_Test_Timestamp(), pkg = stamp + "-[Playback]-101.tgz";
  fs::remove(R + "/srv/tftp/" + pkg);
  fs::remove(H + "config/tftp_ip.cfg");
  hvqp_test::PtySession a, b;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(a, R));
  a.SendLine("22");
  ASSERT_TRUE(a.Expect("Please enter your TFTP Server IP")) << a.Unmatched();
  ASSERT_TRUE(a.WaitReading()) << a.Unmatched();
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(b, R));
  b.SendLine("10");
  ASSERT_TRUE(b.WaitReading()) << b.Unmatched();
  EXPECT_EQ(b.Output().find("Waiting for"), std::string::npos) << b.Output();
  EXPECT_EQ(b.Output().find("ERROR"), std::string::npos) << b.Output();
  a.SendLine("127.0.0.1");
  ASSERT_TRUE(a.WaitReading()) << a.Unmatched();
  BackOutAndQuit(a);
  BackOutAndQuit(b);
  EXPECT_EQ(CountOf(a.Output(), "Please enter your TFTP Server IP"), 1u) << a.Output();
  EXPECT_NE(a.Output().find("Send '" + pkg + "' ----> [TFTP] \"127.0.0.1\""), std::string::npos) << a.Output();
  EXPECT_EQ(PackageListing(R + "/srv/tftp/" + pkg), PackageOf101(stamp, ""));
  EXPECT_FALSE(fs::exists(fs::symlink_status(H + pkg)));
}

// Session B loads the overwrite marks (item 9, left at once), A then
// overwrites case 101's DVO golden: B's verify report of 101 (item 15), on
// the console and stored, and B's item 9 list before it say DVO, as the
// marks file does.
TEST_F(CMMenuSandbox, AReportStatesTheOverwriteMarksAnotherSessionWrote) {
  Boot();
  box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", "frames 600\nres 0 1920x1080\nfps 60\nhdr 0\nseed 7\n");
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath;
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  ASSERT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 0);
  auto overwriteLine = [](const std::string& text) {
    const std::vector<std::string> w = WordsOfLineWith(text, "Golden Data Overwrite:");
    return std::find(w.begin(), w.end(), "DVO") != w.end();
  };
  hvqp_test::PtySession b;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(b, R));
  for (const char* x : {"9", "99"}) {
    b.SendLine(x);
    ASSERT_TRUE(b.WaitReading()) << b.Unmatched();
  }
  {
    hvqp_test::PtySession a;
    ASSERT_NO_FATAL_FAILURE(EnterPlayback(a, R));
    for (const char* x : {"9", "4", "1", "99"}) {
      a.SendLine(x);
      ASSERT_TRUE(a.WaitReading()) << a.Unmatched();
    }
    BackOutAndQuit(a);
  }
  ASSERT_EQ(box.Read(H + "golden_overwrite.config").substr(0, 4), "8\n0\n");
  for (const char* x : {"9", "99"}) {
    b.SendLine(x);
    ASSERT_TRUE(b.WaitReading()) << b.Unmatched();
  }
  b.SendLine("15");
  ASSERT_TRUE(b.Expect("continune to print ?")) << b.Unmatched();
  b.SendLine("2");
  ASSERT_TRUE(b.Expect("DONE. report:")) << b.Unmatched();
  ASSERT_TRUE(b.WaitReading()) << b.Unmatched();
  BackOutAndQuit(b);
  const std::string out = b.Output(), tag = "h264-FrtChg(current overwrite module:";
  const size_t verify = out.rfind("[Executing item: CMplayback_Verify_All] START");
  ASSERT_NE(verify, std::string::npos);
  const size_t listed = out.rfind(tag, verify);  // item 9 after A's overwrite
  ASSERT_NE(listed, std::string::npos);
  const std::vector<std::string> status = WordsOfLineWith(out.substr(listed), tag);
  EXPECT_NE(std::find(status.begin(), status.end(), "DVO"), status.end()) << out.substr(listed, 200);
  EXPECT_TRUE(overwriteLine(out.substr(verify))) << out.substr(verify);
  std::string stored;
  for (const auto& e : fs::directory_iterator(gReportPath)) {
    const std::string n = e.path().filename().string();
    if (n.find("-[Playback]-101-[Report]-") != std::string::npos) stored = box.Read(e.path().string());
  }
  ASSERT_FALSE(stored.empty());
  EXPECT_TRUE(overwriteLine(stored)) << stored.substr(0, 1500);
}

// Ten case starts with a user 65534 racer in /tmp/cross_module that keeps
// exchanging a folder of its own with a link to a folder only root may
// enter, and that put there a hard link to a root file outside (mode 0666):
// the mode change follows no link (the root-only folder and its file keep
// their modes, the outside file its own), and the shared directory and what
// it holds of its own are opened to everyone (mode 0777), with no command
// doing it.
TEST_F(CMMenuSandbox, TheSharedDirectorysModeChangeFollowsNoExchangedLink) {
  Boot();
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath;
  box.Write(H + "config/tftp_ip.cfg", "127.0.0.1\n");
  const std::string only = R + "/rootonly";
  box.Write(only + "/secret", "root only\n");
  chmod((only + "/secret").c_str(), 0600);
  chmod(only.c_str(), 0700);
  chmod(gTmpDir.c_str(), 0777);  // as an earlier case left it
  box.Write(gTmpDir + "sub/kept.txt", "kept\n");
  chmod((gTmpDir + "sub/kept.txt").c_str(), 0600);
  chmod((gTmpDir + "sub").c_str(), 0700);
  chmod(R.c_str(), 0755);
  chmod((R + "/tmp").c_str(), 0755);
  const std::string pub = R + "/outside/pub.cfg";
  box.Write(pub, "root's, writable by all\n");
  chmod((R + "/outside").c_str(), 0755);
  chmod(pub.c_str(), 0666);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t racer = fork();
  if (racer == 0) {
    close(ready[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(9);
    if (link(pub.c_str(), (gTmpDir + "hl").c_str()) != 0) _exit(5);
    const std::string d = gTmpDir + "d", l = gTmpDir + "l";
    if (mkdir(d.c_str(), 0755) != 0) _exit(2);
    for (int i = 0; i < 300; ++i) close(open((d + "/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644));
    if (symlink(only.c_str(), l.c_str()) != 0) _exit(3);
    if (write(ready[1], "r", 1) != 1) _exit(4);
    for (;;) renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, l.c_str(), RENAME_EXCHANGE);
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  chmod(gTmpDir.c_str(), 0700);  // the racer's entries are made: the case start must open it again
  const size_t from = shell.commands.size();
  for (int i = 0; i < 10; ++i) Run(T::CMplaybackTest_StartTestCase, "1");
  const bool alive = waitpid(racer, nullptr, WNOHANG) == 0;
  StopRacer(racer);
  EXPECT_TRUE(alive);
  struct stat dir{}, secret{}, tmp{}, sub{}, kept{};
  ASSERT_EQ(stat(only.c_str(), &dir), 0);
  ASSERT_EQ(stat((only + "/secret").c_str(), &secret), 0);
  EXPECT_EQ(dir.st_mode & 07777, 0700u);
  EXPECT_EQ(secret.st_mode & 07777, 0600u);
  struct stat outside{};
  ASSERT_EQ(stat(pub.c_str(), &outside), 0);
  EXPECT_EQ(outside.st_nlink, 2u);
  EXPECT_EQ(outside.st_mode & 07777, 0666u);
  ASSERT_EQ(lstat(gTmpDir.c_str(), &tmp), 0);
  ASSERT_EQ(lstat((gTmpDir + "sub").c_str(), &sub), 0);
  ASSERT_EQ(lstat((gTmpDir + "sub/kept.txt").c_str(), &kept), 0);
  EXPECT_EQ(tmp.st_mode & 07777, 0777u);
  EXPECT_EQ(sub.st_mode & 07777, 0777u);
  EXPECT_EQ(kept.st_mode & 07777, 0777u);
  const auto chmods = std::count_if(shell.commands.begin() + static_cast<std::ptrdiff_t>(from), shell.commands.end(),
                                     [](const std::string& c) { return c.find("chmod") != std::string::npos; });
  EXPECT_EQ(chmods, 0);
}

// A ustar member: its header block, then its data padded to whole blocks.
std::string TarMember(const std::string& name, char type, const std::string& data, const std::string& link = "") {
  char h[512] = {};
  std::snprintf(h, 100, "%s", name.c_str());
  std::snprintf(h + 100, 8, "%07o", type == '5' ? 0755u : 0644u);
  std::snprintf(h + 108, 8, "%07o", 0u);
  std::snprintf(h + 116, 8, "%07o", 0u);
  std::snprintf(h + 124, 12, "%011o", static_cast<unsigned>(data.size()));
  std::snprintf(h + 136, 12, "%011o", 0u);
  h[156] = type;
  std::snprintf(h + 157, 100, "%s", link.c_str());
  std::memcpy(h + 257, "ustar", 6);
  std::memcpy(h + 263, "00", 2);
  std::memset(h + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char x : h) sum += x;
  std::snprintf(h + 148, 8, "%06o", sum);
  h[155] = ' ';
  std::string m(h, sizeof h);
  m += data;
  m.resize((m.size() + 511) / 512 * 512, '\0');
  return m;
}

// Item 10 with a golden archive whose DVO table of case 101 is a hard link
// to a root-only file outside the archive (busybox tar makes it): that table
// is named, not restored, and stays as it was (never the outside file); the
// other tables restore; the marks stay, as for any table not restored.
TEST_F(CMMenuSandbox, ARestoreTableThatIsAHardLinkIsPassedOver) {
  Boot();
  SetUpEnvironment();
  const std::string R = box.Root(), H = gHomePath, G = H + "golden_data/playback/", S = R + "/stage/";
  const std::string dvo = "dump-101-h264-FrtChg-DVO.txt", marks = H + "golden_overwrite.config";
  const std::string secret = R + "/rootonly/secret";
  box.Write(secret, "SECRET root only\n");
  chmod(secret.c_str(), 0600);
  std::vector<std::string> names;
  std::string tar = TarMember("golden_data/", '5', "") + TarMember("golden_data/playback/", '5', "");
  for (const auto& e : fs::directory_iterator(S + "golden_data/playback")) {
    const std::string n = e.path().filename().string();
    if (n == dvo) continue;
    names.push_back(n);
    tar += TarMember("golden_data/playback/" + n, '0', box.Read(e.path().string()));
    box.Write(G + n, "OVERWRITTEN\n");
  }
  tar += TarMember("golden_data/playback/" + dvo, '1', "", secret) + std::string(1024, '\0');
  box.Write(R + "/golden.tar", tar);
  ASSERT_EQ(Sh("/usr/bin/gzip -nc '" + R + "/golden.tar' > '" + R + "/vendor/corvane/golden_data.tar.gz'"), 0);
  box.Write(G + dvo, "OVERWRITTEN\n");
  box.Write(marks, "8\n0\n");
  hvqp_test::PtySession s;
  ASSERT_NO_FATAL_FAILURE(EnterPlayback(s, R));
  s.SendLine("10");
  ASSERT_TRUE(s.WaitReading()) << s.Unmatched();
  BackOutAndQuit(s);
  const std::string out = s.Output();
  EXPECT_NE(out.find("ERROR! " + G + dvo + " not restored, it has more than one link"), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR! golden data not restored whole, overwrite marks kept"), std::string::npos) << out;
  EXPECT_EQ(box.Read(G + dvo), "OVERWRITTEN\n");
  struct stat g{}, o{};
  ASSERT_EQ(lstat((G + dvo).c_str(), &g), 0);
  ASSERT_EQ(stat(secret.c_str(), &o), 0);
  EXPECT_NE(g.st_ino, o.st_ino);
  EXPECT_EQ(o.st_nlink, 1u);
  EXPECT_EQ(box.Read(secret), "SECRET root only\n");
  ASSERT_FALSE(names.empty());
  for (const auto& n : names) EXPECT_TRUE(box.Read(G + n) == box.Read(S + "golden_data/playback/" + n)) << n;
  EXPECT_EQ(box.Read(marks), "8\n0\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(H + ".golden_data.part")));
}

}  // namespace
