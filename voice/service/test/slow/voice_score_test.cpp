// The scoring of the living-room scenes against closed forms: outputs made
// from the scene's own parts, whose figures follow from plain power sums.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "RoomScene.h"
#include "VoiceScore.h"

namespace {
using roomscene::kFrames;
using roomscene::kRate;

// Stand-in speech: noise in syllable-like bursts of `period` seconds.
std::vector<float> Bursts(unsigned seed, double seconds, double period) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g(0.0f, 1.0f);
  std::vector<float> x(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double env = std::pow(std::sin(3.14159265 * std::fmod(t, period) / period), 2);
    x[i] = static_cast<float>(env) * g(rng);
  }
  return x;
}

const roomscene::Scene& TestScene() {
  static roomscene::Scene* scene = [] {
    roomscene::Speech speech;
    speech.near = Bursts(1, 30, 0.23);
    speech.far_a = Bursts(2, 30, 0.31);
    speech.far_b = Bursts(3, 30, 0.37);
    auto* s = new roomscene::Scene;
    roomscene::MakeScene(roomscene::Rooms()[0], speech, s);
    return s;
  }();
  return *scene;
}

double Db(double a, double b) { return 10.0 * std::log10(a / b); }

TEST(VoiceScore, TalkerImageAloneKeepsTheTalkerAndLeavesNoEcho) {
  const roomscene::Scene& sc = TestScene();
  std::vector<float> out(kFrames, 0.0f);
  for (int i = 0; i + 300 < kFrames; ++i) out[i + 300] = sc.talker0[i];
  const roomscene::Score s = roomscene::ScoreRun(sc, out, {});
  EXPECT_EQ(s.delay, 300);
  EXPECT_NEAR(s.ne_level, 0.0, 0.01);
  EXPECT_NEAR(s.dt_level, 0.0, 0.01);
  EXPECT_GT(s.dt_trr, 60.0);
  EXPECT_GT(s.fe_erle, 40.0);
}

TEST(VoiceScore, HalvedMicrophoneFollowsPlainPowerSums) {
  const roomscene::Scene& sc = TestScene();
  std::vector<float> out(kFrames, 0.0f);
  for (int i = 0; i + 256 < kFrames; ++i) out[i + 256] = 0.5f * sc.mic[0][i];
  const roomscene::Score s = roomscene::ScoreRun(sc, out, {});
  ASSERT_EQ(s.delay, 256);
  EXPECT_NEAR(s.fe_erle, 6.02, 0.01);
  EXPECT_NEAR(s.fe_erle_late, 6.02, 0.01);
  double pm = 0, pt = 0, pr = 0, ptd = 0;
  for (int i = 0; i < kFrames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    if (roomscene::InStretch(t, roomscene::Stretch::kNearEnd)) {
      pm += 0.25 * sc.mic[0][i] * sc.mic[0][i];
      pt += static_cast<double>(sc.talker0[i]) * sc.talker0[i];
    }
    if (roomscene::InStretch(t, roomscene::Stretch::kDoubleTalk)) {
      const double r = sc.mic[0][i] - sc.talker0[i];
      pr += r * r;
      ptd += static_cast<double>(sc.talker0[i]) * sc.talker0[i];
    }
  }
  EXPECT_NEAR(s.ne_level, Db(pm, pt), 0.01);
  EXPECT_NEAR(s.dt_trr_in, Db(ptd, pr), 0.01);
  EXPECT_NEAR(s.dt_trr, s.dt_trr_in, 2.0);  // the projection leans towards the talker when the rest is loud
}

TEST(VoiceScore, DoubleTalkSplitFindsTalkerAndResidual) {
  const roomscene::Scene& sc = TestScene();
  // The talker at half its level, the rest at a tenth: 14 dB more ratio.
  std::vector<float> out(kFrames, 0.0f);
  for (int i = 0; i + 256 < kFrames; ++i) out[i + 256] = 0.5f * sc.talker0[i] + 0.1f * (sc.mic[0][i] - sc.talker0[i]);
  const roomscene::Score s = roomscene::ScoreRun(sc, out, {});
  EXPECT_NEAR(s.dt_trr, s.dt_trr_in + 20.0 * std::log10(5.0), 0.5);
  EXPECT_NEAR(s.dt_level, -6.02, 0.3);
}

TEST(VoiceScore, AzimuthErrorWrapsOnTheCircle) {
  roomscene::Scene sc = TestScene();
  sc.true_azimuth = 176.0;
  const std::vector<float> out(sc.mic[0].begin(), sc.mic[0].end());
  // Every block 8 degrees off, across the +-180 seam of the circle.
  const std::vector<float> az(kFrames / 256, -176.0f);
  const roomscene::Score s = roomscene::ScoreRun(sc, out, az);
  EXPECT_NEAR(s.az_median, 8.0, 1e-3);
  EXPECT_DOUBLE_EQ(s.az_within10, 1.0);
}

}  // namespace
