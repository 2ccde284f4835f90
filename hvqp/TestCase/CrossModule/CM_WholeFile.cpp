// The whole-file copies: every file whose loss matters is made under a hidden
// name of its writer's own, filled through the descriptor made, synced and
// renamed.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "CM_DataModel.h"
#include "CM_Delivery.h"
#include "CM_DeliveryParts.h"
#include "CM_Seams.h"
#include "CM_Settings.h"

using namespace cmsgr;

namespace cmdeliver {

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

bool NoLocksHere(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS; }

bool SameAsMade(int dir, const char* part, const struct stat& made) {
  struct stat now;
  return ::fstatat(dir, part, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == made.st_dev &&
         now.st_ino == made.st_ino && (now.st_mode & S_IFMT) == (made.st_mode & S_IFMT);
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

void SayNotCopied(const char* op, const std::string& name, const std::string& at, const std::string& why) {
  CM_Say(op) << kDarkRed << "ERROR: '" << name << "' was not copied to " << at << ", " << why << kWhite << '\n';
}

}  // namespace cmdeliver

using namespace cmdeliver;

namespace {

// Takes what stands at the hidden name `hidden` out of the way when no live
// writer holds it: a link, a fifo or the like (never one a writer makes) goes
// by its own name, a target never followed; a file or directory (a
// directory only where one is made) goes, all it holds by their own names,
// only once its lock can be had (its writer was killed), and only while it
// is still what was locked. True when the name is free; `held` when a live
// writer holds it. A directory where a file is made is no one's to remove.
bool ClearHidden(int dfd, const std::string& hidden, bool directory, bool& held) {
  held = false;
  struct stat there;
  if (::fstatat(dfd, hidden.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISDIR(there.st_mode) && !directory) return false;
  if (!S_ISREG(there.st_mode) && !S_ISDIR(there.st_mode)) {
    return ::unlinkat(dfd, hidden.c_str(), 0) == 0 || errno == ENOENT;
  }
  const int flags = S_ISDIR(there.st_mode) ? O_RDONLY | O_DIRECTORY : O_RDONLY;
  const int fd = ::openat(dfd, hidden.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return true;
  if (fd < 0) {
    // A file no writer of ours made (it cannot be read): it goes by its name.
    return !S_ISDIR(there.st_mode) && (::unlinkat(dfd, hidden.c_str(), 0) == 0 || errno == ENOENT);
  }
  struct stat locked;
  bool ok = false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Held, or on a file system without locks: never known to be a leftover.
    held = true;
  } else if (::fstat(fd, &locked) == 0 && SameAsMade(dfd, hidden.c_str(), locked)) {
    ok = CM_Remove_At(dfd, hidden.c_str());
  } else {
    ok = ::fstatat(dfd, hidden.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
  }
  ::close(fd);
  return ok;
}

// A hidden name a writer of `name` makes: ".<name>.part" or
// ".<name>.<six letters or digits>.part".
bool IsHiddenNameOf(const std::string& n, const std::string& name) {
  const std::string head = "." + name + ".", tail = ".part";
  if (n == head.substr(0, head.size() - 1) + tail) return true;
  if (n.size() != head.size() + 6 + tail.size() || n.compare(0, head.size(), head) != 0 ||
      n.compare(n.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  for (size_t i = head.size(); i < head.size() + 6; ++i) {
    const char c = n[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// What killed writers of `name` left in `dfd` under any of its hidden names:
// each removed by its own name once its lock can be had (ClearHidden); a
// live writer's stays.
void SweepHidden(int dfd, const std::string& name, bool directory) {
  std::vector<std::string> names;
  if (!CM_Names_At(dfd, names)) return;
  for (const std::string& n : names) {
    bool held = false;
    if (IsHiddenNameOf(n, name)) ClearHidden(dfd, n, directory, held);
  }
}

// Makes this writer's hidden name for `name` in `dfd`, locked (flock on the
// descriptor made) for as long as the descriptor is open, so that no other
// writer takes it for a leftover: ".<name>.part", or where that one is in
// the way and cannot be taken (a live writer's, a directory, another
// writer's file that took it meanwhile), ".<name>.<six letters or
// digits>.part". What killed writers left under these names goes first.
// With `shared` (the dump backups, made only while the home is held, whose
// record takes ".<name>.part", and whose leftovers the backup removes) only
// that one. The descriptor, or -1 with `why`.
int MakeHidden(int dfd, const std::string& name, bool directory, bool shared, std::string& hidden,
               struct stat& made, std::string& why) {
  const std::string plain = "." + name + ".part";
  if (plain.size() > NAME_MAX) {
    why = "it is no file name";
    return -1;
  }
  if (!shared) SweepHidden(dfd, name, directory);
  for (int draws = 0; draws < 100; ++draws) {
    // A name too long to draw from is taken as it is, or refused.
    if (draws > 0 && (shared || plain.size() + 7 > NAME_MAX)) break;
    hidden = draws == 0 ? plain : "." + name + "." + DrawnTail(6) + ".part";
    int fd = MakeNew(dfd, hidden.c_str(), directory, made);
    if (fd < 0 && errno == EEXIST) {
      bool held = false;
      if (!ClearHidden(dfd, hidden, directory, held)) continue;  // not to be taken: another name
      fd = MakeNew(dfd, hidden.c_str(), directory, made);
      if (fd < 0 && errno == EEXIST) continue;
    }
    if (fd < 0) {
      why = std::string("it cannot be made (") + std::strerror(errno) + ")";
      return -1;
    }
    // Made and then locked: a writer that took the new name for a leftover
    // between the two (it holds the lock a moment) removed it, and another
    // name is made. A file system without locks leaves the copy unlocked,
    // never refused.
    const bool probed = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!probed && SameAsMade(dfd, hidden.c_str(), made)) return fd;
    ::close(fd);
    if (shared) {
      why = "it was replaced while it was made";
      return -1;
    }
  }
  why = "it is in the way and cannot be removed";
  return -1;
}
}  // namespace

bool CM_Make_Whole_At(int dfd, const std::string& shown, const std::string& name, bool directory,
                      const CM_Whole_Fill& fill, const char* op, bool keepHidden) {
  const std::string at = Trimmed(shown);
  std::string hidden = "." + name + ".part";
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
  std::string cannot;
  const int fd = MakeHidden(dfd, name, directory, keepHidden, hidden, made, cannot);
  const std::string part = at + "/" + hidden;
  if (fd < 0) return refuse(part, cannot);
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

int CM_Run_At(const std::string& command, int cwdFd, const char* op) { return RunIn(command, cwdFd, op); }

bool CM_Fill_By_Command(int made, const std::string& command, int cwdFd, const char* op) {
  const int status = CM_System_With_Output(command, made, cwdFd);
  if (status != 0) {
    // What is known cheaply of why: how the command ended, and whether the
    // file system it wrote to is full.
    std::string why = status < 0             ? std::string("it could not be run")
                      : WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                            : "exit status " + std::to_string(WEXITSTATUS(status));
    struct statvfs fs;
    if (::fstatvfs(made, &fs) == 0 && fs.f_bavail == 0) why += ", no space left on the device";
    CM_Say(op) << kDarkRed << "ERROR: \"" << command << "\" failed (" << why << ")" << kWhite << '\n';
    return false;
  }
  return true;
}
