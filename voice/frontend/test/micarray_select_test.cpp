// Keyword-driven source selection of stage 1, driven through hand-over
// records of chosen directions, beam states and measures: which candidate
// wins, when a window opens and closes, and what the talker beam is handed.
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "BSSNRLTAPI.h"
#include "DRCLtAPI.h"
#include "SynWinAPI.h"
#include "micarray_test_util.h"
#include "null_modules.h"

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
  float gain = 0.0f;
  int farEnd = 0, aecState = 0;
  std::vector<float> outData = std::vector<float>(4 * 256, 0.0f);
  std::vector<int> beamStates;  // what the talker path was handed, per block

  Stage1() {
    FirstRecord f;
    f.TrackSources(3);
    m.reset(f.Create());
    if (m == nullptr) return;
    c1 = matest::Lite(m.get())->Core1();
    delete c1->ExchangeSf(new (NonPagedPool, kSpyTag, 8) BeamStateSpy(&beamStates));
    c1->EnableBF(1);
  }
  void Block() {
    CoreHandover r{spec.data(), 4,    257, az,      3, el,     3, gain, 1,   state,
                   3,           flag, 3,   measure, 3, farEnd, 1, echo, 257, aecState};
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
      // Source 2 is within 400 of source 1 (the current best), not of the top score.
      {{1000, 700, 400}, {1.0f, 1.4f, 1.9f}, 2},
      {{1000, 700, 250}, {1.0f, 1.4f, 1.9f}, 1},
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

// A spatial filter or noise reduction that keeps the last value of each
// per-block setting it is handed.
struct Handed {
  int evenMics = -1, steerReset = -1, echoState = -1;
  float noiseHint = -1.0f, factor = -1.0f;
  const void* echo = nullptr;
  void Take(int id, const void* data) {
    if (id == kSfEvenMicsOnly) std::memcpy(&evenMics, data, 4);
    if (id == kSfSteerReset) std::memcpy(&steerReset, data, 4);
    if (id == kSfNoiseHint) std::memcpy(&noiseHint, data, 4);
  }
};

class HandedSf : public NullSpatialFilter {
 public:
  explicit HandedSf(Handed* h) : got(h) {}
  void SetValue(int id, void* data) override { got->Take(id, data); }
  Handed* got;
};

class HandedNr : public NullNoiseReduction {
 public:
  explicit HandedNr(Handed* h) : got(h) {}
  void SetValue(int id, void* data) override {
    if (id == kBssNrEchoState) std::memcpy(&got->echoState, data, 4);
    if (id == kBssNrEchoSpectrum) got->echo = data;
    if (id == kBssNrGlobalFactor) std::memcpy(&got->factor, data, 4);
  }
  Handed* got;
};

TEST(MicArraySelect, ModulesAreHandedTheRecordAndTheSelectedSource) {
  Stage1 st;
  ASSERT_NE(st.c1, nullptr);
  Handed sf, nr, kwsSf[3], kwsNr[3];
  delete st.c1->ExchangeSf(new (NonPagedPool, kSpyTag, 8) HandedSf(&sf));
  delete st.c1->ExchangeNr(new (NonPagedPool, kSpyTag, 8) HandedNr(&nr));
  for (int s = 0; s < 3; ++s) {
    delete st.c1->ExchangeKwsSf(s, new (NonPagedPool, kSpyTag, 8) HandedSf(&kwsSf[s]));
    delete st.c1->ExchangeKwsNr(s, new (NonPagedPool, kSpyTag, 8) HandedNr(&kwsNr[s]));
  }
  // Source 1 lies within 15 degrees of the starting direction (0, 50).
  st.az[1] = 10.0f;
  const float el[3] = {45.0f, 55.0f, 65.0f};
  std::memcpy(st.el, el, sizeof(el));
  const int state[3] = {2, 4, 6};
  std::memcpy(st.state, state, sizeof(state));
  const float flag[3] = {0.0f, 1.0f, 0.0f};
  std::memcpy(st.flag, flag, sizeof(flag));
  st.gain = 0.75f;
  st.farEnd = 1;
  st.aecState = 5;
  for (int b = 0; b < 2; ++b) {
    st.Block();
    for (int s = 0; s < 3; ++s) {
      EXPECT_EQ(kwsSf[s].evenMics, 1) << s;
      EXPECT_EQ(kwsSf[s].steerReset, state[s]) << s;
      EXPECT_EQ(kwsSf[s].noiseHint, flag[s]) << s;
      EXPECT_EQ(kwsNr[s].echoState, 5) << s;
      EXPECT_EQ(kwsNr[s].echo, st.echo) << s;
      // The fixed beams run before the selection: the previous block's gain.
      EXPECT_EQ(kwsNr[s].factor, b == 0 ? 0.0f : 0.75f) << s;
    }
    EXPECT_EQ(sf.evenMics, 1);
    EXPECT_EQ(sf.steerReset, state[0]);
    EXPECT_EQ(sf.noiseHint, flag[0]);
    EXPECT_EQ(nr.echoState, 5);
    EXPECT_EQ(nr.echo, st.echo);
    EXPECT_EQ(nr.factor, 0.75f);
  }
  EXPECT_EQ(Decide(st, {0, 1, 0}, {0.0f, 500.0f, 0.0f}), 1);
  // No direction change: the talker beam gets source 1's own state and flag.
  EXPECT_EQ(sf.steerReset, state[1]);
  EXPECT_EQ(sf.noiseHint, flag[1]);
  const ProcessedInfo info = st.Info();
  EXPECT_EQ(info.AzimuthKW, 10.0f);
  EXPECT_EQ(info.ElevationKW, 55.0f);
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(info.pMicProcessInfo[s].Azimuth, st.az[s]) << s;
    EXPECT_EQ(info.pMicProcessInfo[s].Elevation, el[s]) << s;
  }
}

