// Beam update of method 0 (two microphones, half plane): search and follow.
#include <cmath>

#include "RTSourceTracker.h"
#include "ScalarHelpers.h"

namespace {
constexpr int kTopDir2ch = RTSourceTrackerState::kLineGrid - 1;
constexpr int kChangeHoldBlocks = 60;  // a beam that jumped or a new talker holds this long

int ClampDir2ch(int d) {
  if (d < 0) d = 0;
  if (d > kTopDir2ch) d = kTopDir2ch;
  return d;
}
}  // namespace

// The preset's azimuth range [a, b] in degrees from -90, widened by one grid
// step on each side unless it wraps round by at most 20 degrees; as degrees
// from 0 to 180.
RTSourceTracker::SearchRegion RTSourceTracker::MakeSearchRegion2ch() const {
  const int a = Para.AzimuthStart, b = Para.AzimuthEnd;
  int l, h;
  if (a > b && a - b <= 20) {
    l = a + 90;
    h = b + 90;
  } else {
    l = a - 10 + 90;
    h = b + 10 + 90;
  }
  if (h > 180) h = 180;
  if (l <= 0) l = 0;
  return {a, b, l, h, l > h};
}

bool RTSourceTracker::SearchRegion::Contains(float p) const {
  if (a == b) return true;
  if (!wraps) return static_cast<float>(l) <= p && p <= static_cast<float>(h);
  return p >= static_cast<float>(l) || p <= static_cast<float>(h);
}

// The beam follows its slot while no other slot grows well above it; a slot
// outside a narrow preset range pulls the beam to the range's centre instead.
void RTSourceTracker::FollowHeldSlot2ch() {
  const int a = Para.AzimuthStart, b = Para.AzimuthEnd;
  const float gmd = Para.GroupMatchDist, fast = Para.AzSmoothFast, slow = Para.AzSmoothSlow;
  const int s = FollowSlot;
  float J = 0.0f;
  for (int k = 0; k < kSlots; ++k) {
    if (k != s && SlotActive[k] && SlotStrength[k] > J) J = SlotStrength[k];
  }
  if (!SlotActive[s] || J > Para.FeatureMargin * SlotStrength[s]) {
    FollowOn = 0;
    BeamState[0] = 0;
  } else {
    const float p = 10.0f * SlotAz[s];
    const bool outside = a < b && (p < static_cast<float>(a + 90) || p > static_cast<float>(b + 90));
    if (outside && b - a <= kNarrowRegionDeg) {
      const float c = static_cast<float>(a + b) * 0.5f + 90.0f;
      BeamAz[0] = fast * (c * 0.1f) + (1.0f - fast) * BeamAz[0];
      if (std::fabs(BeamAz[0] - BeamAzRef[0]) > gmd) {
        BeamState[0] = 1;
        HoldCount = kChangeHoldBlocks;
        BeamAzRef[0] = BeamAz[0];
      } else {
        BeamState[0] = 0;
        BeamAzRef[0] = slow * BeamAz[0] + (1.0f - slow) * BeamAzRef[0];
      }
    } else {
      BeamAz[0] = fast * SlotAz[s] + (1.0f - fast) * BeamAz[0];
      if (std::fabs(BeamAz[0] - BeamAzRef[0]) >= gmd) {
        BeamState[0] = 2;
        HoldCount = kChangeHoldBlocks;
        BeamAzRef[0] = BeamAz[0];
        BeamAz[0] = SlotAz[s];
      } else {
        BeamState[0] = 0;
        BeamAzRef[0] = slow * BeamAz[0] + (1.0f - slow) * BeamAzRef[0];
      }
    }
  }
}

