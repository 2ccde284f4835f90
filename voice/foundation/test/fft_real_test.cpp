// Real FFT in CCS layout, its spec, and the radix-4 engine under it. The
// oracle is a direct DFT in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ARMFFT.h"
#include "QvdFFT.h"
#include "testkit.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// cos and sin of 2π·t/N with t reduced first, so that the reference itself
// carries no growing angle error.
void CosSin(int64_t t, int N, double& c, double& s) {
  // The remainder keeps the sign of t, so a negative t needs the added N to land in [0, N); t = -1
  // with N = 8 becomes 7.
  t %= N;
  if (t < 0) t += N;
  const double a = 2.0 * kPi * static_cast<double>(t) / N;
  c = std::cos(a);
  s = std::sin(a);
}

// X[k] = sum x[n] e^(-2πi·nk/N) for k = 0..N/2, CCS.
std::vector<double> RefForward(const std::vector<float>& x) {
  const int N = static_cast<int>(x.size());
  std::vector<double> X(N + 2, 0.0);
  for (int k = 0; k <= N / 2; ++k) {
    double re = 0, im = 0;
    for (int n = 0; n < N; ++n) {
      double c, s;
      // The cast comes before the multiplication, so the index product is formed in 64 bits
      // whatever N is.
      CosSin(static_cast<int64_t>(n) * k, N, c, s);
      re += x[n] * c;
      im -= x[n] * s;
    }
    X[2 * k] = re;
    X[2 * k + 1] = im;
  }
  return X;
}

// x[n] = sum over all k of X[k] e^(+2πi·nk/N), X Hermitian, bins 0 and N/2 real.
std::vector<double> RefInverse(const std::vector<float>& X, int N) {
  std::vector<double> x(N, 0.0);
  for (int n = 0; n < N; ++n) {
    // Starts from bin 0, whose imaginary part is never read. X[N] is the real part of bin N/2, and
    // its factor e^(πi·n) is just +1 or -1. With N = 1 there is no such second edge bin, hence the
    // guard.
    double acc = X[0];
    if (N > 1) acc += X[N] * ((n & 1) ? -1.0 : 1.0);
    for (int k = 1; k < N / 2; ++k) {
      double c, s;
      CosSin(static_cast<int64_t>(n) * k, N, c, s);
      // Bins k and N-k are conjugates, so their two terms add up to twice the real part of one. No
      // 1/N is applied; callers pass that factor to MaxAbsDiff.
      acc += 2.0 * (X[2 * k] * c - X[2 * k + 1] * s);
    }
    x[n] = acc;
  }
  return x;
}

// Complex DFT of interleaved values, sign -1 forward, +1 inverse (unscaled).
std::vector<double> RefComplex(const std::vector<float>& z, int sign) {
  const int M = static_cast<int>(z.size() / 2);
  std::vector<double> Z(2 * M, 0.0);
  for (int k = 0; k < M; ++k) {
    double re = 0, im = 0;
    for (int n = 0; n < M; ++n) {
      double c, s;
      CosSin(static_cast<int64_t>(n) * k, M, c, s);
      // CosSin gives the sine of the positive angle; the sign turns it into the forward or inverse
      // factor, so one loop serves both directions.
      s *= sign;
      re += z[2 * n] * c - z[2 * n + 1] * s;
      im += z[2 * n] * s + z[2 * n + 1] * c;
    }
    Z[2 * k] = re;
    Z[2 * k + 1] = im;
  }
  return Z;
}

// Compares the first n values only, which lets a reference vector be longer than the result. The
// scale multiplies the reference, not the measured value.
double MaxAbsDiff(const float* a, const std::vector<double>& b, size_t n, double scale = 1.0) {
  double m = 0;
  for (size_t i = 0; i < n; ++i) m = std::fmax(m, std::fabs(a[i] - scale * b[i]));
  return m;
}

// Largest absolute error allowed against the double-precision DFT for inputs
// in [-1, 1): rounding grows with the number of stages and with the size of
// the values (sqrt(N) for random data). The measured errors are 2.5 to 3
// times below it.
// Floats of a CCS spectrum: N/2+1 bins.
int CcsLen(int N) { return 2 * (N / 2 + 1); }

