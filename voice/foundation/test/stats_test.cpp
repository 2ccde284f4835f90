/*
 * Checks the vector statistics routines: sums, dot products, extrema with their indexes, squares,
 * convolutions and polar conversions. Floating-point addition is not associative, so the
 * reductions are compared with oracles that replay the same four-lane order in plain loops, and
 * matches are bit-level through testkit::SameFloat. Tests that loop over testkit::Lengths() meet
 * whole blocks of four and leftover tail elements, which can take different numeric paths. Error
 * tests hand in poisoned buffers and look at them after the last call, while the circular dot
 * products have their own rule of clearing the result.
 */
#include <math.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "QvdIppStats.h"
#include "testkit.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Oracle of the fixed addition order: lane k takes term 4j + k of every whole
// block (seeded with the first block, or starting from 0), lanes combined as
// (0 + 2) + (1 + 3), then the tail in index order.
float LaneOrderSum(const std::vector<float>& terms, bool seedWithFirstBlock) {
  const size_t blocks = terms.size() / 4;
  float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (size_t j = 0; j < blocks; ++j)
    for (size_t k = 0; k < 4; ++k) {
      // Seeding differs from adding to zero in one visible way: 0 + -0 is +0, while a lane that
      // starts as -0 can stay -0.
      if (j == 0 && seedWithFirstBlock)
        lane[k] = terms[k];
      else
        lane[k] = lane[k] + terms[4 * j + k];
    }
  // With fewer than four terms there are no lanes to combine, so the tail loop starts from +0 and
  // handles everything.
  float sum = blocks > 0 ? (lane[0] + lane[2]) + (lane[1] + lane[3]) : 0.0f;
  for (size_t n = 4 * blocks; n < terms.size(); ++n) sum = sum + terms[n];
  return sum;
}

// The complex form: every lane step adds (or subtracts) one rounded product;
// a tail element forms its complex product first and then adds it.
Ipp32fc LaneOrderComplexDot(const std::vector<Ipp32fc>& a, const std::vector<Ipp32fc>& b, bool conj) {
  // The block count comes from a alone, so b must hold at least as many elements.
  const size_t blocks = a.size() / 4;
  float re[4] = {0, 0, 0, 0}, im[4] = {0, 0, 0, 0};
  for (size_t j = 0; j < blocks; ++j)
    for (size_t k = 0; k < 4; ++k) {
      const Ipp32fc x = a[4 * j + k], y = b[4 * j + k];
      const float rr = x.re * y.re, ii = x.im * y.im, ir = x.im * y.re, ri = x.re * y.im;
      // The two products of each part are added in separate steps, with rounding after each.
      // Adding rr + ii first and then the lane would round differently and break the bit-level
      // match.
      re[k] = re[k] + rr;
      re[k] = conj ? re[k] + ii : re[k] - ii;
      im[k] = im[k] + ir;
      // With conj set the product is a times the conjugate of b: the real part is re*re + im*im
      // and the imaginary part is im*re - re*im. Swapping a and b would flip the sign of the
      // imaginary part.
      im[k] = conj ? im[k] - ri : im[k] + ri;
    }
  Ipp32fc s = {0.0f, 0.0f};
  if (blocks > 0) {
    s.re = (re[0] + re[2]) + (re[1] + re[3]);
    s.im = (im[0] + im[2]) + (im[1] + im[3]);
  }
  for (size_t n = 4 * blocks; n < a.size(); ++n) {
    const Ipp32fc x = a[n], y = b[n];
    const float pr = conj ? x.im * y.im + x.re * y.re : x.re * y.re - x.im * y.im;
    const float pi = conj ? x.im * y.re - x.re * y.im : x.re * y.im + x.im * y.re;
    s.re = s.re + pr;
    s.im = s.im + pi;
  }
  return s;
}

std::vector<Ipp32fc> RandomComplex(size_t n, uint32_t seed) {
  // Two floats are drawn per element, so element i takes draws 2i and 2i + 1 as its real and
  // imaginary parts.
  auto f = testkit::RandomFloats(2 * n, seed);
  std::vector<Ipp32fc> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = {f[2 * i], f[2 * i + 1]};
  return v;
}

