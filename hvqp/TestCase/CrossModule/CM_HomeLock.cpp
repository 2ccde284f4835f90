// The home's lock, the directories the suite writes in, and what killed
// sessions left in the home.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "CM_DataModel.h"
#include "CM_Delivery.h"
#include "CM_DeliveryParts.h"
#include "CM_Paths.h"
#include "CM_Seams.h"
#include "CM_Settings.h"
#include "HvqpOs.h"

using namespace cmsgr;

namespace cmdeliver {

bool IsChildName(const std::string& stamp) { return stamp == "-" || CM_Is_Valid_Timestamp(stamp); }

std::string Trimmed(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string DrawnTail(size_t count) {
  static const char kSymbols[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937_64 draw(
      (static_cast<uint64_t>(::getpid()) << 32) ^
      static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::string tail;
  for (size_t i = 0; i < count; ++i) tail += kSymbols[draw() % (sizeof kSymbols - 1)];
  return tail;
}

}  // namespace cmdeliver

using namespace cmdeliver;

namespace {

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


// How long one item waits, in all its steps, for other sessions' work in the
// same home.
constexpr uint64_t kHomeWaitUs = 120ull * 1000000;
uint64_t gHomeWaitLeftUs = kHomeWaitUs;
int gItemDepth = 0;

// One step of the wait. Another session's work takes real time: on the
// console's virtual clock (tests) each second waited is a quarter of a real
// one, so the whole bound passes in 30 s, as long as a loaded machine could
// take to let a session that holds the home go.
void PauseForTheHome() {
  if (hvqp::os::VirtualClock()) {
    ::usleep(250 * 1000);
    hvqp::os::Usleep(1000 * 1000);
  } else {
    hvqp::os::Usleep(100 * 1000);
  }
}
}  // namespace

CM_Home_Wait_Scope::CM_Home_Wait_Scope() {
  if (gItemDepth++ == 0) gHomeWaitLeftUs = kHomeWaitUs;
}

CM_Home_Wait_Scope::~CM_Home_Wait_Scope() { --gItemDepth; }

bool CM_Lock_Home(int home, const std::string& waiting, const char* op) {
  if (::flock(home, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) return false;
  // Outside an item each wait has the whole bound; inside one, its steps
  // share it, and a step that finds it spent is refused at once.
  if (gItemDepth == 0) gHomeWaitLeftUs = kHomeWaitUs;
  uint64_t& left = gHomeWaitLeftUs;
  if (left == 0) {
    errno = EWOULDBLOCK;
    return false;
  }
  CM_Say(op) << waiting << '\n';
  CM_Out().flush();
  const uint64_t start = hvqp::os::MonotonicUs(), budget = left;
  for (;;) {
    PauseForTheHome();
    const bool locked = ::flock(home, LOCK_EX | LOCK_NB) == 0;
    const int error = errno;
    const uint64_t waited = hvqp::os::MonotonicUs() - start;
    left = waited >= budget ? 0 : budget - waited;
    if (locked) return true;
    if (error != EWOULDBLOCK || left == 0) {
      errno = error;
      return false;
    }
  }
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
}  // namespace

void CM_Remove_Left_Packages(int home, const std::string& current, const char* op) {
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
