// Case 101 end to end in the media sandbox: a real shell, the fake test
// player, real busybox for tar and tftp, and the sandbox's TFTP receiver
// taking the case report and the package in a private network namespace.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>

#include "CM_AVsync.h"
#include "CM_Delivery.h"
#include "CM_Golden.h"
#include "CM_Paths.h"
#include "CM_Playback.h"
#include "CM_Report.h"
#include "CM_Sandbox.h"
#include "CM_Settings.h"
#include "CM_TestCaseList.h"
#include "SmallDisk.h"
#include "TestText.h"
#include "media_sandbox.h"

namespace fs = std::filesystem;

namespace {

using hvqp_test::CountOf;

const char* const kModules[] = {"OMXIN", "OMXOUT", "VDEC", "DVO", "VO", "Scaler", "Audio"};

class CMSandboxRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { privateNet = MediaSandbox::EnterPrivateNetwork(); }

  void SetUp() override {
    box.StartAndroid();
    ms.reset(new MediaSandbox(box.Root()));
    CM_Set_Shell(&shell);
    const std::string R = box.Root(), H = gHomePath;
    for (const char* d : {"/proc/sys/vm", "/proc/qvdgdma", "/dev", "/tmp/var/log", "/stage/gst_root/usr/bin",
                          "/stage/golden_data/playback"}) {
      box.MakeDir(R + d);
    }
    for (const char* l : {"kvx_logfile.log", "kvx_acpu1.log", "kvx_acpu2.log", "kvx_vcpu1.log", "kvx_vcpu2.log"}) {
      box.Write(R + "/tmp/var/log/" + l, std::string("log of ") + l + "\n");
    }
    box.MakeDir(gReportPath);  // made by the one-time environment set-up
    // The framework root, shipped as an archive and unpacked into the home.
    fs::copy_file(MEDIASANDBOX_PLAYER, R + "/stage/gst_root/usr/bin/gst-qvd-test-1.0");
    fs::copy_file(ms->ToolDir() + "/dvo-scalar-setup", R + "/stage/gst_root/usr/bin/dvo-scalar-setup");
    ASSERT_EQ(Sh("cd '" + R + "/stage' && tar -czf '" + R + "/gst_root.tgz' gst_root && tar -xzf '" + R +
                 "/gst_root.tgz' -C '" + H + "'"),
              0);
    // Golden tables from the recipe without its faults, as the golden archive.
    // Long enough that every verifier compares rows: OMX output and DVO pass
    // over the first 120 frames at 60 fps, the scaler debounces 2 s.
    const std::string recipe = "frames 240\nres 0 1920x1080\nres 180 1280x720\nfps 60\nhdr 0\nseed 7\n";
    box.Write(R + "/stage/recipe", recipe);
    ASSERT_EQ(Sh("'" + H + "gst_root/usr/bin/gst-qvd-test-1.0' --golden '" + R + "/stage/recipe' '" + R +
                 "/stage/golden_data/playback' 101-h264-FrtChg"),
              0);
    ASSERT_EQ(Sh("cd '" + R + "/stage' && tar -czf '" + R + "/vendor/corvane/golden_data.tar.gz' golden_data"), 0);
    ASSERT_EQ(Restore_Local_Golden(), 0);
    ASSERT_TRUE(box.Exists(H + "golden_data/playback/dump-101-h264-FrtChg-VDEC.txt"));
    // The stream: the same recipe with one wrong decoder frame.
    box.Write(CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts", recipe + "fault VDEC 30\n");
    gTftpServerIp = "127.0.0.1";
    Set_Auto_Send_DumpData(0);
    Set_Report_Send_To(SEND_REPORT_BOTH);
    ASSERT_TRUE(ms->StartTftpServer(R + "/srv/tftp"));
    shell.commands.clear();
    box.Console();
  }

  void TearDown() override {
    for (const std::string& c : shell.commands) {
      for (const std::string& p : CM_Unmapped_Paths(c, box.Root())) ADD_FAILURE() << "outside: " << p << " in " << c;
    }
    ms.reset();
  }

  static int Sh(const std::string& cmd) { return system(cmd.c_str()); }
  std::string Capture(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
  }

  static bool privateNet;
  CM_Sandbox box;
  CM_KeepingShell shell;
  std::unique_ptr<MediaSandbox> ms;
};
bool CMSandboxRun::privateNet = false;

// A TFTP client on one port, packet by packet.
class TftpPeer {
 public:
  explicit TftpPeer(int port) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
    std::memset(&server_, 0, sizeof server_);
    server_.sin_family = AF_INET;
    server_.sin_port = htons(static_cast<uint16_t>(port));
    server_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~TftpPeer() { close(fd_); }
  void WriteRequest(const std::string& name) {
    std::string p("\0\2", 2);
    p += name + '\0' + "octet" + '\0';
    sendto(fd_, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&server_), sizeof server_);
  }
  void Data(uint16_t block, const std::string& payload) {
    std::string p("\0\3", 2);
    p += static_cast<char>(block >> 8);
    p += static_cast<char>(block & 0xff);
    p += payload;
    sendto(fd_, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&transfer_), sizeof transfer_);
  }
  // Waits (bounded) for the ACK of `block` from the transfer port, which the
  // ACK of block 0 fixes; packets from any other port are dropped. The
  // number of ACK 0 seen from other ports is kept.
  bool Ack(uint16_t block) {
    for (;;) {
      pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) return false;
      unsigned char buf[516];
      sockaddr_in from;
      socklen_t len = sizeof from;
      const ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 4 || buf[1] != 4) continue;
      const uint16_t got = static_cast<uint16_t>(buf[2] << 8 | buf[3]);
      if (block == 0 && transfer_.sin_port == 0) transfer_ = from;
      if (from.sin_port != transfer_.sin_port) continue;
      if (got == block) return true;
    }
  }
  void NewTransfer() { transfer_.sin_port = 0; }

 private:
  int fd_;
  sockaddr_in server_;
  sockaddr_in transfer_{};
};

