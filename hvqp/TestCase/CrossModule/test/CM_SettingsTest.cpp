// Settings files, paths and the checks on stored values, in an empty sandbox
// with the recording shell and a fixed clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "CM_Paths.h"
#include "CM_Sandbox.h"
#include "CM_Settings.h"
#include "CM_TestCaseList.h"
#include "CM_VoScaler.h"
#include "TestText.h"

namespace {

using hvqp_test::CountOf;

// Each test starts on the board StartAndroid sets up, with the paths set, the stick mounted and
// the console cleared, so a test can compare console text from its first step on. The base
// fixture's TearDown then fails the test if a recorded command named a path outside the root.
class CMSettings : public CMSandboxTest {
 protected:
  void SetUp() override {
    box.StartAndroid();
  }
  std::string H(const std::string& rest) { return box.H(rest); }
};

TEST_F(CMSettings, DefaultsWithNoSettingsFiles) {
  EXPECT_EQ(gHomePath, box.P("/data/cross_module/"));
  EXPECT_EQ(gContentHome, box.P("/tmp/usb/cross_module_content_v1/"));
  EXPECT_EQ(gDumpTmpPath, H("dump_tmp/"));
  EXPECT_EQ(gReportPath, H("report/"));
  EXPECT_EQ(Get_Report_Send_To(), 3);
  EXPECT_EQ(Get_FreeRun_Mode(), 0);
  EXPECT_EQ(Get_Auto_Send_DumpData(), 0);
  // Reading the file after its getter shows that the default was also stored: Read gives
  // "<missing>" for a file that does not open, so "0\n" can only come from a file that was
  // written.
  EXPECT_EQ(box.Read(H("config/auto_send_dumpData_to_TFTP.config")), "0\n");
  EXPECT_EQ(Get_USB_HTTP_Mode(), MODE_USB);
  EXPECT_EQ(box.Read(H("config/selectHttpUsb.cfg")), "1\n");
  // Compared as a whole, so the quotes around the player's path, the two blanks before -pf and the
  // blank at the end all count.
  EXPECT_EQ(gPlayerPrefix, "'" + H("gst_root/usr/bin/gst-qvd-test-1.0") + "' --gst-debug=0 -c IP1+IP2  -pf ");
  EXPECT_EQ(Get_Current_TestCase()->testCaseType, TESTCASE_101);
  EXPECT_EQ(box.Read(box.P("/tmp/cross_module/file_format.cfg")), "101\n");
  EXPECT_EQ(Get_Customized_TestCase_List(), "-");
  EXPECT_EQ(Get_Test_Timestamp(), "-");
  EXPECT_EQ(Get_SendPassReport(), 0);
  EXPECT_EQ(Get_SW_Version(), "--");
  // The stick is mounted: only the cache drop ran.
  for (const std::string& c : box.Commands()) EXPECT_EQ(c, "echo 3 > '" + box.P("/proc/sys/vm/drop_caches") + "'");
  box.Console();
  // The answer has to be queued before the getter runs. With no address stored it reads operator
  // input at once, and at the end of input it would give "NULL" instead.
  box.Answer("10.1.2.3\n");
  EXPECT_EQ(Get_TFTP_IP(), "10.1.2.3");  // asked at first use
  EXPECT_NE(box.Console().find("Please enter your TFTP Server IP"), std::string::npos);
  EXPECT_EQ(box.Read(H("config/tftp_ip.cfg")), "10.1.2.3\n");
}

// The rule covers the whole text: each part goes up to 255 (256 is refused), there are exactly
// four parts, and a trailing blank or "/24" spoils an otherwise good address. "-" passes because
// it is the operator's word for no address, while "NULL", the mark of an address not yet set, does
// not.
TEST(CMSettingsRules, TftpAddressForms) {
  const struct {
    const char* text;
    bool ok;
  } rows[] = {{"10.0.0.1", true},   {"255.255.255.255", true}, {"0.0.0.0", true},   {"-", true},
              {"256.1.1.1", false}, {"1.2.3", false},          {"1.2.3.4.5", false}, {"1.2.3.4;reboot", false},
              {"", false},          {"a.b.c.d", false},        {"1..2.3", false},    {"1.2.3.4 ", false},
              {"1234.1.1.1", false}, {"-1.2.3.4", false},      {"1.2.3.4/24", false}, {"--", false},
              {".1.2.3", false},    {"1.2.3.", false},         {"NULL", false},      {"$(id)", false}};
  for (const auto& r : rows) EXPECT_EQ(CM_Is_Valid_TFTP_IP(r.text), r.ok) << r.text;
}

// The form is four digits, an underscore and six digits, eleven characters in all; one digit more
// or less is refused. "-" is refused too, although the getter returns it when there is no stamp,
// so it is not a stamp that can be read from the file.
TEST(CMSettingsRules, TimeStampForm) {
  const struct {
    const char* text;
    bool ok;
  } rows[] = {{"0203_040506", true},     {"1231_235959", true},  {"0203-040506", false}, {"203_040506", false},
              {"0203_04050", false},     {"0203_0405067", false}, {"abcd_efghij", false}, {"-", false},
              {"0203_04050x", false},    {"", false},             {"0203_040506;rm", false}, {"02a3_040506", false}};
  for (const auto& r : rows) EXPECT_EQ(CM_Is_Valid_Timestamp(r.text), r.ok) << r.text;
}

// The content server and the Tervix key-input service are settings: today's
// values without a file; a stored word of the right form replaces them; any
// other word is refused, said once, and the default used.
TEST_F(CMSettings, ServiceSettingsWithTheirDefaults) {
  EXPECT_EQ(CM_Content_Server_Base(), "http://cross-module-content/cross_module_content_v1/");
  EXPECT_EQ(CM_Key_Input_Service(), "keyinput");
  // Nothing is reset between these writes and the next calls: both getters look at their file each
  // time, so a new word counts at once.
  box.Write(H("config/content_server.cfg"), "media.lab:8080\n");
  box.Write(H("config/keyinput_service.cfg"), "tv.keys-2\n");
  EXPECT_EQ(CM_Content_Server_Base(), "http://media.lab:8080/cross_module_content_v1/");
  EXPECT_EQ(CM_Key_Input_Service(), "tv.keys-2");
  EXPECT_EQ(Set_USB_HTTP_Mode(MODE_HTTP), 0);
  EXPECT_EQ(gContentHome, "http://media.lab:8080/cross_module_content_v1/");
  box.Console();
  // The same word goes into both files, so each has to be wrong in both forms. The server may
  // carry a port, as media.lab:8080 above does; the last three words try port 0, a port above
  // 65535 and an empty one.
  for (const char* bad : {"a'b", "x/y", "-h", "host:0", "host:70000", "host:"}) {
    box.Write(H("config/content_server.cfg"), std::string(bad) + "\n");
    box.Write(H("config/keyinput_service.cfg"), std::string(bad) + "\n");
    EXPECT_EQ(CM_Content_Server_Base(), "http://cross-module-content/cross_module_content_v1/") << bad;
    EXPECT_EQ(CM_Key_Input_Service(), "keyinput") << bad;
    // A second read of the same bad word, so that the count of one below shows the refusal is not
    // repeated. The next word in the list has to be reported afresh.
    CM_Key_Input_Service();
    const std::string out = box.Console();
    EXPECT_EQ(CountOf(out, std::string("content_server.cfg holds \"") + bad + "\""), 1u) << out;
    EXPECT_EQ(CountOf(out, std::string("keyinput_service.cfg holds \"") + bad + "\", using \"keyinput\""), 1u) << out;
  }
}

// Whatever stands under a settings file's name, the getter answers at once
// with bounded memory: a link to a device, a FIFO (or a link to one), a
// directory or a file larger than a settings file can be is refused, said
// once with its name, and the setting takes its default; a link to a small
// plain file is followed (the board installs some settings as links).
TEST_F(CMSettings, AnythingButASmallPlainFileIsRefusedOnceAndTheDefaultUsed) {
  // CM_Apply_Vout_Settings changes a struct in place, so the last row of the table works on this
  // one by reference and returns the one field it checks.
  _VOUT_INFO_COMPARE_SETTING vout;
  // One row for each setting: its file, a good content, what the getter makes of that content, and
  // what it gives without a usable file. Getters that hold on to their value have it put back to
  // its unset mark first; otherwise the second call would answer from memory and the file would
  // not be read again.
  const struct {
    std::string path, good, taken, fallback;
    std::function<std::string()> get;
  } settings[] = {
      {H("config/content_server.cfg"), "media.lab\n", "http://media.lab/cross_module_content_v1/",
       "http://cross-module-content/cross_module_content_v1/", [] { return CM_Content_Server_Base(); }},
      {H("config/keyinput_service.cfg"), "tv.keys\n", "tv.keys", "keyinput", [] { return CM_Key_Input_Service(); }},
      {H("config/tftp_ip.cfg"), "10.1.2.3\n", "10.1.2.3", "-",
       [] {
         // "NULL" marks the address as unset, as 0, "-" or -1 do in the rows below; free run needs
         // -1 because 0 is one of its two modes. CM_Stored_TFTP_IP is called here since
         // Get_TFTP_IP would ask the operator when no address is stored.
         gTftpServerIp = "NULL";
         return CM_Stored_TFTP_IP();
       }},
      {H("config/selectHttpUsb.cfg"), "3\n", "3", "1",
       [] {
         gUsbHttpMode = 0;
         return std::to_string(Get_USB_HTTP_Mode());
       }},
      {H("config/report_send_to_USB_TFTP.config"), "1\n", "1", "3",
       [] { return std::to_string(Get_Report_Send_To()); }},
      {H("config/customized_test_num.cfg"), "1,2\n", "1,2", "-", [] { return Get_Customized_TestCase_List(); }},
      {H("config/timeStamp.config"), "1214_163000", "1214_163000", "-",
       [] {
         gTestTimestamp = "-";
         return Get_Test_Timestamp();
       }},
      {box.P(cmlit::kFreeRunConfig), "1\n", "1", "0",
       [] {
         isFreerunMode = -1;
         return std::to_string(Get_FreeRun_Mode());
       }},
      {box.P(cmlit::kCurrentCaseConfig), "102\n", "102", "101",
       [] {
         gCurrentTestCase = 0;
         return std::to_string(Get_Current_TestCase()->testCaseType);
       }},
      {box.P(cmlit::kDefaultProp), "ro.bootimage.build.fingerprint=f\nro.bootimage.build.date=d\n", "f\x1b[1;30m (d)",
       "--", [] { return Get_SW_Version(); }},
      {box.P(cmlit::kVoutSetting), "Golden /g2 Dump default", "/g2", "/g",
       [&vout] {
         // A refused or missing file leaves the field as it was, so the fallback is whatever
         // stands here before the call. Without this line the /g2 taken from the largest file
         // would still be there when the missing file is tried next.
         vout.golden = "/g";
         CM_Apply_Vout_Settings(CM_Path(cmlit::kVoutSetting), vout);
         return vout.golden;
       }},
  };
  // Failure messages print the kind as its number, counted from 0: "kind 4" is the file that is
  // too large.
  enum Kind { kDeviceLink, kFifo, kFifoLink, kDirectory, kTooLarge, kLargest, kPlainLink };
  const struct {
    Kind kind;
    const char* refusal;  // null: read
  } kinds[] = {{kDeviceLink, "it is no regular file"},
               {kFifo, "it is no regular file"},
               {kFifoLink, "it is no regular file"},
               {kDirectory, "it is no regular file"},
               {kTooLarge, "it holds more than 65536 bytes"},
               {kLargest, nullptr},
               {kPlainLink, nullptr}};
  // The largest size still read. kLargest writes exactly 65536 bytes and kTooLarge one newline
  // more, so the two kinds sit on either side of the bound.
  const size_t kLimit = 65536;
  namespace fs = std::filesystem;
  for (const auto& s : settings) {
    for (const auto& k : kinds) {
      const std::string& p = s.path;
      // Removing a link leaves its target, so the ".other" file goes separately. Both names must
      // be free, because symlink and mkfifo fail on a name that exists.
      fs::remove_all(p);
      fs::remove(p + ".other");
      // Missing: the default, nothing said (a refusal is said again after it).
      box.Console();
      // The count of one refusal further down relies on this read: the first four kinds give the
      // same line for a path, and reading the missing file in between makes the next refusal be
      // said again.
      EXPECT_EQ(s.get(), s.fallback) << p;
      EXPECT_EQ(box.Console().find(" refused"), std::string::npos) << p;
      fs::remove_all(p);  // some getters store their default
      // box.Write makes parent directories itself, but symlink and mkfifo do not.
      box.MakeDir(fs::path(p).parent_path().string());
      // Padding after the first word leaves the word as it is.
      const std::string padded = s.good + std::string(kLimit - s.good.size(), '\n');
      // /dev/zero has no end, and opening a FIFO that has no writer normally blocks. A getter that
      // treated either as a plain file would hang the test instead of failing a check.
      switch (k.kind) {
        case kDeviceLink: ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); break;
        case kFifo: ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); break;
        case kFifoLink:
          ASSERT_EQ(mkfifo((p + ".other").c_str(), 0644), 0);
          ASSERT_EQ(symlink((p + ".other").c_str(), p.c_str()), 0);
          break;
        case kDirectory: box.MakeDir(p); break;
        case kTooLarge: box.Write(p, padded + "\n"); break;
        case kLargest: box.Write(p, padded); break;
        case kPlainLink:
          box.Write(p + ".other", s.good);
          ASSERT_EQ(symlink((p + ".other").c_str(), p.c_str()), 0);
          break;
      }
      const std::string want = k.refusal ? s.fallback : s.taken;
      EXPECT_EQ(s.get(), want) << p << " kind " << k.kind;
      // Asked again on purpose: the value must stay the same and the second refusal must stay
      // silent.
      EXPECT_EQ(s.get(), want) << p << " kind " << k.kind;
      const std::string out = box.Console();
      // The full line, with its prefix and colours. It is built for the kinds that are read too,
      // where the empty reason keeps a null pointer out of the string, but it is compared only for
      // refused ones.
      const std::string line = CM_Prefix("Read_Setting") + "\x1b[0;32;31mERROR: " + p + " refused, " +
                               (k.refusal ? k.refusal : "") + "; using the default\x1b[0;37m\n";
      EXPECT_EQ(CountOf(out, p + " refused"), k.refusal ? 1u : 0u) << p << " kind " << k.kind << "\n" << out;
      if (k.refusal) {
        EXPECT_EQ(CountOf(out, line), 1u) << out;
      }
    }
    fs::remove_all(s.path);
    fs::remove(s.path + ".other");
  }
}

