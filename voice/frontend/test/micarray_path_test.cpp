// Signal paths of the two-stage processing object: beamforming off and on,
// delays and channel order, echo cancellation, tracking, keyword selection.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "DRCLtAPI.h"
#include "GeneralPrePostProcess.h"
#include "MicIIRFilterAPI.h"
#include "micarray_test_util.h"
#include "null_modules.h"
#include "testkit.h"

namespace {
using matest::FirstRecord;

// At 256 samples a block this is 10240 samples, or 0.64 s at 16 kHz. The error measurements that
// start at sample 6000 therefore still cover 4240 samples.
constexpr int kBlocks = 40;

// Planar float run of the whole object on `mics` (4 channels) and optional refs.
std::vector<std::vector<float>> RunBlocks(MicArrayLtMergeAPI* m, const std::vector<std::vector<float>>& mics,
                                    const std::vector<std::vector<float>>* refs, int blocks) {
  // Sized for four channels of whole blocks, so each input channel must hold at least blocks * 256
  // samples.
  std::vector<std::vector<float>> out(4, std::vector<float>(static_cast<size_t>(blocks) * 256));
  std::vector<float> in(256 * 4), r(256 * 2), o(256 * 4);
  for (int b = 0; b < blocks; ++b) {
    for (int n = 0; n < 256; ++n) {
      for (int c = 0; c < 4; ++c) in[n * 4 + c] = mics[c][b * 256 + n];
      if (refs)
        for (int c = 0; c < 2; ++c) r[n * 2 + c] = (*refs)[c][b * 256 + n];
    }
    // A null refs pointer is passed on as a null reference, not as a block of zeros, so the object
    // sees that there is no loudspeaker signal.
    m->ProcessOneBlock(in.data(), o.data(), refs ? r.data() : nullptr);
    for (int n = 0; n < 256; ++n)
      for (int c = 0; c < 4; ++c) out[c][b * 256 + n] = o[n * 4 + c];
  }
  return out;
}

// Reference of stage 0 without the canceller: DC removal (pre- then
// post-filter) of the 4 microphones, computed by the filter module alone.
std::vector<std::vector<float>> DcRemoved(std::vector<std::vector<float>> mics, int blocks) {
  // The filter module gets its working memory from the caller: 42320 bytes, hence 10580 floats.
  // The buffer is declared before the module so that it outlives it.
  std::vector<float> scratch(42320 / 4);
  std::unique_ptr<GeneralPrePostProcess> f(CreateGeneralPrePostProcess(256, 4, 2, 16000, scratch.data(), 42320));
  std::vector<float> r0(256), r1(256);
  for (int b = 0; b < blocks; ++b) {
    float* m[4];
    for (int c = 0; c < 4; ++c) {
      m[c] = mics[c].data() + b * 256;
      // The offset goes on the first sample of each block. A float sample near 0.3 absorbs 1e-12
      // completely, so it shows only where samples are at or close to zero, as in the silent lead
      // of a delayed signal.
      m[c][0] += 1e-12f;
    }
    float* r[2] = {r0.data(), r1.data()};
    // Both calls work in place on the taken-by-value copy, so the caller's signal stays
    // unfiltered. The filters carry state from block to block, which is why the blocks run in
    // order through one module.
    f->PreProcess(r, m);
    f->PostProcess(m, nullptr);
  }
  return mics;
}

// Each channel has its own seed, so the four signals differ and a swapped or mixed channel shows
// up in a comparison. The callers' seeds lie at least ten apart, which keeps their channels from
// sharing a sequence.
std::vector<std::vector<float>> Noise(int blocks, uint32_t seed, float amp) {
  std::vector<std::vector<float>> v;
  for (int c = 0; c < 4; ++c)
    v.push_back(testkit::RandomFloats(static_cast<size_t>(blocks) * 256, seed + c, -amp, amp));
  return v;
}

// Compares a[i] with b[i - shift] from index `from` on. `from` must be at least `shift`, because
// the index is unsigned and would wrap below zero; b must reach a.size() - shift samples.
double MaxAbsDiff(const std::vector<float>& a, const std::vector<float>& b, size_t from, int shift = 0) {
  double d = 0.0;
  for (size_t i = from; i < a.size(); ++i) d = std::fmax(d, std::fabs(static_cast<double>(a[i]) - b[i - shift]));
  return d;
}

// Beamforming is left at its starting setting here. Four independent noises make each output
// comparable with its own microphone only, so the test also fixes the default channel order.
TEST(MicArrayPath, BeamformingOffGivesStageZeroSignalOfEachMicrophone) {
  FirstRecord f;
  std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
  ASSERT_NE(m, nullptr);
  auto mics = Noise(kBlocks, 11, 0.3f);
  auto out = RunBlocks(m.get(), mics, nullptr, kBlocks);
  auto ref = DcRemoved(mics, kBlocks);
  for (int c = 0; c < 4; ++c) EXPECT_LE(MaxAbsDiff(out[c], ref[c], 0), 1e-6) << "channel " << c;
}

TEST(MicArrayPath, ChannelOrderMovesInputZeroToPositionOne) {
  FirstRecord f;
  std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
  ASSERT_NE(m, nullptr);
  // The size is in bytes: eight ints make 32. A swap is its own inverse, so this order cannot tell
  // "input i goes to position order[i]" from the reverse reading; the three-way rotation in the
  // arrangement test below does.
  int order[8] = {1, 0, 2, 3, 4, 5, 6, 7}, size = 32;
  m->SetValue(kMaBfChannelOrder, order, &size);
  auto mics = Noise(kBlocks, 21, 0.3f);
  auto out = RunBlocks(m.get(), mics, nullptr, kBlocks);
  auto swapped = mics;
  std::swap(swapped[0], swapped[1]);
  auto ref = DcRemoved(swapped, kBlocks);
  for (int c = 0; c < 4; ++c) EXPECT_LE(MaxAbsDiff(out[c], ref[c], 0), 1e-6) << "channel " << c;
}

TEST(MicArrayPath, ChannelOrderOutOfRangeOrRepeatedOrShortIsIgnored) {
  // With four microphones the first row has 4 beyond the last position, the second uses 0 twice,
  // and the third has a negative entry. Each is otherwise a complete record of eight ints.
  const int bad[][8] = {{4, 0, 1, 2, 4, 5, 6, 7}, {0, 0, 2, 3, 4, 5, 6, 7}, {-1, 1, 2, 3, 4, 5, 6, 7}};
  auto mics = Noise(8, 31, 0.3f);
  FirstRecord g;
  std::unique_ptr<MicArrayLtMergeAPI> plain(g.Create());
  // An object whose order was not touched gives the expected output. The comparison is exact
  // because a rejected order must leave the arithmetic identical, not merely close.
  auto want = RunBlocks(plain.get(), mics, nullptr, 8);
  for (int k = 0; k < 4; ++k) {
    FirstRecord f;
    std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
    int size = 32;
    int order[8] = {1, 0, 2, 3, 4, 5, 6, 7};
    if (k < 3) {
      std::memcpy(order, bad[k], sizeof(order));
    } else {
      // 28 bytes hold seven ints, one fewer than the record needs. The order itself would swap
      // channels 0 and 1, so accepting it would change the output.
      size = 28;  // a valid order in a record too short for it
    }
    m->SetValue(kMaBfChannelOrder, order, &size);
    auto out = RunBlocks(m.get(), mics, nullptr, 8);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(MaxAbsDiff(out[c], want[c], 0), 0.0) << "case " << k;
  }
}

TEST(MicArrayPath, MicrophoneDelayDelaysEveryChannel) {
  // 200 ms is taken as 112 ms: 1792 samples.
  for (int ms : {1, 200}) {
    FirstRecord f;
    // The delay is part of the creation record, so it is written before Create.
    f.rec.Configuration[kCfgMicDelayMs] = ms;
    std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
    ASSERT_NE(m, nullptr);
    // Sixteen samples make a millisecond at 16 kHz: 1 ms gives 16 samples, and 200 ms is held to
    // 112 and gives 1792.
    const int d = (ms > 112 ? 112 : ms) * 16;
    auto mics = Noise(kBlocks, 41, 0.3f);
    auto out = RunBlocks(m.get(), mics, nullptr, kBlocks);
    // The zeros stand for the empty delay line, so the first d output samples are checked as well.
    // Starting the copy at i = d keeps i - d from going below zero.
    std::vector<std::vector<float>> delayed(4, std::vector<float>(mics[0].size(), 0.0f));
    for (int c = 0; c < 4; ++c)
      for (size_t i = d; i < mics[c].size(); ++i) delayed[c][i] = mics[c][i - d];
    auto ref = DcRemoved(delayed, kBlocks);
    for (int c = 0; c < 4; ++c) EXPECT_LE(MaxAbsDiff(out[c], ref[c], 0), 1e-6) << ms << " ms, channel " << c;
  }
}

// The transparent path's latency: three blocks of spectral delay and the
// 512-point window's overlap.
constexpr int kLatency = 3 * 256 + 256;

// Each call starts with a fresh filter and so with cleared state. Only whole blocks of 256 are
// filtered; a shorter remainder would come back unchanged, so callers pass multiples of 256.
std::vector<float> HighPassed(std::vector<float> x) {
  std::unique_ptr<MicIIRFilterAPI> h(CreateMicIIRFilter(16000, eIIR_HighPass16k));
  for (size_t i = 0; i + 256 <= x.size(); i += 256) h->Filter(x.data() + i, 256, x.data() + i);
  return x;
}

// Output energy of (out - ref delayed) against ref's, in dB, from `from` on.
double ErrorDb(const std::vector<float>& out, const std::vector<float>& ref, size_t from, int lag) {
  // Energies are summed in double and compared as a ratio: -60 dB means the error holds less than
  // a millionth of the reference energy. `from` must be at least `lag`, and the reference must not
  // be silent over the range.
  double e = 0.0, p = 0.0;
  for (size_t i = from; i < out.size(); ++i) {
    const double r = ref[i - lag];
    e += (out[i] - r) * (out[i] - r);
    p += r * r;
  }
  return 10.0 * std::log10(e / p);
}

TEST(MicArrayPath, TransparentPathIsHighPassedMicrophoneZeroDelayed) {
  FirstRecord f;
  std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
  ASSERT_NE(m, nullptr);
  matest::SetInt(m.get(), kMaEnableBF, 1);
  auto one = testkit::RandomFloats(kBlocks * 256, 51, -0.3f, 0.3f);
  // Identical signals on all four microphones leave no difference between channels for the spatial
  // stage to act on.
  std::vector<std::vector<float>> mics(4, one);
  auto out = RunBlocks(m.get(), mics, nullptr, kBlocks);
  auto ref = HighPassed(DcRemoved(mics, kBlocks)[0]);
  // Cross-correlation peak on white noise at the latency.
  int best = -1;
  double bestC = 0.0;
  // Starting the sum at 6000 keeps i - lag at 3953 or more for every lag tried, and gives each lag
  // the same 4240 output samples, so the sums can be compared without normalising.
  for (int lag = 0; lag < 2048; ++lag) {
    double c = 0.0;
    for (size_t i = 6000; i < out[0].size(); ++i) c += out[0][i] * ref[i - lag];
    if (c > bestC) bestC = c, best = lag;
  }
  EXPECT_EQ(best, kLatency);
  const double err = ErrorDb(out[0], ref, 6000, kLatency);
  EXPECT_LT(err, -60.0);
  for (int c = 1; c < 4; ++c) EXPECT_EQ(MaxAbsDiff(out[c], out[0], 0), 0.0) << "channel " << c;
}

// Unlike the transparent test, the microphones carry independent noises while the reference uses
// channel 0 alone. Any audible share of another microphone would lift the error far above -60 dB.
TEST(MicArrayPath, BeamformingMethodOneSynthesisesTheFirstMicrophone) {
  FirstRecord f;
  std::unique_ptr<MicArrayLtMergeAPI> m = f.CreateWith({{kMaEnableBF, 1}, {kMaBfMethod, 1}});
  ASSERT_NE(m, nullptr);
  auto mics = Noise(kBlocks, 81, 0.3f);
  auto out = RunBlocks(m.get(), mics, nullptr, kBlocks);
  auto ref = HighPassed(DcRemoved(mics, kBlocks)[0]);
  EXPECT_LT(ErrorDb(out[0], ref, 6000, kLatency), -60.0);
  for (int c = 1; c < 4; ++c) EXPECT_EQ(MaxAbsDiff(out[c], out[0], 0), 0.0) << "channel " << c;
}

// A steady tone cannot fix the latency: at 250 Hz the period is 64 samples, so a delay wrong by 64
// would still match. The white-noise test settles the lag; this one checks gain and phase at
// single frequencies.
TEST(MicArrayPath, TransparentPathSineResponses) {
  for (double hz : {250.0, 1000.0, 3000.0, 6000.0}) {
    FirstRecord f;
    std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
    matest::SetInt(m.get(), kMaEnableBF, 1);
    std::vector<float> s(kBlocks * 256);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(0.25 * std::sin(2.0 * M_PI * hz * i / 16000.0));
    std::vector<std::vector<float>> mics(4, s);
    auto out = RunBlocks(m.get(), mics, nullptr, kBlocks);
    auto ref = HighPassed(DcRemoved(mics, kBlocks)[0]);
    const double err = ErrorDb(out[0], ref, 6000, kLatency);
    EXPECT_LT(err, -60.0) << hz << " Hz";
  }
}

}  // namespace

