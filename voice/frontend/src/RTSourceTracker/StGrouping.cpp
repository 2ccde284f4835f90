// Candidate directions and the tracked azimuth and elevation slots. A
// candidate is a local peak of the block's direction feature that reaches a
// share of its maximum and stands clear of its floor; grouping matches the
// candidates to the tracked slots within a few grid points, so the peaks of
// one talker keep following one slot instead of opening new ones. Distances
// are taken on the full circle of the grid, wrapping at half a turn.
#include <cmath>

#include "QvdIppRules.h"
#include "QvdIppStats.h"
#include "RTSourceTracker.h"
#include "ScalarHelpers.h"

// Sorts v in place, largest first, carrying idx along (set to 0..n-1 first
// unless keep). n is a handful of candidates; the order this exchange sort
// leaves equal values in is part of the tracker's results, so it stays.
void StSort(float* v, int* idx, int n, int keep) {
  if (keep == 0) {
    for (int i = 0; i < n; ++i) idx[i] = i;
  }
  if (n < 2) return;
  for (int i = 0; i < n - 1; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (v[j] > v[i]) {
        const float t = v[i];
        v[i] = v[j];
        v[j] = t;
        const int ti = idx[i];
        idx[i] = idx[j];
        idx[j] = ti;
      }
    }
  }
}

namespace {

// Pairs slots and candidates: for each active slot the nearest of the n
// candidates, and for each candidate the nearest active slot, kept where
// nearer than the match distance gmd (ties go to the first; a search starts
// from the distance none). dist(s, i) is the distance of slot s and candidate
// i; unpaired entries are left as they are.
template <typename Dist>
void NearestPairs(const int* active, int n, float none, float gmd, Dist dist, int* slotCand, int* candSlot) {
  constexpr int kSlots = RTSourceTrackerState::kSlots;
  for (int s = 0; s < kSlots; ++s) {
    if (!active[s]) continue;
    float best = none;
    int bi = -1;
    for (int i = 0; i < n; ++i) {
      const float d = dist(s, i);
      if (d < best) {
        best = d;
        bi = i;
      }
    }
    if (bi >= 0 && best < gmd) slotCand[s] = bi;
  }
  for (int i = 0; i < n; ++i) {
    float best = none;
    int bs = -1;
    for (int s = 0; s < kSlots; ++s) {
      if (!active[s]) continue;
      const float d = dist(s, i);
      if (d < best) {
        best = d;
        bs = s;
      }
    }
    if (bs >= 0 && best < gmd) candSlot[i] = bs;
  }
}

}  // namespace

float StWrapDist(float x, float y) {
  constexpr float kTurn = static_cast<float>(RTSourceTrackerState::kGrid);
  constexpr float kHalfTurn = static_cast<float>(RTSourceTrackerState::kHalfGrid);
  const float d = std::fabs(x - y);
  return d > kHalfTurn ? kTurn - d : d;
}

void RTSourceTracker::CandidateEst(float fmax, int* n, int* c, float* r, float* x, int G) {
  for (int a = 0; a < G; ++a) r[a] = 0.0f;
  *n = 0;
  if (BlockCount < kWarmUpBlocks) return;
  const float* F = AzFeature;
  const float share = Para.CandFeatureShare * fmax;
  int cnt = 0;
  for (int a = 0; a < G; ++a) {
    const float E = AzFeature[a] - AzFeatureFloor[a];
    const float h = AzPowerHigh[a], hf = AzPowerHighFloor[a];
    if (!(h > Para.PowerRatioThr * hf)) continue;
    const int am = a == 0 ? G - 1 : a - 1;
    const int ap = a == G - 1 ? 0 : a + 1;
    bool ok = F[a] > F[am] && F[a] > share && F[a] > F[ap] && E > Para.CandExcessThr;
    if (!Is3D && a == 0) ok = ok && F[0] > F[2];
    if (!Is3D && a == G - 1) ok = ok && F[G - 1] > F[G - 3];
    if (!ok) continue;
    c[cnt] = a;
    x[cnt] = E;
    r[cnt] = h > Para.CandRatioCap * hf ? Para.CandRatioCap : h / hf;
    ++cnt;
  }
  *n = cnt;
}

