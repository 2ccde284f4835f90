// A companion test service for one test: listens on a socket in a fresh
// temporary directory, points the HAL stand-in's link client at it, and on
// destruction stops, restores the client's defaults and removes the directory.
// Link with zlinkcomp and qvd_q5mhal.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "q5mhal/q5m_standin_zlink.h"
#include "zlinkcomp/Companion.h"

namespace zlinkcomp {

class ScopedCompanion {
 public:
  // faults: the text form of the switches to start with ("" none).
  explicit ScopedCompanion(const std::string& faults = "", int reply_timeout_ms = 5000) {
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zlinkcomp.XXXXXX";
    if (!mkdtemp(&tmpl[0])) return;
    dir_ = tmpl;
    path_ = dir_ + "/link.sock";
    Faults f;
    if (!ParseFaults(faults, &f, nullptr) || !companion_.Start(path_, f)) return;
    q5m_standin_zlink_set_socket_path(path_.c_str());
    q5m_standin_zlink_set_reply_timeout_ms(reply_timeout_ms);
    ok_ = true;
  }
  ~ScopedCompanion() {
    companion_.Stop();
    q5m_standin_zlink_set_socket_path(nullptr);
    q5m_standin_zlink_set_reply_timeout_ms(0);
    q5m_standin_zlink_set_delete_wait_ms(0);
    if (!dir_.empty()) rmdir(dir_.c_str());
  }
  ScopedCompanion(const ScopedCompanion&) = delete;
  ScopedCompanion& operator=(const ScopedCompanion&) = delete;

  bool ok() const { return ok_; }
  Companion& companion() { return companion_; }
  Companion* operator->() { return &companion_; }
  const std::string& socket_path() const { return path_; }

 private:
  std::string dir_, path_;
  Companion companion_;
  bool ok_ = false;
};

}  // namespace zlinkcomp
