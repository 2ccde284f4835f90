// The menu items with scripted answers in the sandbox's recording shell, the
// two modules' rows and their creation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "CMAutoTest.h"
#include "CM_DataModel.h"
#include "CM_Sandbox.h"
#include "CM_Settings.h"
#include "CM_TestCaseList.h"
#include "CMplaybackModule.h"
#include "CMplaybackTestCase.h"

namespace {

using T = CMplaybackTestCase;
using Item = int (*)(char*);

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int RunItem(CM_Sandbox& box, Item item, const std::string& answers) {
  box.Answer(answers);
  box.shell.Clear();
  char scratch[300] = {};
  return item(scratch);
}

class CMMenuItems : public CMSandboxTest {
 protected:
  void SetUp() override { box.StartAndroid(); }
  int Run(Item item, const std::string& answers) {
    box.Answer(answers);
    box.shell.Clear();
    char scratch[300] = {};
    return item(scratch);
  }
  bool Ran(const std::string& part) const {
    return std::any_of(box.Commands().begin(), box.Commands().end(),
                       [&](const std::string& c) { return Has(c, part); });
  }
};

// One answer to one item: the result, a text the console must show and the
// setting read back afterwards.
struct Answer {
  const char* name;
  Item item;
  const char* input;
  int result;
  const char* shows;
  std::function<int()> readBack;
  int expected;
};

TEST(CMMenuItemTable, SettingsItemsTakeValidAnswersAndRefuseOthers) {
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
    const std::string out = box.Console();
    EXPECT_TRUE(Has(out, a.shows)) << a.name << "\n" << out;
    EXPECT_EQ(a.readBack(), a.expected) << a.name;
  }
}

TEST_F(CMMenuItems, EveryItemStartsWithItsBanner) {
  Run(T::CMplaybackTest_Config_Debug_Level, "0");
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
  for (const auto& r : rows) {
    EXPECT_EQ(Run(T::CMplaybackTest_Overwrite_Local_Golden, r.input), r.result) << r.input;
    const std::string out = box.Console();
    EXPECT_TRUE(Has(out, "Please Select[1~7] or [99]: ")) << out;
    EXPECT_EQ(Has(out, "Can not recognize your selection!"), r.result == 1) << r.input;
  }
}

TEST_F(CMMenuItems, StartTestRefusesOnePastTheListAndAddsAUserCase) {
  Init_TestCase_List();
  const std::string past = std::to_string(gTestCaseList.size());
  EXPECT_EQ(Run(T::CMplaybackTest_StartTestCase, past), 1);
  EXPECT_TRUE(Has(box.Console(), "Can not recognize your selection!"));

  // Added, listed at once; then an invalid choice leaves.
  EXPECT_EQ(Run(T::CMplaybackTest_StartTestCase, "100 my.ts 0 mycase 0"), 1);
  std::string out = box.Console();
  EXPECT_TRUE(Has(out, "TestCase 900")) << out;
  EXPECT_TRUE(Ran("ls -la '" + gContentHome + "'"));

  // Names that would leave the directory or break a line are refused.
}

TEST(CMMenuItemTable, StartTestRefusesUserNamesThatLeaveTheDirectory) {
  for (const char* bad : {"100 ../x.ts 0 c 0", "100 x.ts 0 a/b 0", "100 x.ts 0 a\x01z 0",
                          "100 x.ts 0 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa 0"}) {
    CM_Sandbox box(true);
    box.StartAndroid();
    EXPECT_EQ(RunItem(box, T::CMplaybackTest_StartTestCase, bad), 1);
    std::string out;
    out = box.Console();
    EXPECT_TRUE(Has(out, "ERROR: a file or case name")) << bad;
    EXPECT_FALSE(Has(out, "TestCase 900")) << bad;
  }
}

TEST_F(CMMenuItems, StartTestDoesNotVerifyWhenThePlaybackCannotRun) {
  // The content file is missing: the run fails before the player.
  gTftpServerIp = "-";
  EXPECT_EQ(Run(T::CMplaybackTest_StartTestCase, "1"), 1);
  const std::string out = box.Console();
  EXPECT_TRUE(Has(out, "ERROR: content not exist")) << out;
  EXPECT_FALSE(Has(out, "CMplayback_Verify_All")) << out;
}