bool SameComplex(Ipp32fc a, Ipp32fc b) { return testkit::SameFloat(a.re, b.re) && testkit::SameFloat(a.im, b.im); }

TEST(VectorStats, RealReductionsFollowTheFourLaneOrder) {
  for (int len : testkit::Lengths()) {
    SCOPED_TRACE(len);
    // Wide dynamic range so that a different order would change the rounding.
    auto a = testkit::RandomFloats(len, 11 + len, -1000.0f, 1000.0f);
    auto b = testkit::RandomFloats(len, 97 + len, -3.0f, 3.0f);
    for (int n = 0; n < len; n += 3) a[n] *= 1e-4f;
    // Squares and products are rounded to float here, before the oracle adds them. The expected
    // result is therefore that of a separate multiply and add; a fused step would keep extra bits
    // and could differ.
    std::vector<float> squares(len), products(len);
    for (int n = 0; n < len; ++n) {
      squares[n] = a[n] * a[n];
      products[n] = a[n] * b[n];
    }
    float sum = 0, mean = 0, sqrSum = 0, dot = 0;
    ASSERT_EQ(ARM_qvdSum_32f(a.data(), len, &sum, ippAlgHintNone), ippStsNoErr);
    ASSERT_EQ(ARM_qvdMean_32f(a.data(), len, &mean, ippAlgHintAccurate), ippStsNoErr);
    ASSERT_EQ(ARM_qvdSqrSum_32f(a.data(), len, &sqrSum), ippStsNoErr);
    ASSERT_EQ(ARM_qvdDotProd_32f(a.data(), b.data(), len, &dot), ippStsNoErr);
    const float refSum = LaneOrderSum(a, true);
    EXPECT_TRUE(testkit::SameFloat(sum, refSum)) << sum << " vs " << refSum;
    // The mean must be the lane-ordered sum divided once by the length in float, not a sum of
    // already divided terms.
    EXPECT_TRUE(testkit::SameFloat(mean, refSum / static_cast<float>(len)));
    // Unlike the plain sum, the square sum and the dot product start their lanes at zero, hence
    // the false here and in the next check.
    EXPECT_TRUE(testkit::SameFloat(sqrSum, LaneOrderSum(squares, false)));
    EXPECT_TRUE(testkit::SameFloat(dot, LaneOrderSum(products, false)));
  }
}

TEST(VectorStats, SumShowsTheFixedOrderAndStartValues) {
  // Near 1e8 neighbouring floats are 8 apart, so 1e8 + 1 stays 1e8. Left to right, the first 1
  // vanishes and the result is 2. In lane order, lanes 0 and 2 cancel to 0, lanes 1 and 3 give 2,
  // and the tail adds 1, which makes 3.
  const float v[5] = {1e8f, 1.0f, -1e8f, 1.0f, 1.0f};
  float left = 0;
  for (float x : v) left += x;
  ASSERT_EQ(left, 2.0f);  // left to right would lose both ones
  float sum = 0;
  ASSERT_EQ(ARM_qvdSum_32f(v, 5, &sum, ippAlgHintNone), ippStsNoErr);
  EXPECT_EQ(sum, 3.0f);
  const float three[3] = {1, 2, 3};
  float mean = 0;
  ARM_qvdMean_32f(three, 3, &mean, ippAlgHintFast);
  EXPECT_EQ(mean, 2.0f);
  // Sum seeds its lanes with the first block, so -0 survives; below one block
  // the running sum starts at +0.
  const float negZeros[5] = {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f};
  ARM_qvdSum_32f(negZeros, 4, &sum, ippAlgHintNone);
  EXPECT_TRUE(std::signbit(sum));
  ARM_qvdSum_32f(negZeros, 3, &sum, ippAlgHintNone);
  EXPECT_FALSE(std::signbit(sum));
  float sq = 0;
  ARM_qvdDotProd_32f(negZeros, three, 3, &sq);  // products -0, added to +0
  EXPECT_FALSE(std::signbit(sq));
}