// For N = 1024 this gives 6e-8 · 11 · 32, about 2.1e-5; for N = 1 the logarithm is 0 and 6e-8
// remains.
double Tolerance(int N) { return 6e-8 * (1 + std::log2(static_cast<double>(N))) * std::sqrt(static_cast<double>(N)); }

// Owns one spec for the length of a test. The default null of p is in place before the constructor
// body runs, and the destructor frees p only when init produced something. Keep it a local and do
// not copy it, since each copy would free the same p. The constructor does not assert; tests read
// status themselves.
struct Spec {
  Spec(int order, int flag) { status = ARM_qvdFFTInitAlloc_R_32f(&p, order, flag, ippAlgHintNone); }
  ~Spec() {
    if (p) ARM_qvdFFTFree_R_32f(p);
  }
  IppsFFTSpec_R_32f* p = nullptr;
  IppStatus status;
};

// Hermitian test spectrum with non-zero imaginary parts at DC and Nyquist,
// which the inverse must ignore.
std::vector<float> RandomSpectrum(int N, uint32_t seed) {
  std::vector<float> X = testkit::RandomFloats(static_cast<size_t>(N) + 2, seed);
  return X;
}
// Takes the spectrum by value, so the caller's copy keeps its edge values. For N >= 2 the last
// element, index N + 1, is the imaginary part of bin N/2. For N = 1 the only bin is covered by
// X[1].
std::vector<float> ZeroEdgeImag(std::vector<float> X) {
  X[1] = 0.0f;
  X[X.size() - 1] = 0.0f;
  return X;
}

// The parameter is the order, and each test derives the length as N = 1 << order.
class FftRealOrder : public ::testing::TestWithParam<int> {};

TEST_P(FftRealOrder, ForwardMatchesDftWithExactZeroEdgeImaginaryParts) {
  const int order = GetParam();
  const int N = 1 << order;
  Spec spec(order, IPP_FFT_DIV_INV_BY_N);
  ASSERT_EQ(spec.status, ippStsNoErr);
  const std::vector<float> x = testkit::RandomFloats(N, 100 + order);
  const std::vector<float> keep = x;
  // The 7.0 filling makes a value the transform fails to write show up as an error. CcsLen equals
  // N + 2 for even N but is 2 for N = 1, where bins 0 and N/2 are the same.
  std::vector<float> X(CcsLen(N), 7.0f);
  ASSERT_EQ(ARM_qvdFFTFwd_RToCCS_32f(x.data(), X.data(), spec.p, nullptr), ippStsNoErr);
  EXPECT_EQ(x, keep);
  const std::vector<double> ref = RefForward(x);
  EXPECT_LE(MaxAbsDiff(X.data(), ref, CcsLen(N)), Tolerance(N)) << "N=" << N;
  // Compared with SameFloat because == would also accept -0 here.
  EXPECT_TRUE(testkit::SameFloat(X[1], 0.0f));
  EXPECT_TRUE(testkit::SameFloat(X[CcsLen(N) - 1], 0.0f));
}

TEST_P(FftRealOrder, InverseMatchesDftDividedByNAndIgnoresEdgeImaginaryParts) {
  const int order = GetParam();
  const int N = 1 << order;
  Spec spec(order, IPP_FFT_DIV_INV_BY_N);
  ASSERT_EQ(spec.status, ippStsNoErr);
  const std::vector<float> X = RandomSpectrum(N, 200 + order);
  const std::vector<float> keep = X;
  std::vector<float> x(N, 7.0f), x0(N, 7.0f);
  ASSERT_EQ(ARM_qvdFFTInv_CCSToR_32f(X.data(), x.data(), spec.p, nullptr), ippStsNoErr);
  EXPECT_EQ(X, keep);
  const std::vector<double> ref = RefInverse(X, N);
  // The reference is unscaled while this flag divides the inverse by N, so both the reference and
  // the limit shrink by N; the limit is then doubled. For N = 1024 it is about 4.1e-8.
  EXPECT_LE(MaxAbsDiff(x.data(), ref, N, 1.0 / N), Tolerance(N) / N * 2) << "N=" << N;
  // The imaginary parts of bins 0 and N/2 have no effect at all.
  const std::vector<float> X0 = ZeroEdgeImag(X);
  ASSERT_EQ(ARM_qvdFFTInv_CCSToR_32f(X0.data(), x0.data(), spec.p, nullptr), ippStsNoErr);
  // Compares with the run on cleared edges bit for bit, so even a rounding-sized influence of
  // those two values would fail.
  for (int n = 0; n < N; ++n) EXPECT_TRUE(testkit::SameFloat(x[n], x0[n])) << n;
}