TEST(MicArraySelect, WindowTakesCandidatesUpToItsEleventhBlock) {
  // A source first flagged in the window's last block still enters.
  Stage1 st;
  ASSERT_NE(st.c1, nullptr);
  st.Keywords({1, 0, 0}, {500.0f, 0.0f, 0.0f});
  st.Block();
  st.Keywords({0, 0, 0}, {0.0f, 0.0f, 0.0f});
  for (int i = 1; i < 10; ++i) st.Block();
  ASSERT_EQ(st.c1->GetCandNum(), 1);
  st.Keywords({0, 1, 0}, {0.0f, 600.0f, 0.0f});
  st.Block();
  EXPECT_EQ(st.c1->GetCandNum(), 2);
  EXPECT_EQ(st.Selected(), 0);
  st.Keywords({0, 0, 0}, {0.0f, 0.0f, 0.0f});
  st.Block();
  EXPECT_EQ(st.Selected(), 1);
  EXPECT_EQ(st.Info().KWSIndex, 1);
}

// A keyword-beam spatial filter whose beam is the first microphone's
// spectrum times a factor and whose noise reference is something else.
class ScaledSf : public NullSpatialFilter {
 public:
  explicit ScaledSf(float g) : gain(g) {}
  int ProcessOneBlock(Ipp32fc** in, Ipp32fc** out) override {
    for (int k = 0; k < 257; ++k) {
      out[0][k] = {gain * in[0][k].re, gain * in[0][k].im};
      out[1][k] = {0.25f, -0.25f};
    }
    return 1;
  }
  float gain;
};

