/*
 * Measures how far apart two floats are in representable steps, makes repeatable random input and
 * supplies the main function of the test programs. UlpNear turns the distance into a gtest result,
 * and main registers an environment whose SetUp calls JwInit before the first test runs.
 */
#include "testkit.h"

#include <limits>

#include "JwInit.h"

namespace testkit {

int64_t UlpDistance(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return (std::isnan(a) && std::isnan(b)) ? 0 : std::numeric_limits<int64_t>::max();
  if (a == b) return 0;
  // Negative floats count downwards from zero: -0 has the bits of INT32_MIN and maps to 0, the
  // next float below it maps to -1. The 64-bit result keeps the later subtraction from
  // overflowing.
  auto ordered = [](float f) {
    int32_t i;
    std::memcpy(&i, &f, 4);
    // Map the sign-magnitude encoding onto a monotonic integer line.
    return i < 0 ? static_cast<int64_t>(std::numeric_limits<int32_t>::min()) - i : static_cast<int64_t>(i);
  };
  int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

::testing::AssertionResult UlpNear(const char* ea, const char* eb, const char*, float a, float b, int64_t maxUlp) {
  int64_t d = UlpDistance(a, b);
  if (d <= maxUlp) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << ea << " = " << a << " and " << eb << " = " << b << " are " << d
                                       << " ulp apart (allowed " << maxUlp << ")";
}

std::vector<float> RandomFloats(size_t n, uint32_t seed, float lo, float hi) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(lo, hi);
  std::vector<float> v(n);
  for (auto& x : v) x = dist(rng);
  return v;
}

}  // namespace testkit

// Library-wide set-up that every test program shares.
namespace {
class VoiceLibraryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { JwInit(); }
};
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new VoiceLibraryEnvironment);
  return RUN_ALL_TESTS();
}
