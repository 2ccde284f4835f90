/*
 * Pins down the numeric edge rules of the qvd helpers: scale multipliers, maximum and minimum with
 * NaN, float-to-integer clamping, saturation, wrapping and range overlap. The tests share only the
 * two constants below and can run in any order. Expected values are literals or come from the
 * standard library, so no helper is checked against itself.
 */
#include <cmath>
#include <limits>

#include "QvdIppRules.h"
#include "testkit.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(ScaleMultiplier, IsTheExactPowerOfTwo) {
  // These bounds span the powers of two a float can hold: 2^127 is the largest and 2^-149 the
  // smallest subnormal. One step past the top must give infinity, as checked below.
  for (int sf = -127; sf <= 149; ++sf) {
    // ldexp in double is exact; its conversion to float is exact wherever the
    // power of two is representable (normal or subnormal).
    float expected = static_cast<float>(std::ldexp(1.0, -sf));
    EXPECT_TRUE(testkit::SameFloat(qvd::ScaleMultiplier(sf), expected)) << sf;
  }
  EXPECT_EQ(qvd::ScaleMultiplier(0), 1.0f);
  EXPECT_EQ(qvd::ScaleMultiplier(15), 1.0f / 32768.0f);
  EXPECT_EQ(qvd::ScaleMultiplier(-15), 32768.0f);
  EXPECT_EQ(qvd::ScaleMultiplier(40), std::ldexp(1.0f, -40));
  EXPECT_EQ(qvd::ScaleMultiplier(-128), kInf);
  EXPECT_EQ(qvd::ScaleMultiplier(200), 0.0f);
  // Negating INT_MIN overflows int, so this scale cannot be handled by computing -sf.
  EXPECT_EQ(qvd::ScaleMultiplier(std::numeric_limits<int>::min()), kInf);
}

TEST(ScaleMultiplier, BuildsLargeScalesInStepsOf30) {
  // 2^-40 built as 2^-30 then 2^-10 equals the single power.
  EXPECT_EQ(qvd::ScaleMultiplier(40), (1.0f / 1073741824.0f) / 1024.0f);
  // 2^-140 is subnormal: 2^-120 then 2^-20 rounds the same as the exact value.
  EXPECT_EQ(qvd::ScaleMultiplier(140), static_cast<float>(std::ldexp(1.0, -140)));
}

TEST(MaxMinNum, NaNYieldsTheOtherOperand) {
  EXPECT_EQ(qvd::MaxNum(kNaN, 3.0f), 3.0f);
  EXPECT_EQ(qvd::MaxNum(3.0f, kNaN), 3.0f);
  EXPECT_EQ(qvd::MinNum(kNaN, -3.0f), -3.0f);
  EXPECT_EQ(qvd::MinNum(-3.0f, kNaN), -3.0f);
  EXPECT_TRUE(std::isnan(qvd::MaxNum(kNaN, kNaN)));
  EXPECT_EQ(qvd::MaxNum(1.0f, 2.0f), 2.0f);
  EXPECT_EQ(qvd::MinNum(1.0f, 2.0f), 1.0f);
}

TEST(ClampTruncate, SixteenBitTable) {
  struct Case {
    float in;
    Ipp16s out;
  } cases[] = {{32767.9f, 32767}, {40000.0f, 32767}, {-32768.9f, -32768}, {1.7f, 1},        {-1.7f, -1},
               {0.6f, 0},         {kNaN, 32767},     {kInf, 32767},       {-kInf, -32768}, {-0.0f, 0},
               {-40000.0f, -32768}};
  for (const auto& c : cases) EXPECT_EQ(qvd::ClampTrunc16s(c.in), c.out) << c.in;
}

// 2147483520 is 2^31 - 128, the largest float below 2^31. Clamping to it keeps the conversion to a
// 32-bit integer in range, and NaN lands on this upper bound too.
TEST(ClampTruncate, ThirtyTwoBitTable) {
  struct Case {
    float in;
    Ipp32s out;
  } cases[] = {{3.0e9f, 2147483520}, {kNaN, 2147483520},   {kInf, 2147483520}, {-3.0e9f, INT32_MIN},
               {-kInf, INT32_MIN},   {2147483520.0f, 2147483520}, {-1.9f, -1}, {123456.7f, 123456}};
  for (const auto& c : cases) EXPECT_EQ(qvd::ClampTrunc32s(c.in), c.out) << c.in;
}

TEST(IntegerRules, SaturationAndWrap) {
  EXPECT_EQ(qvd::Sat16s(40000), 32767);
  EXPECT_EQ(qvd::Sat16s(-40000), -32768);
  EXPECT_EQ(qvd::Sat16s(-5), -5);
  EXPECT_EQ(qvd::Sat32s(int64_t{INT32_MAX} + 1), INT32_MAX);
  EXPECT_EQ(qvd::Sat32s(int64_t{INT32_MIN} * 2), INT32_MIN);
  EXPECT_EQ(qvd::Sat32s(-7), -7);
  EXPECT_EQ(qvd::Wrap32s(int64_t{INT32_MAX} + 1), INT32_MIN);
  EXPECT_EQ(qvd::Wrap32s(int64_t{INT32_MIN} - 1), INT32_MAX);
}

TEST(Overlap, RangesOfElements) {
  // Counts are elements, not bytes: five elements from 0 and five from 4 share index 4, while
  // ranges from 0 and 5 only touch.
  float buf[10] = {};
  EXPECT_TRUE(qvd::RangesOverlap(buf, buf + 4, 5));
  EXPECT_FALSE(qvd::RangesOverlap(buf, buf + 5, 5));
  EXPECT_TRUE(qvd::RangesOverlap(buf + 4, buf, 5));
  EXPECT_FALSE(qvd::RangesOverlap(buf + 5, buf, 5));
}

}  // namespace
