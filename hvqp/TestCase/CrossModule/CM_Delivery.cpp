#include "CM_Delivery.h"

#include <sys/stat.h>

#include <ostream>

#include "CM_DataModel.h"
#include "CM_Paths.h"
#include "CM_Playback.h"
#include "CM_Quote.h"
#include "CM_Seams.h"
#include "CM_Settings.h"
#include "CM_TestCaseList.h"
#include "CM_UsbNetwork.h"

using namespace cmsgr;

uint8_t gCustomizedRunActive = 0;

namespace {
constexpr const char* kBoldWhite = "\x1b[1;37m";

[[maybe_unused]] const bool kResetRegistered = (CM_Register_Reset([] { gCustomizedRunActive = 0; }), true);

std::string Q(const std::string& s) { return CM_Quote(s); }

// Copies a file into a directory under its own name, through a hidden name:
// a stick that fills (or goes) during the copy keeps nothing under a name
// that means delivered.
bool CopyWhole(const std::string& path, const std::string& dir, const std::string& name) {
  return CM_Make_Whole(dir, name, false, [&](const std::string& part) { return "cp " + Q(path) + " " + Q(part); });
}

// A stamp that can name a directory right under the home: one path
// component, neither "." nor "..", of the stamp's own form or "-".
bool IsChildName(const std::string& stamp) {
  return stamp == "-" || CM_Is_Valid_Timestamp(stamp);
}
}  // namespace

bool CM_Make_Whole(const std::string& dir, const std::string& name, bool directory,
                   const std::function<std::string(const std::string& part)>& fill) {
  const std::string part = dir + "/." + name + ".part";
  const std::string remove = (directory ? "rm -rf " : "rm -f ") + Q(part);
  if (CM_System(fill(part)) == 0 && CM_System("mv " + Q(part) + " " + Q(dir + "/" + name)) == 0) return true;
  CM_System(remove);
  return false;
}

void Send_Report_File(const std::string& path) {
  const char* op = "Send_Report_File";
  const BOARD_OS os = Get_Board_OS_System();
  if (os == OS_TERVIX) return;
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const int to = Get_Report_Send_To();
  CM_System("sync");
  if (to & SEND_REPORT_USB) {
    const std::string usbDir = gUsbMountPath + "/cross_module_report";
    CM_Say(op) << "Send " << kBoldWhite << "'" << name << "'" << kReset << " ----> [USB]  \"" << usbDir << "\"" << '\n';
    // Without a stick the directory would be made on the board itself.
    if (Mount_USB() != 0) {
      CM_Say(op) << kDarkRed << "ERROR: no USB stick, '" << name << "' was not copied to [USB]" << kWhite << '\n';
    } else if (CM_System("mkdir -p " + Q(usbDir)) != 0 || !CopyWhole(path, usbDir, name)) {
      CM_Say(op) << kDarkRed << "ERROR: '" << name << "' was not copied to [USB]" << kWhite << '\n';
    }
  }
  if (to & SEND_REPORT_TFTP) {
    const std::string ip = Get_TFTP_IP();
    CM_Say(op) << "Send " << kBoldWhite << "'" << name << "'" << kReset << " ----> [TFTP] \"" << ip << "\"" << '\n';
    const std::string client = os == OS_TAVU ? Q(CM_Path(cmlit::kBusyboxTavu)) + " tftp -p -l "
                                             : Q(CM_Path(cmlit::kTftpAndroid)) + " -p -l ";
    // "-" (no server) would reach the client as an option; a put to it cannot succeed.
    const bool sent = ip != "-" && CM_Is_Valid_TFTP_IP(ip) &&
                      CM_System(CM_Cd_And(dir, client + Q(name) + " " + Q(ip))) == 0;
    if (!sent) CM_Say(op) << kDarkRed << "ERROR: '" << name << "' was not sent to [TFTP] " << ip << kWhite << '\n';
  }
  CM_System("sync");
}

