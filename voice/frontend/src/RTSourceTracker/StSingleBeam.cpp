// Single-beam update: where the one beam of methods 1, 2 and 4 points.
#include <cmath>

#include "QvdIppRules.h"
#include "QvdIppStats.h"
#include "RTSourceTracker.h"
#include "ScalarHelpers.h"

namespace {

constexpr int kGrid = RTSourceTrackerState::kGrid;
constexpr float kTurn = static_cast<float>(kGrid);
constexpr float kHalfTurn = static_cast<float>(RTSourceTrackerState::kHalfGrid);

int GridIndex(float az) {
  int m = RoundToInt(az);
  if (m >= kGrid) m = 0;
  return m;
}

}  // namespace

float RTSourceTracker::AzimuthUpdt(float cur, float target) {
  const float thr = Para.GroupMatchDist, fast = Para.AzSmoothFast, slow = Para.AzSmoothSlow;
  float m = 0.0f, o = 0.0f;
  if (RegionLockOn) {
    m = StWrapDist(static_cast<float>(LockAz), cur);
    o = StWrapDist(static_cast<float>(LockAz), target);
  }
  float d = std::fabs(cur - target);
  float t = target;
  const bool unwrap = d > kHalfTurn;
  if (unwrap) {
    t = target >= cur ? target - kTurn : target + kTurn;
    d = std::fabs(cur - t);
  }
  float res;
  if (!RegionLockOn) {
    res = d > thr ? t : (1.0f - fast) * cur + fast * t;
  } else {
    const int i = GridIndex(target);
    if (d < thr && AzPower[i] > 30.0f * AzPowerFloor[i] && AzPowerHigh[i] > 30.0f * AzPowerHighFloor[i]) {
      res = (1.0f - fast) * cur + fast * t;
    } else if (m < thr) {
      res = (1.0f - slow) * cur + slow * t;
    } else if (o < thr) {
      res = (1.0f - fast) * cur + fast * t;
    } else {
      res = cur;
    }
  }
  if (unwrap) {
    if (res < 0.0f) {
      res += kTurn;
    } else if (res >= kTurn) {
      res -= kTurn;
    }
  }
  return res;
}

void RTSourceTracker::SingleBeamRegionLock(int cand, int cur, int peakBin, int G) {
  float* D = Scratch0;
  for (int a = 0; a < G; ++a) D[a] = qvd::MaxNum(AzFeature[a] - AzFeatureFloor[a], 0.0f);
  if (PeakSmooth > 6.0f * PeakFloor) {
    for (int a = 0; a < G; ++a) LockMap[a] = 0.999f * LockMap[a] + 0.001f * D[a];
  } else if (PeakSmooth < 1.5f * PeakFloor && peakBin <= LowCutBin) {
    for (int a = 0; a < G; ++a) LockMap[a] = 0.997f * LockMap[a] + 0.003f * D[a];
  }
  float pv[kGrid];
  int pi[kGrid];
  int np = 0;
  for (int j = 0; j < G; ++j) {
    const int jm = j == 0 ? G - 1 : j - 1;
    const int jp = j == G - 1 ? 0 : j + 1;
    if (LockMap[j] >= LockMap[jm] && LockMap[j] >= LockMap[jp]) {
      pv[np] = LockMap[j];
      pi[np] = j;
      ++np;
    }
  }
  StSort(pv, pi, np, 1);
  float q = 0.0f;
  if (np >= 2) {
    const int dd = pi[0] > pi[1] ? pi[0] - pi[1] : pi[1] - pi[0];
    if (dd >= 3) {
      q = pv[0] / qvd::MaxNum(pv[1], 1.3f);
    } else if (np >= 3) {
      q = pv[0] / qvd::MaxNum(pv[2], 1.3f);
    }
  }
  const bool strong = q > 2.2f;
  if (LockConfirmed && !strong) {
    LockConfirmed = 0;
    LockCount = 0;
  }
  if (!LockConfirmed) {
    if (strong) {
      ++LockCount;
    } else if (LockCount > 0) {
      --LockCount;
    }
    if (LockCount >= kLockConfirmBlocks) LockConfirmed = 1;
  }
  const bool excluded = Is3D || (NumMics == 2 && FloorRange > 2.0f);
  const bool v = AzFloorPeakIdx != cur || AzPeakIdx == AzHighPeakIdx || PeakSmooth <= 30.0f * PeakFloor;
  RegionLockOn = (strong && LockConfirmed && !excluded && v) ? 1 : 0;
  if (cand >= 0 && cand < G && AzPowerFloor[cand] < AzPowerFloor[cur] &&
      AzPowerHighFloor[cand] < AzPowerHighFloor[cur] && AzPower[cand] > AzPower[cur] &&
      AzFeature[cur] < AzFeatureFloor[cur]) {
    if (AzPowerHigh[cand] > 64.0f * AzPowerHigh[cur] || PeakSmooth > 33.0f * PeakFloor) RegionLockOn = 0;
  }
  if (np >= 1) LockAz = pi[0];
}

