/*
 * Checks a recursive filter, a multi-rate FIR filter and a direct FIR routine against plain models
 * of the same arithmetic. Two models work in double and are compared with a tolerance; a third
 * works in float, repeats the order of rounding and must match bit for bit. The filters with a
 * state object are created by an init call, fed in blocks and then freed, while the direct routine
 * keeps its history in a buffer of the caller. Feeding one signal in uneven pieces shows that this
 * history carries over between calls. Further tests fix the order of the argument checks and the
 * behaviour when memory runs out.
 */
#include <cmath>
#include <vector>

#include "QvdIIRFIR.h"
#include "testkit.h"

namespace {

// Difference equation in double: a0 y[n] = sum b_k x[n-k] - sum_{k>=1} a_k y[n-k].
std::vector<double> IirReference(const std::vector<float>& taps, int order, const std::vector<float>& x) {
  std::vector<double> y(x.size());
  // The b coefficients fill taps[0..order], so a0 is at order + 1 and a_k at order + 1 + k.
  const double a0 = taps[order + 1];
  for (size_t n = 0; n < x.size(); ++n) {
    double acc = 0.0;
    for (int k = 0; k <= order; ++k) {
      // Samples before the start count as zero, so the sum ends once k passes n. With the taps
      // {0.5, 0.5, 1, -0.3} an impulse gives 0.5 and then 0.5 + 0.3 · 0.5 = 0.65.
      if (n < static_cast<size_t>(k)) break;
      acc += taps[k] * static_cast<double>(x[n - k]);
      if (k > 0) acc -= taps[order + 1 + k] * y[n - k];
    }
    y[n] = acc / a0;
  }
  return y;
}

// Zero-stuffed convolution, then every D-th value, in double.
std::vector<double> MultiRateReference(const std::vector<float>& h, int U, int D, const std::vector<float>& x) {
  // Puts U - 1 zeros after each sample. No gain makes up for them, so the filter under test must
  // not add one either. An input of 90 samples with U = 2 and D = 3 becomes 180 values and 60
  // outputs.
  std::vector<double> up(x.size() * U, 0.0);
  for (size_t n = 0; n < x.size(); ++n) up[n * U] = x[n];
  std::vector<double> y;
  for (size_t j = 0; j < up.size(); j += D) {
    double acc = 0.0;
    for (size_t k = 0; k < h.size() && k <= j; ++k) acc += h[k] * up[j - k];
    y.push_back(acc);
  }
  return y;
}

void ExpectNear(const std::vector<float>& got, const std::vector<double>& want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  // The limit mixes absolute and relative error: it is tol for an expected 0 and 10 · tol for an
  // expected 9.
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol * (1.0 + std::fabs(want[i]))) << i;
}

struct IirCase {
  int order;
  std::vector<float> taps;  // b0..bOrder, a0..aOrder
};

// The cases of order 2 and 8 have a leading a0 of 2 and 4, so the division by a0 is tested along
// with the recursion.
const IirCase kIirCases[] = {
    {1, {0.5f, 0.5f, 1.0f, -0.3f}},
    {2, {0.2f, 0.4f, 0.2f, 2.0f, -0.8f, 0.3f}},
    {5, {0.1f, -0.2f, 0.3f, 0.05f, -0.1f, 0.2f, 1.0f, -0.5f, 0.25f, -0.1f, 0.05f, -0.02f}},
    {8, {1, 0.5f, 0.25f, 0.1f, 0.0f, -0.1f, 0.2f, 0.1f, 0.05f, 4.0f, -0.4f, 0.3f, -0.2f, 0.1f, -0.05f, 0.02f, -0.01f, 0.01f}},
};