int CMplayback_Send_Dump_To_TFTP() {
  const char* op = "CMplayback_Send_Dump_To_TFTP";
  CM_Out() << '\n' << kYellow << "[CrossModule][Executing item: " << op << "] START " << kWhite << '\n';
  Setup_PCB_IP();
  // The backup copies one dump per entry of the module list: built first, so
  // that in a fresh process the last run's dumps are copied, not marked as
  // copied with nothing done.
  Init_Module_List();
  Backup_Dump_File();
  Get_TFTP_IP();
  const CM_TestCase* tc = Get_Current_TestCase();
  CM_Say(op) << "Sending dump file to your TFTP server..." << '\n';
  for (const CM_Module& e : gModuleList) {
    const std::string name = Get_Dump_Backup_Name(tc, e.moduleType);
    if (gCustomizedRunActive != 0) {
      // The stamped copy must stay a name inside the backup directory.
      const std::string stamp = Get_Test_Timestamp();
      const std::string stamped = (IsChildName(stamp) ? stamp : std::string("-")) + "-" + name;
      if (CM_Copyable_Outside_File(gDumpTmpPath + name, true, op)) {
        CM_System(CM_Cd_And(gDumpTmpPath, "cp " + CM_Operand(name) + " " + CM_Operand(stamped)));
      }
      Send_Report_File(gDumpTmpPath + stamped);
    } else {
      Send_Report_File(gDumpTmpPath + name);
    }
  }
  return 0;
}

int Package_AllinOne(bool withReport) {
  const char* op = "Package_AllinOne";
  const CM_TestCase* tc = Get_Current_TestCase();
  const std::string stamp = Get_Test_Timestamp();
  if (!IsChildName(stamp)) {
    CM_Say(op) << kDarkRed << "ERROR: no package for time stamp \"" << stamp << "\"" << kWhite << '\n';
    return 1;
  }
  const std::string work = gHomePath + stamp;  // a direct child of the home
  const std::string dir = work + "/";
  CM_System("mkdir -p " + Q(dir));
  for (const CM_Module& e : gModuleList) {
    const std::string name = Get_Dump_Backup_Name(tc, e.moduleType);
    if (CM_Copyable_Outside_File(gDumpTmpPath + name, true, op)) {
      CM_System("cp " + Q(gDumpTmpPath + name) + " " + Q(dir + stamp + "-" + name));
    }
  }
  if (withReport) {
    const std::string report = Get_Report_Name(REPORT_CASE, tc->lastFailMask != 0 ? 1 : 0);
    CM_System("cp " + Q(gReportPath + report) + " " + Q(dir));
  }
  for (const char* log : {"kvx_logfile.log", "kvx_acpu1.log", "kvx_acpu2.log", "kvx_vcpu1.log", "kvx_vcpu2.log"}) {
    // The firmware's logs: a name there is never followed.
    const std::string from = CM_Path(cmlit::kKvxLogDir) + log;
    if (CM_Copyable_Outside_File(from, false, op)) CM_System("cp " + Q(from) + " " + Q(dir));
  }
  CM_System("sync");
  const std::string package = Get_Report_Name(REPORT_PACKAGE, 0);
  const std::string archiver =
      Get_Board_OS_System() == OS_TAVU ? Q(CM_Path(cmlit::kBusyboxTavu)) + " tar -zcf " : std::string("tar -zcf ");
  // A package that was not made is the caller's failure (1), not a success.
  const bool made = CM_System(CM_Cd_And(dir, archiver + CM_Operand("../" + package) + " .")) == 0;
  if (!made) {
    CM_Say(op) << kDarkRed << "ERROR: package " << package << " was not made" << kWhite << '\n';
  } else {
    Send_Report_File(gHomePath + package);
  }
  CM_System("rm -f " + Q(gHomePath + package));
  // Only the work directory goes, never a link planted in its place.
  struct stat st;
  if (lstat(work.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) CM_System("rm -rf  " + Q(work));
  else CM_System("rm -f " + Q(work));
  return made ? 0 : 1;
}
