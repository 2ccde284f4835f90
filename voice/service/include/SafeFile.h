// Files the service opens at its fixed paths (preset, log, dumps). Anyone who
// can write into those directories can plant something there, so a file is
// opened without blocking (a FIFO would hang the service), and only a regular
// file is taken. A file opened for writing is never reached through a
// symbolic link and must have a single name: through a link the service would
// truncate or fill someone else's file. A file opened only for reading (the
// preset, which the system often installs as a link) is followed to what it
// names.
#pragma once
#include <cstdio>

struct SafeOpen {
  FILE* file = nullptr;
  bool created = false;          // the service made the file just now
  const char* refused = nullptr; // why it was not opened (null when it was)
};

// `mode` as fopen's: "rb" reads, "a" appends (created when absent), "wb"
// empties the file (created when absent). An existing file is emptied only
// after the checks above have passed.
SafeOpen OpenServiceFile(const char* path, const char* mode);