TEST_P(FftRealOrder, ForwardThenInverseReturnsTheInputForEveryFlag) {
  const int order = GetParam();
  const int N = 1 << order;
  const std::vector<float> x = testkit::RandomFloats(N, 300 + order);
  struct Case {
    int flag;
    float expectFactor;
  };
  // The factor is the product of both directions: three flags return the input itself, while with
  // no division the round trip grows by N.
  for (const Case c : {Case{IPP_FFT_DIV_FWD_BY_N, 1.0f}, Case{IPP_FFT_DIV_INV_BY_N, 1.0f},
                       Case{IPP_FFT_DIV_BY_SQRTN, 1.0f}, Case{IPP_FFT_NODIV_BY_ANY, static_cast<float>(N)}}) {
    Spec spec(order, c.flag);
    ASSERT_EQ(spec.status, ippStsNoErr);
    std::vector<float> X(N + 2), y(N);
    ASSERT_EQ(ARM_qvdFFTFwd_RToCCS_32f(x.data(), X.data(), spec.p, nullptr), ippStsNoErr);
    ASSERT_EQ(ARM_qvdFFTInv_CCSToR_32f(X.data(), y.data(), spec.p, nullptr), ippStsNoErr);
    double err = 0;
    // Dividing by the expected factor makes the error relative to the input, so one limit serves
    // all flags. At order 10 that limit is 1.1e-6.
    for (int n = 0; n < N; ++n) err = std::fmax(err, std::fabs(y[n] - c.expectFactor * x[n]) / c.expectFactor);
    EXPECT_LE(err, 1e-7 * (1 + order)) << "flag " << c.flag << " N=" << N;
  }
}

TEST_P(FftRealOrder, InPlaceEqualsOutOfPlaceBitForBit) {
  const int order = GetParam();
  const int N = 1 << order;
  // The first flag has both gains at 1; the second has gains other than 1 as soon as N > 1, so the
  // in-place path is compared with real scaling too.
  for (int flag : {IPP_FFT_DIV_INV_BY_N, IPP_FFT_DIV_BY_SQRTN}) {
    Spec spec(order, flag);
    ASSERT_EQ(spec.status, ippStsNoErr);
    const std::vector<float> x = testkit::RandomFloats(N, 400 + order);
    // The input has only N samples, but buf needs N + 2 floats because the spectrum is written
    // over it in place.
    std::vector<float> out(N + 2), buf(N + 2);
    std::copy(x.begin(), x.end(), buf.begin());
    ASSERT_EQ(ARM_qvdFFTFwd_RToCCS_32f(x.data(), out.data(), spec.p, nullptr), ippStsNoErr);
    ASSERT_EQ(ARM_qvdFFTFwd_RToCCS_32f(buf.data(), buf.data(), spec.p, nullptr), ippStsNoErr);
    for (int i = 0; i < CcsLen(N); ++i) ASSERT_TRUE(testkit::SameFloat(out[i], buf[i])) << "fwd " << i;

    const std::vector<float> X = RandomSpectrum(N, 500 + order);
    std::vector<float> y(N);
    buf = X;
    ASSERT_EQ(ARM_qvdFFTInv_CCSToR_32f(X.data(), y.data(), spec.p, nullptr), ippStsNoErr);
    ASSERT_EQ(ARM_qvdFFTInv_CCSToR_32f(buf.data(), buf.data(), spec.p, nullptr), ippStsNoErr);
    for (int i = 0; i < N; ++i) ASSERT_TRUE(testkit::SameFloat(y[i], buf[i])) << "inv " << i;

    // The spec's own work buffer as the source is used as it stands.
    if (order > 0) {
      // The results already in out and y serve as the expected values, so a source in TmpBuf_ must
      // give the same bits as an ordinary one.
      std::copy(x.begin(), x.end(), spec.p->TmpBuf_);
      ASSERT_EQ(ARM_qvdFFTFwd_RToCCS_32f(spec.p->TmpBuf_, buf.data(), spec.p, nullptr), ippStsNoErr);
      for (int i = 0; i < CcsLen(N); ++i) ASSERT_TRUE(testkit::SameFloat(out[i], buf[i])) << "fwd tmp " << i;
      // Copies all N + 2 floats of the spectrum, so TmpBuf_ must hold at least that many, not just
      // N.
      std::copy(X.begin(), X.end(), spec.p->TmpBuf_);
      ASSERT_EQ(ARM_qvdFFTInv_CCSToR_32f(spec.p->TmpBuf_, buf.data(), spec.p, nullptr), ippStsNoErr);
      for (int i = 0; i < N; ++i) ASSERT_TRUE(testkit::SameFloat(y[i], buf[i])) << "inv tmp " << i;
    }
  }
}

