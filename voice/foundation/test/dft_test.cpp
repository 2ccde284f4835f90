/*
 * Checks a mixed-radix real DFT against sums evaluated directly in double. Spectra are interleaved
 * real and imaginary floats for bins 0 to L/2, and the reference inverse rebuilds the upper bins
 * as conjugates. A spec is created for one length and scaling flag, handed to the forward and
 * inverse transforms and then freed. Further tests read the radix tables inside the spec, the gain
 * of a round trip, and the status codes and heap balance after failures.
 */
#include <cmath>
#include <vector>

#include "QvdDFT.h"
#include "qvd_heap.h"
#include "testkit.h"

namespace {

const double kPi = 3.14159265358979323846;

// X[k] = sum x[n] e^(-2πi nk/L) in double, bins 0 .. L/2.
struct Roots {
  explicit Roots(size_t L) : c(L), s(L) {
    for (size_t m = 0; m < L; ++m) {
      const double a = 2.0 * kPi * static_cast<double>(m) / static_cast<double>(L);
      c[m] = std::cos(a);
      s[m] = std::sin(a);
    }
  }
  std::vector<double> c, s;  // cos, sin of 2πm/L
};

std::vector<double> DftReference(const std::vector<float>& x) {
  const size_t L = x.size();
  const Roots w(L);
  std::vector<double> ccs(2 * (L / 2 + 1));
  for (size_t k = 0; k <= L / 2; ++k) {
    double re = 0, im = 0;
    for (size_t n = 0; n < L; ++n) {
      // Roots repeat with period L, so the exponent is reduced to a table index: L = 12, n = 5, k
      // = 6 gives 30 % 12 = 6, an angle of pi.
      const size_t m = (n * k) % L;
      re += x[n] * w.c[m];
      im -= x[n] * w.s[m];
    }
    ccs[2 * k] = re;
    ccs[2 * k + 1] = im;
  }
  return ccs;
}

// x[n] = sum over all k of X[k] e^(+2πi nk/L), the upper half Hermitian.
std::vector<double> InverseReference(const std::vector<float>& ccs, size_t L) {
  const Roots w(L);
  std::vector<double> x(L);
  for (size_t n = 0; n < L; ++n) {
    double acc = 0;
    for (size_t k = 0; k < L; ++k) {
      // With L = 16, k = 10 reads bin 6 with its imaginary part negated; with L = 15, k = 8 reads
      // bin 7.
      const size_t b = k <= L / 2 ? k : L - k;
      const double re = ccs[2 * b], im = k <= L / 2 ? ccs[2 * b + 1] : -ccs[2 * b + 1];
      const size_t m = (n * k) % L;
      // Only the real part is summed, as the imaginary parts of conjugate bins cancel. For even L
      // the sine at bin L/2 is zero up to rounding, so its imaginary input drops out.
      acc += re * w.c[m] - im * w.s[m];
    }
    x[n] = acc;
  }
  return x;
}

// Inputs in [-1, 1): spectra of about sqrt(L). The group twiddles come from a
// float rotation recurrence, whose error grows with the number of groups: at
// 4096 points the largest error is about 2.5e-3 (7e-5 of a typical bin).
double Tolerance(size_t L) {
  const double l = static_cast<double>(L);
  // Gives 7.5e-6 for 16 points and about 6.2e-3 for 4096, above the error quoted there.
  return 1.5e-6 * std::sqrt(l) * (1.0 + l / 64.0);
}

struct FactorCase {
  int len;
  std::vector<int> factors;
};
// Factors are listed in pass order, which need not be sorted, as 480 = 4 * 3 * 4 * 10 shows.
// Length 1 still has one pass, of radix 1.
const FactorCase kFactorCases[] = {
    {1, {1}},          {2, {2}},           {12, {3, 4}},         {15, {3, 5}},          {16, {4, 4}},
    {60, {2, 3, 10}},  {74, {37, 2}},      {480, {4, 3, 4, 10}}, {1000, {10, 10, 10}},  {1024, {4, 4, 8, 8}},
    {2048, {4, 8, 8, 8}}, {4096, {8, 8, 8, 8}}, {112, {7, 4, 4}}, {1369, {37, 37}},     {1001, {13, 11, 7}},
};

TEST(MixedRadixDft, FactorisationTable) {
  for (const FactorCase& c : kFactorCases) {
    IppsDFTSpec_R_32f* s = nullptr;
    ASSERT_EQ(ARM_qvdDFTInitAlloc_R_32f(&s, c.len, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone), ippStsNoErr) << c.len;
    ASSERT_EQ(s->nFactor_, static_cast<int>(c.factors.size())) << c.len;
    // Passes count from 1, with slot 0 of RemainRadix_ holding the full length. At each pass the
    // product of the earlier radices, the radix itself and the remainder equals the length: 60
    // gives sofar 1, 2, 6 and remain 30, 10, 1.
    int sofar = 1, remain = c.len;
    EXPECT_EQ(s->RemainRadix_[0], c.len);
    for (int i = 1; i <= s->nFactor_; ++i) {
      EXPECT_EQ(s->ActualRadix_[i], c.factors[i - 1]) << c.len << " pass " << i;
      EXPECT_EQ(s->SofarRadix_[i], sofar) << c.len << " pass " << i;
      remain /= c.factors[i - 1];
      EXPECT_EQ(s->RemainRadix_[i], remain) << c.len << " pass " << i;
      sofar *= c.factors[i - 1];
    }
    EXPECT_EQ(s->Len_, c.len);
    ARM_qvdDFTFree_R_32f(s);
  }
}

TEST(MixedRadixDft, ForwardAndInverseMatchDoubleDft) {
  const int lens[] = {1, 2, 12, 15, 16, 60, 74, 480, 1000, 4096, 3, 7, 9, 25, 112, 1001, 1369};
  for (int L : lens) {
    SCOPED_TRACE(L);
    auto x = testkit::RandomFloats(L, 1000 + L);
    const std::vector<float> xKeep = x;
    auto want = DftReference(x);
    IppsDFTSpec_R_32f* s = nullptr;
    ASSERT_EQ(ARM_qvdDFTInitAlloc_R_32f(&s, L, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone), ippStsNoErr);
    const size_t bins = 2 * (L / 2 + 1);
    std::vector<float> X(bins, 99.0f);
    ASSERT_EQ(ARM_qvdDFTFwd_RToCCS_32f(x.data(), X.data(), s, nullptr), ippStsNoErr);
    EXPECT_EQ(x, xKeep);
    const double tol = Tolerance(L);
    for (size_t i = 0; i < bins; ++i) ASSERT_NEAR(X[i], want[i], tol) << "float " << i;

    // Inverse of a spectrum that is not a forward result (random imaginary
    // parts at bin 0 and L/2 included: they do not reach the real output).
    auto Y = testkit::RandomFloats(bins, 77 + L);
    const std::vector<float> yKeep = Y;
    auto back = InverseReference(Y, L);
    std::vector<float> y(L);
    ASSERT_EQ(ARM_qvdDFTInv_CCSToR_32f(Y.data(), y.data(), s, nullptr), ippStsNoErr);
    EXPECT_EQ(Y, yKeep);
    for (int n = 0; n < L; ++n) ASSERT_NEAR(y[n], back[n], 2 * tol) << "sample " << n;
    ARM_qvdDFTFree_R_32f(s);
  }
}

TEST(MixedRadixDft, RoundTripGainsByFlag) {
  struct FlagCase {
    int flag;
    bool timesL;
  };
  const FlagCase flags[] = {{IPP_FFT_DIV_FWD_BY_N, false},
                            {IPP_FFT_DIV_INV_BY_N, false},
                            {IPP_FFT_DIV_BY_SQRTN, false},
                            {IPP_FFT_NODIV_BY_ANY, true}};
  for (int L : {1, 15, 16, 60}) {
    for (const FlagCase& f : flags) {
      auto x = testkit::RandomFloats(L, 5 + L);
      IppsDFTSpec_R_32f* s = nullptr;
      ASSERT_EQ(ARM_qvdDFTInitAlloc_R_32f(&s, L, f.flag, ippAlgHintNone), ippStsNoErr);
      // In place the buffer must hold the spectrum, 2 * (L / 2 + 1) floats: 62 for L = 60, more
      // than the 60 input samples.
      std::vector<float> buf(L + 2);
      std::copy(x.begin(), x.end(), buf.begin());
      ASSERT_EQ(ARM_qvdDFTFwd_RToCCS_32f(buf.data(), buf.data(), s, nullptr), ippStsNoErr);  // in place
      if (L == 1) {
        EXPECT_EQ(buf[0], x[0] * s->FwdGain_);
        EXPECT_EQ(buf[1], 0.0f);
      }
      ASSERT_EQ(ARM_qvdDFTInv_CCSToR_32f(buf.data(), buf.data(), s, nullptr), ippStsNoErr);
      // Without division the round trip multiplies by L, so the tolerance grows with it; for the
      // other flags the two gains multiply to 1.
      const double scale = f.timesL ? L : 1.0;
      for (int n = 0; n < L; ++n) EXPECT_NEAR(buf[n], x[n] * scale, 2e-6 * scale) << L << " flag " << f.flag;
      ARM_qvdDFTFree_R_32f(s);
    }
  }
}

TEST(MixedRadixDft, ErrorsLeaveNothingAllocated) {
  const int64_t live = qvd::GetHeapStats().live;
  IppsDFTSpec_R_32f* s = reinterpret_cast<IppsDFTSpec_R_32f*>(&s);
  EXPECT_EQ(ARM_qvdDFTInitAlloc_R_32f(nullptr, 16, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone), ippStsNullPtrErr);
  struct BadCase {
    int len, flag;
    IppStatus status;
  };
  // The first four lengths contain a prime above 37: 41 itself, 241 in 4097, 41 in 82 and 43 in
  // 430. The mixed cases fix the order of checks: size before flag (-4 with flag 3), flag before
  // factorisation (41 with flag 0).
  const BadCase bad[] = {{41, 8, ippStsErr},   {4097, 8, ippStsErr}, {82, 2, ippStsErr},     {2 * 43 * 5, 1, ippStsErr},
                         {0, 8, ippStsSizeErr}, {-4, 3, ippStsSizeErr}, {16, 3, ippStsFftFlagErr}, {41, 0, ippStsFftFlagErr}};
  for (const BadCase& b : bad) {
    // A non-null marker, so finding null afterwards shows that the failing call cleared the
    // pointer.
    s = reinterpret_cast<IppsDFTSpec_R_32f*>(&s);
    EXPECT_EQ(ARM_qvdDFTInitAlloc_R_32f(&s, b.len, b.flag, ippAlgHintNone), b.status) << b.len;
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(qvd::GetHeapStats().live, live) << b.len;
  }
  // Makes the setup fail at two points; a block obtained before the failure has to be returned, or
  // the live count would stay above the baseline.
  for (int k = 1; k <= 2; ++k) {
    testkit::HeapFailure fail(k);
    s = reinterpret_cast<IppsDFTSpec_R_32f*>(&s);
    EXPECT_EQ(ARM_qvdDFTInitAlloc_R_32f(&s, 60, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone), ippStsMemAllocErr);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(qvd::GetHeapStats().live, live);
  }
  ASSERT_EQ(ARM_qvdDFTInitAlloc_R_32f(&s, 60, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone), ippStsNoErr);
  // A required size of 0 fits the null work buffer passed to the transforms in these tests.
  int size = -1;
  EXPECT_EQ(ARM_qvdDFTGetBufSize_R_32f(s, &size), ippStsNoErr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(ARM_qvdDFTGetBufSize_R_32f(nullptr, &size), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdDFTGetBufSize_R_32f(s, nullptr), ippStsNullPtrErr);
  float buf[62] = {};
  EXPECT_EQ(ARM_qvdDFTFwd_RToCCS_32f(nullptr, buf, s, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdDFTFwd_RToCCS_32f(buf, nullptr, s, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdDFTFwd_RToCCS_32f(buf, buf, nullptr, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdDFTInv_CCSToR_32f(nullptr, buf, s, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdDFTInv_CCSToR_32f(buf, buf, nullptr, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdDFTFree_R_32f(s), ippStsNoErr);
  EXPECT_EQ(ARM_qvdDFTFree_R_32f(nullptr), ippStsNullPtrErr);
  EXPECT_EQ(qvd::GetHeapStats().live, live);
}

}  // namespace
