// The menu items with scripted answers in the sandbox's recording shell, the
// two modules' rows and their creation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "CMAutoTest.h"
#include "CM_DataModel.h"
#include "CM_Playback.h"
#include "CM_Sandbox.h"
#include "CM_Settings.h"
#include "CM_TestCaseList.h"
#include "CMplaybackModule.h"
#include "CMplaybackTestCase.h"
#include "TestText.h"

namespace {

using hvqp_test::CountOf;

using T = CMplaybackTestCase;
using Item = int (*)(char*);
namespace fs = std::filesystem;

// Plain substring search with no pattern characters, so color codes and brackets in the part are
// matched literally. An empty part is found in any text.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The result holds no color codes and no line breaks, because the item prints those around it. It
// ends in the blank after START, so it is meant for Has and CountOf and not for comparing a whole
// line.
std::string Banner(const char* op) { return std::string("[CrossModule][Executing item: ") + op + "] START "; }
// Only puts quotes around the path and escapes nothing, so it gives the expected command text for
// paths that hold no single quote themselves.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Looks for the part inside each recorded command and is true at the first match. The begin and
// end iterators come from two calls, which works only while Commands() hands out the same
// container both times.
bool Ran(const CM_Sandbox& box, const std::string& part) {
  return std::any_of(box.Commands().begin(), box.Commands().end(),
                     [&](const std::string& c) { return Has(c, part); });
}

// For tests that build their own sandbox. The answers are queued and the command record is cleared
// before the item runs, so a later look at Commands() sees this run alone. The console is not
// emptied here; a caller that wants only the item's text reads it beforehand. The item gets a
// zeroed scratch buffer that is gone when the call returns.
int RunItem(CM_Sandbox& box, Item item, const std::string& answers) {
  box.Answer(answers);
  box.shell.Clear();
  char scratch[300] = {};
  return item(scratch);
}

// Each test gets its own box, started as an Android board. Several Run calls in one test share
// that box, so settings, files and globals left by one run are what the next run finds.
class CMMenuItems : public CMSandboxTest {
 protected:
  void SetUp() override { box.StartAndroid(); }
  // Takes the same steps as RunItem on the fixture's box. Clearing the record first is what lets a
  // test compare Commands() with a complete list after each run.
  int Run(Item item, const std::string& answers) {
    box.Answer(answers);
    box.shell.Clear();
    char scratch[300] = {};
    return item(scratch);
  }
  // The leading :: is needed: inside the class this member hides the free function of the same
  // name, and an unqualified call with two arguments would not compile.
  bool Ran(const std::string& part) const { return ::Ran(box, part); }
};

// One answer to one item: the result, a text the console must show and the
// setting read back afterwards.
struct Answer {
  const char* name;
  Item item;
  const char* input;
  // What the item returns, which is separate from whether it took the answer: most setting items
  // in the table return 0 for a refused answer too.
  int result;
  const char* shows;
  // Called after the item has run, so it reads the setting as the item left it and not as it was
  // when the table was built.
  std::function<int()> readBack;
  int expected;
};

TEST(CMMenuItemTable, SettingsItemsTakeValidAnswersAndRefuseOthers) {
  // Rows pair an accepted answer with a refused one. The setting items report a refusal only by
  // their text and return 0, while the golden item returns 1. "1abc" counts as 1, so trailing
  // letters are tolerated there. The golden item wants the case number: 101 is taken, the list
  // position 1 is refused and leaves 101 selected.
  const std::vector<Answer> table = {
      {"level 1", T::CMplaybackTest_Config_Debug_Level, "1", 0, "Current level: 1", [] { return gDebugLevel; }, 1},
      {"level 5", T::CMplaybackTest_Config_Debug_Level, "5", 0, "Can not recognize your selection!",
       [] { return gDebugLevel; }, 0},
      {"send to TFTP", T::CMplayback_Config_Report_Send_To, "2", 0, "Your Choose:Send to TFTP only",
       [] { return Get_Report_Send_To(); }, 2},
      {"send to 4", T::CMplayback_Config_Report_Send_To, "4", 0, "\x1b[0;32;31mCan not recognize your selection!",
       [] { return Get_Report_Send_To(); }, 3},
      {"dump auto 1", T::CMplayback_Config_Auto_Send_DumpData, "1", 0, "Set setting (1)",
       [] { return Get_Auto_Send_DumpData(); }, 1},
      {"dump auto 2", T::CMplayback_Config_Auto_Send_DumpData, "2", 0, "Can not recognize your selection!",
       [] { return Get_Auto_Send_DumpData(); }, 0},
      {"freerun 1", T::CMplaybackTest_Config_Freerun, "1", 0, "Current setting: FreeRun",
       [] { return Get_FreeRun_Mode(); }, 1},
      {"freerun 1abc", T::CMplaybackTest_Config_Freerun, "1abc", 0, "Current setting: FreeRun",
       [] { return Get_FreeRun_Mode(); }, 1},
      {"pass report 1", T::CMplaybackTest_Config_SendPassReport, "1", 0, "Current setting: [1] Send Pass Report",
       [] { return Get_SendPassReport(); }, 1},
      {"pass report 0", T::CMplaybackTest_Config_SendPassReport, "0", 0, "Current setting: [0] Dont Send Pass Report",
       [] { return Get_SendPassReport(); }, 0},
      {"content HTTP", T::CMplaybackTest_Switch_Usb_Http, "3", 0, "Current setting: USB,  testing file home= ",
       [] { return Get_USB_HTTP_Mode(); }, 3},
      {"content 9", T::CMplaybackTest_Switch_Usb_Http, "9", 0, "Can not recognize your selection!",
       [] { return Get_USB_HTTP_Mode(); }, 1},
      {"golden 101", T::CMplaybackTest_SetTestCaseGolden, "101", 0, "    101", [] { return gCurrentTestCase; }, 101},
      {"golden position 1", T::CMplaybackTest_SetTestCaseGolden, "1", 1, "Can not recognize your selection!",
       [] { return gCurrentTestCase; }, 101},
      {"golden at end of input", T::CMplaybackTest_SetTestCaseGolden, "", 1, "Can not recognize your selection!",
       [] { return gCurrentTestCase; }, 101},
  };
  for (const Answer& a : table) {
    CM_Sandbox box(true);  // a fresh board per row: settings live in files
    box.StartAndroid();
    EXPECT_EQ(RunItem(box, a.item, a.input), a.result) << a.name;
    // Reading the console also empties it, so the text is kept in a local for both the check and
    // the failure message.
    const std::string out = box.Console();
    EXPECT_TRUE(Has(out, a.shows)) << a.name << "\n" << out;
    EXPECT_EQ(a.readBack(), a.expected) << a.name;
  }
}

TEST_F(CMMenuItems, EveryItemStartsWithItsBanner) {
  Run(T::CMplaybackTest_Config_Debug_Level, "0");
  // rfind with start position 0 can match only at the very beginning, so a result of 0 means the
  // output starts with this text. Anything printed ahead of the banner would give npos.
  EXPECT_EQ(box.Console().rfind(
                "\n\x1b[1;33m[CrossModule][Executing item: CMplaybackTest_Config_Debug_Level] START \x1b[0;37m\n"
                "\x1b[1;33m[CrossModule][CMplaybackTest_Config_Debug_Level] \x1b[0;37mCurrent level: 0 (off)\n",
                0),
            0u);
}

TEST_F(CMMenuItems, GoldenOverwriteOffersTheSevenModules) {
  const struct {
    const char* input;
    int result;
  } rows[] = {{"8", 1}, {"0", 1}, {"99", 0}, {"x", 1}};
  // 8 is one above the last choice, 0 is below the first and x is no number: all three are refused
  // with 1. 99 is the way out and returns 0.
  for (const auto& r : rows) {
    EXPECT_EQ(Run(T::CMplaybackTest_Overwrite_Local_Golden, r.input), r.result) << r.input;
    const std::string out = box.Console();
    EXPECT_TRUE(Has(out, "Please Select[1~7] or [99]: ")) << out;
    // Compared as an equality so that it works both ways: the refusal text must appear with result
    // 1 and must be absent when 99 leaves.
    EXPECT_EQ(Has(out, "Can not recognize your selection!"), r.result == 1) << r.input;
  }
}

TEST_F(CMMenuItems, StartTestRefusesOnePastTheListAndAddsAUserCase) {
  Init_TestCase_List();
  // Positions count from 0, so the list size is the first one past the end: with N entries the
  // last valid position is N-1.
  const std::string past = std::to_string(gTestCaseList.size());
  EXPECT_EQ(Run(T::CMplaybackTest_StartTestCase, past), 1);
  EXPECT_TRUE(Has(box.Console(), "Can not recognize your selection!"));

  // Added, listed at once; then an invalid choice leaves.
  EXPECT_EQ(Run(T::CMplaybackTest_StartTestCase, "100\nmy.ts\n0\nmycase\n0"), 1);
  // The answers were used in this order: 100 to add a case, the file name, 0, the case name, and a
  // last 0 that is the invalid choice. That last answer is why the run returned 1 although the
  // case was added.
  std::string out = box.Console();
  EXPECT_TRUE(Has(out, "TestCase 900")) << out;
  // The content directory is listed through the shell, with its path in quotes.
  EXPECT_TRUE(Ran("ls -la '" + gContentHome + "'"));

  // Names that would leave the directory or break a line are refused.
}

TEST(CMMenuItemTable, StartTestRefusesUserNamesThatLeaveTheDirectory) {
  // The answers cover a file name that climbs out with "../", a case name with a slash, one with a
  // control character and one that is very long. The z after \x01 matters: a hex digit in that
  // place would be read as part of the escape and give another character.
  for (const char* bad : {"100\n../x.ts\n0\nc\n0", "100\nx.ts\n0\na/b\n0", "100\nx.ts\n0\na\x01z\n0",
                          "100\nx.ts\n0\naaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n0"}) {
    // A new box for each bad name, so a case added by one row could not show up in the listing of
    // the next.
    CM_Sandbox box(true);
    box.StartAndroid();
    EXPECT_EQ(RunItem(box, T::CMplaybackTest_StartTestCase, bad), 1);
    std::string out;
    out = box.Console();
    EXPECT_TRUE(Has(out, "ERROR: a file or case name")) << bad;
    // The error text alone would not prove the refusal; the user case must also be absent from the
    // list printed afterwards.
    EXPECT_FALSE(Has(out, "TestCase 900")) << bad;
  }
}

TEST_F(CMMenuItems, StartTestDoesNotVerifyWhenThePlaybackCannotRun) {
  // The content file is missing: the run fails before the player.
  gTftpServerIp = "-";
  EXPECT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 1);
  const std::string out = box.Console();
  EXPECT_TRUE(Has(out, "ERROR: content not exist")) << out;
  // Searches for the bare name and not the full banner, so any mention of the verification in the
  // output fails the test.
  EXPECT_FALSE(Has(out, "CMplayback_Verify_All")) << out;
}