TEST_P(FftRealOrder, TransformsMakeNoHeapRequest) {
  const int order = GetParam();
  const int N = 1 << order;
  Spec spec(order, IPP_FFT_DIV_INV_BY_N);
  std::vector<float> x = testkit::RandomFloats(N, 1), X(N + 2);
  // Created after the spec and the vectors, so that their own allocations are not counted.
  testkit::HeapRequestCounter counter;
  for (int i = 0; i < 4; ++i) {
    ARM_qvdFFTFwd_RToCCS_32f(x.data(), X.data(), spec.p, nullptr);
    ARM_qvdFFTInv_CCSToR_32f(X.data(), x.data(), spec.p, nullptr);
  }
  EXPECT_EQ(counter.Count(), 0u);
}

// Range leaves out its end, so orders 0 to 10 run, that is N = 1 to 1024. Order 10 is the largest
// that init accepts; see InitChecksInOrder.
INSTANTIATE_TEST_SUITE_P(Orders, FftRealOrder, ::testing::Range(0, 11));

// At bin 0 every factor is 1, and at bin 256 the factors alternate between +1 and -1. The real
// part of bin 256 sits at index 2 · 256 = 512.
TEST(FftReal, EdgeBinsOfA512PointTransformAreTheSumAndTheAlternatingSum) {
  Spec spec(9, IPP_FFT_DIV_INV_BY_N);
  const std::vector<float> x = testkit::RandomFloats(512, 7);
  std::vector<float> X(514);
  ASSERT_EQ(ARM_qvdFFTFwd_RToCCS_32f(x.data(), X.data(), spec.p, nullptr), ippStsNoErr);
  double sum = 0, alt = 0;
  for (int n = 0; n < 512; ++n) {
    sum += x[n];
    alt += (n & 1) ? -x[n] : x[n];
  }
  EXPECT_NEAR(X[0], sum, 2e-5);
  EXPECT_NEAR(X[512], alt, 2e-5);
}

TEST(FftReal, OrderZeroPassesTheSampleThroughWithoutGain) {
  for (int flag : {IPP_FFT_DIV_FWD_BY_N, IPP_FFT_DIV_INV_BY_N, IPP_FFT_DIV_BY_SQRTN, IPP_FFT_NODIV_BY_ANY}) {
    Spec spec(0, flag);
    spec.p->FwdGain_ = 3.0f;  // must not be applied at order 0
    spec.p->InvGain_ = 3.0f;
    const float x = 0.625f;
    // The 4.0 is an imaginary part at bin 0 and must not reach y. If the gains of 3 were applied,
    // the results would be 1.875 and -4.5 instead of 0.625 and -1.5.
    float X[2] = {9, 9}, CCS[2] = {-1.5f, 4.0f}, y = 9;
    ASSERT_EQ(ARM_qvdFFTFwd_RToCCS_32f(&x, X, spec.p, nullptr), ippStsNoErr);
    EXPECT_EQ(X[0], 0.625f);
    EXPECT_TRUE(testkit::SameFloat(X[1], 0.0f));
    ASSERT_EQ(ARM_qvdFFTInv_CCSToR_32f(CCS, &y, spec.p, nullptr), ippStsNoErr);
    EXPECT_EQ(y, -1.5f);
  }
}

