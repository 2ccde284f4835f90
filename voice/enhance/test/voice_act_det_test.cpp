/*
 * Tests of the vote window and of two voice activity detectors, which are fed flat or nearly flat
 * power spectra so that the expected values can be worked out by hand. Pure functions are checked
 * with tables. The detectors carry state from block to block, so the order and number of the calls
 * in a test are part of what it checks. Where a result follows a recursion, the test runs the same
 * recursion beside the detector and compares after each block. The last tests also cover failed
 * allocations and the correction of out-of-range parameters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "VoteWindow.h"
#include "Vad_NearEndLowFreq_v1.h"
#include "VoiceActDet_v6.h"
#include "par_setter.h"
#include "testkit.h"

namespace {

constexpr int kBins = 257;

// The rows fit these rules: onset is limited to 0...len, window to 1...len, and a window shorter
// than the onset is raised to it. So window 2 with onset 4 gives 4 and 4, and window 2 with onset
// 9 and length 6 gives 6 and 6.
TEST(VoteWindowTest, ClampTable) {
  struct {
    int window, onset, len, W, K;
  } rows[] = {{4, 1, 6, 4, 1}, {1, 1, 6, 1, 1}, {0, 0, 6, 1, 0},  {-5, -2, 6, 1, 0},
              {9, 3, 6, 6, 3}, {2, 9, 6, 6, 6}, {2, 4, 6, 4, 4},  {1, 1, 1, 1, 1}};
  for (auto& r : rows) {
    int W = -1, K = -1;
    aec::ClampVotes(r.window, r.onset, r.len, &W, &K);
    EXPECT_EQ(W, r.W) << r.window << " " << r.onset;
    EXPECT_EQ(K, r.K) << r.window << " " << r.onset;
  }
}

// Decision sequences for vote sequences, per (W, K).
TEST(VoteWindowTest, RisesAfterKActiveFallsAfterWInactive) {
  // Each character of votes is one block, and the one below it in decisions is the state after
  // that block. With W 3 and K 2, the lone votes at the start change nothing, the pair at the
  // fifth and sixth blocks raises the decision, and the third quiet block after it lets it fall.
  struct {
    int W, K;
    const char* votes;
    const char* decisions;
  } rows[] = {
      {4, 1, "1000010000", "1111011110"},  // defaults: rises at once, falls after four quiet blocks
      {1, 1, "1011001", "1011001"},        // follows each vote
      {3, 2, "1010110001", "0000011100"},  // needs two in a row
      {3, 0, "0100001", "0111001"},        // any vote in the window
      {2, 2, "1101100", "0111110"},
  };
  for (auto& r : rows) {
    std::vector<int32_t> votes(6, 0);
    int d = 0;
    std::string got;
    for (const char* c = r.votes; *c; ++c) {
      d = aec::VoteStep(votes.data(), r.W, r.K, d, *c - '0');
      got += static_cast<char>('0' + d);
    }
    EXPECT_EQ(got, r.decisions) << "W " << r.W << " K " << r.K;
  }
}

class VadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vad = CreateVoiceActDet_v6(256, 8, 512, 16000, 0);
    ASSERT_NE(vad, nullptr);
  }
  void TearDown() override { delete vad; }
  void Far(float level, int d = 0) {
    std::vector<float> px(kBins, level);
    vad->FreqProcess_FarEnd(px.data(), d);
  }
  // With these settings the decision equals the latest vote, so a test can see a single block's
  // comparison without the default four-block hold.
  void FollowVotes() {
    VoiceActDet_v6_Par p = {10.0f, 1.0f, 1, 1, 1};
    vad->SetVadPar(&p);
  }
  VoiceActDet_v6* vad = nullptr;
};

TEST_F(VadTest, DefaultsAndLength) {
  EXPECT_EQ(vad->VoteLength(), 6);
  EXPECT_EQ(vad->Window(), 4);
  EXPECT_EQ(vad->Onset(), 1);
  EXPECT_EQ(vad->FarFloor(), 1e-9f);
  EXPECT_EQ(vad->NearGain(), 1.0f);
  float f = 1e-9f;
  // The getter hands out the float's bit pattern in an int, so the expected value is built by
  // copying bytes and not by converting the number.
  int bits;
  std::memcpy(&bits, &f, 4);
  EXPECT_EQ(vad->GetNoiseFloor_FarEnd(), bits);
}

TEST_F(VadTest, FarEndRisesOnFirstActiveBlockAndFallsAfterFourQuiet) {
  for (int i = 0; i < 5; ++i) Far(0.0f);
  EXPECT_EQ(vad->GetVoiceAct_FarEnd(), 0);
  Far(1e-3f);
  EXPECT_EQ(vad->GetVoiceAct_FarEnd(), 1);
  for (int i = 0; i < 3; ++i) {
    Far(0.0f);
    EXPECT_EQ(vad->GetVoiceAct_FarEnd(), 1) << i;
  }
  Far(0.0f);
  EXPECT_EQ(vad->GetVoiceAct_FarEnd(), 0);
}

// The second argument of Far is how many earlier blocks count besides the present one. With 2, the
// loud block is still reached one and two blocks later and is out of reach at the third; with 0
// the quiet block stands alone.
TEST_F(VadTest, FarEndLooksBackOverTheDominantPartition) {
  FollowVotes();
  Far(1e-3f);
  EXPECT_EQ(vad->GetVoiceAct_FarEnd(), 1);
  // Two quiet blocks: still active when the look-back reaches the loud one.
  Far(0.0f, 2);
  EXPECT_EQ(vad->GetVoiceAct_FarEnd(), 1);
  Far(0.0f, 2);
  EXPECT_EQ(vad->GetVoiceAct_FarEnd(), 1);
  Far(0.0f, 2);
  EXPECT_EQ(vad->GetVoiceAct_FarEnd(), 0);
  Far(1e-3f);
  Far(0.0f, 0);
  EXPECT_EQ(vad->GetVoiceAct_FarEnd(), 0);
  // Loud but below the absolute level: never active.
  Far(2e-6f);
  EXPECT_EQ(vad->GetVoiceAct_FarEnd(), 0);
}

TEST_F(VadTest, FloorHistoryHoldsTheSilentFloorFor120Blocks) {
  FollowVotes();
  for (int i = 0; i < 10; ++i) Far(0.0f);
  // A power of two keeps the mean exact, so every bin counts toward the floor.
  const float loud = 1.0f / 1024.0f;
  // Silent blocks keep the floor low, so the steady loud level counts as voice. The 120th loud
  // block pushes the last silent one out of the history, the floor becomes the loud level itself,
  // and the vote drops although the input has not changed.
  for (int b = 1; b <= 125; ++b) {
    Far(loud);
    EXPECT_EQ(vad->GetVoiceAct_FarEnd(), b < 120 ? 1 : 0) << "loud block " << b;
  }
  EXPECT_EQ(vad->FarFloor(), loud);
}

TEST_F(VadTest, FloorIsTheMeanOfTheBinsAtOrBelowTheMean) {
  std::vector<float> px(kBins, 1e-4f);
  // The mean over all 257 bins is about 10.02 / 257 = 0.039, so just the 247 quiet bins lie at or
  // below it and their mean is 1e-4. The 120 blocks that follow fill the whole history with this
  // spectrum.
  for (int i = 0; i < 10; ++i) px[i] = 1.0f;  // ten loud bins lift the mean
  for (int b = 0; b < 120; ++b) vad->FreqProcess_FarEnd(px.data(), 0);
  EXPECT_NEAR(vad->FarFloor(), 1e-4f, 1e-9f);
}

TEST_F(VadTest, NearEndGainAgainstItsRecursion) {
  std::vector<float> noise(kBins, 1e-6f), pe(kBins), pn(kBins);
  double g = 1.0;
  float levels[] = {5e-6f, 2e-5f, 1e-6f, 5e-7f, 8e-6f, 1e-7f, 1e-7f};
  for (float lv : levels) {
    for (int i = 0; i < kBins; ++i) pe[i] = pn[i] = lv;
    vad->FreqProcess_NearEnd(pe.data(), pn.data(), noise.data());
    float nf = vad->NearFloor();
    EXPECT_FLOAT_EQ(nf, 1e-6f);
    float mE = lv;
    if (mE <= nf) {
      g = std::fmax(0.998 * g, 1.0);
    } else {
      // The weight e shrinks as the level rises, so very loud blocks hardly move the gain. For the
      // first level x is 5, e is about 0.0067, and the gain goes from 1 to about 1.027.
      double x = mE / nf, e = std::exp(-x), t = x * 1.0;
      if (t > g) g = e * t + (1 - e) * g;
      else if (t < g) g = std::fmax(0.998 * g, t);
    }
    EXPECT_NEAR(vad->NearGain(), g, 1e-5 * g) << lv;
    // Checked in one direction only: a level above floor times gain must give an active decision.
    // The reverse need not hold, because the vote window can keep the decision up after the level
    // has dropped.
    EXPECT_EQ(vad->GetVoiceAct_NearEnd() != 0 || lv <= nf * g, true);
  }
}

TEST_F(VadTest, NearEndBelowFloorPullsGainDownByTwoTenthsOfAPercent) {
  // The gain climbs toward x = mean / floor fastest when x is near 1.
  std::vector<float> noise(kBins, 1e-6f), pe(kBins, 2e-6f), quiet(kBins, 1e-7f);
  // Here x is 2 and e about 0.135, so each block closes that share of the gap to 2 and sixty
  // blocks leave almost none.
  for (int b = 0; b < 60; ++b) vad->FreqProcess_NearEnd(pe.data(), pe.data(), noise.data());
  float g = vad->NearGain();
  ASSERT_GT(g, 1.9f);
  for (int b = 0; b < 5; ++b) {
    vad->FreqProcess_NearEnd(quiet.data(), quiet.data(), noise.data());
    // Worked in single precision on purpose, since the comparison below is exact.
    g = std::fmax(0.998f * g, 1.0f);
    EXPECT_EQ(vad->NearGain(), g);
  }
}

// The estimate spectrum is all zero and the error spectrum is a hundred times the noise, so the
// decision shows which of the two is compared.
TEST_F(VadTest, NearEndComparesEstimateOrError) {
  VoiceActDet_v6_Par p = {10.0f, 1.0f, 1, 1, 1};
  vad->SetVadPar(&p);
  std::vector<float> noise(kBins, 1e-6f), pe(kBins, 1e-4f), pn(kBins, 0.0f);
  vad->FreqProcess_NearEnd(pe.data(), pn.data(), noise.data());
  EXPECT_EQ(vad->GetVoiceAct_NearEnd(), 0);  // the estimate says nothing
  p.UseNearEndEstimate = 0;
  vad->SetVadPar(&p);
  vad->FreqProcess_NearEnd(pe.data(), pn.data(), noise.data());
  EXPECT_EQ(vad->GetVoiceAct_NearEnd(), 1);
}

// One successful creation gives the number of heap requests, n. Then each request from the first
// to the nth is made to fail in turn: the factory must return null, and the live count must be
// back at its earlier value, which shows that the parts already built were freed.
TEST(VadFactoryTest, EveryFailedAllocationReturnsNull) {
  uint64_t n;
  {
    testkit::HeapRequestCounter c;
    delete CreateVoiceActDet_v6(256, 8, 512, 16000, 0);
    n = c.Count();
  }
  for (uint64_t k = 1; k <= n; ++k) {
    int64_t live = qvd::GetHeapStats().live;
    testkit::HeapFailure f(k);
    EXPECT_EQ(CreateVoiceActDet_v6(256, 8, 512, 16000, 0), nullptr);
    EXPECT_EQ(qvd::GetHeapStats().live, live);
  }
  {
    testkit::HeapRequestCounter c;
    delete CreateVad_NearEndLowFreq_v1(256, 512, 16000);
    n = c.Count();
  }
  for (uint64_t k = 1; k <= n; ++k) {
    int64_t live = qvd::GetHeapStats().live;
    testkit::HeapFailure f(k);
    EXPECT_EQ(CreateVad_NearEndLowFreq_v1(256, 512, 16000), nullptr);
    EXPECT_EQ(qvd::GetHeapStats().live, live);
  }
}

TEST(LowFreqVadTest, ValidationTableAndWriteBack) {
  Vad_NearEndLowFreq_v1* v = CreateVad_NearEndLowFreq_v1(256, 512, 16000);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->BandBins(), 10);
  EXPECT_EQ(v->Window(), 1);
  EXPECT_EQ(v->Onset(), 1);
  // The band counts fit a whole-number bin width of 16000 / 512 = 31 Hz: 300 / 31 is 9, plus one
  // for DC makes 10, while 30 Hz gives an empty band and large values stop at 257. A maximum that
  // is NaN or below the minimum comes back as the minimum.
  struct Row {
    int band;
    float minL, maxL, attack;
    int window, onset;
    int nb;
    float backMin, backMax, backAttack;
    int W, K;
  } rows[] = {
      {300, 0.05f, 0.01f, 0.5f, 1, 1, 10, 0.01f, 0.01f, 0.5f, 1, 1},
      {300, 1e-3f, 0.0f, 2.0f, 4, 2, 10, 1e-3f, 1e-3f, 1.0f, 4, 2},
      {30, -1.0f, NAN, NAN, 9, 0, 0, 0.0f, 0.0f, 0.0f, 6, 0},
      {31, 1e-8f, 0.01f, 0.875f, 0, 3, 2, 1e-8f, 0.01f, 0.875f, 3, 3},
      {8000, 1e-8f, 0.01f, 0.875f, 1, 1, 257, 1e-8f, 0.01f, 0.875f, 1, 1},
      {100000, 1e-8f, 0.01f, 0.875f, 1, 1, 257, 1e-8f, 0.01f, 0.875f, 1, 1},
      {-300, 1e-8f, 0.01f, 0.875f, 1, 1, 0, 1e-8f, 0.01f, 0.875f, 1, 1},
  };
  for (const Row& r : rows) {
    Vad_NearEndLowFreq_v1_Par p = DefaultLiteAecPar.Vnelf;
    p.BandTopHz = r.band;
    p.MinLevel = r.minL;
    p.MaxLevel = r.maxL;
    p.LevelAttack = r.attack;
    p.VoteWindow = r.window;
    p.OnsetVotes = r.onset;
    enhancetest::SetAtOffset(&p, 1, [&](Vad_NearEndLowFreq_v1_Par* at) { v->SetVnelfPar(at); });
    SCOPED_TRACE(r.band);
    EXPECT_EQ(v->BandBins(), r.nb);
    EXPECT_EQ(p.MinLevel, r.backMin);
    EXPECT_EQ(p.MaxLevel, r.backMax);
    EXPECT_EQ(p.LevelAttack, r.backAttack);
    EXPECT_EQ(p.BandTopHz, r.band);      // not written back
    EXPECT_EQ(p.VoteWindow, r.window);  // not written back
    EXPECT_EQ(v->Window(), r.W);
    EXPECT_EQ(v->Onset(), r.K);
    // Setting parameters restarts both trackers, the level from the corrected minimum and the
    // floor from the corrected maximum, each scaled by the transform length.
    EXPECT_EQ(v->Level(), r.backMin * 512.0f);
    EXPECT_EQ(v->Floor(), r.backMax * 512.0f);
    std::vector<float> pe(kBins, 1.0f);
    v->FreqProcess_NearEnd(pe.data());  // an empty band must not read or poison
    EXPECT_FALSE(std::isnan(v->Level()));
  }
  delete v;
}

TEST(LowFreqVadTest, LevelAndFloorFollowTheirRecursionsAndVotesDirectly) {
  Vad_NearEndLowFreq_v1* v = CreateVad_NearEndLowFreq_v1(256, 512, 16000);
  ASSERT_NE(v, nullptr);
  const double N = 512, lo = 1e-8 * N, hi = 0.01 * N;
  double level = 1e-8f * 512.0f, floor = 0.01f * 512.0f;
  std::vector<float> pe(kBins, 0.0f);
  std::vector<float> means = {1e-3f, 1e-3f, 2.0f, 60.0f, 1e-3f, 1e-4f, 6.0f, 7.0f, 1e-5f, 3.0f};
  for (int b = 0; b < 400; ++b) {
    // The first half has means above the upper gate of 5.12. The second is a hundred times weaker
    // and has means below the lower gate of 5.12e-6, so both limits of the floor update are
    // exercised.
    float m = means[b % means.size()] * (b < 200 ? 1.0f : 0.01f);
    for (int i = 0; i < 10; ++i) pe[i] = m;
    pe[10] = 1e6f;  // outside the band
    v->FreqProcess_NearEnd(pe.data());
    // A rising level is smoothed, a falling one is taken over at once.
    double a = m > level ? 0.875 : 0.0;
    level = m + a * (level - m);
    if (lo <= m && m <= hi) {
      if (m > floor) {
        // The cap at 1.1 times the floor limits a rise to about 0.08 percent per block, however
        // loud the block is.
        double mc = std::fmin(m, floor * 1.1);
        floor = mc + 0.9922 * (floor - mc);
      } else {
        floor = m + 0.9922 * (floor - m);
      }
    }
    ASSERT_NEAR(v->Level(), level, 1e-5 * level + 1e-12) << b;
    ASSERT_NEAR(v->Floor(), floor, 1e-5 * floor) << b;
    bool vote = level > floor * 10.0;
    // Close to the threshold, single and double precision may fall on different sides, so the
    // decision is checked only when the margin is clear.
    if (std::fabs(level - floor * 10.0) > 1e-4 * level) {
      ASSERT_EQ(v->GetVad(), vote ? 1 : 0) << b;
    }
  }
  delete v;
}

}  // namespace
