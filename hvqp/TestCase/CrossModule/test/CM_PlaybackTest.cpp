// One playback run and the delivery of its files, through the recording
// shell: the exact command sequence per board OS, HDR and free-run flag, the
// environment the framework gets, the verification step and hostile stamps
// and case names.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "CM_DumpVerify.h"

#include "CM_Delivery.h"
#include "CM_DumpTableWriter.h"
#include "CM_Paths.h"
#include "CM_Playback.h"
#include "CM_Quote.h"
#include "CM_Report.h"
#include "CM_Sandbox.h"
#include "CM_Settings.h"
#include "CM_TestCaseList.h"

namespace {

using Lines = std::vector<std::string>;

const char* const kEnvNames[] = {"LD_LIBRARY_PATH",     "PATH",           "XDG_CONFIG_DIRS",
                                 "XDG_CONFIG_HOME",     "GST_PLUGIN_PATH_1_0", "GST_PLUGIN_SCANNER_1_0",
                                 "GST_REGISTRY_1_0",    "GST_REGISTRY_UPDATE"};

// Puts the process environment back after each test.
class EnvGuard {
 public:
  EnvGuard() {
    for (const char* n : kEnvNames) {
      const char* v = getenv(n);
      if (v != nullptr) saved_[n] = v;
    }
  }
  ~EnvGuard() {
    for (const char* n : kEnvNames) {
      auto it = saved_.find(n);
      if (it == saved_.end()) unsetenv(n);
      else setenv(n, it->second.c_str(), 1);
    }
  }

 private:
  std::map<std::string, std::string> saved_;
};

std::string Env(const char* name) {
  const char* v = getenv(name);
  return v == nullptr ? "<unset>" : v;
}

class CMPlayback : public CMSandboxTest {
 protected:
  // A board of the given OS with the framework home set up, case 101's
  // content on the EMMC, a TFTP address stored and auto-send off.
  void Board(BOARD_OS os, int freeRun = 0) {
    if (os == OS_ANDROID_O) box.MarkAndroid();
    if (os == OS_TAVU) box.Write(box.P(cmlit::kTavuMarker), "");
    if (os == OS_TERVIX) box.Write(box.P(cmlit::kTervixMarker), "");
    CM_Playback_Init();
    box.MakeDir(gHomePath + "config");
    box.MakeDir(box.P("/tmp/cross_module"));
    box.Write(gHomePath + "cross_module_content_v1/[R101]h264-FrtChg.ts", "stream");
    Init_Content_Path(MODE_EMMC);
    gUsbHttpMode = MODE_EMMC;
    gTftpServerIp = "10.1.2.3";
    isAutoSendDumpData = 0;
    isFreerunMode = freeRun;
    Init_TestCase_List();
    Init_Module_List();
    box.shell.Clear();
    box.Console();
  }
  std::string R(const std::string& rest) const { return box.Root() + rest; }
  std::string Q(const std::string& rest) const { return "'" + R(rest) + "'"; }
  std::string D(const char* dump) const { return R("/tmp/cross_module/") + dump; }

  Lines DumpRemovals() const {
    Lines l;
    for (const char* d : {"dump_omx_input.txt", "dump_omx_output.txt", "dump_vdec.txt", "dump_dvo.txt", "dump_vo.txt",
                          "dump_scaler.txt", "dump_audio.txt"}) {
      l.push_back("rm -f '" + D(d) + "'");
    }
    return l;
  }
  Lines Disarm() const {
    return {"rm -f " + Q("/tmp/OMX_HVQP_CONFIG"),        "echo 'testmode=0' > " + Q("/dev/qvdvdec"),
            "echo 'testmode=0' > " + Q("/dev/qvddvo"),    "echo 'testmode=0' > " + Q("/dev/vodev"),
            "echo 'testmode=0' > " + Q("/dev/vscdev"),    "echo 'testmode=0' > " + Q("/dev/vpqdev"),
            "echo 'fw@ testmode=0' > " + Q("/dev/qvdaudio")};
  }
  Lines Arm(int hdr) const {
    return {"echo 'testresult=" + D("dump_omx_output.txt") + "' > " + Q("/tmp/OMX_HVQP_CONFIG"),
            "echo 'testresult=" + D("dump_omx_input.txt") + "' >> " + Q("/tmp/OMX_HVQP_CONFIG"),
            "echo 'testmode=1 testresult=" + D("dump_vdec.txt") + "' > " + Q("/dev/qvdvdec"),
            "echo 'testmode=1 testresult=" + D("dump_dvo.txt") + "' > " + Q("/dev/qvddvo"),
            "echo 'testmode=1 testresult=" + D("dump_vo.txt") + "' > " + Q("/dev/vodev"),
            "echo 'testmode=1 testresult=" + D("dump_scaler.txt") + "' > " + Q("/dev/vscdev"),
            std::string(hdr ? "echo 'testmode=2' > " : "echo 'testmode=1' > ") + Q("/dev/vpqdev"),
            "echo 'fw@ testmode=1 " + D("dump_audio.txt") + "' > " + Q("/dev/qvdaudio")};
  }
  // The backup set is made and put in place by the suite itself: no command.
  Lines Backup() const { return {}; }
  static void Add(Lines& to, const Lines& more) { to.insert(to.end(), more.begin(), more.end()); }