TEST_F(CMMenuItems, EnableAndroidReachesTheStubsOnly) {
  EXPECT_EQ(Run(T::CMplaybackTest_Enable_Android, "1"), 0);
  EXPECT_TRUE(Has(box.Console(), "Current Status:Enabled"));
  // The whole list is compared, so order counts: the marker file is made first, and sync writes it
  // out before the reboot.
  EXPECT_EQ(box.Commands(), (std::vector<std::string>{"touch '" + box.P("/data/noAndroidMode") + "'", "sync", "reboot"}));
  EXPECT_EQ(Run(T::CMplaybackTest_Enable_Android, "0"), 0);
  EXPECT_TRUE(Has(box.Console(), "Current Status:Disabled"));
  // Run cleared the record, so the three commands of the first answer are gone from it. Switching
  // back removes the marker and writes the osd_pattern setting, and it does not reboot.
  EXPECT_EQ(box.Commands(), (std::vector<std::string>{"rm '" + box.P("/data/noAndroidMode") + "'", "sync",
                                                      "echo osd_pattern=0 0 0xf > '" + box.P("/proc/qvdgdma/dbg") + "'"}));
  // An answer that is neither 0 nor 1 also returns 0, so the empty command list is what shows that
  // nothing was changed.
  EXPECT_EQ(Run(T::CMplaybackTest_Enable_Android, "7"), 0);
  EXPECT_TRUE(box.Commands().empty());
}

