// The cross-module menu items: environment set-up, settings, golden data,
// start-and-verify, the verifiers and the AV-sync items.
#include <sys/stat.h>

#include <iomanip>
#include <ostream>
#include <sstream>

#include "CM_AVsync.h"
#include "CM_DataModel.h"
#include "CM_Delivery.h"
#include "CM_Golden.h"
#include "CM_Paths.h"
#include "CM_Playback.h"
#include "CM_Quote.h"
#include "CM_Report.h"
#include "CM_ReportText.h"
#include "CM_Seams.h"
#include "CM_Settings.h"
#include "CM_TestCaseList.h"
#include "CM_UsbNetwork.h"
#include "CMplaybackTestCase.h"

using namespace cmsgr;
using std::setw;

namespace {

// Board files the items name besides the suite's own.
constexpr const char* kBusyboxTavu = "/vendor/corvane/busybox";
constexpr const char* kGstRootArchive = "/vendor/corvane/gst_root.tar.bz2";
constexpr const char* kGstOmxConf = "/vendor/corvane/gstomx.conf";
constexpr const char* kTervixModeMarker = "/home/cross_module/hvqpMode";
// A marker file whose presence alone counts: while it exists, the Android item shows Android as
// disabled.
constexpr const char* kNoAndroidMode = "/data/noAndroidMode";
constexpr const char* kAndroidGstLib = "/data/cross_module/gst_root/usr/lib";
constexpr const char* kAndroidAlsaShare = "/data/cross_module/gst_root/usr/share/alsa/";

// Q makes a shell word and P maps a literal path. For commands P is applied first and Q last; a
// quoted result must not go to Exists, which hands its argument straight to stat.
std::string Q(const std::string& s) { return CM_Quote(s); }
std::string P(const char* literal) { return CM_Path(literal); }
// Any stat failure reads as absent, and because stat follows links, a link whose target is gone
// counts as absent too.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}
const char* kUnknown = "Can not recognize your selection!";

// A word answer as atoi reads it; end of input reads as no answer (-1 never
// matches a choice).
int ReadChoiceWord() {
  std::string w;
  if (!CM_Read_Word(w)) return -1;
  return CM_Atoi(w);
}
// Returns -1 when no number can be read. That is below every menu number, so callers end in their
// unknown-selection branch, and the menu loops stop instead of spinning at end of input.
int ReadChoiceInt() {
  int v = 0;
  if (!CM_Read_Int(v)) return -1;
  return v;
}

void CloseFrame(std::ostream& s) { CM_Closing_Rule(s); }

}  // namespace

void CM_Item_Start(const char* op) {
  CM_Out() << '\n' << kYellow << "[CrossModule][Executing item: " << op << "] START " << kWhite << '\n';
}