TEST(IirFilter, MatchesDoubleDifferenceEquationAndBlockSplits) {
  for (const IirCase& c : kIirCases) {
    auto x = testkit::RandomFloats(300, 5 + c.order);
    auto want = IirReference(c.taps, c.order, x);
    IppsIIRState_32f* s = nullptr;
    ASSERT_EQ(ARM_qvdIIRInitAlloc_32f(&s, c.taps.data(), c.order, nullptr), ippStsNoErr);
    std::vector<float> y(x.size());
    ASSERT_EQ(ARM_qvdIIR_32f(x.data(), y.data(), static_cast<int>(x.size()), s), ippStsNoErr);
    ExpectNear(y, want, 2e-5);
    ARM_qvdIIRFree_32f(s);

    // Any split into calls, in place, gives the one-call output.
    ASSERT_EQ(ARM_qvdIIRInitAlloc_32f(&s, c.taps.data(), c.order, nullptr), ippStsNoErr);
    std::vector<float> io = x;
    // The pieces add up to 300, the whole input, and the check on at below guards that sum if the
    // list is edited. The state was created anew above, since the first one still held the history
    // of the earlier run.
    const int splits[] = {8, 8, 5, 1, 3, 7, 16, 9, 243};
    int at = 0;
    for (int n : splits) {
      ASSERT_EQ(ARM_qvdIIR_32f_I(io.data() + at, n, s), ippStsNoErr);
      at += n;
    }
    ASSERT_EQ(at, 300);
    for (size_t i = 0; i < y.size(); ++i) EXPECT_TRUE(testkit::SameFloat(io[i], y[i])) << c.order << " " << i;
    ARM_qvdIIRFree_32f(s);
  }
}

// Direct form II one sample at a time in float, with the rounding order of
// the filter step: the products w[n-k]·a_k and w[n-k]·b_k (k = Order .. 1)
// go alternately into two partial sums that are added at the end; w[n] = x[n]
// minus the a-sum, y[n] = b-sum plus w[n]·b0. a0 must be 1.
std::vector<float> IirDf2Float(const std::vector<float>& taps, int order, const std::vector<float>& x) {
  std::vector<float> w(static_cast<size_t>(order), 0.0f);  // w[n-Order] .. w[n-1]
  std::vector<float> y;
  for (float xn : x) {
    // For order 3 the terms k = 3 and k = 1 go into the first sum and k = 2 into the second. Float
    // addition is not associative, so another grouping could change the last bit and break the
    // exact comparison.
    float sa[2] = {0.0f, 0.0f}, sb[2] = {0.0f, 0.0f};
    for (int j = 0; j < order; ++j) {
      const int k = order - j;  // w[j] is w[n-k]
      const float pa = w[j] * taps[order + 1 + k], pb = w[j] * taps[k];
      sa[j % 2] += pa;
      sb[j % 2] += pb;
    }
    const float wn = xn - (sa[0] + sa[1]);
    const float pw = wn * taps[0];
    y.push_back((sb[0] + sb[1]) + pw);
    // Drops the oldest value and appends the newest, which keeps w at order elements. This needs
    // an order of at least 1.
    w.erase(w.begin());
    w.push_back(wn);
  }
  return y;
}

TEST(IirFilter, FollowsTheDirectFormTwoStepExactly) {
  for (int order : {1, 2, 3, 4, 7, 8, 9, 16}) {
    std::vector<float> taps = testkit::RandomFloats(2 * (order + 1), 60 + order);
    // The random values stay within 1 in magnitude, so the a_k add up to at most 0.9, which is
    // enough to keep the filter stable.
    for (int k = 1; k <= order; ++k) taps[order + 1 + k] *= 0.9f / order;  // keep the poles inside
    // With a0 at 1 no division rounds the coefficients, which the exact comparison depends on.
    taps[order + 1] = 1.0f;
    auto x = testkit::RandomFloats(45, 61 + order);
    const std::vector<float> want = IirDf2Float(taps, order, x);
    IppsIIRState_32f* s = nullptr;
    ASSERT_EQ(ARM_qvdIIRInitAlloc_32f(&s, taps.data(), order, nullptr), ippStsNoErr);
    std::vector<float> y(x.size());
    // The 45 samples are split as 20 and 25, so the second call must continue from the stored
    // history.
    ASSERT_EQ(ARM_qvdIIR_32f(x.data(), y.data(), 20, s), ippStsNoErr);
    ASSERT_EQ(ARM_qvdIIR_32f(x.data() + 20, y.data() + 20, 25, s), ippStsNoErr);
    for (size_t i = 0; i < y.size(); ++i) EXPECT_TRUE(testkit::SameFloat(y[i], want[i])) << order << " at " << i;
    ARM_qvdIIRFree_32f(s);
  }
}