TEST_F(CMMenuItems, EnvInitOnAndroidUnpacksAndReboots) {
  // H ends in a slash and R does not, which is why file names follow H directly while paths on R
  // begin with their own slash.
  const std::string H = gHomePath, R = box.Root();
  // The second argument is the result given to commands that contain the text. With 0 here the
  // golden archive counts as unpacked and the set-up goes on.
  box.shell.FailWhen("golden_data.tar.gz", 0);
  // The home exists already: asked first.
  EXPECT_EQ(Run(T::CMplaybackTest_Env_Init, "2"), 0);
  EXPECT_TRUE(Has(box.Console(), "Exit this item"));
  EXPECT_TRUE(box.Commands().empty());
  // Answer 2 is a regular way out and returns 0, while an unreadable answer returns 1. Neither may
  // have run a command by then.
  EXPECT_EQ(Run(T::CMplaybackTest_Env_Init, "x"), 1);
  EXPECT_TRUE(box.Commands().empty());

  EXPECT_EQ(Run(T::CMplaybackTest_Env_Init, "1"), 0);
  // A reference into the box's record, valid for the checks below because no other item runs in
  // this test. The size is asserted first, since the indexed reads need those entries to exist.
  const std::vector<std::string>& c = box.Commands();
  ASSERT_GE(c.size(), 14u);
  // The home path without its final slash: a home of ".../cross_module/" is created as
  // ".../cross_module". It has to come first, because the config directory is made inside it.
  EXPECT_EQ(c[0], "mkdir '" + H.substr(0, H.size() - 1) + "'");
  EXPECT_EQ(c[1], "mkdir '" + H + "config'");
  EXPECT_EQ(c[2], "mkdir -p '" + gReportPath + "'");
  // The closing commands, matched to the letter, including the tab that ends the second ln. In the
  // first cp the star stands outside the quotes, since a quoted star would not be expanded by the
  // shell.
  const std::vector<std::string> tail = {
      "mount -o rw,remount '" + R + "/'",
      "mount -o rw,remount '" + R + "/system'",
      "mount -o rw,remount '" + R + "/vendor'",
      "'" + R + "/vendor/qvd_rootfs/bin/busybox' tar -jx -f '" + R + "/vendor/corvane/gst_root.tar.bz2' -C '" + H + "'",
      "cp '" + H + "gst_root/usr/lib/'* '" + R + "/usr/lib/'",
      "ln -sv '" + R + "/data/cross_module/gst_root/usr/lib' '" + R + "/usr'",
      "mkdir '" + R + "/usr/share'",
      "ln -sv '" + R + "/data/cross_module/gst_root/usr/share/alsa/' '" + R + "/usr/share'\t",
      "touch '" + R + "/data/noAndroidMode'",
      "chmod 755 '" + R + "/vendor/corvane/udhcpc.script'",
      "cp '" + R + "/vendor/corvane/gstomx.conf' '" + H + "gst_root/usr/etc/xdg/gstomx.conf'",
      "sync",
      "reboot"};
  // Without this guard a shorter record would make c.end() - tail.size() point before the
  // beginning. Counting from the end leaves the commands between the first three and this tail
  // open.
  ASSERT_GE(c.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(c.end() - tail.size(), c.end()), tail);
}

TEST(CMMenuItemTable, EnvInitOnTervixUnpacksNothing) {
  CM_Sandbox box(true);
  // The marker file has to exist before CM_Playback_Init, which is where the kind of board is
  // found out.
  box.Write(box.P("/home/core.1st"), "");
  CM_Playback_Init();
  // Throws away what the initialization printed, so the text checked below comes from the item.
  box.Console();
  EXPECT_EQ(RunItem(box, T::CMplaybackTest_Env_Init, "1"), 0);
  EXPECT_TRUE(Has(box.Console(), "Tervix CrossModule Init Process"));
  EXPECT_TRUE(Ran(box, "touch '" + box.P("/home/cross_module/hvqpMode") + "'"));
  EXPECT_FALSE(Ran(box, "tar -jx"));
  // The reboot must be the last command, as whatever followed it might not be carried out on a
  // board.
  EXPECT_EQ(box.Commands().back(), "reboot");
}

TEST_F(CMMenuItems, VerifyOneModuleRefusesAPositionPastTheList) {
  // Seven modules are offered, so 8 is the first position past them. The 3 further down is a valid
  // position and fails for another reason.
  EXPECT_EQ(Run(T::CMplayback_Verify_One_Module, "8"), 1);
  EXPECT_TRUE(Has(box.Console(), "Please Select[1~7]: "));
  // A module without dump files cannot be verified.
  EXPECT_EQ(Run(T::CMplayback_Verify_One_Module, "3"), 1);
}

// The address item: the address held, or the stored one when none is held,
// is shown; the answer replaces it unless input ends first. It runs nothing.
TEST(CMMenuItemTable, TftpAddressItemShowsAsksAndStores) {
  const struct {
    const char* name;
    const char* stored;  // the address file before, null: none
    const char* input;
    const char* shown;
    const char* after;
    const char* fileAfter;  // null: no file
    size_t prompts;
    // Where reports go afterwards. Clearing the address with "-" changes this to USB only; the
    // other rows keep both targets.
    int sendTo;
  } rows[] = {
      {"new address", nullptr, "10.1.2.3", "NULL", "10.1.2.3", "10.1.2.3\n", 1, SEND_REPORT_BOTH},
      {"stored, end of input", "10.9.8.7\n", "", "10.9.8.7", "10.9.8.7", "10.9.8.7\n", 1, SEND_REPORT_BOTH},
      {"stored word of another form", "10.9.8.7;reboot\n", "", "NULL", "NULL", "10.9.8.7;reboot\n", 1,
       SEND_REPORT_BOTH},
      {"refused answers", nullptr, "300.1.1.1\n1.2.3\n10.0.0.2", "NULL", "10.0.0.2", "10.0.0.2\n", 3, SEND_REPORT_BOTH},
      {"dash clears", "10.9.8.7\n", "-", "10.9.8.7", "-", "-\n", 1, SEND_REPORT_USB},
  };
  for (const auto& r : rows) {
    CM_Sandbox box(true);
    box.StartAndroid();
    // Written after the board has started, with no address held in memory yet, so the address
    // shown has to come from the item reading this file.
    if (r.stored) box.Write(box.H("config/tftp_ip.cfg"), r.stored);
    EXPECT_EQ(RunItem(box, T::CMplaybackTest_Config_TFTP_IP, r.input), 0) << r.name;
    const std::string out = box.Console();
    const std::string p = CM_Prefix("CMplaybackTest_Config_TFTP_IP");
    EXPECT_TRUE(Has(out, Banner("CMplaybackTest_Config_TFTP_IP"))) << r.name;
    EXPECT_TRUE(Has(out, p + "Current TFTP Server IP is \x1b[1;36m" + r.shown + "\x1b[m\n")) << r.name << "\n" << out;
    EXPECT_EQ(CountOf(out, "Please enter your TFTP Server IP\x1b[1;30m(Just input \"-\" to skip/clean setting)\x1b[m:"),
              r.prompts)
        << r.name;
    EXPECT_EQ(gTftpServerIp, r.after) << r.name;
    // Read gives the text "<missing>" for a file that does not exist, so one comparison covers
    // both the content and the absence of the file.
    EXPECT_EQ(box.Read(box.H("config/tftp_ip.cfg")), r.fileAfter ? r.fileAfter : "<missing>") << r.name;
    EXPECT_EQ(Get_Report_Send_To(), r.sendTo) << r.name;
    EXPECT_TRUE(box.Commands().empty()) << r.name;
  }
}