namespace {
// Far-end activity needs more processed microphones than the canceller's four.
TEST(MicArrayPath, FarEndActivityFollowsReferenceEnergyWithSixMicrophones) {
  for (int mics : {4, 6}) {
    FirstRecord f;
    // Both the input count and the count processed by the first stage are raised, so the second
    // pass really processes six microphones.
    f.mic = static_cast<UINT>(mics);
    f.rec.ProcessMicNum_1 = static_cast<UINT>(mics);
    std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
    ASSERT_NE(m, nullptr);
    matest::SetInt(m.get(), kMaEnableAEC, 1);
    const ProcessCore0* c0 = matest::Lite(m.get())->Core0();
    std::vector<float> in(256 * mics, 0.01f), ref(256 * 2, 0.0f), out(256 * mics);
    // One block whose first reference carries energy of at least 1e-05 (the
    // DC filter passes the step's start).
    for (int n = 0; n < 256; ++n) ref[n * 2] = (n & 1) ? 0.01f : -0.01f;
    m->ProcessOneBlock(in.data(), out.data(), ref.data());
    EXPECT_EQ(c0->GetFarEndActive(), mics == 6 ? 1 : 0) << mics;
    std::fill(ref.begin(), ref.end(), 0.0f);
    // Counts quiet blocks from 1 and stays -1 if activity does not end within 200 blocks, which
    // then fails the lower bound below.
    int fellAt = -1;
    for (int b = 1; b <= 200 && fellAt < 0; ++b) {
      m->ProcessOneBlock(in.data(), out.data(), ref.data());
      if (c0->GetFarEndActive() == 0) fellAt = b;
    }
    if (mics == 6) {
      // The first quiet blocks still carry the filters' tail; then 126 quiet
      // blocks in a row end the activity.
      EXPECT_GE(fellAt, 126);
      EXPECT_LE(fellAt, 130);
    }
  }
}
}  // namespace

