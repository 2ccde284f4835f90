#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VAD.h"
#include "testkit.h"

namespace {

constexpr int kN = 256;

struct Deleter {
  void operator()(VAD* p) const { delete p; }
};
using VadPtr = std::unique_ptr<VAD, Deleter>;

VadPtr Make() {
  VadPtr v(CreateVAD());
  EXPECT_NE(v, nullptr);
  return v;
}

std::vector<float> Constant(float c) { return std::vector<float>(kN, c); }

double TeagerSum(const std::vector<float>& x) {
  double s = 0;
  for (size_t k = 1; k + 1 < x.size(); ++k) {
    s += static_cast<double>(x[k]) * x[k] - static_cast<double>(x[k - 1]) * x[k + 1];
  }
  return s;
}

TEST(VadTraining, DecidesAgainstOneUntilTheThresholdIsSet) {
  VadPtr v = Make();
  const float vals[15] = {0.001f,  0.003f,  0.0015f, 0.0025f, 0.0005f, 0.004f,  0.001f, 0.002f,
                          0.0012f, 0.0031f, 0.0006f, 0.0027f, 0.0019f, 0.0022f, 0.0013f};
  double prev = 0;
  for (int k = 0; k < 15; ++k) {
    std::vector<float> x = Constant(vals[k]);
    const double E = kN * (prev + vals[k]);
    EXPECT_EQ(v->Activity(x.data(), kN), E > 1.0 ? 1 : 0) << k;
    EXPECT_EQ(v->TrainOn, 1);
    prev = vals[k];
  }
  EXPECT_EQ(v->TrainCount, 15);
  EXPECT_EQ(v->Threshold, 1.0f);
}

TEST(VadTraining, ClosedFormThresholdForConstantFrames) {
  for (float c : {0.01f, 0.3f}) {
    VadPtr v = Make();
    std::vector<float> x = Constant(c);
    for (int k = 0; k < 15; ++k) v->Activity(x.data(), kN);
    const int last = v->Activity(x.data(), kN);
    EXPECT_EQ(v->TrainOn, 0);
    // The ring holds frames 3..16, all E = 2A; the mean divides by 15.
    const double A = kN * static_cast<double>(c);
    const double mean = 14 * 2 * A / 15, sq = 14 * 4 * A * A;
    const double s = std::sqrt((sq - mean * mean * 14) / 13);
    const double thr = (mean + 5 * s + mean) * 0.5;
    EXPECT_NEAR(v->Threshold / thr, 1.0, 1e-5) << c;
    EXPECT_NEAR(v->RingStd / s, 1.0, 1e-4) << c;
    EXPECT_EQ(last, 2 * A > thr ? 1 : 0);
    for (int i = 0; i < VAD::kFloorHist; ++i) EXPECT_EQ(v->FloorHist[i], 0.0f);  // Teager of a constant
  }
}

TEST(VadFrames, ShortFramesAddNoTeagerEnergy) {
  VadPtr v = Make();
  float two[2] = {1.0f, -1.0f};
  v->Activity(two, 2);
  EXPECT_EQ(v->PrevTeagerSum, 0.0f);
  EXPECT_EQ(v->PrevAbsSum, 2.0f);
  float three[3] = {0.5f, 1.0f, -0.25f};
  v->Activity(three, 3);
  EXPECT_EQ(v->PrevTeagerSum, 1.0f + 0.125f);
  // A null frame counts as empty: E is the previous frame's sum, 1.75.
  EXPECT_EQ(v->Activity(nullptr, 5), 1);
  EXPECT_EQ(v->PrevAbsSum, 0.0f);
}

// Frames that are scaled copies of one noise frame: their Teager sums are
// known in double and stay within 2.4 of each other, so every running frame
// is quiet.
struct Scaled {
  std::vector<float> base = testkit::RandomFloats(kN, 21, -0.1f, 0.1f);
  std::vector<float> Frame(int k) const {
    const float a = 1.0f + 0.025f * static_cast<float>((k * 7) % 5);
    std::vector<float> x(base);
    for (float& s : x) s *= a;
    return x;
  }
};

TEST(VadRunning, UpdateScheduleAndFloorHistory) {
  VadPtr v = Make();
  Scaled src;
  std::vector<double> T(1, 0.0);  // T[k]: Teager sum of frame k (1-based)
  for (int k = 1; k <= 16; ++k) {
    std::vector<float> x = src.Frame(k);
    T.push_back(TeagerSum(x));
    v->Activity(x.data(), kN);
  }
  ASSERT_EQ(v->TrainOn, 0);
  const double F16 = T[15] + T[16];
  for (int i = 0; i < VAD::kFloorHist; ++i) EXPECT_NEAR(v->FloorHist[i] / F16, 1.0, 1e-5);
  double minF = std::min(T[14] + T[15], F16);
  for (int j = 1; j <= 29; ++j) {
    const int k = 16 + j;
    std::vector<float> x = src.Frame(k);
    T.push_back(TeagerSum(x));
    minF = std::min(minF, T[k - 1] + T[k]);
    const float before = v->Threshold;
    v->Activity(x.data(), kN);
    EXPECT_EQ(v->QuietCount, j);
    if (j < 15) {
      EXPECT_EQ(v->Threshold, before) << j;
    } else {
      EXPECT_NE(v->Threshold, before) << j;
      EXPECT_EQ(v->UpdateCount, (j - 14) % 15) << j;
    }
  }
  // The fifteenth update (running frame 29) shifted the history.
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(v->FloorHist[i] / F16, 1.0, 1e-5) << i;
  EXPECT_NEAR(v->FloorHist[7] / minF, 1.0, 1e-5);
  EXPECT_NEAR(v->FloorMin2 / (T[44] + T[45]), 1.0, 1e-5);
  EXPECT_NEAR(v->FloorMin / minF, 1.0, 1e-5);

  // A frame with 2.4 times the floor's Teager energy ends the quiet run and
  // keeps the threshold.
  std::vector<float> loud = src.Frame(0);
  for (float& s : loud) s *= 3.0f;
  const float thr = v->Threshold;
  v->Activity(loud.data(), kN);
  EXPECT_EQ(v->QuietCount, 0);
  EXPECT_EQ(v->Threshold, thr);
  // Reset retrains but leaves the quiet count, which only construction clears.
  std::vector<float> q = src.Frame(1);
  v->Activity(q.data(), kN);
  v->Activity(q.data(), kN);
  const int quiet = v->QuietCount;
  v->Reset();
  EXPECT_EQ(v->TrainOn, 1);
  EXPECT_EQ(v->Threshold, 1.0f);
  EXPECT_EQ(v->QuietCount, quiet);
}

// One quiet running frame that updates the threshold, from a hand-set state:
// the ring and its sums empty, so that the frame's energy E is the only one
// in the ring. The weight of the new estimate grows with the spread's rise
// over the last one: 0.25 from 1.25 times, 0.2 from 1.1, 0.15 from 1, else 0.1.
TEST(VadRunning, ThresholdUpdateWeightFollowsTheSpreadRise) {
  struct Case {
    double rise;  // new spread over RingStd
    double alpha;
  };
  const Case cases[] = {{2.0, 0.25}, {1.3, 0.25}, {1.2, 0.2}, {1.12, 0.2}, {1.05, 0.15}, {1.001, 0.15},
                        {0.95, 0.1}, {0.5, 0.1}};
  const float c = 0.004f;  // constant frame: no Teager energy, so quiet
  const double E = kN * static_cast<double>(c);
  const double mean = E / 15.0;
  const double s = std::sqrt((E * E - mean * mean * 14.0) / 13.0);
  for (const Case& k : cases) {
    VadPtr v = Make();
    v->TrainOn = 0;
    v->QuietCount = 14;
    v->Threshold = 3.0f;
    v->RingStd = static_cast<float>(s / k.rise);
    v->FloorMin = v->FloorMin2 = 1.0f;
    std::vector<float> x = Constant(c);
    const int d = v->Activity(x.data(), kN);
    const double thr = k.alpha * (mean + 5.0 * s + mean) * 0.5 + (1.0 - k.alpha) * 3.0;
    EXPECT_EQ(v->QuietCount, 15);
    EXPECT_EQ(v->UpdateCount, 1);
    EXPECT_NEAR(v->Threshold / thr, 1.0, 1e-5) << k.rise;
    EXPECT_NEAR(v->RingStd / s, 1.0, 1e-5) << k.rise;
    EXPECT_EQ(d, E > thr ? 1 : 0) << k.rise;
  }
}

// The fifteenth threshold update shifts the floor history and renews the
// floor: from the whole history when the entry shifted out was the floor,
// else from the second minimum when that is lower; the second minimum then
// restarts at the frame's Teager feature F (7 here, from the previous frame;
// a constant frame adds none).
TEST(VadRunning, FloorRenewalOnTheFifteenthUpdate) {
  struct Case {
    float hist0, floorMin, floorMin2;
    float wantMin;
  };
  const Case cases[] = {
      {5.0f, 5.0f, 6.0f, 5.5f},  // the floor leaves the history: its minimum
      {4.0f, 5.0f, 4.5f, 4.5f},  // the second minimum is lower
      {4.0f, 5.0f, 6.0f, 5.0f},  // neither: the floor stays
  };
  for (const Case& k : cases) {
    VadPtr v = Make();
    v->TrainOn = 0;
    v->QuietCount = 14;
    v->UpdateCount = 14;
    v->RingStd = 1.0f;
    const float hist[VAD::kFloorHist] = {k.hist0, 9.0f, 8.0f, 5.5f, 6.5f, 9.0f, 9.0f, 9.0f};
    std::memcpy(v->FloorHist, hist, sizeof hist);
    v->FloorMin = k.floorMin;
    v->FloorMin2 = k.floorMin2;
    v->PrevTeagerSum = 7.0f;  // F = 7: within 2.4 of every floor here, so quiet
    std::vector<float> x = Constant(0.001f);
    v->Activity(x.data(), kN);
    EXPECT_EQ(v->QuietCount, 15);
    EXPECT_EQ(v->UpdateCount, 0);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(v->FloorHist[i], hist[i + 1]) << i;
    EXPECT_EQ(v->FloorHist[7], std::min(k.floorMin2, 7.0f));
    EXPECT_EQ(v->FloorMin, k.wantMin) << k.hist0 << " " << k.floorMin << " " << k.floorMin2;
    EXPECT_EQ(v->FloorMin2, 7.0f);
  }
}

bool AllFinite(const VAD& v) {
  const float f[] = {v.AbsSum,   v.PrevAbsSum, v.TeagerSum, v.PrevTeagerSum, v.FloorMin, v.FloorMin2,
                     v.RingSqSum, v.RingMean,  v.RingStd,   v.Threshold};
  for (float x : f) {
    if (!std::isfinite(x)) return false;
  }
  for (int i = 0; i < VAD::kRing; ++i) {
    if (!std::isfinite(v.EnergyRing[i])) return false;
  }
  for (int i = 0; i < VAD::kFloorHist; ++i) {
    if (!std::isfinite(v.FloorHist[i])) return false;
  }
  return true;
}

// One hour of 256-sample frames at 16 kHz: 5 s of loud modulated tones over
// noise, then 5 s of quiet noise, over and over.
TEST(VadLongRun, OneHourAlternatingStaysFinite) {
  VadPtr v = Make();
  const int frames = 3600 * 16000 / kN, phase = 5 * 16000 / kN;
  uint32_t seed = 12345;
  auto noise = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<int32_t>(seed)) * (1.0f / 2147483648.0f);
  };
  // 5 s of tones, made once; the noise is fresh on every frame.
  const int phaseSamples = phase * kN;
  std::vector<float> tones(phaseSamples);
  for (int i = 0; i < phaseSamples; ++i) {
    const double t = i / 16000.0, w = 2 * 3.14159265358979 * t;
    const double env = 0.5 + 0.5 * std::sin(4 * w);
    tones[i] = static_cast<float>(0.3 * env * (std::sin(220 * w) + 0.5 * std::sin(660 * w)));
  }
  std::vector<float> x(kN);
  int loudVoice = 0, loudFrames = 0, quietVoice = 0, quietFrames = 0;
  for (int f = 0; f < frames; ++f) {
    const bool loud = (f / phase) % 2 == 0;
    const float* tone = tones.data() + (f % phase) * kN;
    for (int i = 0; i < kN; ++i) x[i] = 0.002f * noise() + (loud ? tone[i] : 0.0f);
    const int d = v->Activity(x.data(), kN);
    if (f % 1000 == 0) {
      ASSERT_TRUE(AllFinite(*v)) << "frame " << f;
    }
    if (f >= frames - 2 * phase) {
      const int inPhase = f % phase;
      if (inPhase < 20) continue;  // the two-frame energy straddles the edge
      if (loud) {
        loudVoice += d;
        ++loudFrames;
      } else {
        quietVoice += d;
        ++quietFrames;
      }
    }
  }
  EXPECT_TRUE(AllFinite(*v));
  // Still a working detector after an hour.
  EXPECT_GT(loudVoice, loudFrames * 7 / 10);
  EXPECT_LT(quietVoice, quietFrames / 10 + 1);
  RecordProperty("loud_voice_fraction", std::to_string(static_cast<double>(loudVoice) / loudFrames));
  RecordProperty("quiet_voice_fraction", std::to_string(static_cast<double>(quietVoice) / quietFrames));
}