// InvGain_ is relative to an inverse that has already been divided by n: 1 keeps that division, n
// cancels it, and the square root of n leaves 1/sqrt(n). For n = 512 the root is about 22.63, and
// 22.63 / 512 is about 0.0442, the same as the forward gain for that flag.
TEST(FftReal, GainsByFlag) {
  struct Case {
    int flag;
    float fwd, inv;
  };
  const float n = 512.0f;
  const float rs = static_cast<float>(std::sqrt(static_cast<double>(1.0f / n)));
  const float s = static_cast<float>(std::sqrt(static_cast<double>(n)));
  for (const Case c : {Case{IPP_FFT_DIV_FWD_BY_N, 1.0f / n, n}, Case{IPP_FFT_DIV_INV_BY_N, 1.0f, 1.0f},
                       Case{IPP_FFT_DIV_BY_SQRTN, rs, s}, Case{IPP_FFT_NODIV_BY_ANY, 1.0f, n}}) {
    Spec spec(9, c.flag);
    ASSERT_EQ(spec.status, ippStsNoErr);
    EXPECT_EQ(spec.p->FwdGain_, c.fwd) << c.flag;
    EXPECT_EQ(spec.p->InvGain_, c.inv) << c.flag;
    EXPECT_EQ(spec.p->order_, 9);
    EXPECT_EQ(spec.p->Twiddle_step, 2);
    EXPECT_EQ(spec.p->Twiddle_, nullptr);
    ASSERT_NE(spec.p->TmpBuf_, nullptr);
  }
}

// Multiplying by zero would not pass: NaN times 0 is NaN, and one NaN sample reaches every bin.
// The outputs must therefore be written as +0, and a gain of -0 must count as zero as well.
TEST(FftReal, ZeroGainClearsEvenNaNResults) {
  Spec spec(4, IPP_FFT_DIV_INV_BY_N);
  spec.p->FwdGain_ = 0.0f;
  spec.p->InvGain_ = -0.0f;
  std::vector<float> x(16, 1.0f), X(18, 5.0f), y(16, 5.0f);
  x[3] = NAN;
  ASSERT_EQ(ARM_qvdFFTFwd_RToCCS_32f(x.data(), X.data(), spec.p, nullptr), ippStsNoErr);
  for (float v : X) EXPECT_TRUE(testkit::SameFloat(v, 0.0f));
  std::vector<float> S(18, NAN);
  ASSERT_EQ(ARM_qvdFFTInv_CCSToR_32f(S.data(), y.data(), spec.p, nullptr), ippStsNoErr);
  for (float v : y) EXPECT_TRUE(testkit::SameFloat(v, 0.0f));
}

// ---------------------------------------------------------------------------
// Status table.