namespace {
// One row of the selection test. A row without an order gives only the -1; the remaining entries
// become zero and are not read, since the test looks at order[0] alone. Likewise only the first
// `processed` entries of source count.
struct Arrangement {
  int mics, processed;
  int order[8];   // channel order set, or all -1 for none
  int source[6];  // input channel that reaches each processed position
};

TEST(MicArrayPath, ChannelOrderAndSelectionPickTheProcessedMicrophones) {
  // Without an order, position k takes input k * (mics / processed) in whole-number division: 8/3
  // gives a step of 2, so 0, 2, 4, while 6/4 gives 1, so 0 to 3. In the last row input 5 first
  // moves to position 4, and the step of 2 then picks it as the third microphone.
  const Arrangement cases[] = {
      {4, 4, {2, 0, 1, 3, 4, 5, 6, 7}, {1, 2, 0, 3}},  // input i moves to position order[i]
      {4, 4, {3, 2, 0, 1, 4, 5, 6, 7}, {2, 3, 1, 0}},
      {8, 4, {-1}, {0, 2, 4, 6}},
      {8, 3, {-1}, {0, 2, 4}},
      {6, 3, {-1}, {0, 2, 4}},
      {6, 4, {-1}, {0, 1, 2, 3}},
      {8, 4, {1, 0, 2, 3, 4, 5, 6, 7}, {1, 2, 4, 6}},  // order first, then selection
      {8, 4, {0, 1, 2, 3, 5, 4, 6, 7}, {0, 2, 5, 6}},
  };
  constexpr int kRun = 8;
  for (const Arrangement& a : cases) {
    FirstRecord f;
    f.mic = static_cast<UINT>(a.mics);
    f.rec.ProcessMicNum_1 = static_cast<UINT>(a.processed);
    // The dereverberator takes an even count.
    f.rec.ProcessMicNum_2 = static_cast<UINT>(a.processed & ~1);
    std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
    ASSERT_NE(m, nullptr) << a.mics << "/" << a.processed;
    if (a.order[0] >= 0) {
      int order[8], size = 32;
      std::memcpy(order, a.order, sizeof(order));
      m->SetValue(kMaBfChannelOrder, order, &size);
    }
    std::vector<std::vector<float>> x;
    for (int c = 0; c < a.mics; ++c) x.push_back(testkit::RandomFloats(kRun * 256, 61 + c, -0.3f, 0.3f));
    // The reference: the filter module alone on the chosen inputs.
    std::vector<float> scratch(42320 / 4), r0(256), r1(256);
    std::unique_ptr<GeneralPrePostProcess> dc(
        CreateGeneralPrePostProcess(256, a.processed, 2, 16000, scratch.data(), 42320));
    std::vector<std::vector<float>> in(a.mics, std::vector<float>(256)), out(a.mics, std::vector<float>(256));
    std::vector<std::vector<float>> want(a.processed, std::vector<float>(256));
    for (int b = 0; b < kRun; ++b) {
      float* pi[8];
      float* po[8];
      for (int c = 0; c < a.mics; ++c) {
        // The input is copied afresh for every block because the object may write to the buffers
        // it is given; the check at the end of the loop compares them after the call.
        std::copy(x[c].begin() + b * 256, x[c].begin() + (b + 1) * 256, in[c].begin());
        // 9.0 lies far outside the noise range of 0.3, so an output channel that is not written
        // cannot pass for signal.
        std::fill(out[c].begin(), out[c].end(), 9.0f);
        pi[c] = in[c].data();
        po[c] = out[c].data();
      }
      float* pw[6];
      for (int k = 0; k < a.processed; ++k) {
        // The expected block is copied from `in` before the object runs, while `in` still holds
        // the raw input.
        std::copy(in[a.source[k]].begin(), in[a.source[k]].end(), want[k].begin());
        want[k][0] += 1e-12f;
        pw[k] = want[k].data();
      }
      float* pr[2] = {r0.data(), r1.data()};
      dc->PreProcess(pr, pw);
      dc->PostProcess(pw, nullptr);
      m->ProcessOneBlock(pi, po, nullptr);
      for (int k = 0; k < a.processed; ++k)
        for (int n = 0; n < 256; ++n)
          ASSERT_NEAR(out[k][n], want[k][n], 1e-6)
              << a.mics << "/" << a.processed << " position " << k << " block " << b;
      // Separate output channels receive every processed microphone buffer.
      for (int c = 0; c < a.mics; ++c) ASSERT_EQ(out[c], in[c]) << "channel " << c;
    }
  }
}
}  // namespace

