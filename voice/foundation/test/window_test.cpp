/*
 * Checks the windowed analysis and synthesis transforms against slow reference transforms computed
 * here in double precision. Random blocks of 256 samples go through an analysis object to a half
 * spectrum and through a synthesis object back to samples, and the results are compared with the
 * references or, bit for bit, with a second pair of objects. Further tests cover saved state,
 * reset, refused sizes and failed allocations. The 1024-point window is one global buffer with a
 * holder count, so tests that read those globals need the objects of earlier tests to be gone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "AnaWinAPI.h"
#include "JwInit.h"
#include "SynWinAPI.h"
#include "qvd_heap.h"
#include "testkit.h"

namespace {

constexpr int kHop = 256;
constexpr double kPi = 3.14159265358979323846;

// The sine window, written out independently of the library.
std::vector<float> RefSineWindow(int N) {
  std::vector<float> w(static_cast<size_t>(N));
  // Keep this in float and in this order of operations: the shared 1024 window is compared with it
  // for exact equality, so a rewrite that rounds differently would fail there. For N = 1024 the
  // peak is at i = 512, where the angle is about pi/2.
  for (int i = 0; i < N; ++i) w[i] = sinf(static_cast<float>(i) * 3.1415927f * (1.0f / static_cast<float>(N)));
  return w;
}

// Forward DFT of N reals in double: N/2+1 bins.
std::vector<double> Dft(const std::vector<float>& f) {
  const int N = static_cast<int>(f.size());
  // Bins are stored as real and imaginary pairs, so N = 512 gives 257 bins in 514 values.
  std::vector<double> X(static_cast<size_t>(N) + 2);
  for (int k = 0; k <= N / 2; ++k) {
    double re = 0, im = 0;
    for (int n = 0; n < N; ++n) {
      // Reducing n * k modulo N keeps the angle within one turn, where cos and sin lose no
      // accuracy to a large argument. With N = 512, n = 300 and k = 200, 60000 becomes 96.
      double a = -2.0 * kPi * static_cast<double>((static_cast<int64_t>(n) * k) % N) / N;
      re += f[n] * std::cos(a);
      im += f[n] * std::sin(a);
    }
    X[2 * k] = re;
    X[2 * k + 1] = im;
  }
  return X;
}

// Inverse of a CCS half spectrum in double, divided by N; the imaginary parts
// of bins 0 and N/2 are ignored.
std::vector<double> InverseDft(const float* X, int N) {
  std::vector<double> x(static_cast<size_t>(N));
  for (int n = 0; n < N; ++n) {
    // X[N] is the real part of bin N/2, whose cosine is just +1 or -1 on alternate samples.
    double s = X[0] + X[N] * ((n & 1) ? -1.0 : 1.0);
    for (int k = 1; k < N / 2; ++k) {
      double a = 2.0 * kPi * static_cast<double>((static_cast<int64_t>(n) * k) % N) / N;
      // The factor 2 stands for the mirrored upper half of the spectrum, which is the conjugate of
      // the stored bins; the two imaginary parts cancel.
      s += 2.0 * (X[2 * k] * std::cos(a) - X[2 * k + 1] * std::sin(a));
    }
    x[n] = s / N;
  }
  return x;
}

struct AnaDeleter {
  void operator()(AnaWinAPI* p) const { delete p; }
};
struct SynDeleter {
  void operator()(SynWinAPI* p) const { delete p; }
};
using AnaPtr = std::unique_ptr<AnaWinAPI, AnaDeleter>;
using SynPtr = std::unique_ptr<SynWinAPI, SynDeleter>;

// A null from the factory becomes an empty pointer, so tests check success and refusal by its
// truth value.
AnaPtr Ana(int N, WinType t = SineWindow) { return AnaPtr(CreateAnaWin(N, kHop, 16000, t)); }
SynPtr Syn(int N) { return SynPtr(CreateSynWin(N, kHop, 16000, SineWindow)); }

class AnalysisTest : public ::testing::TestWithParam<int> {};

TEST_P(AnalysisTest, SpectrumIsDftOfWindowedRecentInput) {
  const int N = GetParam();
  AnaPtr a = Ana(N);
  ASSERT_TRUE(a);
  const std::vector<float> w = RefSineWindow(N);
  // The last three frames hold input alone, with no leading zeros: for N = 1024 those are blocks 3
  // to 5 of 6.
  const int blocks = N / kHop + 2;
  std::vector<float> stream(static_cast<size_t>(N - kHop), 0.0f);  // zeros before the first block
  std::vector<float> X(static_cast<size_t>(N) + 2);
  for (int b = 0; b < blocks; ++b) {
    std::vector<float> x = testkit::RandomFloats(kHop, 40 + b);
    std::vector<float> keep = x;
    stream.insert(stream.end(), x.begin(), x.end());
    a->Analysis(x.data(), reinterpret_cast<Ipp32fc*>(X.data()));
    ASSERT_EQ(x, keep);
    // The frame is the newest N samples. For N = 1024 the first one is 768 zeros followed by one
    // block.
    std::vector<float> frame(stream.end() - N, stream.end());
    for (int i = 0; i < N; ++i) frame[i] = frame[i] * w[i];
    std::vector<double> ref = Dft(frame);
    for (int i = 0; i < N + 2; ++i) ASSERT_NEAR(X[i], ref[i], 1e-4) << "N " << N << " block " << b << " at " << i;
    // Real input has no imaginary part in the first and last bins, and the library must give
    // exactly zero there, not just a value within the tolerance above.
    EXPECT_EQ(X[1], 0.0f);
    EXPECT_EQ(X[N + 1], 0.0f);
  }
  // The state is the N - 256 older samples as 4-byte floats: 3072 bytes for 1024, none for 256.
  EXPECT_EQ(a->QueryParameterSize(), 4 * (N - kHop));
}

INSTANTIATE_TEST_SUITE_P(Sizes, AnalysisTest, ::testing::Values(256, 512, 1024));

class SynthesisTest : public ::testing::TestWithParam<int> {};

TEST_P(SynthesisTest, OverlapAddsWindowedInverse) {
  const int N = GetParam();
  SynPtr s = Syn(N);
  ASSERT_TRUE(s);
  const std::vector<float> w = RefSineWindow(N);
  const int blocks = N / kHop + 3;
  std::vector<double> acc(static_cast<size_t>(N + blocks * kHop), 0.0);
  // The sine window is applied twice, so overlapping frames add up squared sines. At 512 two
  // frames overlap and the sum is 1; at 1024 four overlap and the sum is 2, hence the half.
  const double scale = N == 1024 ? 0.5 : 1.0;
  for (int b = 0; b < blocks; ++b) {
    // The random imaginary parts of bins 0 and N/2 are not zero, so this also checks that
    // synthesis ignores them as the reference does.
    std::vector<float> Y = testkit::RandomFloats(static_cast<size_t>(N) + 2, 70 + b), keep = Y;
    std::vector<float> y(kHop);
    s->Synthesis(reinterpret_cast<Ipp32fc*>(Y.data()), y.data());
    ASSERT_EQ(Y, keep);
    std::vector<double> frame = InverseDft(Y.data(), N);
    for (int i = 0; i < N; ++i) acc[static_cast<size_t>(b * kHop + i)] += frame[i] * w[i];
    // The block ending the frame that started N - 256 samples ago.
    for (int i = 0; i < kHop; ++i) {
      // This sum is already final, because the next frame starts at (b + 1) * 256.
      double ref = acc[static_cast<size_t>(b * kHop + i)] * scale;
      ASSERT_NEAR(y[i], ref, 1e-6) << "N " << N << " block " << b << " at " << i;
    }
  }
  EXPECT_EQ(s->QueryParameterSize(), 4 * (N - kHop));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SynthesisTest, ::testing::Values(512, 1024));

TEST_P(SynthesisTest, AnalysisThenSynthesisDelaysByOverlap) {
  const int N = GetParam();
  const int delay = N - kHop;
  AnaPtr a = Ana(N);
  SynPtr s = Syn(N);
  ASSERT_TRUE(a && s);
  constexpr int kBlocks = 40;
  std::vector<float> in = testkit::RandomFloats(kHop * kBlocks, 5), out(in.size());
  std::vector<float> X(static_cast<size_t>(N) + 2);
  for (int b = 0; b < kBlocks; ++b) {
    a->Analysis(&in[b * kHop], reinterpret_cast<Ipp32fc*>(X.data()));
    s->Synthesis(reinterpret_cast<Ipp32fc*>(X.data()), &out[b * kHop]);
  }
  for (size_t i = 0; i < out.size(); ++i) {
    // Each output block is the oldest 256 samples of the current frame, so it lags by N - 256: 256
    // samples for 512 and 768 for 1024. Before that the output comes from the zero history.
    float ref = i >= static_cast<size_t>(delay) ? in[i - delay] : 0.0f;
    ASSERT_NEAR(out[i], ref, 1e-6) << "N " << N << " at " << i;
  }
}

// Runs `blocks` hops of analysis then synthesis; the outputs are appended.
void RunPair(AnaWinAPI* a, SynWinAPI* s, int N, int firstBlock, int blocks, std::vector<float>* spectra,
             std::vector<float>* out) {
  std::vector<float> X(static_cast<size_t>(N) + 2), y(kHop);
  for (int b = firstBlock; b < firstBlock + blocks; ++b) {
    // The seed depends on the block number alone, so two pairs run over the same block range get
    // the same input, and a later call can carry on the stream.
    std::vector<float> x = testkit::RandomFloats(kHop, 900 + b);
    a->Analysis(x.data(), reinterpret_cast<Ipp32fc*>(X.data()));
    spectra->insert(spectra->end(), X.begin(), X.end());
    s->Synthesis(reinterpret_cast<Ipp32fc*>(X.data()), y.data());
    out->insert(out->end(), y.begin(), y.end());
  }
}

bool SameBits(const std::vector<float>& p, const std::vector<float>& q) {
  // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different.
  return p.size() == q.size() && std::memcmp(p.data(), q.data(), p.size() * sizeof(float)) == 0;
}

TEST(AnaSynWin, SavedStateContinuesBitIdentically) {
  for (int N : {512, 1024}) {
    AnaPtr a = Ana(N), a2 = Ana(N);
    SynPtr s = Syn(N), s2 = Syn(N);
    ASSERT_TRUE(a && a2 && s && s2);
    std::vector<float> spec, out, spec2, out2;
    RunPair(a.get(), s.get(), N, 0, 7, &spec, &out);

    const size_t bytes = static_cast<size_t>(a->QueryParameterSize());
    ASSERT_EQ(bytes, static_cast<size_t>(4 * (N - kHop)));
    std::vector<BYTE> anaBlob(bytes + 1), synBlob(bytes + 1);  // odd offset: no alignment needed
    a->GetParameters(anaBlob.data() + 1);
    s->GetParameters(synBlob.data() + 1);
    a2->SetParameters(anaBlob.data() + 1);
    s2->SetParameters(synBlob.data() + 1);

    spec.clear();
    out.clear();
    RunPair(a.get(), s.get(), N, 7, 6, &spec, &out);
    // The second pair has processed nothing itself, so it can match only through the restored
    // state.
    RunPair(a2.get(), s2.get(), N, 7, 6, &spec2, &out2);
    EXPECT_TRUE(SameBits(spec, spec2)) << N;
    EXPECT_TRUE(SameBits(out, out2)) << N;
  }
}

TEST(AnaSynWin, ResetStartsOverLikeAFreshObject) {
  for (int N : {256, 512, 1024}) {
    AnaPtr a = Ana(N), fresh = Ana(N);
    // Synthesis has no 256 size, so the 256 analysis is paired with a 512 synthesis. The spectrum
    // buffer is then sized for 512, and the part the smaller analysis leaves unwritten stays zero
    // in both runs.
    SynPtr s = Syn(N == 256 ? 512 : N), sFresh = Syn(N == 256 ? 512 : N);
    ASSERT_TRUE(a && fresh && s && sFresh);
    std::vector<float> spec, out, spec2, out2;
    RunPair(a.get(), s.get(), N == 256 ? 512 : N, 0, 5, &spec, &out);
    a->Reset();
    s->Reset();
    spec.clear();
    out.clear();
    RunPair(a.get(), s.get(), N == 256 ? 512 : N, 5, 5, &spec, &out);
    RunPair(fresh.get(), sFresh.get(), N == 256 ? 512 : N, 5, 5, &spec2, &out2);
    EXPECT_TRUE(SameBits(spec, spec2)) << N;
    EXPECT_TRUE(SameBits(out, out2)) << N;
  }
}

TEST(AnaWin, Size256HasNoHistory) {
  AnaPtr a = Ana(256);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->QueryParameterSize(), 0);
  std::vector<float> x = testkit::RandomFloats(kHop, 8), X1(258), X2(258);
  std::vector<float> other = testkit::RandomFloats(kHop, 9);
  // This result is overwritten; the call is there to leave a trace in the object if it kept any
  // history.
  a->Analysis(other.data(), reinterpret_cast<Ipp32fc*>(X1.data()));
  a->Analysis(x.data(), reinterpret_cast<Ipp32fc*>(X1.data()));
  AnaPtr fresh = Ana(256);
  fresh->Analysis(x.data(), reinterpret_cast<Ipp32fc*>(X2.data()));
  EXPECT_TRUE(SameBits(X1, X2));
}

TEST(AnaSynWin, WrongSizesGiveNull) {
  const int64_t live = qvd::GetHeapStats().live;
  EXPECT_EQ(CreateAnaWin(2048, 256, 16000, SineWindow), nullptr);
  EXPECT_EQ(CreateAnaWin(512, 128, 16000, SineWindow), nullptr);
  EXPECT_EQ(CreateAnaWin(128, 256, 16000, SineWindow), nullptr);
  EXPECT_EQ(CreateSynWin(256, 256, 16000, SineWindow), nullptr);
  EXPECT_EQ(CreateSynWin(1024, 512, 16000, SineWindow), nullptr);
  EXPECT_EQ(CreateSynWin(-512, 256, 16000, SineWindow), nullptr);
  EXPECT_EQ(qvd::GetHeapStats().live, live);
}

TEST(AnaSynWin, WrongSizeInitLeavesTheObjectWorking) {
  AnaPtr a = Ana(512), ref = Ana(512);
  SynPtr s = Syn(512), sref = Syn(512);
  std::vector<float> spec, out, spec2, out2;
  RunPair(a.get(), s.get(), 512, 0, 3, &spec, &out);
  RunPair(ref.get(), sref.get(), 512, 0, 3, &spec2, &out2);
  // The refused Init must not disturb the history, so the reference pair skips it and both must
  // continue alike.
  EXPECT_EQ(a->Init(2048, 256, 16000, SineWindow), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(s->Init(512, 100, 16000, SineWindow), STATUS_UNSUCCESSFUL);
  spec.clear(), out.clear(), spec2.clear(), out2.clear();
  RunPair(a.get(), s.get(), 512, 3, 3, &spec, &out);
  RunPair(ref.get(), sref.get(), 512, 3, 3, &spec2, &out2);
  EXPECT_TRUE(SameBits(spec, spec2));
  EXPECT_TRUE(SameBits(out, out2));
}

TEST(AnaSynWin, SecondInitTakesNoExtraMemory) {
  AnaPtr a = Ana(1024);
  SynPtr s = Syn(1024);
  ASSERT_TRUE(a && s);
  const int64_t live = qvd::GetHeapStats().live;
  EXPECT_EQ(a->Init(1024, 256, 16000, SineWindow), STATUS_SUCCESS);
  EXPECT_EQ(s->Init(1024, 256, 16000, SineWindow), STATUS_SUCCESS);
  EXPECT_EQ(qvd::GetHeapStats().live, live);
  // A repeated Init must not count the same holder twice, and moving to 512 must give up the hold
  // on the 1024 window.
  EXPECT_EQ(NumWinBuf1024, 2);
  EXPECT_EQ(a->Init(512, 256, 16000, SineWindow), STATUS_SUCCESS);
  EXPECT_EQ(NumWinBuf1024, 1);
}

TEST(AnaSynWin, WindowTypeIsIgnored) {
  std::vector<float> ref;
  for (int t : {4, 0, 7, 99, -1}) {
    AnaPtr a = Ana(512, static_cast<WinType>(t));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->SetWinType(static_cast<WinType>(t)), STATUS_SUCCESS);
    std::vector<float> x = testkit::RandomFloats(kHop, 3), X(514);
    a->Analysis(x.data(), reinterpret_cast<Ipp32fc*>(X.data()));
    // After one block half of the 512 frame is still zeros; the second call puts signal under the
    // whole window.
    a->Analysis(x.data(), reinterpret_cast<Ipp32fc*>(X.data()));
    if (ref.empty()) ref = X;
    EXPECT_TRUE(SameBits(X, ref)) << t;
  }
}

TEST(AnaSynWin, Window1024IsSharedAndFreedWithTheLastHolder) {
  ASSERT_EQ(WinBuf1024, nullptr);
  ASSERT_EQ(NumWinBuf1024, 0);
  AnaPtr a = Ana(1024);
  ASSERT_TRUE(a);
  float* shared = WinBuf1024;
  ASSERT_NE(shared, nullptr);
  const std::vector<float> w = RefSineWindow(1024);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(shared[i], w[i]) << i;
  SynPtr s = Syn(1024);
  ASSERT_TRUE(s);
  EXPECT_EQ(WinBuf1024, shared);
  EXPECT_EQ(NumWinBuf1024, 2);
  a.reset();
  EXPECT_EQ(WinBuf1024, shared);
  EXPECT_EQ(NumWinBuf1024, 1);
  s.reset();
  EXPECT_EQ(WinBuf1024, nullptr);
  EXPECT_EQ(NumWinBuf1024, 0);
  AnaPtr again = Ana(1024);
  EXPECT_NE(WinBuf1024, nullptr);
  EXPECT_EQ(NumWinBuf1024, 1);
}

// Every k-th heap request of a factory failing gives null and leaves nothing
// allocated; past the last request the factory succeeds.
template <typename Make>
void CheckFailures(Make make, const char* what) {
  const int64_t live = qvd::GetHeapStats().live;
  uint64_t requests;
  {
    // The inner scope destroys the object before the heap is compared with its starting level.
    testkit::HeapRequestCounter count;
    auto p = make();
    ASSERT_TRUE(p) << what;
    requests = count.Count();
  }
  ASSERT_EQ(qvd::GetHeapStats().live, live) << what;
  for (uint64_t k = 1; k <= requests; ++k) {
    {
      testkit::HeapFailure fail(k);
      auto p = make();
      EXPECT_FALSE(p) << what << " request " << k << " of " << requests;
    }
    EXPECT_EQ(qvd::GetHeapStats().live, live) << what << " request " << k;
    // This holds for the smaller sizes too, so no 1024 object may be alive when this function is
    // called.
    EXPECT_EQ(WinBuf1024, nullptr) << what << " request " << k;
    EXPECT_EQ(NumWinBuf1024, 0) << what << " request " << k;
  }
}

TEST(AnaSynWin, FailedAllocationsReleaseEverything) {
  for (int N : {256, 512, 1024}) CheckFailures([N] { return Ana(N); }, N == 1024 ? "ana 1024" : "ana");
  for (int N : {512, 1024}) CheckFailures([N] { return Syn(N); }, N == 1024 ? "syn 1024" : "syn");
}

TEST(AnaSynWin, FailureKeepsAnotherHoldersWindow) {
  AnaPtr holder = Ana(1024);
  ASSERT_TRUE(holder);
  float* shared = WinBuf1024;
  // The bound relies on this factory making at least four heap requests while the window is
  // already held; with fewer, a late round would succeed and fail the test.
  for (uint64_t k = 1; k <= 4; ++k) {
    testkit::HeapFailure fail(k);
    EXPECT_FALSE(Syn(1024));
    EXPECT_EQ(WinBuf1024, shared);
    EXPECT_EQ(NumWinBuf1024, 1);
  }
}

}  // namespace
