// Golden restore and overwrite, USB mount and network set-up: their exact
// command lists in the sandbox, and the path detector itself.
#include <gtest/gtest.h>

#include "CM_Golden.h"
#include "CM_Sandbox.h"
#include "CM_Settings.h"
#include "CM_TestCaseList.h"
#include "CM_UsbNetwork.h"
#include "TestText.h"

namespace {

// The detector takes a command line and the sandbox root and returns the absolute paths in it that
// lie elsewhere. The other tests lean on it to prove that a recorded command stays inside the
// sandbox.
TEST(CMDetector, FindsPathsOutsideTheRoot) {
  const std::string root = "/tmp/cm_sandbox.ABC";
  EXPECT_EQ(CM_Unmapped_Paths("cp /etc/passwd '" + root + "/x'", root), std::vector<std::string>{"/etc/passwd"});
  // A redirect target counts as a path, while the glob that follows the closing quote still
  // belongs to the mapped path before it.
  EXPECT_EQ(CM_Unmapped_Paths("echo 3 > /proc/x; ls '" + root + "/dev/block/'sd*", root),
            std::vector<std::string>{"/proc/x"});
  EXPECT_EQ(CM_Unmapped_Paths("gst \"playbin3 uri=file:///data/a.ts\"", root), std::vector<std::string>{"/data/a.ts"});
  EXPECT_EQ(CM_Unmapped_Paths("x -pu http://host/cross_module_content_v1/a.ts", root), std::vector<std::string>{});
  // The root has to end at a path boundary. A sibling directory whose name merely begins with the
  // root's text is outside, so a plain prefix comparison would fail here.
  EXPECT_EQ(CM_Unmapped_Paths("ls " + root + "x/evil", root), std::vector<std::string>{root + "x/evil"});
}

class CMGolden : public CMSandboxTest {
 protected:
  // The two lists are built before the recording is cleared and the console read, so the tests see
  // only what the golden functions themselves run and print.
  void SetUp() override {
    box.StartAndroid();
    Init_TestCase_List();
    Init_Module_List();
    box.shell.Clear();
    box.Console();
  }
  std::string H(const std::string& rest) { return box.H(rest); }
  // The line said for each table: the copy itself is the suite's own.
  std::string Copy(const std::string& name) {
    return "cp '" + H("dump_tmp/" + name) + "' '" + H("golden_data/playback/" + name) + "'";
  }
  // Each backup holds its own file name, so a test can tell from the copied content which backup
  // it came from. The target directory is made here too, but no tables are put in it.
  void Backups(const std::vector<std::string>& names) {
    for (const std::string& n : names) box.Write(H("dump_tmp/" + n), "backup of " + n + "\n");
    box.MakeDir(H("golden_data/playback"));
  }
};

// The second overwrite must add its mark to the first one's instead of replacing it, in memory as
// well as in the config file.
TEST_F(CMGolden, OverwriteOneCaseTwiceKeepsBothModules) {
  Backups({"dump-102-h264-ResChg-VDEC.txt", "dump-102-h264-ResChg-Scaler.txt"});
  box.Answer("2\n");
  EXPECT_EQ(Overwrite_Local_Golden(MODULE_VDEC), 0);
  box.Answer("2\n");
  EXPECT_EQ(Overwrite_Local_Golden(MODULE_SCALER), 0);
  // The cp lines are only printed. The shell records nothing, yet the files checked below have
  // arrived.
  EXPECT_TRUE(box.Commands().empty());
  const std::string said = box.Console();
  for (const char* n : {"dump-102-h264-ResChg-VDEC.txt", "dump-102-h264-ResChg-Scaler.txt"}) {
    EXPECT_NE(said.find(Copy(n)), std::string::npos) << said;
    EXPECT_EQ(box.Read(H("golden_data/playback/") + n), std::string("backup of ") + n + "\n");
  }
  // One line per case, twelve in all. Case 2 holds 36 = 4 + 32: 4 is the mark for VDEC and 32 the
  // mark for Scaler, the third and sixth columns of the listing row below.
  EXPECT_EQ(box.Read(H("golden_overwrite.config")), "0\n36\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n");
  // This run is made for its listing, which shows the marks left by the two calls above. Its
  // result is not checked, as most cases have no backup to copy.
  box.Answer("99\n");
  Overwrite_Local_Golden(MODULE_VDEC);
  const std::string listing = box.Console();
  const std::string row2 = "    2. TestCase " + std::string(10, ' ') + "102-h264-ResChg\x1b[1;30m(-      -       VDEC  -    -   Scaler  -       )\x1b[m\n";
  EXPECT_NE(listing.find(row2), std::string::npos) << listing;
  EXPECT_NE(listing.find("   99. All testCase\n\n"), std::string::npos);
  EXPECT_NE(listing.find(CM_Prefix("Overwrite_Local_Golden") + "Please Select[1~12] or [99]: "), std::string::npos);
}

TEST_F(CMGolden, OverwriteAllRecordsOnlyTheCopiesThatSucceeded) {
  Add_User_TestCase("u.ts", 0, "user");
  box.Console();
  // Every backup but case 102's.
  Init_TestCase_List();
  std::vector<std::string> names;
  // Index 0 is no test case; numbering starts at 1, so the index equals the number the user types.
  for (size_t i = 1; i < gTestCaseList.size(); ++i) {
    if (i != 2) names.push_back(gTestCaseList[i].Get_Dump_Backup_Name(MODULE_VDEC));
  }
  Backups(names);
  box.Answer("99\n");
  // One failed copy does not fail the whole run: the result is still 0, and the failure shows only
  // in the message and in the missing mark.
  EXPECT_EQ(Overwrite_Local_Golden(MODULE_VDEC), 0);
  EXPECT_TRUE(box.Commands().empty());
  const std::string said = box.Console();
  // Twelve built-in cases, the added user case and the unused index 0 make 14.
  ASSERT_EQ(gTestCaseList.size(), 14u);
  for (size_t i = 1; i < gTestCaseList.size(); ++i) {
    // The cp line is printed for case 2 as well, although its copy fails.
    EXPECT_NE(said.find(Copy(gTestCaseList[i].Get_Dump_Backup_Name(MODULE_VDEC))), std::string::npos) << i;
    EXPECT_EQ(gTestCaseList[i].overwriteMask, i == 2 ? 0 : 4) << i;
  }
  EXPECT_EQ(hvqp_test::CountOf(said, "not overwritten"), 1u) << said;
  EXPECT_NE(said.find("ERROR! copy failed, golden data of 102-h264-ResChg not overwritten"), std::string::npos) << said;
  EXPECT_EQ(box.Read(H("golden_overwrite.config")), "4\n0\n4\n4\n4\n4\n4\n4\n4\n4\n4\n4\n4\n");
}

TEST_F(CMGolden, UnknownChoiceChangesNothing) {
  // With twelve cases, 13 is the first number past the end and 0 the one just before the start.
  for (const char* answer : {"0\n", "13\n", "x\n", ""}) {
    box.Answer(answer);
    EXPECT_EQ(Overwrite_Local_Golden(MODULE_VDEC), 1) << answer;
  }
  EXPECT_TRUE(box.Commands().empty());
  EXPECT_FALSE(box.Exists(H("golden_overwrite.config")));
  EXPECT_NE(box.Console().find(CM_Prefix("Overwrite_Local_Golden") + "13: Can not recognize your selection!\n"),
            std::string::npos);
}

TEST_F(CMGolden, RestoreUnpacksAndClearsTheMarks) {
  box.Write(H("golden_overwrite.config"), "4\n");
  // Mask and config file are set alike, as after a VDEC overwrite of case 1, so that each can be
  // checked for being kept or cleared.
  gTestCaseList[1].overwriteMask = 4;
  box.shell.FailWhen(" tar ", 2);
  EXPECT_EQ(Restore_Local_Golden(), 1);  // the archive did not unpack: the marks stay
  EXPECT_EQ(gTestCaseList[1].overwriteMask, 4);
  EXPECT_TRUE(box.Exists(H("golden_overwrite.config")));

  // The archiver unpacked nothing (the recording shell runs none): no
  // table is restored, each one there is named, and the marks stay.
  box.shell.Clear();
  box.Write(H("golden_data/playback/dump-101-h264-FrtChg-VDEC.txt"), "overwritten\n");
  box.Console();
  // This shell reports success without unpacking, so a good result from tar is not enough: the
  // restore has to look into the unpacked tree before it drops the marks.
  CM_RecordingShell none(box.Root(), true);
  CM_Set_Shell(&none);
  EXPECT_EQ(Restore_Local_Golden(), 1);
  const std::string said = box.Console();
  EXPECT_NE(said.find("ERROR! " + H("golden_data/playback/dump-101-h264-FrtChg-VDEC.txt") +
                      " not restored, the unpacked tree " + H(".golden_data.part") + "/ holds no table"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("ERROR! golden data not restored whole, overwrite marks kept"), std::string::npos) << said;
  EXPECT_EQ(gTestCaseList[1].overwriteMask, 4);
  EXPECT_EQ(box.Read(H("golden_overwrite.config")), "4\n");

  CM_UnpackingShell ok(box.Root(), "dump-101-h264-FrtChg-VDEC.txt");
  CM_Set_Shell(&ok);
  EXPECT_EQ(Restore_Local_Golden(), 0);
  // The config file goes only after the unpacking. The move from the temporary tree into
  // golden_data is not in the list, so it does not go through the shell.
  EXPECT_EQ(ok.Commands(),
            (std::vector<std::string>{"'" + box.P("/vendor/qvd_rootfs/bin/busybox") + "' tar -zxv -f '" +
                                          box.P("/vendor/corvane/golden_data.tar.gz") + "'",
                                      "rm -f '" + H("golden_overwrite.config") + "'"}));
  EXPECT_EQ(box.Read(H("golden_data/playback/dump-101-h264-FrtChg-VDEC.txt")), "unpacked\n");
  EXPECT_EQ(gTestCaseList[1].overwriteMask, 0);
  EXPECT_FALSE(box.Exists(H("golden_overwrite.config")));
  EXPECT_FALSE(box.Exists(H(".golden_data.part")));
  for (const std::string& c : ok.Commands()) EXPECT_TRUE(CM_Unmapped_Paths(c, box.Root()).empty()) << c;
  // The shell is set by pointer, and the two local shells end with this test, so the sandbox's own
  // shell has to be put back first.
  CM_Set_Shell(&box.shell);
}

class CMUsb : public CMSandboxTest {
 protected:
  void SetUp() override {
    box.MarkAndroid();
    CM_Playback_Init();
    box.Console();
  }
  std::string Q(const char* literal) { return "'" + box.P(literal) + "'"; }
  size_t Count(const std::string& text, const std::string& what) { return hvqp_test::CountOf(text, what); }
};

TEST_F(CMUsb, AlreadyMounted) {
  box.MarkUsbMounted();
  EXPECT_EQ(Mount_USB(), 0);
  // With the stick already mounted, only the caches are dropped: no wait, no mkdir and no mount.
  EXPECT_EQ(box.Commands(), std::vector<std::string>{"echo 3 > " + Q("/proc/sys/vm/drop_caches")});
  EXPECT_EQ(box.clock.sleeps, 0u);
}

TEST_F(CMUsb, DeviceAppearsAtTheThirdTry) {
  // The callback gets the number of the sleep, so the device file turns up during the third one.
  box.clock.onSleep = [&](unsigned n) {
    if (n == 3) box.Write(box.P("/dev/block/sdb"), "");
  };
  EXPECT_EQ(Mount_USB(), 0);
  EXPECT_EQ(box.clock.sleeps, 3u);
  EXPECT_EQ(box.Commands(), (std::vector<std::string>{"echo 3 > " + Q("/proc/sys/vm/drop_caches"),
                                                      "echo 1 > " + Q("/proc/usercalls"), "mkdir " + Q("/tmp/usb"),
                                                      "mount " + Q("/dev/block/sdb") + " " + Q("/tmp/usb")}));
  const std::string text = box.Console();
  const std::string p = CM_Prefix("Mount_USB");
  // Three sleeps but two messages: the line is printed only when the look after a sleep finds
  // nothing, and the third look finds sdb.
  EXPECT_EQ(Count(text, "sleep 1 second, waiting for /dev/block/sda (OR sdb, sdc)...\n"), 2u);
  EXPECT_NE(text.find(p + "echo 1 > /proc/usercalls done, wait 10 seconds for usb(sda, sda1)... \n"), std::string::npos);
  EXPECT_NE(text.find(p + "OK, found /dev/block/sdX\n"), std::string::npos);
  EXPECT_NE(text.find(p + "Mount USB from  \"" + box.P("/dev/block/sdb") + "\" to  \"" + box.P("/tmp/usb") + "\" \n"),
            std::string::npos);
  // A second mount with the mount point present unmounts it first; sda1 wins.
  box.Write(box.P("/dev/block/sda1"), "");
  box.MakeDir(box.P("/tmp/usb"));
  box.shell.Clear();
  box.clock.onSleep = nullptr;
  EXPECT_EQ(Mount_USB(), 0);
  // The first two commands are the same as before. In third place umount now stands where mkdir
  // stood, because the mount point exists; sdb is still present, so choosing sda1 shows the
  // preference.
  EXPECT_EQ(box.Commands()[2], "umount " + Q("/tmp/usb"));
  EXPECT_EQ(box.Commands()[3], "mount " + Q("/dev/block/sda1") + " " + Q("/tmp/usb"));
}

TEST_F(CMUsb, NoDeviceStopsTheTest) {
  EXPECT_EQ(Mount_USB(), -1);
  EXPECT_EQ(box.clock.sleeps, 10u);
  // The glob stays outside the quotes, otherwise the shell would not expand it.
  const std::string ls = "ls " + Q("/dev/block/") + "sd*";
  // Ten tries give only four sd* listings, not one per try. The last command lists the whole block
  // directory for the error text.
  EXPECT_EQ(box.Commands(),
            (std::vector<std::string>{"echo 3 > " + Q("/proc/sys/vm/drop_caches"), "echo 1 > " + Q("/proc/usercalls"), ls,
                                      ls, ls, ls, "ls " + Q("/dev/block")}));
  const std::string text = box.Console();
  EXPECT_EQ(Count(text, "sleep 1 second, waiting for"), 10u);
  EXPECT_EQ(Count(text, "USB block: "), 4u);
  EXPECT_NE(text.find("\x1b[1;31merror! Can not found usb on this device\x1b[0;37m, mount USB skip. Result of \"ls /dev/block:\"\n"),
            std::string::npos);
  EXPECT_NE(text.find(CM_Prefix("Mount_USB") + "\x1b[0;37m\x1b[1;31mSTOP test\n"), std::string::npos);
  // The content source keeps its previous home.
  const std::string before = gContentHome;
  // A failed mount has to reach the caller as -1.
  EXPECT_EQ(Init_Content_Path(MODE_USB), -1);
  EXPECT_EQ(gContentHome, before);
}

TEST_F(CMUsb, OtherBoards) {
  std::remove(box.P("/vendor/manifest.xml").c_str());
  box.Write(box.P("/vendor/corvane/tavuos"), "");
  CM_Playback_Init();
  box.shell.Clear();
  EXPECT_EQ(Mount_USB(), 0);
  EXPECT_EQ(box.Commands(), std::vector<std::string>{"mount -o remount,rw " + Q("/media/ext1:")});
  // The marker files are swapped without another CM_Playback_Init, and still the remount of the
  // previous board must not be issued again.
  std::remove(box.P("/vendor/corvane/tavuos").c_str());
  box.Write(box.P("/home/core.1st"), "");
  box.shell.Clear();
  EXPECT_EQ(Mount_USB(), 0);
  EXPECT_TRUE(box.Commands().empty());
}

TEST(CMNetwork, SetUpDecisions) {
  // The expected rule: no set-up when the marker file exists; otherwise HTTP mode always sets up,
  // and the other modes do so only with a server address other than "-" and a report setting of 2
  // or 3. USB with setting 1 therefore stays without network, while the same row with 2 gets it.
  // The last row is the only one that sets up without the hint.
  const struct {
    bool marker;
    int mode;
    const char* ip;
    int sendTo;
    int round;
    bool network, hints;
  } rows[] = {
      {true, MODE_HTTP, "10.0.0.1", 3, 0, false, false},  {false, MODE_USB, "-", 3, 0, false, false},
      {false, MODE_USB, "10.0.0.1", 1, 0, false, false},  {false, MODE_USB, "10.0.0.1", 2, 0, true, true},
      {false, MODE_EMMC, "10.0.0.1", 3, 2, true, true},   {false, MODE_EMMC, "-", 2, 0, false, false},
      {false, MODE_HTTP, "-", 1, 0, true, true},          {false, MODE_HTTP, "10.0.0.1", 0, 3, true, false},
  };
  for (const auto& r : rows) {
    // Every row gets a fresh sandbox, so the marker touched by one row cannot make the next one
    // skip its set-up.
    CM_Sandbox b(true);
    b.StartAndroid();
    if (r.marker) b.Write(b.P("/tmp/cross_module/isPcbIpSetuped.cfg"), "");
    gUsbHttpMode = r.mode;
    gTftpServerIp = r.ip;
    gRoundNo = r.round;
    b.Write(b.P("/data/cross_module/config/report_send_to_USB_TFTP.config"), std::to_string(r.sendTo) + "\n");
    b.Console();
    EXPECT_EQ(Setup_PCB_IP(), 0);
    auto q = [&](const char* l) { return "'" + b.P(l) + "'"; };
    std::vector<std::string> expect;
    if (r.network) {
      expect = {"mount -o rw,remount " + q("/system"),
                "ifconfig eth0 up; " + q("/vendor/qvd_rootfs/bin/busybox") + " udhcpc -s " + q("/vendor/corvane/udhcpc.script") +
                    "; route",
                "mkdir " + q("/tmp/cross_module/") + "; touch " + q("/tmp/cross_module/isPcbIpSetuped.cfg")};
    }
    // The recording is not cleared after StartAndroid, so rows without network also require that
    // starting leaves no command behind.
    EXPECT_EQ(b.Commands(), expect) << "mode " << r.mode << " ip " << r.ip << " to " << r.sendTo;
    // An existing marker counts as ready too, without any command being run.
    EXPECT_EQ(gPcbIpReady, (r.marker || r.network) ? 1 : 0);
    EXPECT_EQ(b.Console().find("Hint: if stop in \"Sending discover...\" so long time") != std::string::npos, r.hints);
    if (r.network) {
      EXPECT_TRUE(b.Exists(b.P("/tmp/cross_module/isPcbIpSetuped.cfg")));  // the emulated touch
    }
    b.ExpectAllPathsMapped();
  }
}

}  // namespace