// Candidates and tracked slots pair up when each is the other's nearest
// within the match distance; a paired slot moves towards its candidate.
void RTSourceTracker::MatchCandidatesToSlots(const GroupingScratch& g, int n, const int* c, const float* r, int G) {
  const auto dist = [&](int s, int i) { return StWrapDist(SlotAz[s], static_cast<float>(c[i])); };
  NearestPairs(SlotActive, n, static_cast<float>(G), Para.GroupMatchDist, dist, g.slotCand, g.candSlot);
  for (int s = 0; s < kSlots; ++s) {
    if (!SlotActive[s]) continue;
    const int i = g.slotCand[s];
    if (i < 0 || g.candSlot[i] != s) continue;
    g.used[i] = 1;
    SlotAz[s] = (1.0f - Para.GroupAzAlpha) * SlotAz[s] + Para.GroupAzAlpha * static_cast<float>(c[i]);
    g.taken[s] = r[i];
  }
}

// Each slot's strength rises fast to the ratio of the candidate it took and
// falls slowly without one.
void RTSourceTracker::FollowSlotStrengths(const GroupingScratch& g) {
  for (int s = 0; s < kSlots; ++s) {
    const float t = g.taken[s];
    const float q = t > SlotStrength[s] ? Para.GroupRiseAlpha : Para.GroupFallAlpha;
    SlotStrength[s] = (1.0f - q) * SlotStrength[s] + q * t;
  }
}

// The levels the grouping mode compares new candidates with; mode 3 also
// tracks the range of the feature floor across the circle.
RTSourceTracker::GroupingLevels RTSourceTracker::TrackGroupingLevels(int G) {
  const float mode = Para.GroupMode;
  float maxP = 0.0f, maxH = 0.0f, meanF = 0.0f;
  if (mode == 1.0f || mode == 2.0f || mode == 3.0f) ARM_qvdMax_32f(AzPower, G, &maxP);
  if (mode == 2.0f || mode == 3.0f) {
    ARM_qvdMax_32f(AzPowerHigh, G, &maxH);
    ARM_qvdMean_32f(AzFeature, G, &meanF, ippAlgHintNone);
  }
  if (mode == 3.0f) {
    float fmx = 0.0f, fmn = 0.0f;
    ARM_qvdMax_32f(AzFeatureFloor, G, &fmx);
    ARM_qvdMin_32f(AzFeatureFloor, G, &fmn);
    const float s = fmx / fmn;
    if (BlockCount < kWarmUpBlocks && fmn > 0.0f) {
      FloorRange = qvd::MaxNum(FloorRange, s);
    } else if (s < FloorRangePrev) {
      if (s > FloorRange && fmn > 0.0f) {
        FloorRange = (1.0f - Para.FloorRiseAlpha) * FloorRange + Para.FloorRiseAlpha * s;
      } else if (s <= FloorRange) {
        FloorRange = (1.0f - Para.FloorFallAlpha) * FloorRange + Para.FloorFallAlpha * s;
      }
    }
    FloorRangePrev = s;
  }
  return {maxP, maxH, meanF};
}

