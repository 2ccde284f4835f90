// Multi-beam update of methods 3 and 5: two to eight beams on the slots.
#include <cmath>

#include "QvdIppFill.h"
#include "QvdIppStats.h"
#include "RTSourceTracker.h"
#include "ScalarHelpers.h"
#include "SmoothTables.h"

namespace {

int GridIndex(float az) {
  int m = RoundToInt(az);
  if (m >= 36) m = 0;
  if (m < 0) m = 0;
  return m;
}

int IntDist(int x, int y) {
  int d = x > y ? x - y : y - x;
  return d > 18 ? 36 - d : d;
}

}  // namespace

void RTSourceTracker::MultiBeamUpdt(int G) {
  const int B = NumBeams;
  if (B < 1) return;
  const float gmd = Para.GroupMatchDist;
  const float fG = static_cast<float>(G);
  float* U = Scratch0;               // 8 slot-used flags
  float* Mv = Scratch0 + 8;          // B beam-moved flags
  float* A = Scratch0 + B + 8;       // 8 nearest beam per slot
  float* S = Scratch0 + B + 16;      // B slot per beam
  float* D = Scratch0 + 2 * B + 16;  // 8 distance of each slot to its beam
  ARM_qvdZero_32f(Scratch0, B + 8);
  ARM_qvdSet_32f(-1.0f, Scratch0 + B + 8, B + 8);

  const int as = Para.AzimuthStart, ae = Para.AzimuthEnd;
  const float o = Is3D ? 180.0f : 90.0f;
  const float lo = (static_cast<float>(as) + o) * 0.1f;
  const float hi = (static_cast<float>(ae) + o) * 0.1f;
  auto inRegion = [&](float x) {
    if (as == ae) return true;
    if (ae > as) return lo <= x && x <= hi;
    return x >= lo || x <= hi;
  };
  auto moveTo = [&](int i, int k) {
    BeamAz[i] = AzimuthUpdt(BeamAz[i], SlotAz[k]);
    Mv[i] = 1.0f;
    U[k] = 1.0f;
  };
  auto inSector = [&](int i, float x) {
    const float m = Para.SectorMargin;
    if (i >= 1) return RegionEdge[i - 1] - m < x && x < RegionEdge[i] + m;
    return x > RegionEdge[B - 1] - m || x < RegionEdge[0] + m;
  };
  const bool opt = MultiBeamOpt != 0;
  const float dm = Para.DetectMode;

  // 1, 2: candidate slot per beam.
  for (int i = 0; i < B; ++i) {
    float best = fG;
    int bk = -1;
    for (int k = 0; k < 8; ++k) {
      if (!SlotActive[k]) continue;
      if (!opt && !inSector(i, SlotAz[k])) continue;
      const float d = StWrapDist(BeamAz[i], SlotAz[k]);
      if (d < best) {
        best = d;
        bk = k;
      }
    }
    if (bk >= 0 && inRegion(SlotAz[bk])) S[i] = static_cast<float>(bk);
  }
  // 3: nearest beam per slot.
  for (int k = 0; k < 8; ++k) {
    D[k] = fG;
    if (!SlotActive[k]) continue;
    float best = fG;
    int bj = -1;
    for (int j = 0; j < B; ++j) {
      const float d = StWrapDist(BeamAz[j], SlotAz[k]);
      if (d < best) {
        best = d;
        bj = j;
      }
    }
    A[k] = static_cast<float>(bj);
    D[k] = best;
  }
  auto othersFar = [&](int i, int k) {
    for (int j = 0; j < B; ++j) {
      if (j != i && !(StWrapDist(BeamAz[j], SlotAz[k]) > gmd)) return false;
    }
    return true;
  };
  // 4: follow.
  for (int i = 0; i < B; ++i) {
    const int k = static_cast<int>(S[i]);
    if (k < 0) continue;
    const float d = StWrapDist(BeamAz[i], SlotAz[k]);
    const bool mine = static_cast<int>(A[k]) == i;
    bool go;
    if (opt && dm != 0.0f) {
      go = d < Para.UpdateDist && mine;
    } else if (opt) {
      go = mine && (d < gmd || SlotStrength[k] > Para.NewSlotMargin);
    } else {
      go = mine && othersFar(i, k);
    }
    if (go) {
      moveTo(i, k);
      IdleBlocks[i] = 0;
    }
  }
  if (!opt || dm == 0.0f) {
    // 5: free slots.
    float strongest = 0.0f;
    for (int k = 0; k < 8; ++k) strongest = strongest > SlotStrength[k] ? strongest : SlotStrength[k];
    for (int i = 0; i < B; ++i) {
      if (Mv[i] != 0.0f) continue;
      int bk = -1;
      bool take = true;
      if (opt) {
        float best = 0.0f;
        for (int k = 0; k < 8; ++k) {
          if (SlotActive[k] && U[k] == 0.0f && SlotStrength[k] > best) {
            best = SlotStrength[k];
            bk = k;
          }
        }
        take = bk >= 0 && SlotStrength[bk] > Para.NewSlotMargin;
        if (take && Para.StrictDetect != 0.0f) {
          take = IdleBlocks[i] > HoldBlocks && SlotStrength[bk] > Para.StrengthShare * strongest;
        }
      } else {
        for (int k = 0; k < 8; ++k) {
          if (SlotActive[k] && U[k] == 0.0f && inSector(i, SlotAz[k])) bk = k;
        }
      }
      if (bk >= 0 && !inRegion(SlotAz[bk])) bk = -1;
      if (take && bk >= 0 && othersFar(i, bk)) moveTo(i, bk);
    }
  } else {
    // 6: free slots in detector mode.
    float* idle = Scratch1;
    for (int i = 0; i < B; ++i) idle[i] = static_cast<float>(IdleBlocks[i]);
    float maxIdle = 0.0f;
    int idleBeam = 0;
    ARM_qvdMaxIndx_32f(idle, B, &maxIdle, &idleBeam);
    int order[8];
    for (int k = 0; k < 8; ++k) Scratch1[k] = SlotStrength[k];
    StSort(Scratch1, order, 8, 0);
    for (int n = 0; n < 8; ++n) {
      const int k = order[n];
      if (!SlotActive[k] || U[k] != 0.0f) continue;
      int s = RoundToInt(A[k]);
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
      if (hb >= 0 && hd < gmd && hd < D[k] && AzPowerHigh[c] > Para.PowerRatioThr * AzPowerHighFloor[c]) {
        s = hb;
      } else if (maxIdle > static_cast<float>(HoldBlocks)) {
        s = idleBeam;
      } else if (s >= 0 && Mv[s] != 0.0f && D[k] > Para.UpdateDist && c == AzPeakIdx) {
        s = idleBeam;
      }
      if (!inRegion(SlotAz[k]) || s < 0 || s >= B || IdleBlocks[s] < 1) continue;
      moveTo(s, k);
    }
  }
  if (opt) {
    // 7: separation, idle counters, history.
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
    for (int i = 0; i < B; ++i) {
      if (IdleBlocks[i] < 0x7FFFFFFF) ++IdleBlocks[i];
      if (Mv[i] != 0.0f) IdleBlocks[i] = 0;
    }
    if (++BeamHistPos >= 15) {
      BeamHistPos = 0;
      ShiftHistory();
    }
  }
  // 8: state.
  const float slow = Para.AzSmoothSlow;
  for (int i = 0; i < B; ++i) {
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
  // 9: elevation.
  if (Method == 3) {
    for (int i = 0; i < B; ++i) {
      float best = fG;
      int be = -1;
      for (int e = 0; e < 8; ++e) {
        if (!ElSlotActive[e]) continue;
        const float d = StWrapDist(ElSlotAz[e], BeamAz[i]);
        if (d < gmd && d < best) {
          best = d;
          be = e;
        }
      }
      if (be < 0) continue;
      bool backed = false;
      for (int m = 0; m < 8; ++m) {
        if (SlotActive[m] && StWrapDist(ElSlotAz[be], SlotAz[m]) < gmd) backed = true;
      }
      if (backed) BeamEl[i] = Para.AzSmoothFast * ElSlotEl[be] + (1.0f - Para.AzSmoothFast) * BeamEl[i];
    }
  }
  // 10: interference.
  for (int i = 0; i < B; ++i) Interference(i, G, true);
  // 11: read-outs.
  float Pmax = 0.0f;
  int p = 0;
  ARM_qvdMaxIndx_32f(AzPower, G, &Pmax, &p);
  float C = 0.0f;
  for (int i = 0; i < B; ++i) {
    const int r = GridIndex(BeamAz[i]);
    const float bp = AzPower[r];
    const float q = bp > BeamPower[i] ? Para.BeamPowerRise : Para.BeamPowerFall;
    BeamPower[i] = q * bp + (1.0f - q) * BeamPower[i];
    const float target = (1.0f - Smf(static_cast<float>(IntDist(r, p)) - 9.0f)) * Pmax;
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
