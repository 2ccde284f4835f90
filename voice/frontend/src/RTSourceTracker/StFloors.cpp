// Floors of the steered powers and features, and the voice probability.
#include <climits>
#include <cmath>

#include "QvdIppRules.h"
#include "QvdIppStats.h"
#include "RTSourceTracker.h"
#include "ScalarHelpers.h"

namespace {

// Blocks of the window whose minimum bounds the peak floor's rise.
constexpr int kPeakWindowBlocks = 200;

float MeanOf(const float* p, int n) {
  float m = 0.0f;
  ARM_qvdMean_32f(p, n, &m, ippAlgHintNone);
  return m;
}

float MinOf(const float* p, int n) {
  float m = 0.0f;
  ARM_qvdMin_32f(p, n, &m);
  return m;
}

// The common rule of the power floors; warm-up handled by the callers.
void FloorRule(float* floor, float* h1, float* h2, const float* x, int n, float m, float a8, float a9) {
  // A floor above the mean m falls towards m at rate a8. Otherwise it moves, at rate a9, only when
  // the previous block h1 was a local minimum in time, no higher than h2 before it or x after it.
  // With h2 = 5, h1 = 3, x = 4, m = 6 and a floor of 2, the floor moves towards 3.
  for (int a = 0; a < n; ++a) {
    if (floor[a] > m) {
      floor[a] = a8 * m + (1.0f - a8) * floor[a];
    } else if (h1[a] <= h2[a] && h1[a] <= x[a]) {
      floor[a] = a9 * qvd::MinNum(h1[a], m) + (1.0f - a9) * floor[a];
    }
  }
}

void Shift(float* h1, float* h2, const float* x, int n) {
  for (int a = 0; a < n; ++a) {
    // The old h1 must be saved before x overwrites it. The floor rules run before this shift
    // because they need the two blocks preceding x.
    h2[a] = h1[a];
    h1[a] = x[a];
  }
}

}  // namespace

// Feature floor of the multi-beam methods and of the elevation feature.
static void FeatureFloorMulti(float* floor, float* prev, const float* F, int n, float fmax, bool warm, bool quiet,
                              float a39) {
  const float mF = MinOf(F, n);
  for (int a = 0; a < n; ++a) {
    // Outside warm-up the floor adapts only where the feature did not rise, and then only if voice
    // is unlikely or the floor has left the range mF to fmax.
    const bool cond = (quiet || floor[a] > fmax || floor[a] < mF) && prev[a] >= F[a];
    if (warm && F[a] > 0.0f) {
      // A lower feature is taken at once, a higher one is approached smoothly: with a39 = 0.1 a
      // floor of 3 becomes 2 for F = 2, but 3.2 for F = 5.
      floor[a] = F[a] > floor[a] ? a39 * F[a] + (1.0f - a39) * floor[a] : F[a];
    } else if (cond) {
      floor[a] = a39 * F[a] + (1.0f - a39) * floor[a];
    }
  }
  for (int a = 0; a < n; ++a) prev[a] = F[a];
}

