/*
 * Checks the threshold routines, the thresholded reciprocal and the in-place window functions.
 * Inputs mix random values with NaN, infinities and signed zeros, and lengths vary so that blocks
 * of four and tails are both reached. Clamping and value replacement must agree between the two
 * paths, whereas the reciprocal is approximate in blocks and exact in the tail. Calls with bad
 * arguments must return their status in a fixed order and leave poisoned buffers unchanged.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "QvdIppThreshold.h"
#include "testkit.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

std::vector<float> WithSpecials(int len, uint32_t seed) {
  auto v = testkit::RandomFloats(len, seed, -2.0f, 2.0f);
  const float specials[] = {kNaN, 0.0f, -0.0f, kInf, -kInf, 0.001f, -5.0f};
  // Even positions cycle through the seven special values and odd ones stay random, so a vector
  // needs at least 13 elements to contain the whole set.
  for (int n = 0; n < len; n += 2) v[n] = specials[(n / 2) % 7];
  return v;
}

// A NaN operand loses to a number, so clamping a NaN against a level yields the level.
float RefMaxNum(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::fmax(a, b); }
float RefMinNum(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::fmin(a, b); }

TEST(Threshold, LevelThresholdsAreMaxNumMinNumAtEveryLength) {
  const float lo = -0.5f, hi = 0.75f;
  for (int len : testkit::Lengths()) {
    SCOPED_TRACE(len);
    const auto v = WithSpecials(len, 3 + len);
    std::vector<float> lt(len), gt(len), ltgt(len), ipLt = v, ipGt = v, ipLtgt = v;
    ASSERT_EQ(ARM_qvdThreshold_LT_32f(v.data(), lt.data(), len, lo), ippStsNoErr);
    ASSERT_EQ(ARM_qvdThreshold_GT_32f(v.data(), gt.data(), len, hi), ippStsNoErr);
    ASSERT_EQ(ARM_qvdThreshold_LTGT_32f(v.data(), ltgt.data(), len, lo, hi), ippStsNoErr);
    ASSERT_EQ(ARM_qvdThreshold_LT_32f_I(ipLt.data(), len, lo), ippStsNoErr);
    ASSERT_EQ(ARM_qvdThreshold_GT_32f_I(ipGt.data(), len, hi), ippStsNoErr);
    ASSERT_EQ(ARM_qvdThreshold_LTGT_32f_I(ipLtgt.data(), len, lo, hi), ippStsNoErr);
    for (int n = 0; n < len; ++n) {
      const float x = v[n];
      // Plain equality is enough here because the level is a number and no result can be NaN. It
      // does not tell -0 from +0.
      EXPECT_EQ(lt[n], RefMaxNum(x, lo)) << x;
      EXPECT_EQ(gt[n], RefMinNum(x, hi)) << x;
      // The lower level is applied first, so NaN becomes -0.5 and then passes the upper level
      // unchanged. Applying the upper level first would turn NaN into 0.75.
      EXPECT_EQ(ltgt[n], RefMinNum(RefMaxNum(x, lo), hi)) << x;
      EXPECT_EQ(ipLt[n], lt[n]);
      EXPECT_EQ(ipGt[n], gt[n]);
      EXPECT_EQ(ipLtgt[n], ltgt[n]);
    }
  }
}

TEST(Threshold, LTTurnsZeroNegativeAndNaNIntoTheLevel) {
  float v[4] = {0.0f, -5.0f, kNaN, 0.5f};
  ASSERT_EQ(ARM_qvdThreshold_LT_32f_I(v, 4, 0.001f), ippStsNoErr);
  EXPECT_EQ(v[0], 0.001f);
  EXPECT_EQ(v[1], 0.001f);
  EXPECT_EQ(v[2], 0.001f);
  EXPECT_EQ(v[3], 0.5f);
}

TEST(Threshold, TwoLevelChecksAndEqualLevels) {
  const float v[5] = {-3, 0.5f, 1, 2, kNaN};
  testkit::Poisoned<float> out(5);
  EXPECT_EQ(ARM_qvdThreshold_LTGT_32f(v, out.data(), 5, 2.0f, 1.0f), ippStsThresholdErr);
  EXPECT_EQ(ARM_qvdThreshold_LTValGTVal_32f(v, out.data(), 5, 2.0f, 0, 1.0f, 0), ippStsThresholdErr);
  // This call and the next fix the order of checks: null pointer, then length, then crossed
  // levels.
  EXPECT_EQ(ARM_qvdThreshold_LTGT_32f(nullptr, out.data(), 0, 2.0f, 1.0f), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdThreshold_LTGT_32f(v, out.data(), 0, 2.0f, 1.0f), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdThreshold_LT_32f(v, nullptr, 5, 0), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdThreshold_GT_32f(v, out.data(), -1, 0), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdThreshold_LT_32f_I(nullptr, 5, 0), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdThreshold_GT_32f_I(out.data(), 0, 0), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdThreshold_LTGT_32f_I(out.data(), 5, 2.0f, 1.0f), ippStsThresholdErr);
  EXPECT_EQ(ARM_qvdThreshold_LTValGTVal_32f_I(out.data(), 0, 2.0f, 0, 1.0f, 0), ippStsSizeErr);
  EXPECT_TRUE(out.Untouched());
  float eq[5];
  // Equal levels are allowed, and everything collapses to that level, including the NaN.
  ASSERT_EQ(ARM_qvdThreshold_LTGT_32f(v, eq, 5, 1.5f, 1.5f), ippStsNoErr);
  for (float x : eq) EXPECT_EQ(x, 1.5f);
}

TEST(Threshold, ValueReplacementTestsTheIncomingValueAtEveryPosition) {
  // Levels 0 and 1, ValueLT 5, ValueGT -5: a replacement is never tested again.
  for (int len : testkit::Lengths()) {
    SCOPED_TRACE(len);
    std::vector<float> v(len);
    const float pattern[] = {-1, 2, 0.5f, kNaN, 0, 1, -kInf, kInf};
    // A step of 5 shares no factor with 8, so eight consecutive positions meet the whole pattern,
    // and adding len shifts which value lands in which lane or in the tail.
    for (int n = 0; n < len; ++n) v[n] = pattern[(n * 5 + len) % 8];
    std::vector<float> out(len), ip = v;
    ASSERT_EQ(ARM_qvdThreshold_LTValGTVal_32f(v.data(), out.data(), len, 0.0f, 5.0f, 1.0f, -5.0f), ippStsNoErr);
    ASSERT_EQ(ARM_qvdThreshold_LTValGTVal_32f_I(ip.data(), len, 0.0f, 5.0f, 1.0f, -5.0f), ippStsNoErr);
    for (int n = 0; n < len; ++n) {
      const float x = v[n];
      // Both comparisons are strict, so 0 and 1 pass unchanged, and NaN fails both and also
      // passes. For -1 the answer is 5; testing that 5 against the upper level would wrongly turn
      // it into -5.
      const float ref = x < 0 ? 5.0f : x > 1 ? -5.0f : x;
      EXPECT_TRUE(testkit::SameFloat(out[n], ref)) << x << " at " << n;
      EXPECT_TRUE(testkit::SameFloat(ip[n], ref)) << x << " at " << n;
    }
  }
}

TEST(Threshold, InverseWithAPositiveLevelFloorsTheMagnitude) {
  // Same element at every position, so block and tail paths both meet it.
  struct Case {
    float x, expected;
  };
  // Magnitudes below 0.5 are raised to 0.5 with their sign kept, so -0.25 gives 1 / -0.5 = -2.
  // Negative zero is the exception and gives +2.
  const Case cases[] = {{0.25f, 2.0f}, {-0.25f, -2.0f}, {0.0f, 2.0f}, {-0.0f, 2.0f}, {4.0f, 0.25f},
                        {0.5f, 2.0f},  {-0.5f, -2.0f},  {-4.0f, -0.25f}, {kInf, 0.0f}, {-kInf, -0.0f}};
  for (const Case& c : cases) {
    // Length 3 is tail only, 4 is one whole block, and 9 has two blocks and a tail.
    for (int len : {3, 4, 9}) {
      std::vector<float> v(len, c.x), out(len);
      ASSERT_EQ(ARM_qvdThreshold_LTInv_32f(v.data(), out.data(), len, 0.5f), ippStsNoErr);
      for (float y : out) EXPECT_TRUE(testkit::SameFloat(y, c.expected)) << c.x << " -> " << y;
    }
  }
  float nan[5] = {kNaN, kNaN, kNaN, kNaN, kNaN};
  ASSERT_EQ(ARM_qvdThreshold_LTInv_32f_I(nan, 5, 0.5f), ippStsNoErr);
  for (float y : nan) EXPECT_TRUE(std::isnan(y));
}

TEST(Threshold, InverseBlocksAreNearAndTailsExact) {
  for (int len : testkit::Lengths()) {
    auto v = testkit::RandomFloats(len, 9 + len, -100.0f, 100.0f);
    std::vector<float> out(len);
    // The checks below use 1 / v, which is right only while the magnitude of v is at least 1e-3. A
    // smaller draw would be floored and give plus or minus 1000.
    ASSERT_EQ(ARM_qvdThreshold_LTInv_32f(v.data(), out.data(), len, 1e-3f), ippStsNoErr);
    const int whole = len - len % 4;
    for (int n = 0; n < len; ++n) {
      if (n >= whole)
        EXPECT_TRUE(testkit::SameFloat(out[n], 1.0f / v[n])) << n;
      else
        EXPECT_PRED_FORMAT3(testkit::UlpNear, out[n], 1.0f / v[n], 4);
    }
  }
}

TEST(Threshold, InverseWithZeroLevelMarksZeros) {
  float v[3] = {1, 0, 2}, out[3];
  // This status does not stop the work: the results are still written, with infinity in place of
  // the zero's reciprocal.
  EXPECT_EQ(ARM_qvdThreshold_LTInv_32f(v, out, 3, 0.0f), ippStsInvZero);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], kInf);
  EXPECT_EQ(out[2], 0.5f);
  float block[8] = {-0.0f, 4, -2, 0.0f, 8, 8, 8, 8};
  EXPECT_EQ(ARM_qvdThreshold_LTInv_32f_I(block, 8, 0.0f), ippStsInvZero);
  EXPECT_EQ(block[0], kInf);  // either sign of zero gives plus infinity
  EXPECT_EQ(block[3], kInf);
  EXPECT_PRED_FORMAT3(testkit::UlpNear, block[1], 0.25f, 4);
  EXPECT_PRED_FORMAT3(testkit::UlpNear, block[2], -0.5f, 4);
  // A denormal divisor in a block counts as zero for the vector unit's
  // refinement, so its reciprocal is an infinity of its own sign.
  float tiny[4] = {1e-40f, -1e-40f, 2, 4};
  // The status stays ippStsNoErr because a denormal is not an exact zero, even though its
  // reciprocal comes out infinite.
  EXPECT_EQ(ARM_qvdThreshold_LTInv_32f_I(tiny, 4, 0.0f), ippStsNoErr);
  EXPECT_EQ(tiny[0], kInf);
  EXPECT_EQ(tiny[1], -kInf);
  float none[5] = {1, 2, 4, -8, 16};
  EXPECT_EQ(ARM_qvdThreshold_LTInv_32f_I(none, 5, 0.0f), ippStsNoErr);
  EXPECT_EQ(none[4], 0.0625f);
}

TEST(Threshold, InverseChecksInOrder) {
  float v[4] = {1, 2, 3, 4};
  testkit::Poisoned<float> out(4);
  EXPECT_EQ(ARM_qvdThreshold_LTInv_32f(v, out.data(), 4, -1.0f), ippStsThreshNegLevelErr);
  EXPECT_EQ(ARM_qvdThreshold_LTInv_32f(v, out.data(), 0, -1.0f), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdThreshold_LTInv_32f(nullptr, out.data(), 0, -1.0f), ippStsNullPtrErr);
  // Even a tiny negative level is refused; only the sign matters.
  EXPECT_EQ(ARM_qvdThreshold_LTInv_32f_I(out.data(), 4, -1e-30f), ippStsThreshNegLevelErr);
  EXPECT_TRUE(out.Untouched());
}

// Closed forms in double with n pi / (Len - 1).
double ClosedForm(int kind, int n, int len) {
  // Valid for the rising half of a window and len of at least 2. Case 0 would climb past 1 beyond
  // the centre, so callers mirror the index first.
  const double x = n * M_PI / (len - 1);
  const double s2 = std::sin(x) * std::sin(x);
  const double c = std::cos(M_PI / (len - 1));
  switch (kind) {
    case 0: return 2.0 * n / (len - 1);
    case 1: return s2;
    case 2: return 0.08 + 0.92 * s2;
    // At n = 1 the factor 1 - s2 equals c * c, so the weight there is zero. For len = 3, c would
    // be cos(pi / 2), and the division breaks down.
    default: return s2 - s2 * (1.0 - s2) / (c * c);
  }
}

TEST(Window, WindowsMatchTheirClosedForms) {
  // The order of this table must match the case numbers in ClosedForm.
  IppStatus (*const members[4])(Ipp32f*, int) = {ARM_qvdWinBartlett_32f_I, ARM_qvdWinHann_32f_I,
                                                 ARM_qvdWinHamming_32f_I, ARM_qvdWinBlackmanOpt_32f_I};
  for (int kind = 0; kind < 4; ++kind) {
    for (int len : {3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 257, 512}) {
      if (kind == 3 && len < 4) continue;
      SCOPED_TRACE(::testing::Message() << "window " << kind << " length " << len);
      auto v = testkit::RandomFloats(len, 100 + len, 0.5f, 2.0f);
      auto w = v;
      ASSERT_EQ(members[kind](w.data(), len), ippStsNoErr);
      for (int n = 0; n < len; ++n) {
        // The index is folded onto the first half: for length 5, n = 3 uses k = 1. The exact
        // centre of an odd length bypasses the formula and has weight 1.
        const int k = n < len / 2 ? n : len - 1 - n;
        const double weight = (len % 2 == 1 && n == len / 2) ? 1.0 : ClosedForm(kind, k, len);
        EXPECT_NEAR(w[n], v[n] * weight, 2e-6 * std::fabs(v[n]) + 1e-7) << n;
      }
    }
  }
}

TEST(Window, FivePointValues) {
  float b[5] = {1, 1, 1, 1, 1}, h[5] = {1, 1, 1, 1, 1}, m[5] = {1, 1, 1, 1, 1};
  ASSERT_EQ(ARM_qvdWinBartlett_32f_I(b, 5), ippStsNoErr);
  ASSERT_EQ(ARM_qvdWinHann_32f_I(h, 5), ippStsNoErr);
  ASSERT_EQ(ARM_qvdWinHamming_32f_I(m, 5), ippStsNoErr);
  // With inputs of 1 the outputs are the weights themselves. The second Hamming value is 0.08 +
  // 0.92 * 0.5 = 0.54.
  const float eb[5] = {0, 0.5f, 1, 0.5f, 0}, eh[5] = {0, 0.5f, 1, 0.5f, 0}, em[5] = {0.08f, 0.54f, 1, 0.54f, 0.08f};
  for (int n = 0; n < 5; ++n) {
    EXPECT_PRED_FORMAT3(testkit::UlpNear, b[n], eb[n], 1);
    EXPECT_NEAR(h[n], eh[n], 1e-7);
    EXPECT_PRED_FORMAT3(testkit::UlpNear, m[n], em[n], 2);
  }
}

TEST(Window, ShortLengthsAndNullAreRefused) {
  testkit::Poisoned<float> buf(4);
  EXPECT_EQ(ARM_qvdWinHann_32f_I(buf.data(), 2), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdWinBartlett_32f_I(buf.data(), 2), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdWinHamming_32f_I(buf.data(), 0), ippStsSizeErr);
  // This window needs at least 4 points, one more than the other three. The null call after it is
  // also too short, yet must report the pointer.
  EXPECT_EQ(ARM_qvdWinBlackmanOpt_32f_I(buf.data(), 3), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdWinBlackmanOpt_32f_I(nullptr, 2), ippStsNullPtrErr);
  EXPECT_TRUE(buf.Untouched());
}

}  // namespace