// busybox tftp sends its write request again when the answer is late; a
// second transfer must not cut the file the first one delivers.
TEST_F(CMSandboxRun, AWriteRequestSentAgainLeavesTheDeliveredFileWhole) {
  const std::string dir = box.Root() + "/srv/tftp/";
  const std::string first(512, 'a'), rest = "end\n";
  TftpPeer peer(ms->Port());
  peer.WriteRequest("pkg.tgz");
  ASSERT_TRUE(peer.Ack(0));
  peer.Data(1, first);
  ASSERT_TRUE(peer.Ack(1));
  EXPECT_FALSE(box.Exists(dir + "pkg.tgz"));  // not before it is whole
  peer.WriteRequest("pkg.tgz");               // the late answer's second request
  peer.Data(2, rest);
  ASSERT_TRUE(peer.Ack(2));
  // A second file from the same port: taken only after everything before it.
  peer.NewTransfer();
  peer.WriteRequest("next.txt");
  ASSERT_TRUE(peer.Ack(0));
  peer.Data(1, "x");
  ASSERT_TRUE(peer.Ack(1));
  EXPECT_EQ(box.Read(dir + "next.txt"), "x");
  EXPECT_EQ(box.Read(dir + "pkg.tgz"), first + rest);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"next.txt", "pkg.tgz"}));
}

