#include "CM_Golden.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iomanip>
#include <string>

#include "CM_Delivery.h"

#include "CM_Paths.h"
#include "CM_Quote.h"
#include "CM_Seams.h"
#include "CM_Settings.h"
#include "CM_TestCaseList.h"

using namespace cmsgr;

namespace {
std::string MaskFile() { return gHomePath + "golden_overwrite.config"; }
}  // namespace

namespace {
constexpr const char* kRestorePart = ".golden_data.part";

// Moves every regular file of the unpacked tree `from` to the same name
// under `to`, each by a rename within one file system, so that every table
// is either the old one or the new one, whole. Directories missing under
// `to` are made; a name there that is a link is not entered. `shown` is the
// path of `to`, for the lines.
bool MoveTree(int from, int to, const std::string& shown, const char* op) {
  const int fd = ::dup(from);
  if (fd < 0) return false;
  DIR* entries = ::fdopendir(fd);
  if (entries == nullptr) {
    ::close(fd);
    return false;
  }
  bool ok = true;
  while (const dirent* e = ::readdir(entries)) {
    const char* n = e->d_name;
    if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
    struct stat st;
    if (::fstatat(from, n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      continue;
    }
    const std::string path = shown + n;
    if (S_ISDIR(st.st_mode)) {
      if (::mkdirat(to, n, 0755) != 0 && errno != EEXIST) {
        CM_Say(op) << "ERROR! " << path << " cannot be made (" << std::strerror(errno) << ")" << '\n';
        ok = false;
        continue;
      }
      const int sub = ::openat(from, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      const int subTo = ::openat(to, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (sub < 0 || subTo < 0) {
        CM_Say(op) << "ERROR! " << path << " refused, " << CM_Dir_Refusal(path, errno) << '\n';
        ok = false;
      } else {
        ok = MoveTree(sub, subTo, path + "/", op) && ok;
        ::fsync(subTo);
      }
      if (sub >= 0) ::close(sub);
      if (subTo >= 0) ::close(subTo);
    } else if (S_ISREG(st.st_mode)) {
      const int f = ::openat(from, n, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      const bool synced = f >= 0 && ::fsync(f) == 0;
      if (f >= 0) ::close(f);
      if (!synced || ::renameat(from, n, to, n) != 0) {
        CM_Say(op) << "ERROR! " << path << " not restored (" << std::strerror(errno) << ")" << '\n';
        ok = false;
      }
    } else {
      CM_Say(op) << path << " passed over, it is no regular file" << '\n';
    }
  }
  ::closedir(entries);
  return ok;
}
}  // namespace

int Restore_Local_Golden() {
  const char* op = "Restore_Local_Golden";
  CM_Say(op) << "Untar golden data ..." << '\n';
  std::string busybox;
  switch (Get_Board_OS_System()) {
    case OS_ANDROID_O: busybox = CM_Quote(CM_Path(cmlit::kToolDirAndroid) + "busybox"); break;
    case OS_TAVU: busybox = CM_Quote(CM_Path(cmlit::kToolDirTavu) + "busybox"); break;
    default: busybox = "busybox"; break;
  }
  // Unpacked first into a directory of its own in the home, made fresh; the
  // tables take their names only once the archive unpacked whole, so a cut
  // or failed unpacking leaves every table as it was.
  const int home = CM_Open_Suite_Dir(gHomePath);
  if (home < 0) {
    const int error = errno;
    CM_Say(op) << "ERROR! untar golden data failed, " << gHomePath << " refused, " << CM_Dir_Refusal(gHomePath, error)
               << ", overwrite marks kept" << '\n';
    return 1;
  }
  struct stat st;
  if (::fstatat(home, kRestorePart, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    CM_Say(op) << "Removing " << gHomePath << kRestorePart << " left by an earlier session" << '\n';
  }
  int part = -1;
  if (CM_Remove_At(home, kRestorePart) && ::mkdirat(home, kRestorePart, 0755) == 0) {
    part = ::openat(home, kRestorePart, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }
  if (part < 0) {
    CM_Say(op) << "ERROR! untar golden data failed, " << gHomePath << kRestorePart << " cannot be made ("
               << std::strerror(errno) << "), overwrite marks kept" << '\n';
    ::close(home);
    return 1;
  }
  const int status = CM_Run_At(busybox + " tar -zxv -f " + CM_Quote(CM_Path(cmlit::kGoldenArchive)), part, op);
  bool ok = status == 0;
  if (!ok) {
    // The tables replaced since the last restore are still in place.
    CM_Say(op) << "ERROR! untar golden data failed (" << status << "), overwrite marks kept" << '\n';
  } else if (!MoveTree(part, home, gHomePath, op)) {
    CM_Say(op) << "ERROR! golden data not restored whole, overwrite marks kept" << '\n';
    ok = false;
  }
  ::close(part);
  CM_Remove_At(home, kRestorePart);
  ::close(home);
  if (!ok) return 1;
  CM_System("rm -f " + CM_Quote(MaskFile()));
  for (size_t i = 1; i < gTestCaseList.size(); ++i) gTestCaseList[i].overwriteMask = 0;
  return 0;
}

int Overwrite_Local_Golden(MODULE_TYPE m) {
  const char* op = "Overwrite_Local_Golden";
  Init_TestCase_List();
  const int n = static_cast<int>(gTestCaseList.size());
  std::ostream& out = CM_Out();
  CM_Say(op) << "Playback Test Case List:" << '\n';
  for (int i = 1; i < n; ++i) {
    const CM_TestCase& tc = gTestCaseList[static_cast<size_t>(i)];
    out << "   " << std::setw(2) << i << ". TestCase " << std::setw(25) << tc.Get_TestCase_Name() << kGrey << "("
        << Module_Type_Inte_To_String(tc.overwriteMask) << " )" << kReset << '\n';
  }
  out << "   " << std::setw(2) << 99 << ". All testCase" << '\n' << '\n';
  CM_Say(op) << "Please Select[1~" << n - 1 << "] or [99]: ";
  int choice = 0;
  if (!CM_Read_Int(choice)) {
    out << '\n';
    return 1;
  }
  int first = choice, last = choice;
  if (choice == 99) {
    first = 1;
    last = n - 1;
  } else if (choice < 1 || choice > n - 1) {
    CM_Say(op) << choice << ": Can not recognize your selection!" << '\n';
    return 1;
  }
  for (int c = first; c <= last; ++c) {
    CM_TestCase& tc = gTestCaseList[static_cast<size_t>(c)];
    if (!CM_Is_Valid_Case_Word(tc.goldenName)) continue;  // never a path out of the golden directory
    if (!CM_Copyable_Outside_File(tc.Get_Dump_Backup_Path(m), true, op)) continue;
    const std::string golden = tc.Get_Golden_Path(m);
    const std::string cmd = "cp " + CM_Quote(tc.Get_Dump_Backup_Path(m)) + " " + CM_Quote(golden);
    CM_Say(op) << cmd << '\n';
    // The new table takes the golden's name only when it is whole: a copy
    // that fails or is cut leaves the golden table as it was.
    const size_t slash = golden.rfind('/');
    if (CM_Copy_Whole(tc.Get_Dump_Backup_Path(m), golden.substr(0, slash + 1), golden.substr(slash + 1), op, true)) {
      tc.overwriteMask |= m;
    } else {
      CM_Say(op) << "ERROR! copy failed, golden data of " << tc.Get_TestCase_Name() << " not overwritten" << '\n';
    }
  }
  std::string masks;
  for (int i = 1; i < n; ++i) masks += std::to_string(gTestCaseList[static_cast<size_t>(i)].overwriteMask) + "\n";
  // The marks say which tables were replaced: written whole as well.
  CM_Write_Whole(gHomePath, "golden_overwrite.config", masks, op);
  return 0;
}
