#include "CM_Golden.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <string>
#include <vector>

#include "CM_Delivery.h"

#include "CM_Paths.h"
#include "CM_Playback.h"
#include "CM_Quote.h"
#include "CM_Seams.h"
#include "CM_Settings.h"
#include "CM_TestCaseList.h"

using namespace cmsgr;

namespace {
std::string MaskFile() { return gHomePath + "golden_overwrite.config"; }

// The golden data and its marks are changed by one session at a time, under
// the lock the packaging holds too.
std::string Waiting() {
  std::string home = gHomePath;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return "Waiting for the golden data or package another session is changing in " + home;
}

// Why the home was not had: another session held it for the whole wait, or
// the lock itself failed.
std::string NotLocked() {
  const int error = errno;
  std::string home = gHomePath;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (error == EWOULDBLOCK) return "another session held " + home + " past the wait";
  return home + " cannot be locked (" + std::strerror(error) + ")";
}

// The overwrite marks of every case, one line each, written whole.
bool WriteMarks(const char* op) {
  std::string masks;
  for (size_t i = 1; i < gTestCaseList.size(); ++i) masks += std::to_string(gTestCaseList[i].overwriteMask) + "\n";
  return CM_Write_Whole(gHomePath, "golden_overwrite.config", masks, op);
}
}  // namespace

namespace {
constexpr const char* kRestorePart = ".golden_data.part";

// Moves every regular file of the unpacked tree `from` to the same name
// under `to`, each by a rename within one file system, so that every table
// is either the old one or the new one, whole. Directories missing under
// `to` are made; a name there that is a link is not entered. A file of more
// than one link is named and not restored. `shown` is the path of `to`, for
// the lines. `tables` counts the regular files of one link found.
bool MoveTree(int from, int to, const std::string& shown, size_t& tables, const char* op) {
  std::vector<std::string> names;
  if (!CM_Names_At(from, names)) return false;
  bool ok = true;
  for (const std::string& name : names) {
    const char* n = name.c_str();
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
        ok = MoveTree(sub, subTo, path + "/", tables, op) && ok;
        ::fsync(subTo);
      }
      if (sub >= 0) ::close(sub);
      if (subTo >= 0) ::close(subTo);
    } else if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
      // A hard link the archive made, possibly to a file outside it: never
      // moved into the golden folder, nor copied there.
      CM_Say(op) << "ERROR! " << path << " not restored, it has more than one link" << '\n';
      ok = false;
    } else if (S_ISREG(st.st_mode)) {
      ++tables;
      const int f = ::openat(from, n, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      bool moved = f >= 0 && ::fsync(f) == 0 && ::renameat(from, n, to, n) == 0;
      if (!moved && f >= 0 && errno == EXDEV) {
        // The destination lies on a file system of its own (a mount at the
        // golden folder): the table is copied there whole instead, under a
        // hidden name renamed within that folder.
        moved = CM_Make_Whole_At(
            to, shown, n, false,
            [&](int made) {
              std::string why;
              if (CM_Copy_Fd(f, made, why)) return true;
              CM_Say(op) << "ERROR! " << path << " not restored (" << why << ")" << '\n';
              return false;
            },
            op);
        if (!moved) {
          CM_Say(op) << "ERROR! " << path << " not restored" << '\n';
          ok = false;
        }
      } else if (!moved) {
        CM_Say(op) << "ERROR! " << path << " not restored (" << std::strerror(errno) << ")" << '\n';
        ok = false;
      }
      if (f >= 0) ::close(f);
    } else {
      CM_Say(op) << path << " passed over, it is no regular file" << '\n';
    }
  }
  return ok;
}