TEST(MicArraySelect, SourceStreamsAreTheSynthesisedBeamOfEachSource) {
  Stage1 st;
  ASSERT_NE(st.c1, nullptr);
  Handed unused[3];
  std::unique_ptr<SynWinAPI> syn[3];
  for (int s = 0; s < 3; ++s) {
    delete st.c1->ExchangeKwsSf(s, new (NonPagedPool, kSpyTag, 8) ScaledSf(static_cast<float>(s + 1)));
    delete st.c1->ExchangeKwsNr(s, new (NonPagedPool, kSpyTag, 8) HandedNr(&unused[s]));
    syn[s].reset(CreateSynWin(512, 256, 16000, SineWindow));
  }
  // The streams' level controller, and a twin of it for the reference, both
  // set up as the stage does and switched on with 6 dB of input gain.
  DRCLtAPI* drc[2];
  for (DRCLtAPI*& d : drc) {
    d = matest::SwitchedOnDrc(3);
    ASSERT_NE(d, nullptr);
  }
  std::unique_ptr<DRCLtAPI> twin(drc[1]);
  delete st.c1->ExchangeKwsDrc(drc[0]);
  float** streams = nullptr;
  int size = 0;
  st.m->GetValue(kMaSensoryStream, &streams, &size);
  ASSERT_NE(streams, nullptr);
  std::vector<Ipp32fc> beam(257);
  std::vector<std::vector<float>> want(3, std::vector<float>(256));
  float* pw[3] = {want[0].data(), want[1].data(), want[2].data()};
  for (int b = 0; b < 4; ++b) {
    for (int k = 0; k < 257; ++k)
      st.spec[k] = {std::sin(0.1f * static_cast<float>(k + b)), std::cos(0.07f * static_cast<float>(k * b))};
    st.Block();
    for (int s = 0; s < 3; ++s) {
      const float g = static_cast<float>(s + 1);
      for (int k = 0; k < 257; ++k) beam[k] = {g * st.spec[k].re, g * st.spec[k].im};
      syn[s]->Synthesis(beam.data(), pw[s]);
    }
    twin->Process(pw, pw, 256);
    for (int s = 0; s < 3; ++s)
      for (int n = 0; n < 256; ++n) ASSERT_NEAR(streams[s][n], want[s][n], 1e-7) << "source " << s << " block " << b;
  }
}

TEST(MicArraySelect, SixSourcesKeywordsAndDirectionsOfTheFirstThreeOnly) {
  FirstRecord f;
  f.TrackSources(6);
  std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
  ASSERT_NE(m, nullptr);
  ProcessCore1* c1 = matest::Lite(m.get())->Core1();
  std::vector<Ipp32fc> spec(4 * 257, Ipp32fc{0.0f, 0.0f});
  float az[6] = {10, 20, 30, 40, 50, 60}, el[6] = {31, 32, 33, 34, 35, 36}, flag[6] = {}, measure[6] = {};
  int state[6] = {};
  float echo[257] = {};
  std::vector<float> outData(4 * 256);
  float* out[4];
  for (int c = 0; c < 4; ++c) out[c] = outData.data() + 256 * c;
  // The record holds sources 0 to 2; none of them reports a keyword, and the
  // words behind the flags and scores mean nothing for sources 3 to 5.
  KWSInfo kw{};
  kw.Score[0] = 900.0f;
  kw.Score[1] = 800.0f;
  float rev = 500.0f;
  std::memcpy(&kw.Rev0[0], &rev, 4);
  kw.Rev0[1] = 1;
  int size = 48;
  m->SetValue(kMaKWSInfo, &kw, &size);
  for (int b = 0; b < 3; ++b) {
    CoreHandover r{spec.data(), 4, 257, az, 6, el, 6, 0.0f, 1, state, 6, flag, 6, measure, 6, 0, 1, echo, 257, 0};
    c1->SetValue(&r);
    c1->ProcessOneBlockCore1(out);
    EXPECT_EQ(c1->GetCandNum(), 0) << b;
  }
  // Read-out 505 fills its 36 bytes and nothing behind them.
  struct {
    ProcessedInfo info;
    unsigned char behind[24];
  } got;
  std::memset(&got, 0x5a, sizeof(got));
  m->GetValue(kMaProcessInfo, &got.info, &size);
  EXPECT_EQ(size, 36);
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(got.info.pMicProcessInfo[s].Azimuth, az[s]) << s;
    EXPECT_EQ(got.info.pMicProcessInfo[s].Elevation, el[s]) << s;
  }
  for (unsigned char c : got.behind) ASSERT_EQ(c, 0x5a);
}

