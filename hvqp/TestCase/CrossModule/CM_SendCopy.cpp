// The delivery of a file to the stick and the TFTP server, and the copy of
// the dump backups a session sends from once it let the home go.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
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
#include "CM_UsbNetwork.h"

using namespace cmsgr;
using namespace cmdeliver;

uint8_t gCustomizedRunActive = 0;

namespace {
constexpr const char* kBoldWhite = "\x1b[1;37m";

[[maybe_unused]] const bool kResetRegistered = (CM_Register_Reset([] { gCustomizedRunActive = 0; }), true);

std::string Q(const std::string& s) { return CM_Quote(s); }
}  // namespace

namespace cmdeliver {
// Delivers `name` of `dir`. With `dirFd` (not -1) the file is read through
// that open directory, whatever now stands at the directory's path: the
// stick's copy opens it there, and the TFTP client runs in it.
void SendFrom(int dirFd, const std::string& dir, const std::string& name, bool mayAsk) {
  const char* op = "Send_Report_File";
  const BOARD_OS os = Get_Board_OS_System();
  if (os == OS_TERVIX) return;
  const int to = Get_Report_Send_To();
  // What the descriptor names is read only when it is a file of its own: a
  // fifo would hold the client, a link lead elsewhere.
  auto plainFile = [&]() {
    struct stat st;
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
  };
  CM_System("sync");
  if (to & SEND_REPORT_USB) {
    const std::string usbDir = gUsbMountPath + "/cross_module_report";
    CM_Say(op) << "Send " << kBoldWhite << "'" << name << "'" << kReset << " ----> [USB]  \"" << usbDir << "\"" << '\n';
    // Without a stick the directory would be made on the board itself. A
    // stick that fills (or goes) during the copy keeps nothing under a name
    // that means delivered.
    bool copied = false;
    if (Mount_USB() != 0) {
      CM_Say(op) << kDarkRed << "ERROR: no USB stick, '" << name << "' was not copied to [USB]" << kWhite << '\n';
      copied = true;  // said
    } else if (CM_System("mkdir -p " + Q(usbDir)) == 0) {
      if (dirFd < 0) {
        copied = CM_Copy_Whole(dir + name, usbDir, name, op);
      } else {
        const int in = plainFile() ? ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
        if (in < 0) {
          SayNotCopied(op, name, Trimmed(usbDir), dir + name + " is no file to send");
        } else {
          copied = CM_Make_Whole(usbDir, name, false,
                                 [&](int made) {
                                   std::string failure;
                                   if (CM_Copy_Fd(in, made, failure)) return true;
                                   SayNotCopied(op, name, Trimmed(usbDir), failure);
                                   return false;
                                 },
                                 op);
          ::close(in);
        }
      }
    }
    if (!copied) CM_Say(op) << kDarkRed << "ERROR: '" << name << "' was not copied to [USB]" << kWhite << '\n';
  }
  if (to & SEND_REPORT_TFTP) {
    const std::string ip = mayAsk ? Get_TFTP_IP() : CM_Stored_TFTP_IP();
    CM_Say(op) << "Send " << kBoldWhite << "'" << name << "'" << kReset << " ----> [TFTP] \"" << ip << "\"" << '\n';
    const std::string client = os == OS_TAVU ? Q(CM_Path(cmlit::kBusyboxTavu)) + " tftp -p -l "
                                             : Q(CM_Path(cmlit::kTftpAndroid)) + " -p -l ";
    // "-" (no server) would reach the client as an option; a put to it cannot succeed.
    bool sent = ip != "-" && CM_Is_Valid_TFTP_IP(ip);
    if (sent && dirFd < 0) {
      sent = CM_System(CM_Cd_And(dir, client + Q(name) + " " + Q(ip))) == 0;
    } else if (sent) {
      sent = plainFile() && CM_Run_At(client + Q(name) + " " + Q(ip), dirFd, op) == 0;
    }
    if (!sent) CM_Say(op) << kDarkRed << "ERROR: '" << name << "' was not sent to [TFTP] " << ip << kWhite << '\n';
  }
  CM_System("sync");
}
}  // namespace cmdeliver

void Send_Report_File(const std::string& path, bool mayAsk) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  SendFrom(-1, dir, name, mayAsk);
}