TEST(VectorStats, ComplexDotProductsFollowTheLaneStepsAndMatchDouble) {
  for (int len : testkit::Lengths()) {
    SCOPED_TRACE(len);
    auto a = RandomComplex(len, 3 + len), b = RandomComplex(len, 5 + len);
    Ipp32fc dp = {}, dpc = {};
    ASSERT_EQ(ARM_qvdDotProd_32fc(a.data(), b.data(), len, &dp), ippStsNoErr);
    ASSERT_EQ(ARM_qvdDotProdConj_32fc(a.data(), b.data(), len, &dpc), ippStsNoErr);
    EXPECT_TRUE(SameComplex(dp, LaneOrderComplexDot(a, b, false)));
    EXPECT_TRUE(SameComplex(dpc, LaneOrderComplexDot(a, b, true)));
    // The double sums are independent of the lane oracle, so a sign mistake shared by the oracle
    // and the routine would still show up here.
    double re = 0, im = 0, cre = 0, cim = 0;
    for (int n = 0; n < len; ++n) {
      re += double(a[n].re) * b[n].re - double(a[n].im) * b[n].im;
      im += double(a[n].re) * b[n].im + double(a[n].im) * b[n].re;
      cre += double(a[n].re) * b[n].re + double(a[n].im) * b[n].im;
      cim += double(a[n].im) * b[n].re - double(a[n].re) * b[n].im;
    }
    // The tolerance grows with the length because each added term can bring its own rounding
    // error.
    const double tol = 1e-5 * len;
    EXPECT_NEAR(dp.re, re, tol);
    EXPECT_NEAR(dp.im, im, tol);
    EXPECT_NEAR(dpc.re, cre, tol);
    EXPECT_NEAR(dpc.im, cim, tol);
  }
}

TEST(VectorStats, ChecksComeFirstAndFailuresWriteNothing) {
  float src[4] = {1, 2, 3, 4};
  // These buffers are shared by the calls below and inspected once at the end, so one stray write
  // by a failing call is enough to fail the test.
  testkit::Poisoned<float> out(4);
  testkit::Poisoned<int> idx(1);
  Ipp32fc csrc[4] = {};
  testkit::Poisoned<Ipp32fc> cout(1);
  // Two arguments are wrong at once here, and the null pointer must win over the zero length. The
  // dot product and convolution calls below with a null source and length 0 fix the same order.
  EXPECT_EQ(ARM_qvdSum_32f(nullptr, 0, out.data(), ippAlgHintNone), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdSum_32f(src, 4, nullptr, ippAlgHintNone), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdSum_32f(src, 0, out.data(), ippAlgHintNone), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdMean_32f(src, -1, out.data(), ippAlgHintNone), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdSqrSum_32f(nullptr, 4, out.data()), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdDotProd_32f(src, nullptr, 0, out.data()), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdDotProd_32f(src, src, 0, out.data()), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdMax_32f(src, 0, out.data()), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdMin_32f(nullptr, 4, out.data()), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdMaxIndx_32f(src, 0, out.data(), idx.data()), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdMinIndx_32f(src, 4, nullptr, idx.data()), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdSqr_32f(src, out.data(), 0), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdSqr_32f_I(nullptr, 4), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdMaxEvery_32f(src, nullptr, out.data(), 4), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdMinEvery_32f(src, src, out.data(), 0), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdMaxEvery_32f_I(nullptr, out.data(), 4), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdMinEvery_32f_I(src, out.data(), 0), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdCartToPolar_32fc(csrc, out.data(), nullptr, 4), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdCartToPolar_32fc(csrc, out.data(), out.data(), 0), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdPolarToCart_32fc(src, src, cout.data(), 0), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdPolarToCart_32fc(nullptr, src, cout.data(), 4), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdDotProd_32fc(csrc, csrc, 0, cout.data()), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdDotProdConj_32fc(nullptr, csrc, 4, cout.data()), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdConv_32f(src, 0, src, 4, out.data()), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdAddConv_32f(src, 4, src, 0, out.data()), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdConv_32f(src, 4, nullptr, 0, out.data()), ippStsNullPtrErr);
  EXPECT_TRUE(out.Untouched());
  EXPECT_TRUE(idx.Untouched());
  EXPECT_TRUE(cout.Untouched());
}

// One tie-breaking input with the index the routine must report. The expected value is read back
// as v[index], so index must not point at a NaN, which never compares equal to itself.
struct TieCase {
  std::vector<float> v;
  int index;
};