TEST_F(CMSettings, TimeStampFromTheClockAndFromTheFile) {
  Set_Test_Timestamp();
  // std::tm counts months from 0, so the fake clock's February must come out as 02, followed by
  // day 03 and the time 04:05:06.
  EXPECT_EQ(Get_Test_Timestamp(), "0203_040506");
  EXPECT_EQ(box.Read(H("config/timeStamp.config")), "0203_040506");
  EXPECT_EQ(box.Console(), CM_Prefix("Set_Test_Timestamp") + "Test Time: 0203_040506\n");

  // When the clock gives no time, the setter only reports it and the earlier stamp stays in force.
  box.clock.available = false;
  Set_Test_Timestamp();
  EXPECT_EQ(box.Console(), CM_Prefix("Set_Test_Timestamp") + "ERROR! t= NULL \n");
  EXPECT_EQ(Get_Test_Timestamp(), "0203_040506");

  const struct {
    const char* stored;
    const char* taken;
  } rows[] = {{"1214_163000", "1214_163000"}, {"1214_163000;rm -rf /", "-"}, {"../../x", "-"}, {"", "-"}};
  for (const auto& r : rows) {
    // "-" makes the getter turn to the file again. The second row begins with a good stamp, which
    // is not enough: the stamp goes into report and package names, so the whole text has to fit
    // the form.
    gTestTimestamp = "-";
    box.Write(H("config/timeStamp.config"), r.stored);
    EXPECT_EQ(Get_Test_Timestamp(), r.taken) << r.stored;
  }
}