// No slot is followed: a chirp inside the region sets the beam at once;
// otherwise the two strongest slots of the region are tried, and the first
// that passes the detectors' gate and acceptance becomes the followed slot.
void RTSourceTracker::SearchSlotToFollow2ch(const SearchRegion& region, const float* H, const int* o, float V2,
                                            int peakBin) {
  const float gmd = Para.GroupMatchDist;
  BeamState[0] = 0;
  if (ChirpFlag && region.Contains(10.0f * static_cast<float>(AzHighPeakIdx))) {
    const float d = std::fabs(static_cast<float>(AzHighPeakIdx) - BeamAzRef[0]);
    BeamAz[0] = BeamAzRef[0] = static_cast<float>(AzHighPeakIdx);
    if (d > gmd || HoldCount <= 1) {
      HoldCount = kChirpHoldBlocks;
      BeamState[0] = 3;
    }
  }
  bool near = false;
  if (Para.StrictDetect == 1.0f) {
    for (int k = 0; k < kSlots; ++k) {
      if (SlotActive[k] && std::fabs(SlotAz[k] - BeamAz[0]) < gmd) near = true;
    }
  }
  const bool wide = MicDist[0] > 100;
  for (int i = 0; i < 2; ++i) {
    if (!(H[i] > 0.0f)) break;
    const int k = o[i];
    const int c = ClampDir2ch(RoundToInt(SlotAz[k]));
    const int m = ClampDir2ch(RoundToInt(BeamAz[0]));
    const float L = AzPower[c], K = AzPowerFloor[c], M = AzPowerHigh[c], N = AzPowerHighFloor[c];
    const float U = AzFeature[c], Uf = AzFeatureFloor[c], R = AzPowerHigh[m];
    const float P = PeakSmooth, Q = PeakFloor;
    // The beam's power, or its neighbour's where that is a peak.
    const bool nextIsPeak = m + 2 <= kTopDir2ch && AzPower[m + 1] > AzPower[m] && AzPower[m + 1] > AzPower[m + 2];
    const float W = nextIsPeak ? AzPower[m + 1] : AzPower[m];
    const float V = c == AzPeakIdx ? V2 : AzFeature[m];
    const float d = std::fabs(SlotAz[k] - BeamAz[0]);
    const bool big = L > 1024.0f * K && wide;
    bool X = false, Y = false;
    if (M > 300.0f * N) {
      X = M > 12.2f * R;
      Y = P > Para.RecallMargin * Q && M > R && L > 0.5f * W;
    }
    const bool A = U > V + 20.0f && L > 64.0f * W;
    const bool T = (L > 0.15f * W && static_cast<double>(M) > 1.4 * static_cast<double>(R) && P > 83.0f * Q) ||
                   ((L <= 100.0f * K || L > W) && U > V + Para.SecondPeakMargin);
    const bool gate = (big || U > Uf + Para.StrengthShare) && (big || M > Para.UpdateDist * N) &&
                      (P > 4.5f * Q || X) && L * N < 512.0f * M * K && LowCutBin < peakBin &&
                      peakBin <= MidBandBin && (d < gmd || !near);
    if (!gate) continue;
    bool acc;
    if (c == m) {
      acc = true;
    } else if (!(L > Para.SectorMargin * K || L > Para.HoldSeconds * W)) {
      acc = false;
    } else if (M > 9.3f * R || big) {
      acc = A || (big && U > V - 20.0f) || L > 300.0f * K || L > 128.0f * W || X || Y || T;
    } else if (Y) {
      acc = true;
    } else {
      const bool entry = wide ? ((L > 100.0f * K && (M > 300.0f * N || U > V + Para.SecondPeakMargin)) ||
                                 (M > R && P > 83.0f * Q))
                              : (M > R && P > 83.0f * Q);
      acc = entry && (A || L > 300.0f * K || L > 128.0f * W || X || T);
    }
    if (acc) {
      FollowOn = 1;
      FollowSlot = k;
      break;
    }
  }
}

// A strong new peak far from the beam and from every slot near it, with the
// beam not held: the beam is marked as changed to a new talker.
void RTSourceTracker::NewTalkerCheck2ch(float V2, int peakBin) {
  const float gmd = Para.GroupMatchDist;
  const int y = AzHighPeakIdx;
  const int z = ClampDir2ch(RoundToInt(BeamAz[0]));
  int n = -1;
  float best = 3.0f;
  for (int k = 0; k < kSlots; ++k) {
    const float d = std::fabs(SlotAz[k] - static_cast<float>(y));
    if (d <= gmd && d < best) {
      best = d;
      n = k;
    }
  }
  float O = 0.0f;
  for (int k = 0; k < kSlots; ++k) {
    if (k != n && std::fabs(SlotAz[k] - BeamAz[0]) <= gmd) O = SlotStrength[k];
  }
  const bool newTalker =
      std::abs(AzPeakIdx - y) <= 1 && HoldCount == 0 && peakBin >= static_cast<int>(Para.FeatWinBlocks) &&
      static_cast<float>(std::abs(z - y)) > gmd && O == 0.0f && peakBin <= HighBandBin &&
      AzPowerHigh[y] > Para.FeatMarginCap * AzPowerHighFloor[y] && AzPowerHigh[y] > 5.2f * AzPowerHigh[z] &&
      AzFeature[y] > Para.NewTalkerPeakMargin + V2 && AzFeature[y] > Para.NewTalkerFloorMargin + AzFeatureFloor[y] &&
      PeakSmooth > 13.2f * PeakFloor &&
      (AzPowerHigh[y] > Para.FeatMarginShare * AzPowerHighFloor[y] || AzPower[y] > AzPower[z]);
  if (newTalker) {
    HoldCount = kChangeHoldBlocks;
    BeamState[0] = 3;
  }
}

void RTSourceTracker::SingleBeamUpdt2ch(int peakBin) {
  const int G = kLineGrid;
  const SearchRegion region = MakeSearchRegion2ch();
  // Each slot's strength where it lies inside the region, ranked.
  float* H = Scratch2;
  for (int k = 0; k < kSlots; ++k) H[k] = region.Contains(10.0f * SlotAz[k]) ? SlotStrength[k] : 0.0f;
  if (HoldCount >= 1) --HoldCount;

  // The second-highest local peak of the direction feature.
  float* pk = Scratch1;
  int pidx[kLineGrid];
  for (int j = 0; j < G; ++j) pk[j] = 0.0f;
  int np = 0;
  for (int j = 0; j < G; ++j) {
    bool peak;
    if (j == 0) {
      peak = AzFeature[0] > AzFeature[1];
    } else if (j == G - 1) {
      peak = AzFeature[G - 1] > AzFeature[G - 2];
    } else {
      peak = AzFeature[j] > AzFeature[j - 1] && AzFeature[j] > AzFeature[j + 1];
    }
    if (peak) pk[np++] = AzFeature[j];
  }
  StSort(pk, pidx, G, 0);
  const float V2 = pk[1];
  int o[kSlots];
  StSort(H, o, kSlots, 0);

  if (FollowOn) {
    FollowHeldSlot2ch();
  } else {
    SearchSlotToFollow2ch(region, H, o, V2, peakBin);
  }
  if (SpatialGainOn == 0 && Para.StrictDetect == 0.0f) NewTalkerCheck2ch(V2, peakBin);
  Interference(0, G, false);
}
