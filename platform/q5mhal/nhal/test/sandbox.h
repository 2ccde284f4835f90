// A temporary sandbox root for one test; the stand-in is reset to defaults.
#ifndef Q5MHAL_TEST_SANDBOX_H
#define Q5MHAL_TEST_SANDBOX_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "q5mhal/q5m_hal.h"
#include "q5mhal/q5m_standin.h"

class Sandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/q5mhal_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    ASSERT_EQ(q5m_standin_set_root(root_.c_str()), 0);
    q5m_standin_set_journal_file("");
    q5m_standin_reset();
  }
  void TearDown() override {
    q5m_standin_reset();
    std::string cmd = "rm -rf '" + root_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  std::string root_;
};

#endif