TEST_F(CMMenuItems, GoldenRestoreUnpacksClearsTheMarksAndFailsWhenTheArchiveDoesNotUnpack) {
  Init_TestCase_List();
  // Unpacked in a directory of its own, entered by the suite.
  const std::string tar = Quoted(box.P("/vendor/qvd_rootfs/bin/busybox")) + " tar -zxv -f " +
                          Quoted(box.P("/vendor/corvane/golden_data.tar.gz"));
  // The overwrite mark is set in memory here and on disk in the next line, because a restore has
  // to clear both.
  gTestCaseList[2].overwriteMask = MODULE_VDEC;
  box.Write(box.H("golden_overwrite.config"), "0\n4\n");
  // Stands in for the archiver: a run of the tar command leaves the named dump file behind, which
  // is checked further down.
  CM_UnpackingShell unpacking(box.Root(), "dump-102-h264-ResChg-VDEC.txt");
  CM_Set_Shell(&unpacking);
  EXPECT_EQ(Run(T::CMplaybackTest_Restore_Local_Golden, ""), 0);
  // The box's own shell is put back before anything else runs. The first run's commands are
  // therefore in the record of unpacking and not in box.Commands().
  CM_Set_Shell(&box.shell);
  EXPECT_TRUE(Has(box.Console(), Banner("CMplaybackTest_Restore_Local_Golden")));
  // The mark file is removed only after the archive was unpacked. The other order would lose the
  // marks if unpacking failed.
  EXPECT_EQ(unpacking.Commands(),
            (std::vector<std::string>{tar, "rm -f " + Quoted(box.H("golden_overwrite.config"))}));
  EXPECT_EQ(box.Read(box.H("golden_data/playback/dump-102-h264-ResChg-VDEC.txt")), "unpacked\n");
  EXPECT_EQ(gTestCaseList[2].overwriteMask, 0);
  EXPECT_FALSE(box.Exists(box.H("golden_overwrite.config")));
  // Every command of the restore must keep its paths inside the sandbox root.
  for (const std::string& c : unpacking.Commands()) EXPECT_TRUE(CM_Unmapped_Paths(c, box.Root()).empty()) << c;

  // The archive does not unpack: the replaced tables are still in place, so
  // their marks stay, and the item fails.
  gTestCaseList[2].overwriteMask = MODULE_VDEC;
  box.Write(box.H("golden_overwrite.config"), "0\n4\n");
  // The scripted result 2 comes back in the error text as "(2)", which shows that the item reports
  // the archiver's own result.
  box.shell.FailWhen(" tar -zxv ", 2);
  EXPECT_EQ(Run(T::CMplaybackTest_Restore_Local_Golden, ""), 1);
  EXPECT_TRUE(Has(box.Console(), "ERROR! untar golden data failed (2), overwrite marks kept"));
  // The record stops at the tar command: no rm of the mark file may follow a failed unpacking.
  EXPECT_EQ(box.Commands(), std::vector<std::string>{tar});
  EXPECT_EQ(gTestCaseList[2].overwriteMask, MODULE_VDEC);
  EXPECT_EQ(box.Read(box.H("golden_overwrite.config")), "0\n4\n");
}

// The USB item on each kind of board; without a stick it fails.
TEST(CMMenuItemTable, MountUsbItemMountsTheStickAndFailsWithoutOne) {
  enum Board { kAndroid, kTavu, kTervix };
  const struct {
    const char* name;
    Board board;
    bool mounted;
    // The number of the sleep call during which the device file appears. With 2, the first wait
    // passes without a stick and the second one finds it.
    unsigned deviceAtSleep;  // 0: none appears
    int result;
  } rows[] = {
      {"already mounted", kAndroid, true, 0, 0}, {"stick at the second second", kAndroid, false, 2, 0},
      {"no stick", kAndroid, false, 0, 1},       {"tavu", kTavu, false, 0, 0},
      {"tervix", kTervix, false, 0, 0},
  };
  for (const auto& r : rows) {
    CM_Sandbox box(true);
    // The directory and the board's marker files are laid out before CM_Playback_Init, because the
    // initialization decides from them which board this is.
    box.MakeDir(box.P("/tmp/cross_module"));
    if (r.board == kAndroid) box.MarkAndroid();
    if (r.board == kTavu) box.Write(box.P("/vendor/corvane/tavuos"), "");
    if (r.board == kTervix) box.Write(box.P("/home/core.1st"), "");
    CM_Playback_Init();
    if (r.mounted) box.MarkUsbMounted();
    // The clock calls this at each sleep, so the stick can appear in the middle of the item's wait
    // without real time passing. The references to box and r are good for as long as this loop
    // pass lasts.
    box.clock.onSleep = [&](unsigned n) {
      if (n == r.deviceAtSleep) box.Write(box.P("/dev/block/sda"), "");
    };
    box.Console();
    EXPECT_EQ(RunItem(box, T::CMplaybackTest_Mount_USB, ""), r.result) << r.name;
    const std::string out = box.Console();
    EXPECT_TRUE(Has(out, Banner("CMplaybackTest_Mount_USB"))) << r.name;
    const std::string drop = "echo 3 > " + Quoted(box.P("/proc/sys/vm/drop_caches"));
    const std::string scan = "echo 1 > " + Quoted(box.P("/proc/usercalls"));
    // Stays empty for the tervix row, which means that board must run no command at all and still
    // succeed.
    std::vector<std::string> want;
    if (r.board == kTavu) want = {"mount -o remount,rw " + Quoted(box.P("/media/ext1:"))};
    if (r.board == kAndroid && r.mounted) want = {drop};
    // Replaces the list completely: the caches are dropped, the rescan is triggered, and the stick
    // is mounted on a directory made just before.
    if (r.deviceAtSleep != 0) {
      want = {drop, scan, "mkdir " + Quoted(box.P("/tmp/usb")),
              "mount " + Quoted(box.P("/dev/block/sda")) + " " + Quoted(box.P("/tmp/usb"))};
    }
    // Without a stick only the first and the last command are compared, so the test does not
    // depend on how often the item looks again. The size is asserted first because front() and
    // back() need a filled list.
    if (r.result == 1) {
      ASSERT_GE(box.Commands().size(), 2u) << r.name;
      EXPECT_EQ(box.Commands().front(), drop);
      EXPECT_EQ(box.Commands().back(), "ls " + Quoted(box.P("/dev/block")));
      EXPECT_TRUE(Has(out, "STOP test")) << out;
      EXPECT_FALSE(Ran(box, "mount "));
    } else {
      EXPECT_EQ(box.Commands(), want) << r.name;
    }
    box.ExpectAllPathsMapped();
  }
}

