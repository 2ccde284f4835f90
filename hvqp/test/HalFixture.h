// Fixture for a module's tests against the stand-in HAL: the library's
// sandbox is the test process's root, the stand-in starts from its defaults
// with an empty journal, and the console runs on the virtual clock (its
// one-second waits take no real time).
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "HvqpOs.h"
#include "TestRoot.h"
#include "q5mhal/q5m_standin.h"

namespace hvqp_test {

class HalTest : public ::testing::Test {
protected:
    void SetUp() override {
        hvqp::os::UseVirtualClock(true);
        ASSERT_EQ(q5m_standin_set_root(TestRootPath().c_str()), 0);
        q5m_standin_set_journal_file("");
        q5m_standin_reset();
    }
    void TearDown() override { q5m_standin_reset(); }
    // Where the library keeps a path it is given.
    static std::string Sandboxed(const char* path) { return TestRootPath() + path; }
};

}  // namespace hvqp_test
