/*
 * Compares the scalar, two-wide, four-wide and grouped square root routines with std::sqrt over
 * one shared sweep of inputs. Matches go through testkit::SameFloat, so NaN results can be
 * compared too, and a few known roots are checked without std::sqrt.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "ARM_Sqrt.h"
#include "testkit.h"

namespace {

std::vector<float> SqrtSweep() {
  const float inf = std::numeric_limits<float>::infinity();
  // The order matters to BlockFormsEqualStdSqrt: its two-wide call checks -0 at index 1, and its
  // four-wide call reads indexes 4 to 7: inf, NaN and two denormals.
  std::vector<float> v = {0.0f, -0.0f, -1.0f, -inf, inf, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::denorm_min(), 1e-40f, std::numeric_limits<float>::min(),
                          std::numeric_limits<float>::max(), 2.0f, 4.0f};
  for (float x = 1e-30f; x < 1e30f; x *= 1.37f) v.push_back(x);
  auto r = testkit::RandomFloats(1000, 7, 0.0f, 1000.0f);
  v.insert(v.end(), r.begin(), r.end());
  while (v.size() % 4) v.push_back(9.0f);
  // The size is now a multiple of 4; otherwise size / 4 groups would leave up to three outputs
  // unwritten.
  return v;
}

TEST(SquareRoot, ScalarEqualsStdSqrtOverSweep) {
  for (float x : SqrtSweep()) EXPECT_TRUE(testkit::SameFloat(ARM_Sqrt_32f_asm(x), std::sqrt(x))) << x;
  EXPECT_EQ(ARM_Sqrt_32f_asm(4.0f), 2.0f);
  EXPECT_EQ(ARM_Sqrt_32f_asm(2.0f), 1.41421354f);
  EXPECT_TRUE(std::signbit(ARM_Sqrt_32f_asm(-0.0f)));
  EXPECT_TRUE(std::isnan(ARM_Sqrt_32f_asm(-1.0f)));
}

TEST(SquareRoot, BlockFormsEqualStdSqrt) {
  auto v = SqrtSweep();
  std::vector<float> out(v.size());
  ARM_Sqrt_32fx4n_asm(out.data(), v.data(), static_cast<int>(v.size() / 4));
  for (size_t i = 0; i < v.size(); ++i) EXPECT_TRUE(testkit::SameFloat(out[i], std::sqrt(v[i]))) << v[i];
  float two[2];
  ARM_Sqrt_32fx2_asm(two, v.data());
  EXPECT_TRUE(testkit::SameFloat(two[1], std::sqrt(v[1])));
  float four[4];
  ARM_Sqrt_32fx4_asm(four, v.data() + 4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(testkit::SameFloat(four[i], std::sqrt(v[4 + i])));
}

TEST(SquareRoot, GroupFormTouchesExactlyFourNAndWorksInPlace) {
  float buf[8] = {4, 9, 16, 25, 36, 49, 64, 81};
  // The count is in groups of four, so 1 covers buf[0] to buf[3] and 36 at index 4 must survive.
  ARM_Sqrt_32fx4n_asm(buf, buf, 1);
  EXPECT_EQ(buf[0], 2.0f);
  EXPECT_EQ(buf[3], 5.0f);
  EXPECT_EQ(buf[4], 36.0f);
  ARM_Sqrt_32fx4n_asm(buf, buf, 0);  // nothing to do
  EXPECT_EQ(buf[0], 2.0f);
}

}  // namespace