// The network item forgets this boot's set-up and sets up again: the
// address is asked when none is held; "-" (no server) needs no network.
TEST(CMMenuItemTable, NetworkItemSetsUpAgainAfterAnEarlierSetUp) {
  const struct {
    const char* name;
    bool marker;       // set up earlier in this boot
    const char* held;  // address in memory
    const char* input;
    // Whether the network must be brought up. Only the "-" row says no; a plain end of input
    // leaves "NULL" as the address and still sets it up.
    bool network;
    size_t prompts;
    const char* after;
  } rows[] = {
      {"set up earlier", true, "10.1.2.3", "", true, 0, "10.1.2.3"},
      {"address asked", false, "NULL", "10.1.2.3", true, 1, "10.1.2.3"},
      {"no server", true, "NULL", "-", false, 1, "-"},
      // Nothing answered: no "-" in the address, reports go to TFTP as well.
      {"end of input", false, "NULL", "", true, 1, "NULL"},
  };
  for (const auto& r : rows) {
    CM_Sandbox box(true);
    box.StartAndroid();
    const std::string marker = box.P("/tmp/cross_module/isPcbIpSetuped.cfg");
    if (r.marker) box.Write(marker, "");
    // The flag in memory is made to agree with the marker file, as it would after a real set-up
    // earlier in this boot. The item has to forget both, or it would take the board as ready.
    gPcbIpReady = r.marker ? 1 : 0;
    gTftpServerIp = r.held;
    EXPECT_EQ(RunItem(box, T::CMplaybackTest_Setup_PCB_IP, r.input), 0) << r.name;
    const std::string out = box.Console();
    EXPECT_TRUE(Has(out, Banner("CMplaybackTest_Setup_PCB_IP"))) << r.name;
    EXPECT_EQ(CountOf(out, "Please enter your TFTP Server IP"), r.prompts) << r.name;
    // The first look at the content source of the process checks the stick.
    std::vector<std::string> want = {"rm " + Quoted(marker), "echo 3 > " + Quoted(box.P("/proc/sys/vm/drop_caches"))};
    if (r.network) {
      want.push_back("mount -o rw,remount " + Quoted(box.P("/system")));
      // One single command string: interface up, address request and route display are joined by
      // semicolons and therefore recorded as one entry.
      want.push_back("ifconfig eth0 up; " + Quoted(box.P("/vendor/qvd_rootfs/bin/busybox")) + " udhcpc -s " +
                     Quoted(box.P("/vendor/corvane/udhcpc.script")) + "; route");
      want.push_back("mkdir " + Quoted(box.P("/tmp/cross_module/")) + "; touch " + Quoted(marker));
    }
    EXPECT_EQ(box.Commands(), want) << r.name;
    EXPECT_EQ(gTftpServerIp, r.after) << r.name;
    // Set again only when the network was brought up. In the "-" row the flag started at 1 and
    // must end at 0.
    EXPECT_EQ(gPcbIpReady, r.network ? 1 : 0) << r.name;
    EXPECT_EQ(box.Exists(marker), r.network) << r.name;  // the emulated rm and touch
    box.ExpectAllPathsMapped();
  }
}

// The package item as the first item of a process: every dump of the last
// run goes in, the case report does not; a package that was not made fails
// the item and leaves nothing behind.
TEST_F(CMMenuItems, PackageItemHoldsEveryDumpAndNoReport) {
  // Takes the stamp from the sandbox clock, so it is predictable; the names below are built on
  // 0203_040506.
  Set_Test_Timestamp();
  Set_Report_Send_To(SEND_REPORT_TFTP);
  gTftpServerIp = "10.1.2.3";
  // W is the work directory named after the stamp, and pkg is the archive's name. Both must be
  // gone from the home at the end, whether the package was made or not.
  const std::string H = gHomePath, S = "0203_040506", W = H + S + "/", pkg = S + "-[Playback]-101.tgz";
  const char* modules[] = {"OMXIN", "OMXOUT", "VDEC", "DVO", "VO", "Scaler", "Audio"};
  // Each dump holds its module's name and lies where the last run's backups are kept, not at the
  // live dump paths.
  for (const char* m : modules) box.Write(gDumpTmpPath + "dump-101-h264-FrtChg-" + m + ".txt", m);
  box.Write(gReportPath + S + "-[Playback]-101-[Report]-PASS.txt", "report\n");
  // What the archiver finds where it runs: the work directory, entered.
  struct Listing : CM_Shell {
    // Commands are passed on to the box's shell, so its record and its scripted failures keep
    // working while this one is in place.
    CM_Shell& next;
    std::vector<std::string> seen;
    explicit Listing(CM_Shell& n) : next(n) {}
    int Run(const std::string& command) override {
      // The archiver is told to pack ".", so listing the current directory at this moment shows
      // exactly what it would pack. Looking later would be no use, since the work directory is
      // removed again.
      if (command.rfind("tar -zcf - . >&", 0) == 0) {
        for (const auto& e : fs::directory_iterator(".")) seen.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so both lists are sorted before they are
        // compared.
        std::sort(seen.begin(), seen.end());
      }
      return next.Run(command);
    }
  } listing(box.shell);
  CM_Set_Shell(&listing);
  EXPECT_EQ(Run(T::CMplaybackTest_Package_AllInOne, ""), 0);
  std::string out = box.Console();
  EXPECT_TRUE(Has(out, Banner("CMplaybackTest_Package_AllInOne")));
  EXPECT_TRUE(Has(out, "Pacakge All in One tar file and send to USB/TFTP..."));
  std::vector<std::string> want;
  // Inside the package the dumps carry the stamp in front of their own names. Seven files are
  // expected, and the report written above must not be among them.
  for (const char* m : modules) want.push_back(S + "-dump-101-h264-FrtChg-" + m + ".txt");
  // No firmware logs here: the package says what it lacks.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(listing.seen, want);
  EXPECT_TRUE(Has(out, "ERROR: package " + pkg + " lacks kvx_logfile.log, kvx_acpu1.log, kvx_acpu2.log, "
                       "kvx_vcpu1.log, kvx_vcpu2.log")) << out;
  for (const std::string& c : box.Commands()) EXPECT_FALSE(Has(c, "[Report]")) << c;
  // Sent from the session's own copy, once the home is let go.
  EXPECT_TRUE(Ran(Quoted(box.P("/vendor/qvd_rootfs/usr/bin/tftp")) + " -p -l " + Quoted(pkg) + " '10.1.2.3'"));
  EXPECT_FALSE(box.Exists(W));
  EXPECT_FALSE(box.Exists(H + pkg));

  // From here on the archiver fails. Run clears the record first, so the check for tftp below
  // cannot be met by the upload of the first run.
  box.shell.FailWhen("tar -zcf", 2);
  EXPECT_EQ(Run(T::CMplaybackTest_Package_AllInOne, ""), 1);
  out = box.Console();
  EXPECT_TRUE(Has(out, "ERROR: package " + pkg + " was not made")) << out;
  EXPECT_FALSE(Ran("tftp"));
  EXPECT_FALSE(box.Exists(W));
  EXPECT_FALSE(box.Exists(H + pkg));
  // The archive is built under a hidden .part name, and a failed attempt has to remove that as
  // well.
  EXPECT_FALSE(box.Exists(H + "." + pkg + ".part"));
  // Listing is a local object, so the box's shell must be set again before the test ends, or the
  // suite would keep a pointer to a destroyed shell.
  CM_Set_Shell(&box.shell);
}

