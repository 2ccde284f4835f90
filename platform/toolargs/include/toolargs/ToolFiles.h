// Files of our tools and stand-ins: an input read whole, and the lines that
// say why a file could not be read or written, each with the system's
// reason, so that a missing or cut input is not taken for a wrong format and
// a full disk is not taken for success.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The whole file at `path` into *out; false after saying why it could not
// be opened or read.
inline bool ReadWhole(const char* tool, const char* path, std::vector<unsigned char>* out) {
  out->clear();
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    SayCannot(tool, "open", path, errno);
    return false;
  }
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
// false after saying why.
inline bool WriteWhole(const char* tool, const char* path, const void* data, size_t n) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    SayCannot(tool, "write", path, errno);
    return false;
  }
  int err = 0;
  if (std::fwrite(data, 1, n, f) != n || std::fflush(f) != 0) err = errno ? errno : EIO;
  if (std::fclose(f) != 0 && err == 0) err = errno ? errno : EIO;
  if (err != 0) {
    SayCannot(tool, "write", path, err);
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