TEST(VectorStats, MaxIndxFollowsTheLaneTieOrder) {
  // Each lane keeps the first index of its largest value. Lane 2 then beats lane 0 on a tie, lane
  // 3 beats lane 1, and the winner of lanes 0 and 2 beats the winner of lanes 1 and 3. A tail
  // element replaces the result only when strictly larger. So {2, 2, 2, 2} gives 2, and {0, 9, 0,
  // 0, 0, 0, 0, 9} gives 7 because lane 3 found its 9 there. NaN elements never win while a number
  // is present.
  const std::vector<TieCase> cases = {
      {{2, 2, 2, 2}, 2},
      {{1, 5, 5, 1}, 2},
      {{5, 1, 1, 5}, 0},
      {{0, 9, 0, 0, 0, 0, 0, 9}, 7},
      {{7, 7, 7}, 0},
      {{1, 2, 3, 4, 5, 6, 7, 9, 9}, 7},
      {{3, 3, 3, 3, 3, 3, 3, 3, 3}, 2},   // tail ties do not replace
      {{1, 8, 1, 8, 1, 1, 1, 1}, 3},      // lane 3 beats lane 1 on a tie
      {{8, 1, 1, 1, 1, 8, 1, 1}, 0},      // lane (0,2) beats lane (1,3) on a tie
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 2}, 9},
      {{4, 1, 2, 3, 4, 1, 2, 3}, 0},      // each lane keeps its first index
      {{kNaN, 1, 2}, 2},
      {{1, kNaN, 3, kNaN, 3}, 2},
      {{kNaN, kNaN, kNaN, 5, kNaN}, 3},
  };
  for (const auto& c : cases) {
    float m = 0;
    // Starting at -1, which is no valid index, makes a call that leaves the index unwritten fail.
    int i = -1;
    ASSERT_EQ(ARM_qvdMaxIndx_32f(c.v.data(), static_cast<int>(c.v.size()), &m, &i), ippStsNoErr);
    EXPECT_EQ(i, c.index) << ::testing::PrintToString(c.v);
    EXPECT_EQ(m, c.v[c.index]);
  }
}

TEST(VectorStats, IndexMembersWithoutAnIndexPointerStillGiveTheValue) {
  // The value pointer is required but the index pointer is optional. The minimum 0 sits in the
  // tail, so that path also has to cope without an index.
  const float v[5] = {4, 9, 1, 9, 0};
  float m = 0;
  EXPECT_EQ(ARM_qvdMaxIndx_32f(v, 5, &m, nullptr), ippStsNoErr);
  EXPECT_EQ(m, 9.0f);
  EXPECT_EQ(ARM_qvdMinIndx_32f(v, 5, &m, nullptr), ippStsNoErr);
  EXPECT_EQ(m, 0.0f);
}

TEST(VectorStats, MinIndxMirrorsTheTieOrder) {
  // The lane rules are those of the maximum with the comparison reversed. In {5, 1, 1, 5} lanes 1
  // and 2 tie, and lane 2 wins for index 2; in {9, 8, 7, 6, 5, 4, 3, 1, 1} the equal tail value
  // does not replace index 7.
  const std::vector<TieCase> cases = {
      {{3, 3, 3, 3, 3}, 2},
      {{2, 2, 2, 2}, 2},
      {{5, 1, 1, 5}, 2},
      {{1, 5, 5, 1}, 0},
      {{9, 0, 9, 9, 9, 9, 9, 0}, 7},
      {{7, 7, 7}, 0},
      {{9, 8, 7, 6, 5, 4, 3, 1, 1}, 7},
      {{kNaN, 2, 1}, 2},
  };
  for (const auto& c : cases) {
    float m = 0;
    int i = -1;
    ASSERT_EQ(ARM_qvdMinIndx_32f(c.v.data(), static_cast<int>(c.v.size()), &m, &i), ippStsNoErr);
    EXPECT_EQ(i, c.index) << ::testing::PrintToString(c.v);
    EXPECT_EQ(m, c.v[c.index]);
  }
}