// The dump item as the first item of a process: the last run's dumps are
// backed up before they are sent; the address is asked once. Without an
// address nothing is put and each dump says so.
TEST_F(CMMenuItems, SendDumpItemBacksUpTheLastRunsDumpsAndSendsThem) {
  Set_Report_Send_To(SEND_REPORT_TFTP);
  const char* modules[] = {"OMXIN", "OMXOUT", "VDEC", "DVO", "VO", "Scaler", "Audio"};
  // The module names follow the order of gDumpFilePath. Each file says which module it belongs to,
  // so two swapped backups would show in the contents.
  for (int k = 0; k < 7; ++k) box.Write(gDumpFilePath[k], std::string("live ") + modules[k] + "\n");
  EXPECT_EQ(Run(T::CMplayback_Send_Dump_To_TFTP, "10.1.2.3"), 0);
  std::string out = box.Console();
  EXPECT_TRUE(Has(out, Banner("CMplayback_Send_Dump_To_TFTP")));
  EXPECT_EQ(CountOf(out, "Please enter your TFTP Server IP"), 1u) << out;
  EXPECT_TRUE(Has(out, "Sending dump file to your TFTP server..."));
  const std::string tftp = Quoted(box.P("/vendor/qvd_rootfs/usr/bin/tftp"));
  std::vector<std::string> puts;
  for (const std::string& c : box.Commands()) {
    // Picks out the uploads by their options, since the record also holds the commands that set up
    // the network.
    if (Has(c, " -p -l ")) puts.push_back(c);
  }
  // Asserted because the loop below indexes puts; with fewer uploads it would read past the end.
  ASSERT_EQ(puts.size(), 7u);
  // All seven (run in the session's own copy of the set, which is gone once
  // they are sent).
  for (int k = 0; k < 7; ++k) {
    const std::string name = std::string("dump-101-h264-FrtChg-") + modules[k] + ".txt";
    // The file is named without a directory, so the command depends on being run inside the copy
    // of the dumps.
    EXPECT_EQ(puts[k], tftp + " -p -l " + Quoted(name) + " '10.1.2.3'");
    // The backup must hold the live text and must still be there after sending; only the session's
    // own copy is removed.
    EXPECT_EQ(box.Read(gDumpTmpPath + name), std::string("live ") + modules[k] + "\n") << name;
  }
  for (const auto& e : std::filesystem::directory_iterator(gHomePath)) {
    // rfind from position 0 gives either 0 or npos, so npos means that the name does not start
    // with the prefix of the temporary copy.
    EXPECT_EQ(e.path().filename().string().rfind(".dump_tmp.send.", 0), std::string::npos) << e.path();
  }
  EXPECT_TRUE(Ran("udhcpc"));  // the network, in the recording shell only

  // A fresh process with no address and no answer.
  CM_Sandbox fresh(true);
  fresh.StartAndroid();
  // Set once more because the new box is a new board with settings of its own.
  Set_Report_Send_To(SEND_REPORT_TFTP);
  EXPECT_EQ(RunItem(fresh, T::CMplayback_Send_Dump_To_TFTP, ""), 0);
  out = fresh.Console();
  // The free function is named with ::, because the fixture's Ran looks only at the fixture's box.
  EXPECT_FALSE(::Ran(fresh, " -p -l "));
  EXPECT_EQ(CountOf(out, "was not sent to [TFTP] NULL"), 7u) << out;
  fresh.ExpectAllPathsMapped();
}

// Run from the menu, the round covers every case of the list; nothing plays
// here (no content), so no case is verified and the round fails.
TEST_F(CMMenuItems, AutoTestAllFromTheMenuIsOneRoundOverEveryCase) {
  gTftpServerIp = "-";
  Set_Report_Send_To(SEND_REPORT_USB);
  box.MakeDir(gReportPath);  // made by the environment set-up
  // The item returns 0 although the round fails. The verdict is found in the report's name, which
  // ends in FAIL.
  EXPECT_EQ(Run(T::CMplaybackTest_AutoTest_All, ""), 0);
  const std::string out = box.Console();
  Init_TestCase_List();
  // One heading for each case, one fewer than the list has entries. The overview's name below
  // carries the same number.
  EXPECT_EQ(CountOf(out, "Auto Run Playback TestCase ==["), gTestCaseList.size() - 1);
  EXPECT_EQ(CountOf(out, Banner("CMplayback_Verify_All")), 0u);
  EXPECT_EQ(gAutoMode, 0);
  // The report must be found under the stamped name with its verdict, while the plain overview
  // name must not be left behind.
  const std::string named = gReportPath + "0203_040506-[Playback]-[AutoTest-All]-FAIL.txt";
  EXPECT_FALSE(box.Exists(gReportPath + "Playback-Report-AutoTest-Overview.txt"));  // written whole under its name
  const std::string text = box.Read(named);
  EXPECT_TRUE(Has(text, "List The 1st Erro Frame of All Module")) << text;
  // The console text is colored, but the file must hold no escape sequences.
  EXPECT_FALSE(Has(text, "\x1b"));
  EXPECT_FALSE(Has(text, "Below is the Hsitory"));  // no customized run
  const std::string usb = gUsbMountPath + "/cross_module_report/";
  // Copied under a hidden name, then given its own.
  const std::string name = named.substr(gReportPath.size());
  EXPECT_EQ(box.Read(usb + name), text);
  const std::string overview = gFirstRoundTimestamp + "-[THE-FINAL-ROUND]-[Playback]-[AutoRun-" +
                               std::to_string(gTestCaseList.size() - 1) + "-test-Overview].txt";
  EXPECT_EQ(box.Read(usb + overview), box.Read(gReportPath + overview));
  EXPECT_FALSE(box.Exists(usb + "." + overview + ".part"));
}

// Verify-all straight from the menu with no dumps: every verified module
// fails, the report says so and the package is made.
TEST_F(CMMenuItems, VerifyAllWithoutDumpsFailsAndPackages) {
  Set_Test_Timestamp();
  gTftpServerIp = "-";
  Set_Report_Send_To(SEND_REPORT_USB);
  box.MakeDir(gReportPath);  // made by the environment set-up
  EXPECT_EQ(Run(T::CMplayback_Verify_All, ""), 0);
  // The item itself returns 0 even when modules fail, so the failure has to be read from the
  // case's mask and from the report.
  EXPECT_NE(Get_Current_TestCase()->lastFailMask, 0);
  const std::string out = box.Console();
  // Six dumps are listed and audio is not one of them, because its verifier does not run without a
  // golden table.
  for (const char* dump : {"dump_omx_input", "dump_omx_output", "dump_vdec", "dump_dvo", "dump_vo", "dump_scaler"}) {
    EXPECT_TRUE(Has(out, std::string("ERROR: Dump file: ") + gTmpDir + dump + ".txt NOT exist!")) << dump;
  }
  // No golden audio table: the audio verifier does not run.
  EXPECT_FALSE(Has(out, "=======> Verify: Audio"));
  const std::string report = box.Read(gReportPath + "0203_040506-[Playback]-101-[Report]-FAIL.txt");
  EXPECT_TRUE(Has(report, "NOT VERIFIED")) << report;
  EXPECT_FALSE(Has(report, "\x1b"));
  EXPECT_TRUE(Ran("tar -zcf - . >&"));
}

