// Keyword-driven source selection of stage 1, driven through hand-over
// records of chosen directions, beam states and measures: which candidate
// wins, when a window opens and closes, and what the talker beam is handed.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "micarray_test_util.h"
#include "null_spatial_filter.h"

namespace {
using matest::FirstRecord;

constexpr ULONG kSpyTag = MicArrayTag('S', 'P', 'Y', '1');

// The talker-path spatial filter: records the beam state it is handed.
class BeamStateSpy : public NullSpatialFilter {
 public:
  explicit BeamStateSpy(std::vector<int>* s) : states(s) {}
  void SetValue(int id, void* data) override {
    if (id == kSfSteerReset) {
      int v;
      std::memcpy(&v, data, sizeof(v));
      states->push_back(v);
    }
  }
  std::vector<int>* states;
};

// Stage 1 of a three-source object fed with hand-over records of our own.
struct Stage1 {
  std::unique_ptr<MicArrayLtMergeAPI> m;
  ProcessCore1* c1 = nullptr;
  std::vector<Ipp32fc> spec = std::vector<Ipp32fc>(4 * 257, Ipp32fc{0.0f, 0.0f});
  float az[3] = {40.0f, 120.0f, 200.0f}, el[3] = {50.0f, 50.0f, 50.0f};
  int state[3] = {2, 2, 2};
  float flag[3] = {}, measure[3] = {1.0f, 1.0f, 1.0f};
  float echo[257] = {};
  std::vector<float> outData = std::vector<float>(4 * 256, 0.0f);
  std::vector<int> beamStates;  // what the talker path was handed, per block

