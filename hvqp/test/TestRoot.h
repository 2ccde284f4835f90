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
    testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