// The AV-sync run names its report by its own stamp, so a later run of the
// same verdict keeps the earlier report; without the stick it does not play.
TEST_F(CMMenuItems, AVsyncRunStampsItsReportAndDoesNotPlayWithoutTheStick) {
  gTftpServerIp = "-";
  Set_Report_Send_To(SEND_REPORT_USB);
  EXPECT_EQ(Run(T::CMplaybackTest_AutoTest_AVsync, ""), 0);
  std::string out = box.Console();
  EXPECT_TRUE(Has(out, CM_Prefix("Set_Test_Timestamp") + "Test Time: 0203_040506\n")) << out;
  // The AV-sync item selects its own case, so the current case has changed when it returns and the
  // content path below is taken from the new one.
  EXPECT_EQ(Get_Current_TestCase()->testCaseType, TESTCASE_501);
  const std::string content = gContentHome + Get_Current_TestCase()->contentFile;
  // The player's prefix is followed directly by the quoted path, so the search covers the command
  // as it was really put together.
  EXPECT_TRUE(Ran(gPlayerPrefix + Quoted(content))) << content;
  // The verdict is part of the name, so it is computed from the result of this run before the next
  // run can change it.
  const std::string first = Get_Report_Name(REPORT_AVSYNC, gAVsyncResult);
  EXPECT_EQ(first.rfind("0203_040506-[Playback]-501-AVsync-", 0), 0u) << first;
  EXPECT_NE(box.Read(gReportPath + first), "<missing>");

  // Moves the clock on by one second, from 06 to 07. The stamp becomes 0203_040507 and the second
  // report gets a name of its own, even with the same verdict.
  box.clock.now.tm_sec = 7;
  EXPECT_EQ(Run(T::CMplaybackTest_AutoTest_AVsync, ""), 0);
  const std::string second = Get_Report_Name(REPORT_AVSYNC, gAVsyncResult);
  EXPECT_EQ(second.rfind("0203_040507-", 0), 0u) << second;
  EXPECT_NE(box.Read(gReportPath + first), "<missing>");
  EXPECT_NE(box.Read(gReportPath + second), "<missing>");

  // Takes the stick away after two good runs, so the only difference for the third one is the
  // missing mount directory.
  std::filesystem::remove_all(gUsbMountPath);
  box.Console();
  EXPECT_EQ(Run(T::CMplaybackTest_AutoTest_AVsync, ""), 1);
  out = box.Console();
  EXPECT_TRUE(Has(out, "STOP test"));
  EXPECT_FALSE(Has(out, Banner("CMplayback_Verify_AVsync")));
  // The record holds the third run only, so the player commands of the first two cannot be found
  // here.
  EXPECT_FALSE(Ran(gPlayerPrefix));
}

// The AV-sync report, the round overview and the history files are written
// through the suite's one opener: a link planted at their names is not
// followed, and the file it points at stays as it was.
TEST_F(CMMenuItems, PlantedLinksAtTheReportNamesRedirectNothing) {
  Set_Test_Timestamp();
  gTftpServerIp = "-";
  Set_Report_Send_To(SEND_REPORT_USB);
  box.MakeDir(gReportPath);  // made by the environment set-up
  const std::string victim = box.P("/victim.txt");
  box.Write(victim, "precious\n");
  // The verdict is not known in advance, so links are planted at both names the report could get.
  const std::string avSync[] = {gReportPath + Get_Report_Name(REPORT_AVSYNC, 0),
                                gReportPath + Get_Report_Name(REPORT_AVSYNC, 1)};
  const std::string links[] = {avSync[0], avSync[1], gReportPath + "Playback-Report-AutoTest-Overview.txt",
                               box.H("CustomizedAutoTestHistory.txt"),
                               box.H("CustomizedAutoTestHistory-OverviewOfFail.txt")};
  // Asserted, because without the links in place the rest of the test would pass and prove
  // nothing.
  for (const std::string& l : links) ASSERT_EQ(symlink(victim.c_str(), l.c_str()), 0) << l;
  EXPECT_EQ(Run(T::CMplayback_Verify_AVsync, ""), 0);
  // Picks the name that was really used. Result 0 belongs to the first entry and any other value
  // to the second.
  const std::string report = avSync[gAVsyncResult != 0 ? 1 : 0];
  // symlink_status looks at the entry itself. A check that follows links would accept a link that
  // is still there, because its target is a regular file too.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(report)));
  EXPECT_TRUE(Has(box.Read(report), "[AV Sync Result]"));
  EXPECT_EQ(Run(T::CMplaybackTest_AutoTest_Customized, "1\n1"), 0);
  // Checked after both items, so it covers the AV-sync report as well as the overview and the
  // history files.
  EXPECT_EQ(box.Read(victim), "precious\n");
}

// With no dump at all nothing is measured: the AV-sync report is a failure.
TEST_F(CMMenuItems, AVsyncWithNothingMeasuredFails) {
  Set_Test_Timestamp();
  gTftpServerIp = "-";
  Set_Report_Send_To(SEND_REPORT_USB);
  box.MakeDir(gReportPath);
  // Returning 0 means only that the verification was carried out; the failure is held in
  // gAVsyncResult.
  EXPECT_EQ(Run(T::CMplayback_Verify_AVsync, ""), 0);
  EXPECT_EQ(gAVsyncResult, 1);
  const std::string name = "0203_040506-[Playback]-501-AVsync-FAIL.txt";
  EXPECT_EQ(Get_Report_Name(REPORT_AVSYNC, gAVsyncResult), name);
  EXPECT_TRUE(Has(box.Read(gReportPath + name), "no marker measured"));
  // The name with the other verdict must not exist, or the same run would seem to have passed as
  // well.
  EXPECT_FALSE(box.Exists(gReportPath + "0203_040506-[Playback]-501-AVsync-PASS.txt"));
  EXPECT_TRUE(box.Exists(gUsbMountPath + "/cross_module_report/" + name));
}