TEST_F(CMSettings, TwoValuedSettingsRefuseOtherValues) {
  EXPECT_EQ(Set_FreeRun_Mode(2), -1);
  EXPECT_EQ(box.Console(), CM_Prefix("Set_FreeRun_Mode") + "Error: canot identify mode 2\n");
  // An empty text, not "<missing>": the file is there but holds no mode. The next read, forced by
  // setting -1, therefore falls back to 0.
  EXPECT_EQ(box.Read(box.P("/tmp/cross_module/freeRun.config")), "");
  isFreerunMode = -1;
  EXPECT_EQ(Get_FreeRun_Mode(), 0);
  EXPECT_EQ(Set_FreeRun_Mode(1), 0);
  EXPECT_EQ(box.Console(), CM_Prefix("Set_FreeRun_Mode") + "set free run mode: \x1b[1;36m1\x1b[0;37m\n");

  box.Write(H("config/auto_send_dumpData_to_TFTP.config"), "7\n");
  EXPECT_EQ(Get_Auto_Send_DumpData(), 0);  // a stored value other than 0 and 1 counts as 0
  // The refused 7 is replaced in the file as well, so later reads find a valid 0.
  EXPECT_EQ(box.Read(H("config/auto_send_dumpData_to_TFTP.config")), "0\n");
  isAutoSendDumpData = -1;
  box.Write(H("config/auto_send_dumpData_to_TFTP.config"), "1\n");
  EXPECT_EQ(Get_Auto_Send_DumpData(), 1);
}

