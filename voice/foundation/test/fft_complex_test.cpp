/*
 * Tests complex FFTs in interleaved and split storage, a real FFT with two spectrum layouts, and
 * the lower-level routines for permuting, transforming and converting data. Results are compared
 * with a reference DFT in double, whose fast recursive form is itself checked against a direct
 * sum. The transform tests allocate a spec from an order, the base-2 logarithm of the length, and
 * a scaling flag, run it forward and inverse, and free it. The last test has no spec and calls the
 * engine by hand, in the order deinterleave, transform, bit-reverse, convert.
 */
#include <cmath>
#include <complex>
#include <vector>

#include "QvdFFT.h"
#include "QvdFFTC.h"
#include "qvd_heap.h"
#include "testkit.h"

namespace {

typedef std::complex<double> cd;
const double kPi = 3.14159265358979323846;

// Plain O(N^2) DFT in double; sign -1 forward, +1 inverse (unscaled).
std::vector<cd> SlowDft(const std::vector<cd>& x, int sign) {
  // Reducing n * k modulo N keeps the angle under one turn, so large products do not cost
  // precision: for N = 8, n = k = 7 gives 49 % 8 = 1.
  const size_t N = x.size();
  std::vector<cd> X(N);
  for (size_t k = 0; k < N; ++k)
    for (size_t n = 0; n < N; ++n) X[k] += x[n] * std::polar(1.0, sign * 2.0 * kPi * double((n * k) % N) / double(N));
  return X;
}

// Recursive radix-2 DFT in double (checked against SlowDft below), so the
// large orders stay quick.
std::vector<cd> Dft(const std::vector<cd>& x, int sign) {
  const size_t N = x.size();
  // The length must be a power of two. Halving an odd length above 8 would drop a sample, and
  // small blocks go to the direct sum.
  if (N <= 8) return SlowDft(x, sign);
  std::vector<cd> e(N / 2), o(N / 2);
  for (size_t n = 0; n < N / 2; ++n) {
    e[n] = x[2 * n];
    o[n] = x[2 * n + 1];
  }
  auto E = Dft(e, sign), O = Dft(o, sign);
  std::vector<cd> X(N);
  for (size_t k = 0; k < N / 2; ++k) {
    // One product serves two bins: the twiddle factor half a turn further on is the negative of
    // this one, so bin k + N/2 subtracts what bin k adds.
    const cd t = std::polar(1.0, sign * 2.0 * kPi * double(k) / double(N)) * O[k];
    X[k] = E[k] + t;
    X[k + N / 2] = E[k] - t;
  }
  return X;
}

// Inputs in [-1, 1): bins of about sqrt(N); float error grows with log N.
double Tol(int order) { return 3e-7 * std::sqrt(double(1 << order)) * (order + 1); }

// Takes consecutive floats as real and imaginary parts. The doubles hold exact float values, so
// converting them back to float in the tests loses nothing.
std::vector<cd> RandomComplex(int N, uint32_t seed) {
  auto r = testkit::RandomFloats(2 * N, seed);
  std::vector<cd> x(N);
  for (int n = 0; n < N; ++n) x[n] = cd(r[2 * n], r[2 * n + 1]);
  return x;
}

TEST(ComplexFft, DoubleReferenceAgreesWithPlainDft) {
  auto x = RandomComplex(64, 1);
  // Length 64 passes through three levels of splitting before it reaches the 8-point base case, so
  // the butterfly code is really exercised.
  auto a = Dft(x, -1), b = SlowDft(x, -1);
  for (int k = 0; k < 64; ++k) EXPECT_NEAR(std::abs(a[k] - b[k]), 0.0, 1e-12);
}

TEST(ComplexFft, CoefficientTablesFollowTheCosineRule) {
  // An order-3 spec must be enough to make all ten table sizes usable, up to n = 1024. The tables
  // are read after the spec is freed, so they must not belong to it.
  IppsFFTSpec_C_32fc* s = nullptr;
  ASSERT_EQ(ARM_qvdFFTInitAlloc_C_32fc(&s, 3, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone), ippStsNoErr);
  ARM_qvdFFTFree_C_32fc(s);
  // The halving recurrence stays within 2.5e-7 of the cosine rule (largest
  // deviation 2.0e-7, at n = 1024).
  for (int j = 0; j < 10; ++j) {
    // Table j has n = 2 << j entries at steps of 1/(4n) of a turn, which covers a quarter turn
    // without its end. For j = 0 the angles are 0 and 1/8 turn; the W3n tables hold three times
    // each angle.
    const int n = 2 << j;
    EXPECT_EQ(W1n_R[j][0], 1.0f);
    EXPECT_EQ(W1n_I[j][0], 0.0f);
    EXPECT_EQ(W3n_R[j][0], 1.0f);
    EXPECT_EQ(W3n_I[j][0], 0.0f);
    for (int k = 0; k < n; ++k) {
      const double a = 2.0 * kPi * k / (4.0 * n);
      ASSERT_NEAR(W1n_R[j][k], std::cos(a), 2.5e-7) << n << " " << k;
      ASSERT_NEAR(W1n_I[j][k], -std::sin(a), 2.5e-7) << n << " " << k;
      ASSERT_NEAR(W3n_R[j][k], std::cos(3 * a), 2.5e-7) << n << " " << k;
      ASSERT_NEAR(W3n_I[j][k], -std::sin(3 * a), 2.5e-7) << n << " " << k;
    }
  }
  // Table 0 uses just two entries, and the slots read here, behind them, must hold zero.
  EXPECT_EQ(W1n_R[0][2], 0.0f);
  EXPECT_EQ(W3n_I[0][3], 0.0f);
}

// Every order, both directions, against the double DFT; in place equals out
// of place bit for bit.
TEST(ComplexFft, InterleavedMatchesDoubleDftEveryOrder) {
  // 11 is the highest order the interleaved form accepts; order 12 is expected to be refused in
  // SpecChecksAndFailures.
  for (int order = 0; order <= 11; ++order) {
    const int N = 1 << order;
    IppsFFTSpec_C_32fc* s = nullptr;
    ASSERT_EQ(ARM_qvdFFTInitAlloc_C_32fc(&s, order, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone), ippStsNoErr);
    auto x = RandomComplex(N, 10 + order);
    std::vector<Ipp32fc> src(N);
    for (int n = 0; n < N; ++n) src[n] = {float(x[n].real()), float(x[n].imag())};
    for (int sign : {-1, 1}) {
      std::vector<cd> xf(N);
      // The reference input is rebuilt from the stored floats, so it transforms exactly what the
      // function reads.
      for (int n = 0; n < N; ++n) xf[n] = cd(src[n].re, src[n].im);
      auto want = Dft(xf, sign);
      std::vector<Ipp32fc> out(N), io = src;
      // The spec was made without scaling in either direction, so both results can be compared
      // directly with the unscaled reference.
      const auto fn = sign < 0 ? ARM_qvdFFTFwd_CToC_32fc : ARM_qvdFFTInv_CToC_32fc;
      ASSERT_EQ(fn(src.data(), out.data(), s, nullptr), ippStsNoErr);
      ASSERT_EQ(fn(io.data(), io.data(), s, nullptr), ippStsNoErr);
      for (int k = 0; k < N; ++k) {
        ASSERT_NEAR(out[k].re, want[k].real(), Tol(order)) << order << " sign " << sign << " k " << k;
        ASSERT_NEAR(out[k].im, want[k].imag(), Tol(order)) << order << " sign " << sign << " k " << k;
        ASSERT_TRUE(testkit::SameFloat(io[k].re, out[k].re) && testkit::SameFloat(io[k].im, out[k].im)) << k;
      }
    }
    ARM_qvdFFTFree_C_32fc(s);
  }
}

TEST(ComplexFft, SplitMatchesDoubleDftEveryOrder) {
  // The split form goes one order higher than the interleaved one, to 4096 points.
  for (int order = 0; order <= 12; ++order) {
    const int N = 1 << order;
    IppsFFTSpec_C_32f* s = nullptr;
    ASSERT_EQ(ARM_qvdFFTInitAlloc_C_32f(&s, order, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone), ippStsNoErr);
    auto re = testkit::RandomFloats(N, 50 + order), im = testkit::RandomFloats(N, 80 + order);
    std::vector<cd> x(N);
    for (int n = 0; n < N; ++n) x[n] = cd(re[n], im[n]);
    for (int sign : {-1, 1}) {
      auto want = Dft(x, sign);
      // The in-place run works on copies, since re and im are needed unchanged for the second
      // direction.
      std::vector<float> oRe(N), oIm(N), ioRe = re, ioIm = im;
      const auto fn = sign < 0 ? ARM_qvdFFTFwd_CToC_32f : ARM_qvdFFTInv_CToC_32f;
      ASSERT_EQ(fn(re.data(), im.data(), oRe.data(), oIm.data(), s, nullptr), ippStsNoErr);
      ASSERT_EQ(fn(ioRe.data(), ioIm.data(), ioRe.data(), ioIm.data(), s, nullptr), ippStsNoErr);
      for (int k = 0; k < N; ++k) {
        ASSERT_NEAR(oRe[k], want[k].real(), Tol(order)) << order << " sign " << sign << " k " << k;
        ASSERT_NEAR(oIm[k], want[k].imag(), Tol(order)) << order << " sign " << sign << " k " << k;
        ASSERT_TRUE(testkit::SameFloat(ioRe[k], oRe[k]) && testkit::SameFloat(ioIm[k], oIm[k])) << k;
      }
    }
    ARM_qvdFFTFree_C_32f(s);
  }
}

TEST(ComplexFft, GainsByFlag) {
  struct FlagCase {
    int flag;
    double roundTrip;  // forward then inverse, relative to the input
  };
  const FlagCase flags[] = {{IPP_FFT_DIV_FWD_BY_N, 1}, {IPP_FFT_DIV_INV_BY_N, 1}, {IPP_FFT_DIV_BY_SQRTN, 1}, {IPP_FFT_NODIV_BY_ANY, 0}};
  for (int order : {0, 1, 5, 9}) {
    const int N = 1 << order;
    for (const FlagCase& f : flags) {
      // A roundTrip of 0 marks the flag without scaling, where forward followed by inverse
      // multiplies the signal by N: at order 5 the output is 32 times the input, and the tolerance
      // grows with it.
      const double scale = f.roundTrip == 0 ? N : 1.0;
      IppsFFTSpec_C_32fc* s = nullptr;
      IppsFFTSpec_C_32f* t = nullptr;
      ASSERT_EQ(ARM_qvdFFTInitAlloc_C_32fc(&s, order, f.flag, ippAlgHintNone), ippStsNoErr);
      ASSERT_EQ(ARM_qvdFFTInitAlloc_C_32f(&t, order, f.flag, ippAlgHintNone), ippStsNoErr);
      auto v = testkit::RandomFloats(2 * N, 3 + order);
      std::vector<Ipp32fc> c(N);
      std::vector<float> re(N), im(N);
      for (int n = 0; n < N; ++n) {
        c[n] = {v[2 * n], v[2 * n + 1]};
        re[n] = v[2 * n];
        im[n] = v[2 * n + 1];
      }
      ARM_qvdFFTFwd_CToC_32fc(c.data(), c.data(), s, nullptr);
      // At length 1 the transform reduces to its gain, so an exact result can be demanded. The
      // check has to sit here, before the inverse overwrites c.
      if (order == 0) {
        EXPECT_EQ(c[0].re, v[0] * s->FwdGain_);
      }
      ARM_qvdFFTInv_CToC_32fc(c.data(), c.data(), s, nullptr);
      ARM_qvdFFTFwd_CToC_32f(re.data(), im.data(), re.data(), im.data(), t, nullptr);
      ARM_qvdFFTInv_CToC_32f(re.data(), im.data(), re.data(), im.data(), t, nullptr);
      for (int n = 0; n < N; ++n) {
        EXPECT_NEAR(c[n].re, v[2 * n] * scale, 4e-6 * scale) << order << " flag " << f.flag;
        EXPECT_NEAR(c[n].im, v[2 * n + 1] * scale, 4e-6 * scale);
        EXPECT_NEAR(re[n], v[2 * n] * scale, 4e-6 * scale);
        EXPECT_NEAR(im[n], v[2 * n + 1] * scale, 4e-6 * scale);
      }
      // This flag shares the factor 1/N evenly between the directions, so the two gains must be
      // the same value.
      if (f.flag == IPP_FFT_DIV_BY_SQRTN) {
        EXPECT_EQ(s->FwdGain_, s->InvGain_);
      }
      ARM_qvdFFTFree_C_32fc(s);
      ARM_qvdFFTFree_C_32f(t);
    }
  }
}

TEST(ComplexFft, SpecChecksAndFailures) {
  const int64_t live = qvd::GetHeapStats().live;
  // The pointers start out non-null, each holding its own address, so that the null checks below
  // prove that a failed init cleared them. They are not dereferenced in that state.
  IppsFFTSpec_C_32fc* s = reinterpret_cast<IppsFFTSpec_C_32fc*>(&s);
  IppsFFTSpec_C_32f* t = reinterpret_cast<IppsFFTSpec_C_32f*>(&t);
  EXPECT_EQ(ARM_qvdFFTInitAlloc_C_32fc(nullptr, 3, 8, ippAlgHintNone), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdFFTInitAlloc_C_32fc(&s, 12, 8, ippAlgHintNone), ippStsFftOrderErr);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(ARM_qvdFFTInitAlloc_C_32fc(&s, -1, 8, ippAlgHintNone), ippStsFftOrderErr);
  // Order 3 is valid, so the flag is the one argument that can cause this error.
  EXPECT_EQ(ARM_qvdFFTInitAlloc_C_32fc(&s, 3, 3, ippAlgHintNone), ippStsFftFlagErr);
  EXPECT_EQ(ARM_qvdFFTInitAlloc_C_32f(&t, 13, 8, ippAlgHintNone), ippStsFftOrderErr);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(ARM_qvdFFTInitAlloc_C_32f(&t, 12, 0, ippAlgHintNone), ippStsFftFlagErr);
  {
    // The injected allocation failure lives in its own block, so it ends before the next calls.
    testkit::HeapFailure fail(1);
    EXPECT_EQ(ARM_qvdFFTInitAlloc_C_32fc(&s, 3, 8, ippAlgHintNone), ippStsMemAllocErr);
  }
  {
    testkit::HeapFailure fail(1);
    EXPECT_EQ(ARM_qvdFFTInitAlloc_C_32f(&t, 3, 8, ippAlgHintNone), ippStsMemAllocErr);
  }
  // The failed inits must leave nothing allocated, so the live count is back at its starting
  // value.
  EXPECT_EQ(qvd::GetHeapStats().live, live);
  // The highest order of each form must be accepted: 11 interleaved and 12 split.
  ASSERT_EQ(ARM_qvdFFTInitAlloc_C_32fc(&s, 12 - 1, 2, ippAlgHintNone), ippStsNoErr);
  ASSERT_EQ(ARM_qvdFFTInitAlloc_C_32f(&t, 12, 2, ippAlgHintNone), ippStsNoErr);
  int size = -1;
  EXPECT_EQ(ARM_qvdFFTGetBufSize_C_32fc(s, &size), ippStsNoErr);
  // A work size of 0 fits the nullptr that the tests pass as the last argument of the transforms.
  EXPECT_EQ(size, 0);
  EXPECT_EQ(ARM_qvdFFTGetBufSize_C_32fc(nullptr, &size), ippStsNullPtrErr);
  Ipp32fc c[2] = {};
  float f[2] = {};
  // In each of these six transform calls exactly one argument is null, so each pins the check of
  // that argument.
  EXPECT_EQ(ARM_qvdFFTFwd_CToC_32fc(nullptr, c, s, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdFFTInv_CToC_32fc(c, nullptr, s, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdFFTFwd_CToC_32fc(c, c, nullptr, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdFFTFwd_CToC_32f(f, nullptr, f, f, t, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdFFTInv_CToC_32f(f, f, f, nullptr, t, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdFFTInv_CToC_32f(f, f, f, f, nullptr, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdFFTFree_C_32fc(nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdFFTFree_C_32f(nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdFFTFree_C_32fc(s), ippStsNoErr);
  EXPECT_EQ(ARM_qvdFFTFree_C_32f(t), ippStsNoErr);
  // Both specs are freed by now, so a higher count would mean that free left part of a spec
  // behind.
  EXPECT_EQ(qvd::GetHeapStats().live, live);
}

// Pack and CCS of one real-FFT spec: the same spectrum both ways, the same
// signal back; against the double DFT too; in place equals out of place.
TEST(PackFft, EqualsCcsOfTheSameSpecBothWays) {
  for (int flag : {IPP_FFT_DIV_INV_BY_N, IPP_FFT_DIV_FWD_BY_N, IPP_FFT_DIV_BY_SQRTN, IPP_FFT_NODIV_BY_ANY}) {
    for (int order = 0; order <= 10; ++order) {
      SCOPED_TRACE(testing::Message() << "order " << order << " flag " << flag);
      const int N = 1 << order;
      IppsFFTSpec_R_32f* s = nullptr;
      ASSERT_EQ(ARM_qvdFFTInitAlloc_R_32f(&s, order, flag, ippAlgHintNone), ippStsNoErr);
      auto x = testkit::RandomFloats(N, 200 + order);
      // CCS stores N/2 + 1 complex bins, N + 2 floats. Pack leaves out the imaginary parts of the
      // first and last bin, which are zero for real input, and so fits in N floats.
      std::vector<float> ccs(N + 2), pack(N), packIo = x;
      ASSERT_EQ(ARM_qvdFFTFwd_RToCCS_32f(x.data(), ccs.data(), s, nullptr), ippStsNoErr);
      ASSERT_EQ(ARM_qvdFFTFwd_RToPack_32f(x.data(), pack.data(), s, nullptr), ippStsNoErr);
      ASSERT_EQ(ARM_qvdFFTFwd_RToPack_32f(packIo.data(), packIo.data(), s, nullptr), ippStsNoErr);
      // The reference is unscaled, so it is multiplied by the forward gain before comparison. The
      // tolerance shrinks with a gain below 1, and the added 1e-7 keeps it from becoming too
      // small.
      const double g = s->FwdGain_;
      const double tol = Tol(order) * (g < 1 ? g : 1.0) + 1e-7;
      std::vector<cd> xc(N);
      for (int n = 0; n < N; ++n) xc[n] = x[n];
      auto want = Dft(xc, -1);
      // Pack index of Re X[k] and Im X[k] (-1: not stored, zero).
      auto packRe = [&](int k) { return k == 0 ? 0 : (k == N / 2 ? N - 1 : 2 * k - 1); };
      // For N = 8 the packed order is Re0, Re1, Im1, Re2, Im2, Re3, Im3, Re4, so Re X[3] is at
      // index 5 and Im X[3] at 6. For N = 1, N / 2 is 0 and the loop visits bin 0 alone.
      for (int k = 0; k <= N / 2; ++k) {
        const float pr = pack[packRe(k)];
        const float pi = (k == 0 || k == N / 2) ? 0.0f : pack[2 * k];
        EXPECT_NEAR(pr, ccs[2 * k], tol) << k;
        EXPECT_NEAR(pi, ccs[2 * k + 1], tol) << k;
        EXPECT_NEAR(pr, g * want[k].real(), tol) << k;
        EXPECT_NEAR(pi, g * want[k].imag(), tol) << k;
      }
      for (int i = 0; i < N; ++i) ASSERT_TRUE(testkit::SameFloat(packIo[i], pack[i])) << i;

      // Inverse: the same signal from both layouts of one spectrum.
      std::vector<float> fromCcs(N), fromPack(N), io = pack;
      ASSERT_EQ(ARM_qvdFFTInv_CCSToR_32f(ccs.data(), fromCcs.data(), s, nullptr), ippStsNoErr);
      // Kept to show that the inverse with a separate output leaves its input spectrum unchanged;
      // the in-place run has its own copy, io.
      const std::vector<float> packKeep = pack;
      ASSERT_EQ(ARM_qvdFFTInv_PackToR_32f(pack.data(), fromPack.data(), s, nullptr), ippStsNoErr);
      EXPECT_EQ(pack, packKeep);
      ASSERT_EQ(ARM_qvdFFTInv_PackToR_32f(io.data(), io.data(), s, nullptr), ippStsNoErr);
      // The three scaling flags bring the signal back at its original size; without scaling it
      // returns N times larger.
      const double back = flag == IPP_FFT_NODIV_BY_ANY ? N : 1.0;
      for (int n = 0; n < N; ++n) {
        EXPECT_NEAR(fromPack[n], fromCcs[n], 4e-6 * back) << n;
        EXPECT_NEAR(fromPack[n], x[n] * back, 4e-6 * back) << n;
        ASSERT_TRUE(testkit::SameFloat(io[n], fromPack[n])) << n;
      }
      ARM_qvdFFTFree_R_32f(s);
    }
  }
  float v[4] = {};
  EXPECT_EQ(ARM_qvdFFTFwd_RToPack_32f(nullptr, v, nullptr, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdFFTInv_PackToR_32f(v, nullptr, nullptr, nullptr), ippStsNullPtrErr);
}

TEST(SplitRadixEngine, PermutationsAndRealLayouts) {
  std::vector<float> a(32);
  for (int i = 0; i < 32; ++i) a[i] = float(i);
  auto b = a;
  // The 5 is the base-2 logarithm of the number of floats, 32. Even-indexed values must move to
  // the first half and odd-indexed ones to the second, both in order.
  ARM_Deinterleave2Pwr2(b.data(), 5);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(b[i], float(2 * i));
    EXPECT_EQ(b[16 + i], float(2 * i + 1));
  }
  ARM_Interleave2Pwr2(b.data(), 5);
  EXPECT_EQ(a, b);
  std::vector<float> r(32);
  ARM_BitReverseTo(r.data(), a.data(), 5);
  // Index 1 is 00001 in five bits and reverses to 10000 = 16; index 6 is 00110 and reverses to
  // 01100 = 12.
  EXPECT_EQ(r[1], 16.0f);
  EXPECT_EQ(r[6], 12.0f);
  // Reversing the bits twice gives the original index, so a second pass must restore a.
  ARM_BitReverse(r.data(), 5);
  EXPECT_EQ(r, a);

  // Z of 16 real points -> CCS, Pack and RFIB carry the same values.
  ARM_SrfftInit();
  const int order = 4, N = 16;
  auto x = testkit::RandomFloats(N, 9);
  std::vector<float> z = x;  // x[2n] + i x[2n+1], interleaved
  // The 16 real samples are handled as 8 complex ones, even samples as real and odd as imaginary
  // parts. Hence the transform gets order - 1, while the permutations over all 16 floats get
  // order.
  ARM_Deinterleave2Pwr2(z.data(), order);
  ARM_Srfft_(z.data(), z.data() + N / 2, order - 1);
  // The transform leaves each half in bit-reversed order. Reversing the full 4-bit index sorts the
  // bins and also turns the bit that selects the half into the lowest bit, so the result is
  // interleaved: index 8, the first imaginary part, moves to index 1.
  ARM_BitReverse(z.data(), order);
  std::vector<float> ccs(N + 2), pack(N), rfib(N);
  // The factor 0.5 makes the CCS and Pack outputs equal to the spectrum itself. ARM_FwdRFIB takes
  // no factor, so its values are expected to be twice as large.
  ARM_FwdCCS(ccs.data(), z.data(), 0.5f, order);
  ARM_FwdPACK(pack.data(), z.data(), 0.5f, order);
  ARM_FwdRFIB(rfib.data(), z.data(), order);
  std::vector<cd> xc(x.begin(), x.end());
  auto X = Dft(xc, -1);
  for (int k = 0; k <= N / 2; ++k) {
    EXPECT_NEAR(ccs[2 * k], X[k].real(), 1e-5);
    EXPECT_NEAR(ccs[2 * k + 1], X[k].imag(), 1e-5);
    EXPECT_NEAR(rfib[k], 2 * X[k].real(), 2e-5);
    // RFIB keeps Re X[k] at k and Im X[k] at N - k, so Im X[3] is at 13. Bins 0 and 8 have no
    // imaginary slot in RFIB or Pack.
    if (k > 0 && k < N / 2) {
      EXPECT_NEAR(rfib[N - k], 2 * X[k].imag(), 2e-5);
      EXPECT_NEAR(pack[2 * k - 1], X[k].real(), 1e-5);
      EXPECT_NEAR(pack[2 * k], X[k].imag(), 1e-5);
    }
  }
  // Each inverse step gives 2·Z split (real parts, then imaginary parts).
  std::vector<float> zs(N);
  // Builds the expected result from the interleaved Z computed above.
  for (int n = 0; n < N / 2; ++n) {
    zs[n] = 2 * z[2 * n];
    zs[N / 2 + n] = 2 * z[2 * n + 1];
  }
  // o2, o4 and o5 start as copies of their spectra because those calls work in place; o1 and o3
  // are pure outputs.
  std::vector<float> o1(N), o2 = pack, o3(N), o4 = ccs, o5 = rfib;
  ARM_InvCCS(o1.data(), ccs.data(), order);
  ARM_InvPACK_I(o2.data(), order);
  ARM_InvPACK(o3.data(), pack.data(), order);
  ARM_InvCCS_I(o4.data(), order);
  ARM_InvRFIB(o5.data(), o5.data(), order);
  for (int n = 0; n < N; ++n) {
    EXPECT_NEAR(o1[n], zs[n], 2e-5) << n;
    EXPECT_NEAR(o2[n], zs[n], 2e-5) << n;
    EXPECT_NEAR(o3[n], zs[n], 2e-5) << n;
    EXPECT_NEAR(o4[n], zs[n], 2e-5) << n;
    // The RFIB input was already 2X, so its inverse gives twice the others' result, and the
    // tolerance doubles too.
    EXPECT_NEAR(o5[n], 2 * zs[n], 4e-5) << n;
  }
  // The interleaved engine equals the split one.
  auto c = RandomComplex(64, 4);
  std::vector<float> il(128), sr(64), si(64);
  // Both layouts receive the same float values, so a difference in the results can come only from
  // the engines.
  for (int n = 0; n < 64; ++n) {
    il[2 * n] = sr[n] = float(c[n].real());
    il[2 * n + 1] = si[n] = float(c[n].imag());
  }
  ARM_Srfft_cplx(il.data(), 6);
  ARM_Srfft_(sr.data(), si.data(), 6);
  // No bit reversal is needed, because the outputs are compared slot by slot in the order the
  // engines leave them.
  for (int n = 0; n < 64; ++n) EXPECT_TRUE(testkit::SameFloat(il[2 * n], sr[n]) && testkit::SameFloat(il[2 * n + 1], si[n]));
}

}  // namespace