TEST_F(CMSandboxRun, Case101PlaysVerifiesAndDeliversItsPackage) {
  if (!privateNet) std::cout << "no private network namespace: the server uses port " << ms->Port() << "\n";
  const std::string R = box.Root(), H = gHomePath;
  Set_Current_TestCase(TESTCASE_101);
  CM_TestCase tc = *Get_Current_TestCase();
  ASSERT_EQ(Run_Playback_Test_Case(&tc), 0);

  const std::string log = ms->Log();
  EXPECT_NE(log.find("player: env ok\n"), std::string::npos) << log;
  // The bracketed content path reaches the player as one argument.
  EXPECT_NE(log.find("player: argc 6\n"), std::string::npos) << log;
  EXPECT_NE(log.find("player: arg " + CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts\n"), std::string::npos) << log;
  EXPECT_NE(log.find("player: picture quality sdr\n"), std::string::npos);
  EXPECT_NE(log.find("stub: setenforce 0\n"), std::string::npos);
  for (int k = 0; k < 7; ++k) {
    EXPECT_NE(log.find(std::string("player: wrote ") + kModules[k] + " " + gDumpFilePath[k] + "\n"), std::string::npos)
        << kModules[k];
    const std::string backup = H + "dump_tmp/dump-101-h264-FrtChg-" + kModules[k] + ".txt";
    EXPECT_EQ(box.Read(backup), box.Read(gDumpFilePath[k])) << backup;
  }
  for (const char* node : {"/dev/qvdvdec", "/dev/qvddvo", "/dev/vodev", "/dev/vscdev", "/dev/vpqdev"}) {
    EXPECT_EQ(box.Read(R + node), "testmode=0\n") << node;
  }
  EXPECT_EQ(box.Read(R + "/dev/qvdaudio"), "fw@ testmode=0\n");
  EXPECT_FALSE(box.Exists(R + "/tmp/OMX_HVQP_CONFIG"));
  EXPECT_TRUE(box.Exists(R + "/tmp/GST_DVO_FORCE_ADAPTIVE"));
  EXPECT_EQ(box.Read(R + "/tmp/var/log/kvx_acpu1.log"), "");

  // Only the decoder differs from its golden table.
  const MODULE_TYPE types[] = {MODULE_OMXIN, MODULE_OMXOUT, MODULE_VDEC, MODULE_DVO, MODULE_VO, MODULE_SCALER,
                               MODULE_AUDIO};
  std::string verifierLog;
  for (MODULE_TYPE m : types) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(Verify_Module(m), 0) << m;
    verifierLog += testing::internal::GetCapturedStdout();
    const CM_Verify_Result& r = *Get_Module_by_ID(m)->verifyResult;
    EXPECT_EQ(r.failFields.empty(), m != MODULE_VDEC) << Module_Type_To_String_Simple(m);
    // Every verifier compared rows (one that compares none fails with a status).
    EXPECT_EQ(r.verifyStatus, 0) << Module_Type_To_String_Simple(m);
  }
  EXPECT_EQ(Get_Module_by_ID(MODULE_VDEC)->verifyResult->failFields.front().frameNo, 30);
  // Audio: the 94 periods of 3840 ticks that the 240 frames' 360000 ticks
  // span, the 25 up to the first second passed over.
  EXPECT_EQ(Get_Module_by_ID(MODULE_AUDIO)->verifyResult->verifiedFrames, 69);
  // The rates in thousandths set the debounce of 2 s at 60 frames a second.
  EXPECT_NE(verifierLog.find("[VOUT] frame rate=60000, error debounceCnt=0, sync debounceCnt=120\n"), std::string::npos)
      << verifierLog;
  EXPECT_NE(verifierLog.find("[SCALER] frame rate=60, error debounceCnt=0, sync debounceCnt=120\n"), std::string::npos)
      << verifierLog;

  // The case report through the real shell: stripped of colour, named by
  // its verdict, on the stick and on the server.
  Set_Test_Timestamp();
  const std::string stamp = Get_Test_Timestamp();
  box.Console();
  const int mask = Print_Verify_Result();
  EXPECT_EQ(mask, MODULE_VDEC);
  Get_Current_TestCase()->lastFailMask = mask;
  const std::string report = stamp + "-[Playback]-101-[Report]-FAIL.txt";
  const std::string text = box.Read(gReportPath + report);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_NE(text.find("  [VDEC]     FAIL!"), std::string::npos) << text;
  EXPECT_NE(text.find("[Test-101-VideoResult]"), std::string::npos);
  // The stream's timing, from the golden OMX output table, and the frame
  // counts of every module.
  EXPECT_NE(text.find("frame    0<[Timing][1920*1080][60][SDR]"), std::string::npos) << text;
  EXPECT_NE(text.find("frame  180<[Timing][1280* 720][60][SDR]"), std::string::npos) << text;
  for (const char* m : {"OMXIN", "OMXOUT", "DVO", "VO", "Scaler"}) EXPECT_EQ(CM_Overview_Row(text, m), "PASS 239/239") << m;
  EXPECT_EQ(CM_Overview_Row(text, "Audio"), "PASS 93/93");
  EXPECT_EQ(box.Read(R + "/srv/tftp/" + report), text);
  EXPECT_EQ(box.Read(gUsbMountPath + "/cross_module_report/" + report), text);
  EXPECT_NE(box.Read(gTmpDir + "report.verify.tmp.txt.Orig").find('\x1b'), std::string::npos);
  EXPECT_FALSE(box.Exists(gTmpDir + "report.verify.tmp.txt"));

  // The package through busybox tar and tftp to the sandbox's receiver.
  const std::string pkg = stamp + "-[Playback]-101.tgz";
  box.Console();
  Package_AllinOne(true);
  const std::string console = box.Console();
  EXPECT_EQ(console.find("ERROR"), std::string::npos) << console;
  const std::string got = R + "/srv/tftp/" + pkg;
  ASSERT_TRUE(box.Exists(got)) << console;
  EXPECT_EQ(box.Read(got), box.Read(gUsbMountPath + "/cross_module_report/" + pkg));
  std::set<std::string> listing;
  std::istringstream lines(Capture("tar -tzf '" + got + "'"));
  for (std::string l; std::getline(lines, l);) {
    if (l != "./") listing.insert(l);
  }
  std::set<std::string> want;
  for (const char* m : kModules) want.insert("./" + stamp + "-dump-101-h264-FrtChg-" + m + ".txt");
  want.insert("./" + report);
  for (const char* l : {"kvx_logfile.log", "kvx_acpu1.log", "kvx_acpu2.log", "kvx_vcpu1.log", "kvx_vcpu2.log"}) {
    want.insert(std::string("./") + l);
  }
  EXPECT_EQ(listing, want);
  // Nothing of the package stays on the board.
  EXPECT_FALSE(box.Exists(H + stamp));
  EXPECT_FALSE(box.Exists(H + pkg));
}

TEST_F(CMSandboxRun, HostileStampsAndNamesStayInTheWorkDirectory) {
  const std::string R = box.Root(), H = gHomePath;
  box.Write(H + "keep", "x");
  box.Write(R + "/keep", "x");
  Set_Report_Send_To(SEND_REPORT_TFTP);
  for (const char* word : {"", ".", "..", "-", "a b", "x;reboot", "$(id)", "/"}) {
    gTestTimestamp = word;
    Put_User_TestCase(CM_TestCase(TESTCASE_USER_ADDED, word, word, 0));
    Set_Current_TestCase(TESTCASE_USER_ADDED);
    gCustomizedRunActive = 1;
    CMplayback_Send_Dump_To_TFTP();
    Package_AllinOne(true);
    EXPECT_TRUE(box.Exists(H + "keep")) << word;
    EXPECT_TRUE(box.Exists(R + "/keep")) << word;
    EXPECT_TRUE(box.Exists(H + "golden_data/playback/dump-101-h264-FrtChg-VDEC.txt")) << word;
    EXPECT_FALSE(box.Exists(H + "-")) << word;
  }
  EXPECT_EQ(ms->Log().find("stub: reboot"), std::string::npos);
}

// How a step run in a child process of its own process group ended.
struct Bounded {
  bool ended;       // by itself, within the bound
  int status;       // its exit status (0: every check in it passed)
  double seconds;   // until it ended (or was killed)
  bool leftBehind;  // a process of its group outlived it
};

// Runs `step` in a child (its checks' failures make its status 1) and kills
// its process group when it has not ended within `bound` seconds.
Bounded RunBounded(const std::function<void()>& step, double bound) {
  fflush(stdout);
  std::cout.flush();
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    step();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  setpgid(pid, pid);
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
  int status = 0;
  bool ended = false;
  while (!ended && elapsed() < bound) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) usleep(5000);
  }
  const double seconds = elapsed();
  if (!ended) {
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  // Whatever of the group still runs (a copy blocked on a FIFO) outlived it.
  const bool left = kill(-pid, 0) == 0;
  if (left) kill(-pid, SIGKILL);
  return {ended, ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds, left};
}

