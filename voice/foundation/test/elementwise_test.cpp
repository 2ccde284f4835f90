/*
 * Checks array math functions that work on groups of four floats and finish the leftover elements
 * one by one. A table pairs the out-of-place and in-place form of a function with two oracles, a
 * lane routine for the groups and a scalar one for the tail. Shared tests walk that table over the
 * testkit lengths and over bad arguments. Atan2 and Pow take two inputs and stay outside the
 * table.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "QvdIpp.h"
#include "myMath.h"
#include "testkit.h"

namespace {

typedef IppStatus (*OutFn)(const Ipp32f*, Ipp32f*, int);
typedef IppStatus (*InFn)(Ipp32f*, int);
// The count is in groups of four: n = 2 covers eight floats.
typedef void (*LaneFn)(const float*, float*, int);
typedef float (*ScalarFn)(float);

float LibSin(float x) { return sinf(x); }
float LibCos(float x) { return cosf(x); }
float LibTan(float x) { return tanf(x); }
float LibAtan(float x) { return atanf(x); }
float LibExp(float x) { return expf(x); }
float LibLog2(float x) { return log2f(x); }
float LibLog(float x) { return logf(x); }
float LibLog10(float x) { return log10f(x); }
// Both square-root oracles use std::sqrt, so a block element and a tail element must give the same
// result for the same input.
void SqrtLanes(const float* s, float* d, int n) {
  for (int i = 0; i < 4 * n; ++i) d[i] = std::sqrt(s[i]);
}
float LibSqrt(float x) { return std::sqrt(x); }

struct Member {
  const char* name;
  OutFn out;
  InFn in;
  LaneFn lanes;    // oracle of the block elements
  ScalarFn tail;   // oracle of the remaining elements
  // Range of the random inputs; it keeps Tan short of pi/2 on either side of zero and the
  // logarithms above zero.
  float lo, hi;
};

// Pow2 and Pow10 use an ARM scalar routine for the tail, the other rows the C or C++ library.
const Member kMembers[] = {
    {"Sqrt", ARM_qvdSqrt_32f, ARM_qvdSqrt_32f_I, SqrtLanes, LibSqrt, 0.0f, 1000.0f},
    {"Sin", ARM_qvdSin_32f, ARM_qvdSin_32f_I, ARM_vec_sinf, LibSin, -20.0f, 20.0f},
    {"Cos", ARM_qvdCos_32f, ARM_qvdCos_32f_I, ARM_vec_cosf, LibCos, -20.0f, 20.0f},
    {"Tan", ARM_qvdTan_32f, ARM_qvdTan_32f_I, ARM_vec_tanf, LibTan, -1.5f, 1.5f},
    {"Atan", ARM_qvdAtan_32f, ARM_qvdAtan_32f_I, ARM_vec_atanf, LibAtan, -50.0f, 50.0f},
    {"Pow2", ARM_qvdPow2_32f, ARM_qvdPow2_32f_I, ARM_vec_pow2f, ARM_pow2f, -30.0f, 30.0f},
    {"Exp", ARM_qvdExp_32f, ARM_qvdExp_32f_I, ARM_vec_pownf, LibExp, -20.0f, 20.0f},
    {"Pow10", ARM_qvdPow10_32f, ARM_qvdPow10_32f_I, ARM_vec_pow10f, ARM_pow10f, -8.0f, 8.0f},
    {"Log2", ARM_qvdLog2_32f, ARM_qvdLog2_32f_I, ARM_vec_log2f, LibLog2, 1e-3f, 1e4f},
    {"Ln", ARM_qvdLn_32f, ARM_qvdLn_32f_I, ARM_vec_lognf, LibLog, 1e-3f, 1e4f},
    {"Log10", ARM_qvdLog10_32f, ARM_qvdLog10_32f_I, ARM_vec_log10f, LibLog10, 1e-3f, 1e4f},
};

// Block elements equal the lane form, tail elements the scalar oracle, for
// every block/tail split, out of place and in place.
TEST(ElementwiseMath, BlocksFollowLanesAndTailFollowsScalar) {
  for (const Member& m : kMembers) {
    for (int len : testkit::Lengths()) {
      auto x = testkit::RandomFloats(len, 11 + len, m.lo, m.hi);
      // A length of 7 gives one block: elements 0..3 come from the lane routine, 4..6 from the
      // scalar one. Below 4 only the scalar one applies.
      const int blocks = len / 4;
      std::vector<float> want(len);
      if (blocks > 0) m.lanes(x.data(), want.data(), blocks);
      for (int n = 4 * blocks; n < len; ++n) want[n] = m.tail(x[n]);
      std::vector<float> out(len, -7.0f), io = x;
      ASSERT_EQ(m.out(x.data(), out.data(), len), ippStsNoErr) << m.name;
      ASSERT_EQ(m.in(io.data(), len), ippStsNoErr) << m.name;
      for (int n = 0; n < len; ++n) {
        EXPECT_TRUE(testkit::SameFloat(out[n], want[n])) << m.name << " len " << len << " n " << n;
        EXPECT_TRUE(testkit::SameFloat(io[n], want[n])) << m.name << " in place, len " << len << " n " << n;
      }
    }
  }
}

TEST(ElementwiseMath, ChecksPointersThenLength) {
  for (const Member& m : kMembers) {
    testkit::Poisoned<float> dst(4);
    float src[4] = {1, 2, 3, 4};
    // Both the pointer and the length are wrong here, and the pointer error has to win over the
    // size error.
    EXPECT_EQ(m.out(nullptr, dst.data(), 0), ippStsNullPtrErr) << m.name;
    EXPECT_EQ(m.out(src, nullptr, 4), ippStsNullPtrErr) << m.name;
    EXPECT_EQ(m.in(nullptr, -1), ippStsNullPtrErr) << m.name;
    EXPECT_EQ(m.out(src, dst.data(), 0), ippStsSizeErr) << m.name;
    EXPECT_EQ(m.in(dst.data(), 0), ippStsSizeErr) << m.name;
    EXPECT_TRUE(dst.Untouched()) << m.name;
  }
  testkit::Poisoned<float> dst(4);
  float a[4] = {1, 2, 3, 4};
  EXPECT_EQ(ARM_qvdAtan2_32f(nullptr, a, dst.data(), 0), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdAtan2_32f(a, nullptr, dst.data(), 4), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdAtan2_32f(a, a, dst.data(), 0), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdPow_32f(a, nullptr, dst.data(), 4), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdPow_32f(a, a, nullptr, 4), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdPow_32f(a, a, dst.data(), -3), ippStsSizeErr);
  EXPECT_TRUE(dst.Untouched());
}

TEST(ElementwiseMath, Atan2FollowsLanesThenLibrary) {
  for (int len : testkit::Lengths()) {
    auto y = testkit::RandomFloats(len, 3 + len, -5.0f, 5.0f);
    auto x = testkit::RandomFloats(len, 97 + len, -5.0f, 5.0f);
    std::vector<float> want(len), out(len);
    if (len / 4 > 0) ARM_vec_atan2f(y.data(), x.data(), want.data(), len / 4);
    for (int n = len / 4 * 4; n < len; ++n) want[n] = atan2f(y[n], x[n]);
    ASSERT_EQ(ARM_qvdAtan2_32f(y.data(), x.data(), out.data(), len), ippStsNoErr);
    for (int n = 0; n < len; ++n) EXPECT_TRUE(testkit::SameFloat(out[n], want[n])) << len << " " << n;
  }
}

TEST(ElementwiseMath, SqrtOfSquaresIsExactInBlockAndTail) {
  // Five elements put the four perfect squares into the block and 2 into the tail.
  const float x[5] = {4, 9, 16, 25, 2};
  float y[5];
  ASSERT_EQ(ARM_qvdSqrt_32f(x, y, 5), ippStsNoErr);
  const float want[5] = {2, 3, 4, 5, 1.41421354f};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(y[i], want[i]);
}

TEST(ElementwiseMath, ShortSineIsTheLibrarySine) {
  // Three elements make no block, so the results must match sinf and not the lane routine.
  const float x[3] = {0.3f, -2.5f, 7.0f};
  float y[3];
  ASSERT_EQ(ARM_qvdSin_32f(x, y, 3), ippStsNoErr);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(testkit::SameFloat(y[i], sinf(x[i])));
}

TEST(ElementwiseMath, PowIsExpOfProductWithLog) {
  // The log rule decides the special cases: base 0 with exponent 2 gives exp(-inf) = 0, and base
  // -2 gives NaN although (-2)^2 is 4.
  const float a[6] = {0.0f, -2.0f, 2.0f, 1.5f, 10.0f, 0.25f};
  const float b[6] = {2.0f, 2.0f, 10.0f, -3.0f, 0.5f, 7.0f};
  float y[6];
  ASSERT_EQ(ARM_qvdPow_32f(a, b, y, 6), ippStsNoErr);
  EXPECT_EQ(y[0], 0.0f);
  EXPECT_TRUE(std::isnan(y[1]));
  for (int i = 2; i < 6; ++i) {
    // Elements 2 and 3 lie in the first group of four yet match the scalar library too, so no lane
    // routine is expected here. The product is rounded to float before expf; a comparison with
    // powf could differ in the last bits.
    const float p = b[i] * logf(a[i]);
    EXPECT_TRUE(testkit::SameFloat(y[i], expf(p))) << i;
  }
}

}  // namespace