TEST(VectorStats, ExtremaOfDistinctValuesMatchAPlainScan) {
  for (int len : testkit::Lengths()) {
    auto v = testkit::RandomFloats(len, 41 + len);
    // This scan keeps the first of equal values, which the lane order does not promise, so the
    // index checks rely on the random data not repeating its extreme value.
    int imax = 0, imin = 0;
    for (int n = 1; n < len; ++n) {
      if (v[n] > v[imax]) imax = n;
      if (v[n] < v[imin]) imin = n;
    }
    float mx = 0, mn = 0, m = 0;
    int i = -1, j = -1;
    ARM_qvdMaxIndx_32f(v.data(), len, &mx, &i);
    ARM_qvdMinIndx_32f(v.data(), len, &mn, &j);
    EXPECT_EQ(i, imax) << len;
    EXPECT_EQ(j, imin) << len;
    EXPECT_EQ(mx, v[imax]);
    EXPECT_EQ(mn, v[imin]);
    ARM_qvdMax_32f(v.data(), len, &m);
    EXPECT_EQ(m, v[imax]);
    ARM_qvdMin_32f(v.data(), len, &m);
    EXPECT_EQ(m, v[imin]);
  }
}

TEST(VectorStats, MaxAndMinSkipNaN) {
  const float a[3] = {kNaN, 1, 2};
  float m = 0;
  ARM_qvdMax_32f(a, 3, &m);
  EXPECT_EQ(m, 2.0f);
  ARM_qvdMin_32f(a, 3, &m);
  EXPECT_EQ(m, 1.0f);
  // Elements 1 and 3 are the sole values of their lanes in the one whole block, so two lanes hold
  // nothing but NaN and must not spoil the result. Negative infinity counts as an ordinary number.
  const float b[5] = {3, kNaN, -kInf, kNaN, 0};
  ARM_qvdMin_32f(b, 5, &m);
  EXPECT_EQ(m, -kInf);
  ARM_qvdMax_32f(b, 5, &m);
  EXPECT_EQ(m, 3.0f);
  // With no number to fall back on, the result is NaN rather than a start value such as 0 or an
  // infinity.
  const float nan2[2] = {kNaN, kNaN};
  ARM_qvdMax_32f(nan2, 2, &m);
  EXPECT_TRUE(std::isnan(m));
}

TEST(VectorStats, ElementwiseExtremaUseMaxNumMinNum) {
  for (int len : testkit::Lengths()) {
    auto a = testkit::RandomFloats(len, 1 + len), b = testkit::RandomFloats(len, 2 + len);
    for (int n = 0; n < len; n += 3) a[n] = kNaN;
    // The two NaN patterns first meet at index 6, which is a multiple of 3 and also 1 + 5. There
    // both operands are NaN and the reference is NaN too; elsewhere a single NaN yields the other
    // operand.
    for (int n = 1; n < len; n += 5) b[n] = kNaN;
    // The in-place forms use their second argument as both source and destination, so these two
    // must start as copies of b.
    std::vector<float> mx(len), mn(len), ipMax = b, ipMin = b;
    ASSERT_EQ(ARM_qvdMaxEvery_32f(a.data(), b.data(), mx.data(), len), ippStsNoErr);
    ASSERT_EQ(ARM_qvdMinEvery_32f(a.data(), b.data(), mn.data(), len), ippStsNoErr);
    ASSERT_EQ(ARM_qvdMaxEvery_32f_I(a.data(), ipMax.data(), len), ippStsNoErr);
    ASSERT_EQ(ARM_qvdMinEvery_32f_I(a.data(), ipMin.data(), len), ippStsNoErr);
    for (int n = 0; n < len; ++n) {
      const float x = a[n], y = b[n];
      const float refMax = std::isnan(x) ? y : std::isnan(y) ? x : (x > y ? x : y);
      const float refMin = std::isnan(x) ? y : std::isnan(y) ? x : (x < y ? x : y);
      EXPECT_TRUE(testkit::SameFloat(mx[n], refMax)) << n;
      EXPECT_TRUE(testkit::SameFloat(mn[n], refMin)) << n;
      EXPECT_TRUE(testkit::SameFloat(ipMax[n], refMax)) << n;
      EXPECT_TRUE(testkit::SameFloat(ipMin[n], refMin)) << n;
    }
  }
}

