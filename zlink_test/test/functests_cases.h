// Shared by the link test suites: run one functional test against the
// companion (a process of its own) with a fault switch set, its output
// captured.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "ZlinkFuncTests.h"
#include "zlinkcomp/ScopedCompanion.h"
#ifdef ZLINKCOMP_DAEMON_BIN  // the suites built beside the daemon
#include "companion_process.h"
#endif

struct FaultCase {
  const char* name;
  ZlinkFuncTest test;
  const char* banner;  // the banner's name
  const char* faults;  // the switch that must break it
  const char* line = nullptr;  // the test's line for the refusal, when checked
  bool fail_only = false;      // its passing run is a long one, run elsewhere
};

inline std::ostream& operator<<(std::ostream& os, const FaultCase& c) { return os << c.name << "/" << c.faults; }

// Runs the test; returns its result and leaves its output in *out.
inline bool RunCaptured(ZlinkFuncTest test, std::string* out) {
  testing::internal::CaptureStdout();
  bool r = test();
  fflush(stdout);
  *out = testing::internal::GetCapturedStdout();
  return r;
}

inline std::string Banner(const std::string& name, bool passed) {
  std::string stars(46, '*');
  return "\n" + stars + "\n" + name + (passed ? " Passed.\n" : " Failed.\n") + stars + "\n\n";
}

inline bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The companion closes a session once the host's close or connection end
// reaches it; bounded wait for that.
inline int SessionsLeft(zlinkcomp::ScopedCompanion& svc) {
  for (int i = 0; i < 200 && svc->GetStatus().sessions != 0; i++) usleep(10 * 1000);
  return svc->GetStatus().sessions;
}
#ifdef ZLINKCOMP_DAEMON_BIN
inline int SessionsLeft(const CompanionProcess& svc) {
  for (int i = 0; i < 200 && svc.Sessions() != 0; i++) usleep(10 * 1000);
  return svc.Sessions();
}

// One companion daemon serves every row of a test program (process starts
// are costly under the emulator); each row starts with no switch set.
inline CompanionProcess& SharedCompanion() {
  static CompanionProcess svc;
  return svc;
}

// Passes with no switch set, fails with the case's switch (with its line),
// closes what it opened either way.
inline void PassThenFail(const FaultCase& c) {
  CompanionProcess& svc = SharedCompanion();
  ASSERT_TRUE(svc.ok());
  ASSERT_TRUE(svc.SetFaults("none"));
  q5m_standin_zlink_set_socket_path(svc.socket_path().c_str());
  q5m_standin_zlink_set_reply_timeout_ms(5000);
  std::string out;
  if (!c.fail_only) {
    EXPECT_TRUE(RunCaptured(c.test, &out)) << out;
    EXPECT_TRUE(EndsWith(out, Banner(c.banner, true))) << out;
    EXPECT_EQ(0, SessionsLeft(svc));
  }
  ASSERT_TRUE(svc.SetFaults(c.faults));
  EXPECT_FALSE(RunCaptured(c.test, &out)) << out.substr(0, 4000);
  EXPECT_NE(std::string::npos, out.find(Banner(c.banner, false))) << out.substr(0, 4000);
  if (c.line) {
    EXPECT_NE(std::string::npos, out.find(c.line)) << out.substr(0, 4000);
  }
  ASSERT_TRUE(svc.SetFaults("none"));
  EXPECT_EQ(0, SessionsLeft(svc));
}
#endif