// An unpaired candidate the grouping mode finds strong enough, far from every
// slot (and not refused by the lock test of a one-beam detector), opens the
// first free slot.
void RTSourceTracker::OpenNewSlots(const GroupingScratch& g, const GroupingLevels& lv, int n, const int* c,
                                   const float* r, const float* x, int peakBin, int G) {
  const float mode = Para.GroupMode;
  const float maxP = lv.maxPower, maxH = lv.maxHigh, meanF = lv.meanFeature;
  const bool lockTest = Para.DetectMode == 1.0f && NumBeams == 1;
  int b0 = 0;
  float pfMax = 0.0f, pfMin = 0.0f;
  if (lockTest) {
    b0 = RoundToInt(BeamAz[0]);
    if (b0 >= kGrid) b0 = 0;
    ARM_qvdMax_32f(AzPowerFloor, G, &pfMax);
    ARM_qvdMin_32f(AzPowerFloor, G, &pfMin);
  }
  for (int i = 0; i < n; ++i) {
    const int cc = c[i];
    bool refused = false;
    if (lockTest && std::fabs(BeamAz[0] - static_cast<float>(cc)) >= 1.0f) {
      refused = !(AzFeatureFloor[cc] < AzFeatureFloor[b0] || pfMax > 64.0f * pfMin ||
                  (10.0f * pfMin > pfMax && AzFeature[b0] < AzFeatureFloor[b0] + 1.0f) ||
                  (AzPowerFloor[cc] < 1.13f * AzPowerFloor[b0] && AzPowerHigh[cc] > AzPowerHigh[b0]));
    }
    bool eligible = false;
    const float P = AzPower[cc], Pf = AzPowerFloor[cc], Hh = AzPowerHigh[cc], F = AzFeature[cc];
    if (mode == 1.0f) {
      eligible = x[i] > Para.NewSlotMargin && P > Pf && P > Para.HighShareThr * maxP;
    } else if (mode == 2.0f) {
      eligible = P > Para.PowerRatioThr * Pf && (F > meanF + Para.NewSlotMargin || r[i] > Para.NewSlotMargin) &&
                 (Hh > Para.CountShareThr * maxH || P > Para.CountShareThr * maxP);
    } else if (mode == 3.0f) {
      if (NumMics >= 3) {
        const bool first = FloorRange > Para.FloorRangeGate ||
                           (Hh > Para.HighShareThr * maxH && P > Para.PowerRatioThr * Pf) ||
                           (P > Para.CountShareThr * maxP && F > meanF + Para.NewSlotMargin);
        eligible = first && (F > meanF + Para.NewSlotMargin || r[i] > Para.NewSlotMargin);
      } else {
        eligible = F > AzFeatureFloor[cc] + Para.FeatureMargin || r[i] > 128.0f;
      }
    } else {
      eligible = r[i] > Para.NewSlotMargin && peakBin > LowCutBin && P > Pf;
    }
    if (!eligible || refused || g.used[i]) continue;
    float best = static_cast<float>(G);
    for (int s = 0; s < kSlots; ++s) {
      if (!SlotActive[s]) continue;
      const float d = StWrapDist(SlotAz[s], static_cast<float>(cc));
      if (d < best) best = d;
    }
    if (!(best > Para.GroupNewDist)) continue;
    for (int s = 0; s < kSlots; ++s) {
      if (SlotActive[s]) continue;
      SlotActive[s] = 1;
      SlotAz[s] = static_cast<float>(cc);
      SlotStrength[s] = Para.GroupRiseAlpha * r[i] + (1.0f - Para.GroupRiseAlpha) * SlotStrength[s];
      break;
    }
  }
}

// A slot whose strength fell below the power-ratio threshold is freed.
void RTSourceTracker::DropWeakSlots() {
  for (int s = 0; s < kSlots; ++s) {
    if (SlotActive[s] && SlotStrength[s] < Para.PowerRatioThr) {
      SlotActive[s] = 0;
      SlotStrength[s] = 0.0f;
      SlotAz[s] = -1.0f;
    }
  }
}

void RTSourceTracker::AzimuthGrouping(int n, int* c, float* r, float* x, int peakBin, int G) {
  int* slotCand = reinterpret_cast<int*>(Scratch1);
  const GroupingScratch g{slotCand, slotCand + kSlots, slotCand + kSlots + kGrid, Scratch2};
  for (int s = 0; s < kSlots; ++s) {
    g.slotCand[s] = -1;
    g.taken[s] = 0.0f;
  }
  for (int i = 0; i < kGrid; ++i) {
    g.candSlot[i] = -1;
    g.used[i] = 0;
  }
  if (n >= 1) MatchCandidatesToSlots(g, n, c, r, G);
  FollowSlotStrengths(g);
  const GroupingLevels lv = TrackGroupingLevels(G);
  OpenNewSlots(g, lv, n, c, r, x, peakBin, G);
  DropWeakSlots();
}

