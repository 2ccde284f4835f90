// Files of our tools and stand-ins: an input read whole, and the lines that
// say why a file could not be read or written, each with the system's
// reason, so that a missing or cut input is not taken for a wrong format and
// a full disk is not taken for success.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace toolargs {

// "TOOL: cannot open PATH: REASON" (or read, write).
inline void SayCannot(const char* tool, const char* what, const char* path, int err) {
  std::fprintf(stderr, "%s: cannot %s %s: %s\n", tool, what, path, std::strerror(err));
}

// "TOOL: PATH: data cut short (HAVE of WANT bytes)": the file ends before
// the data its header promises.
inline void SayCut(const char* tool, const char* path, unsigned long long have, unsigned long long want) {
  std::fprintf(stderr, "%s: %s: data cut short (%llu of %llu bytes)\n", tool, path, have, want);
}

// First thing in a tool's main: a file size limit makes a write fail with
// EFBIG (said, with the file) instead of killing the tool silently; a closed
// standard output or error is refused before any file is opened (the first
// file opened would take its number and get the tool's lines). A closed
// standard input is given /dev/null. False after saying why (when it can).
inline bool StartTool(const char* tool) {
  std::signal(SIGXFSZ, SIG_IGN);
  if (fcntl(0, F_GETFD) == -1 && open("/dev/null", O_RDONLY) != 0) return false;
  const bool out_open = fcntl(1, F_GETFD) != -1, err_open = fcntl(2, F_GETFD) != -1;
  if (out_open && err_open) return true;
  if (err_open) SayCannot(tool, "write", "standard output", EBADF);
  return false;
}

// Opens an input for reading; it must be a regular file (a fifo or a device
// would block the tool or never end). Never blocks in the open. Null after
// saying why.
inline std::FILE* OpenInput(const char* tool, const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SayCannot(tool, "open", path, errno);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    SayCannot(tool, "read", path, errno);
    close(fd);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "%s: cannot read %s: not a regular file\n", tool, path);
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, "rb");
  if (f == nullptr) {
    SayCannot(tool, "read", path, errno);
    close(fd);
  }
  return f;
}

// An output file as it was opened: which file the name then meant, so that
// a write that failed removes what the tool wrote there and nothing else.
struct OutputFile {
  std::FILE* f = nullptr;
  bool regular = false;
  dev_t dev = 0;
  ino_t ino = 0;
};

// Opens (creates or truncates) `path` for writing; false after saying why.
inline bool OpenOutput(const char* tool, const char* path, OutputFile* out) {
  *out = OutputFile();
  out->f = std::fopen(path, "wb");
  if (out->f == nullptr) {
    SayCannot(tool, "write", path, errno);
    return false;
  }
  struct stat st;
  if (fstat(fileno(out->f), &st) == 0 && S_ISREG(st.st_mode)) {
    out->regular = true;
    out->dev = st.st_dev;
    out->ino = st.st_ino;
  }
  return true;
}

// After a failed write: a cut file must not stay under a name that means
// done. Removes the file only while `path` still leads to the regular file
// the tool opened (never a device such as /dev/full, a fifo, or a file put
// there since). A plain name is removed as it was given, so a directory
// whose absolute name is too long, or whose ancestors the tool may not
// search, is no obstacle. The open followed symbolic links, so a link is
// followed too, one hop at a time from the directory that holds it (as
// the system follows it, at most 40 hops), and the file itself is removed
// under the name its directory gives it; a link the user made to it is
// left, leading to nothing. Returns 0, or the system's reason when the file
// is still there: the caller says so (SayCannot "remove").
inline int DropOutput(const char* path, const OutputFile& out) {
  if (!out.regular) return 0;
  int dir = AT_FDCWD;  // the directory `name` is looked up from
  std::string name = path;
  int err = 0;
  for (int hops = 0;; ++hops) {
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
      const std::string part = slash == 0 ? std::string("/") : name.substr(0, slash);
      const int next = openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (dir != AT_FDCWD) close(dir);
      dir = next;
      if (dir < 0) return 0;  // the name no longer leads through directories: nothing of ours there
      name.erase(0, slash + 1);
    }
    struct stat st;
    if (name.empty() || fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) break;
    if (S_ISLNK(st.st_mode)) {
      char target[PATH_MAX + 1];
      const ssize_t n = hops < 40 ? readlinkat(dir, name.c_str(), target, sizeof target) : -1;
      if (n <= 0 || n > PATH_MAX) break;
      name.assign(target, static_cast<size_t>(n));
      continue;
    }
    if (S_ISREG(st.st_mode) && st.st_dev == out.dev && st.st_ino == out.ino && unlinkat(dir, name.c_str(), 0) != 0) {
      err = errno;
    }
    break;
  }
  if (dir != AT_FDCWD) close(dir);
  return err;
}

// DropOutput, saying why when the cut file could not be removed.
inline void DropOutput(const char* tool, const char* path, const OutputFile& out) {
  const int err = DropOutput(path, out);
  if (err != 0) SayCannot(tool, "remove", path, err);
}

// The whole file at `path` into *out; false after saying why it could not
// be opened or read.
inline bool ReadWhole(const char* tool, const char* path, std::vector<unsigned char>* out) {
  out->clear();
  std::FILE* f = OpenInput(tool, path);
  if (f == nullptr) return false;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  const int err = errno;
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);  // read only: nothing of ours is lost at its close
  if (failed) {
    SayCannot(tool, "read", path, err);
    return false;
  }
  return true;
}

// Writes `n` bytes to a new file at `path`, checking the write and the close;
// false after saying why, the cut file removed.
inline bool WriteWhole(const char* tool, const char* path, const void* data, size_t n) {
  OutputFile out;
  if (!OpenOutput(tool, path, &out)) return false;
  int err = 0;
  if (std::fwrite(data, 1, n, out.f) != n || std::fflush(out.f) != 0) err = errno ? errno : EIO;
  if (std::fclose(out.f) != 0 && err == 0) err = errno ? errno : EIO;
  if (err != 0) {
    SayCannot(tool, "write", path, err);
    DropOutput(tool, path, out);
    return false;
  }
  return true;
}

// At the end of a tool: its standard output flushed and closed, checked (a
// summary that never reached its file is a failure). Returns `status`, or 1
// after saying why when the output was lost.
inline int EndStdout(const char* tool, int status) {
  errno = 0;
  int err = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) err = errno ? errno : EIO;
  if (std::fclose(stdout) != 0 && err == 0) err = errno ? errno : EIO;
  if (err == 0) return status;
  SayCannot(tool, "write", "standard output", err);
  return status != 0 ? status : 1;
}

}  // namespace toolargs