// A FIFO where the case reads its content, a golden table or a dump (its
// backup copies the live dump): the case fails at once, with one line that
// says why, and no process of it is left waiting on the FIFO.
TEST_F(CMSandboxRun, AFifoAtTheContentGoldenOrDumpFailsTheCaseAtOnce) {
  const std::string H = gHomePath;
  const std::string content = CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts";
  const std::string golden = H + "golden_data/playback/dump-101-h264-FrtChg-VDEC.txt";
  const std::string dump = gDumpFilePath[2];  // the decoder's
  auto fifo = [](const std::string& path) {
    unlink(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
  };
  Set_Current_TestCase(TESTCASE_101);
  Init_Module_List();
  const struct Row {
    const char* what;
    std::function<void()> step;
  } rows[] = {
      {"content",
       [&] {
         fifo(content);
         CM_TestCase tc = *Get_Current_TestCase();
         EXPECT_EQ(Run_Playback_Test_Case(&tc), -1);
         const std::string out = box.Console();
         EXPECT_EQ(CountOf(out, "ERROR: content " + content + " refused, it is no regular file"), 1u) << out;
         EXPECT_EQ(out.find("Excute command"), std::string::npos) << out;
       }},
      {"golden",
       [&] {
         box.Write(dump, box.Read(golden));
         fifo(golden);
         EXPECT_EQ(Verify_Module(MODULE_VDEC), -1);
         const std::string out = box.Console();
         EXPECT_EQ(CountOf(out, "ERROR: Goldan file: " + golden + " refused, it is no regular file"), 1u) << out;
         EXPECT_NE(Get_Module_by_ID(MODULE_VDEC)->verifyResult->verifyStatus & CM_STATUS_NO_GOLDEN, 0);
       }},
      {"dump, backed up and verified",
       [&] {
         fifo(dump);
         gDumpBackedUp = 0;
         EXPECT_EQ(Backup_Dump_File(), 0);
         EXPECT_EQ(Verify_Module(MODULE_VDEC), -1);
         const std::string out = box.Console();
         EXPECT_EQ(CountOf(out, "ERROR: " + dump + " refused, it is no regular file"), 1u) << out;
         EXPECT_EQ(CountOf(out, "ERROR: Dump file: " + dump + " refused, it is no regular file"), 1u) << out;
         EXPECT_NE(Get_Module_by_ID(MODULE_VDEC)->verifyResult->verifyStatus & CM_STATUS_NO_DUMP, 0);
         EXPECT_FALSE(box.Exists(gDumpTmpPath + "dump-101-h264-FrtChg-VDEC.txt"));
       }},
  };
  for (const Row& r : rows) {
    const Bounded b = RunBounded(r.step, 60);  // a bound for a hang, not a time: ASan's forks are slow
    EXPECT_TRUE(b.ended) << r.what << ": still running after " << b.seconds << " s";
    EXPECT_EQ(b.status, 0) << r.what;
    EXPECT_FALSE(b.leftBehind) << r.what;
    std::cout << r.what << ": ended after " << b.seconds << " s\n";
  }
}

// Every AV-sync fetcher reads a dump of 300 MB in the memory of its bound.
TEST(CMSandboxAVsync, ADumpOf300MBCostsWhatTheBoundCosts) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the resident size is judged unsanitized; the fast program reads a dump past a lowered bound";
#else
  CM_Sandbox box;
  ASSERT_EQ(CM_AVsync_Sample_Bound(), kAVsync_Max_Samples);
  CM_Expect_AVsync_Fetch_Bounded(box.Root(), 300LL * 1000 * 1000, true);
#endif
}