namespace {

constexpr int kTopEl = RTSourceTrackerState::kElevations - 1;

// The values rise from the top point over the three below it.
bool RisesAwayFromTop(const float* v) {
  return v[kTopEl] < v[kTopEl - 1] && v[kTopEl - 1] < v[kTopEl - 2] && v[kTopEl - 2] < v[kTopEl - 3];
}

void CloseElSlot(int s, int* active, float* strength, float* el, float* az) {
  active[s] = 0;
  strength[s] = 0.0f;
  el[s] = -1.0f;
  az[s] = -1.0f;
}

}  // namespace

void RTSourceTracker::ElevationGrouping_v1(int peakBin) {
  const int es = ElPeakIdx, as = AzPeakIdx;
  const float V = Para.ElGroupingVersion;
  const float gmd = Para.GroupMatchDist;
  float taken[kSlots] = {};
  float y = 0.0f;
  if (V != 0.0f) {
    if (es == 0) {
      y = ElPower[1];
    } else if (es == kTopEl) {
      y = ElPower[kTopEl - 1];
    } else {
      y = qvd::MaxNum(ElPower[es - 1], ElPower[es + 1]);
    }
  }
  bool matched = false;
  if (BlockCount >= kWarmUpBlocks && ElFeature[es] > ElFeatureFloor[es] && ElPower[es] > y) {
    float best = static_cast<float>(kElevations);
    int bs = -1;
    for (int s = 0; s < kSlots; ++s) {
      if (!ElSlotActive[s]) continue;
      const float d = std::fabs(static_cast<float>(es) - ElSlotEl[s]);
      if (d < best) {
        best = d;
        bs = s;
      }
    }
    if (bs >= 0 && best < 1.0f && StWrapDist(static_cast<float>(as), ElSlotAz[bs]) < gmd) {
      matched = true;
      taken[bs] = ElFeature[es] - ElFeatureFloor[es];
      ElSlotEl[bs] = (1.0f - Para.GroupAzAlpha) * ElSlotEl[bs] + Para.GroupAzAlpha * static_cast<float>(es);
      ElSlotAz[bs] = (1.0f - Para.GroupAzAlpha) * ElSlotAz[bs] + Para.GroupAzAlpha * static_cast<float>(as);
    }
  }
  const float gf = Para.GroupFallAlpha;
  for (int s = 0; s < kSlots; ++s) ElSlotStrength[s] = (1.0f - gf) * ElSlotStrength[s] + gf * taken[s];
  float e2v = 0.0f;
  int e2 = 0;
  ARM_qvdMaxIndx_32f(ElPower, kElevations, &e2v, &e2);
  const int k = e2 > es ? e2 - es : es - e2;
  bool flag;
  if (V == 0.0f) {
    flag = peakBin > LowCutBin && ElPower[es] > Para.ElGroupHold * ElPowerFloor[es] &&
           AzPower[as] < Para.ElGroupScale * AzPowerFloor[as] &&
           (AzPowerHigh[as] < Para.ElGroupScale * AzPowerHighFloor[as] ||
            ElPower[es] > Para.ElGroupScale * ElPowerFloor[es]);
  } else {
    flag = as == AzHighPeakIdx;
  }
  if (es == 0) flag = flag && RisesAwayFromTop(ElPower) && RisesAwayFromTop(ElFeature);
  bool open = !matched && flag && k <= 1 && BlockCount >= kWarmUpBlocks &&
              ElFeature[es] > ElFeatureFloor[es] + Para.ElGroupFeatureThr;
  if (open && V == 0.0f) {
    for (int s = 0; s < kSlots; ++s) {
      if (ElSlotActive[s] && !(std::fabs(ElSlotEl[s] - static_cast<float>(es)) > 1.0f)) open = false;
    }
  }
  if (open) {
    for (int s = 0; s < kSlots; ++s) {
      if (ElSlotActive[s]) continue;
      ElSlotActive[s] = 1;
      ElSlotStrength[s] = (1.0f - gf) * ElSlotStrength[s] + gf * (ElFeature[es] - ElFeatureFloor[es]);
      ElSlotEl[s] = static_cast<float>(es);
      ElSlotAz[s] = static_cast<float>(as);
      break;
    }
  }
  for (int s = 0; s < kSlots; ++s) {
    if (ElSlotActive[s] && ElSlotStrength[s] < gf) {
      CloseElSlot(s, ElSlotActive, ElSlotStrength, ElSlotEl, ElSlotAz);
    }
    if (!ElSlotActive[s]) continue;
    for (int t = s + 1; t < kSlots; ++t) {
      if (!ElSlotActive[t] || !ElSlotActive[s]) continue;
      if (std::fabs(ElSlotAz[s] - ElSlotAz[t]) < gmd) {
        const int w = ElSlotStrength[s] < ElSlotStrength[t] ? s : t;
        CloseElSlot(w, ElSlotActive, ElSlotStrength, ElSlotEl, ElSlotAz);
      }
    }
  }
}