  EnvGuard env_;
};

struct RunCase {
  BOARD_OS os;
  int hdr;
  int freeRun;
  bool debugFile;  // Tervix: /tmp/enableDebugMode exists
};

class CMPlaybackRun : public CMPlayback, public ::testing::WithParamInterface<RunCase> {};

TEST_P(CMPlaybackRun, CommandSequenceOfOneCase) {
  const RunCase c = GetParam();
  Board(c.os, c.freeRun);
  box.Write(box.P(cmlit::kPcbIpMarker), "");  // network up: the start banner's set-up runs no command
  if (c.debugFile) box.Write(box.P(cmlit::kEnableDebugMode), "");
  setenv("PATH", "/bin:/usr/bin", 1);
  CM_TestCase tc = *Get_Current_TestCase();
  tc.testCaseType = TESTCASE_101;
  tc.hdrFlag = c.hdr ? 7 : 0;  // any non-zero flag is an HDR case
  tc.contentFile = "[R101]h264-FrtChg.ts";
  const std::string H = gHomePath;
  const bool tervix = c.os == OS_TERVIX;
  const bool drivers = !tervix || c.debugFile;
  const std::string key = "zelq-send -f -n 1 'zelq://keyinput/pushKeyEvent' '{\"keycodenum\": ";

  Lines want = DumpRemovals();
  want.push_back(std::string(c.freeRun ? "touch " : "rm -f ") + Q("/tmp/GST_DVO_FREERUN"));
  want.push_back("mkdir -p " + Q("/tmp/cross_module/"));
  // The shared directory is opened to the drivers by the suite itself, no command.
  want.push_back(std::string(c.hdr ? "rm -f " : "touch ") + Q("/tmp/GST_DVO_FORCE_ADAPTIVE"));
  want.push_back("rm -f " + Q("/tmp/var/log/kvx_logfile.log.gz"));
  if (tervix) {
    want.push_back("touch " + Q("/tmp/runningCrossModule"));
    want.push_back(key + "114, \"eventtype\":\"keypressed\"}'");
    want.push_back("echo 'osd_ctrl=0 0' > " + Q("/proc/qvdgdma/dbg"));
    want.push_back("dvo-scalar-setup");
  } else {
    want.push_back("echo 'osd_pattern=1 1 0x0' > " + Q("/proc/qvdgdma/dbg"));
    want.push_back("echo 'osd_pattern=1 1 0x0' > " + Q("/proc/qvdgdma/dbg"));
    want.push_back("'" + H + "gst_root/usr/bin/dvo-scalar-setup'");
  }
  want.push_back("setenforce 0");
  if (drivers) {
    Add(want, Disarm());
    Add(want, Arm(c.hdr));
  }
  want.push_back("du -h -d1 " + Q("/tmp/cross_module/") + "  ");
  const std::string content = H + "cross_module_content_v1/[R101]h264-FrtChg.ts";
  if (tervix) {
    want.push_back("gst-qvd-test-1.0 \"playbin3 uri=file://" + content +
                   " video-sink=dvovideosink audio-sink=qvdalsasink\" -p -c IP1+IP2");
    want.push_back("rm " + Q("/tmp/runningCrossModule"));
    want.push_back(key + "115, \"eventtype\":\"keypressed\"}'");
  } else {
    want.push_back("'" + H + "gst_root/usr/bin/gst-qvd-test-1.0' --gst-debug=0 -c IP1+IP2  -pf '" + content + "'");
  }
  if (drivers) Add(want, Disarm());
  Add(want, Backup());

  const std::string shared = box.P("/tmp/cross_module");
  box.Write(shared + "/sub/left.txt", "left\n");
  chmod((shared + "/sub/left.txt").c_str(), 0600);
  chmod((shared + "/sub").c_str(), 0700);
  chmod(shared.c_str(), 0700);
  EXPECT_EQ(Run_Playback_Test_Case(&tc), 0);
  EXPECT_EQ(box.Commands(), want);
  for (const std::string& p : {shared, shared + "/sub", shared + "/sub/left.txt"}) {
    struct stat st{};
    EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_mode & 07777, 0777u) << p;
  }
  EXPECT_EQ(gCurrentTestCase, 101);
  EXPECT_EQ(box.Read(box.P(cmlit::kCurrentCaseConfig)), "101\n");
  EXPECT_EQ(box.Exists(box.P("/tmp/GST_DVO_FREERUN")), c.freeRun != 0);
  EXPECT_EQ(box.Exists(box.P("/tmp/GST_DVO_FORCE_ADAPTIVE")), c.hdr == 0);
  EXPECT_EQ(box.Exists(box.P("/tmp/runningCrossModule")), false);
  EXPECT_EQ(gDumpBackedUp, 1);
  EXPECT_EQ(gGstEnvReady, 0);
  const std::string console = box.Console();
  const size_t skips = tervix && !drivers ? 3 : 0;
  size_t n = 0;
  for (size_t at = console.find("[Dorvex] SKIP"); at != std::string::npos; at = console.find("[Dorvex] SKIP", at + 1)) ++n;
  EXPECT_EQ(n, skips);
  if (tervix) {
    EXPECT_NE(console.find("[TERVIX] Excute command: gst-qvd-test-1.0"), std::string::npos);
  }
}