// A stick that fills during the copy: busybox cp fails part-way ("No space
// left on device") and the report is said not copied; nothing stays on the
// stick under the report's name, nor under the hidden name it was copied to.
// A report that fits arrives whole under its own name.
TEST(CMSandboxStick, ACopyThatDoesNotCompleteLeavesNothingOnTheStick) {
  CM_Sandbox box;
  box.StartAndroid();
  MediaSandbox ms(box.Root());
  CM_KeepingShell shell;
  CM_Set_Shell(&shell);
  box.MakeDir(box.P("/proc/sys/vm"));
  hvqp_test::SmallDisk stick(gUsbMountPath, 16 * 1024);
  if (!stick.Ready()) GTEST_SKIP() << stick.Why();
  box.MakeDir(CM_Usb_Content_Home());  // the stick's content: it is mounted
  Set_Report_Send_To(SEND_REPORT_USB);
  const std::string usb = gUsbMountPath + "/cross_module_report/";
  const struct {
    const char* name;
    size_t bytes;
    bool fits;
  } rows[] = {{"--[Playback]-101-[Report]-PASS.txt", 256 * 1024, false},
              {"--[Playback]-102-[Report]-PASS.txt", 2000, true}};
  for (const auto& r : rows) {
    const std::string report = gReportPath + r.name;
    box.Write(report, std::string(r.bytes, 'r'));
    box.Console();
    Send_Report_File(report);
    const std::string out = box.Console();
    const bool said = out.find(std::string("ERROR: '") + r.name + "' was not copied to [USB]") != std::string::npos;
    EXPECT_EQ(said, !r.fits) << out;
    EXPECT_EQ(box.Exists(usb + r.name), r.fits) << r.name;
    if (r.fits) {
      EXPECT_TRUE(box.Read(usb + r.name) == box.Read(report)) << r.name;  // whole
    }
    EXPECT_FALSE(box.Exists(usb + "." + r.name + ".part")) << r.name;
  }
  CM_Set_Shell(nullptr);
}