TEST(CMMenuItemTable, EnvInitOnTavuUnpacksWithItsBusybox) {
  CM_Sandbox box(true);
  // Written before CM_Playback_Init, so the initialization takes the board for this kind and the
  // commands below use the busybox in its own directory.
  box.Write(box.P("/vendor/corvane/tavuos"), "");
  CM_Playback_Init();
  EXPECT_EQ(RunItem(box, T::CMplaybackTest_Env_Init, ""), 0);  // no home yet: nothing asked
  EXPECT_FALSE(Has(box.Console(), "You have already done this step"));
  const std::string R = box.Root();
  EXPECT_TRUE(Ran(box, "'" + R + "/vendor/corvane/busybox' tar -jx -f '" + R +
                           "/vendor/corvane/gst_root.tar.bz2' -C '" + gHomePath + "'"));
  EXPECT_TRUE(Ran(box, "chmod 755 '" + R + "/vendor/corvane/udhcpc.script'"));
  // The Android set-up makes three partitions writable first; this board must not try that.
  EXPECT_FALSE(Ran(box, "remount"));
  EXPECT_EQ(box.Commands().back(), "reboot");
  box.ExpectAllPathsMapped();
}

// The chosen module is verified alone against its golden table; the item
// succeeds whatever the comparison found (the result holds that), and runs
// nothing.
TEST_F(CMMenuItems, VerifyOneModuleComparesTheChosenModuleOnly) {
  std::string table = "frame_no,90k_counter,input_size,input_flags,pts.L\n";
  std::string other = table;
  // Both tables have 15 equal rows but for one value: in frame 12 the pts is 1 in other, where
  // table has 12 * 3000 = 36000.
  for (int f = 0; f < 15; ++f) {
    const std::string row = std::to_string(f) + "," + std::to_string(f * 3600) + ",1000,0,";
    table += row + std::to_string(f * 3000) + "\n";
    other += row + std::to_string(f == 12 ? 1 : f * 3000) + "\n";
  }
  // The changed table is the live dump and the correct one is the golden table, so exactly one
  // difference can be found.
  box.Write(gDumpFilePath[0], other);
  box.Write(Get_Golden_Path(Get_Current_TestCase(), MODULE_OMXIN), table);
  EXPECT_EQ(Run(T::CMplayback_Verify_One_Module, "1"), 0);
  const std::vector<VerifyFailField>& fails = Get_Module_by_ID(MODULE_OMXIN)->verifyResult->failFields;
  // Asserted before the first entry is read, since an empty list would have none.
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].frameNo, 12);
  // Columns count from 0: frame_no is 0, 90k_counter 1, input_size 2, input_flags 3 and pts.L 4.
  EXPECT_EQ(fails[0].fieldIdx, 4);  // pts.L
  box.Console();
  // The live dump now equals the golden table. An empty list after this run also shows that the
  // failure of the first run was cleared and not added to.
  box.Write(gDumpFilePath[0], table);
  EXPECT_EQ(Run(T::CMplayback_Verify_One_Module, "1"), 0);
  const std::string out = box.Console();
  EXPECT_TRUE(Has(out, "=======> Verify: OMXIN")) << out;
  EXPECT_TRUE(Has(out, "Goldan file: " + Get_Golden_Path(Get_Current_TestCase(), MODULE_OMXIN) + " exist"));
  // The console was emptied after the first run, so one heading here means that one module was
  // verified and the other six were left out.
  EXPECT_EQ(CountOf(out, "=======> Verify: "), 1u);
  EXPECT_TRUE(Get_Module_by_ID(MODULE_OMXIN)->verifyResult->failFields.empty());
  EXPECT_FALSE(Ran("cp "));
}

TEST(CMModules, RowsAndRegistration) {
  CM_Sandbox box;
  box.MarkAndroid();
  CMplaybackModule* m = CMplaybackModule::GetInstance();
  EXPECT_EQ(CMplaybackModule::GetInstance(), m);
  const std::string out = box.Console();
  // Counts the creation messages in the console. After each hit the search goes on one character
  // later, so the same message is not found twice. Exactly one must appear although GetInstance
  // was called twice.
  size_t n = 0;
  for (size_t at = out.find("CMplaybackTestCase created "); at != std::string::npos;
       at = out.find("CMplaybackTestCase created ", at + 1))
    ++n;
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(m->GetModuleId(), 89);
  EXPECT_STREQ(m->KindName(EN_HVQP_LIST_CM_PLAYBACK), "Cross Module Test - playback");
  EXPECT_STREQ(m->KindDesc(EN_HVQP_LIST_CM_PLAYBACK), "For Cross Module Test for playback");
  // Entry gives null for the first position past the end, so the loop finds the number of rows
  // without knowing it beforehand.
  int leaves = 0;
  while (m->Entry(EN_HVQP_LIST_CM_PLAYBACK, leaves) != nullptr) ++leaves;
  EXPECT_EQ(leaves, 26);
  EXPECT_STREQ(m->Entry(EN_HVQP_LIST_CM_PLAYBACK, 7)->getName(), " <-------[Advanced Area]----->");
  EXPECT_STREQ(m->Entry(EN_HVQP_LIST_CM_PLAYBACK, 25)->getName(), "Playback AutoTest - ALL");
  // Rows 7 and 13 are headings and have no function. The comparison works both ways: these two
  // must be null, and the other rows must not be.
  for (int i = 0; i < 26; ++i) EXPECT_EQ(gCMplaybackCases[i].testFunction == nullptr, i == 7 || i == 13) << i;
  // The ids repeat, so they do not identify a row; the position in the table does. A row inserted
  // in the middle shifts this list and the two headings checked above.
  const int ids[26] = {0, 1, 4, 1, 1, 2, 3, 5, 1, 1, 1, 1, 1, 5, 2, 3, 4, 5, 6, 7, 8, 8, 8, 9, 1, 1};
  for (int i = 0; i < 26; ++i) EXPECT_EQ(gCMplaybackCases[i].id, ids[i]) << i;

  CMAutoTest* a = CMAutoTest::GetInstance();
  EXPECT_EQ(CMAutoTest::GetInstance(), a);
  EXPECT_EQ(a->GetModuleId(), 90);
  EXPECT_STREQ(a->KindName(EN_HVQP_LIST_CM_AUTOTEST), "Cross Module Test - Auto Test");
  int autoLeaves = 0;
  while (a->Entry(EN_HVQP_LIST_CM_AUTOTEST, autoLeaves) != nullptr) ++autoLeaves;
  EXPECT_EQ(autoLeaves, 5);
  EXPECT_EQ(gCMAutoTestCases[1].testFunction, &T::CMplaybackTest_AutoTest_RdTestCombo_Ossar3DemoBaord);
  // The last auto-test row must start the same function as row 6 of the playback menu, so the two
  // entries cannot drift apart.
  EXPECT_EQ(gCMAutoTestCases[4].testFunction, gCMplaybackCases[6].testFunction);
}

}  // namespace