// The key events of a Tervix run go to the key-input service of the setting.
TEST_F(CMPlayback, TervixKeyEventsGoToTheConfiguredService) {
  Board(OS_TERVIX);
  box.Write(gHomePath + "config/keyinput_service.cfg", "tvkeys\n");
  EXPECT_EQ(Test_Start(0), 0);
  const std::string key = "zelq-send -f -n 1 'zelq://tvkeys/pushKeyEvent' '{\"keycodenum\": 114,";
  EXPECT_EQ(std::count_if(box.Commands().begin(), box.Commands().end(),
                          [&](const std::string& c) { return c.rfind(key, 0) == 0; }),
            1);
}

INSTANTIATE_TEST_SUITE_P(
    PerBoard, CMPlaybackRun,
    ::testing::Values(RunCase{OS_ANDROID_O, 0, 0, false}, RunCase{OS_ANDROID_O, 1, 1, false},
                      RunCase{OS_TAVU, 0, 1, false}, RunCase{OS_TAVU, 1, 0, false}, RunCase{OS_TERVIX, 0, 0, true},
                      RunCase{OS_TERVIX, 1, 1, true}, RunCase{OS_TERVIX, 0, 1, false}));

struct EnvCase {
  BOARD_OS os;
  const char* pathBefore;  // nullptr: unset
  const char* pathAfter;   // with <H> for the home
};

class CMPlaybackEnv : public CMPlayback, public ::testing::WithParamInterface<EnvCase> {};

TEST_P(CMPlaybackEnv, FrameworkVariablesPerBoard) {
  const EnvCase c = GetParam();
  Board(c.os);
  for (const char* n : kEnvNames) unsetenv(n);
  if (c.pathBefore) setenv("PATH", c.pathBefore, 1);
  const std::string H = gHomePath;
  Setup_GST_Env_Var(true);
  std::string after = c.pathAfter ? c.pathAfter : "<unset>";
  if (after.compare(0, 3, "<H>") == 0) after = H + after.substr(3);
  EXPECT_EQ(Env("PATH"), after);
  if (c.os == OS_TERVIX) {
    for (const char* n : kEnvNames) {
      if (std::string(n) != "PATH") {
        EXPECT_EQ(Env(n), "<unset>") << n;
      }
    }
  } else {
    EXPECT_EQ(Env("LD_LIBRARY_PATH"), c.os == OS_TAVU ? H + "gst_root/usr/lib" : "<unset>");
    EXPECT_EQ(Env("XDG_CONFIG_DIRS"), H + "gst_root/usr/etc/xdg");
    EXPECT_EQ(Env("XDG_CONFIG_HOME"), H + "gst_root/usr/etc/xdg");
    EXPECT_EQ(Env("GST_PLUGIN_PATH_1_0"), H + "gst_root/usr/lib/gstreamer-1.0");
    EXPECT_EQ(Env("GST_PLUGIN_SCANNER_1_0"), H + "gst_root/usr/libexec/gstreamer-1.0/gst-plugin-scanner");
    EXPECT_EQ(Env("GST_REGISTRY_1_0"), R("/tmp/gst_1_0_registry.bin"));
    EXPECT_EQ(Env("GST_REGISTRY_UPDATE"), "yes");
  }
  // A second set-up changes and says nothing.
  const size_t commands = box.Commands().size();
  box.Console();
  setenv("XDG_CONFIG_DIRS", "changed", 1);
  Setup_GST_Env_Var(true);
  EXPECT_EQ(box.Commands().size(), commands);
  EXPECT_EQ(box.Console(), "");
  EXPECT_EQ(Env("XDG_CONFIG_DIRS"), "changed");
  // Dropping it removes only the library path.
  setenv("LD_LIBRARY_PATH", "x", 1);
  Setup_GST_Env_Var(false);
  EXPECT_EQ(Env("LD_LIBRARY_PATH"), "<unset>");
  EXPECT_EQ(Env("XDG_CONFIG_DIRS"), "changed");
  EXPECT_EQ(Env("PATH"), after);
  EXPECT_EQ(gGstEnvReady, 0);
}