TEST(FftRealStatus, InitChecksInOrder) {
  struct Case {
    int order, flag;
    IppStatus expect;
  };
  // Orders outside 0 to 12 report the order error even when the flag is bad too, as {13, 3} shows.
  // Orders 11 and 12 get past that check but end in the flag error even with a valid flag. Only
  // single flags are accepted; 3, a mix of 1 and 2, is not.
  const Case cases[] = {
      {-1, 2, ippStsFftOrderErr}, {13, 2, ippStsFftOrderErr}, {13, 3, ippStsFftOrderErr},
      {INT32_MIN, 2, ippStsFftOrderErr}, {0, 0, ippStsFftFlagErr}, {9, 3, ippStsFftFlagErr},
      {9, 16, ippStsFftFlagErr}, {9, -2, ippStsFftFlagErr}, {11, 2, ippStsFftFlagErr},
      {12, 8, ippStsFftFlagErr}, {11, 3, ippStsFftFlagErr}, {10, 2, ippStsNoErr},
      {0, 1, ippStsNoErr},
  };
  // Baseline for the leak check after each case; it must be met again both after a failed init and
  // after a free.
  const int64_t live = qvd::GetHeapStats().live;
  for (const Case& c : cases) {
    FFTSpec_R_32f stale{};
    IppsFFTSpec_R_32f* p = &stale;  // must be cleared on failure
    EXPECT_EQ(ARM_qvdFFTInitAlloc_R_32f(&p, c.order, c.flag, ippAlgHintFast), c.expect)
        << c.order << "/" << c.flag;
    if (c.expect != ippStsNoErr) {
      EXPECT_EQ(p, nullptr);
    } else {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(ARM_qvdFFTFree_R_32f(p), ippStsNoErr);
    }
    EXPECT_EQ(qvd::GetHeapStats().live, live);
  }
}

TEST(FftRealStatus, NullSpecPointerFailsWithoutSideEffect) {
  testkit::HeapRequestCounter counter;
  EXPECT_EQ(ARM_qvdFFTInitAlloc_R_32f(nullptr, 9, 2, ippAlgHintNone), ippStsNullPtrErr);
  // Order and flag are both bad here as well, so the result shows that the null check comes first.
  EXPECT_EQ(ARM_qvdFFTInitAlloc_R_32f(nullptr, 13, 3, ippAlgHintNone), ippStsNullPtrErr);
  EXPECT_EQ(counter.Count(), 0u);
}

