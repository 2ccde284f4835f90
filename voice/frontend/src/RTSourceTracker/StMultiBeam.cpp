// Multi-beam update of methods 3 and 5: two to eight beams on the slots.
#include <climits>
#include <cmath>

#include "QvdIppFill.h"
#include "QvdIppStats.h"
#include "RTSourceTracker.h"
#include "ScalarHelpers.h"
#include "SmoothTables.h"

namespace {

// Grid positions on the azimuth circle of the multi-beam update.
constexpr int kGrid = RTSourceTrackerState::kGrid;
constexpr int kHalfGrid = RTSourceTrackerState::kHalfGrid;
// Grid points from the power peak at which a beam's credit target is half:
// 9 on every grid, the 36-point one's quarter (not a quarter of the grid in
// use, which would change the 19-point grid's beams).
constexpr float kCreditHalfDist = 9.0f;
static_assert(kGrid / 4 == 9, "the credit distance is the full grid's quarter");

int GridIndex(float az) {
  int m = RoundToInt(az);
  if (m >= kGrid) m = 0;
  if (m < 0) m = 0;
  return m;
}

int IntDist(int x, int y) {
  int d = x > y ? x - y : y - x;
  return d > kHalfGrid ? kGrid - d : d;
}

}  // namespace

// Inside the configured azimuth region (the whole circle when start equals
// end; the region may wrap past zero).
bool RTSourceTracker::InSearchRegion(float x) const {
  const int as = Para.AzimuthStart, ae = Para.AzimuthEnd;
  const float o = Is3D ? 180.0f : 90.0f;
  const float lo = (static_cast<float>(as) + o) * 0.1f;
  const float hi = (static_cast<float>(ae) + o) * 0.1f;
  if (as == ae) return true;
  if (ae > as) return lo <= x && x <= hi;
  return x >= lo || x <= hi;
}

// Inside beam i's sector between its region edges, widened by the margin;
// beam 0's sector wraps past zero.
bool RTSourceTracker::InBeamSector(int i, float x) const {
  const float m = Para.SectorMargin;
  if (i >= 1) return RegionEdge[i - 1] - m < x && x < RegionEdge[i] + m;
  return x > RegionEdge[NumBeams - 1] - m || x < RegionEdge[0] + m;
}

// No beam but i is within the group distance of slot k.
bool RTSourceTracker::OthersFar(int i, int k) const {
  const float gmd = Para.GroupMatchDist;
  for (int j = 0; j < NumBeams; ++j) {
    if (j != i && !(StWrapDist(BeamAz[j], SlotAz[k]) > gmd)) return false;
  }
  return true;
}

void RTSourceTracker::MoveBeamToSlot(const MultiBeamScratch& s, int i, int k) {
  BeamAz[i] = AzimuthUpdt(BeamAz[i], SlotAz[k]);
  s.beamMoved[i] = 1.0f;
  s.slotUsed[k] = 1.0f;
}

// The nearest active slot of each beam (within its sector unless beams move
// freely), kept when it lies in the search region.
void RTSourceTracker::PickCandidateSlots(const MultiBeamScratch& s, int G) {
  const float fG = static_cast<float>(G);
  const bool opt = MultiBeamOpt != 0;
  for (int i = 0; i < NumBeams; ++i) {
    float best = fG;
    int bk = -1;
    for (int k = 0; k < kSlots; ++k) {
      if (!SlotActive[k]) continue;
      if (!opt && !InBeamSector(i, SlotAz[k])) continue;
      const float d = StWrapDist(BeamAz[i], SlotAz[k]);
      if (d < best) {
        best = d;
        bk = k;
      }
    }
    if (bk >= 0 && InSearchRegion(SlotAz[bk])) s.slotOfBeam[i] = static_cast<float>(bk);
  }
}

