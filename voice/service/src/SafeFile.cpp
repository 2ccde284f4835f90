#include "SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr int kBaseFlags = O_NONBLOCK | O_CLOEXEC;
// A directory is only searched and named, never listed: O_PATH needs no read
// right on it.
constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

const char* Why(int err) { return err == ELOOP ? "a symbolic link" : std::strerror(err); }

// Whether `name` in `dirfd` is a link (to tell a link from an ordinary
// failure of an open that refused to follow it).
bool IsLink(int dirfd, const char* name) {
  struct stat st;
  return fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

SafeOpen OpenAt(int dirfd, const char* name, const char* mode, bool follow) {
  SafeOpen r;
  const bool plus = std::strchr(mode, '+') != nullptr;
  const bool writes = mode[0] == 'w' || mode[0] == 'a';
  int access = (plus ? O_RDWR : (writes ? O_WRONLY : O_RDONLY)) | (follow ? 0 : O_NOFOLLOW);
  if (mode[0] == 'a') access |= O_APPEND;
  if (mode[0] != 'r' && !writes) {
    r.refused = "bad mode";
    return r;
  }
  int fd = -1;
  if (writes) {
    // Made here, or found there: only a file made here may get its mode set.
    fd = openat(dirfd, name, access | kBaseFlags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      r.created = true;
    } else if (errno == EEXIST) {
      fd = openat(dirfd, name, access | kBaseFlags);
    }
  } else {
    fd = openat(dirfd, name, access | kBaseFlags);
  }
  if (fd < 0) {
    r.refused = Why(errno);
    return r;
  }
  struct stat st;
  const int status = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || status < 0) {
    r.refused = "cannot be opened";
  } else if (!S_ISREG(st.st_mode)) {
    r.refused = "not a regular file";
  } else if ((writes || plus) && st.st_nlink > 1) {
    r.refused = "a file with more than one hard link";
  } else if (fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 ||
             (mode[0] == 'w' && !r.created && ftruncate(fd, 0) != 0)) {
    r.refused = "cannot be opened";
  }
  if (!r.refused) r.file = fdopen(fd, mode);
  if (!r.file) {
    if (!r.refused) r.refused = "cannot be opened";
    close(fd);
    r.created = false;
  }
  return r;
}
}  // namespace

ServiceDir::~ServiceDir() {
  if (fd_ >= 0) close(fd_);
}

bool ServiceDir::Open(const std::string& path) {
  if (fd_ >= 0) return true;
  path_ = path;
  if (path.empty()) {
    refused_ = "no path";
    return false;
  }
  // The first component is opened by its whole name ("/tmp"), the others
  // relative to the one before; the root itself can be no link.
  const bool absolute = path[0] == '/';
  int fd = AT_FDCWD;
  for (size_t at = 0; at < path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (fd == AT_FDCWD && absolute) part.insert(0, "/");
    const int next = openat(fd, part.c_str(), kDirFlags);
    const int err = errno;
    if (next < 0) refused_ = IsLink(fd, part.c_str()) ? "a symbolic link in its path" : std::strerror(err);
    if (fd != AT_FDCWD) close(fd);
    if (next < 0) return false;
    fd = next;
  }
  if (fd == AT_FDCWD) fd = open(absolute ? "/" : ".", kDirFlags);
  if (fd < 0) {
    refused_ = std::strerror(errno);
    return false;
  }
  fd_ = fd;
  refused_ = nullptr;
  return true;
}

void SplitServicePath(const std::string& path, std::string* dir, std::string* name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    *dir = ".";
    *name = path;
  } else {
    *dir = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
}

SafeOpen OpenServiceFile(const char* path, const char* mode) {
  SafeOpen r;
  if (!path || !mode) {
    r.refused = "no path";
  } else if (std::strcmp(mode, "rb") != 0 && std::strcmp(mode, "r") != 0) {
    r.refused = "bad mode";
  } else {
    // A file read is configuration the system installs, often as a link: it
    // is followed, and what it leads to must still be a regular file.
    r = OpenAt(AT_FDCWD, path, mode, true);
  }
  return r;
}

SafeOpen OpenServiceFile(const ServiceDir& dir, const char* name, const char* mode) {
  SafeOpen r;
  if (!mode || !name || !*name || std::strchr(name, '/')) {
    r.refused = "no path";
  } else if (!dir.IsOpen()) {
    r.refused = dir.refused();
  } else {
    r = OpenAt(dir.fd(), name, mode, false);
  }
  return r;
}