void RTSourceTracker::AzimuthFloorEst(float fmax, int G) {
  const float a8 = Para.FloorFallAlpha, a9 = Para.FloorRiseAlpha, a39 = Para.FeatFloorAlpha;
  // Steered power floor.
  const float m = MeanOf(AzPower, G);
  if (BlockCount < kWarmUpBlocks && m > 0.0f) {
    for (int a = 0; a < G; ++a) AzPowerFloor[a] = m;
  } else {
    FloorRule(AzPowerFloor, AzPowerHist1, AzPowerHist2, AzPower, G, m, a8, a9);
  }
  Shift(AzPowerHist1, AzPowerHist2, AzPower, G);

  // High-band floor with its last local minimum in time.
  const float m2 = MeanOf(AzPowerHigh, G);
  const bool warm2 = BlockCount < kWarmUpBlocks && m2 > 0.0f;
  for (int a = 0; a < G; ++a) {
    const float h1 = AzPowerHighHist1[a], h2 = AzPowerHighHist2[a], x = AzPowerHigh[a];
    const bool localMin = h1 <= h2 && h1 <= x;
    float& fl = AzPowerHighFloor[a];
    if (warm2) {
      fl = m2;
    } else if (fl > m2) {
      fl = a8 * m2 + (1.0f - a8) * fl;
    } else if (localMin && h1 <= AzPowerHighLocalMin[a]) {
      fl = a9 * qvd::MinNum(h1, m2) + (1.0f - a9) * fl;
    }
    // Stored after the test above, which would otherwise compare h1 with itself. Higher minima are
    // recorded too: after a minimum of 2, one of 3 does not raise the floor but lets a later 2.5
    // do so.
    if (localMin) AzPowerHighLocalMin[a] = h1;
  }
  Shift(AzPowerHighHist1, AzPowerHighHist2, AzPowerHigh, G);

  const bool quiet = VoiceProb < Para.VoiceProbThr;
  if (Method == 3 || Method == 5) {
    FeatureFloorMulti(AzFeatureFloor, AzFeaturePrev, AzFeature, G, fmax, BlockCount < kWarmUpBlocks, quiet, a39);
    return;
  }
  // Single-beam methods: windowed extremes of the feature.
  const int W = RoundToInt(Para.FeatWinBlocks);
  if (AzFloorCount < INT_MAX) ++AzFloorCount;
  // Also when the window was shortened below the count, so that the counter
  // never runs on unbounded.
  if (AzFloorCount >= W) {
    AzFloorCount = 0;
    for (int a = 0; a < G; ++a) {
      // Prev inherits the finished window before Cur restarts from this block, so the bounds used
      // below still rest on a whole window after the swap, not on a single block.
      AzFeatMaxPrev[a] = AzFeatMaxCur[a];
      AzFeatMinPrev[a] = AzFeatMinCur[a];
      AzFeatMaxCur[a] = AzFeatMinCur[a] = AzFeature[a];
    }
  } else {
    for (int a = 0; a < G; ++a) {
      const float F = AzFeature[a];
      AzFeatMaxPrev[a] = qvd::MaxNum(AzFeatMaxPrev[a], F);
      AzFeatMinPrev[a] = qvd::MinNum(AzFeatMinPrev[a], F);
      AzFeatMaxCur[a] = qvd::MaxNum(AzFeatMaxCur[a], F);
      AzFeatMinCur[a] = qvd::MinNum(AzFeatMinCur[a], F);
    }
  }
  const float mF = MinOf(AzFeature, G);
  const float delta = qvd::MinNum(Para.FeatMarginShare * (fmax - mF), Para.FeatMarginCap);
  for (int a = 0; a < G; ++a) {
    const float F = AzFeature[a], A = AzFeatMaxPrev[a], B = AzFeatMinPrev[a];
    float& fl = AzFeatureFloor[a];
    if (BlockCount < kWarmUpBlocks && F > 0.0f) {
      fl = F;
    } else if (fl < B) {
      fl = a39 * F + (1.0f - a39) * fl;
    } else if (fl > A) {
      fl = F;
    } else if (A - delta < F && F < B + delta) {
      // Between the bounds the floor follows only a steady feature, since F can pass both tests
      // only if A - B < 2 delta. With delta = 0.4, A = 5 and B = 4.5 admit F between 4.6 and 4.9,
      // while A = 6 and B = 4 admit nothing.
      fl = a39 * F + (1.0f - a39) * fl;
    }
  }
}