TEST(IirFilter, LeadingCoefficientNormalises) {
  // These taps are twice those of t1, so after division by a0 both describe the same filter.
  const float t2[] = {0.4f, 0.2f, 2.0f, -1.0f};
  const float t1[] = {0.2f, 0.1f, 1.0f, -0.5f};
  auto x = testkit::RandomFloats(21, 3);
  std::vector<float> y1(21), y2(21);
  IppsIIRState_32f *s1 = nullptr, *s2 = nullptr;
  ASSERT_EQ(ARM_qvdIIRInitAlloc_32f(&s1, t1, 1, nullptr), ippStsNoErr);
  ASSERT_EQ(ARM_qvdIIRInitAlloc_32f(&s2, t2, 1, nullptr), ippStsNoErr);
  ARM_qvdIIR_32f(x.data(), y1.data(), 21, s1);
  ARM_qvdIIR_32f(x.data(), y2.data(), 21, s2);
  for (int i = 0; i < 21; ++i) EXPECT_NEAR(y1[i], y2[i], 1e-6f) << i;
  // Index 1 holds the normalised leading coefficient; a1 would be -0.5 here.
  EXPECT_EQ(s1->CoefA_[1], 1.0f);
  EXPECT_EQ(s2->CoefA_[1], 1.0f);
  ARM_qvdIIRFree_32f(s1);
  ARM_qvdIIRFree_32f(s2);
}