void RTSourceTracker::Interference(int beam, int G, bool multi) {
  float best = static_cast<float>(G);
  int nearest = -1;
  float near = 1.0f;
  for (int k = 0; k < kSlots; ++k) {
    const float d = StWrapDist(BeamAz[beam], SlotAz[k]);
    if (d < best && d < Para.NearDist) {
      best = d;
      nearest = k;
      near = qvd::MaxNum(near, SlotStrength[k]);
    }
  }
  float other = 0.0f;
  for (int k = 0; k < kSlots; ++k) {
    if (k == nearest) continue;
    if (multi && !(StWrapDist(BeamAz[beam], SlotAz[k]) > Para.NearDist)) continue;
    other = qvd::MaxNum(other, SlotStrength[k]);
  }
  const float ratio = other / near;
  if (ratio <= InterfRatio[beam] && near <= other && BeamState[beam] == 0) {
    InterfRatio[beam] = Para.InterfSmooth * ratio + (1.0f - Para.InterfSmooth) * InterfRatio[beam];
  } else {
    InterfRatio[beam] = ratio;
  }
  InterfFlag[beam] = InterfRatio[beam] > Para.InterfThreshold ? 1.0f : 0.0f;
}

// The preset's azimuth range [a, b] widened by one grid step on each side, as
// degrees from the grid's start: wrapping round the circle, clamped to the
// half plane.
RTSourceTracker::SearchRegion RTSourceTracker::MakeSearchRegion() const {
  const int a = Para.AzimuthStart, b = Para.AzimuthEnd;
  int l, h;
  if (Is3D) {
    l = a - 10 + 180;
    if (l < 0) l += 360;
    h = b + 10 + 180;
    if (h >= 360) h -= 360;
  } else {
    l = a - 10 + 90;
    if (l <= 0) l = 0;
    h = b + 10 + 90;
    if (h > 180) h = 180;
  }
  return {a, b, l, h, h < l};
}

// A chirp inside the region sets the beam on the high band's peak at once,
// marked and held when that is a jump or the last hold ran out.
void RTSourceTracker::ChirpJump(const SearchRegion& region) {
  const float gmd = Para.GroupMatchDist;
  if (ChirpFlag && region.Contains(10.0f * static_cast<float>(AzHighPeakIdx))) {
    BeamAz[0] = static_cast<float>(AzHighPeakIdx);
    const float d = StWrapDist(static_cast<float>(AzHighPeakIdx), BeamAzRef[0]);
    BeamAzRef[0] = BeamAz[0];
    if (d > gmd || HoldCount <= 1) {
      HoldCount = kChirpHoldBlocks;
      BeamState[0] = 3;
    }
  }
}

// The range of the feature floor across the grid (grouping mode 3 tracks it
// while grouping).
void RTSourceTracker::TrackFloorRange(int G) {
  float mx = 0.0f, mn = 0.0f;
  ARM_qvdMax_32f(AzFeatureFloor, G, &mx);
  ARM_qvdMin_32f(AzFeatureFloor, G, &mn);
  const float r = mx / mn;
  if (mn > 0.0f && BlockCount < kWarmUpBlocks) {
    FloorRange = qvd::MaxNum(FloorRange, r);
  } else if (r < FloorRangePrev) {
    if (r <= FloorRange) {
      FloorRange = (1.0f - Para.FloorFallAlpha) * FloorRange + Para.FloorFallAlpha * r;
    } else if (mn > 0.0f) {
      FloorRange = (1.0f - Para.FloorRiseAlpha) * FloorRange + Para.FloorRiseAlpha * r;
    }
  }
  FloorRangePrev = r;
}

// Of the two strongest slots in the region (H ranked, o their slots), the
// first that lies near the beam with its high band above the floor, or that
// the array's detector takes for a new talker.
RTSourceTracker::AcceptedSlot RTSourceTracker::AcceptSlot(const float* H, const int* o, int M, float mean,
                                                          float maxC) {
  const float gmd = Para.GroupMatchDist;
  for (int i = 0; i < 2; ++i) {
    if (!(H[i] > 0.0f)) continue;
    const int k = o[i];
    const int P = GridIndex(SlotAz[k]);
    const float d = StWrapDist(BeamAz[0], SlotAz[k]);
    int Q;
    if (NumMics == 2) {
      Q = Para.DetectMode == 2.0f ? UpdtDetect2ch_v2(P, M) : UpdtDetect2ch_v1(P, M);
    } else {
      Q = UpdtDetectMch(P, M, mean, maxC);
    }
    if ((d <= gmd && AzPowerHigh[P] > AzPowerHighFloor[P]) || Q != 0) return {true, SlotAz[k]};
  }
  return {false, -1.0f};
}