// Board storage too small for the content: the copy is said failed and
// leaves neither a cut directory nor its hidden name, so the content home
// holds no cut stream to play; a later session with room copies again.
TEST(CMSandboxStick, AContentCopyThatDoesNotCompleteIsSaidFailedAndMadeAgainLater) {
  CM_Sandbox box;
  box.StartAndroid();
  MediaSandbox ms(box.Root());
  CM_KeepingShell shell;
  CM_Set_Shell(&shell);
  const std::string stream = CM_Usb_Content_Home() + "[R101]h264-FrtChg.ts";
  box.Write(stream, std::string(256 * 1024, 's'));
  box.Write(CM_Usb_Content_Home() + "[R102]h264-ResChg.ts", "small\n");
  const std::string emmc = gHomePath + "cross_module_content_v1/";
  const std::string part = gHomePath + ".cross_module_content_v1.part";
  {
    hvqp_test::SmallDisk storage(gHomePath, 64 * 1024);
    if (!storage.Ready()) GTEST_SKIP() << storage.Why();
    box.Console();
    EXPECT_EQ(Init_Content_Path(MODE_EMMC), -1);
    const std::string out = box.Console();
    EXPECT_NE(out.find("ERROR: content was not copied from " + CM_Usb_Content_Home() + " to " + emmc),
              std::string::npos)
        << out;
    EXPECT_FALSE(box.Exists(emmc));
    EXPECT_FALSE(box.Exists(part));
    // The next session, on storage with room for a stream that fits now.
    box.Write(stream, std::string(8 * 1024, 's'));
    CM_Reset_State();
    CM_Set_Shell(&shell);
    EXPECT_EQ(Init_Content_Path(MODE_EMMC), 0);
    const std::string again = box.Console();
    EXPECT_NE(again.find("Copy content from"), std::string::npos) << again;
    EXPECT_EQ(again.find("ERROR"), std::string::npos) << again;
    EXPECT_TRUE(box.Read(emmc + "[R101]h264-FrtChg.ts") == box.Read(stream));  // whole
    EXPECT_EQ(box.Read(emmc + "[R102]h264-ResChg.ts"), "small\n");
    EXPECT_FALSE(box.Exists(part));
    EXPECT_EQ(gContentHome, emmc);
  }
  CM_Set_Shell(nullptr);
}

}  // namespace
