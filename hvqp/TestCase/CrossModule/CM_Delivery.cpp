#include "CM_Delivery.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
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

// Removes `name` in the directory `dir`, and all it holds when it is a
// directory: each entry by its own name, no link followed.
bool RemoveAt(int dir, const char* name) {
  struct stat st;
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dir, name, 0) == 0 || errno == ENOENT;
  const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* entries = ::fdopendir(fd);
  if (entries == nullptr) {
    ::close(fd);
    return false;
  }
  bool ok = true;
  while (const dirent* e = ::readdir(entries)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      ok = RemoveAt(::dirfd(entries), e->d_name) && ok;
    }
  }
  ::closedir(entries);
  return ok && ::unlinkat(dir, name, AT_REMOVEDIR) == 0;
}

// Makes `part` in `dir` as a new name: nothing already there is taken over.
// `made` is what was made, to know it again before it is renamed.
bool MakeNew(int dir, const char* part, bool directory, struct stat& made) {
  if (directory) {
    if (::mkdirat(dir, part, 0755) != 0) return false;
    return ::fstatat(dir, part, &made, AT_SYMLINK_NOFOLLOW) == 0;
  }
  const int fd = ::openat(dir, part, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::fstat(fd, &made) == 0;
  ::close(fd);
  return ok;
}

// Still the very file or directory MakeNew made.
bool SameAsMade(int dir, const char* part, const struct stat& made) {
  struct stat now;
  return ::fstatat(dir, part, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == made.st_dev &&
         now.st_ino == made.st_ino && (now.st_mode & S_IFMT) == (made.st_mode & S_IFMT);
}

// A stamp that can name a directory right under the home: one path
// component, neither "." nor "..", of the stamp's own form or "-".
bool IsChildName(const std::string& stamp) {
  return stamp == "-" || CM_Is_Valid_Timestamp(stamp);
}
}  // namespace

bool CM_Make_Whole(const std::string& dir, const std::string& name, bool directory,
                   const std::function<std::string(const std::string& part)>& fill, const char* op) {
  std::string at = dir;
  while (at.size() > 1 && at.back() == '/') at.pop_back();
  const std::string hidden = "." + name + ".part";
  const std::string part = at + "/" + hidden;
  auto refuse = [&](const std::string& what, const char* why) {
    CM_Say(op) << kDarkRed << "ERROR: " << what << " refused, " << why << ", '" << name << "' was not copied to "
               << at << kWhite << '\n';
    return false;
  };
  // The name stays one entry of dir (case names come from outside).
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return refuse(name, "it is no file name");
  }
  const int dfd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (dfd < 0) return refuse(at, errno == ENOENT ? "it does not exist" : "it is no directory");
  struct stat made;
  bool ok = MakeNew(dfd, hidden.c_str(), directory, made);
  if (!ok && errno == EEXIST) {
    // Left by a copy that was cut, or planted: removed by its own name. A
    // directory where a file is made is no leftover of ours.
    struct stat there;
    const bool ours = ::fstatat(dfd, hidden.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                      (directory || !S_ISDIR(there.st_mode));
    ok = ours && RemoveAt(dfd, hidden.c_str()) && MakeNew(dfd, hidden.c_str(), directory, made);
    if (!ok) {
      ::close(dfd);
      return refuse(part, "it is in the way and cannot be removed");
    }
  }
  if (!ok) {
    ::close(dfd);
    return refuse(part, "it cannot be made");
  }
  ok = CM_System(fill(part)) == 0 && SameAsMade(dfd, hidden.c_str(), made) &&
       ::renameat(dfd, hidden.c_str(), dfd, name.c_str()) == 0;
  if (!ok) RemoveAt(dfd, hidden.c_str());
  ::close(dfd);
  return ok;
}

bool CM_Copy_Whole(const std::string& from, const std::string& dir, const std::string& name, const char* op) {
  return CM_Make_Whole(
      dir, name, false, [&](const std::string& part) { return "cp " + Q(from) + " " + Q(part); }, op);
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
    // Without a stick the directory would be made on the board itself. A
    // stick that fills (or goes) during the copy keeps nothing under a name
    // that means delivered.
    if (Mount_USB() != 0) {
      CM_Say(op) << kDarkRed << "ERROR: no USB stick, '" << name << "' was not copied to [USB]" << kWhite << '\n';
    } else if (CM_System("mkdir -p " + Q(usbDir)) != 0 || !CM_Copy_Whole(path, usbDir, name, op)) {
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
        CM_Copy_Whole(gDumpTmpPath + name, gDumpTmpPath, stamped, op);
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
      CM_Copy_Whole(gDumpTmpPath + name, work, stamp + "-" + name, op);
    }
  }
  if (withReport) {
    const std::string report = Get_Report_Name(REPORT_CASE, tc->lastFailMask != 0 ? 1 : 0);
    CM_Copy_Whole(gReportPath + report, work, report, op);
  }
  for (const char* log : {"kvx_logfile.log", "kvx_acpu1.log", "kvx_acpu2.log", "kvx_vcpu1.log", "kvx_vcpu2.log"}) {
    // The firmware's logs: a name there is never followed.
    const std::string from = CM_Path(cmlit::kKvxLogDir) + log;
    if (CM_Copyable_Outside_File(from, false, op)) CM_Copy_Whole(from, work, log, op);
  }
  CM_System("sync");
  const std::string package = Get_Report_Name(REPORT_PACKAGE, 0);
  const std::string archiver =
      Get_Board_OS_System() == OS_TAVU ? Q(CM_Path(cmlit::kBusyboxTavu)) + " tar -zcf " : std::string("tar -zcf ");
  // A package that was not made is the caller's failure (1), not a success.
  const bool made = CM_Make_Whole(
      gHomePath, package, false,
      [&](const std::string& part) { return CM_Cd_And(dir, archiver + CM_Operand(part) + " ."); }, op);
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
