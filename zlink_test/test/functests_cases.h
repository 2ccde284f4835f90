// Shared by the link test suites: run one functional test against the
// companion with a fault switch set, its output captured.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "ZlinkFuncTests.h"
#include "zlinkcomp/ScopedCompanion.h"

struct FaultCase {
  const char* name;
  ZlinkFuncTest test;
  const char* banner;  // the banner's name
  const char* faults;  // the switch that must break it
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

// Passes with no switch set, fails with the case's switch, closes what it
// opened either way.
inline void PassThenFail(const FaultCase& c) {
  zlinkcomp::ScopedCompanion svc;
  ASSERT_TRUE(svc.ok());
  std::string out;
  EXPECT_TRUE(RunCaptured(c.test, &out)) << out;
  EXPECT_TRUE(EndsWith(out, Banner(c.banner, true))) << out;
  EXPECT_EQ(0, SessionsLeft(svc));
  ASSERT_TRUE(svc->SetFaults(c.faults));
  EXPECT_FALSE(RunCaptured(c.test, &out)) << out;
  EXPECT_TRUE(EndsWith(out, Banner(c.banner, false))) << out;
  ASSERT_TRUE(svc->SetFaults("none"));
  EXPECT_EQ(0, SessionsLeft(svc));
}
