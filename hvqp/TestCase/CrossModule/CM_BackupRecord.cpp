// The record of the dump backups: a run's backups replace the last run's as
// one set, by renames within the backup directory that a record, written
// whole first, lists; a killed session's record is finished by the next.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "CM_DataModel.h"
#include "CM_Delivery.h"
#include "CM_DeliveryParts.h"
#include "CM_Paths.h"
#include "CM_Seams.h"
#include "CM_Settings.h"

using namespace cmsgr;
using namespace cmdeliver;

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
                          const char* op, bool* recorded) {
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
  if (recorded != nullptr) *recorded = written;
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