namespace {
constexpr ULONG kPathSpyTag = MicArrayTag('S', 'P', 'Y', '2');

// A tracker with fixed read-outs that keeps what it is handed.
class FixedTracker : public RTSourceTrackerAPI {
 public:
  int Init(int, int, int) override { return 1; }
  int Lock(int, int, void*, int, int, float) override { return 1; }
  int SetNonUniformMicDist(int*, int) override { return 1; }
  int GetMethodType() override { return 3; }
  int GetIOBlockLength() override { return 256; }
  int GetEnable() override { return 1; }
  void LocalizeOneBlock(Ipp32fc**) override { ++blocks; }
  void LocalizeOneBlock(float**) override {}
  void SetValue(int id, void* data) override {
    if (id == 4) std::memcpy(&farEnd, data, 4);
  }
  // Ids 1, 2, 4, 5 and 7 write three values, one per source, and id 3 writes a single float. Other
  // ids leave the caller's memory as it was.
  void GetValue(int id, void* out) override {
    const float az[3] = {11.0f, 222.0f, 333.0f}, el[3] = {41.0f, 42.0f, 43.0f};
    const float flag[3] = {1.0f, 0.0f, 1.0f}, measure[3] = {0.5f, 1.5f, 2.5f}, gain = 0.375f;
    const int state[3] = {3, 4, 5};
    if (id == 1) std::memcpy(out, az, sizeof(az));
    if (id == 2) std::memcpy(out, el, sizeof(el));
    if (id == 3) std::memcpy(out, &gain, 4);
    if (id == 4) std::memcpy(out, state, sizeof(state));
    if (id == 5) std::memcpy(out, flag, sizeof(flag));
    if (id == 7) std::memcpy(out, measure, sizeof(measure));
  }
  int blocks = 0, farEnd = -1;
};

// A dereverberator that counts its blocks and checks it runs in place.
class CountingDervb : public DERVBCLtAPI {
 public:
  NTSTATUS Init(void*, int) override { return 0; }
  NTSTATUS Lock(int, int, void*) override { return 0; }
  NTSTATUS SetProperty(void*) override { return 0; }
  // A call with different input and output arrays adds 1000, so one small expected total checks
  // both the number of calls and that each ran in place.
  void ProcessOneBlock(Ipp32fc** in, Ipp32fc** out) override { blocks += in == out ? 1 : 1000; }
  void Reset() override {}
  int blocks = 0;
};

// A keyword-beam spatial filter that keeps the beam state and flag it gets.
class StateSf : public NullSpatialFilter {
 public:
  void SetValue(int id, void* data) override {
    if (id == kSfSteerReset) std::memcpy(&state, data, 4);
    if (id == kSfNoiseHint) std::memcpy(&flag, data, 4);
  }
  // Both start at -1, which the test does not expect from the object, so a 0 read later proves
  // that the value was really delivered.
  int state = -1;
  float flag = -1.0f;
};

TEST(MicArrayPath, TrackerReadOutsReachStageOneAndEveryBlockIsDereverberated) {
  FirstRecord f;
  f.TrackSources(3);
  std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
  ASSERT_NE(m, nullptr);
  MicArrayLite* lite = matest::Lite(m.get());
  FixedTracker* tr = new (NonPagedPool, kPathSpyTag, 8) FixedTracker();
  CountingDervb* dr = new (NonPagedPool, kPathSpyTag, 8) CountingDervb();
  // Each exchange returns the module installed so far, and the test deletes that one. The new
  // modules are not deleted here; the test keeps plain pointers to read their counters.
  delete lite->Core0()->ExchangeTracker(tr);
  delete lite->Core0()->ExchangeDervb(dr);
  StateSf* sf[3];
  for (int s = 0; s < 3; ++s) {
    sf[s] = new (NonPagedPool, kPathSpyTag, 8) StateSf();
    delete lite->Core1()->ExchangeKwsSf(s, sf[s]);
  }
  std::vector<float> in(256 * 4, 0.01f), ref(256 * 2, 0.0f), out(256 * 4);
  // Tracker off: the read-outs keep their starting values.
  m->ProcessOneBlock(in.data(), out.data(), ref.data());
  EXPECT_EQ(tr->blocks, 0);
  EXPECT_EQ(sf[0]->state, 0);
  EXPECT_EQ(sf[0]->flag, 0.0f);
  matest::SetInt(m.get(), kMaStValue, 1);
  for (int b = 0; b < 3; ++b) m->ProcessOneBlock(in.data(), out.data(), ref.data());
  EXPECT_EQ(tr->blocks, 3);
  EXPECT_EQ(tr->farEnd, 0);
  // One block ran with the tracker off and three with it on, so dereverberation does not depend on
  // tracking.
  EXPECT_EQ(dr->blocks, 4);
  // The same values FixedTracker returns for ids 4 and 5; source s must arrive at keyword beam s.
  const int state[3] = {3, 4, 5};
  const float flag[3] = {1.0f, 0.0f, 1.0f};
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(sf[s]->state, state[s]) << s;
    EXPECT_EQ(sf[s]->flag, flag[s]) << s;
  }
  ProcessedInfo info{};
  int size = 0;
  m->GetValue(kMaProcessInfo, &info, &size);
  const float az[3] = {11.0f, 222.0f, 333.0f}, el[3] = {41.0f, 42.0f, 43.0f};
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(info.pMicProcessInfo[s].Azimuth, az[s]) << s;
    EXPECT_EQ(info.pMicProcessInfo[s].Elevation, el[s]) << s;
  }
}
}  // namespace