TEST(VectorStats, SquaresInAndOutOfPlace) {
  // Length 17 gives four whole blocks and one tail element. NaN and negative infinity go into the
  // first block, where the squares must be NaN and positive infinity.
  auto v = testkit::RandomFloats(17, 5, -100.0f, 100.0f);
  v[0] = kNaN;
  v[1] = -kInf;
  std::vector<float> out(17), ip = v;
  ASSERT_EQ(ARM_qvdSqr_32f(v.data(), out.data(), 17), ippStsNoErr);
  ASSERT_EQ(ARM_qvdSqr_32f_I(ip.data(), 17), ippStsNoErr);
  for (int n = 0; n < 17; ++n) {
    EXPECT_TRUE(testkit::SameFloat(out[n], v[n] * v[n]));
    EXPECT_TRUE(testkit::SameFloat(ip[n], v[n] * v[n]));
  }
}

TEST(VectorStats, CircularDotProductWrapsToTheRingStart) {
  // The ring is described by pointers to its first and last elements, so &ring[7] is the last
  // valid element of eight, not one past it.
  auto ring = RandomComplex(8, 21);
  auto left = RandomComplex(17, 22);
  for (bool conj : {false, true}) {
    auto member = conj ? ARM_qvdCircularDotProdC_32fc : ARM_qvdCircularDotProd_32fc;
    // Start at element 6, Len 4: ring elements 6, 7, then 0, 1.
    Ipp32fc dp = {};
    ASSERT_EQ(member(left.data(), &ring[6], &dp, &ring[0], &ring[7], 4), ippStsNoErr);
    // Each stretch is a dot product of its own with its own lane order. Here 2 + 2 elements make
    // two tails, not one block of four, so an oracle run over the joined data could round
    // differently.
    const Ipp32fc first = LaneOrderComplexDot({left[0], left[1]}, {ring[6], ring[7]}, conj);
    const Ipp32fc second = LaneOrderComplexDot({left[2], left[3]}, {ring[0], ring[1]}, conj);
    EXPECT_TRUE(SameComplex(dp, Ipp32fc{second.re + first.re, second.im + first.im}));
    // No wrap: the stretch fits before the ring's end.
    ASSERT_EQ(member(left.data(), &ring[1], &dp, &ring[0], &ring[7], 5), ippStsNoErr);
    // From element 1 to the last there are 7 elements, so 5 fit without wrapping and a single
    // lane-ordered product is expected: one block plus one tail element.
    std::vector<Ipp32fc> stretch(ring.begin() + 1, ring.begin() + 6);
    EXPECT_TRUE(SameComplex(dp, LaneOrderComplexDot(std::vector<Ipp32fc>(left.begin(), left.begin() + 5), stretch, conj)));
    // A long stretch from element 3: 5 values to the end, then 4 from the start.
    ASSERT_EQ(member(left.data(), &ring[3], &dp, &ring[0], &ring[7], 9), ippStsNoErr);
    // From element 3 to the last there are 7 - 3 + 1 = 5 elements, a block and a tail. The
    // remaining 9 - 5 = 4 form one whole block from the ring start.
    const Ipp32fc f9 = LaneOrderComplexDot(std::vector<Ipp32fc>(left.begin(), left.begin() + 5),
                                           std::vector<Ipp32fc>(ring.begin() + 3, ring.end()), conj);
    const Ipp32fc s9 = LaneOrderComplexDot(std::vector<Ipp32fc>(left.begin() + 5, left.begin() + 9),
                                           std::vector<Ipp32fc>(ring.begin(), ring.begin() + 4), conj);
    EXPECT_TRUE(SameComplex(dp, Ipp32fc{s9.re + f9.re, s9.im + f9.im}));
  }
}