TEST_F(CMSettings, TftpAddressStoredOfAnotherFormIsAskedAgain) {
  const char* stored[] = {"", "x;reboot", "1.2.3"};
  for (const char* s : stored) {
    gTftpServerIp = "NULL";
    box.Write(H("config/tftp_ip.cfg"), std::string(s) + "\n");
    // Two lines for one call: the first is refused by the same form rule as the stored address,
    // the second is taken.
    box.Answer("$(reboot)\n10.0.0.2\n");
    EXPECT_EQ(Get_TFTP_IP(), "10.0.0.2") << s;
    const std::string text = box.Console();
    const std::string prompt = "Please enter your TFTP Server IP";
    // The inner find gives the first prompt; searching from one character past it succeeds only if
    // a second prompt was printed.
    EXPECT_NE(text.find(prompt, text.find(prompt) + 1), std::string::npos) << "asked twice";
  }
  // "-" clears it and sends reports to USB only.
  gTftpServerIp = "NULL";
  box.Write(H("config/tftp_ip.cfg"), "");
  box.Answer("-\n");
  EXPECT_EQ(Get_TFTP_IP(), "-");
  EXPECT_EQ(Get_Report_Send_To(), SEND_REPORT_USB);
  // End of input changes nothing.
  gTftpServerIp = "NULL";
  box.Write(H("config/tftp_ip.cfg"), "");
  box.Answer("");
  // At the end of input the getter has to return with the address still unset, not prompt for
  // ever.
  EXPECT_EQ(Get_TFTP_IP(), "NULL");
}