INSTANTIATE_TEST_SUITE_P(PerBoard, CMPlaybackEnv,
                         ::testing::Values(EnvCase{OS_ANDROID_O, "/bin:/usr/bin", "/bin:/usr/bin"},
                                           EnvCase{OS_TERVIX, "/bin", "/bin"},
                                           EnvCase{OS_TAVU, nullptr, "<H>gst_root/usr/bin/"},
                                           EnvCase{OS_TAVU, "/bin:/usr/bin", "<H>gst_root/usr/bin/:/bin:/usr/bin"},
                                           EnvCase{OS_TAVU, "/x/gst_root/bin:/bin", "/x/gst_root/bin:/bin"}));

TEST_F(CMPlayback, StartStopsWithoutHomeOrStick) {
  Board(OS_ANDROID_O);
  CM_TestCase tc = *Get_Current_TestCase();
  // No stick in USB mode: nothing is played.
  gUsbHttpMode = MODE_USB;
  std::error_code ec;
  std::filesystem::remove_all(CM_Usb_Content_Home(), ec);
  EXPECT_EQ(Run_Playback_Test_Case(&tc), 1);
  for (const std::string& c : box.Commands()) EXPECT_EQ(c.find("gst-qvd-test"), std::string::npos) << c;
  EXPECT_NE(box.Console().find("STOP test"), std::string::npos);
  // Home missing: the two hints, -1.
  gUsbHttpMode = MODE_EMMC;
  std::filesystem::remove_all(gHomePath, ec);
  EXPECT_EQ(Test_Start(0), -1);
  const std::string console = box.Console();
  EXPECT_NE(console.find("Erro!! Playback Test Environment has not been setuped."), std::string::npos);
  EXPECT_NE(console.find("HINT: please run \"0 .Playback Test Environment init.\" before you test"), std::string::npos);
}

// The firmware logs are emptied when a case starts; a link planted as a log
// name is refused, and the file it points at stays whole.
TEST_F(CMPlayback, APlantedFirmwareLogLinkIsRefused) {
  Board(OS_ANDROID_O);
  const std::string victim = R("/victim.txt"), logs = R("/tmp/var/log/");
  box.Write(victim, "precious\n");
  box.Write(logs + "kvx_acpu2.log", "old\n");
  ASSERT_EQ(symlink(victim.c_str(), (logs + "kvx_acpu1.log").c_str()), 0);
  ASSERT_EQ(link(victim.c_str(), (logs + "kvx_vcpu1.log").c_str()), 0);  // a second name of it
  EXPECT_EQ(Test_Start(0), 0);
  EXPECT_EQ(box.Read(victim), "precious\n");
  EXPECT_EQ(box.Read(logs + "kvx_acpu2.log"), "");
  EXPECT_EQ(box.Read(logs + "kvx_vcpu2.log"), "");  // made when missing
  const std::string console = box.Console();
  for (const char* log : {"kvx_acpu1.log", "kvx_vcpu1.log"}) {
    EXPECT_NE(console.find(std::string("ERROR: ") + logs + log + " is not a file of its own, not cleared"), std::string::npos)
        << console;
  }
}

TEST_F(CMPlayback, MissingContentIsNotPlayedAndNullAddressStillPlays) {
  Board(OS_ANDROID_O);
  CM_TestCase tc = *Get_Current_TestCase();
  tc.contentFile = "absent.ts";
  EXPECT_EQ(Run_Playback_Test_Case(&tc), -1);
  EXPECT_NE(box.Console().find("ERROR: content not exist: " + gContentHome + "absent.ts"), std::string::npos);
  // "NULL": the message, the address asked for again (no answer), and the case plays.
  gTftpServerIp = "NULL";
  std::filesystem::remove(gHomePath + "config/tftp_ip.cfg");
  tc.contentFile = "[R101]h264-FrtChg.ts";
  box.shell.Clear();
  EXPECT_EQ(Run_Playback_Test_Case(&tc), 0);
  EXPECT_NE(box.Console().find("You have not set TFTP Server IP yet."), std::string::npos);
  bool played = false;
  for (const std::string& c : box.Commands()) played |= c.find("gst-qvd-test-1.0") != std::string::npos;
  EXPECT_TRUE(played);
}

TEST_F(CMPlayback, HttpContentIsNotChecked) {
  Board(OS_ANDROID_O);
  box.Write(box.P(cmlit::kPcbIpMarker), "");
  Init_Content_Path(MODE_HTTP);
  gUsbHttpMode = MODE_HTTP;
  CM_TestCase tc = *Get_Current_TestCase();
  tc.contentFile = "a b.ts";
  EXPECT_EQ(Run_Playback_Test_Case(&tc), 0);
  EXPECT_EQ(gPlayerCommand, "'" + gHomePath + "gst_root/usr/bin/gst-qvd-test-1.0' --gst-debug=0 -c IP1+IP2  -pu '" +
                                CM_Content_Server_Base() + "a b.ts'");
}