// The beam's elevation follows the elevation slot nearest to azimuth az when
// that lies within the match distance.
void RTSourceTracker::FollowElevationSlot(float az, int G) {
  float best = static_cast<float>(G);
  int be = -1;
  for (int e = 0; e < kSlots; ++e) {
    if (!ElSlotActive[e]) continue;
    const float dd = StWrapDist(az, ElSlotAz[e]);
    if (dd < best) {
      best = dd;
      be = e;
    }
  }
  if (be >= 0 && best <= Para.GroupMatchDist) {
    BeamEl[0] = Para.AzSmoothFast * ElSlotEl[be] + (1.0f - Para.AzSmoothFast) * BeamEl[0];
  }
}

// Recall: a beam on a clear talker stores its direction for a while; a beam
// that no slot moved and that rests on the feature floor's peak goes back to
// the stored direction.
void RTSourceTracker::RecallStoredDirection(int M, bool accepted, bool near, float mean) {
  const float F = AzFeature[M], Ff = AzFeatureFloor[M];
  bool store;
  if (Para.RecallMode == 1.0f) {
    store = F > Para.RecallMargin + Ff && Ff < mean;
  } else {
    store = F > Ff + 9.4f && near && Ff < mean && AzPower[M] > AzPowerFloor[M] &&
            (AzPower[M] < 5.5f * AzPowerFloor[M] || AzFloorPeak > Ff + Para.RecallMargin);
  }
  if (store) {
    RecallAz = BeamAz[0];
    RecallCount = RoundToInt(Para.RecallSeconds * kRateHz * (1.0f / kHop));
  }
  if (M == AzFloorPeakIdx && !accepted && Ff > mean && (Para.RecallMode == 1.0f || RecallCount >= 1)) {
    BeamAz[0] = RecallAz;
  }
  if (RecallCount >= 1) --RecallCount;
}

// A beam outside a narrow preset range (at most kNarrowRegionDeg, not
// wrapping) is pulled towards the range's centre.
void RTSourceTracker::PullIntoNarrowRegion() {
  const int a = Para.AzimuthStart, b = Para.AzimuthEnd;
  if (!(a < b && b - a >= 1 && b - a <= kNarrowRegionDeg)) return;
  const float o2 = Is3D ? 180.0f : 90.0f;
  const float p = 10.0f * BeamAz[0];
  if (p < static_cast<float>(a) + o2 || p > static_cast<float>(b) + o2) {
    const float c = static_cast<float>(a + b) / 2.0f + o2;
    BeamAz[0] = AzimuthUpdt(BeamAz[0], c * 0.1f);
  }
}

void RTSourceTracker::SingleBeamUpdt(int peakBin, int G) {
  const SearchRegion region = MakeSearchRegion();
  // Each slot's strength where it lies inside the region, ranked.
  float* H = Scratch2;
  int o[kSlots];
  for (int k = 0; k < kSlots; ++k) {
    H[k] = (SlotActive[k] && region.Contains(10.0f * SlotAz[k])) ? SlotStrength[k] : 0.0f;
  }
  StSort(H, o, kSlots, 0);
  if (HoldCount >= 1) --HoldCount;
  ChirpJump(region);
  if (Para.GroupMode != 3.0f) TrackFloorRange(G);
  float mean = 0.0f, maxC = 0.0f;
  ARM_qvdMean_32f(AzFeature, G, &mean, ippAlgHintNone);
  ARM_qvdMax_32f(AzPowerHigh, G, &maxC);
  const int M = GridIndex(BeamAz[0]);
  const AcceptedSlot acc = AcceptSlot(H, o, M, mean, maxC);
  if (Para.RegionLockEnable == 1.0f) {
    SingleBeamRegionLock(acc.ok ? RoundToInt(acc.az) : -1, M, peakBin, G);
  } else {
    RegionLockOn = 0;
  }
  bool near = false;
  if (acc.ok) {
    near = Para.RecallMode == 2.0f && StWrapDist(BeamAz[0], acc.az) <= Para.GroupMatchDist;
    BeamAz[0] = AzimuthUpdt(BeamAz[0], acc.az);
    if (Is3D) FollowElevationSlot(acc.az, G);
  }
  if (Para.RecallMode > 0.0f) RecallStoredDirection(M, acc.ok, near, mean);
  if (acc.ok) PullIntoNarrowRegion();
  UpdateBeamState(0);
  Interference(0, G, false);
}