TEST(VectorStats, CircularDotProductClearsItsResultOnASizeError) {
  Ipp32fc ring[8] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}};
  Ipp32fc left[8] = {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}};
  for (auto member : {ARM_qvdCircularDotProd_32fc, ARM_qvdCircularDotProdC_32fc}) {
    Ipp32fc dp = {9, 9};
    // Unlike the plain dot products, which leave the output alone on a size error, these set it to
    // zero. The 9s placed in dp beforehand make the clearing visible.
    EXPECT_EQ(member(left, &ring[6], &dp, &ring[0], &ring[7], -1), ippStsSizeErr);
    EXPECT_EQ(dp.re, 0.0f);
    EXPECT_EQ(dp.im, 0.0f);
    // For the next call, the elements from 7 up to a last one at 5 number 5 - 7 + 1 = -1. With
    // INT_MAX as length, subtracting that -1 would overflow an int.
    dp = {9, 9};
    // Start beyond the ring's end + 1: the first part would be negative.
    EXPECT_EQ(member(left, &ring[7], &dp, &ring[0], &ring[5], 2), ippStsSizeErr);
    EXPECT_EQ(dp.re, 0.0f);
    // The same with the largest Len: refused without forming Len - len0.
    EXPECT_EQ(member(left, &ring[7], &dp, &ring[0], &ring[5], INT_MAX), ippStsSizeErr);
    dp = {9, 9};
    // A length of 0 is accepted here and gives zero, whereas ARM_qvdDotProd_32fc reports a size
    // error for it.
    EXPECT_EQ(member(left, &ring[6], &dp, &ring[0], &ring[7], 0), ippStsNoErr);
    EXPECT_EQ(dp.re, 0.0f);
    EXPECT_EQ(dp.im, 0.0f);
    // Start one past the end: everything comes from the ring start.
    EXPECT_EQ(member(left, &ring[8], &dp, &ring[0], &ring[7], 2), ippStsNoErr);
    // The left factors are 1 + 0i, so the real part is simply ring[0] + ring[1], that is 1 + 2.
    EXPECT_EQ(dp.re, 3.0f);
    // Null pointers leave the result alone.
    dp = {9, 9};
    EXPECT_EQ(member(left, &ring[6], &dp, nullptr, &ring[7], 4), ippStsNullPtrErr);
    // The null check comes before the length check: a length of -1 alone would have cleared dp,
    // but here the 9s must remain.
    EXPECT_EQ(member(left, nullptr, &dp, &ring[0], &ring[7], -1), ippStsNullPtrErr);
    EXPECT_EQ(dp.re, 9.0f);
    EXPECT_EQ(member(left, &ring[6], nullptr, &ring[0], &ring[7], 4), ippStsNullPtrErr);
  }
}

TEST(VectorStats, ConvolutionMatchesHandValues) {
  const float a[2] = {1, 2}, b[3] = {1, 1, 1};
  float out[4] = {7, 7, 7, 7};
  // The output holds 2 + 3 - 1 = 4 values, one for each shift: 1, then 1 + 2, then 1 + 2, then 2.
  ASSERT_EQ(ARM_qvdConv_32f(a, 2, b, 3, out), ippStsNoErr);
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 3, 3, 2}));
  ASSERT_EQ(ARM_qvdConv_32f(b, 3, a, 2, out), ippStsNoErr);  // commutes
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 3, 3, 2}));
  // This call adds to what out already holds, so the doubled values depend on the convolution just
  // before it having left {1, 3, 3, 2}.
  ASSERT_EQ(ARM_qvdAddConv_32f(a, 2, b, 3, out), ippStsNoErr);
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{2, 6, 6, 4}));
  const float c[3] = {1, -2, 3}, d[3] = {4, 0.5f, -1};
  float cd[5];
  ASSERT_EQ(ARM_qvdConv_32f(c, 3, d, 3, cd), ippStsNoErr);
  // The middle value, for example, is 1 * -1 + -2 * 0.5 + 3 * 4 = 10. The inputs are chosen so
  // that each product and sum is exact in float, which allows plain equality.
  EXPECT_EQ(std::vector<float>(cd, cd + 5), (std::vector<float>{4, -7.5f, 10, 3.5f, -3}));
  const float one[1] = {2};
  // The 5 must be overwritten, not added to: accumulating would give 9 instead of 4.
  float single[1] = {5};
  ASSERT_EQ(ARM_qvdConv_32f(one, 1, one, 1, single), ippStsNoErr);
  EXPECT_EQ(single[0], 4.0f);
}