TEST_F(CMPlayback, BackupOncePerRunAndAutoStart) {
  Board(OS_ANDROID_O);
  for (int k = 0; k < 7; ++k) box.Write(gDumpFilePath[k], "dump " + std::to_string(k) + "\n");
  box.MakeDir(gDumpTmpPath);
  EXPECT_EQ(Backup_Dump_File(), 0);
  EXPECT_EQ(box.Commands(), Backup());
  EXPECT_EQ(box.Read(gDumpTmpPath + "dump-101-h264-FrtChg-Audio.txt"), "dump 6\n");
  const std::string msg = box.Console();
  EXPECT_NE(msg.find("Copied \x1b[1;34m /tmp/cross_module/* \x1b[0;37m to\x1b[1;34m" + gDumpTmpPath +
                     "\x1b[0;37mcompleted"),
            std::string::npos);
  box.shell.Clear();
  EXPECT_EQ(Backup_Dump_File(), 0);
  EXPECT_TRUE(box.Commands().empty());
  EXPECT_EQ(box.Console(), "");

  gRoundNo = 1;
  EXPECT_EQ(Auto_Test_Start(), 0);
  EXPECT_EQ(gAutoMode, 1);
  EXPECT_EQ(gFirstRoundTimestamp, "0203_040506");
  EXPECT_NE(box.Console().find("First Round test, timestamp = 0203_040506"), std::string::npos);
  gRoundNo = 2;
  box.clock.now.tm_sec = 7;
  Auto_Test_Start();
  EXPECT_EQ(Get_Test_Timestamp(), "0203_040507");
  EXPECT_EQ(gFirstRoundTimestamp, "0203_040506");
}

int gPrinted = 0;
void CountPrint(CM_Verify_Result&) { ++gPrinted; }

TEST_F(CMPlayback, VerifyModuleComparesLiveDumpAndClearsWhenMissing) {
  Board(OS_ANDROID_O);
  CM_Set_Run_Printers(nullptr, CountPrint);
  gPrinted = 0;
  Set_Current_TestCase(TESTCASE_101);
  CM_TestCase* tc = Get_Current_TestCase();
  const std::string golden = Get_Golden_Path(tc, MODULE_AUDIO);
  const std::string dump = *Get_Module_by_ID(MODULE_AUDIO)->dumpPath;
  DumpTableWriter g(MODULE_AUDIO), d(MODULE_AUDIO);
  for (int i = 0; i < 100; ++i) {
    g.Nums({i, 1000 + i, 48000, 2, 5000 + i, i * 2000LL, 7});
    d.Nums({i, 1000 + i, 48000, 2, i == 95 ? 1 : 5000 + i, i * 2000LL, 7});
  }
  box.Write(golden, g.Text());
  box.Write(dump, d.Text());
  EXPECT_EQ(Verify_Module(MODULE_AUDIO), 0);
  CM_Verify_Result& r = *Get_Module_by_ID(MODULE_AUDIO)->verifyResult;
  EXPECT_FALSE(r.failFields.empty());
  EXPECT_EQ(gPrinted, 1);
  // Verify-all with debug level 0 prints nothing; level 1 prints.
  gVerifyAllActive = 1;
  Verify_Module(MODULE_AUDIO);
  EXPECT_EQ(gPrinted, 1);
  gDebugLevel = 1;
  Verify_Module(MODULE_AUDIO);
  EXPECT_EQ(gPrinted, 2);
  // The next case has no dump: its result holds nothing of the last one.
  std::filesystem::remove(dump);
  EXPECT_EQ(Verify_Module(MODULE_AUDIO), -1);
  EXPECT_NE(box.Console().find("ERROR: Dump file: " + dump + " NOT exist!"), std::string::npos);
  EXPECT_TRUE(r.failFields.empty());
  EXPECT_EQ(r.verifyStatus, CM_STATUS_NO_DUMP);
  box.Write(dump, d.Text());
  std::filesystem::remove(golden);
  EXPECT_EQ(Verify_Module(MODULE_AUDIO), -1);
  EXPECT_EQ(r.verifyStatus, CM_STATUS_NO_GOLDEN);
  EXPECT_EQ(Verify_Module(static_cast<MODULE_TYPE>(3)), -1);
  EXPECT_NE(box.Console().find("ERROR: unknown module: 3"), std::string::npos);
  // The frame counts read the verified (live) dump.
  r.Init_Frame_Count();
  EXPECT_EQ(r.dumpFrameCount, CM_Count_Frames(dump));
  EXPECT_GT(r.dumpFrameCount, 0);
  CM_Set_Run_Printers([](std::ostream& s) { Print_Info(s); }, [](CM_Verify_Result& v) { Print_RWA_Verify_Result(&v); });
}

// ---- Delivery ---------------------------------------------------------------

