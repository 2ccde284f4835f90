// The two-stage processing object on acoustic scenes: loudspeaker echo, a
// plane-wave talker, and keyword-driven source selection.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "array_scene.h"
#include "micarray_test_util.h"
#include "testkit.h"

namespace {
using matest::FirstRecord;

// Interleaved float blocks of a planar scene (4 microphones), scaled.
void Block(const std::vector<std::vector<double>>& ch, int b, float* dst) {
  // Block b reads samples b * 256 to b * 256 + 255 of each channel, so the scene must be long
  // enough for the last block asked for.
  for (int n = 0; n < 256; ++n)
    for (int c = 0; c < 4; ++c) dst[n * 4 + c] = static_cast<float>(ch[c][b * 256 + n]);
}

TEST(MicArrayScene, CancellerRemovesLoudspeakerEcho) {
  FirstRecord f;
  std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
  ASSERT_NE(m, nullptr);
  matest::SetInt(m.get(), kMaEnableAEC, 1);
  // 625 blocks make ten seconds, and 16 more bring the total to 641, giving the canceller over
  // nine seconds to adapt before the measurement.
  const int blocks = 10 * 16000 / 256 + 16;
  const size_t len = static_cast<size_t>(blocks) * 256;
  std::vector<float> spk0 = testkit::RandomFloats(len, 3, -0.2f, 0.2f);
  std::vector<float> spk1 = testkit::RandomFloats(len, 4, -0.2f, 0.2f);
  // A short decaying room response per microphone and loudspeaker.
  std::vector<std::vector<float>> h;
  for (int k = 0; k < 8; ++k) {
    std::vector<float> r = testkit::RandomFloats(160, 100 + k, -1.0f, 1.0f);
    // The decay leaves about half a percent at the last of the 160 taps, so cutting the response
    // there matters little.
    for (int i = 0; i < 160; ++i) r[i] *= 0.4f * std::exp(-i / 30.0f);
    // A strong direct tap, at a different delay for each path: tap 20 for k = 0 up to tap 41 for k
    // = 7. Entries 0 to 3 belong to the first loudspeaker, 4 to 7 to the second.
    r[20 + 3 * k] += 0.5f;
    h.push_back(r);
  }
  std::vector<float> in(256 * 4), ref(256 * 2), out(256 * 4);
  double pin = 0.0, pout = 0.0;
  for (int b = 0; b < blocks; ++b) {
    for (int n = 0; n < 256; ++n) {
      const int t = b * 256 + n;
      for (int c = 0; c < 4; ++c) {
        double y = 0.0;
        // The bound i <= t keeps the convolution from reading before the start of the loudspeaker
        // signals.
        for (int i = 0; i < 160 && i <= t; ++i) y += h[c][i] * spk0[t - i] + h[4 + c][i] * spk1[t - i];
        in[n * 4 + c] = static_cast<float>(y);
      }
      ref[n * 2] = spk0[t];
      ref[n * 2 + 1] = spk1[t];
    }
    const bool last = b >= blocks - 62;  // the last second
    if (last)
      for (float v : in) pin += static_cast<double>(v) * v;
    m->ProcessOneBlock(in.data(), out.data(), ref.data());
    if (last)
      for (float v : out) pout += static_cast<double>(v) * v;
  }
  // The microphones hold nothing but echo, so all output counts as residue; -20 dB means less than
  // a hundredth of the input energy is left.
  const double db = 10.0 * std::log10(pout / pin);
  EXPECT_LT(db, -20.0);
}

// A talker that starts after a second of sensor noise alone (the tracker
// learns its floors on it).
constexpr double kLeadIn = 1.0;
// One second is 62.5 blocks, rounded up so that the lead-in is over when this many blocks have
// run.
constexpr int kLeadInBlocks = 63;

scene::Spec Talker(double az, double seconds) {
  scene::Spec s;
  s.geom = scene::Circular(4, 35.0);
  scene::Source src;
  src.azimuthDeg = az;
  src.elevationDeg = 90.0;
  src.rms = 0.05;
  src.startSec = kLeadIn;
  src.tiltHz = 1000.0;
  s.sources.push_back(src);
  s.seconds = seconds;
  return s;
}

ProcessedInfo Info(MicArrayLtMergeAPI* m) {
  ProcessedInfo info{};
  int size = 0;
  m->GetValue(kMaProcessInfo, &info, &size);
  // size starts at 0, so the check shows that GetValue reported the record's length.
  EXPECT_EQ(size, 36);
  return info;
}

// Takes the shorter way round the circle, so -120 and 235 degrees differ by 5, not 355. This lets
// a talker given as a negative angle match a tracker that reports 0 to 360.
double AzDiff(double a, double b) {
  double d = std::fabs(a - b);
  return d > 180.0 ? 360.0 - d : d;
}

TEST(MicArrayScene, TrackerFindsPlaneWaveTalker) {
  for (double az : {-120.0, 60.0}) {
    FirstRecord f;
    std::unique_ptr<MicArrayLtMergeAPI> m = f.CreateWith({{kMaStValue, 1}, {kMaEnableBF, 1}});
    ASSERT_NE(m, nullptr);
    auto ch = scene::Synthesize(Talker(az, kLeadIn + 2.1));
    std::vector<float> in(256 * 4), out(256 * 4);
    // 63 lead-in blocks and 125 talker blocks use 48128 samples; the 3.1 s scene has 49600.
    const int blocks = kLeadInBlocks + 2 * 16000 / 256;
    for (int b = 0; b < blocks; ++b) {
      Block(ch, b, in.data());
      m->ProcessOneBlock(in.data(), out.data(), nullptr);
    }
    const ProcessedInfo info = Info(m.get());
    EXPECT_LE(AzDiff(info.pMicProcessInfo[0].Azimuth, az), 10.0) << "talker at " << az;
  }
}

TEST(MicArrayScene, KeywordSelectionTurnsTheTalkerBeam) {
  FirstRecord f;
  std::unique_ptr<MicArrayLtMergeAPI> m = f.CreateWith({{kMaStValue, 1}, {kMaEnableBF, 1}});
  ASSERT_NE(m, nullptr);
  const double az = 60.0;
  auto ch = scene::Synthesize(Talker(az, kLeadIn + 9.0));
  std::vector<float> in(256 * 4), out(256 * 4);
  int b = 0;
  // Runs one block and then reads the steering angle and selection state, so each pair belongs to
  // the block just processed.
  auto step = [&]() {
    Block(ch, b++, in.data());
    m->ProcessOneBlock(in.data(), out.data(), nullptr);
    float steer = 0.0f;
    int st = -1, size = 0;
    m->GetValue(kMaMicAzimuth, &steer, &size);
    m->GetValue(kMaSensoryState, &st, &size);
    return std::make_pair(steer, st);
  };
  // The talker has been audible for about two seconds by the end of this loop, yet the beam must
  // not turn without a keyword.
  for (int i = 0; i < kLeadInBlocks + 125; ++i) {
    auto r = step();
    ASSERT_EQ(r.first, 0.0f);  // the talker beam's start direction
    ASSERT_EQ(r.second, 0);
  }
  KWSInfo kw{};
  kw.Detected[0] = 1;
  kw.Score[0] = 500.0f;
  int size = 48;
  m->SetValue(kMaKWSInfo, &kw, &size);
  // The window opens on this block and lasts 11 blocks; the decision falls in
  // the block after it.
  for (int i = 0; i < 11; ++i) {
    auto r = step();
    EXPECT_EQ(r.second, 0) << i;
    EXPECT_EQ(r.first, 0.0f) << i;
  }
  auto r = step();
  EXPECT_EQ(r.second, 1);
  const ProcessedInfo info = Info(m.get());
  EXPECT_LE(AzDiff(r.first, az), 10.0);
  // The reported keyword direction must be exactly the angle the beam was steered to, not a later
  // tracker estimate.
  EXPECT_EQ(info.AzimuthKW, r.first);
  EXPECT_EQ(info.KWSIndex, 0);
  // The keyword flag stays; no new window for 200 blocks after a decision.
  for (int i = 0; i < 200; ++i) EXPECT_EQ(step().second, 0) << i;
  int selected = 0;
  // Eleven window blocks and one decision block make 12, just enough for a single further
  // selection. Summing the states accepts it in any of them.
  for (int i = 0; i < 12; ++i) selected += step().second;
  EXPECT_EQ(selected, 1);
}

}  // namespace