  Stage1() {
    FirstRecord f;
    f.rec.Configuration[3] = 3;  // a tracker method that follows several beams
    f.rec.Configuration[7] = 3;
    m.reset(f.Create());
    if (m == nullptr) return;
    c1 = matest::Lite(m.get())->Core1();
    delete c1->ExchangeSf(new (NonPagedPool, kSpyTag, 8) BeamStateSpy(&beamStates));
    c1->EnableBF(1);
  }
  void Block() {
    CoreHandover r{spec.data(), 4, 257, az, 3, el, 3, 0.0f, 1, state, 3, flag, 3, measure, 3, 0, 1, echo, 257, 0};
    c1->SetValue(&r);
    float* out[4];
    for (int c = 0; c < 4; ++c) out[c] = outData.data() + 256 * c;
    c1->ProcessOneBlockCore1(out);
  }
  void Keywords(std::vector<int> detected, std::vector<float> score) {
    KWSInfo kw{};
    for (size_t s = 0; s < detected.size(); ++s) {
      kw.Detected[s] = detected[s];
      kw.Score[s] = score[s];
    }
    int size = 48;
    m->SetValue(kMaKWSInfo, &kw, &size);
  }
  int Selected() {
    int st = -1, size = 0;
    m->GetValue(kMaSensoryState, &st, &size);
    return st;
  }
  ProcessedInfo Info() {
    ProcessedInfo info{};
    int size = 0;
    m->GetValue(kMaProcessInfo, &info, &size);
    return info;
  }
};

// Keywords of the given sources in one block (flags cleared afterwards), then
// blocks until the decision; returns the selected source, or -1.
int Decide(Stage1& st, std::vector<int> detected, std::vector<float> score) {
  st.Keywords(detected, score);
  st.Block();
  st.Keywords({0, 0, 0}, {0.0f, 0.0f, 0.0f});
  for (int i = 0; i < 11; ++i) {
    st.Block();
    if (st.Selected() == 1) return i == 10 ? st.Info().KWSIndex : -2;
  }
  return -1;
}

struct Pick {
  float score[3];
  float mean[3];
  int want;
};

TEST(MicArraySelect, CandidateWinsByScoreMarginAndHistoryMean) {
  // A candidate within 400 of the current best takes over when its history
  // mean exceeds 1.3 times the current best's; candidates in source order.
  const Pick picks[] = {
      {{900, 600, 0}, {1.0f, 1.2f, 1.0f}, 0},
      {{900, 600, 0}, {1.0f, 1.4f, 1.0f}, 1},
      {{1100, 600, 0}, {1.0f, 10.0f, 1.0f}, 0},
      {{600, 900, 0}, {1.4f, 1.0f, 1.0f}, 0},
      {{600, 900, 0}, {1.2f, 1.0f, 1.0f}, 1},
      {{900, 600, 800}, {1.0f, 1.4f, 1.5f}, 1},  // source 2 is measured against source 1
      {{900, 600, 800}, {1.0f, 1.4f, 1.9f}, 2},
  };
  for (const Pick& p : picks) {
    Stage1 st;
    ASSERT_NE(st.c1, nullptr);
    std::memcpy(st.measure, p.mean, sizeof(st.measure));
    for (int b = 0; b < 40; ++b) st.Block();
    std::vector<int> det = {1, 1, p.score[2] > 0.0f ? 1 : 0};
    EXPECT_EQ(Decide(st, det, {p.score[0], p.score[1], p.score[2]}), p.want)
        << p.score[0] << " " << p.score[1] << " " << p.score[2];
    const ProcessedInfo info = st.Info();
    EXPECT_EQ(info.AzimuthKW, st.az[p.want]);
    EXPECT_EQ(info.ElevationKW, st.el[p.want]);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(info.pMicProcessInfo[s].Azimuth, st.az[s]);
  }
}

TEST(MicArraySelect, HistoryMeanTakesTheFifteenOldestMeasures) {
  // Source 1's measure changes 15 blocks before the keyword (the keyword's
  // block included): the mean is that of the measures before the change
  // (1.35 against source 0's 1.0 wins; one newer measure of 0.1 in the mean
  // would bring it below 1.3).
  for (float before : {1.35f, 0.1f}) {
    Stage1 st;
    ASSERT_NE(st.c1, nullptr);
    st.measure[1] = before;
    for (int b = 0; b < 40; ++b) st.Block();
    st.measure[1] = before > 1.0f ? 0.1f : 2.0f;
    for (int b = 0; b < 14; ++b) st.Block();
    EXPECT_EQ(Decide(st, {1, 1, 0}, {900.0f, 600.0f, 0.0f}), before > 1.0f ? 1 : 0) << before;
  }
}

TEST(MicArraySelect, HeldKeywordAddsItsSourceOncePerWindow) {
  Stage1 st;
  ASSERT_NE(st.c1, nullptr);
  st.Keywords({1, 0, 0}, {500.0f, 0.0f, 0.0f});  // held from here on
  // The window: the first block and the ten after it. A held flag does not
  // add its source again; a source flagged later in the window still enters.
  const int wantCand[11] = {1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2};
  for (int i = 0; i < 11; ++i) {
    if (i == 4) st.Keywords({1, 1, 0}, {500.0f, 400.0f, 0.0f});
    st.Block();
    EXPECT_EQ(st.c1->GetCandNum(), wantCand[i]) << i;
    EXPECT_EQ(st.Selected(), 0) << i;
  }
  st.Block();
  EXPECT_EQ(st.Selected(), 1);
  EXPECT_EQ(st.c1->GetCandNum(), 0);
  // No candidate until 201 blocks after the decision, though the flags stay;
  // then both flagged sources enter the new window.
  for (int i = 1; i <= 200; ++i) {
    st.Block();
    ASSERT_EQ(st.c1->GetCandNum(), 0) << i;
    ASSERT_EQ(st.Selected(), 0) << i;
  }
  st.Block();
  EXPECT_EQ(st.c1->GetCandNum(), 2);
}

TEST(MicArraySelect, ScoreMustExceedTheThreshold) {
  struct Case {
    float thr;
    float score;
    bool taken;
  };
  const Case cases[] = {{0.0f, 0.5f, true}, {0.0f, 0.0f, false}, {500.0f, 500.0f, false}, {500.0f, 500.5f, true}};
  for (const Case& c : cases) {
    Stage1 st;
    ASSERT_NE(st.c1, nullptr);
    if (c.thr != 0.0f) {
      float thr = c.thr;
      int size = 4;
      st.m->SetValue(kMaSensoryScoreThr, &thr, &size);
    }
    st.Keywords({1, 0, 0}, {c.score, 0.0f, 0.0f});
    st.Block();
    EXPECT_EQ(st.c1->GetCandNum(), c.taken ? 1 : 0) << c.thr << " " << c.score;
  }
}

TEST(MicArraySelect, DirectionChangeDecidesTheBeamStateHandedToTheTalkerBeam) {
  // The talker beam starts at azimuth 0, elevation 50. A change of more than
  // 15 degrees (azimuth the short way round) hands it 1, else the source's
  // own beam state; the direction is taken either way.
  struct Case {
    float az, el;
    int want;
  };
  const Case cases[] = {{350.0f, 50.0f, 3}, {340.0f, 50.0f, 1}, {15.0f, 50.0f, 3}, {16.0f, 50.0f, 1},
                        {0.0f, 65.0f, 3},   {0.0f, 66.0f, 1},   {-10.0f, 40.0f, 3}};
  for (const Case& c : cases) {
    Stage1 st;
    ASSERT_NE(st.c1, nullptr);
    st.az[0] = c.az;
    st.el[0] = c.el;
    st.state[0] = 3;
    EXPECT_EQ(Decide(st, {1, 0, 0}, {500.0f, 0.0f, 0.0f}), 0);
    ASSERT_FALSE(st.beamStates.empty());
    EXPECT_EQ(st.beamStates.back(), c.want) << c.az << " " << c.el;
    float steer = 0.0f;
    int size = 0;
    st.m->GetValue(kMaMicAzimuth, &steer, &size);
    EXPECT_EQ(steer, c.az);
    // The block after: the source's own state again.
    st.Block();
    EXPECT_EQ(st.beamStates.back(), 3);
  }
}

}  // namespace
