#include "CM_Delivery.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include "CM_DataModel.h"
#include "CM_Paths.h"
#include "CM_Playback.h"
#include "CM_Quote.h"
#include "CM_Report.h"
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

// Makes `part` in `dir` as a new name: nothing already there is taken over.
// Returns the descriptor of what was made (a file open for writing, a
// directory open for reading), -1 with errno; `made` is what was made, to
// know it again before it is renamed.
int MakeNew(int dir, const char* part, bool directory, struct stat& made) {
  if (directory) {
    if (::mkdirat(dir, part, 0755) != 0) return -1;
    const int fd = ::openat(dir, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, &made) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  const int fd = ::openat(dir, part, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  if (::fstat(fd, &made) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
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

std::string Trimmed(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

bool Under(const std::string& dir, const std::string& base) {
  return !base.empty() && (dir == base || (dir.compare(0, base.size(), base) == 0 && dir[base.size()] == '/'));
}

// The part of `dir` opened as the user set it (followed) and the names below
// it, each opened without following a link.
void SplitSuiteDir(const std::string& dir, std::string& base, std::vector<std::string>& names) {
  const std::string d = Trimmed(dir);
  const std::string home = Trimmed(gHomePath), usb = Trimmed(gUsbMountPath);
  names.clear();
  std::string rest;
  if (Under(d, home)) {
    base = home;
  } else if (Under(d, usb)) {
    base = usb;
  } else {
    // Elsewhere only the last name is the suite's own.
    const size_t slash = d.rfind('/');
    if (slash == std::string::npos) {
      base = ".";
      names.push_back(d);
      return;
    }
    base = slash == 0 ? std::string("/") : d.substr(0, slash);
    if (d.size() > slash + 1) names.push_back(d.substr(slash + 1));
    return;
  }
  rest = d.substr(base.size());
  size_t at = 0;
  while (at < rest.size()) {
    size_t end = rest.find('/', at);
    if (end == std::string::npos) end = rest.size();
    if (end > at) names.push_back(rest.substr(at, end - at));
    at = end + 1;
  }
}

bool WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The whole of `in` written to `out`; `why` says what failed.
bool CopyFd(int in, int out, std::string& why) {
  char buf[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::string("it could not be read (") + std::strerror(errno) + ")";
      return false;
    }
    if (n == 0) return true;
    if (!WriteAll(out, buf, static_cast<size_t>(n))) {
      why = std::strerror(errno);
      return false;
    }
  }
}

void SayNotCopied(const char* op, const std::string& name, const std::string& at, const std::string& why) {
  CM_Say(op) << kDarkRed << "ERROR: '" << name << "' was not copied to " << at << ", " << why << kWhite << '\n';
}

// Runs `command` in the directory `cwdFd` (when not -1): the suite's own
// working directory is changed for the command and put back.
int RunIn(const std::string& command, int cwdFd, const char* op) {
  int saved = -1;
  if (cwdFd >= 0) {
    saved = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (saved < 0) saved = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (saved < 0 || ::fchdir(cwdFd) != 0) {
      CM_Say(op) << kDarkRed << "ERROR: cannot enter the directory for \"" << command << "\" ("
                 << std::strerror(errno) << ")" << kWhite << '\n';
      if (saved >= 0) ::close(saved);
      return -1;
    }
  }
  const int status = CM_System(command);
  if (saved >= 0) {
    if (::fchdir(saved) != 0) {
      CM_Say(op) << kDarkRed << "ERROR: cannot return to the working directory (" << std::strerror(errno) << ")"
                 << kWhite << '\n';
    }
    ::close(saved);
  }
  return status;
}

// How long a session waits for another session's work in the same home.
constexpr unsigned kHomeLockWaitSeconds = 120;

void OnAlarm(int) {}
}  // namespace

bool CM_Lock_Home(int home, const std::string& waiting, const char* op) {
  if (::flock(home, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) return false;
  CM_Say(op) << waiting << '\n';
  CM_Out().flush();
  struct sigaction wake = {}, old;
  wake.sa_handler = OnAlarm;
  sigemptyset(&wake.sa_mask);
  ::sigaction(SIGALRM, &wake, &old);  // no restart: the wait ends at the alarm
  const unsigned earlier = ::alarm(kHomeLockWaitSeconds);
  const bool locked = ::flock(home, LOCK_EX) == 0;
  ::alarm(0);
  ::sigaction(SIGALRM, &old, nullptr);
  if (earlier != 0) ::alarm(earlier);
  return locked;
}

namespace {

// A name the suite gives a package's work directory ("<stamp>") or hidden
// archive (".<stamp>-<rest>.tgz.part"), and nothing else.
bool IsWorkDirName(const std::string& n) { return IsChildName(n); }
bool IsHiddenArchiveName(const std::string& n) {
  const std::string tail = ".tgz.part";
  if (n.size() < 1 + 2 + tail.size() || n[0] != '.' || n.compare(n.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::string middle = n.substr(1, n.size() - 1 - tail.size());
  const size_t dash = middle.compare(0, 2, "--") == 0 ? 1 : 11;
  return middle.size() > dash + 1 && middle[dash] == '-' && IsChildName(middle.substr(0, dash)) &&
         middle.find('/') == std::string::npos;
}

// Digits from `at` up to the first character that is none; true when at
// least one was there.
bool Digits(const std::string& n, size_t& at) {
  const size_t from = at;
  while (at < n.size() && n[at] >= '0' && n[at] <= '9') ++at;
  return at > from;
}

// A package as it takes its name in the home, before it is sent and
// removed: "<stamp>-[Playback]-<case>.tgz" or, in an automatic run,
// "<stamp>-[<round>]-[Playback]-<case>.tgz".
bool IsPackageName(const std::string& n) {
  const size_t dash = n.compare(0, 2, "--") == 0 ? 1 : 11;
  if (n.size() <= dash || n[dash] != '-' || !IsChildName(n.substr(0, dash))) return false;
  size_t at = dash + 1;
  if (n.compare(at, 11, "[Playback]-") != 0) {
    if (n.compare(at, 1, "[") != 0 || !Digits(n, ++at) || n.compare(at, 2, "]-") != 0) return false;
    at += 2;
    if (n.compare(at, 11, "[Playback]-") != 0) return false;
  }
  at += 11;
  return Digits(n, at) && n.compare(at, std::string::npos, ".tgz") == 0;
}

// What sessions killed while packaging or delivering left in the home (no
// package is being made there now: the home is held): work directories and
// hidden archives under other stamps, and packages under any stamp, each
// removed by its own name, with a line. `current` is this package's stamp,
// its work directory made fresh by the caller.
void RemoveLeftovers(int home, const std::string& current, const char* op) {
  std::vector<std::string> names;
  if (!CM_Names_At(home, names)) return;
  for (const std::string& n : names) {
    struct stat st;
    if (n == current || ::fstatat(home, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode) && IsWorkDirName(n)) {
      CM_Say(op) << "Removing " << gHomePath << n << "/ left by an earlier session" << '\n';
      CM_Remove_At(home, n.c_str());
    } else if (S_ISREG(st.st_mode) && (IsHiddenArchiveName(n) || IsPackageName(n))) {
      CM_Say(op) << "Removing " << gHomePath << n << " left by an earlier session" << '\n';
      ::unlinkat(home, n.c_str(), 0);
    }
  }
}
}  // namespace

bool CM_Names_At(int dir, std::vector<std::string>& names) {
  names.clear();
  const int fd = ::dup(dir);
  DIR* entries = fd < 0 ? nullptr : ::fdopendir(fd);
  if (entries == nullptr) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  // A duplicate shares the offset: read from the start, whoever read before.
  ::rewinddir(entries);
  while (const dirent* e = ::readdir(entries)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  }
  ::closedir(entries);
  std::sort(names.begin(), names.end());
  return true;
}

bool CM_Remove_At(int dir, const char* name) {
  struct stat st;
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dir, name, 0) == 0 || errno == ENOENT;
  const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<std::string> names;
  bool ok = CM_Names_At(fd, names);
  for (const std::string& n : names) ok = CM_Remove_At(fd, n.c_str()) && ok;
  ::close(fd);
  return ok && ::unlinkat(dir, name, AT_REMOVEDIR) == 0;
}

int CM_Open_Suite_Dir(const std::string& dir) {
  std::string base;
  std::vector<std::string> names;
  SplitSuiteDir(dir, base, names);
  int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  for (const std::string& n : names) {
    if (fd < 0) break;
    if (n == "." || n == "..") {
      ::close(fd);
      errno = EINVAL;
      return -1;
    }
    const int next = ::openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int error = errno;
    ::close(fd);
    errno = error;
    fd = next;
  }
  return fd;
}

std::string CM_Dir_Refusal(const std::string& dir, int error) {
  std::string base;
  std::vector<std::string> names;
  SplitSuiteDir(dir, base, names);
  struct stat st;
  if (::stat(base.c_str(), &st) != 0) return errno == ENOENT ? "it does not exist" : "it cannot be opened";
  if (!S_ISDIR(st.st_mode)) return "it is no directory";
  std::string at = base;
  for (const std::string& n : names) {
    at += "/" + n;
    if (::lstat(at.c_str(), &st) != 0) return "it does not exist";
    if (S_ISLNK(st.st_mode)) return "it is a link";
    if (!S_ISDIR(st.st_mode)) return "it is no directory";
  }
  return std::string("it cannot be opened (") + std::strerror(error) + ")";
}

bool CM_Make_Whole_At(int dfd, const std::string& shown, const std::string& name, bool directory,
                      const CM_Whole_Fill& fill, const char* op, bool keepHidden) {
  const std::string at = Trimmed(shown);
  const std::string hidden = "." + name + ".part";
  const std::string part = at + "/" + hidden;
  auto refuse = [&](const std::string& what, const std::string& why) {
    CM_Say(op) << kDarkRed << "ERROR: " << what << " refused, " << why << ", '" << name << "' was not copied to "
               << at << kWhite << '\n';
    return false;
  };
  // The name stays one entry of dir (case names come from outside).
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return refuse(name, "it is no file name");
  }
  struct stat made;
  int fd = MakeNew(dfd, hidden.c_str(), directory, made);
  if (fd < 0 && errno == EEXIST) {
    // Left by a copy that was cut, or planted: removed by its own name. A
    // directory where a file is made is no leftover of ours.
    struct stat there;
    const bool ours = ::fstatat(dfd, hidden.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                      (directory || !S_ISDIR(there.st_mode));
    if (ours && CM_Remove_At(dfd, hidden.c_str())) fd = MakeNew(dfd, hidden.c_str(), directory, made);
    if (fd < 0) return refuse(part, "it is in the way and cannot be removed");
  }
  if (fd < 0) return refuse(part, std::string("it cannot be made (") + std::strerror(errno) + ")");
  bool ok = fill(fd);
  if (ok && ::fsync(fd) != 0) {
    SayNotCopied(op, name, at, std::string("it could not be synced (") + std::strerror(errno) + ")");
    ok = false;
  }
  const bool same = SameAsMade(dfd, hidden.c_str(), made);
  if (ok && !same) {
    SayNotCopied(op, name, at, part + " was replaced while it was written");
    ok = false;
  }
  if (ok && keepHidden) {
    // The caller renames it later, with the rest of its set (and syncs dir).
    ::close(fd);
    return true;
  }
  if (ok && ::renameat(dfd, hidden.c_str(), dfd, name.c_str()) != 0) {
    SayNotCopied(op, name, at, std::string("it could not be renamed (") + std::strerror(errno) + ")");
    ok = false;
  }
  if (ok && !SameAsMade(dfd, name.c_str(), made)) {
    // Swapped between the look and the rename: what took the name is not
    // ours, and goes by its own name (never entered).
    SayNotCopied(op, name, at, part + " was replaced while it was written");
    struct stat there;
    if (::fstatat(dfd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(there.st_mode)) {
      ::unlinkat(dfd, name.c_str(), 0);
    }
    ok = false;
  }
  if (ok) ::fsync(dfd);  // the new name itself survives a power cut
  ::close(fd);
  // What was made goes; what replaced it is only unlinked, never entered.
  if (!ok) {
    struct stat there;
    if (same) CM_Remove_At(dfd, hidden.c_str());
    else if (::fstatat(dfd, hidden.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(there.st_mode))
      ::unlinkat(dfd, hidden.c_str(), 0);
  }
  return ok;
}

bool CM_Make_Whole(const std::string& dir, const std::string& name, bool directory, const CM_Whole_Fill& fill,
                   const char* op) {
  const std::string at = Trimmed(dir);
  const int dfd = CM_Open_Suite_Dir(at);
  if (dfd < 0) {
    const int error = errno;
    CM_Say(op) << kDarkRed << "ERROR: " << at << " refused, " << CM_Dir_Refusal(at, error) << ", '" << name
               << "' was not copied to " << at << kWhite << '\n';
    return false;
  }
  const bool ok = CM_Make_Whole_At(dfd, at, name, directory, fill, op);
  ::close(dfd);
  return ok;
}

namespace {
// Copies `from` into the hidden name a whole-file maker gives `make`, the
// source opened first (a source that cannot be read is said, and nothing
// is made); the lines name `name` in `shown`.
bool CopyWhole(const std::string& from, bool follow, const std::string& name, const std::string& shown,
               const char* op, const std::function<bool(const CM_Whole_Fill&)>& make) {
  CM_Open_Refusal why;
  const int in = CM_Open_Outside_File(from, follow, why);
  if (in < 0) {
    SayNotCopied(op, name, shown, from + " " + std::string(CM_Refusal_Text(why)).substr(3));
    return false;
  }
  const bool ok = make([&](int made) {
    std::string failure;
    if (CopyFd(in, made, failure)) return true;
    SayNotCopied(op, name, shown, failure);
    return false;
  });
  ::close(in);
  return ok;
}
}  // namespace

bool CM_Copy_Whole_At(const std::string& from, int dirFd, const std::string& shown, const std::string& name,
                      const char* op, bool follow, bool keepHidden) {
  return CopyWhole(from, follow, name, Trimmed(shown), op, [&](const CM_Whole_Fill& fill) {
    return CM_Make_Whole_At(dirFd, shown, name, false, fill, op, keepHidden);
  });
}

bool CM_Copy_Whole(const std::string& from, const std::string& dir, const std::string& name, const char* op,
                   bool follow) {
  return CopyWhole(from, follow, name, Trimmed(dir), op,
                   [&](const CM_Whole_Fill& fill) { return CM_Make_Whole(dir, name, false, fill, op); });
}

bool CM_Copy_Fd(int in, int out, std::string& why) { return CopyFd(in, out, why); }

bool CM_Write_Whole(const std::string& dir, const std::string& name, const std::string& text, const char* op) {
  return CM_Make_Whole(
      dir, name, false,
      [&](int made) {
        if (WriteAll(made, text.data(), text.size())) return true;
        SayNotCopied(op, name, Trimmed(dir), std::strerror(errno));
        return false;
      },
      op);
}

namespace {
constexpr const char* kBackupRecord = ".backup.commit";

// A name a record may list: one visible entry of the backup directory; one
// it takes is short enough for its hidden copy's name too.
bool IsBackupName(const std::string& n, bool taken) {
  return !n.empty() && n[0] != '.' && n.find('/') == std::string::npos && n.find('\0') == std::string::npos &&
         n.size() + (taken ? std::strlen("..part") : 0) <= NAME_MAX;
}

// Applies the record's text in `dir`: each "take" renamed from its hidden
// name when that is still there, each "remove" unlinked when still there,
// then the record removed; true once it no longer stands. A rename or
// removal that fails leaves the record for the next session. What someone
// else put at a name it lists (a link, a fifo or a file of other links at a
// hidden name, a directory at either) is never entered nor taken: it is
// removed by its own name (a directory only when empty), the take refused,
// and `whole` made false; it never keeps the record.
bool ApplyBackupRecord(int dir, const std::string& text, const char* op, bool& whole) {
  const std::string record = gDumpTmpPath + kBackupRecord;
  bool ok = true;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(from, end - from);
    from = end + 1;
    const size_t space = line.find(' ');
    const std::string verb = line.substr(0, space), name = space == std::string::npos ? "" : line.substr(space + 1);
    if ((verb != "take" && verb != "remove") || !IsBackupName(name, verb == "take")) {
      CM_Say(op) << kDarkRed << "ERROR: line \"" << CM_Shown(line) << "\" of " << record << " skipped, it names no backup"
                 << kWhite << '\n';
      continue;
    }
    const std::string shown = gDumpTmpPath + CM_Shown(name);
    if (verb == "take") {
      const std::string hidden = "." + name + ".part";
      const std::string hiddenShown = gDumpTmpPath + CM_Shown(hidden);
      struct stat st;
      if (::fstatat(dir, hidden.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && (!S_ISREG(st.st_mode) || st.st_nlink != 1)) {
        CM_Say(op) << kDarkRed << "ERROR: " << hiddenShown << " is no file the backup made, " << CM_Shown(name)
                   << " not taken" << kWhite << '\n';
        ::unlinkat(dir, hidden.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0);
        ::unlinkat(dir, name.c_str(), 0);
        whole = false;
        continue;
      }
      if (::renameat(dir, hidden.c_str(), dir, name.c_str()) != 0 && errno != ENOENT) {
        const int error = errno;
        if (error == EISDIR || error == ENOTEMPTY || error == EEXIST) {
          CM_Say(op) << kDarkRed << "ERROR: " << shown << " is a directory, no backup: " << hiddenShown
                     << " not taken" << kWhite << '\n';
          ::unlinkat(dir, hidden.c_str(), 0);
          whole = false;
          continue;
        }
        CM_Say(op) << kDarkRed << "ERROR: " << hiddenShown << " did not take the name " << CM_Shown(name) << " ("
                   << std::strerror(error) << "), " << record << " kept" << kWhite << '\n';
        ok = false;
      }
    } else if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) {
      if (errno == EISDIR) {
        CM_Say(op) << kDarkRed << "ERROR: " << shown << " is a directory, no backup: left" << kWhite << '\n';
        continue;
      }
      CM_Say(op) << kDarkRed << "ERROR: " << shown << " not removed (" << std::strerror(errno) << "), " << record
                 << " kept" << kWhite << '\n';
      ok = false;
    }
  }
  if (!ok) return false;
  ::fsync(dir);  // the names stand before the record goes
  if (::unlinkat(dir, kBackupRecord, 0) != 0 && errno != ENOENT) {
    CM_Say(op) << kDarkRed << "ERROR: " << record << " not removed (" << std::strerror(errno) << ")" << kWhite << '\n';
    return false;
  }
  ::fsync(dir);
  return true;
}

// Applies the record that stands in `dir`, read back from it: the session
// that wrote it and one that finds it left by a killed session take the same
// path. `left` says it was found so. True once no record stands; `whole`
// made false where a take was refused.
bool FinishRecord(int dir, bool left, const char* op, bool& whole) {
  constexpr off_t kMostRecord = 64 * 1024;
  const int fd = ::openat(dir, kBackupRecord, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return true;
  int error = errno;
  std::string text;
  struct stat st;
  // A record is only ever a small file of one link, made whole under its
  // hidden name: anything else there (a link, a fifo, an empty directory, a
  // file of other links or of any size, however it grows while read) was
  // put by someone else, and is removed by its own name so that it cannot
  // stop every later backup. A directory is never entered.
  bool ours = false;
  ssize_t n = 0;
  if (fd >= 0) {
    ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_size <= kMostRecord;
    char buf[4096];
    while (ours && (n = ::read(fd, buf, sizeof buf)) > 0) {
      text.append(buf, static_cast<size_t>(n));
      ours = text.size() <= static_cast<size_t>(kMostRecord);
    }
    error = errno;
    ::close(fd);
  }
  const bool unreadable = fd >= 0 ? n < 0
                                  : ::fstatat(dir, kBackupRecord, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode);
  if (unreadable) {
    CM_Say(op) << kDarkRed << "ERROR: " << gDumpTmpPath << kBackupRecord << " cannot be read (" << std::strerror(error)
               << "), kept" << kWhite << '\n';
    return false;
  }
  if (!ours) {
    const bool directory = ::fstatat(dir, kBackupRecord, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    if (::unlinkat(dir, kBackupRecord, directory ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
      CM_Say(op) << kDarkRed << "ERROR: " << gDumpTmpPath << kBackupRecord
                 << " is no record of the backups and cannot be removed (" << std::strerror(errno) << ")" << kWhite
                 << '\n';
      return false;
    }
    ::fsync(dir);
    CM_Say(op) << kDarkRed << "ERROR: " << gDumpTmpPath << kBackupRecord << " is no record of the backups, removed"
               << kWhite << '\n';
    return true;
  }
  if (left) {
    CM_Say(op) << "Finishing the dump backups " << gDumpTmpPath << kBackupRecord << " lists, left by an earlier session"
               << '\n';
  }
  return ApplyBackupRecord(dir, text, op, whole);
}
}  // namespace

std::string CM_Shown(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    }
  }
  return shown;
}

bool CM_Commit_Backup_Set(int dir, const std::vector<std::string>& take, const std::vector<std::string>& remove,
                          const char* op) {
  std::string text;
  for (const std::string& n : take) text += "take " + n + "\n";
  for (const std::string& n : remove) text += "remove " + n + "\n";
  // The hidden names stand before the record that takes them: a record
  // whose hidden file was lost would count it as taken.
  ::fsync(dir);
  const bool written = CM_Make_Whole_At(
      dir, gDumpTmpPath, kBackupRecord, false,
      [&](int made) {
        if (WriteAll(made, text.data(), text.size())) return true;
        SayNotCopied(op, kBackupRecord, Trimmed(gDumpTmpPath), std::strerror(errno));
        return false;
      },
      op);
  if (!written) {
    // The last run's set stays whole: the new backups go.
    for (const std::string& n : take) ::unlinkat(dir, ("." + n + ".part").c_str(), 0);
    CM_Say(op) << kDarkRed << "ERROR: the dumps were not backed up to " << gDumpTmpPath
               << ", the backups there are the last run's" << kWhite << '\n';
    return false;
  }
  bool whole = true;
  return FinishRecord(dir, false, op, whole) && whole;
}

bool CM_Finish_Backup_Set(int dir, const char* op) {
  bool whole = true;  // a take refused is said; the set is the next backup's to make
  return FinishRecord(dir, true, op, whole);
}

bool CM_Finish_Backups(const char* op) {
  const int dir = CM_Open_Suite_Dir(gDumpTmpPath);
  if (dir < 0) return true;  // no backups yet
  const bool ok = CM_Finish_Backup_Set(dir, op);
  ::close(dir);
  return ok;
}

int CM_Run_At(const std::string& command, int cwdFd, const char* op) { return RunIn(command, cwdFd, op); }

bool CM_Fill_By_Command(int made, const std::string& command, int cwdFd, const char* op) {
  const int status = CM_System_With_Output(command, made, cwdFd);
  if (status != 0) {
    CM_Say(op) << kDarkRed << "ERROR: \"" << command << "\" failed (" << status << ")" << kWhite << '\n';
    return false;
  }
  return true;
}

namespace {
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
                                   if (CopyFd(in, made, failure)) return true;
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
      sent = plainFile() && RunIn(client + Q(name) + " " + Q(ip), dirFd, op) == 0;
    }
    if (!sent) CM_Say(op) << kDarkRed << "ERROR: '" << name << "' was not sent to [TFTP] " << ip << kWhite << '\n';
  }
  CM_System("sync");
}
}  // namespace

void Send_Report_File(const std::string& path, bool mayAsk) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  SendFrom(-1, dir, name, mayAsk);
}

namespace {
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

// Another six letters or digits at each call. Only to keep names apart: the
// name is made exclusively, and one already there is drawn again.
std::string DrawnTail() {
  static const char kSymbols[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937_64 draw(
      (static_cast<uint64_t>(::getpid()) << 32) ^
      static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::string tail;
  for (size_t i = 0; i < kSendCopyDrawn; ++i) tail += kSymbols[draw() % (sizeof kSymbols - 1)];
  return tail;
}

// This session's copy, made in `home` while it is held (no sweep runs
// meanwhile), its owner's alone, marked, and locked for as long as its
// descriptor is open: another session's sweep passes over it. The
// descriptor, or -1 with errno; `name` and `made` say what was made.
int MakeSendCopy(int home, std::string& name, struct stat& made) {
  int error = EEXIST;
  for (int draws = 0; draws < 100; ++draws) {
    name = kSendCopyPrefix + DrawnTail();
    const int fd = MakeNew(home, name.c_str(), true, made);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    int mark = -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fchmod(fd, 0700) == 0 &&
        (mark = ::openat(fd, kSendCopyMark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)) >= 0) {
      ::close(mark);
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
}  // namespace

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
  if (held) {
    CM_Finish_Backups(op);
    CM_Remove_Left_Send_Copies(home, op);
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
    CM_Say(op) << kDarkRed << "ERROR: package " << package << " was not made, another session is making a package in "
               << homeShown << kWhite << '\n';
    ::close(home);
    return 1;
  }
  RemoveLeftovers(home, stamp, op);
  CM_Remove_Left_Send_Copies(home, op);
  CM_Finish_Backups(op);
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
    add(gDumpTmpPath + name, stamp + "-" + name, true);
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
  CM_System("sync");
  const std::string archiver =
      Get_Board_OS_System() == OS_TAVU ? Q(CM_Path(cmlit::kBusyboxTavu)) + " tar -zcf - ." : std::string("tar -zcf - .");
  // The archive is made from the directory made above, entered by its
  // descriptor, and written through the descriptor of its hidden name. A
  // package that was not made is the caller's failure (1), not a success.
  const bool made = CM_Make_Whole_At(
      home, homeShown, package, false, [&](int fd) { return CM_Fill_By_Command(fd, archiver, wfd, op); }, op);
  if (!made) {
    CM_Say(op) << kDarkRed << "ERROR: package " << package << " was not made" << kWhite << '\n';
  } else {
    Send_Report_File(gHomePath + package, false);
  }
  ::unlinkat(home, package.c_str(), 0);
  ::close(wfd);
  // Only the work directory made here goes, never what replaced it.
  if (::fstatat(home, stamp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == madeDir.st_dev &&
      st.st_ino == madeDir.st_ino) {
    CM_Remove_At(home, stamp.c_str());
  }
  ::close(home);
  return made ? 0 : 1;
}