// Names each table under `dir` (its path `shown`) as not restored, `why`;
// no link is entered.
void SayNotRestored(int dir, const std::string& shown, const std::string& why, const char* op) {
  std::vector<std::string> names;
  if (!CM_Names_At(dir, names)) return;
  for (const std::string& n : names) {
    struct stat st;
    if (::fstatat(dir, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      CM_Say(op) << "ERROR! " << shown << n << " not restored, " << why << '\n';
    } else if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(dir, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (sub >= 0) {
        SayNotRestored(sub, shown + n + "/", why, op);
        ::close(sub);
      }
    }
  }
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
  // Held for the whole restore: another session's restore would otherwise
  // remove this one's unpacked tree as a leftover, and an overwrite mark it
  // writes meanwhile would go with the marks this restore clears.
  if (!CM_Lock_Home(home, Waiting(), op)) {
    CM_Say(op) << "ERROR! untar golden data failed, " << NotLocked() << ", overwrite marks kept" << '\n';
    ::close(home);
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
  } else {
    // Read by the descriptor of the tree made above: a tree that was removed
    // or emptied after the unpacking holds no table, and restores nothing.
    size_t tables = 0;
    ok = MoveTree(part, home, gHomePath, tables, op);
    if (tables == 0) {
      const int golden = ::openat(home, "golden_data", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (golden >= 0) {
        SayNotRestored(golden, gHomePath + "golden_data/",
                       "the unpacked tree " + gHomePath + kRestorePart + "/ holds no table", op);
        ::close(golden);
      }
      ok = false;
    }
    if (!ok) CM_Say(op) << "ERROR! golden data not restored whole, overwrite marks kept" << '\n';
  }
  ::close(part);
  CM_Remove_At(home, kRestorePart);
  if (ok) {
    CM_System("rm -f " + CM_Quote(MaskFile()));
    for (size_t i = 1; i < gTestCaseList.size(); ++i) gTestCaseList[i].overwriteMask = 0;
  }
  ::close(home);  // the lock goes only once the marks are cleared
  return ok ? 0 : 1;
}

int Overwrite_Local_Golden(MODULE_TYPE m) {
  const char* op = "Overwrite_Local_Golden";
  Init_TestCase_List();
  CM_Read_Overwrite_Marks();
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
  // The marks are read again, changed and written, and each golden renamed,
  // while no other session changes them: one that read them earlier would
  // otherwise write back marks without this overwrite's.
  const int home = CM_Open_Suite_Dir(gHomePath);
  if (home < 0) {
    const int error = errno;
    CM_Say(op) << "ERROR! golden data not overwritten, " << gHomePath << " refused, "
               << CM_Dir_Refusal(gHomePath, error) << '\n';
    return 1;
  }
  if (!CM_Lock_Home(home, Waiting(), op)) {
    CM_Say(op) << "ERROR! golden data not overwritten, " << NotLocked() << '\n';
    ::close(home);
    return 1;
  }
  // A golden never takes a table from a set that is not one run's, nor from
  // an earlier run's set when this run's was not backed up.
  if (!CM_Finish_Backups(op)) {
    CM_Say(op) << "ERROR! golden data not overwritten, the backups in " << gDumpTmpPath << " are no one run's set, "
               << gDumpTmpPath << ".backup.commit could not be finished" << '\n';
    ::close(home);
    return 1;
  }
  if (gDumpBackupRefused != 0) {
    CM_Say(op) << "ERROR! golden data not overwritten, this run's dumps were not backed up to " << gDumpTmpPath
               << ", the backups there are an earlier run's" << '\n';
    ::close(home);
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
    // that fails or is cut leaves the golden table as it was. The marks
    // saying it is replaced are written whole before it takes the name, so
    // they never say less than what was replaced; marks that cannot be
    // written leave the golden as it was.
    const size_t slash = golden.rfind('/');
    CM_Open_Refusal why;
    const int in = CM_Open_Outside_File(tc.Get_Dump_Backup_Path(m), true, why);
    const std::string dir = golden.substr(0, slash + 1), name = golden.substr(slash + 1);
    bool replaced = in >= 0, marked = true;
    if (in < 0) {
      CM_Say(op) << "ERROR: '" << name << "' was not copied to " << golden.substr(0, slash) << ", "
                 << tc.Get_Dump_Backup_Path(m) << " "
                 << std::string(CM_Refusal_Text(why)).substr(3) << '\n';
    } else {
      int before = tc.overwriteMask;
      replaced = CM_Make_Whole(
          dir, name, false,
          [&](int made) {
            std::string failure;
            if (!CM_Copy_Fd(in, made, failure) || ::fsync(made) != 0) {
              if (failure.empty()) failure = std::string("it could not be synced (") + std::strerror(errno) + ")";
              CM_Say(op) << "ERROR: '" << name << "' was not copied to " << golden.substr(0, slash) << ", " << failure
                         << '\n';
              return false;
            }
            CM_Read_Overwrite_Marks();
            before = tc.overwriteMask;
            tc.overwriteMask |= m;
            if (WriteMarks(op)) return true;
            tc.overwriteMask = before;
            marked = false;
            return false;
          },
          op);
      ::close(in);
      if (!replaced && tc.overwriteMask != before) {
        // Marked, but the table did not take its name: the marks go back.
        tc.overwriteMask = before;
        WriteMarks(op);
      }
    }
    if (!replaced) {
      CM_Say(op) << "ERROR! " << (marked ? "copy failed" : "overwrite marks not written") << ", golden data of "
                 << tc.Get_TestCase_Name() << " not overwritten" << '\n';
    }
  }
  ::close(home);
  return 0;
}
