// Files the service opens at its fixed paths (preset, log, dumps). Anyone who
// can write into those directories can plant something there, so a file is
// opened without blocking (a FIFO would hang the service), and only a regular
// file is taken. A file opened for writing is never reached through a
// symbolic link, in its name or in any directory above it, and must have a
// single name: through a link the service would truncate or fill someone
// else's file, or create its files where someone else chose. A file opened
// only for reading (the preset, which the system often installs as a link) is
// followed to what it names.
#pragma once
#include <cstdio>
#include <string>

struct SafeOpen {
  FILE* file = nullptr;
  bool created = false;          // the service made the file just now
  const char* refused = nullptr; // why it was not opened (null when it was)
};

// A directory the service writes into, opened once by walking its path one
// component at a time without following a link, and held: its files are then
// made and renamed relative to it. A directory moved away later and replaced
// by a link keeps receiving the service's files where it now is; the link is
// never followed.
class ServiceDir {
 public:
  ServiceDir() = default;
  ~ServiceDir();
  ServiceDir(const ServiceDir&) = delete;
  ServiceDir& operator=(const ServiceDir&) = delete;

  // Opens `path` (absolute, or relative to the working directory) unless a
  // directory is already held, which is kept whatever `path` says. True when
  // one is held; otherwise refused() says why.
  bool Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  const char* refused() const { return refused_; }

 private:
  int fd_ = -1;
  std::string path_;
  const char* refused_ = "not opened";
};

// Splits `path` at its last '/' into the directory ("." when there is none)
// and the file's name.
void SplitServicePath(const std::string& path, std::string* dir, std::string* name);

// Reads `path` ("rb"): links are followed, the file must still be regular.
// A writing mode is refused here: written files are opened in a ServiceDir.
SafeOpen OpenServiceFile(const char* path, const char* mode);

// Opens `name` (one component, no '/') in `dir` with an fopen-style `mode`:
// "a" appends (created when absent), "wb" empties the file (created when
// absent), "rb" reads; a link at `name` is refused whatever the mode. An
// existing file is emptied only after the checks above have passed.
SafeOpen OpenServiceFile(const ServiceDir& dir, const char* name, const char* mode);