class CMDelivery : public CMPlayback {
 protected:
  void SetUp() override {
    Board(OS_ANDROID_O);
    Set_Current_TestCase(TESTCASE_101);
    gPcbIpReady = 1;
    box.Write(box.P(cmlit::kPcbIpMarker), "");
    box.MarkUsbMounted();
    box.shell.Clear();
  }
  void SendTo(int to) { Set_Report_Send_To(static_cast<SEND_REPORT_TO_TYPE>(to)); box.shell.Clear(); }
  std::string Tftp(const std::string& dir, const std::string& name) const {
    return "cd '" + dir + "' && " + Q("/vendor/qvd_rootfs/usr/bin/tftp") + " -p -l '" + name + "' '10.1.2.3'";
  }
  // A put of the dumps or a package, run in the session's own copy.
  std::string CopyPut(const std::string& name) const {
    return Q("/vendor/qvd_rootfs/usr/bin/tftp") + " -p -l '" + name + "' '10.1.2.3'";
  }
  // The copies of the set left in the home.
  Lines SendingCopies() const {
    Lines left;
    for (const auto& e : std::filesystem::directory_iterator(gHomePath)) {
      if (e.path().filename().string().rfind(".dump_tmp.send.", 0) == 0) left.push_back(e.path().string());
    }
    return left;
  }
};

TEST_F(CMDelivery, SendReportFileByDestination) {
  const std::string dir = gHomePath + "report/";
  const std::string usb = gUsbMountPath + "/cross_module_report";
  for (int to : {0, 1, 2, 3}) {
    box.shell.Clear();
    SendTo(to);
    Send_Report_File(dir + "X.txt");
    Lines want = {"sync"};
    if (to & 1) {
      want.push_back("echo 3 > " + Q("/proc/sys/vm/drop_caches"));
      want.push_back("mkdir -p '" + usb + "'");  // the copy is the suite's own
    }
    if (to & 2) want.push_back(Tftp(dir, "X.txt"));
    want.push_back("sync");
    EXPECT_EQ(box.Commands(), want) << to;
  }
  // A failing put says so.
  box.Console();
  box.shell.FailWhen("tftp", 1);
  Send_Report_File(dir + "X.txt");
  const std::string console = box.Console();
  EXPECT_NE(console.find("----> [USB]  \"" + usb + "\""), std::string::npos);
  EXPECT_NE(console.find("----> [TFTP] \"10.1.2.3\""), std::string::npos);
  EXPECT_NE(console.find("was not sent to [TFTP] 10.1.2.3"), std::string::npos);
}

// No stick at the mount point: nothing is made there and nothing copied; the
// run says so, and the server still gets the report.
TEST_F(CMDelivery, NoStickNoUsbDelivery) {
  std::filesystem::remove_all(gUsbMountPath);
  SendTo(3);
  box.Console();
  const std::string dir = gHomePath + "report/";
  Send_Report_File(dir + "X.txt");
  for (const std::string& c : box.Commands()) {
    EXPECT_EQ(c.find("cross_module_report"), std::string::npos) << c;
  }
  EXPECT_FALSE(box.Exists(gUsbMountPath + "/cross_module_report"));
  EXPECT_EQ(box.Commands().back(), "sync");
  EXPECT_EQ(box.Commands()[box.Commands().size() - 2], Tftp(dir, "X.txt"));
  const std::string console = box.Console();
  EXPECT_NE(console.find("ERROR: no USB stick, 'X.txt' was not copied to [USB]"), std::string::npos) << console;
}

TEST_F(CMDelivery, TavuClientAndTervixDeliversNothing) {
  CM_Sandbox* b = &box;
  std::filesystem::remove(b->P(cmlit::kManifest));
  b->Write(b->P(cmlit::kTavuMarker), "");
  SendTo(2);
  Send_Report_File("/r/a.txt");
  EXPECT_EQ(box.Commands()[1], "cd '/r/' && " + Q("/vendor/corvane/busybox") + " tftp -p -l 'a.txt' '10.1.2.3'");
  std::filesystem::remove(b->P(cmlit::kTavuMarker));
  b->Write(b->P(cmlit::kTervixMarker), "");
  SendTo(3);
  box.Console();
  Send_Report_File(gHomePath + "a.txt");
  EXPECT_TRUE(box.Commands().empty());
  EXPECT_EQ(box.Console(), "");
  box.shell.Clear();  // "/r/" above is no board path the detector knows
}