namespace cmdeliver {
// The copy of the dump backups a session sends from: a directory in the home,
// beside the backup directory, ".dump_tmp.send." and six letters or digits.
// Hidden, and of no form the backups' or the packaging's leftovers take.
constexpr const char* kSendCopyPrefix = ".dump_tmp.send.";
constexpr size_t kSendCopyDrawn = 6;
// Made first in every copy: a directory of the copies' name without it is
// none the dump sending made (or one a kill left before it, then empty).
constexpr const char* kSendCopyMark = ".dump_tmp.send";

bool IsSendCopyName(const std::string& n) {
  const size_t fixed = std::strlen(kSendCopyPrefix);
  if (n.size() != fixed + kSendCopyDrawn || n.compare(0, fixed, kSendCopyPrefix) != 0) return false;
  return std::all_of(n.begin() + static_cast<std::ptrdiff_t>(fixed), n.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// This session's copy, made in `home` while it is held (no sweep runs
// meanwhile), its owner's alone, marked, and locked for as long as its
// descriptor is open: another session's sweep passes over it. The
// descriptor, or -1 with errno; `name` and `made` say what was made.
int MakeSendCopy(int home, std::string& name, struct stat& made) {
  int error = EEXIST;
  for (int draws = 0; draws < 100; ++draws) {
    name = kSendCopyPrefix + DrawnTail(kSendCopyDrawn);
    const int fd = MakeNew(home, name.c_str(), true, made);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    int mark = -1;
    // A file system without locks (FAT through some drivers, a network
    // mount) leaves the copy unlocked: best effort, never a refusal.
    if ((::flock(fd, LOCK_EX | LOCK_NB) == 0 || NoLocksHere(errno)) &&
        (mark = ::openat(fd, kSendCopyMark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)) >= 0) {
      ::close(mark);
      // Its owner's alone where the file system keeps modes; FAT keeps none
      // (fusefat says ENOSYS, vfat EPERM), and the copy is made all the same.
      ::fchmod(fd, 0700);
      return fd;
    }
    // Someone else's hand on the new directory: another name is drawn.
    error = errno;
    ::unlinkat(fd, kSendCopyMark, 0);
    ::close(fd);
    ::unlinkat(home, name.c_str(), AT_REMOVEDIR);
  }
  errno = error;
  return -1;
}

// What a copy holds: its mark, the files it sends, nothing else the suite
// puts there. Sets `marked` and `foreign` (a directory, or what no copy can
// hold: never entered, never removed).
bool ReadSendCopy(int fd, std::vector<std::string>& names, bool& marked, bool& foreign) {
  marked = foreign = false;
  if (!CM_Names_At(fd, names)) return false;
  for (const std::string& n : names) {
    struct stat st;
    if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (n == kSendCopyMark && S_ISREG(st.st_mode)) marked = true;
    if (S_ISDIR(st.st_mode)) foreign = true;
  }
  return true;
}

// Removes the copy `name` of `home`, open as `fd` and still `made`: the
// entries in it, each by its own name, the mark last, then the copy. False
// with errno.
bool RemoveSendCopy(int home, const std::string& name, int fd, const struct stat& made,
                    const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    if (n != kSendCopyMark) ::unlinkat(fd, n.c_str(), 0);
  }
  ::unlinkat(fd, kSendCopyMark, 0);
  if (!SameAsMade(home, name.c_str(), made)) {
    errno = ENOENT;  // what holds the name now is not the copy emptied
    return false;
  }
  return ::unlinkat(home, name.c_str(), AT_REMOVEDIR) == 0;
}

// The line of a copy that holds a directory: never entered, so it stays.
void SayCopyHoldsADirectory(const std::string& shown, const char* op) {
  CM_Say(op) << kDarkRed << "ERROR: " << shown << " holds a directory, which no copy of the dumps does: left" << kWhite
             << '\n';
}
}  // namespace cmdeliver

void CM_Remove_Left_Send_Copies(int home, const char* op) {
  std::vector<std::string> names;
  if (!CM_Names_At(home, names)) return;
  for (const std::string& n : names) {
    if (!IsSendCopyName(n)) continue;
    // A directory only, its name never followed: anything else there is
    // left as it is.
    const int fd = ::openat(home, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A session sending from its copy holds the copy's lock: only a killed
    // one's lock can be had. A copy its session removed meanwhile has no
    // link left.
    struct stat st;
    std::vector<std::string> inside;
    bool marked = false, foreign = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0 ||
        !SameAsMade(home, n.c_str(), st) || !ReadSendCopy(fd, inside, marked, foreign)) {
      ::close(fd);
      continue;
    }
    const std::string shown = gHomePath + n + "/";
    if (!marked && !inside.empty()) {
      // Not the suite's: whatever it holds is someone's own.
      CM_Say(op) << kDarkRed << "ERROR: " << shown << " is no copy of the dumps a session made: left" << kWhite << '\n';
    } else if (foreign) {
      SayCopyHoldsADirectory(shown, op);
    } else {
      CM_Say(op) << "Removing " << shown << " left by an earlier session" << '\n';
      if (!RemoveSendCopy(home, n, fd, st, inside)) {
        CM_Say(op) << kDarkRed << "ERROR: " << shown << " not removed (" << std::strerror(errno) << ")" << kWhite
                   << '\n';
      }
    }
    ::close(fd);
  }
}

int CMplayback_Send_Dump_To_TFTP() {
  const char* op = "CMplayback_Send_Dump_To_TFTP";
  CM_Out() << '\n' << kYellow << "[CrossModule][Executing item: " << op << "] START " << kWhite << '\n';
  // Its backup and its sending wait for the home within one bound.
  CM_Home_Wait_Scope waits;
  Setup_PCB_IP();
  // The backup copies one dump per entry of the module list: built first, so
  // that in a fresh process the last run's dumps are copied, not marked as
  // copied with nothing done.
  Init_Module_List();
  Backup_Dump_File();
  Get_TFTP_IP();
  const CM_TestCase* tc = Get_Current_TestCase();
  // What a backup killed after its record stood left is finished first, by
  // the record, the stamped copies are made, and the set is copied, under
  // the names it is sent by, into a directory of this session's own, while
  // no other session changes the backups. It is sent from that copy once
  // the home is let go (the server may be asked for, a send may be slow): a
  // backup another session makes meanwhile changes nothing sent.
  const std::string stamp = Get_Test_Timestamp();
  const std::string prefix = (IsChildName(stamp) ? stamp : std::string("-")) + "-";
  const std::string homeShown = Trimmed(gHomePath);
  auto sentAs = [&](MODULE_TYPE m) {
    return (gCustomizedRunActive != 0 ? prefix : std::string()) + Get_Dump_Backup_Name(tc, m);
  };
  const int home = CM_Open_Suite_Dir(gHomePath);
  const int error = errno;
  const bool held =
      home >= 0 && CM_Lock_Home(home, "Waiting for the dump backups another session is changing in " + homeShown, op);
  std::string copyName, why;
  struct stat made = {};
  int copy = -1;
  // A set that is not one run's is not sent as if it were.
  const bool oneSet = held && CM_Finish_Backups(op);
  if (held) CM_Remove_Left_Send_Copies(home, op);
  if (held && !oneSet) {
    why = "the backups in " + gDumpTmpPath + " are no one run's set, " + gDumpTmpPath +
          ".backup.commit could not be finished";
  } else if (held && gDumpBackupRefused != 0) {
    why = "this run's dumps were not backed up to " + gDumpTmpPath + ", the backups there are an earlier run's";
  }
  if (held && why.empty()) {
    for (const CM_Module& e : gModuleList) {
      // The stamped copy must stay a name inside the backup directory.
      const std::string name = Get_Dump_Backup_Name(tc, e.moduleType);
      if (gCustomizedRunActive != 0 && CM_Copyable_Outside_File(gDumpTmpPath + name, true, op)) {
        CM_Copy_Whole(gDumpTmpPath + name, gDumpTmpPath, prefix + name, op);
      }
    }
    copy = MakeSendCopy(home, copyName, made);
    const std::string cannot = copy < 0 ? std::strerror(errno) : "";
    if (copy < 0) why = "no copy to send them from can be made in " + homeShown + " (" + cannot + ")";
    for (const CM_Module& e : gModuleList) {
      const std::string from = gDumpTmpPath + Get_Dump_Backup_Name(tc, e.moduleType);
      // A backup that is not there is said by its send, as it always was.
      if (copy >= 0 && CM_Look_At_Outside_File(from, true) != CM_Open_Refusal::kMissing &&
          CM_Copyable_Outside_File(from, true, op)) {
        CM_Copy_Whole_At(from, copy, gHomePath + copyName, sentAs(e.moduleType), op, true);
      }
    }
  }
  if (held) {
    ::flock(home, LOCK_UN);  // the copy's own lock stays, for the sends
  } else {
    why = home < 0 ? homeShown + " refused, " + CM_Dir_Refusal(gHomePath, error)
                   : "another session held " + homeShown + " past the wait";
  }
  if (copy < 0) {
    CM_Say(op) << kDarkRed << "ERROR: the dumps were not sent, " << why << kWhite << '\n';
    if (home >= 0) ::close(home);
    return 0;
  }
  const std::string sending = gHomePath + copyName + "/";
  CM_Say(op) << "Sending dump file to your TFTP server..." << '\n';
  // Read through the copy's descriptor: what is put at its name meanwhile is
  // never what is sent.
  for (const CM_Module& e : gModuleList) SendFrom(copy, sending, sentAs(e.moduleType), true);
  std::vector<std::string> inside;
  bool marked = false, foreign = false;
  if (ReadSendCopy(copy, inside, marked, foreign) && foreign) {
    SayCopyHoldsADirectory(sending, op);
  } else if (!RemoveSendCopy(home, copyName, copy, made, inside)) {
    CM_Say(op) << kDarkRed << "ERROR: " << sending << " not removed (" << std::strerror(errno) << ")" << kWhite
               << '\n';
  }
  ::close(copy);
  ::close(home);
  return 0;
}