TEST(IirFilter, ChecksAndAllocationFailures) {
  const float taps[] = {1, 1, 1, 0.5f};
  const float zeroA0[] = {1, 1, 0, 0.5f};
  // Starts as a non-null address, so the null seen after a failed init must have been written by
  // the call.
  IppsIIRState_32f* s = reinterpret_cast<IppsIIRState_32f*>(&s);
  EXPECT_EQ(ARM_qvdIIRInitAlloc_32f(nullptr, taps, 1, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdIIRInitAlloc_32f(&s, nullptr, 1, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdIIRInitAlloc_32f(&s, taps, 0, nullptr), ippStsIIROrderErr);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(ARM_qvdIIRInitAlloc_32f(&s, zeroA0, 1, nullptr), ippStsDivByZeroErr);
  // Init makes two heap requests, and each is made to fail in turn.
  for (int k = 1; k <= 2; ++k) {
    testkit::HeapFailure fail(k);
    EXPECT_EQ(ARM_qvdIIRInitAlloc_32f(&s, taps, 1, nullptr), ippStsMemAllocErr);
    EXPECT_EQ(s, nullptr);
  }
  EXPECT_EQ(ARM_qvdIIRFree_32f(nullptr), ippStsNullPtrErr);
  ASSERT_EQ(ARM_qvdIIRInitAlloc_32f(&s, taps, 1, nullptr), ippStsNoErr);
  float x[2] = {1, 2};
  // The length is 0 as well, which shows that the null check comes before the size check.
  EXPECT_EQ(ARM_qvdIIR_32f(nullptr, x, 0, s), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdIIR_32f(x, nullptr, 2, s), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdIIR_32f(x, x, 0, s), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdIIR_32f_I(x, -1, s), ippStsSizeErr);
  ARM_qvdIIRFree_32f(s);
}

struct MrCase {
  int taps, U, D;
};
// Covers plain filtering, pure decimation, pure interpolation and mixed ratios. In {3, 4, 5} there
// are fewer taps than U, so one sub-filter consists of padding only.
const MrCase kMrCases[] = {{1, 1, 1}, {7, 1, 1}, {33, 1, 1}, {7, 1, 2}, {16, 1, 3}, {5, 2, 1},
                           {17, 3, 1}, {12, 2, 3}, {31, 3, 2}, {3, 4, 5}, {40, 5, 5}};

TEST(FirMultiRate, MatchesZeroStuffedConvolutionAcrossCalls) {
  for (const MrCase& c : kMrCases) {
    auto h = testkit::RandomFloats(c.taps, 100 + c.taps);
    const int iters[] = {1, 4, 2, 13, 1, 9};
    int total = 0;
    for (int n : iters) total += n;
    auto x = testkit::RandomFloats(static_cast<size_t>(total) * c.D, 7 * c.U + c.D);
    auto want = MultiRateReference(h, c.U, c.D, x);
    IppsFIRState_32f* s = nullptr;
    // With the phases U - 1 and D - 1 the first output falls on index 0 of the zero-stuffed
    // sequence, where MultiRateReference starts as well.
    ASSERT_EQ(ARM_qvdFIRMRInitAlloc_32f(&s, h.data(), c.taps, c.U, c.U - 1, c.D, c.D - 1, nullptr), ippStsNoErr);
    std::vector<float> y(static_cast<size_t>(total) * c.U);
    int in = 0, out = 0;
    for (int n : iters) {
      // n counts iterations, not samples: each takes D inputs and gives U outputs. With U = 3 and
      // D = 2, n = 13 reads 26 samples and writes 39.
      ASSERT_EQ(ARM_qvdFIR_32f(x.data() + in, y.data() + out, n, s), ippStsNoErr);
      in += n * c.D;
      out += n * c.U;
    }
    SCOPED_TRACE(testing::Message() << "taps " << c.taps << " U " << c.U << " D " << c.D);
    ExpectNear(y, want, 1e-5);

    // Reset: the next output is as from a fresh state.
    ASSERT_EQ(ARM_qvdFIRReset_32f(s), ippStsNoErr);
    std::vector<float> again(y.size());
    // The same input goes through in a single call this time, so the result must not depend on the
    // split either.
    ASSERT_EQ(ARM_qvdFIR_32f(x.data(), again.data(), total, s), ippStsNoErr);
    ExpectNear(again, want, 1e-5);
    ARM_qvdFIRFree_32f(s);
  }
}

TEST(FirMultiRate, ImpulseResponseIsTheTaps) {
  const float h[5] = {0.5f, -1.0f, 2.0f, 0.25f, 3.0f};
  IppsFIRState_32f* s = nullptr;
  ASSERT_EQ(ARM_qvdFIRInitAlloc_32f(&s, h, 5, nullptr), ippStsNoErr);
  float x[8] = {1, 0, 0, 0, 0, 0, 0, 0}, y[8];
  ARM_qvdFIR_32f(x, y, 8, s);
  // Exact equality is fair here, because multiplying by 1 and adding zeros does not round.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(y[i], h[i]);
  for (int i = 5; i < 8; ++i) EXPECT_EQ(y[i], 0.0f);
  ARM_qvdFIRFree_32f(s);
}

TEST(FirMultiRate, InitChecksInOrderAndAllocationFailures) {
  const float h[4] = {1, 2, 3, 4};
  IppsFIRState_32f* s = reinterpret_cast<IppsFIRState_32f*>(&s);
  EXPECT_EQ(ARM_qvdFIRMRInitAlloc_32f(nullptr, h, 4, 1, 0, 1, 0, nullptr), ippStsNullPtrErr);
  // Length and factors are all bad in this call, and the length error wins.
  EXPECT_EQ(ARM_qvdFIRMRInitAlloc_32f(&s, h, 0, 0, 5, 0, 0, nullptr), ippStsFIRLenErr);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(ARM_qvdFIRMRInitAlloc_32f(&s, h, 4, 1, 0, 0, 0, nullptr), ippStsFIRMRFactorErr);
  // Phase 7 is bad too, so the factors are checked before the phases. A phase must lie from 0 to
  // its factor minus 1.
  EXPECT_EQ(ARM_qvdFIRMRInitAlloc_32f(&s, h, 4, 0, 7, 1, 0, nullptr), ippStsFIRMRFactorErr);
  EXPECT_EQ(ARM_qvdFIRMRInitAlloc_32f(&s, h, 4, 2, 2, 1, 0, nullptr), ippStsFIRMRPhaseErr);
  EXPECT_EQ(ARM_qvdFIRMRInitAlloc_32f(&s, h, 4, 2, -1, 1, 0, nullptr), ippStsFIRMRPhaseErr);
  EXPECT_EQ(ARM_qvdFIRMRInitAlloc_32f(&s, h, 4, 2, 0, 3, 3, nullptr), ippStsFIRMRPhaseErr);
  EXPECT_EQ(ARM_qvdFIRInitAlloc_32f(&s, h, 0, nullptr), ippStsFIRLenErr);
  for (int k = 1; k <= 2; ++k) {
    testkit::HeapFailure fail(k);
    EXPECT_EQ(ARM_qvdFIRMRInitAlloc_32f(&s, h, 4, 3, 1, 2, 1, nullptr), ippStsMemAllocErr);
    EXPECT_EQ(s, nullptr);
  }
  EXPECT_EQ(ARM_qvdFIRFree_32f(nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdFIRReset_32f(nullptr), ippStsNullPtrErr);
  ASSERT_EQ(ARM_qvdFIRMRInitAlloc_32f(&s, h, 4, 3, 1, 2, 1, nullptr), ippStsNoErr);
  // Four taps over U = 3 sub-filters round up to 2 taps each. Sub-filter 0 takes h[3] and h[0];
  // sub-filter 1 would need h[4], which does not exist, so its first entry is 0.
  EXPECT_EQ(s->SubTapLen_, 2);
  // Sub-filter p reversed: h[U (S-1-i) + p], zero past the taps.
  EXPECT_EQ(s->CoeBufs_[0][0], h[3]);
  EXPECT_EQ(s->CoeBufs_[0][1], h[0]);
  EXPECT_EQ(s->CoeBufs_[1][0], 0.0f);
  EXPECT_EQ(s->CoeBufs_[1][1], h[1]);
  float dl[4] = {9, 9, 9, 9};
  EXPECT_EQ(ARM_qvdFIRGetDlyLine_32f(s, dl), ippStsNoErr);
  // The call reports success yet leaves the caller's buffer as it was.
  EXPECT_EQ(dl[0], 9.0f);
  ARM_qvdFIRFree_32f(s);
}

TEST(FirDirect, StreamsAcrossCallsAndLeavesTapsAlone) {
  for (int taps : {1, 4, 9, 32}) {
    auto h = testkit::RandomFloats(taps, 40 + taps);
    const std::vector<float> hCopy = h;
    auto x = testkit::RandomFloats(200, 41 + taps);
    auto want = MultiRateReference(h, 1, 1, x);
    // The delay buffer belongs to the caller, has two values per tap and must start at zero to
    // match a reference without earlier input.
    std::vector<float> dly(2 * taps, 0.0f), y(x.size());
    // An arbitrary marker; the routine must leave the index alone, as checked after the loop.
    int index = 12345;
    const int splits[] = {1, 50, 3, 31, 100, 15};
    int at = 0;
    for (int n : splits) {
      ASSERT_EQ(ARM_qvdFIR_Direct_32f(x.data() + at, y.data() + at, n, h.data(), taps, dly.data(), &index),
                ippStsNoErr);
      at += n;
    }
    EXPECT_EQ(index, 12345);
    EXPECT_EQ(h, hCopy);
    SCOPED_TRACE(taps);
    ExpectNear(y, want, 1e-5);
    // After the last call the first taps entries hold the newest inputs, oldest first. With 32
    // taps and a last piece of 15 samples, some of them come from the call before.
    for (int i = 0; i < taps; ++i) EXPECT_EQ(dly[i], x[x.size() - taps + i]);
  }
  float x[2] = {1, 2}, h[2] = {1, 1}, d[4] = {};
  EXPECT_EQ(ARM_qvdFIR_Direct_32f(nullptr, x, 0, h, 0, d, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdFIR_Direct_32f(x, x, 2, nullptr, 2, d, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdFIR_Direct_32f(x, x, 2, h, 2, nullptr, nullptr), ippStsNullPtrErr);
  // Both lengths are 0, so the tap count is checked before the sample count. The null index is not
  // reported as a null pointer error.
  EXPECT_EQ(ARM_qvdFIR_Direct_32f(x, x, 0, h, 0, d, nullptr), ippStsFIRLenErr);
  EXPECT_EQ(ARM_qvdFIR_Direct_32f(x, x, 0, h, 2, d, nullptr), ippStsSizeErr);
}

}  // namespace
