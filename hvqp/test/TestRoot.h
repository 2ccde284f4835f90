// Every console test process works under its own temporary root, so the
// report directory is never the machine's own.
#pragma once

#include <string>

namespace hvqp_test {
const std::string& TestRootPath();
// The text a call printed on standard output.
template <class F>
std::string Printed(F&& f);
}  // namespace hvqp_test

#include <gtest/gtest.h>

template <class F>
std::string hvqp_test::Printed(F&& f) {
    // Referencing the root links it in: whatever f runs (a report line) stays
    // under the test's root even in a test that never asked for the path.
    TestRootPath();
    testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