namespace {
// Far-end activity block by block against the rule applied to the reference
// energies after the filters (computed by the filter module alone): a block
// with a channel of energy 1e-05 or more sets it and clears the quiet count,
// 126 blocks of total energy below 1e-05 end it.
TEST(MicArrayPath, FarEndActivityBlockByBlock) {
  constexpr int kRun = 400;
  constexpr double kThr = 1e-05;
  // The gaps are chosen to exercise the count. Blocks 2 to 59 are too few to end the activity and
  // block 60 clears them. After block 62 activity ends near block 188, and block 250 starts it
  // again through the second reference; that ends near block 376, inside the 400 blocks.
  const int active[] = {0, 1, 60, 61, 62, 250};  // blocks with reference signal (250: the second only)
  FirstRecord f;
  f.AllMics(6);
  std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
  ASSERT_NE(m, nullptr);
  matest::SetInt(m.get(), kMaEnableAEC, 1);
  const ProcessCore0* c0 = matest::Lite(m.get())->Core0();
  // The tracker is handed the block's activity.
  FixedTracker* tr = new (NonPagedPool, kPathSpyTag, 8) FixedTracker();
  delete matest::Lite(m.get())->Core0()->ExchangeTracker(tr);
  matest::SetInt(m.get(), kMaStValue, 1);
  std::vector<float> scratch(42320 / 4);
  std::unique_ptr<GeneralPrePostProcess> dc(CreateGeneralPrePostProcess(256, 6, 2, 16000, scratch.data(), 42320));
  std::vector<std::vector<float>> mic(6, std::vector<float>(256)), ref(2, std::vector<float>(256));
  std::vector<float> in(256 * 6), r(256 * 2), out(256 * 6);
  int farEnd = 0, quiet = 0, falls = 0;
  for (int b = 0; b < kRun; ++b) {
    const bool on = std::find(std::begin(active), std::end(active), b) != std::end(active);
    for (int n = 0; n < 256; ++n) {
      // The module's planar buffers are refilled each block because PreProcess overwrites them,
      // while the interleaved copies go to the object unfiltered.
      for (int c = 0; c < 6; ++c) in[n * 6 + c] = mic[c][n] = 0.01f;
      r[n * 2] = ref[0][n] = on && b != 250 ? ((n & 1) ? 0.01f : -0.01f) : 0.0f;
      r[n * 2 + 1] = ref[1][n] = on && b == 250 ? 0.004f * std::sin(0.3f * static_cast<float>(n)) : 0.0f;
    }
    float* pm[6];
    for (int c = 0; c < 6; ++c) {
      pm[c] = mic[c].data();
      pm[c][0] += 1e-12f;
    }
    float* pr[2] = {ref[0].data(), ref[1].data()};
    pr[0][0] += 1e-12f;
    pr[1][0] += 1e-12f;
    dc->PreProcess(pr, pm);
    double total = 0.0;
    for (int c = 0; c < 2; ++c) {
      double e = 0.0;
      for (float v : ref[c]) e += static_cast<double>(v) * v;
      // The object's own sum may round differently from this one. Keeping each channel's energy at
      // least 1 % away from the threshold, or exactly zero, stops such rounding from deciding the
      // result.
      ASSERT_TRUE(e == 0.0 || std::fabs(e - kThr) > 0.01 * kThr) << "energy too close to the threshold, block " << b;
      total += e;
      // Setting is judged per channel but quiet by the total. Two channels of 6e-06 each total
      // 1.2e-05: neither sets the activity, yet the block is not quiet either, so the count just
      // holds.
      if (e >= kThr) quiet = 0, farEnd = 1;
    }
    if (farEnd == 1) {
      if (total < kThr) ++quiet;
      if (quiet >= 126) farEnd = 0, ++falls;
    }
    m->ProcessOneBlock(in.data(), out.data(), r.data());
    ASSERT_EQ(c0->GetFarEndActive(), farEnd) << "block " << b;
    // The tracker must have received this block's activity, not that of the block before.
    ASSERT_EQ(tr->farEnd, farEnd) << "block " << b;
  }
  // Guards the test itself: both ends of activity must occur, or the block-by-block comparison
  // would say little about the quiet count.
  EXPECT_GE(falls, 2);
}
}  // namespace

