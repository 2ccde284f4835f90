#include "SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr int kBaseFlags = O_NONBLOCK | O_CLOEXEC;

const char* Why(int err) { return err == ELOOP ? "a symbolic link" : std::strerror(err); }
}  // namespace

SafeOpen OpenServiceFile(const char* path, const char* mode) {
  SafeOpen r;
  if (!path || !mode) {
    r.refused = "no path";
    return r;
  }
  const bool plus = std::strchr(mode, '+') != nullptr;
  const bool writes = mode[0] == 'w' || mode[0] == 'a';
  // A file read is configuration the system installs, often as a link: it is
  // followed, and what it leads to must still be a regular file.
  int access = (plus ? O_RDWR : (writes ? O_WRONLY : O_RDONLY)) | (writes || plus ? O_NOFOLLOW : 0);
  if (mode[0] == 'a') access |= O_APPEND;
  if (mode[0] != 'r' && !writes) {
    r.refused = "bad mode";
    return r;
  }
  int fd = -1;
  if (writes) {
    // Made here, or found there: only a file made here may get its mode set.
    fd = open(path, access | kBaseFlags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      r.created = true;
    } else if (errno == EEXIST) {
      fd = open(path, access | kBaseFlags);
    }
  } else {
    fd = open(path, access | kBaseFlags);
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
  } else if (writes && st.st_nlink > 1) {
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