TEST(VectorStats, ConvolutionTakesItsProductsInCoefficientOrder) {
  for (int la : {1, 4, 5, 17}) {
    for (int lb : {1, 5, 17}) {
      auto a = testkit::RandomFloats(la, la * 31 + lb, -100.0f, 100.0f);
      auto b = testkit::RandomFloats(lb, lb * 7 + la, -0.01f, 0.01f);
      // The shorter source gives the coefficients; pSrc2 on equal lengths.
      const bool aIsCoef = la < lb;
      const auto& coef = aIsCoef ? a : b;
      const auto& data = aIsCoef ? b : a;
      // The reference starts at zero because it accumulates, while out starts at 99 to show that
      // the routine does not depend on old contents.
      std::vector<float> ref(la + lb - 1, 0.0f), out(la + lb - 1, 99.0f);
      // Looping over the coefficients outside fixes the order of additions: each output gathers
      // its products by rising coefficient index. Swapping the loops keeps that order, but
      // swapping the roles of coef and data reverses it and can change the last bits.
      for (size_t i = 0; i < coef.size(); ++i)
        for (size_t n = 0; n < data.size(); ++n) ref[i + n] = ref[i + n] + coef[i] * data[n];
      ASSERT_EQ(ARM_qvdConv_32f(a.data(), la, b.data(), lb, out.data()), ippStsNoErr);
      for (size_t k = 0; k < ref.size(); ++k) EXPECT_TRUE(testkit::SameFloat(out[k], ref[k])) << la << " " << lb;
    }
  }
  // A zero coefficient is skipped, so an infinite data value does not give NaN.
  const float coef[2] = {0, 1}, data[3] = {kInf, 1, 1};
  float out[4];
  ASSERT_EQ(ARM_qvdConv_32f(coef, 2, data, 3, out), ippStsNoErr);
  // Multiplying here would give 0 * inf, which is NaN. The next output takes 1 * inf from the
  // second coefficient and stays infinite.
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], kInf);
}

TEST(VectorStats, CartToPolarMagnitudeExactPhaseFromTheRightPath) {
  for (int len : testkit::Lengths()) {
    auto z = RandomComplex(len, 61 + len);
    std::vector<float> mag(len), ph(len);
    ASSERT_EQ(ARM_qvdCartToPolar_32fc(z.data(), mag.data(), ph.data(), len), ippStsNoErr);
    // Elements below whole belong to full blocks of four, the rest to the tail. For length 7 that
    // is 0 to 3 and 4 to 6.
    const int whole = len - len % 4;
    for (int n = 0; n < len; ++n) {
      const float re = z[n].re, im = z[n].im;
      // The magnitude has no split between block and tail: both must round like the plain float
      // expression. Only the phase check below depends on the path.
      EXPECT_TRUE(testkit::SameFloat(mag[n], std::sqrt(re * re + im * im))) << n;
      if (n >= whole)
        EXPECT_TRUE(testkit::SameFloat(ph[n], atan2f(im, re))) << n;  // tail: the C library
      else
        EXPECT_NEAR(ph[n], std::atan2(double(im), double(re)), 2e-6) << n;  // fast arctangent
    }
  }
}

TEST(VectorStats, PolarToCartUsesFastTrigInBlocksAndLibmInTheTail) {
  for (int len : testkit::Lengths()) {
    auto m = testkit::RandomFloats(len, 71 + len, 0.0f, 10.0f);
    // The angles stay just inside plus or minus pi, so the block accuracy is checked for one turn
    // and says nothing about larger angles.
    auto p = testkit::RandomFloats(len, 72 + len, -3.14159f, 3.14159f);
    std::vector<Ipp32fc> z(len);
    ASSERT_EQ(ARM_qvdPolarToCart_32fc(m.data(), p.data(), z.data(), len), ippStsNoErr);
    const int whole = len - len % 4;
    for (int n = 0; n < len; ++n) {
      if (n >= whole) {
        EXPECT_TRUE(testkit::SameFloat(z[n].re, m[n] * cosf(p[n]))) << n;
        EXPECT_TRUE(testkit::SameFloat(z[n].im, m[n] * sinf(p[n]))) << n;
      } else {
        // The tolerance is absolute and covers magnitudes up to 10, so it leaves about 2e-6 for
        // the sine or cosine itself when the magnitude is largest.
        EXPECT_NEAR(z[n].re, m[n] * std::cos(double(p[n])), 2e-5) << n;
        EXPECT_NEAR(z[n].im, m[n] * std::sin(double(p[n])), 2e-5) << n;
      }
    }
  }
}

}  // namespace
