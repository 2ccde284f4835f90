// Shared by the profile and high-priority test suites: a temporary root for
// the debug device and its command file, the companion's record of a buffer,
// and independent references for what a profile must have moved.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "ZlinkProfileTests.h"
#include "ZlinkToolSettings.h"
#include "functests_cases.h"
#include "sha256.h"

// One shell word: single quotes, an embedded quote as '\''.
inline std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The debug device and its command file under a fresh temporary root (whose
// name holds a space and a quote, so the start command must quote it), and
// the wait bound of the tests; all restored on destruction.
class DeviceRoot {
 public:
  explicit DeviceRoot(int wait_limit_ms = 10000) {
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zl profile's.XXXXXX";
    if (!mkdtemp(&tmpl[0])) return;
    root_ = tmpl;
    mkdir((root_ + "/dev").c_str(), 0755);
    for (const char* d : {"/sys", "/sys/class", "/sys/class/jx4-debug", "/sys/class/jx4-debug/jx4-debug"})
      mkdir((root_ + d).c_str(), 0755);
    device_ = root_ + "/dev/jx4-debug";
    cmd_file_ = root_ + "/sys/class/jx4-debug/jx4-debug/cmd";
    std::ofstream(device_.c_str()).flush();
    ZlinkToolSettings& s = zlink_tool_settings();
    s.debug_device = device_;
    s.debug_cmd_file = cmd_file_;
    s.wait_limit_ms = wait_limit_ms;
  }
  ~DeviceRoot() {
    ZlinkToolSettings& s = zlink_tool_settings();
    s.debug_device.clear();
    s.debug_cmd_file.clear();
    s.wait_limit_ms = 10000;
    if (!root_.empty()) {
      std::string cmd = "rm -rf " + Quoted(root_);
      if (system(cmd.c_str())) {
      }
    }
  }
  bool ok() const { return !root_.empty(); }
  const std::string& root() const { return root_; }
  const std::string& device() const { return device_; }
  std::string CommandFileText() const {
    std::ifstream f(cmd_file_.c_str());
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

 private:
  std::string root_, device_, cmd_file_;
};

// The companion's record of the one buffer of this capacity (the last one
// when several), or a record with handle 0.
inline zlinkcomp::BufferStats BufferOf(zlinkcomp::ScopedCompanion& svc, uint32_t capacity) {
  zlinkcomp::BufferStats found;
  for (const auto& b : svc->Buffers())
    if (b.capacity == capacity) found = b;
  return found;
}

inline std::string Hex(const unsigned char* d, size_t n) {
  static const char* k = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += k[d[i] >> 4];
    s += k[d[i] & 15];
  }
  return s;
}

// SHA-256 of `chunks` chunks of `chunk` bytes, chunk i filled with fill(i).
inline std::string StreamSha(long long chunks, int chunk, const std::function<unsigned char(long long)>& fill) {
  std::string buf(chunk, '\0');
  sha256_context ctx;
  sha256_starts(&ctx);
  for (long long i = 0; i < chunks; i++) {
    buf.assign(chunk, static_cast<char>(fill(i)));
    sha256_update(&ctx, reinterpret_cast<const unsigned char*>(buf.data()), chunk);
  }
  unsigned char d[32];
  sha256_finish(&ctx, d);
  return Hex(d, 32);
}

// First word of coreutils' sha256sum of a file.
inline std::string Sha256sumOf(const std::string& path) {
  std::string cmd = "sha256sum < " + Quoted(path);
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "";
  char line[128] = {0};
  if (!fgets(line, sizeof(line), p)) line[0] = 0;
  pclose(p);
  std::string s(line);
  return s.substr(0, s.find(' '));
}

inline size_t CountOf(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
  return n;
}

inline bool Has(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }

// Runs a test with arguments; returns its result and leaves its output in *out.
inline bool RunWith(const std::function<bool()>& test, std::string* out) {
  testing::internal::CaptureStdout();
  bool r = test();
  fflush(stdout);
  *out = testing::internal::GetCapturedStdout();
  return r;
}