TEST_F(CMMenuItems, EnableAndroidReachesTheStubsOnly) {
  EXPECT_EQ(Run(T::CMplaybackTest_Enable_Android, "1"), 0);
  EXPECT_TRUE(Has(box.Console(), "Current Status:Enabled"));
  EXPECT_EQ(box.Commands(), (std::vector<std::string>{"touch '" + box.P("/data/noAndroidMode") + "'", "sync", "reboot"}));
  EXPECT_EQ(Run(T::CMplaybackTest_Enable_Android, "0"), 0);
  EXPECT_TRUE(Has(box.Console(), "Current Status:Disabled"));
  EXPECT_EQ(box.Commands(), (std::vector<std::string>{"rm '" + box.P("/data/noAndroidMode") + "'", "sync",
                                                      "echo osd_pattern=0 0 0xf > '" + box.P("/proc/qvdgdma/dbg") + "'"}));
  EXPECT_EQ(Run(T::CMplaybackTest_Enable_Android, "7"), 0);
  EXPECT_TRUE(box.Commands().empty());
}

TEST_F(CMMenuItems, EnvInitOnAndroidUnpacksAndReboots) {
  const std::string H = gHomePath, R = box.Root();
  box.shell.FailWhen("golden_data.tar.gz", 0);
  // The home exists already: asked first.
  EXPECT_EQ(Run(T::CMplaybackTest_Env_Init, "2"), 0);
  EXPECT_TRUE(Has(box.Console(), "Exit this item"));
  EXPECT_TRUE(box.Commands().empty());
  EXPECT_EQ(Run(T::CMplaybackTest_Env_Init, "x"), 1);
  EXPECT_TRUE(box.Commands().empty());

  EXPECT_EQ(Run(T::CMplaybackTest_Env_Init, "1"), 0);
  const std::vector<std::string>& c = box.Commands();
  ASSERT_GE(c.size(), 14u);
  EXPECT_EQ(c[0], "mkdir '" + H.substr(0, H.size() - 1) + "'");
  EXPECT_EQ(c[1], "mkdir '" + H + "config'");
  EXPECT_EQ(c[2], "mkdir -p '" + gReportPath + "'");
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
  ASSERT_GE(c.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(c.end() - tail.size(), c.end()), tail);
}

TEST(CMMenuItemTable, EnvInitOnTervixUnpacksNothing) {
  CM_Sandbox box(true);
  box.Write(box.P("/home/core.1st"), "");
  CM_Playback_Init();
  box.Console();
  EXPECT_EQ(RunItem(box, T::CMplaybackTest_Env_Init, "1"), 0);
  auto Ran = [&](const std::string& part) {
    return std::any_of(box.Commands().begin(), box.Commands().end(),
                       [&](const std::string& c) { return Has(c, part); });
  };
  EXPECT_TRUE(Has(box.Console(), "Tervix CrossModule Init Process"));
  EXPECT_TRUE(Ran("touch '" + box.P("/home/cross_module/hvqpMode") + "'"));
  EXPECT_FALSE(Ran("tar -jx"));
  EXPECT_EQ(box.Commands().back(), "reboot");
}

TEST_F(CMMenuItems, VerifyOneModuleRefusesAPositionPastTheList) {
  EXPECT_EQ(Run(T::CMplayback_Verify_One_Module, "8"), 1);
  EXPECT_TRUE(Has(box.Console(), "Please Select[1~7]: "));
  // A module without dump files cannot be verified.
  EXPECT_EQ(Run(T::CMplayback_Verify_One_Module, "3"), 1);
}

TEST(CMModules, RowsAndRegistration) {
  CM_Sandbox box;
  box.MarkAndroid();
  CMplaybackModule* m = CMplaybackModule::GetInstance();
  EXPECT_EQ(CMplaybackModule::GetInstance(), m);
  const std::string out = box.Console();
  size_t n = 0;
  for (size_t at = out.find("CMplaybackTestCase created "); at != std::string::npos;
       at = out.find("CMplaybackTestCase created ", at + 1))
    ++n;
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(m->GetModuleId(), 89);
  EXPECT_STREQ(m->KindName(EN_HVQP_LIST_CM_PLAYBACK), "Cross Module Test - playback");
  EXPECT_STREQ(m->KindDesc(EN_HVQP_LIST_CM_PLAYBACK), "For Cross Module Test for playback");
  int leaves = 0;
  while (m->Entry(EN_HVQP_LIST_CM_PLAYBACK, leaves) != nullptr) ++leaves;
  EXPECT_EQ(leaves, 26);
  EXPECT_STREQ(m->Entry(EN_HVQP_LIST_CM_PLAYBACK, 7)->getName(), " <-------[Advanced Area]----->");
  EXPECT_STREQ(m->Entry(EN_HVQP_LIST_CM_PLAYBACK, 25)->getName(), "Playback AutoTest - ALL");
  for (int i = 0; i < 26; ++i) EXPECT_EQ(gCMplaybackCases[i].testFunction == nullptr, i == 7 || i == 13) << i;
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
  EXPECT_EQ(gCMAutoTestCases[4].testFunction, gCMplaybackCases[6].testFunction);
}

}  // namespace