void RTSourceTracker::ElevationGrouping_v2() {
  const int as = AzPeakIdx;
  const float gmd = Para.GroupMatchDist;
  // At most one candidate per slot.
  float taken[kSlots] = {};
  int ce[kSlots];
  float cx[kSlots];
  int used[kSlots] = {};
  int n = 0;
  if (BlockCount >= kWarmUpBlocks) {
    for (int e = 0; e < kElevations && n < kSlots; ++e) {
      const int em = e == 0 ? kTopEl : e - 1;
      const int ep = e == kTopEl ? 0 : e + 1;
      if (ElPower[e] > ElPower[em] && ElPower[e] > ElPower[ep] && ElFeature[e] > ElFeature[em] &&
          ElFeature[e] > ElFeature[ep] && ElFeature[e] > ElFeatureFloor[e]) {
        ce[n] = e;
        cx[n] = ElFeature[e] - ElFeatureFloor[e];
        ++n;
      }
    }
  }
  int slotCand[kSlots], candSlot[kSlots];
  for (int s = 0; s < kSlots; ++s) slotCand[s] = candSlot[s] = -1;
  const auto dist = [&](int s, int j) { return std::fabs(ElSlotEl[s] - static_cast<float>(ce[j])); };
  NearestPairs(ElSlotActive, n, static_cast<float>(kElevations), gmd, dist, slotCand, candSlot);
  for (int s = 0; s < kSlots; ++s) {
    const int j = slotCand[s];
    if (j < 0 || candSlot[j] != s) continue;
    if (std::fabs(ElSlotEl[s] - static_cast<float>(ce[j])) < 1.0f &&
        StWrapDist(static_cast<float>(as), ElSlotAz[s]) < gmd) {
      used[j] = 1;
      ElSlotEl[s] = (1.0f - Para.GroupAzAlpha) * ElSlotEl[s] + Para.GroupAzAlpha * static_cast<float>(ce[j]);
      ElSlotAz[s] = (1.0f - Para.GroupAzAlpha) * ElSlotAz[s] + Para.GroupAzAlpha * static_cast<float>(as);
      taken[s] = cx[j];
    }
  }
  const float gf = Para.GroupFallAlpha;
  for (int s = 0; s < kSlots; ++s) ElSlotStrength[s] = (1.0f - gf) * ElSlotStrength[s] + gf * taken[s];
  for (int j = 0; j < n; ++j) {
    if (used[j] || !(cx[j] > Para.ElGroupFeatureThr) || as != AzHighPeakIdx) continue;
    bool far = true;
    for (int s = 0; s < kSlots; ++s) {
      if (ElSlotActive[s] && !(StWrapDist(static_cast<float>(as), ElSlotAz[s]) > gmd)) far = false;
    }
    if (!far) continue;
    for (int s = 0; s < kSlots; ++s) {
      if (ElSlotActive[s]) continue;
      ElSlotActive[s] = 1;
      ElSlotStrength[s] = (1.0f - gf) * ElSlotStrength[s] + gf * cx[j];
      ElSlotEl[s] = static_cast<float>(ce[j]);
      ElSlotAz[s] = static_cast<float>(as);
      break;
    }
  }
  for (int s = 0; s < kSlots; ++s) {
    if (ElSlotActive[s] && ElSlotStrength[s] < gf) CloseElSlot(s, ElSlotActive, ElSlotStrength, ElSlotEl, ElSlotAz);
  }
}