// The talker-path spatial filter that keeps the spectra it is given.
class SpectraSf : public NullSpatialFilter {
 public:
  int ProcessOneBlock(Ipp32fc** in, Ipp32fc**) override {
    for (int c = 0; c < 4; ++c) seen[c].assign(in[c], in[c] + 257);
    return 1;
  }
  std::vector<Ipp32fc> seen[4];
};

TEST(MicArraySelect, TalkerBeamGetsTheSpectraStageZeroHandsOver) {
  Stage1 st;
  ASSERT_NE(st.c1, nullptr);
  SpectraSf* sf = new (NonPagedPool, kSpyTag, 8) SpectraSf();
  delete st.c1->ExchangeSf(sf);
  ProcessCore0* c0 = matest::Lite(st.m.get())->Core0();
  std::vector<float> in(256 * 4), out(256 * 4);
  for (int b = 0; b < 6; ++b) {
    for (size_t i = 0; i < in.size(); ++i) in[i] = 0.2f * std::sin(0.01f * static_cast<float>(i * (i % 4 + 1) + b));
    st.m->ProcessOneBlock(in.data(), out.data(), nullptr);
    CoreHandover r{};
    c0->GetValue(&r);
    ASSERT_EQ(r.ChannelNum, 4);
    for (int c = 0; c < 4; ++c) {
      ASSERT_EQ(sf->seen[c].size(), 257u);
      for (int k = 0; k < 257; ++k) {
        ASSERT_EQ(sf->seen[c][k].re, r.pSpectra[c * 257 + k].re) << c << " " << k;
        ASSERT_EQ(sf->seen[c][k].im, r.pSpectra[c * 257 + k].im) << c << " " << k;
      }
    }
  }
  EXPECT_NE(sf->seen[3][10].re, 0.0f);  // three blocks of delay have passed
}

// Steering vectors that keep the directions they are asked for.
class DirectionSteer : public NullSteerVector {
 public:
  Ipp32fc* SteerVectorGen(int, float az, float el, int*, int*) override {
    asked.push_back({az, el});
    return nullptr;
  }
  std::vector<std::pair<float, float>> asked;
};

TEST(MicArraySelect, BeamsAreSteeredAtTheSourcesAndTheTalkerAtTheSelection) {
  Stage1 st;
  ASSERT_NE(st.c1, nullptr);
  DirectionSteer* steer = new (NonPagedPool, kSpyTag, 8) DirectionSteer();
  delete st.c1->ExchangeSteer(steer);
  Handed unused[3];
  for (int s = 0; s < 3; ++s) delete st.c1->ExchangeKwsSf(s, new (NonPagedPool, kSpyTag, 8) HandedSf(&unused[s]));
  const float el[3] = {45.0f, 55.0f, 65.0f};
  std::memcpy(st.el, el, sizeof(el));
  using Dir = std::pair<float, float>;
  const std::vector<Dir> sources = {{40.0f, 45.0f}, {120.0f, 55.0f}, {200.0f, 65.0f}};
  auto want = [&](Dir talker) {
    std::vector<Dir> w = sources;
    w.push_back(talker);
    return w;
  };
  st.Block();
  EXPECT_EQ(steer->asked, want({0.0f, 50.0f}));
  st.Keywords({0, 1, 0}, {0.0f, 500.0f, 0.0f});
  st.Block();
  st.Keywords({0, 0, 0}, {0.0f, 0.0f, 0.0f});
  for (int i = 0; i < 11; ++i) {
    steer->asked.clear();
    st.Block();
    EXPECT_EQ(steer->asked, want(i < 10 ? Dir{0.0f, 50.0f} : Dir{120.0f, 55.0f})) << i;
  }
  EXPECT_EQ(st.Selected(), 1);
}

}  // namespace