TEST(FftRealStatus, AllocationFailureLeavesNothingBehind) {
  // Allocation comes before the size check of orders 11 and 12.
  for (int order : {9, 11}) {
    // Init asks the heap twice, once for each block counted in
    // SpecTakesTwoBlocksAndFreeReturnsBoth, so the two values of k cover both requests. A failure
    // at the second must also give back the first block.
    for (uint64_t k : {1u, 2u}) {
      const int64_t live = qvd::GetHeapStats().live;
      IppsFFTSpec_R_32f* p = nullptr;
      IppStatus st;
      {
        // The inner scope ends the forced failure before the checks below run.
        testkit::HeapFailure fail(k);
        st = ARM_qvdFFTInitAlloc_R_32f(&p, order, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
      }
      EXPECT_EQ(st, ippStsMemAllocErr) << order << " k=" << k;
      EXPECT_EQ(p, nullptr);
      EXPECT_EQ(qvd::GetHeapStats().live, live);
    }
  }
}

TEST(FftRealStatus, SpecTakesTwoBlocksAndFreeReturnsBoth) {
  const int64_t live = qvd::GetHeapStats().live;
  IppsFFTSpec_R_32f* p = nullptr;
  testkit::HeapRequestCounter counter;
  ASSERT_EQ(ARM_qvdFFTInitAlloc_R_32f(&p, 8, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone), ippStsNoErr);
  EXPECT_EQ(counter.Count(), 2u);
  EXPECT_EQ(qvd::GetHeapStats().live, live + 2);
  EXPECT_EQ(ARM_qvdFFTFree_R_32f(p), ippStsNoErr);
  EXPECT_EQ(qvd::GetHeapStats().live, live);
  EXPECT_EQ(ARM_qvdFFTFree_R_32f(nullptr), ippStsNullPtrErr);
}

TEST(FftRealStatus, BufSizeIsZero) {
  Spec spec(9, IPP_FFT_DIV_INV_BY_N);
  int size = -1;
  EXPECT_EQ(ARM_qvdFFTGetBufSize_R_32f(nullptr, &size), ippStsNullPtrErr);
  // A failed query leaves the caller's variable as it was.
  EXPECT_EQ(size, -1);
  EXPECT_EQ(ARM_qvdFFTGetBufSize_R_32f(spec.p, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdFFTGetBufSize_R_32f(spec.p, &size), ippStsNoErr);
  EXPECT_EQ(size, 0);
}

TEST(FftRealStatus, TransformsRejectNullPointersAndWriteNothing) {
  Spec spec(4, IPP_FFT_DIV_INV_BY_N);
  std::vector<float> src(18, 1.0f);
  // Eighteen floats is the full N + 2 of order 4, so a write anywhere in the output range would be
  // seen.
  testkit::Poisoned<float> dst(18);
  EXPECT_EQ(ARM_qvdFFTFwd_RToCCS_32f(nullptr, dst.data(), spec.p, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdFFTFwd_RToCCS_32f(src.data(), nullptr, spec.p, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdFFTFwd_RToCCS_32f(src.data(), dst.data(), nullptr, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdFFTInv_CCSToR_32f(nullptr, dst.data(), spec.p, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdFFTInv_CCSToR_32f(src.data(), nullptr, spec.p, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdFFTInv_CCSToR_32f(src.data(), dst.data(), nullptr, nullptr), ippStsNullPtrErr);
  EXPECT_TRUE(dst.Untouched());
}

// ---------------------------------------------------------------------------
// The engine and its table.

TEST(FftEngine, TwiddleTableHoldsRoundedCosinesAndSines) {
  // Row k holds three complex factors for the angles k, 2k and 3k out of 1024 steps per turn, each
  // stored as cosine and negated sine. For k = 5 and j = 2 the angle index is 10 and the pair sits
  // at 32 and 33.
  for (int k = 0; k < 256; ++k) {
    for (int j = 1; j <= 3; ++j) {
      const int t = (j * k) % 1024;
      const long double a = 2.0L * 3.14159265358979323846264338327950288L * t / 1024.0L;
      float c = static_cast<float>(std::cos(a)), s = static_cast<float>(-std::sin(a));
      // The computed cosine of a quarter turn is not exactly 0, and -sin(0) is -0, so these
      // entries are set by hand. As j·k stops at 765, only t = 0 and t = 256 (k = 128, j = 2) are
      // met.
      if (t % 256 == 0) {  // quarter turns are exact
        c = (t == 0) ? 1.0f : (t == 512 ? -1.0f : 0.0f);
        s = (t == 256) ? -1.0f : (t == 768 ? 1.0f : 0.0f);
      }
      const float gotC = Twiddle[6 * k + 2 * (j - 1)], gotS = Twiddle[6 * k + 2 * (j - 1) + 1];
      EXPECT_PRED_FORMAT3(testkit::UlpNear, gotC, c, 0) << k << "," << j;
      EXPECT_PRED_FORMAT3(testkit::UlpNear, gotS, s, 0) << k << "," << j;
    }
  }
  EXPECT_TRUE(testkit::SameFloat(Twiddle[0], 1.0f));
  EXPECT_TRUE(testkit::SameFloat(Twiddle[1], 0.0f));
}

TEST(FftEngine, ComplexTransformsMatchTheDftForEverySize) {
  // The lengths alternate between powers of four and twice a power of four, so the radix-4 engine
  // runs with and without a leftover factor of 2.
  for (int M = 8; M <= 1024; M *= 2) {
    const std::vector<float> z = testkit::RandomFloats(2 * M, 600 + M);
    std::vector<float> work = z, Z(2 * M, 9.0f);
    // The third argument is the stride through the 1024-step table: 128 for M = 8 and 1 for M =
    // 1024. The tolerance below takes 2·M because it counts floats, not complex values.
    ARM_fft_cplx(Z.data(), work.data(), 1024 / M, M);
    EXPECT_LE(MaxAbsDiff(Z.data(), RefComplex(z, -1), 2 * M), Tolerance(2 * M)) << "fwd M=" << M;
    // Refilled because the forward call was given work as writable memory, and the inverse must
    // start from the same data.
    work = z;
    ARM_ifft_cplx(Z.data(), work.data(), 1024 / M, M);
    // The engine's inverse divides by M itself, so the unscaled reference and the limit are both
    // scaled by 1/M.
    EXPECT_LE(MaxAbsDiff(Z.data(), RefComplex(z, +1), 2 * M, 1.0 / M), Tolerance(2 * M) / M) << "inv M=" << M;
  }
}

}  // namespace
