/*
 * Scores each frame by the absolute sum of this frame and the one before, and compares that energy
 * with a threshold the detector keeps adjusting itself. CreateVAD runs Init, which allocates both
 * histories and calls Reset for the starting values; from then on Activity does the work. Each
 * call feeds the running sums, then trains or adapts the threshold, then decides, and last hands
 * its sums on as the previous frame's, so frames must arrive in order.
 */
#include "VAD.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "ARM_Sqrt.h"
#include "QvdIppRules.h"

namespace {
inline ULONG Tag(char last) { return QvdTag('V', 'A', 'D', last); }
}  // namespace

VAD::VAD()
    : TrainOn(1),
      AbsSum(0),
      PrevAbsSum(0),
      TeagerSum(0),
      PrevTeagerSum(0),
      FloorMin(0),
      FloorMin2(0),
      TrainCount(0),
      UpdateCount(0),
      QuietCount(0),
      TrainLen(15),
      EnergyRing(nullptr),
      RingPos(0),
      RingSqSum(0),
      RingMean(0),
      RingStd(0),
      FloorHist(nullptr),
      Threshold(0),
      RatioThr(0),
      MeanFactor(0) {}

VAD::~VAD() { ReleaseInitResources(); }

void VAD::ReleaseInitResources() {
  iRTAlignFree(EnergyRing);
  iRTAlignFree(FloorHist);
  // Activity tests these pointers, so after a release it answers 0 until Init succeeds again.
  EnergyRing = nullptr;
  FloorHist = nullptr;
}

int VAD::Init() {
  ReleaseInitResources();
  EnergyRing = static_cast<float*>(iRTAlignCalloc(sizeof(float) * kRing, NonPagedPool, Tag('1')));
  FloorHist = static_cast<float*>(iRTAlignCalloc(sizeof(float) * kFloorHist, NonPagedPool, Tag('2')));
  if (EnergyRing == nullptr || FloorHist == nullptr) {
    ReleaseInitResources();
    return 0;
  }
  Reset();
  return 1;
}

void VAD::Reset() {
  TrainOn = 1;
  AbsSum = PrevAbsSum = TeagerSum = PrevTeagerSum = 0.0f;
  FloorMin = FloorMin2 = 0.0f;
  TrainCount = UpdateCount = 0;
  RingPos = 0;
  RingSqSum = RingMean = RingStd = 0.0f;
  if (EnergyRing != nullptr) std::memset(EnergyRing, 0, sizeof(float) * kRing);
  if (FloorHist != nullptr) std::memset(FloorHist, 0, sizeof(float) * kFloorHist);
  // Stands in until training ends: during the first fifteen frames an energy above 1 counts as
  // voice.
  Threshold = 1.0f;
  RatioThr = 2.4f;
  MeanFactor = 1.0f;
}

float VAD::Spread() const {
  float v = (RingSqSum - RingMean * RingMean * 14.0f) / 13.0f;
  // Rounding drift of the running sums can take the variance below zero (a
  // NaN root) or, with it, to infinity; clamp it to the finite range.
  v = qvd::MinNum(qvd::MaxNum(v, 0.0f), FLT_MAX);
  return ARM_Sqrt_32f_asm(v);
}

int VAD::Activity(float* x, int n) {
  if (EnergyRing == nullptr || FloorHist == nullptr) return 0;
  if (x == nullptr) n = 0;
  // The feature needs a neighbour on both sides of a sample, so frames shorter than three add
  // nothing to it.
  if (n >= 3) {
    for (int k = 1; k <= n - 2; ++k) TeagerSum += x[k] * x[k] - x[k - 1] * x[k + 1];
  }
  for (int k = 0; k < n; ++k) AbsSum += std::fabs(x[k]);
  const float E = PrevAbsSum + AbsSum;
  const float F = PrevTeagerSum + TeagerSum;

  const float o = EnergyRing[RingPos];
  // Swaps the oldest square for the new one: with o = 2 and E = 3 this adds 1 * 5 = 5, which is 9
  // - 4.
  RingSqSum += (E - o) * (E + o);
  RingMean += (E - o) / 15.0f;
  EnergyRing[RingPos] = E;
  RingPos = (RingPos + 1) % kRing;

  if (TrainOn == 1) {
    if (TrainCount < 15) {
      TrainCount += 1;
      FloorMin = FloorMin2 = F;
    } else {
      const float s = Spread();
      RingStd = s;
      Threshold = (RingMean + 5.0f * s + RingMean * MeanFactor) * 0.5f;
      FloorMin = qvd::MinNum(FloorMin, F);
      FloorMin2 = qvd::MinNum(FloorMin2, F);
      for (int i = 0; i < kFloorHist; ++i) FloorHist[i] = F;
      TrainOn = 0;
    }
  } else {
    FloorMin = qvd::MinNum(FloorMin, F);
    FloorMin2 = qvd::MinNum(FloorMin2, F);
    // The tiny addend keeps the division defined when the floor is 0. One frame at or above the
    // ratio restarts the count of quiet frames.
    if (F / (FloorMin + 1e-16f) >= RatioThr) {
      QuietCount = 0;
    } else {
      QuietCount += 1;
      if (QuietCount >= 15) {
        const float s = Spread();
        float alpha;
        if (s >= 1.25f * RingStd) {
          alpha = 0.25f;
        } else if (s >= 1.1f * RingStd) {
          alpha = 0.2f;
        } else if (s >= RingStd) {
          alpha = 0.15f;
        } else {
          alpha = 0.1f;
        }
        RingStd = s;
        // With alpha 0.25, mean 4, spread 1 and an old threshold of 2: 0.25 * 13 * 0.5 + 0.75 * 2
        // = 3.125.
        Threshold = alpha * (RingMean + 5.0f * s + RingMean * MeanFactor) * 0.5f + (1.0f - alpha) * Threshold;
        UpdateCount += 1;
        if (UpdateCount == 15) {
          UpdateCount = 0;
          const float h0 = FloorHist[0];
          std::memmove(FloorHist, FloorHist + 1, sizeof(float) * (kFloorHist - 1));
          FloorHist[kFloorHist - 1] = FloorMin2;
          // When the entry that just dropped out was the floor itself, the floor is searched again
          // and may rise; otherwise it can only fall here.
          if (FloorMin == h0) {
            float m = FloorHist[0];
            for (int i = 1; i < kFloorHist; ++i) m = qvd::MinNum(m, FloorHist[i]);
            FloorMin = m;
          } else if (FloorMin > FloorMin2) {
            FloorMin = FloorMin2;
          }
          FloorMin2 = F;
        }
      }
    }
  }

  const int voice = E > Threshold ? 1 : 0;
  PrevAbsSum = AbsSum;
  AbsSum = 0.0f;
  PrevTeagerSum = TeagerSum;
  TeagerSum = 0.0f;
  return voice;
}

VAD* CreateVAD() {
  return qvd::KeepIfSetUp(new (NonPagedPool, Tag('0')) VAD(), [&](VAD& p) {
    return p.Init() == 1;
  });
}