// The nearest beam of each active slot and its distance.
void RTSourceTracker::FindNearestBeams(const MultiBeamScratch& s, int G) {
  const float fG = static_cast<float>(G);
  for (int k = 0; k < kSlots; ++k) {
    s.slotDist[k] = fG;
    if (!SlotActive[k]) continue;
    float best = fG;
    int bj = -1;
    for (int j = 0; j < NumBeams; ++j) {
      const float d = StWrapDist(BeamAz[j], SlotAz[k]);
      if (d < best) {
        best = d;
        bj = j;
      }
    }
    s.nearestBeam[k] = static_cast<float>(bj);
    s.slotDist[k] = best;
  }
}

// A beam follows its candidate slot when the slot is nearest to it and the
// mode's condition holds.
void RTSourceTracker::FollowCandidateSlots(const MultiBeamScratch& s) {
  const float gmd = Para.GroupMatchDist;
  const bool opt = MultiBeamOpt != 0;
  const float dm = Para.DetectMode;
  for (int i = 0; i < NumBeams; ++i) {
    const int k = static_cast<int>(s.slotOfBeam[i]);
    if (k < 0) continue;
    const float d = StWrapDist(BeamAz[i], SlotAz[k]);
    const bool mine = static_cast<int>(s.nearestBeam[k]) == i;
    bool go;
    if (opt && dm != 0.0f) {
      go = d < Para.UpdateDist && mine;
    } else if (opt) {
      go = mine && (d < gmd || SlotStrength[k] > Para.NewSlotMargin);
    } else {
      go = mine && OthersFar(i, k);
    }
    if (go) {
      MoveBeamToSlot(s, i, k);
      IdleBlocks[i] = 0;
    }
  }
}

// Beams that did not move take an unused slot: the strongest one when beams
// move freely, else the last one in their sector.
void RTSourceTracker::ClaimFreeSlots(const MultiBeamScratch& s) {
  const bool opt = MultiBeamOpt != 0;
  float strongest = 0.0f;
  for (int k = 0; k < kSlots; ++k) strongest = strongest > SlotStrength[k] ? strongest : SlotStrength[k];
  for (int i = 0; i < NumBeams; ++i) {
    if (s.beamMoved[i] != 0.0f) continue;
    int bk = -1;
    bool take = true;
    if (opt) {
      float best = 0.0f;
      for (int k = 0; k < kSlots; ++k) {
        if (SlotActive[k] && s.slotUsed[k] == 0.0f && SlotStrength[k] > best) {
          best = SlotStrength[k];
          bk = k;
        }
      }
      take = bk >= 0 && SlotStrength[bk] > Para.NewSlotMargin;
      if (take && Para.StrictDetect != 0.0f) {
        take = IdleBlocks[i] > HoldBlocks && SlotStrength[bk] > Para.StrengthShare * strongest;
      }
    } else {
      for (int k = 0; k < kSlots; ++k) {
        if (SlotActive[k] && s.slotUsed[k] == 0.0f && InBeamSector(i, SlotAz[k])) bk = k;
      }
    }
    if (bk >= 0 && !InSearchRegion(SlotAz[bk])) bk = -1;
    if (take && bk >= 0 && OthersFar(i, bk)) MoveBeamToSlot(s, i, bk);
  }
}