// Guards names that end up in paths and shell words. The limit of 64 counts bytes, not characters,
// so a name in a multi-byte encoding reaches it sooner.
bool CM_Is_Valid_User_Word(const std::string& word) {
  if (word.size() > 64 || !CM_Is_Valid_Case_Word(word)) return false;
  // Read as unsigned char so that bytes from 0x80 up pass: as a signed char, 0xC3 would be -61,
  // fall below 0x20 and be refused as a control character.
  for (unsigned char c : word) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// Makes the directories, restores the golden data, unpacks the GStreamer tree as the board's
// system needs, and reboots. Choosing to leave returns 0; an unknown answer returns 1 before
// anything is changed.
int CMplaybackTestCase::CMplaybackTest_Env_Init(char*) {
  const char* op = "CMplaybackTest_Env_Init";
  CM_Item_Start(op);
  if (Check_If_CrossModulePlayback_Env_Setup()) {
    CM_Say(op) << "You have already done this step, do it anyway? " << '\n';
    CM_Say(op) << "Please choose [1]Yes: do it [2]No:exit this step ";
    const int c = ReadChoiceWord();
    if (c == 2) {
      CM_Say(op) << "Exit this item" << '\n';
      return 0;
    }
    if (c != 1) {
      CM_Say(op) << kUnknown << '\n';
      return 1;
    }
    CM_Say(op) << "OK, do it again" << '\n';
  }
  const std::string home = gHomePath;
  // The home path ends in a slash, which is cut off here: "/data/x/" becomes "/data/x". The test
  // for an empty string keeps size() - 1 from wrapping round. Home comes before its config
  // directory because plain mkdir does not create missing parents.
  CM_System("mkdir " + Q(home.substr(0, home.empty() ? 0 : home.size() - 1)));
  CM_System("mkdir " + Q(home + "config"));
  CM_System("mkdir -p " + Q(gReportPath));
  Restore_Local_Golden();
  CM_Say(op) << "Extract GST lib..., please wait. Note: System will reboot after this step" << '\n';
  switch (Get_Board_OS_System()) {
    case OS_TAVU:
      CM_System(Q(P(kBusyboxTavu)) + " tar -jx -f " + Q(P(kGstRootArchive)) + " -C " + Q(home));
      CM_System("chmod 755 " + Q(P(cmlit::kUdhcpcScript)));
      break;
    case OS_TERVIX:
      CM_Say(op) << "Tervix CrossModule Init Process" << '\n';
      CM_System("touch " + Q(P(kTervixModeMarker)));
      break;
    default:
      // The steps below write under /usr, which fails while the file system holding it is mounted
      // read-only, so the remounts come first.
      CM_System("mount -o rw,remount " + Q(P("/")));
      CM_System("mount -o rw,remount " + Q(P("/system")));
      CM_System("mount -o rw,remount " + Q(P("/vendor")));
      CM_System(Q(P(cmlit::kBusyboxAndroid)) + " tar -jx -f " + Q(P(kGstRootArchive)) + " -C " + Q(home));
      // The star has to reach the shell outside the quotes to be expanded; Q around the whole path
      // would make it a literal character.
      CM_System("cp " + CM_Quote_Dir_Glob(home + "gst_root/usr/lib/", "*") + " " + Q(P("/usr/lib/")));
      CM_System("ln -sv " + Q(P(kAndroidGstLib)) + " " + Q(P("/usr")));
      // The directory has to exist before the next command, so that the link is made inside it.
      CM_System("mkdir " + Q(P("/usr/share")));
      CM_System("ln -sv " + Q(P(kAndroidAlsaShare)) + " " + Q(P("/usr/share")) + "\t");
      CM_System("touch " + Q(P(kNoAndroidMode)));
      CM_System("chmod 755 " + Q(P(cmlit::kUdhcpcScript)));
      break;
  }
  CM_System("cp " + Q(P(kGstOmxConf)) + " " + Q(home + "gst_root/usr/etc/xdg/gstomx.conf"));
  // Flushes the unpacked files and the markers to storage before the reboot.
  CM_System("sync");
  CM_System("reboot");
  return 0;
}

// Shows the current content source, takes a new one and builds the case list again. An unknown
// answer leaves the mode alone, and the item still returns 0.
int CMplaybackTestCase::CMplaybackTest_Switch_Usb_Http(char*) {
  const char* op = "CMplaybackTest_Switch_Usb_Http";
  CM_Item_Start(op);
  switch (Get_USB_HTTP_Mode()) {
    case MODE_USB: CM_Say(op) << "Current setting: USB,  testing file home= " << gContentHome << '\n'; break;
    case MODE_EMMC: CM_Say(op) << "Current setting: EMMC, testing file home= " << gContentHome << '\n'; break;
    case MODE_HTTP: CM_Say(op) << "Current setting: HTTP, testing file home= " << gContentHome << '\n'; break;
    default: break;
  }
  CM_Say(op) << "Please select (1)USB (2)EMMC (3)HTTP in HQ: ";
  const int c = ReadChoiceInt();
  // The answer is cast straight to the mode type, so the menu numbers must stay equal to the enum
  // values.
  if (c >= 1 && c <= 3) Set_USB_HTTP_Mode(static_cast<USB_HTTP_MODE_TYPE>(c));
  else CM_Say(op) << kUnknown << '\n';
  Init_TestCase_List();
  return 0;
}

int CMplaybackTestCase::CMplaybackTest_Package_AllInOne(char*) {
  const char* op = "CMplaybackTest_Package_AllInOne";
  CM_Item_Start(op);
  CM_Say(op) << "Pacakge All in One tar file and send to USB/TFTP..." << '\n';
  // The package takes one dump per entry of the module list, which is still
  // empty when this item is the first of the process.
  Init_Module_List();
  return Package_AllinOne(false);
}

int CMplaybackTestCase::CMplaybackTest_Config_SendPassReport(char*) {
  const char* op = "CMplaybackTest_Config_SendPassReport";
  CM_Item_Start(op);
  CM_Say(op) << (Get_SendPassReport() == 1 ? "Current setting: [1] Do Send Pass Report"
                                           : "Current setting: [0] Dont Send Pass Report")
             << '\n';
  CM_Say(op) << "Please select [0]Dont Send Pass Report" << kGrey << "(default)" << kReset << "    [1]Send Pass Report: ";
  // The answer goes to the setter as it was read. What is printed next comes from the getter, so
  // the user sees the setting in force rather than an echo of the input.
  Set_SendPassReport(ReadChoiceWord());
  const int v = Get_SendPassReport();
  if (v == 1) CM_Say(op) << "Current setting: [1] Send Pass Report" << '\n';
  else if (v == 0) CM_Say(op) << "Current setting: [0] Dont Send Pass Report" << '\n';
  else CM_Say(op) << kUnknown << '\n';
  return 0;
}

int CMplaybackTestCase::CMplaybackTest_Config_Freerun(char*) {
  const char* op = "CMplaybackTest_Config_Freerun";
  CM_Item_Start(op);
  CM_Say(op) << (Get_FreeRun_Mode() == 1 ? "Current setting: [1] FreeRun" : "Current setting: [0] NoFreeRun") << '\n';
  CM_Say(op) << "Please select [0]NoFreeRun" << kGrey << "(default)" << kReset << "  [1]FreeRun: ";
  // Set and then read back, as for the pass-report setting, so the message shows the mode in
  // force.
  Set_FreeRun_Mode(ReadChoiceWord());
  const int v = Get_FreeRun_Mode();
  if (v == 1) CM_Say(op) << "Current setting: FreeRun" << '\n';
  else if (v == 0) CM_Say(op) << "Current setting: NoFreeRun" << '\n';
  else CM_Say(op) << kUnknown << '\n';
  return 0;
}

int CMplaybackTestCase::CMplayback_Config_Auto_Send_DumpData(char*) {
  const char* op = "CMplayback_Config_Auto_Send_DumpData";
  CM_Item_Start(op);
  // Only the value 1 counts as on; anything else is shown as No.
  const bool on = Get_Auto_Send_DumpData() == 1;
  CM_Say(op) << "Current setting" << kCyan << (on ? " [1] Yes" : " [0] No") << kReset
             << (on ? ": Auto Send Dump Data to TFTP Server when test case finished."
                    : ": Don't Auto Send Dump Data to TFTP Server when test case finished.")
             << '\n';
  CM_Say(op) << "Please select [0] No" << kGrey << "(default)" << kReset << "    [1] Yes:  ";
  const int c = ReadChoiceWord();
  // Checked here before the setter is called, so an unknown answer leaves the setting as it was.
  if (c == 0 || c == 1) {
    CM_Say(op) << "Set setting (" << c << ")" << '\n';
    Set_Auto_Send_DumpData(c);
  } else {
    CM_Say(op) << kUnknown << '\n';
  }
  return 0;
}

int CMplaybackTestCase::CMplaybackTest_Config_Debug_Level(char*) {
  const char* op = "CMplaybackTest_Config_Debug_Level";
  CM_Item_Start(op);
  // Shared by the display before the question and the one after a change, so both read gDebugLevel
  // at that moment.
  auto show = [op] {
    if (gDebugLevel == 0) CM_Say(op) << "Current level: 0 (off)" << '\n';
    else CM_Say(op) << "Current level: " << gDebugLevel << '\n';
  };
  show();
  CM_Say(op) << "Please select [0]off (default) [1] level 1: ";
  const int c = ReadChoiceWord();
  if (c == 0 || c == 1) {
    // The level is held in the global alone; this item writes no settings file.
    gDebugLevel = c;
    show();
  } else {
    CM_Say(op) << kUnknown << '\n';
  }
  return 0;
}

int CMplaybackTestCase::CMplaybackTest_Config_TFTP_IP(char*) {
  const char* op = "CMplaybackTest_Config_TFTP_IP";
  CM_Item_Start(op);
  // The text "NULL" marks an address that has not been loaded yet. The stored one is fetched just
  // for that case, so an address already in use is not overwritten from the file.
  if (gTftpServerIp == "NULL") {
    std::string word;
    // Only an address of the stored form is taken: the text reaches commands.
    if (CM_Read_Setting_Word(gHomePath + "config/tftp_ip.cfg", word) && CM_Is_Valid_TFTP_IP(word)) {
      gTftpServerIp = word;
    }
  }
  CM_Say(op) << "Current TFTP Server IP is " << kCyan << gTftpServerIp << kReset << '\n';
  Set_TFTP_IP_by_User();
  return 0;
}

int CMplaybackTestCase::CMplayback_Config_Report_Send_To(char*) {
  const char* op = "CMplayback_Config_Report_Send_To";
  CM_Item_Start(op);
  CM_Say(op) << "For each time, when test is done, send the report to USB or TFTP?" << '\n';
  CM_Say(op) << "Current setting:" << kCyan
             << Send_Report_Type_To_String(static_cast<SEND_REPORT_TO_TYPE>(Get_Report_Send_To())) << kReset << '\n';
  CM_Say(op) << "Send Report to [1]USB  [2]TFTP  [3]USB+TFTP . Please select: ";
  const int c = ReadChoiceWord();
  // Entry 0 is filler, so the answers 1 to 3 index the texts directly. The same number is cast to
  // the destination type, which ties the menu order to the enum.
  const char* texts[] = {"", "Send to USB only", "Send to TFTP only", "Send to both USB & TFTP"};
  if (c >= 1 && c <= 3) {
    CM_Say(op) << "Your Choose:" << texts[c] << '\n';
    Set_Report_Send_To(static_cast<SEND_REPORT_TO_TYPE>(c));
  } else {
    CM_Say(op) << kDarkRed << kUnknown << kReset << '\n';
  }
  return 0;
}

// Backs up the dumps once, then loops: show which modules each case has overwritten, ask for a
// module, overwrite its golden data. It ends with 0 on 99, and with 1 on an answer that is not in
// the list.
int CMplaybackTestCase::CMplaybackTest_Overwrite_Local_Golden(char*) {
  const char* op = "CMplaybackTest_Overwrite_Local_Golden";
  CM_Item_Start(op);
  // Its backup and its overwrites wait for the home within one bound.
  CM_Home_Wait_Scope waits;
  Init_Module_List();
  Backup_Dump_File();
  std::ostream& o = CM_Out();
  while (true) {
    CM_Read_Overwrite_Marks();  // as the file says, another session's overwrites too
    CM_Frame_Title(o, 30, "[Current Golden Overwrite Status]", 67);
    for (size_t i = 1; i < gTestCaseList.size(); ++i) {
      const CM_TestCase& tc = gTestCaseList[i];
      o << "   " << "TestCase " << setw(25) << std::right << tc.caseName << kGrey
        << "(current overwrite module: " << Module_Type_Inte_To_String(tc.overwriteMask) << " )" << kReset << '\n';
      CM_Format_Reset(o);
    }
    CloseFrame(o);
    CM_Say(op) << "Select the Module you want to overwrite with current dump data" << '\n';
    for (size_t i = 0; i < gModuleList.size(); ++i) {
      // Shown from 1 although the list starts at 0; the answer is turned back with c - 1 below, so
      // 1 means gModuleList[0].
      o << "   " << setw(2) << i + 1 << ". Module " << Module_Type_To_String_Simple(gModuleList[i].moduleType) << '\n';
    }
    o << "   " << setw(2) << 99 << ". Exit " << '\n' << '\n';
    CM_Format_Reset(o);
    CM_Say(op) << "Please Select[1~" << gModuleList.size() << "] or [99]: ";
    const int c = ReadChoiceInt();
    // Tested before the range check, so 99 means exit however long the module list is.
    if (c == 99) return 0;
    if (c < 1 || c > static_cast<int>(gModuleList.size())) {
      CM_Say(op) << kUnknown << '\n';
      return 1;
    }
    // After the overwrite the loop reads the marks again, so the next table shows the new state.
    Overwrite_Local_Golden(gModuleList[c - 1].moduleType);
  }
}

int CMplaybackTestCase::CMplaybackTest_Restore_Local_Golden(char*) {
  CM_Item_Start("CMplaybackTest_Restore_Local_Golden");
  // An archive that did not unpack left the golden tables as they were: the
  // item fails rather than pass.
  return Restore_Local_Golden() != 0 ? 1 : 0;
}

int CMplaybackTestCase::CMplaybackTest_Mount_USB(char*) {
  CM_Item_Start("CMplaybackTest_Mount_USB");
  // No stick found ("STOP test"): the item fails rather than pass.
  return Mount_USB() == -1 ? 1 : 0;
}

int CMplaybackTestCase::CMplaybackTest_Setup_PCB_IP(char*) {
  CM_Item_Start("CMplaybackTest_Setup_PCB_IP");
  // The status of rm is not used: a marker that is already gone is no obstacle.
  CM_System("rm " + Q(P(cmlit::kPcbIpMarker)));
  gPcbIpReady = 0;  // the marker's in-memory twin, so the set-up runs again
  Setup_PCB_IP();
  return 0;
}

// The two choices are not mirror images. Enabling removes the marker and writes one debug setting
// with no reboot; disabling creates the marker and reboots to make it take effect.
int CMplaybackTestCase::CMplaybackTest_Enable_Android(char*) {
  const char* op = "CMplaybackTest_Enable_Android";
  CM_Item_Start(op);
  CM_Say(op) << "Current Status:" << (Exists(P(kNoAndroidMode)) ? "Disabled" : "Enabled") << '\n';
  CM_Say(op) << "Please select [0]Enable Android [1]Disable Android: ";
  const int c = ReadChoiceWord();
  if (c == 0) {
    CM_Say(op) << "Enable Android, please wait 1 ~ 5 seconds..." << '\n';
    CM_System("rm " + Q(P(kNoAndroidMode)));
    CM_System("sync");
    CM_System("echo osd_pattern=0 0 0xf > " + Q(P(cmlit::kGdmaDbg)));
  } else if (c == 1) {
    CM_Say(op) << "Disable Android" << '\n';
    CM_System("touch " + Q(P(kNoAndroidMode)));
    // The marker has to be on storage before the reboot, or the choice could be lost with the page
    // cache.
    CM_System("sync");
    CM_Say(op) << "now system will reboot in order to apply setting..." << '\n';
    CM_System("reboot");
  } else {
    CM_Say(op) << kUnknown << '\n';
  }
  return 0;
}

// Picks the case whose golden data later verifications use, without playing anything. An unknown
// number leaves the current case in place, still prints it, and fails the item with 1.
int CMplaybackTestCase::CMplaybackTest_SetTestCaseGolden(char*) {
  const char* op = "CMplaybackTest_SetTestCaseGolden";
  CM_Item_Start(op);
  Init_TestCase_List();
  Init_Module_List();
  CM_Say(op) << "Formate type list" << '\n';
  for (size_t i = 1; i < gTestCaseList.size(); ++i) CM_Say(op) << gTestCaseList[i] << '\n';
  CM_Say(op) << "Please select your file testCase type(1~" << gTestCaseList.size() << "):";
  const int c = ReadChoiceWord();
  // Only a listed case number is stored: any other number would make every
  // later verification use the placeholder entry's golden data.
  bool known = false;
  // The answer is matched against testCaseType, not against the position in the list, and entry 0
  // is left out of the search.
  for (size_t i = 1; i < gTestCaseList.size(); ++i) known = known || gTestCaseList[i].testCaseType == c;
  if (known) Set_Current_TestCase(static_cast<TEST_CASE_TYPE>(c));
  else CM_Say(op) << kUnknown << '\n';
  CM_Say(op) << "current file testCase:" << '\n';
  CM_Say(op) << "    " << *Get_Current_TestCase() << '\n';
  return known ? 0 : 1;
}

// Loops over the menu until a case is run or the input is refused. Adding a user case, or giving a
// bad name for one, returns to the menu; a chosen case is stamped, played and verified, and then
// the item ends.
int CMplaybackTestCase::CMplaybackTest_StartTestCase(char*) {
  const char* op = "CMplaybackTest_StartTestCase";
  CM_Item_Start(op);
  Init_TestCase_List();
  std::ostream& o = CM_Out();
  while (true) {
    CM_Say(op) << "Playback Test Case List:" << '\n';
    CM_Frame_Title(o, 30, "[CPlayback Test Case List]", 74);
    for (size_t i = 1; i < gTestCaseList.size(); ++i) {
      o << "\x1b[0;32;32m" << "   " << setw(2) << i << ". TestCase " << gTestCaseList[i] << '\n';
      CM_Format_Reset(o);
    }
    o << "\x1b[0;32;32m" << "   " << 100 << ". Add a test case by user" << '\n';
    CloseFrame(o);
    // The count includes the placeholder, so the highest valid choice is n - 1: nine entries allow
    // 1 to 8. It is taken again on each pass because adding a case can change the list.
    const int n = static_cast<int>(gTestCaseList.size());
    CM_Say(op) << "Please Select[1] or [2] or [3] or ... or [" << n - 1 << "] or [100]: ";
    const int c = ReadChoiceInt();
    if (c == 100) {
      CM_Say(op) << "This is the list of all the file in " << "\x1b[0;36m" << gContentHome << " " << kReset << '\n';
      CM_System("ls -la " + Q(gContentHome));
      o << '\n' << '\n';
      CM_Say(op) << "Please input yout file name in " << "\x1b[0;36m" << gContentHome << kReset << ": ";
      std::string file, name;
      int hdr = 0;
      // End of input leaves the item at once; going back to the menu would just meet the same end
      // of input again.
      if (!CM_Read_Word(file)) return 1;
      CM_Say(op) << "HDR file? [0]No, [1]Yes : ";
      if (!CM_Read_Int(hdr)) return 1;
      CM_Say(op) << "Please give a test case name(ex. user-content): ";
      if (!CM_Read_Word(name)) return 1;
      // The names become parts of paths and shell words.
      if (!CM_Is_Valid_User_Word(file) || !CM_Is_Valid_User_Word(name)) {
        CM_Say(op) << kDarkRed << "ERROR: a file or case name is one file name of printable characters (at most 64)"
                   << kReset << '\n';
        continue;
      }
      Add_User_TestCase(file, hdr, name);
      continue;
    }
    if (c < 1 || c > n - 1) {
      CM_Say(op) << kUnknown << '\n';
      return 1;
    }
    // Set before the run starts, because report names are built from this stamp.
    Set_Test_Timestamp();
    // A copy is handed to the run, so what the run writes into its case does not reach this list
    // entry. The auto test differs: it passes the list entry itself.
    CM_TestCase tc = gTestCaseList[c];
    // No verification of a run that did not play: the dumps would be those of
    // an earlier run. The run's backup, sending and package wait for the
    // home within one bound.
    CM_Home_Wait_Scope waits;
    if (Run_Playback_Test_Case(&tc) != 0) return 1;
    CMplayback_Verify_All(nullptr);
    // Asks the current case, not the local copy. The AV-sync check comes after the full
    // verification and is made for this one case type.
    if (Get_Current_TestCase()->testCaseType == TESTCASE_501) CMplayback_Verify_AVsync(nullptr);
    return 0;
  }
}

// Backs up the dumps, verifies the modules against the current case's golden data, prints the
// result and packs the files when called for. The verdict is left in the current case's
// lastFailMask; the return value is 0 either way.
int CMplaybackTestCase::CMplayback_Verify_All(char*) {
  const char* op = "CMplayback_Verify_All";
  CM_Item_Start(op);
  CM_Home_Wait_Scope waits;  // its backup and its package: one bound
  Init_TestCase_List();
  Init_Module_List();
  Backup_Dump_File();
  // Has to come before the verifying loop, which reads goldenFrameCount to decide whether audio
  // takes part.
  for (CM_Module& e : gModuleList) e.verifyResult->Init_Frame_Count();
  // Stays set through the verifiers and the printing of the result, and is cleared right after.
  gVerifyAllActive = 1;
  for (CM_Module& e : gModuleList) {
    // A case without golden audio frames skips the audio module instead of failing it. The other
    // modules get no such exception.
    if (e.moduleType == MODULE_AUDIO && e.verifyResult->goldenFrameCount == 0) continue;
    Verify_Module(e.moduleType);
  }
  const int mask = Print_Verify_Result();
  gVerifyAllActive = 0;
  Get_Current_TestCase()->lastFailMask = mask;
  // With a mask of 0 and the pass-report setting at 0 nothing is packed; a nonzero mask packs
  // whatever the setting says.
  if (mask != 0 || Get_SendPassReport() == 1) Package_AllinOne(true);
  return 0;
}

// Runs a single verifier chosen from the list, without the dump backup, the frame-count set-up or
// the packing of the full verification. Just a return of -1 from the verifier fails the item.
int CMplaybackTestCase::CMplayback_Verify_One_Module(char*) {
  const char* op = "CMplayback_Verify_One_Module";
  CM_Item_Start(op);
  Init_Module_List();
  CM_Say(op) << "Module List:" << '\n';
  std::ostream& o = CM_Out();
  for (size_t i = 0; i < gModuleList.size(); ++i) {
    o << "\x1b[0;32;32m" << "   " << setw(2) << i + 1 << " Module "
      << Module_Type_To_String_Simple(gModuleList[i].moduleType) << kReset << '\n';
    CM_Format_Reset(o);
  }
  CM_Say(op) << "Please Select[1~" << gModuleList.size() << "]: ";
  const int c = ReadChoiceInt();
  if (c < 1 || c > static_cast<int>(gModuleList.size())) {
    CM_Say(op) << kUnknown << '\n';
    return 1;
  }
  return Verify_Module(gModuleList[c - 1].moduleType) == -1 ? 1 : 0;
}

// Fetches timing data from the video-output, scaler and audio dumps, analyses them together, and
// stores and sends the report. It verifies the dumps on disk and plays nothing, so callers must
// have a fresh run behind them.
int CMplaybackTestCase::CMplayback_Verify_AVsync(char*) {
  const char* op = "CMplayback_Verify_AVsync";
  CM_Item_Start(op);
  Init_TestCase_List();
  // The results of Get_Module_by_ID are dereferenced at once below, so the module list has to be
  // filled first.
  Init_Module_List();
  AV_Sync_Info vo = Fetch_AVsync_Info_VO(*Get_Module_by_ID(MODULE_VO)->dumpPath);
  AV_Sync_Info scaler = Fetch_AVsync_Info_Scaler(*Get_Module_by_ID(MODULE_SCALER)->dumpPath);
  AV_Sync_Info audio = Fetch_AVsync_Info_Audio(*Get_Module_by_ID(MODULE_AUDIO)->dumpPath);
  CM_System("mkdir -p " + Q(gReportPath));
  if (Exists(gHomePath + "goodDemo.cfg")) {
    gAVsyncOffsetMs = -10;
    CM_Say(op) << "(VIP) Start Test " << gAVsyncOffsetMs << '\n';
  }
  // The analysis runs twice: this pass prints to the console and gives the verdict that the
  // report's name needs, and the second writes the same analysis into the report text.
  const int result = Print_AVsync_Anayze_Result(&vo, &scaler, &audio, CM_Out());
  const std::string path = gReportPath + Get_Report_Name(REPORT_AVSYNC, result);
  std::ostringstream f;
  f << std::left;
  Print_AVsync_Anayze_Result(&vo, &scaler, &audio, f);
  // A report that could not be stored is not sent.
  if (CM_Store_Report(f.str(), path, path, op)) Send_Report_File(path);
  // The verdict leaves through this global, since the item itself returns 0. The auto test reads
  // it right after the call and sets its AV-sync failure bit when it is nonzero.
  gAVsyncResult = result;
  return 0;
}

// Plays the AV-sync case and runs just the AV-sync check, without the table comparison of a normal
// case run. If Test_Start fails, the item returns 1 before anything is played, so old dumps are
// not judged.
int CMplaybackTestCase::CMplaybackTest_AutoTest_AVsync(char*) {
  const char* op = "CMplaybackTest_AutoTest_AVsync";
  CM_Item_Start(op);
  Set_Current_TestCase(TESTCASE_501);
  // The report is named by the stamp: without one of this run it would
  // replace the report of an earlier run of the same verdict.
  Set_Test_Timestamp();
  if (Test_Start(0) == -1) return 1;
  const std::string path = gContentHome + Get_Current_TestCase()->contentFile;
  // The same player command as a case run, the path quoted as there.
  if (Get_Board_OS_System() == OS_TERVIX) {
    // The double quote closed after qvdalsasink is opened ahead of the path, so the path is
    // escaped for the inside of a quoted string. On the other boards it stands as a shell word of
    // its own, and Q fits.
    gPlayerCommand = gPlayerPrefix + CM_Escape_DQ(path) + " video-sink=dvovideosink audio-sink=qvdalsasink\" -p -c IP1+IP2";
  } else {
    gPlayerCommand = gPlayerPrefix + Q(path);
  }
  CM_Say(op) << "Excute command: " << gPlayerCommand << '\n';
  CM_System(gPlayerCommand);
  // The session is closed before the check, which reads the dumps the playback left.
  Test_End();
  CMplayback_Verify_AVsync(nullptr);
  return 0;
}

// The leading :: picks the free function of the same name; without it the name would find this
// member.
int CMplaybackTestCase::CMplayback_Send_Dump_To_TFTP(char*) { return ::CMplayback_Send_Dump_To_TFTP(); }