namespace {
// With levelling configured, the talker path's last step is the single-channel
// controller: the output is the unlevelled output passed through it.
TEST(MicArrayPath, LevellingIsTheLastStepOfTheTalkerPath) {
  // The two objects differ only in the levelling setting, so a without its controller should match
  // b.
  FirstRecord f, g;
  f.rec.Configuration[kCfgDrcOn] = 1;
  std::unique_ptr<MicArrayLtMergeAPI> a(f.Create()), b(g.Create());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  DRCLtAPI* drc[2];
  for (DRCLtAPI*& d : drc) {
    d = matest::SwitchedOnDrc(1);
    ASSERT_NE(d, nullptr);
  }
  // Two controllers are made alike. One goes into object a, and the other stays with the test to
  // repeat the same processing outside it.
  std::unique_ptr<DRCLtAPI> twin(drc[1]);
  delete matest::Lite(a.get())->Core1()->ExchangeDrc(drc[0]);
  for (MicArrayLtMergeAPI* m : {a.get(), b.get()}) matest::SetInt(m, kMaEnableBF, 1);
  auto mics = Noise(kBlocks, 101, 0.3f);
  auto outA = RunBlocks(a.get(), mics, nullptr, kBlocks);
  auto outB = RunBlocks(b.get(), mics, nullptr, kBlocks);
  // The controller keeps state, so the twin gets the same 256-sample blocks in the same order. It
  // works in place: outB[0] is levelled afterwards while outB[1] stays unlevelled, which the next
  // check relies on.
  for (int blk = 0; blk < kBlocks; ++blk) twin->Process(outB[0].data() + blk * 256, outB[0].data() + blk * 256, 256);
  EXPECT_GT(MaxAbsDiff(outB[0], outB[1], 0), 0.0);  // the controller changes the block
  for (int c = 0; c < 4; ++c) EXPECT_EQ(MaxAbsDiff(outA[c], outB[0], 0), 0.0) << "channel " << c;
}
}  // namespace