TEST_F(CMDelivery, DumpDeliveryPlainAndStamped) {
  SendTo(2);
  gDumpBackedUp = 1;
  for (const char* m : {"OMXIN", "OMXOUT", "VDEC", "DVO", "VO", "Scaler", "Audio"}) {
    box.Write(gDumpTmpPath + "dump-101-h264-FrtChg-" + m + ".txt", std::string(m) + "\n");
  }
  CMplayback_Send_Dump_To_TFTP();
  Lines tftp;
  for (const Lines::value_type& c : box.Commands()) {
    if (c.find("tftp") != std::string::npos) tftp.push_back(c);
  }
  ASSERT_EQ(tftp.size(), 7u);
  EXPECT_EQ(tftp[0], CopyPut("dump-101-h264-FrtChg-OMXIN.txt"));
  EXPECT_EQ(tftp[6], CopyPut("dump-101-h264-FrtChg-Audio.txt"));
  EXPECT_EQ(SendingCopies(), Lines());
  EXPECT_NE(box.Console().find("[CrossModule][Executing item: CMplayback_Send_Dump_To_TFTP] START "), std::string::npos);

  box.shell.Clear();
  std::filesystem::remove_all(gDumpTmpPath);
  box.MakeDir(gDumpTmpPath);
  gCustomizedRunActive = 1;
  Set_Test_Timestamp();
  CMplayback_Send_Dump_To_TFTP();
  box.Write(gDumpTmpPath + "dump-101-h264-FrtChg-OMXIN.txt", "omx in\n");
  box.shell.Clear();
  CMplayback_Send_Dump_To_TFTP();
  EXPECT_EQ(box.Read(gDumpTmpPath + "0203_040506-dump-101-h264-FrtChg-OMXIN.txt"), "omx in\n");
  EXPECT_EQ(box.Commands()[1], CopyPut("0203_040506-dump-101-h264-FrtChg-OMXIN.txt"));
  EXPECT_EQ(SendingCopies(), Lines());
}

TEST_F(CMDelivery, PackageCommands) {
  SendTo(2);
  Set_Test_Timestamp();
  for (bool withReport : {true, false}) {
    box.shell.Clear();
    Package_AllinOne(withReport);
    const std::string H = gHomePath, S = "0203_040506", W = H + S + "/";
    // The copies into the package are the suite's own; the archive is
    // written to its standard output, in the work directory it entered.
    Lines want = {"sync"};
    const std::string pkg = S + "-[Playback]-101.tgz";
    want.push_back("tar -zcf - . >&3 3>&-");
    want.push_back("sync");
    want.push_back(CopyPut(pkg));
    want.push_back("sync");
    (void)W;
    const Lines& got = box.Commands();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      // The descriptor's number is whichever is free.
      if (want[i].rfind("tar ", 0) == 0) EXPECT_EQ(got[i].rfind("tar -zcf - . >&", 0), 0u) << got[i];
      else EXPECT_EQ(got[i], want[i]);
    }
    EXPECT_FALSE(box.Exists(H + S));
    EXPECT_FALSE(box.Exists(H + pkg));
  }
}