// Detector mode: unused slots, strongest first, go to the beam whose history
// they match, else to the longest idle beam.
void RTSourceTracker::ClaimFreeSlotsDetector(const MultiBeamScratch& s, int G) {
  const int B = NumBeams;
  const float gmd = Para.GroupMatchDist;
  const float fG = static_cast<float>(G);
  float* idle = Scratch1;
  for (int i = 0; i < B; ++i) idle[i] = static_cast<float>(IdleBlocks[i]);
  float maxIdle = 0.0f;
  int idleBeam = 0;
  ARM_qvdMaxIndx_32f(idle, B, &maxIdle, &idleBeam);
  int order[kSlots];
  for (int k = 0; k < kSlots; ++k) Scratch1[k] = SlotStrength[k];
  StSort(Scratch1, order, kSlots, 0);
  for (int n = 0; n < kSlots; ++n) {
    const int k = order[n];
    if (!SlotActive[k] || s.slotUsed[k] != 0.0f) continue;
    int b = RoundToInt(s.nearestBeam[k]);
    const int c = GridIndex(SlotAz[k]);
    float hd = fG;
    int hb = -1;
    for (int j = 0; j < B; ++j) {
      const float d = StWrapDist(BeamHist[j][0], SlotAz[k]);
      if (d < hd) {
        hd = d;
        hb = j;
      }
    }
    if (hb >= 0 && hd < gmd && hd < s.slotDist[k] && AzPowerHigh[c] > Para.PowerRatioThr * AzPowerHighFloor[c]) {
      b = hb;
    } else if (maxIdle > static_cast<float>(HoldBlocks)) {
      b = idleBeam;
    } else if (b >= 0 && s.beamMoved[b] != 0.0f && s.slotDist[k] > Para.UpdateDist && c == AzPeakIdx) {
      b = idleBeam;
    }
    if (!InSearchRegion(SlotAz[k]) || b < 0 || b >= B || IdleBlocks[b] < 1) continue;
    MoveBeamToSlot(s, b, k);
  }
}

// Two beams closer than the group distance: the more idle one returns to its
// oldest history position when that is clear of the others.
void RTSourceTracker::SeparateCloseBeams(int G) {
  const int B = NumBeams;
  const float gmd = Para.GroupMatchDist;
  const float fG = static_cast<float>(G);
  for (int i = 0; i < B; ++i) {
    for (int j = i + 1; j < B; ++j) {
      if (!(StWrapDist(BeamAz[i], BeamAz[j]) < gmd)) continue;
      int r;
      if (IdleBlocks[i] == 0) {
        r = i;
      } else if (IdleBlocks[j] == 0) {
        r = j;
      } else if (IdleBlocks[i] > IdleBlocks[j]) {
        r = i;
      } else {
        r = j;
      }
      float best = fG;
      for (int m = 0; m < B; ++m) {
        if (m == r) continue;
        const float d = StWrapDist(BeamAz[m], BeamHist[r][0]);
        if (d < best) best = d;
      }
      if (best > gmd) BeamAz[r] = BeamHist[r][0];
    }
  }
}

void RTSourceTracker::AdvanceIdleAndHistory(const MultiBeamScratch& s) {
  for (int i = 0; i < NumBeams; ++i) {
    if (IdleBlocks[i] < INT_MAX) ++IdleBlocks[i];
    if (s.beamMoved[i] != 0.0f) IdleBlocks[i] = 0;
  }
  if (++BeamHistPos >= kHistoryStride) {
    BeamHistPos = 0;
    ShiftHistory();
  }
}

// A beam that jumped from its reference restarts it (state 2); a settled one
// smooths the reference towards itself outside chirps.
void RTSourceTracker::UpdateBeamState(int i) {
  const float gmd = Para.GroupMatchDist;
  const float slow = Para.AzSmoothSlow;
  const float dA = StWrapDist(BeamAz[i], BeamAzRef[i]);
  const float dE = std::fabs(BeamEl[i] - BeamElRef[i]);
  if (dA > gmd || dE > gmd) {
    BeamAzRef[i] = BeamAz[i];
    BeamElRef[i] = BeamEl[i];
    BeamState[i] = 2;
  } else if (!ChirpFlag) {
    BeamState[i] = 0;
    BeamAzRef[i] = (1.0f - slow) * BeamAzRef[i] + slow * BeamAz[i];
    BeamElRef[i] = (1.0f - slow) * BeamElRef[i] + slow * BeamEl[i];
  }
}