void RTSourceTracker::AzimuthFloorEst2ch(int peakBin, float fmax) {
  const int G = kLineGrid;
  const float a8 = Para.FloorFallAlpha, a9 = Para.FloorRiseAlpha, a39 = Para.FeatFloorAlpha;
  int cA = 0, cB = 0;
  for (int a = 0; a < G; ++a) {
    const float h = AzPowerHigh[a], f = AzPowerHighFloor[a];
    if (f > AzPowerHighLocalMin[a]) {
      if (h > Para.CandRatioCap * f) ++cA;
      if (h > Para.FloorResetRatio2ch * f) ++cB;
    }
    const float h1 = AzPowerHighHist1[a], h2 = AzPowerHighHist2[a];
    if (h1 <= h && h1 <= h2) AzPowerHighLocalMin[a] = h1;
  }
  // The three parameters are used as numbers of directions, truncated to int; RecallSeconds is no
  // duration here.
  const bool reset = (cA >= static_cast<int>(Para.RecallSeconds) && peakBin <= LowCutBin) ||
                     cB >= static_cast<int>(Para.FloorResetCountC2ch) ||
                     (cB >= static_cast<int>(Para.FloorResetCountB2ch) && peakBin > MidBandBin);
  if (reset) {
    for (int a = 0; a < G; ++a) AzPowerHighFloor[a] = AzPowerHigh[a];
    // The countdown starts on the next block, so a hold of 3 covers this block and the two after
    // it. Meanwhile the feature floor below copies the feature whenever peakBin is at most
    // LowCutBin.
    ResetHoldCount2ch = RoundToInt(Para.FloorResetHold2ch);
  } else if (ResetHoldCount2ch >= 1) {
    --ResetHoldCount2ch;
  }
  for (int a = 0; a < G; ++a) {
    const float p = AzPower[a];
    // Written as a negation so that NaN is skipped along with zero, leaving the floor as it was.
    if (!(p > 0.0f)) continue;
    float& fl = AzPowerFloor[a];
    if (reset) {
      if (fl < p && BlockCount >= kWarmUpBlocks) {
        fl = p;
      } else {
        fl = (1.0f - a8) * fl + a8 * p;
      }
    } else if (fl >= p || BlockCount < kWarmUpBlocks) {
      fl = a8 * p + (1.0f - a8) * fl;
    } else {
      // While voice is likely the target is capped relative to the floor, so loud speech cannot
      // drag it up quickly: with a cap of 2, a floor of 1 and p = 100 give a target of 2.
      const float t = VoiceProb < Para.VoiceProbThr ? p : qvd::MinNum(Para.FloorRiseCap2ch * fl, p);
      fl = a9 * t + (1.0f - a9) * fl;
    }
  }
  for (int a = 0; a < G; ++a) {
    const float h = AzPowerHigh[a];
    if (!(h > 0.0f)) continue;
    float& fl = AzPowerHighFloor[a];
    const float h1 = AzPowerHighHist1[a], h2 = AzPowerHighHist2[a];
    if (fl >= h || BlockCount < kWarmUpBlocks) {
      fl = (1.0f - a8) * fl + a8 * h;
    } else if (h1 <= h && h1 <= h2) {
      fl = a9 * qvd::MinNum(AzPowerHighLocalMin[a], h1) + (1.0f - a9) * fl;
    }
  }
  Shift(AzPowerHighHist1, AzPowerHighHist2, AzPowerHigh, G);

  const float mF = MinOf(AzFeature, G);
  const bool quiet = VoiceProb < Para.VoiceProbThr;
  for (int a = 0; a < G; ++a) {
    const float F = AzFeature[a];
    float& fl = AzFeatureFloor[a];
    if (BlockCount < kWarmUpBlocks && F > 0.0f) {
      fl = F;
    } else if (ResetHoldCount2ch >= 1 && peakBin <= LowCutBin) {
      fl = F;
    } else if ((quiet || fl > fmax || fl < mF) && AzFeaturePrev[a] >= F) {
      fl = a39 * F + (1.0f - a39) * fl;
    }
  }
  for (int a = 0; a < G; ++a) AzFeaturePrev[a] = AzFeature[a];
}

void RTSourceTracker::ElevationFloorEst(float emax) {
  const float a8 = Para.FloorFallAlpha, a9 = Para.FloorRiseAlpha;
  const float m = MeanOf(ElPower, kElevations);
  if (BlockCount < kWarmUpBlocks && m > 0.0f) {
    // Unlike the azimuth floor, this one can only fall here, so its starting value matters.
    for (int e = 0; e < kElevations; ++e) ElPowerFloor[e] = qvd::MinNum(ElPowerFloor[e], m);
  } else {
    FloorRule(ElPowerFloor, ElPowerHist1, ElPowerHist2, ElPower, kElevations, m, a8, a9);
  }
  Shift(ElPowerHist1, ElPowerHist2, ElPower, kElevations);
  FeatureFloorMulti(ElFeatureFloor, ElFeaturePrev, ElFeature, kElevations, emax, BlockCount < kWarmUpBlocks,
                    VoiceProb < Para.VoiceProbThr, Para.FeatFloorAlpha);
}

