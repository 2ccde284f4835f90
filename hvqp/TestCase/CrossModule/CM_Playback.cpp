#include "CM_Playback.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "CM_Delivery.h"
#include "CM_DumpVerify.h"
#include "CM_Paths.h"
#include "CM_Quote.h"
#include "CM_Seams.h"
#include "CM_Settings.h"
#include "CM_TestCaseList.h"
#include "CM_UsbNetwork.h"
#include "CM_VoScaler.h"

using namespace cmsgr;

uint8_t gGstEnvReady = 0;
int gDumpBackedUp = 0;
int gDumpBackupRefused = 0;
uint8_t gAutoMode = 0;
uint8_t gVerifyAllActive = 0;

namespace {
constexpr const char* kBlue = "\x1b[1;34m";

// How deep the shared directory is opened to everyone: the drivers and the
// player write their files in it, at most a folder or two down.
constexpr int kSharedTreeDepth = 8;

// Gives the directory `dir` and what it holds mode 0777, every folder
// entered and every file changed through a descriptor opened without
// following a link (a name swapped for one meanwhile changes nothing
// outside); links, files of more than one link (another user may link a
// file of any folder in here) and other types are left alone.
void OpenToEveryone(int dir, int depth) {
  ::fchmod(dir, 0777);
  if (depth >= kSharedTreeDepth) return;
  std::vector<std::string> names;
  if (!CM_Names_At(dir, names)) return;
  for (const std::string& name : names) {
    const char* n = name.c_str();
    struct stat st;
    if (::fstatat(dir, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(dir, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (sub >= 0) {
        OpenToEveryone(sub, depth + 1);
        ::close(sub);
      }
    } else if (S_ISREG(st.st_mode)) {
      // Non-blocking: a FIFO put in its place meanwhile opens at once, and is left.
      const int f = ::openat(dir, n, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      struct stat now;
      if (f >= 0 && ::fstat(f, &now) == 0 && S_ISREG(now.st_mode) && now.st_nlink == 1) ::fchmod(f, 0777);
      if (f >= 0) ::close(f);
    }
  }
}

CM_Print_Info_Fn gPrintInfo = nullptr;
CM_Print_Result_Fn gPrintResult = nullptr;

[[maybe_unused]] const bool kResetRegistered = (CM_Register_Reset([] {
                                                  gGstEnvReady = 0;
                                                  gDumpBackedUp = 0;
                                                  gDumpBackupRefused = 0;
                                                  gAutoMode = 0;
                                                  gVerifyAllActive = 0;
                                                }),
                                                true);

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
std::string Q(const std::string& s) { return CM_Quote(s); }
std::string P(const char* literal) { return CM_Path(literal); }

// "echo <text> > <node>": the text reaches the node as one line.
void Echo(const std::string& text, const char* node, bool append = false) {
  CM_System("echo " + Q(text) + (append ? " >> " : " > ") + Q(P(node)));
}

void SetEnv(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

void SendKey(int code) {
  CM_System("zelq-send -f -n 1 " + Q("zelq://" + CM_Key_Input_Service() + "/pushKeyEvent") + " '{\"keycodenum\": " +
            std::to_string(code) + ", \"eventtype\":\"keypressed\"}'");
}

// The dump path of a module of the list (empty when the list has none).
std::string DumpPath(MODULE_TYPE m) {
  CM_Module* e = Get_Module_by_ID(m);
  return e != nullptr && e->dumpPath != nullptr ? *e->dumpPath : std::string();
}
}  // namespace

void CM_Set_Run_Printers(CM_Print_Info_Fn info, CM_Print_Result_Fn result) {
  gPrintInfo = info;
  gPrintResult = result;
}

void Setup_GST_Env_Var(bool enable) {
  if (!enable) {
    unsetenv("LD_LIBRARY_PATH");
    gGstEnvReady = 0;
    return;
  }
  if (gGstEnvReady != 0) return;
  CM_Say("Setup_GST_Env_Var") << "Setup GST environment variables" << '\n';
  const std::string& h = gHomePath;
  const BOARD_OS os = Get_Board_OS_System();
  if (os == OS_TERVIX) {
    CM_System("dvo-scalar-setup");
  } else {
    if (os == OS_TAVU) {
      SetEnv("LD_LIBRARY_PATH", h + "gst_root/usr/lib");
      const char* path = getenv("PATH");
      if (path == nullptr) {
        SetEnv("PATH", h + "gst_root/usr/bin/");
      } else if (std::string(path).find("gst_root") == std::string::npos) {
        // In front, so that every entry of the old value stays whole.
        SetEnv("PATH", h + "gst_root/usr/bin/:" + path);
      }
    }
    SetEnv("XDG_CONFIG_DIRS", h + "gst_root/usr/etc/xdg");
    SetEnv("XDG_CONFIG_HOME", h + "gst_root/usr/etc/xdg");
    SetEnv("GST_PLUGIN_PATH_1_0", h + "gst_root/usr/lib/gstreamer-1.0");
    SetEnv("GST_PLUGIN_SCANNER_1_0", h + "gst_root/usr/libexec/gstreamer-1.0/gst-plugin-scanner");
    SetEnv("GST_REGISTRY_1_0", P(cmlit::kGstRegistry));
    SetEnv("GST_REGISTRY_UPDATE", "yes");
    Echo("osd_pattern=1 1 0x0", cmlit::kGdmaDbg);
    Echo("osd_pattern=1 1 0x0", cmlit::kGdmaDbg);
    CM_System(Q(h + "gst_root/usr/bin/dvo-scalar-setup"));
  }
  gGstEnvReady = 1;
}

bool Check_If_CrossModulePlayback_Env_Setup() {
  std::string home = gHomePath;
  if (!home.empty()) home.pop_back();
  return Exists(home);
}

void EnableDebugMode(bool enable, int hdrMode) {
  if (Get_Board_OS_System() == OS_TERVIX) {
    if (!Exists(P(cmlit::kEnableDebugMode))) {
      CM_Say("EnableDebugMode") << "[Dorvex] SKIP enable Enable debug mode. hint: touch /tmp/enableDebugMode to enable "
                                << '\n';
      return;
    }
    CM_Say("EnableDebugMode") << "[Dorvex] Enable debug mode " << '\n';
  }
  CM_Say("EnableDebugMode") << (enable ? "Enable debug mode " : "Disable debug mode ") << '\n';
  if (enable) {
    Echo("testresult=" + DumpPath(MODULE_OMXOUT), cmlit::kOmxConfig);
    Echo("testresult=" + DumpPath(MODULE_OMXIN), cmlit::kOmxConfig, true);
    Echo("testmode=1 testresult=" + DumpPath(MODULE_VDEC), cmlit::kNodeVdec);
    Echo("testmode=1 testresult=" + DumpPath(MODULE_DVO), cmlit::kNodeDvo);
    Echo("testmode=1 testresult=" + DumpPath(MODULE_VO), cmlit::kNodeVo);
    Echo("testmode=1 testresult=" + DumpPath(MODULE_SCALER), cmlit::kNodeScaler);
    Echo(hdrMode != 0 ? "testmode=2" : "testmode=1", cmlit::kNodeVpq);
    Echo("fw@ testmode=1 " + DumpPath(MODULE_AUDIO), cmlit::kNodeAudio);
  } else {
    CM_System("rm -f " + Q(P(cmlit::kOmxConfig)));
    for (const char* node : {cmlit::kNodeVdec, cmlit::kNodeDvo, cmlit::kNodeVo, cmlit::kNodeScaler, cmlit::kNodeVpq}) {
      Echo("testmode=0", node);
    }
    Echo("fw@ testmode=0", cmlit::kNodeAudio);
  }
}

namespace {

// What a killed backup left in the backup directory `dir` besides the set:
// hidden files, each removed by its own name (no record stands: it was
// applied first).
void RemoveHiddenLeftovers(int dir, const char* op) {
  std::vector<std::string> names;
  if (!CM_Names_At(dir, names)) return;
  const std::string tail = ".part";
  for (const std::string& n : names) {
    struct stat st;
    if (n[0] != '.' || n.size() <= 1 + tail.size() || n.compare(n.size() - tail.size(), tail.size(), tail) != 0 ||
        ::fstatat(dir, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;
    }
    // A directory is never entered: only an empty one goes, which would
    // otherwise stand in the way of its copy for good.
    const bool directory = S_ISDIR(st.st_mode);
    if (::unlinkat(dir, n.c_str(), directory ? AT_REMOVEDIR : 0) == 0 || !directory) {
      CM_Say(op) << "Removing " << gDumpTmpPath << CM_Shown(n) << (directory ? "/" : "") << " left by an earlier session"
                 << '\n';
    }
  }
}

}  // namespace

// The backups of a run are one set (CM_Commit_Backup_Set): a kill leaves the
// last run's set or this one's, never a mix that a package would deliver
// under one stamp. A dump not backed up is said, and absent from the set,
// never another run's. Held under the home's lock, so that two sessions
// backing up take turns.
int Backup_Dump_File() {
  const char* op = "Backup_Dump_File";
  if (gDumpBackedUp != 0) return 0;
  gDumpBackupRefused = 0;
  CM_Home_Wait_Scope waits;
  const CM_TestCase* tc = Get_Current_TestCase();
  std::string homeShown = gHomePath;
  while (homeShown.size() > 1 && homeShown.back() == '/') homeShown.pop_back();
  const int home = CM_Open_Suite_Dir(gHomePath);
  const bool held =
      home >= 0 && CM_Lock_Home(home, "Waiting for the dump backups or package another session is making in " + homeShown, op);
  if (held) CM_Remove_Left_Send_Copies(home, op);
  if (held && ::mkdirat(home, "dump_tmp", 0755) != 0 && errno != EEXIST) {
    CM_Say(op) << kDarkRed << "ERROR: " << gDumpTmpPath << " cannot be made (" << std::strerror(errno) << ")" << kWhite
               << '\n';
  }
  const int dir = held ? CM_Open_Suite_Dir(gDumpTmpPath) : -1;
  const int error = errno;
  if (dir < 0 || !CM_Finish_Backup_Set(dir, op)) {
    const std::string why = home < 0  ? homeShown + " refused, " + CM_Dir_Refusal(gHomePath, error)
                            : !held   ? "another session held " + homeShown + " past the wait"
                            : dir < 0 ? gDumpTmpPath + " refused, " + CM_Dir_Refusal(gDumpTmpPath, error)
                                      : std::string("the backups there are no one run's set, ") + gDumpTmpPath +
                                            ".backup.commit could not be finished";
    CM_Say(op) << kDarkRed << "ERROR: the dumps were not backed up to " << gDumpTmpPath << ", " << why << kWhite
               << '\n';
    gDumpBackupRefused = 1;
  } else {
    RemoveHiddenLeftovers(dir, op);
    std::vector<std::string> take, remove;
    for (const CM_Module& e : gModuleList) {
      const std::string name = Get_Dump_Backup_Name(tc, e.moduleType);
      // A driver's dump: a name in a directory others write, never followed.
      if (CM_Copyable_Outside_File(*e.dumpPath, false, op) &&
          CM_Copy_Whole_At(*e.dumpPath, dir, gDumpTmpPath, name, op, false, true)) {
        take.push_back(name);
      } else {
        remove.push_back(name);
        CM_Say(op) << kDarkRed << "ERROR: dump " << *e.dumpPath << " was not backed up to " << gDumpTmpPath << kWhite
                   << '\n';
      }
    }
    bool recorded = false;
    const bool committed = CM_Commit_Backup_Set(dir, take, remove, op, &recorded);
    // A record that could not be written leaves the last run's set.
    if (!recorded) gDumpBackupRefused = 1;
    if (committed && remove.empty()) {
      CM_Say(op) << "Copied " << kBlue << " /tmp/cross_module/* " << kWhite << " to" << kBlue << gDumpTmpPath << kWhite
                 << "completed" << '\n';
    }
  }
  if (dir >= 0) ::close(dir);
  if (home >= 0) ::close(home);
  // A refused backup is tried again by the next step that uses the backups,
  // while this run's dumps stand.
  gDumpBackedUp = gDumpBackupRefused != 0 ? 0 : 1;
  return 0;
}

int Auto_Test_Start() {
  gAutoMode = 1;
  Set_Test_Timestamp();
  if (gRoundNo == 1) {
    gFirstRoundTimestamp = Get_Test_Timestamp();
    CM_Say("Auto_Test_Start") << "First Round test, timestamp = " << gFirstRoundTimestamp << '\n';
  }
  return 0;
}

int Test_Start(int hdr) {
  const char* op = "Test_Start";
  Init_TestCase_List();
  Init_Module_List();
  for (const CM_Module& e : gModuleList) CM_System("rm -f " + Q(*e.dumpPath));
  switch (Get_USB_HTTP_Mode()) {
    case MODE_USB:
      if (Mount_USB() == -1) return -1;
      break;
    case MODE_HTTP:
      Setup_PCB_IP();
      break;
    default:
      break;
  }
  if (!Check_If_CrossModulePlayback_Env_Setup()) {
    CM_Say(op) << kDarkRed << "Erro!! Playback Test Environment has not been setuped." << kWhite << '\n';
    CM_Say(op) << "HINT: please run \"0 .Playback Test Environment init.\" before you test" << kWhite << '\n';
    return -1;
  }
  const BOARD_OS os = Get_Board_OS_System();
  CM_System(std::string(Get_FreeRun_Mode() != 0 ? "touch " : "rm -f ") + Q(P(cmlit::kGstFreeRun)));
  CM_System("mkdir -p " + Q(gTmpDir));
  // The directory stays open to the drivers and the player. A link planted in
  // its place, or in it by another user (a folder swapped for one meanwhile),
  // must not hand the mode change to another directory: no path is followed.
  std::string tmp = gTmpDir;
  while (tmp.size() > 1 && tmp.back() == '/') tmp.pop_back();
  const int shared = ::open(tmp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (shared >= 0) {
    OpenToEveryone(shared, 0);
    ::close(shared);
  }
  if (gPrintInfo != nullptr) gPrintInfo(CM_Out());
  CM_System(std::string(hdr != 0 ? "rm -f " : "touch ") + Q(P(cmlit::kGstForceAdaptive)));
  CM_Say(op) << "clear kvx log " << '\n';
  for (const char* log : {"kvx_acpu1.log", "kvx_acpu2.log", "kvx_logfile.log", "kvx_vcpu1.log", "kvx_vcpu2.log"}) {
    // The log directory is the firmware's: a link planted as a log name is
    // refused, never followed to empty its target.
    const std::string path = P(cmlit::kKvxLogDir) + log;
    if (!CM_Write_File_NoFollow(path, "")) {
      CM_Say(op) << kDarkRed << "ERROR: " << path << " is not a file of its own, not cleared" << kWhite << '\n';
    }
  }
  CM_System("rm -f " + Q(P(cmlit::kKvxLogGz)));
  if (os == OS_TERVIX) {
    CM_System("touch " + Q(P(cmlit::kRunningCrossModule)));
    SendKey(114);
    Echo("osd_ctrl=0 0", cmlit::kGdmaDbg);
  }
  Setup_GST_Env_Var(true);
  CM_System("setenforce 0");
  gDumpBackedUp = 0;
  gDumpBackupRefused = 0;
  EnableDebugMode(false, 0);
  EnableDebugMode(true, hdr);
  CM_Say(op) << "Command: du -h -d1 /tmp/cross_module" << '\n';
  CM_System("du -h -d1 " + Q(gTmpDir) + "  ");
  return 0;
}

int Test_End() {
  if (Get_Board_OS_System() == OS_TERVIX) {
    CM_System("rm " + Q(P(cmlit::kRunningCrossModule)));
    SendKey(115);
  }
  Setup_GST_Env_Var(false);
  EnableDebugMode(false, 0);
  return Backup_Dump_File();
}

int Run_Playback_Test_Case(CM_TestCase* tc) {
  const char* op = "Run_Playback_Test_Case";
  if (Get_TFTP_IP() == "NULL") {
    CM_Say(op) << "You have not set TFTP Server IP yet." << '\n';
    Get_TFTP_IP();
  }
  Set_Current_TestCase(tc->testCaseType);
  if (Test_Start(tc->hdrFlag != 0 ? 1 : 0) == -1) return 1;
  const std::string path = gContentHome + tc->contentFile;
  const int mode = Get_USB_HTTP_Mode();
  if (mode == MODE_USB || mode == MODE_EMMC) {
    // Looked at, never opened blocking: a FIFO there would hang the console.
    const CM_Open_Refusal why = CM_Look_At_Outside_File(path, true);
    if (why == CM_Open_Refusal::kMissing) {
      CM_Say(op) << kDarkRed << "ERROR: content not exist: " << path << '\n';
      return -1;
    }
    if (why != CM_Open_Refusal::kNone) {
      CM_Say(op) << kDarkRed << "ERROR: content " << path << " refused, " << CM_Refusal_Text(why) << kWhite << '\n';
      return -1;
    }
  }
  const bool tervix = Get_Board_OS_System() == OS_TERVIX;
  if (tervix && mode == MODE_HTTP) {
    // The HTTP prefix opens no pipeline description; the Tervix player takes
    // the address as the pipeline's source.
    gPlayerCommand = "gst-qvd-test-1.0 \"playbin3 uri=" + CM_Escape_DQ(path);
  } else if (tervix) {
    gPlayerCommand = gPlayerPrefix + CM_Escape_DQ(path);
  } else {
    gPlayerCommand = gPlayerPrefix + Q(path);
  }
  CM_Say(op) << "Excute command: " << gPlayerCommand << '\n';
  if (tervix) {
    gPlayerCommand += " video-sink=dvovideosink audio-sink=qvdalsasink\" -p -c IP1+IP2";
    CM_Say(op) << "[TERVIX] Excute command: " << gPlayerCommand << '\n';
  }
  CM_System(gPlayerCommand);
  Test_End();
  if (Get_Auto_Send_DumpData() != 0) CMplayback_Send_Dump_To_TFTP();
  return 0;
}

int Verify_Module(MODULE_TYPE m) {
  const char* op = "Verify_Module";
  CM_Module* entry = Get_Module_by_ID(m);
  Init_TestCase_List();
  Init_Module_List();
  if (entry == nullptr) entry = Get_Module_by_ID(m);
  if (entry == nullptr) {
    CM_Say(op) << kDarkRed << "ERROR: unknown module: " << static_cast<int>(m) << '\n';
    return -1;
  }
  const CM_TestCase* tc = Get_Current_TestCase();
  const std::string golden = Get_Golden_Path(tc, m);
  const std::string dump = *entry->dumpPath;
  CM_Say(op) << "=======> Verify: " << Module_Type_To_String_Simple(m) << '\n';
  CM_Say(op) << "Verify the Test Case  : " << *tc << '\n';
  // Without both files this case has no result for the module; what an
  // earlier case left must not stand for it.
  // Both are looked at before they are opened: a FIFO would block the open,
  // a device would be read without end. The live dump lies in a directory
  // others write, so a link there is not followed.
  const CM_Open_Refusal dumpWhy = CM_Look_At_Outside_File(dump, false);
  if (dumpWhy != CM_Open_Refusal::kNone) {
    if (dumpWhy == CM_Open_Refusal::kMissing) CM_Say(op) << kDarkRed << "ERROR: Dump file: " << dump << " NOT exist!" << '\n';
    else CM_Say(op) << kDarkRed << "ERROR: Dump file: " << dump << " refused, " << CM_Refusal_Text(dumpWhy) << kWhite << '\n';
    *entry->verifyResult = CM_Verify_Result(m);
    entry->verifyResult->addVerifyStatus(CM_STATUS_NO_DUMP);
    return -1;
  }
  CM_Say(op) << "Dump   file: " << dump << " exist" << '\n';
  const CM_Open_Refusal goldenWhy = CM_Look_At_Outside_File(golden, true);
  if (goldenWhy != CM_Open_Refusal::kNone) {
    if (goldenWhy == CM_Open_Refusal::kMissing) CM_Say(op) << kDarkRed << "ERROR: Goldan file: " << golden << " NOT exist!" << '\n';
    else CM_Say(op) << kDarkRed << "ERROR: Goldan file: " << golden << " refused, " << CM_Refusal_Text(goldenWhy) << kWhite << '\n';
    *entry->verifyResult = CM_Verify_Result(m);
    entry->verifyResult->addVerifyStatus(CM_STATUS_NO_GOLDEN);
    // A golden that is there but no regular file is not a case without
    // golden data: the module fails.
    if (goldenWhy != CM_Open_Refusal::kMissing) entry->verifyResult->addVerifyStatus(CM_STATUS_GOLDEN_UNREADABLE);
    return -1;
  }
  CM_Say(op) << "Goldan file: " << golden << " exist" << '\n';
  switch (m) {
    case MODULE_OMXIN: *entry->verifyResult = Verify_OMX_Input(golden, dump); break;
    case MODULE_OMXOUT: *entry->verifyResult = Verify_OMX_Output(golden, dump); break;
    case MODULE_VDEC: *entry->verifyResult = Verify_VDEC(golden, dump); break;
    case MODULE_DVO: *entry->verifyResult = Verify_DVO(golden, dump); break;
    case MODULE_VO: *entry->verifyResult = Verify_VO(golden, dump); break;
    case MODULE_SCALER: *entry->verifyResult = Verify_Scaler(golden, dump); break;
    case MODULE_AUDIO: *entry->verifyResult = Verify_Audio(golden, dump); break;
    default:
      CM_Say(op) << kDarkRed << "ERROR: unknown module: " << static_cast<int>(m) << '\n';
      return -1;
  }
  if ((gDebugLevel != 0 || gVerifyAllActive == 0) && gPrintResult != nullptr) gPrintResult(*entry->verifyResult);
  return 0;
}
