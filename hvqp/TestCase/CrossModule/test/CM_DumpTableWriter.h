// Test helper: writes a module's dump or golden table in the format its
// driver writes (title line, then one row per frame).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

#include "CM_DataModel.h"

class DumpTableWriter {
 public:
  explicit DumpTableWriter(MODULE_TYPE m);

  // One row of numbers: audio seven values; video decoder 24 (each followed
  // by ","); video output 27 and scaler 22 (comma-separated), their
  // hexadecimal columns written in hexadecimal.
  DumpTableWriter& Nums(const std::vector<long long>& values);
  // One row of text fields (OMX input 5, OMX output 7, DVO 20), written
  // "a, b, c".
  DumpTableWriter& Fields(const std::vector<std::string>& fields);
  // DVO row from its four compared fields; the others are "0".
  DumpTableWriter& Dvo(const std::string& frame, const std::string& state, const std::string& pts,
                       const std::string& rate);
  // A dropped frame of the video output or scaler: its frame number only.
  DumpTableWriter& Drop();
  DumpTableWriter& Raw(const std::string& line);  // one line as given

  const std::string& Text() const { return text_; }
  // Writes the table to path; returns path.
  std::string To(const std::string& path) const;

 private:
  bool Hex(size_t column) const;
  MODULE_TYPE m_;
  std::string text_;
};

// Standard output sent to /dev/null while it lives: the verifiers and
// fetchers print their findings, and a generated table of thousands of cases
// keeps them off the test's log.
class CM_Quiet_Stdout {
 public:
  CM_Quiet_Stdout() : saved_(dup(1)) {
    fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~CM_Quiet_Stdout() {
    fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }
  CM_Quiet_Stdout(const CM_Quiet_Stdout&) = delete;
  CM_Quiet_Stdout& operator=(const CM_Quiet_Stdout&) = delete;

 private:
  int saved_;
};