void RTSourceTracker::VoiceProbEst(float maxPow, int peakBin, int G) {
  float d = 0.0f;
  // Must run before the floor step copies AzFeature into AzFeaturePrev, or the difference would be
  // zero.
  for (int a = 0; a < G; ++a) d = qvd::MaxNum(d, std::fabs(AzFeaturePrev[a] - AzFeature[a]));
  const float T = Para.FeatDiffThr;
  const float fa = Para.FeatDiffAlpha;
  float c = FeatDiffSmooth;
  if (d > T && BlockCount >= kWarmUpBlocks) {
    if (d > c && peakBin > LowCutBin) {
      // A sudden change counts in full at once, but only with the peak above the low cut; other
      // changes are smoothed in.
      c = d;
    } else {
      c = (1.0f - fa) * c + fa * d;
    }
  } else if (c > T) {
    c = (1.0f - fa) * c + fa * d;
  } else {
    const float r = (0.0f < d && d < c) ? Para.FeatDiffFallAlpha : fa;
    c = (1.0f - r) * c + r * d;
  }
  FeatDiffSmooth = c;

  float f = FeatDiffFloor;
  if (BlockCount < kWarmUpBlocks) {
    f = c;
  } else if (c > 0.0f && c <= f) {
    f = c;
  } else if (c >= 2.0f * T) {
    // unchanged
  } else {
    // The floor drops to a smaller positive c immediately but rises by only 0.2 percent of the gap
    // per block, and holds while c is at least twice T.
    f = 0.998f * f + 0.002f * c;
  }
  FeatDiffFloor = f;

  PeakSmooth = (1.0f - Para.PeakAlpha) * PeakSmooth + Para.PeakAlpha * maxPow;
  float pf = PeakFloor;
  if (Para.DetectMode == 2.0f && NumBeams == 1 && NumMics >= 3) {
    if (PeakWinCount >= kPeakWindowBlocks) {
      PeakWinCount = 0;
      // PeakWinMinCur is read before it restarts, so the minimum keeps covering the window just
      // ended.
      PeakWinMin = qvd::MinNum(PeakWinMinCur, PeakSmooth);
      PeakWinMinCur = PeakSmooth;
    } else {
      ++PeakWinCount;
      PeakWinMin = qvd::MinNum(PeakWinMin, PeakSmooth);
      PeakWinMinCur = qvd::MinNum(PeakWinMinCur, PeakSmooth);
    }
    if (PeakSmooth < pf) {
      pf = PeakSmooth;
    } else if (PeakSmooth < 1.4f * PeakWinMin) {
      // Only peaks near the recent minimum raise the floor: with PeakWinMin = 10, a PeakSmooth of
      // 13 pulls it up and 15 leaves it alone.
      pf = (1.0f - Para.PeakFloorAlpha) * pf + Para.PeakFloorAlpha * PeakSmooth;
    }
  } else if (maxPow > 0.0f && (BlockCount < kWarmUpBlocks || PeakSmooth < pf)) {
    pf = (1.0f - Para.PeakFloorAlpha) * pf + Para.PeakFloorAlpha * maxPow;
  } else {
    // A smoothed peak far above the floor becomes the target uncapped, letting the floor catch up
    // after a lasting level change; smaller rises are capped.
    const float t = PeakSmooth > Para.PeakFloorJumpRatio * pf ? PeakSmooth
                                                              : qvd::MinNum(Para.PeakFloorRiseCap * pf, maxPow);
    pf = (1.0f - Para.PeakFloorSlowAlpha) * pf + Para.PeakFloorSlowAlpha * t;
  }
  PeakFloor = pf;

  float v = VoiceProb;
  // Both measures must lie near their floors for the probability to fall; either one alone makes
  // it rise towards 1. With both floors at zero the strict comparisons fail, so it rises.
  if (c < Para.FeatDiffFloorRatio * f && PeakSmooth < Para.PeakFloorRatio * pf) {
    const float q = v > Para.VoiceProbThr ? Para.VoiceProbFallHigh : Para.VoiceProbFallLow;
    v = v * (1.0f - q);
  } else {
    v = Para.VoiceProbRise + (1.0f - Para.VoiceProbRise) * v;
  }
  VoiceProb = v;
}