// What may stand at a copy's hidden name or at its name: a link (to a file or
// a directory outside), a FIFO, what a cut copy left, a directory. Each is
// removed by its own name when it is ours to remove and the copy is made;
// otherwise the copy fails with its line. No link's target is written, and a
// directory that is itself a link is not copied into. A hidden name a live
// writer holds (locked) is that writer's: it stays as it is, and the copy is
// made whole under a name of its own.
TEST_F(CMDelivery, WhatStandsAtACopysNamesIsNeverWrittenThrough) {
  const std::string dir = gHomePath + "deliv", outside = box.P("/outside"), from = gHomePath + "src.txt";
  box.Write(from, "the copy\n");
  enum Kind { kLinkToFile, kLinkToDir, kFifo, kLeftover, kDirectory, kLive, kLiveDirectory };
  const struct {
    const char* what;
    const char* at;  // under dir; "" is dir itself
    Kind kind;
    bool directory;    // a directory is made (the content copy)
    const char* line;  // the refusal after dir, or null: the copy is made
  } rows[] = {
      {"link at the hidden name", "/.x.part", kLinkToFile, false, nullptr},
      {"link to a directory at the hidden name", "/.x.part", kLinkToDir, false, nullptr},
      {"link at the name", "/x", kLinkToFile, false, nullptr},
      {"link to a directory at the name", "/x", kLinkToDir, false, nullptr},
      {"FIFO at the hidden name", "/.x.part", kFifo, false, nullptr},
      {"a cut copy at the hidden name", "/.x.part", kLeftover, false, nullptr},
      // No writer of a file makes a directory: it stays, and another name is drawn.
      {"a directory at the hidden name", "/.x.part", kDirectory, false, nullptr},
      {"the directory is a link", "", kLinkToDir, false, " refused, it is a link, 'x' was not copied to "},
      {"a cut copy's hidden directory", "/.x.part", kDirectory, true, nullptr},
      {"a killed writer's drawn hidden name", "/.x.Ab12Cd.part", kLeftover, false, nullptr},
      {"a killed writer's drawn hidden directory", "/.x.Ab12Cd.part", kDirectory, true, nullptr},
      {"link at the hidden directory", "/.x.part", kLinkToDir, true, nullptr},
      {"a live writer's file at the hidden name", "/.x.part", kLive, false, nullptr},
      {"a live writer's directory at the hidden name", "/.x.part", kLiveDirectory, true, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(outside);
    box.Write(outside + "/target", "kept\n");
    const std::string at = dir + r.at;
    if (*r.at != '\0') box.MakeDir(dir);
    switch (r.kind) {
      case kLinkToFile: ASSERT_EQ(symlink((outside + "/target").c_str(), at.c_str()), 0); break;
      case kLinkToDir: ASSERT_EQ(symlink(outside.c_str(), at.c_str()), 0); break;
      case kFifo: ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); break;
      case kLeftover: box.Write(at, "cut"); break;
      case kDirectory: box.Write(at + "/inner/cut", "cut"); break;
      case kLive: box.Write(at, "live"); break;
      case kLiveDirectory: box.Write(at + "/live", "live"); break;
    }
    // The live writer holds its hidden name for as long as it writes.
    const bool live = r.kind == kLive || r.kind == kLiveDirectory;
    const int writer = live ? open(at.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (live) {
      ASSERT_EQ(flock(writer, LOCK_EX | LOCK_NB), 0);
    }
    box.Console();
    // The directory's fill: the file copied into what was made.
    auto fill = [&](int made) {
      const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
      const int out = openat(made, "src.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      std::string why;
      const bool ok = in >= 0 && out >= 0 && CM_Copy_Fd(in, out, why);
      if (in >= 0) close(in);
      if (out >= 0) close(out);
      return ok;
    };
    const bool made = r.directory ? CM_Make_Whole(dir, "x", true, fill, "T") : CM_Copy_Whole(from, dir, "x", "T");
    EXPECT_EQ(made, r.line == nullptr);
    if (writer >= 0) close(writer);
    std::vector<std::string> there;
    for (const auto& e : std::filesystem::directory_iterator(outside)) there.push_back(e.path().filename().string());
    EXPECT_EQ(there, std::vector<std::string>{"target"});
    EXPECT_EQ(box.Read(outside + "/target"), "kept\n");
    const std::string console = box.Console();
    if (r.line != nullptr) {
      EXPECT_NE(console.find(CM_Prefix("T") + "\x1b[0;32;31mERROR: " + dir + r.line + dir), std::string::npos) << console;
      continue;
    }
    EXPECT_EQ(console, "");
    const std::string copy = r.directory ? dir + "/x/src.txt" : dir + "/x";
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(copy)));
    EXPECT_EQ(box.Read(copy), "the copy\n");
    const bool stays = live || (r.kind == kDirectory && !r.directory);
    if (live) {
      EXPECT_EQ(box.Read(r.kind == kLive ? at : at + "/live"), "live");
    } else if (stays) {
      EXPECT_EQ(box.Read(at + "/inner/cut"), "cut");
    } else {
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir + "/.x.part")));
    }
    // No other hidden name stays.
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const std::string n = e.path().filename().string();
      EXPECT_TRUE(n == "x" || (stays && n == ".x.part")) << n;
    }
  }
  std::filesystem::remove_all(dir);
  box.MakeDir(dir);
  // A name that is no single entry of the directory is not made at all.
  box.MakeDir(dir + "/.a");
  for (const char* name : {"", ".", "..", "a/../../b", "../b"}) {
    EXPECT_FALSE(CM_Copy_Whole(from, dir, name, "T")) << name;
    EXPECT_NE(box.Console().find("refused, it is no file name"), std::string::npos) << name;
  }
  for (const auto& e : std::filesystem::recursive_directory_iterator(box.Root())) {
    const std::string n = e.path().filename().string();
    EXPECT_TRUE(n != "b" && n != "b.part") << e.path();
  }
  std::filesystem::remove_all(dir + "/.a");
  // A copy that fails leaves nothing under either name.
  EXPECT_FALSE(CM_Copy_Whole(from + ".gone", dir, "x", "T"));
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  EXPECT_FALSE(CM_Make_Whole(dir, "x", false, [](int) { return false; }, "T"));
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// Stamps and case names an attacker or a fault could leave: no command names
// a path outside the sandbox, and only the work directory right under the
// home is ever removed recursively.
TEST_F(CMDelivery, HostileStampsAndNames) {
  SendTo(3);
  for (const char* word : {"", ".", "..", "-", "a b", "x;reboot", "$(id)", "/"}) {
    box.shell.Clear();
    gTestTimestamp = word;
    Put_User_TestCase(CM_TestCase(TESTCASE_USER_ADDED, word, word, 0));
    Set_Current_TestCase(TESTCASE_USER_ADDED);
    gCustomizedRunActive = 1;
    CMplayback_Send_Dump_To_TFTP();
    Package_AllinOne(true);
    for (const std::string& c : box.Commands()) {
      EXPECT_TRUE(CM_Unmapped_Paths(c, box.Root()).empty()) << c;
      if (c.compare(0, 6, "rm -rf") == 0) {
        EXPECT_EQ(c, "rm -rf  '" + gHomePath + "-'") << word;
      }
    }
    EXPECT_TRUE(box.Exists(gHomePath)) << word;
    EXPECT_TRUE(box.Exists(gDumpTmpPath)) << word;
  }
}

}  // namespace
