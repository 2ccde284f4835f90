/*
 * Drives the complete echo canceller through its public interface and checks set-up, cancellation,
 * state handling and resets. Rig builds one instance with its scratch block and block buffers;
 * FillBlock supplies repeatable far-end and echo signals; Run processes one block and Out copies a
 * result. The two tests at the end exercise the band ratio and the soundness check on their own.
 * Heap counters show that failed set-ups release what they took and that block processing requests
 * nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "LiteAecPar.h"
#include "LtAdaptiveCore_One_v5.h"
#include "LtGeneralAEC_v2.h"
#include "LtOnePathAEC_v7.h"
#include "testkit.h"

namespace {

constexpr int kScratch = 42320;
// The type value this factory accepts; the first test shows that 8 is refused.
constexpr enum_AEC_Type kType = static_cast<enum_AEC_Type>(9);

struct AecDeleter {
  void operator()(LtGeneralAEC_v2* p) const { delete p; }
};
using AecPtr = std::unique_ptr<LtGeneralAEC_v2, AecDeleter>;

// A canceller with its scratch block and block buffers.
struct Rig {
  int mics, refs, hop = 256;
  // Declared before aec, so it is destroyed after the canceller that works in it.
  std::vector<unsigned char> scratch;
  AecPtr aec;
  std::vector<std::vector<float>> ref, mic;
  std::vector<float*> refP, micP;

  // The tail is in samples, so 2048 means 128 ms at 16000 Hz. M is the number of mixed references
  // that are modelled. A refused set-up leaves aec null, so tests check it before use.
  Rig(int m, int r, int M, unsigned tail = 2048) : mics(m), refs(r), scratch(kScratch) {
    aec.reset(CreateLtGeneralAEC_v2(kType, tail, 512, 256, m, r, M, 16000, scratch.data(), kScratch));
    ref.assign(r, std::vector<float>(hop));
    mic.assign(m, std::vector<float>(hop));
    for (auto& v : ref) refP.push_back(v.data());
    for (auto& v : mic) micP.push_back(v.data());
  }
  // The static cast is valid because objects made with kType are of this class.
  LtOnePathAEC_v7* impl() { return static_cast<LtOnePathAEC_v7*>(aec.get()); }
  void Run() { aec->Process_32f(refP.data(), micP.data()); }
  std::vector<float> Out(int i) {
    // The canceller returns null for an index out of range, so callers pass a valid microphone of
    // a working instance.
    const float* o = aec->GetOutputBuffer(nullptr, static_cast<unsigned>(i));
    return std::vector<float>(o, o + hop);
  }
};

// Each set-up below breaks one condition and must return null with the live heap count back where
// it was.
TEST(AecFactory, RefusesBadSetUpWithoutLeaking) {
  std::vector<unsigned char> scratch(kScratch);
  void* s = scratch.data();
  {
    // An unknown type has to be turned down before the first heap request.
    testkit::HeapRequestCounter c;
    EXPECT_EQ(CreateLtGeneralAEC_v2(static_cast<enum_AEC_Type>(8), 2048, 512, 256, 4, 2, 2, 16000, s, kScratch),
              nullptr);
    EXPECT_EQ(c.Count(), 0u);
  }
  struct Case {
    unsigned tail, fft, hop, mics, refs, M, fs;
    int size;
  };
  // The low sample rates fail through integer division. 500 / 512 is 0, which would be a divisor.
  // At 1000 Hz a band is 62 / 1 = 62 bins wide, and seven of them already pass the 257 bins.
  const Case bad[] = {
      {2048, 512, 256, 7, 2, 2, 16000, kScratch},   // too many microphones
      {2048, 512, 256, 4, 5, 2, 16000, kScratch},   // too many references
      {2048, 512, 0, 4, 2, 2, 16000, kScratch},     // no hop (would divide by it)
      {2048, 512, 512, 4, 2, 2, 16000, kScratch},   // hop longer than half a transform
      {2048, 512, 100, 4, 2, 2, 16000, kScratch},   // hop that does not tile it
      {2048, 600, 300, 4, 2, 2, 16000, kScratch},   // not a power of two
      {2048, 2048, 256, 4, 2, 2, 16000, kScratch},  // larger than any transform
      {2048, 512, 256, 0, 2, 2, 16000, kScratch},   // no microphone
      {2048, 512, 256, 4, 0, 0, 16000, kScratch},   // no reference
      {2048, 512, 256, 4, 2, 0, 16000, kScratch},   // nothing modelled
      {2048, 512, 256, 4, 2, 2, 500, kScratch},     // rate below one bin width
      {2048, 512, 256, 4, 2, 2, 1000, kScratch},    // bands that would run past the spectrum
      {0xFFFFFFFFu, 512, 256, 4, 2, 2, 16000, kScratch},  // tail beyond any table
      {2048, 512, 256, 4, 2, 2, 16000, 20000},      // scratch too small
      {2048, 512, 256, 4, 2, 2, 16000, -1},
  };
  const int64_t live = qvd::GetHeapStats().live;
  for (const Case& c : bad) {
    EXPECT_EQ(CreateLtGeneralAEC_v2(kType, c.tail, c.fft, c.hop, c.mics, c.refs, c.M, c.fs, s, c.size), nullptr)
        << c.tail << " " << c.fft << " " << c.hop << " " << c.mics << " " << c.refs << " " << c.size;
    EXPECT_EQ(qvd::GetHeapStats().live, live);
  }
  EXPECT_EQ(CreateLtGeneralAEC_v2(kType, 2048, 512, 256, 4, 2, 2, 16000, nullptr, kScratch), nullptr);
}

// Fails the first heap request, then the second, and so on, until creation succeeds because k lies
// beyond its last request. Every earlier round must leave no live allocation.
TEST(AecFactory, EveryFailedAllocationIsCleanedUp) {
  std::vector<unsigned char> scratch(kScratch);
  const int64_t live = qvd::GetHeapStats().live;
  for (uint64_t k = 1;; ++k) {
    LtGeneralAEC_v2* a = nullptr;
    {
      // The inner scope ends the injected failure before the result is examined.
      testkit::HeapFailure f(k);
      a = CreateLtGeneralAEC_v2(kType, 2048, 512, 256, 4, 2, 2, 16000, scratch.data(), kScratch);
    }
    if (a != nullptr) {
      delete a;
      // Guards against a loop that proves nothing: creation must make at least 20 requests, each
      // of which has then been failed once.
      EXPECT_GT(k, 20u);
      break;
    }
    ASSERT_EQ(qvd::GetHeapStats().live, live) << "request " << k;
  }
  EXPECT_EQ(qvd::GetHeapStats().live, live);
}

TEST(AecFrame, DimensionsAndPartitions) {
  // A tail of 100 samples would fit into one partition of 256 taps, yet two are set up.
  Rig a(4, 2, 2, 100);
  ASSERT_NE(a.aec, nullptr);
  EXPECT_EQ(a.impl()->Partitions(), 2);
  EXPECT_EQ(a.impl()->SysPara().ActivePartitions, 2);
  Rig b(4, 2, 2, 2048);
  ASSERT_NE(b.aec, nullptr);
  EXPECT_EQ(b.impl()->Partitions(), 8);
  const LtSysPara& sp = b.impl()->SysPara();
  EXPECT_EQ(sp.ActivePartitions, 8);
  EXPECT_EQ(sp.ActiveLength, 2048);
  EXPECT_EQ(sp.SmoothLenFactor, 2.0f);
  // The step follows from twice the active length, 2 * 2048 = 4096, over a hop of 256 samples,
  // which gives about 0.0606.
  const double mu = 1.0 - std::pow(1.0 - 1.0 / 4096.0, 256.0);
  EXPECT_NEAR(sp.Mu, mu, 1e-5);
  EXPECT_EQ(sp.Mu2, 2.0f * sp.Mu);
  EXPECT_EQ(b.aec->GetIOBlockLength(), 256u);
  EXPECT_EQ(b.aec->GetOverlapLength(), 256u);
  EXPECT_EQ(b.aec->GetInputChannelNum(), 4u);
  EXPECT_EQ(b.aec->GetReferenceChannelNum(), 2u);
  // Saved state: the filters, the core's parts, the analysis window.
  const int bins = 257, P = 8, M = 2, mics = 4;
  // For this set-up the filters take 131584 bytes, the core's parts 76 + 36 + 3120 + 2064 = 5296
  // and the window 1024, together 137904. Any change to the saved layout shows up here.
  const int core = (P * 4 + 44) + 36 + (bins * 12 + 36) + (bins * 4 + 4) * M;
  EXPECT_EQ(b.aec->QueryParameterSize(), bins * 8 * P * M * mics + core + 4 * 256);
  // The core's eight bands: 32 bins each, the last one 33.
  LtAdaptiveCore_One_v5* c = b.impl()->Core();
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(c->BandStart(k), 32 * k);
    EXPECT_EQ(c->BandWidth(k), k < 7 ? 32 : 33);
  }
}

// Double-precision DFT of one partition: half taps, then half zeros.
void PartitionSpectrum(const std::vector<double>& h, int k, int N, Ipp32fc* dst) {
  const int half = N / 2;
  for (int b = 0; b <= half; ++b) {
    std::complex<double> acc = 0;
    // A direct sum instead of the library's transform, so the expected spectrum does not rest on
    // the code under test.
    for (int n = 0; n < half; ++n) acc += h[k * half + n] * std::polar(1.0, -2.0 * M_PI * b * n / N);
    dst[b] = {static_cast<float>(acc.real()), static_cast<float>(acc.imag())};
  }
  // Rounding in the sine leaves a tiny residue at the last bin, while a real signal's spectrum is
  // purely real there and at bin 0.
  dst[0].im = 0.0f;
  dst[half].im = 0.0f;
}

// Loads known impulse responses as filters and feeds microphones that hold the matching echo plus
// faint noise. The output must then be the microphone minus a convolution computed directly in
// double.
TEST(AecFrame, KnownFilterGivesMicrophoneMinusConvolution) {
  const int mics = 4, refs = 2, M = 2, P = 8, N = 512, half = 256, bins = 257, L = P * half, hop = 256;
  Rig r(mics, refs, M);
  ASSERT_NE(r.aec, nullptr);
  std::mt19937 rng(7);
  std::normal_distribution<double> g(0.0, 1.0);
  std::vector<std::vector<std::vector<double>>> h(mics, std::vector<std::vector<double>>(M, std::vector<double>(L)));
  for (auto& hm : h)
    for (auto& hj : hm)
      for (int n = 0; n < L; ++n) hj[n] = 0.3 * g(rng) * std::exp(-n / 300.0);
  // The state with these filters in place of the adapted ones.
  std::vector<unsigned char> state(static_cast<size_t>(r.aec->QueryParameterSize()));
  // Starting from a real saved state keeps the parts behind the filters valid; just the filters
  // are overwritten.
  r.aec->GetParameters(state.data());
  // The filters come first in the state, ordered by microphone, reference, partition and bin.
  // Microphone 1, reference 0 and partition 3 begin at complex value ((1 * 2 + 0) * 8 + 3) * 257 =
  // 4883.
  for (int i = 0; i < mics; ++i)
    for (int j = 0; j < M; ++j)
      for (int k = 0; k < P; ++k)
        PartitionSpectrum(h[i][j], k, N,
                          reinterpret_cast<Ipp32fc*>(state.data()) + ((i * M + j) * P + k) * bins);

  const int blocks = 24;
  std::vector<std::vector<double>> mixed(M, std::vector<double>(blocks * hop));
  std::vector<std::vector<float>> raw(refs, std::vector<float>(blocks * hop));
  for (int j = 0; j < refs; ++j) raw[j] = testkit::RandomFloats(blocks * hop, 100 + j, -0.3f, 0.3f);
  for (int t = 0; t < blocks * hop; ++t) {
    // The canceller models half the sum and half the difference of the two references, so the
    // filters apply to these. Samples 0.2 and 0.1 become 0.15 and 0.05.
    mixed[0][t] = (static_cast<double>(raw[0][t]) + raw[1][t]) / 2.0;
    mixed[1][t] = (static_cast<double>(raw[0][t]) - raw[1][t]) / 2.0;
  }
  double worst = 0.0;
  for (int b = 0; b < blocks; ++b) {
    std::vector<std::vector<double>> echo(mics, std::vector<double>(hop, 0.0));
    double scale = 0.0;
    for (int i = 0; i < mics; ++i)
      for (int t = 0; t < hop; ++t) {
        const int T = b * hop + t;
        double acc = 0.0;
        // The bound n <= T treats everything before the first sample as silence, matching a
        // canceller that starts empty.
        for (int j = 0; j < M; ++j)
          for (int n = 0; n < L && n <= T; ++n) acc += h[i][j][n] * mixed[j][T - n];
        echo[i][t] = acc;
        scale = std::fmax(scale, std::fabs(acc));
      }
    for (int j = 0; j < refs; ++j) std::memcpy(r.ref[j].data(), raw[j].data() + b * hop, sizeof(float) * hop);
    std::vector<std::vector<float>> near(mics);
    for (int i = 0; i < mics; ++i) {
      near[i] = testkit::RandomFloats(hop, 1000 + b * 8 + i, -1e-3f, 1e-3f);
      for (int t = 0; t < hop; ++t) r.mic[i][t] = static_cast<float>(echo[i][t] + near[i][t]);
    }
    // Each run adapts the filters, so the known ones are put back before every block. The expected
    // echo reaches into earlier blocks, so loading must not disturb the reference history.
    r.aec->SetParameters(state.data());
    r.Run();
    for (int i = 0; i < mics; ++i) {
      std::vector<float> o = r.Out(i);
      for (int t = 0; t < hop; ++t) {
        // Uses the microphone after rounding to float, so that rounding does not count as an error
        // of the canceller.
        const double want = static_cast<double>(r.mic[i][t]) - echo[i][t];
        worst = std::fmax(worst, std::fabs(o[t] - want) / scale);
      }
    }
  }
  EXPECT_LT(worst, 1e-5);
}

// A far end with echo on every microphone and a little near-end noise.
void FillBlock(Rig& r, int b) {
  for (int j = 0; j < r.refs; ++j) {
    // Seeds depend on block and channel alone, so two rigs given the same b receive identical
    // signals.
    std::vector<float> x = testkit::RandomFloats(r.hop, 500 + b * 4 + j, -0.2f, 0.2f);
    std::memcpy(r.ref[j].data(), x.data(), sizeof(float) * r.hop);
  }
  for (int i = 0; i < r.mics; ++i) {
    std::vector<float> n = testkit::RandomFloats(r.hop, 9000 + b * 8 + i, -0.002f, 0.002f);
    // Microphone 0 takes 0.5 of the first reference and microphone 3 takes 0.2. With a single
    // reference both terms use it, which leaves microphone 0 a gain of 0.25.
    for (int t = 0; t < r.hop; ++t)
      r.mic[i][t] = (0.5f - 0.1f * i) * r.ref[0][t] - 0.25f * r.ref[r.refs - 1][t] + n[t];
  }
}

// Both rigs see the same input, but b is saved, overwritten and restored halfway. Its later output
// must match a's bit for bit, which means the state holds all the adaptive data that needs
// restoring.
TEST(AecFrame, SaveRestoreAndContinueMatchesAnUninterruptedRun) {
  Rig a(4, 2, 2), b(4, 2, 2);
  ASSERT_NE(a.aec, nullptr);
  ASSERT_NE(b.aec, nullptr);
  const int K = 150, L = 60;
  std::vector<unsigned char> saved(static_cast<size_t>(a.aec->QueryParameterSize()));
  std::vector<unsigned char> zeros(saved.size(), 0);
  for (int k = 0; k < K; ++k) {
    FillBlock(a, k);
    FillBlock(b, k);
    a.Run();
    b.Run();
  }
  // The return value equals the last term of the size sum, the 1024 bytes of the window, not the
  // whole state size.
  EXPECT_EQ(b.aec->GetParameters(saved.data()), 4 * 256);
  // Loading zeros first makes sure the match comes from the restored state and not from values
  // left in place.
  EXPECT_EQ(b.aec->SetParameters(zeros.data()), 4 * 256);
  EXPECT_EQ(b.aec->SetParameters(saved.data()), 4 * 256);
  for (int k = K; k < K + L; ++k) {
    FillBlock(a, k);
    FillBlock(b, k);
    a.Run();
    b.Run();
    for (int i = 0; i < 4; ++i) {
      std::vector<float> oa = a.Out(i), ob = b.Out(i);
      ASSERT_EQ(std::memcmp(oa.data(), ob.data(), sizeof(float) * 256), 0) << "block " << k;
    }
  }
  // And the filters did adapt: the state is not the initial one.
  std::vector<unsigned char> fresh(saved.size());
  Rig c(4, 2, 2);
  c.aec->GetParameters(fresh.data());
  // Compares the first partition of the first filter, 257 complex values of 8 bytes.
  EXPECT_NE(std::memcmp(fresh.data(), saved.data(), 257 * 8), 0);
}

TEST(AecFrame, NoAllocationPerBlock) {
  Rig r(4, 2, 2);
  ASSERT_NE(r.aec, nullptr);
  std::vector<float> noise(257, 1e-6f);
  r.aec->SetNoisePowerSpectrum(noise.data());
  // Counting starts after set-up, so it covers 300 blocks and the read-outs between them. The
  // vectors in FillBlock do not pass through the counted heap.
  testkit::HeapRequestCounter c;
  for (int b = 0; b < 300; ++b) {
    FillBlock(r, b);
    r.Run();
    // The typed null pointers select the overload that takes two pointers.
    r.aec->GetOutputBuffer(static_cast<unsigned*>(nullptr), static_cast<unsigned*>(nullptr));
    EXPECT_NE(r.aec->GetResEchoPwr(0, 0), nullptr);
    r.aec->GetStateOfAEC();
  }
  EXPECT_EQ(c.Count(), 0u);
}

// The echo has no delay and the near-end noise is about a hundredth of the far end, so the filters
// can cancel most of the microphone signal.
TEST(AecFrame, ConvergesOnALinearEcho) {
  Rig r(4, 2, 2);
  ASSERT_NE(r.aec, nullptr);
  double e = 0, o = 0;
  for (int b = 0; b < 400; ++b) {
    FillBlock(r, b);
    r.Run();
    // The first 300 blocks, 4.8 s, are left for adaptation. More than 20 dB then means that under
    // a hundredth of the microphone energy remains.
    if (b >= 300)
      for (int i = 0; i < 4; ++i) {
        std::vector<float> out = r.Out(i);
        for (int t = 0; t < 256; ++t) {
          e += static_cast<double>(r.mic[i][t]) * r.mic[i][t];
          o += static_cast<double>(out[t]) * out[t];
        }
      }
  }
  EXPECT_GT(10.0 * std::log10(e / o), 20.0);
  EXPECT_EQ(r.impl()->SysPara().DtdConverged, 1);
  EXPECT_EQ(r.impl()->ConvergedLatch(), 1);
}

// Only min(P, MaxActivePartitions) partitions of 256 taps are adapted and
// used: with the record's default of 8 (128 ms) a 256 ms tail changes
// nothing, and an echo 200 ms late is out of reach until the record lets 16
// partitions work. The echo is a plain delay of white noise, measured
// against the microphone over the last 100 blocks of 500.
TEST(AecFrame, TailCountsOnlyUpToTheActivePartitions) {
  constexpr int kDelay = 3200;  // 200 ms: partition 12
  struct Case {
    unsigned tail;
    int maxActive;
  };
  // Returns the echo reduction in dB over the last 100 blocks and, if asked, collects every output
  // sample for an exact comparison.
  auto run = [&](const Case& c, std::vector<float>* outs) {
    Rig r(1, 1, 1, c.tail);
    EXPECT_NE(r.aec, nullptr);
    // Works on a copy, because SetAecPar can write clamped values back into the record.
    LiteAecPar par = DefaultLiteAecPar;
    par.MaxActivePartitions = c.maxActive;
    r.aec->SetAecPar(&par);
    std::mt19937 rng(5);
    std::normal_distribution<float> g(0.0f, 0.1f);
    std::vector<float> far(500 * 256 + kDelay, 0.0f);
    // The first kDelay samples stay silent. The reference reads kDelay ahead of the microphone, so
    // reference sample 0 returns at half amplitude in microphone sample 3200.
    for (size_t t = kDelay; t < far.size(); ++t) far[t] = g(rng);
    double e = 0, o = 0;
    for (int b = 0; b < 500; ++b) {
      for (int t = 0; t < 256; ++t) {
        r.ref[0][t] = far[kDelay + b * 256 + t];
        r.mic[0][t] = 0.5f * far[b * 256 + t];
      }
      r.Run();
      std::vector<float> out = r.Out(0);
      if (outs) outs->insert(outs->end(), out.begin(), out.end());
      if (b >= 400)
        for (int t = 0; t < 256; ++t) {
          e += static_cast<double>(r.mic[0][t]) * r.mic[0][t];
          o += static_cast<double>(out[t]) * out[t];
        }
    }
    return 10.0 * std::log10(e / o);
  };
  std::vector<float> out128, out256;
  EXPECT_LT(run({2048, 8}, &out128), 3.0);
  run({4096, 8}, &out256);
  // Identical samples, not just similar levels: the extra partitions must not touch the result
  // while the record caps them.
  EXPECT_EQ(out128, out256);
  // Sixteen partitions span 4096 taps and so include the delay of 3200.
  EXPECT_GT(run({4096, 16}, nullptr), 20.0);
  // The record cannot reach past the tail the canceller was built with.
  EXPECT_LT(run({2048, 16}, nullptr), 3.0);
}

// Follows the activity flag and the reported reference type through stereo, silence and identical
// references.
TEST(AecFrame, ReferenceActivityAndType) {
  Rig r(2, 2, 2);
  ASSERT_NE(r.aec, nullptr);
  FillBlock(r, 0);
  r.Run();
  EXPECT_EQ(r.impl()->RefActive(), 1);
  EXPECT_EQ(r.aec->GetRefType(), 2);
  for (auto& v : r.ref) std::fill(v.begin(), v.end(), 0.0f);
  // The flag is held for 61 silent blocks, 976 ms, and drops at the 62nd.
  for (int b = 0; b < 61; ++b) {
    r.Run();
    EXPECT_EQ(r.impl()->RefActive(), 1) << b;
  }
  r.Run();
  EXPECT_EQ(r.impl()->RefActive(), 0);
  // A silent first reference leaves the type as it is; identical ones are mono.
  EXPECT_EQ(r.aec->GetRefType(), 2);
  FillBlock(r, 1);
  r.ref[1] = r.ref[0];
  r.Run();
  EXPECT_EQ(r.impl()->RefActive(), 1);
  EXPECT_EQ(r.aec->GetRefType(), 1);
  // Stereo with echo suppression type 2 reports -2.
  FillBlock(r, 2);
  // A new stereo block is needed first, because the previous one left the type at mono.
  r.Run();
  r.aec->SetEchoSuppressType(2);
  EXPECT_EQ(r.aec->GetStateOfAEC(), -2);
}

// The scale applied to the microphone must be undone at the output. Exact equality can be asked
// for because scaling by 2 loses no float precision.
TEST(AecFrame, MicScaleKeepsOutputsOnTheInputScale) {
  Rig r(2, 1, 1);
  ASSERT_NE(r.aec, nullptr);
  LiteAecPar p = DefaultLiteAecPar;
  p.MicScale = 2.0f;
  r.aec->SetAecPar(&p);
  FillBlock(r, 0);
  r.Run();  // filters still zero: the output is the microphone
  for (int i = 0; i < 2; ++i) {
    std::vector<float> o = r.Out(i);
    for (int t = 0; t < 256; ++t) ASSERT_EQ(o[t], r.mic[i][t]);
  }
  // A negative scale works as 1 and stays in the record.
  p.MicScale = -1.0f;
  p.Aco.ReEchoMic = 9;
  r.aec->SetAecPar(&p);
  EXPECT_EQ(p.MicScale, -1.0f);
  // With two microphones an index of 9 is clamped to 1 and written back, whereas the negative
  // scale is replaced just in the working copy.
  EXPECT_EQ(p.Aco.ReEchoMic, 1);
  EXPECT_EQ(r.impl()->Working().MicScale, 1.0f);
}

// Puts random filters in place and presents a microphone signal too loud to be sound. One block
// must be enough for the verdict 2 and for clearing the filters.
TEST(AecFrame, LoudErrorResetsTheFilters) {
  Rig r(2, 1, 1);
  ASSERT_NE(r.aec, nullptr);
  std::vector<unsigned char> state(static_cast<size_t>(r.aec->QueryParameterSize()));
  r.aec->GetParameters(state.data());
  // 257 * 2 * 8 floats cover the eight partitions of microphone 0; the filters of microphone 1
  // keep their initial zeros.
  std::vector<float> w = testkit::RandomFloats(257 * 2 * 8, 3, -1.0f, 1.0f);
  std::memcpy(state.data(), w.data(), w.size() * sizeof(float));
  r.aec->SetParameters(state.data());
  for (int t = 0; t < 256; ++t) {
    r.ref[0][t] = 0.3f * std::sin(0.1f * t);
    r.mic[0][t] = r.mic[1][t] = (t & 1) ? 1.5f : -1.5f;  // block power 2.25 hop
  }
  r.Run();
  EXPECT_EQ(r.impl()->SysPara().Soundness, 2);
  EXPECT_EQ(r.impl()->SysPara().DtdConverged, 0);
  // The filters start again from zero; this block's update is all they hold.
  double loaded = 0, now = 0;
  for (float v : w) loaded += static_cast<double>(v) * v;
  for (int i = 0; i < 2; ++i) {
    for (int k = 0; k < 8; ++k) {
      const Ipp32fc* f = r.impl()->Filter(i, 0, k);
      for (int b = 0; b < 257; ++b) now += static_cast<double>(f[b].re) * f[b].re + f[b].im * f[b].im;
    }
    std::vector<float> o = r.Out(i);
    // Cleared filters predict no echo, so the microphone must come through unchanged, even on the
    // channel whose filters were loaded.
    for (int t = 0; t < 256; ++t) ASSERT_EQ(o[t], r.mic[i][t]);
  }
  // The loaded energy is about 4112 / 3 = 1371, so the block's own update may hold up to roughly
  // 13.7.
  EXPECT_LT(now, 1e-2 * loaded);
}

// Indices just past the last microphone give 0 samples or null, and a shorter read reports the
// count it delivered.
TEST(AecFrame, OutOfRangeReadsAreRefused) {
  Rig r(2, 1, 1);
  ASSERT_NE(r.aec, nullptr);
  short s[256];
  float f[256];
  EXPECT_EQ(r.aec->ReadOutputBuffer(s, 256, 2, 0), 0u);
  EXPECT_EQ(r.aec->ReadOutputBuffer(f, 256, 2), 0u);
  EXPECT_EQ(r.aec->ReadOutputBuffer(f, 100, 1), 100u);
  EXPECT_EQ(r.aec->GetOutputBuffer(nullptr, 2u), nullptr);
  EXPECT_EQ(r.aec->GetResEchoPwr(0, 1), nullptr);
  EXPECT_EQ(r.aec->GetResEchoPwr(0, -1), nullptr);
  EXPECT_NE(r.aec->GetResEchoPwr(0, 0), nullptr);
  // 16-bit read-out: scaled, clamped and truncated toward zero.
  r.mic[0][0] = 0.5f;
  r.mic[0][1] = -2.0f;
  r.mic[0][2] = -0.00009f;
  r.Run();
  // The exponent -15 means a factor of 32768. So 0.5 becomes 16384, -2.0 is clamped to -32768, and
  // -0.00009 gives -2.95, which truncates to -2. The filters are still zero, so the output equals
  // the microphone.
  EXPECT_EQ(r.aec->ReadOutputBuffer(s, 3, 0, -15), 3u);
  EXPECT_EQ(s[0], 16384);
  EXPECT_EQ(s[1], -32768);
  EXPECT_EQ(s[2], -2);
}

// 256 samples cannot be cut into hops of 100, so the call fails and the canceller gives up its
// buffers. The object itself remains, and its methods must cope with that state by doing nothing
// or returning null or 0.
TEST(AecFrame, NsHopThatDoesNotFitReleasesEverything) {
  Rig r(2, 1, 1);
  ASSERT_NE(r.aec, nullptr);
  EXPECT_EQ(r.aec->SetNsHopLen(256), 0);
  EXPECT_EQ(r.aec->SetNsHopLen(100), static_cast<NTSTATUS>(0xC0000001u));
  EXPECT_FALSE(r.impl()->Ready());
  // Unusable afterwards, but harmless.
  r.Run();
  EXPECT_EQ(r.aec->GetOutputBuffer(nullptr, 0u), nullptr);
  EXPECT_EQ(r.aec->GetResEchoPwr(0, 0), nullptr);
  EXPECT_EQ(r.aec->QueryParameterSize(), 0);
}

// Reset must clear the filters and the reference history but keep what SetAecPar set, here the
// limit of 4 partitions.
TEST(AecFrame, ResetClearsAdaptiveStateAndKeepsParameters) {
  Rig r(2, 2, 2);
  ASSERT_NE(r.aec, nullptr);
  LiteAecPar p = DefaultLiteAecPar;
  p.MaxActivePartitions = 4;
  r.aec->SetAecPar(&p);
  // Adapts first, so that the zeros found after Reset are not just the initial ones.
  for (int b = 0; b < 80; ++b) {
    FillBlock(r, b);
    r.Run();
  }
  r.aec->Reset();
  EXPECT_EQ(r.impl()->SysPara().ActivePartitions, 4);
  EXPECT_EQ(r.impl()->SysPara().DtdConverged, 0);
  for (int k = 0; k < 8; ++k)
    for (int b = 0; b < 257; ++b) ASSERT_EQ(r.impl()->Filter(1, 1, k)[b].re, 0.0f);
  for (int b = 0; b < 257; ++b) ASSERT_EQ(r.impl()->RefSpectrum(0, 0)[b].re, 0.0f);
}

// The sums are 1 and 10, a ratio of 0.1, which Mu2 halves to 0.05. In state 2 the measure lifts it
// to (0.05 + 0.25) * 0.5 = 0.15.
TEST(AecCore, BandRatio) {
  LtREBSSC_v2 b;
  b.Init(2048, 256, 512);
  LtSysPara p{};
  p.Mu2 = 0.5f;
  const float see[4] = {1, 2, 3, 4}, ree[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  b.Process(see, ree, 4, &p);
  EXPECT_FLOAT_EQ(p.StepRatio, 0.1f * 0.5f);
  p.DtdState = 2;
  p.DtdMeasure = 0.5f;
  b.Process(see, ree, 4, &p);
  EXPECT_FLOAT_EQ(p.StepRatio, (0.1f * 0.5f + 0.25f) * 0.5f);
  const float zero[4] = {};
  p.DtdState = 0;
  // Without error power the ratio is undefined, and the step must come out as 0.
  b.Process(zero, ree, 4, &p);
  EXPECT_EQ(p.StepRatio, 0.0f);
}

// Walks through three separate triggers of the verdict 2; the same object is used throughout, so
// the counts carry over between steps.
TEST(AecCore, SoundnessCheckCounts) {
  LtSoundnessCheck2 s;
  s.Init(256);
  LtSysPara p{};
  LtPows w{};
  w.MicPow = 1.0f;
  w.ErrPow = 2.0f;
  // An error louder than the microphone gives 1 for 49 blocks and 2 on the 50th, after which
  // counting begins anew.
  for (int k = 0; k < 49; ++k) EXPECT_EQ(s.Process(&w, &p), 1) << k;
  EXPECT_EQ(s.Process(&w, &p), 2);
  EXPECT_EQ(s.Process(&w, &p), 1);  // the count restarted
  w.ErrPow = 0.5f;
  p.EpcRatio = 11.0f;
  // A high ratio is tolerated for ten blocks and gives 2 from the eleventh on, without a restart.
  for (int k = 0; k < 10; ++k) EXPECT_EQ(s.Process(&w, &p), 0) << k;
  EXPECT_EQ(s.Process(&w, &p), 2);
  EXPECT_EQ(s.Process(&w, &p), 2);  // keeps counting while high
  p.EpcRatio = 0.0f;
  // A mean echo power of 1.87 per sample triggers at once, although the error is quiet and the
  // ratio is back at 0.
  w.EchoPow = 1.87f * 256;
  EXPECT_EQ(s.Process(&w, &p), 2);
}

}  // namespace