// Each beam's elevation follows the nearest elevation slot that an active
// azimuth slot backs.
void RTSourceTracker::FollowElevationSlots(int G) {
  const float gmd = Para.GroupMatchDist;
  const float fG = static_cast<float>(G);
  for (int i = 0; i < NumBeams; ++i) {
    float best = fG;
    int be = -1;
    for (int e = 0; e < kSlots; ++e) {
      if (!ElSlotActive[e]) continue;
      const float d = StWrapDist(ElSlotAz[e], BeamAz[i]);
      if (d < gmd && d < best) {
        best = d;
        be = e;
      }
    }
    if (be < 0) continue;
    bool backed = false;
    for (int m = 0; m < kSlots; ++m) {
      if (SlotActive[m] && StWrapDist(ElSlotAz[be], SlotAz[m]) < gmd) backed = true;
    }
    if (backed) BeamEl[i] = Para.AzSmoothFast * ElSlotEl[be] + (1.0f - Para.AzSmoothFast) * BeamEl[i];
  }
}

// Per-beam power, peak credit, trust and measure read-outs.
void RTSourceTracker::UpdateBeamReadouts(int G) {
  const int B = NumBeams;
  float Pmax = 0.0f;
  int p = 0;
  ARM_qvdMaxIndx_32f(AzPower, G, &Pmax, &p);
  float C = 0.0f;
  for (int i = 0; i < B; ++i) {
    const int r = GridIndex(BeamAz[i]);
    const float bp = AzPower[r];
    const float q = bp > BeamPower[i] ? Para.BeamPowerRise : Para.BeamPowerFall;
    BeamPower[i] = q * bp + (1.0f - q) * BeamPower[i];
    const float target = (1.0f - Smf(static_cast<float>(IntDist(r, p)) - kCreditHalfDist)) * Pmax;
    const float cr = Para.FloorResetHold2ch;
    BeamPeakCredit[i] = cr * target + (1.0f - cr) * BeamPeakCredit[i];
  }
  for (int i = 0; i < B; ++i) C = C > BeamPeakCredit[i] ? C : BeamPeakCredit[i];
  for (int i = 0; i < B; ++i) {
    const int r = GridIndex(BeamAz[i]);
    const float share = C != 0.0f ? BeamPeakCredit[i] / C : 0.0f;
    const int dF = IntDist(r, AzFloorPeakIdx), dP = IntDist(r, AzPeakIdx), dH = IntDist(r, AzHighPeakIdx);
    if (dF <= 1 && dP >= 2 && dH > 1) {
      BeamTrust[i] = 0.0f;
    } else {
      BeamTrust[i] = Para.FloorResetRatio2ch + (1.0f - Para.FloorResetRatio2ch) * BeamTrust[i];
    }
    const float ex = AzFeature[r] - AzFeatureFloor[r];
    BeamMeasure[i] = BeamTrust[i] * share * (ex > 0.0f ? ex : 0.0f);
  }
}

void RTSourceTracker::MultiBeamUpdt(int G) {
  const int B = NumBeams;
  if (B < 1) return;
  // Scratch0 holds kSlots used flags, B moved flags, kSlots nearest beams,
  // B candidate slots and kSlots distances, in that order; flags start at
  // zero, beam and slot indices at -1.
  MultiBeamScratch s;
  s.slotUsed = Scratch0;
  s.beamMoved = s.slotUsed + kSlots;
  s.nearestBeam = s.beamMoved + B;
  s.slotOfBeam = s.nearestBeam + kSlots;
  s.slotDist = s.slotOfBeam + B;
  ARM_qvdZero_32f(s.slotUsed, kSlots + B);
  ARM_qvdSet_32f(-1.0f, s.nearestBeam, kSlots + B);

  const bool opt = MultiBeamOpt != 0;
  PickCandidateSlots(s, G);
  FindNearestBeams(s, G);
  FollowCandidateSlots(s);
  if (!opt || Para.DetectMode == 0.0f) {
    ClaimFreeSlots(s);
  } else {
    ClaimFreeSlotsDetector(s, G);
  }
  if (opt) {
    SeparateCloseBeams(G);
    AdvanceIdleAndHistory(s);
  }
  for (int i = 0; i < B; ++i) UpdateBeamState(i);
  if (Method == 3) FollowElevationSlots(G);
  for (int i = 0; i < B; ++i) Interference(i, G, true);
  UpdateBeamReadouts(G);
}
