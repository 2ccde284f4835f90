/*
 * Checks the fade tables and the table-driven logistic function against their formulas in double
 * precision. Fading and rising tables are looked up by length and must be exact complements, and
 * the generator is also run on small local buffers to see what it writes. For Smf, InitMyMath runs
 * before the first evaluation, then grid points, interpolated points and the saturated ends are
 * checked.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "SmoothTables.h"
#include "testkit.h"

namespace {

const int kLengths[] = {160, 320, 441, 448, 480, 882, 960, 1764, 1920};

TEST(SmoothTables, FadingAndRisingTablesEqualTheRaisedCosine) {
  for (int N : kLengths) {
    SCOPED_TRACE(N);
    const float* fading = GetFadingTable(N);
    const float* rising = GetRisingTable(N);
    ASSERT_NE(fading, nullptr);
    ASSERT_NE(rising, nullptr);
    EXPECT_EQ(fading[0], 1.0f);
    EXPECT_EQ(rising[0], 0.0f);
    for (int k = 0; k < N; ++k) {
      // For N = 160 and k = 80 the cosine is zero and the value is 0.5. An odd N such as 441 has
      // no sample at that midpoint.
      const double ref = 0.5 + 0.5 * std::cos(k * M_PI / N);
      EXPECT_NEAR(fading[k], ref, 2e-7) << k;
      EXPECT_EQ(fading[k] + rising[k], 1.0f) << k;
    }
    // The upper half mirrors the complements of the lower half exactly.
    for (int n = 1; n < (N + 1) / 2; ++n) {
      // This follows from cos(pi - x) = -cos(x). The loop stops short of N / 2 for even N, where
      // an entry would be compared with itself.
      EXPECT_EQ(fading[N - n], 1.0f - fading[n]);
      EXPECT_EQ(rising[N - n], fading[n]);
    }
  }
}

TEST(SmoothTables, LookupByLengthAndEdgeValues) {
  EXPECT_EQ(GetFadingTable(480), GetFadingTable(480));
  EXPECT_NE(GetFadingTable(480), GetRisingTable(480));
  EXPECT_EQ(GetFadingTable(512), nullptr);
  EXPECT_EQ(GetRisingTable(0), nullptr);
  const float* f160 = GetFadingTable(160);
  EXPECT_EQ(f160[80], 0.5f);
  EXPECT_NEAR(f160[159], 0.0000964, 1e-7);
  const float* f441 = GetFadingTable(441);
  EXPECT_NEAR(f441[220], 0.50178, 1e-5);
  EXPECT_NEAR(f441[221], 0.49822, 1e-5);
  for (int k = 0; k < 441; ++k) EXPECT_NE(f441[k], 0.5f) << k;
}

TEST(SmoothTables, GenerateFillsOnlyTheGivenTables) {
  // Nine entries for a length of 8 leave index 8 as a guard against writing one too far.
  std::vector<float> rising(9, -1.0f), fading(9, -1.0f);
  GenerateSmoothTable(nullptr, rising.data(), 8);
  EXPECT_EQ(rising[0], 0.0f);
  EXPECT_EQ(rising[4], 0.5f);
  EXPECT_NEAR(rising[2], 0.5 - 0.5 * std::cos(2 * M_PI / 8), 2e-7);
  EXPECT_EQ(rising[8], -1.0f);  // nothing at index N
  GenerateSmoothTable(fading.data(), nullptr, 0);
  GenerateSmoothTable(nullptr, nullptr, 8);
  EXPECT_EQ(fading[0], -1.0f);
  GenerateSmoothTable(fading.data(), nullptr, 1);
  EXPECT_EQ(fading[0], 1.0f);
  EXPECT_EQ(fading[1], -1.0f);
  InitSmoothingTable();  // a second fill changes nothing
  EXPECT_EQ(GetFadingTable(160)[80], 0.5f);
}

TEST(Sigmoid, TableInterpolatesTheLogistic) {
  InitMyMath();
  InitMyMath();
  EXPECT_EQ(Smf(0.0f), 0.5f);
  EXPECT_NEAR(Smf(1.0f), 0.7310586f, 1e-7);
  EXPECT_EQ(Smf(-1.0f), 1.0f - Smf(1.0f));
  // 0.005 lies halfway between grid points 0 and 0.01, so the result is the average of 0.5 and
  // about 0.5025.
  EXPECT_NEAR(Smf(0.005f), 0.50125f, 1e-6);
  EXPECT_NEAR(Smf(9.999f), 0.9999545f, 1e-7);
  // From 10 on the result is exactly 1, although the logistic itself is still slightly below it.
  EXPECT_EQ(Smf(10.0f), 1.0f);
  EXPECT_EQ(Smf(1e30f), 1.0f);
  EXPECT_EQ(Smf(-10.0f), 0.0f);
  EXPECT_NEAR(Smf(-9.99f), 0.0000459f, 1e-8);
  EXPECT_EQ(Smf(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_EQ(Smf(-std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_EQ(Smf(-0.0f), 0.5f);
  EXPECT_LE(Smf(std::nextafter(10.0f, 0.0f)), 1.0f);
  // Grid points are the logistic itself; between them linear interpolation
  // stays within the curvature bound of 0.01 steps.
  for (int i = -1000; i < 1000; ++i) {
    // The 0.0037 offset keeps x between grid points, and x runs from -9.9963 to 9.9937, inside the
    // range that does not saturate.
    const float x = static_cast<float>(i) * 0.01f + 0.0037f;
    const double ref = 1.0 / (1.0 + std::exp(-double(x)));
    EXPECT_NEAR(Smf(x), ref, 2e-6) << x;
    EXPECT_GE(Smf(x), 0.0f);
    EXPECT_LE(Smf(x), 1.0f);
  }
}

}  // namespace