TEST_F(CMSettings, ContentSourcesAndTheirPlayerPrefix) {
  EXPECT_EQ(Set_USB_HTTP_Mode(MODE_HTTP), 0);
  EXPECT_EQ(gContentHome, CM_Content_Server_Base());
  EXPECT_EQ(gPlayerPrefix, "'" + H("gst_root/usr/bin/gst-qvd-test-1.0") + "' --gst-debug=0 -c IP1+IP2  -pu ");
  // Forgets the commands of the switch to HTTP, so the empty list checked below speaks for the
  // copy to the board alone.
  box.shell.Clear();
  const std::string stick = box.P("/tmp/usb/cross_module_content_v1/");
  box.Write(stick + "[R101]h264-FrtChg.ts", "stream\n");
  box.MakeDir(stick + "System Volume Information");
  box.Console();
  EXPECT_EQ(Set_USB_HTTP_Mode(MODE_EMMC), 0);
  EXPECT_EQ(gContentHome, H("cross_module_content_v1/"));
  // Copied from the stick, not from the server, by the suite itself, under a
  // hidden name that takes the directory's once the copy is whole; a folder
  // on the stick is passed over.
  const std::string part = H(".cross_module_content_v1.part");
  EXPECT_TRUE(box.Commands().empty());
  EXPECT_EQ(box.Read(H("cross_module_content_v1/[R101]h264-FrtChg.ts")), "stream\n");
  EXPECT_NE(box.Console().find(stick + "System Volume Information passed over, it is a folder"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(H("cross_module_content_v1")));
  EXPECT_FALSE(box.Exists(part));
  EXPECT_EQ(Set_USB_HTTP_Mode(MODE_USB), 0);
  EXPECT_EQ(gContentHome, box.P("/tmp/usb/cross_module_content_v1/"));
  // A stored mode that is none of the three counts as USB.
  gUsbHttpMode = 0;
  box.Write(H("config/selectHttpUsb.cfg"), "9\n");
  EXPECT_EQ(Get_USB_HTTP_Mode(), MODE_USB);
}

TEST_F(CMSettings, SoftwareVersionFromTheBootProperties) {
  // A value runs to the end of its line, blanks included. Without a fingerprint line the key's own
  // name stands in its place; a key without "=", or with nothing after it, gives an empty value.
  // With no file at all the version is "--", as the defaults test shows.
  const struct {
    const char* prop;
    const char* version;
  } rows[] = {
      {"x=1\nro.bootimage.build.fingerprint=abc/def:1\nro.bootimage.build.date=Mon Feb 3\n", "abc/def:1\x1b[1;30m (Mon Feb 3)"},
      {"ro.bootimage.build.date=D\n", "ro.bootimage.build.fingerprint\x1b[1;30m (D)"},
      {"ro.bootimage.build.fingerprint\nro.bootimage.build.date=", "\x1b[1;30m ()"},
  };
  for (const auto& r : rows) {
    box.Write(box.P("/default.prop"), r.prop);
    EXPECT_EQ(Get_SW_Version(), r.version) << r.prop;
  }
}

// The wrapper logs a failing command like any other, hands each one on once and returns the inner
// shell's status unchanged, here the 3 set for "bad".
TEST(CMShell, LoggingShellLogsAndHandsOn) {
  CM_RecordingShell inner;
  inner.FailWhen("bad", 3);
  std::ostringstream log;
  CM_LoggingShell shell(inner, log);
  EXPECT_EQ(shell.Run("ls 'a b'"), 0);
  EXPECT_EQ(shell.Run("bad"), 3);
  EXPECT_EQ(log.str(), "[shell] ls 'a b'\n[shell] bad\n");
  EXPECT_EQ(inner.Commands(), (std::vector<std::string>{"ls 'a b'", "bad"}));
}

TEST_F(CMSettings, BoardOsPaths) {
  box.Write(box.P("/vendor/corvane/tavuos"), "");
  // StartAndroid's marker has to go first, so that one OS marker stands at a time and the answer
  // does not hang on which is looked for first.
  std::remove(box.P("/vendor/manifest.xml").c_str());
  EXPECT_EQ(Get_Board_OS_System(), OS_TAVU);
  CM_Playback_Init();
  EXPECT_EQ(gContentHome, box.P("/media/ext1:/cross_module_content_v1/"));
  EXPECT_EQ(gHomePath, box.P("/nvram/data/cross_module/"));
  std::remove(box.P("/vendor/corvane/tavuos").c_str());
  box.Write(box.P("/home/core.1st"), "");
  // Drops the commands of the first start, so the list compared below holds only those of the
  // second.
  box.shell.Clear();
  CM_Playback_Init();
  EXPECT_EQ(gHomePath, box.P("/home/cross_module/"));
  EXPECT_EQ(box.Commands(), std::vector<std::string>{"mkdir -p '" + box.P("/data/cross_module/") + "'"});
  std::remove(box.P("/home/core.1st").c_str());
  box.Console();
  EXPECT_EQ(Get_Board_OS_System(), OS_ANDROID_O);
  EXPECT_EQ(box.Console(), CM_Prefix("Get_Board_OS_System") + "unknown OS, return OS_ANDROID_O\n");
}

}  // namespace
