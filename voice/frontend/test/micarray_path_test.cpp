// Signal paths of the two-stage processing object: beamforming off and on,
// delays and channel order, echo cancellation, tracking, keyword selection.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "GeneralPrePostProcess.h"
#include "MicIIRFilterAPI.h"
#include "micarray_test_util.h"
#include "testkit.h"

namespace {
using matest::FirstRecord;

constexpr int kBlocks = 40;

// Planar float run of the whole object on `mics` (4 channels) and optional refs.
std::vector<std::vector<float>> RunBlocks(MicArrayLtMergeAPI* m, const std::vector<std::vector<float>>& mics,
                                    const std::vector<std::vector<float>>* refs, int blocks) {
  std::vector<std::vector<float>> out(4, std::vector<float>(static_cast<size_t>(blocks) * 256));
  std::vector<float> in(256 * 4), r(256 * 2), o(256 * 4);
  for (int b = 0; b < blocks; ++b) {
    for (int n = 0; n < 256; ++n) {
      for (int c = 0; c < 4; ++c) in[n * 4 + c] = mics[c][b * 256 + n];
      if (refs)
        for (int c = 0; c < 2; ++c) r[n * 2 + c] = (*refs)[c][b * 256 + n];
    }
    m->ProcessOneBlock(in.data(), o.data(), refs ? r.data() : nullptr);
    for (int n = 0; n < 256; ++n)
      for (int c = 0; c < 4; ++c) out[c][b * 256 + n] = o[n * 4 + c];
  }
  return out;
}

// Reference of stage 0 without the canceller: DC removal (pre- then
// post-filter) of the 4 microphones, computed by the filter module alone.
std::vector<std::vector<float>> DcRemoved(std::vector<std::vector<float>> mics, int blocks) {
  std::vector<float> scratch(42320 / 4);
  std::unique_ptr<GeneralPrePostProcess> f(CreateGeneralPrePostProcess(256, 4, 2, 16000, scratch.data(), 42320));
  std::vector<float> r0(256), r1(256);
  for (int b = 0; b < blocks; ++b) {
    float* m[4];
    for (int c = 0; c < 4; ++c) {
      m[c] = mics[c].data() + b * 256;
      m[c][0] += 1e-12f;
    }
    float* r[2] = {r0.data(), r1.data()};
    f->PreProcess(r, m);
    f->PostProcess(m, nullptr);
  }
  return mics;
}

std::vector<std::vector<float>> Noise(int blocks, uint32_t seed, float amp) {
  std::vector<std::vector<float>> v;
  for (int c = 0; c < 4; ++c)
    v.push_back(testkit::RandomFloats(static_cast<size_t>(blocks) * 256, seed + c, -amp, amp));
  return v;
}

double MaxAbsDiff(const std::vector<float>& a, const std::vector<float>& b, size_t from, int shift = 0) {
  double d = 0.0;
  for (size_t i = from; i < a.size(); ++i) d = std::fmax(d, std::fabs(static_cast<double>(a[i]) - b[i - shift]));
  return d;
}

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
  const int bad[][8] = {{4, 0, 1, 2, 4, 5, 6, 7}, {0, 0, 2, 3, 4, 5, 6, 7}, {-1, 1, 2, 3, 4, 5, 6, 7}};
  auto mics = Noise(8, 31, 0.3f);
  FirstRecord g;
  std::unique_ptr<MicArrayLtMergeAPI> plain(g.Create());
  auto want = RunBlocks(plain.get(), mics, nullptr, 8);
  for (int k = 0; k < 4; ++k) {
    FirstRecord f;
    std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
    int size = 32;
    int order[8] = {1, 0, 2, 3, 4, 5, 6, 7};
    if (k < 3) {
      std::memcpy(order, bad[k], sizeof(order));
    } else {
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
    f.rec.Configuration[9] = ms;
    std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
    ASSERT_NE(m, nullptr);
    const int d = (ms > 112 ? 112 : ms) * 16;
    auto mics = Noise(kBlocks, 41, 0.3f);
    auto out = RunBlocks(m.get(), mics, nullptr, kBlocks);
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

std::vector<float> HighPassed(std::vector<float> x) {
  std::unique_ptr<MicIIRFilterAPI> h(CreateMicIIRFilter(16000, eIIR_HighPass16k));
  for (size_t i = 0; i + 256 <= x.size(); i += 256) h->Filter(x.data() + i, 256, x.data() + i);
  return x;
}

// Output energy of (out - ref delayed) against ref's, in dB, from `from` on.
double ErrorDb(const std::vector<float>& out, const std::vector<float>& ref, size_t from, int lag) {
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
  std::vector<std::vector<float>> mics(4, one);
  auto out = RunBlocks(m.get(), mics, nullptr, kBlocks);
  auto ref = HighPassed(DcRemoved(mics, kBlocks)[0]);
  // Cross-correlation peak on white noise at the latency.
  int best = -1;
  double bestC = 0.0;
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
