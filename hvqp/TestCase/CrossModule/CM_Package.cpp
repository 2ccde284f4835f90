// The all-in-one package of a case: made while the home is held, sent once
// it is let go, from a copy of the session's own.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <ostream>
#include <string>
#include <vector>

#include "CM_DataModel.h"
#include "CM_Delivery.h"
#include "CM_DeliveryParts.h"
#include "CM_Paths.h"
#include "CM_Playback.h"
#include "CM_Quote.h"
#include "CM_Report.h"
#include "CM_Seams.h"
#include "CM_Settings.h"
#include "CM_TestCaseList.h"

using namespace cmsgr;
using namespace cmdeliver;

namespace {
std::string Q(const std::string& s) { return CM_Quote(s); }
}  // namespace

int Package_AllinOne(bool withReport) {
  const char* op = "Package_AllinOne";
  const CM_TestCase* tc = Get_Current_TestCase();
  const std::string stamp = Get_Test_Timestamp();
  if (!IsChildName(stamp)) {
    CM_Say(op) << kDarkRed << "ERROR: no package for time stamp \"" << stamp << "\"" << kWhite << '\n';
    return 1;
  }
  const std::string package = Get_Report_Name(REPORT_PACKAGE, 0);
  const std::string homeShown = Trimmed(gHomePath);
  CM_Home_Wait_Scope waits;
  // No question while the home is held: another session would wait on the
  // answer. The server the package goes to is settled first.
  if (Get_Board_OS_System() != OS_TERVIX && (Get_Report_Send_To() & SEND_REPORT_TFTP) != 0) Get_TFTP_IP();
  const int home = CM_Open_Suite_Dir(gHomePath);
  if (home < 0) {
    const int error = errno;
    CM_Say(op) << kDarkRed << "ERROR: package " << package << " was not made, " << homeShown << " refused, "
               << CM_Dir_Refusal(gHomePath, error) << kWhite << '\n';
    return 1;
  }
  if (!CM_Lock_Home(home, "Waiting for the package another session is making in " + homeShown, op)) {
    const int error = errno;
    CM_Say(op) << kDarkRed << "ERROR: package " << package << " was not made, "
               << (error == EWOULDBLOCK ? "another session held " + homeShown + " past the wait"
                                        : homeShown + " cannot be locked (" + std::strerror(error) + ")")
               << kWhite << '\n';
    ::close(home);
    return 1;
  }
  CM_Remove_Left_Packages(home, stamp, op);
  CM_Remove_Left_Send_Copies(home, op);
  // A set that is not one run's is never packaged as if it were.
  std::string noDumps;
  if (!CM_Finish_Backups(op)) {
    noDumps = "the backups in " + gDumpTmpPath + " are no one run's set, " + gDumpTmpPath +
              ".backup.commit could not be finished";
  } else if (gDumpBackupRefused != 0) {
    noDumps = "this run's dumps were not backed up to " + gDumpTmpPath + ", the backups there are an earlier run's";
  }
  const std::string work = gHomePath + stamp;  // a direct child of the home
  // Made fresh for this package: what a session killed while packaging left
  // under the same stamp goes first, by its own name.
  struct stat st;
  if (::fstatat(home, stamp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    CM_Say(op) << "Removing " << work << (S_ISDIR(st.st_mode) ? "/" : "") << " left by an earlier session" << '\n';
  }
  int wfd = -1;
  struct stat madeDir;
  if (CM_Remove_At(home, stamp.c_str()) && ::mkdirat(home, stamp.c_str(), 0755) == 0) {
    wfd = ::openat(home, stamp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (wfd >= 0 && ::fstat(wfd, &madeDir) != 0) {
      ::close(wfd);
      wfd = -1;
    }
  }
  if (wfd < 0) {
    CM_Say(op) << kDarkRed << "ERROR: package " << package << " was not made, its work directory " << work
               << "/ cannot be made (" << std::strerror(errno) << ")" << kWhite << '\n';
    ::close(home);
    return 1;
  }
  std::vector<std::string> lacks;
  auto add = [&](const std::string& from, const std::string& name, bool follow) {
    if (!CM_Copyable_Outside_File(from, follow, op) || !CM_Copy_Whole_At(from, wfd, work, name, op, follow)) {
      lacks.push_back(name);
    }
  };
  for (const CM_Module& e : gModuleList) {
    const std::string name = Get_Dump_Backup_Name(tc, e.moduleType);
    if (noDumps.empty()) add(gDumpTmpPath + name, stamp + "-" + name, true);
    else lacks.push_back(stamp + "-" + name);
  }
  if (withReport) {
    const std::string report = Get_Report_Name(REPORT_CASE, tc->lastFailMask != 0 ? 1 : 0);
    // Only this session's report: under a kept stamp the name may hold an
    // earlier verify's.
    if (CM_Report_Stored_Here(gReportPath + report)) add(gReportPath + report, report, false);
    else lacks.push_back(report);
  }
  for (const char* log : {"kvx_logfile.log", "kvx_acpu1.log", "kvx_acpu2.log", "kvx_vcpu1.log", "kvx_vcpu2.log"}) {
    // The firmware's logs: a name there is never followed.
    add(CM_Path(cmlit::kKvxLogDir) + log, log, false);
  }
  if (!lacks.empty()) {
    std::ostream& say = CM_Say(op) << kDarkRed << "ERROR: package " << package << " lacks";
    for (size_t i = 0; i < lacks.size(); ++i) say << (i == 0 ? " " : ", ") << lacks[i];
    say << kWhite << '\n';
  }
  if (!noDumps.empty()) {
    CM_Say(op) << kDarkRed << "ERROR: package " << package << " holds no dumps, " << noDumps << kWhite << '\n';
  }
  CM_System("sync");
  const std::string archiver =
      Get_Board_OS_System() == OS_TAVU ? Q(CM_Path(cmlit::kBusyboxTavu)) + " tar -zcf - ." : std::string("tar -zcf - .");
  // The archive is made from the directory made above, entered by its
  // descriptor, and written through the descriptor of its hidden name, in a
  // copy of this session's own (locked while it is open, so no other
  // session's sweep takes it): it is sent from there once the home is let go,
  // however slow the server or the stick. A package that was not made is the
  // caller's failure (1), not a success.
  std::string copyName;
  struct stat copyMade = {};
  const int copy = MakeSendCopy(home, copyName, copyMade);
  const std::string from = gHomePath + copyName + "/";
  bool made = false;
  if (copy < 0) {
    CM_Say(op) << kDarkRed << "ERROR: package " << package << " was not made, no copy to send it from can be made in "
               << homeShown << " (" << std::strerror(errno) << ")" << kWhite << '\n';
  } else {
    made = CM_Make_Whole_At(
        copy, Trimmed(from), package, false, [&](int fd) { return CM_Fill_By_Command(fd, archiver, wfd, op); }, op);
    if (!made) CM_Say(op) << kDarkRed << "ERROR: package " << package << " was not made" << kWhite << '\n';
  }
  ::close(wfd);
  // Only the work directory made here goes, never what replaced it.
  if (::fstatat(home, stamp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == madeDir.st_dev &&
      st.st_ino == madeDir.st_ino) {
    CM_Remove_At(home, stamp.c_str());
  }
  ::flock(home, LOCK_UN);
  if (copy >= 0) {
    if (made) SendFrom(copy, from, package, false);
    std::vector<std::string> inside;
    bool marked = false, foreign = false;
    if (ReadSendCopy(copy, inside, marked, foreign) && foreign) {
      SayCopyHoldsADirectory(from, op);
    } else if (!RemoveSendCopy(home, copyName, copy, copyMade, inside)) {
      CM_Say(op) << kDarkRed << "ERROR: " << from << " not removed (" << std::strerror(errno) << ")" << kWhite << '\n';
    }
    ::close(copy);
  }
  ::close(home);
  return made ? 0 : 1;
}