// Running sums that have drifted below the ring's true spread (a negative
// variance) or beyond the float range give a spread of 0 or the largest
// float instead of NaN or infinity.
TEST(VadLongRun, DriftedSumsGiveAFiniteSpread) {
  for (float drifted : {-1.0f, 3e38f}) {
    VadPtr v = Make();
    Scaled src;
    for (int k = 1; k <= 16; ++k) {
      std::vector<float> x = src.Frame(k);
      v->Activity(x.data(), kN);
    }
    v->RingSqSum = drifted;
    for (int j = 1; j <= 15; ++j) {
      std::vector<float> x = src.Frame(16 + j);
      v->Activity(x.data(), kN);
    }
    ASSERT_EQ(v->QuietCount, 15);
    EXPECT_TRUE(AllFinite(*v)) << drifted;
    EXPECT_GE(v->RingStd, 0.0f);
  }
}

TEST(VadMemory, FactoryFailuresLeakNothingAndFramesAllocateNothing) {
  for (int k = 1; k <= 3; ++k) {
    const int64_t live = qvd::GetHeapStats().live;
    VAD* v;
    {
      testkit::HeapFailure fail(k);
      v = CreateVAD();
    }
    EXPECT_EQ(v, nullptr) << k;
    EXPECT_EQ(qvd::GetHeapStats().live, live) << k;
  }
  VadPtr v = Make();
  std::vector<float> x = testkit::RandomFloats(kN, 1);
  testkit::HeapRequestCounter counter;
  for (int f = 0; f < 2000; ++f) v->Activity(x.data(), kN);
  EXPECT_EQ(counter.Count(), 0u);
}

}  // namespace
