// Detectors: is a candidate direction a new talker rather than noise, a
// reflection or a loudspeaker?
#include <cmath>

#include "QvdIppStats.h"
#include "RTSourceTracker.h"

// The members are pointers into the live state, not copies. The detectors unpack them by position
// and all share one type, so a changed member order would still compile and silently swap
// statistics.
RTSourceTracker::DetectorView RTSourceTracker::Detectors() const {
  return {AzFeature, AzFeatureFloor, AzPower, AzPowerFloor, AzPowerHigh, AzPowerHighFloor};
}

// Weighs candidate c against reference direction m. A asks for feature or high-band evidence and L
// for power; with StrictDetect at 1, J and K can still veto. Levels are compared as products,
// never quotients, so a zero floor causes no division.
int RTSourceTracker::UpdtDetectMch(int c, int m, float mean, float maxC) {
  const auto [F, Ff, P, Pf, C, Cf] = Detectors();
  const float R = FloorRange;
  const float dm = Para.DetectMode;
  const bool a1 = F[c] > F[m] + 43.7f || (C[c] > 256.0f * Cf[c] && P[c] > 30.0f * Pf[c]);
  // On the half plane a nonzero DetectMode turns g off, and with it a2 and a4, the two tests that
  // rest on high-band dominance.
  const bool g = dm == 0.0f || Is3D != 0;
  const bool a2 = g && C[c] > 115.0f * C[m] && P[c] > 5.0f * P[m] && C[c] < 512.0f * C[m];
  const bool a3 = R > Para.FloorRangeGate && F[c] > F[m] && P[c] < P[m] && Ff[c] < mean;
  const bool a4 = g && C[c] > Para.HighShareThr * maxC && C[c] > 217.0f * Cf[c] && P[c] > 2.4f * P[m] && F[c] > F[m];
  const bool D = Ff[c] < Ff[m] + 6.0f || Is3D != 0 || (dm != 0.0f && P[m] > 2.0f * Pf[m] && C[m] > 3.0f * Cf[m]);
  const bool E = F[c] > F[m] + 25.6f;
  bool A;
  // These routes accept in each DetectMode; a bare feature lead is only the fallback below. With
  // F[m] = 10 and F[c] = 40 the lead of 30 passes E, but counts on the half plane only if
  // DetectMode is not 1.
  if (a4 || F[c] > Ff[c] + Para.FeatureMargin || (a3 && Is3D) ||
      (dm != 0.0f && Ff[m] > mean + 17.0f && C[c] > 9.0f * Cf[c])) {
    A = true;
  } else if (E) {
    A = dm != 1.0f || Is3D != 0;
  } else {
    A = false;
  }
  const bool J = std::abs(c - AzFloorPeakIdx) > 1 || Ff[c] < 1.9f * mean || a1 ||
                 (dm != 0.0f && P[c] < 1.6f * Pf[c] && Pf[c] < Cf[c] && C[m] > Cf[m]);
  bool K;
  // A high band at least 512 times that of m, or a floor at least 2.3 above it, needs further
  // proof. In the first case a2 is false by its own upper bound, so only E with D can pass.
  if (C[c] >= 512.0f * C[m] || Ff[c] >= Ff[m] + 2.3f) {
    K = a2 || (E && D);
  } else {
    K = true;
  }
  // Bites only on the half plane with DetectMode 1; otherwise the last two terms make it true.
  const bool L = P[c] > P[m] || (C[c] < C[m] && R > 2.6f) || C[c] > 512.0f * C[m] || dm != 1.0f || Is3D != 0;
  if (Para.StrictDetect == 1.0f) return (A && J && K && L) ? 1 : 0;
  return (A && L) ? 1 : 0;
}

// Half-plane test on each direction's excess over its own floor. A and K are required in both
// modes, D and E only when StrictDetect is 1. Both indices must lie below kLineGrid.
int RTSourceTracker::UpdtDetect2ch_v2(int c, int m) {
  const auto [F, Ff, P, Pf, C, Cf] = Detectors();
  const float PS = PeakSmooth, PF = PeakFloor;
  const float ec = F[c] - Ff[c], em = F[m] - Ff[m];
  float mPf = 0.0f;
  ARM_qvdMean_32f(Pf, kLineGrid, &mPf, ippAlgHintNone);
  const float fm = Para.FeatureMargin;
  // A reference below its own floor lowers the bar: with a margin of 10 and em = -4, ec must
  // exceed 6, though still CandExcessThr and em too. Power and high band both above 255 floors
  // bypass the feature test.
  const bool A = (ec > fm + (em < 0.0f ? em : 0.0f) && F[c] > Ff[c] + Para.CandExcessThr && ec > em) ||
                 (P[c] > 255.0f * Pf[c] && C[c] > 255.0f * Cf[c]);
  const bool B = ec > 1.5f * fm && Ff[c] > Ff[m] - 1.0f && P[c] > 2.0f * Pf[c] && P[c] > 1.5f * P[m] &&
                 C[c] > 16.0f * Cf[c];
  // The quieter a direction usually is against the mean floor, the less it must show: below 0.12
  // of the mean, half the high band of m is enough; up to 0.4, it needs 1.5 times that and 6.9
  // floors.
  const bool C1 = (Pf[c] < 0.12f * mPf && C[c] > 0.5f * C[m]) ||
                  (Pf[c] < 0.4f * mPf && P[c] > 0.15f * P[m] && C[c] > 1.5f * C[m] && C[c] > 6.9f * Cf[c]);
  const bool C2 = P[c] > 6.0f * Pf[c] &&
                  (PS > 63.0f * PF || P[c] > 25.0f * P[m] ||
                   (Pf[c] < 2.0f * mPf && C[c] > 35.6f * Cf[c] && (Pf[c] > 0.5f * mPf || Ff[c] > Ff[m])));
  const bool C3 = PS > 35.0f * PF && P[c] > 6.0f * P[m];
  const bool K = B || C1 || C2 || C3;
  if (Para.StrictDetect != 1.0f) return (A && K) ? 1 : 0;
  const bool D = (PS > 30.0f * PF && C[c] > 127.0f * Cf[c]) || Ff[c] < Ff[m] + 10.0f ||
                 (C[c] > 19.3f * Cf[c] && P[c] > 3.6f * Pf[c] && C[c] > 15.3f * C[m] && PS > 5.0f * PF);
  const bool E = (Ff[c] > Ff[m] - 50.0f && (F[m] > Ff[m] - 10.0f || (AzFloorPeakIdx == m && PS > 35.0f * PF))) ||
                 (P[c] > 42.0f * Pf[c] && C[c] > 51.8f * Cf[c]);
  return (A && K && D && E) ? 1 : 0;
}

// The oldest entry of a beam's history drops out, the beam's azimuth enters.
void RTSourceTracker::ShiftHistoryRow(int beam) {
  // Entry 0 is the oldest. With three entries, [a, b, c] becomes [b, c, azimuth]; with one, the
  // loop is skipped and the entry is just replaced. The caller makes sure BeamHist exists.
  float* row = BeamHist[beam];
  const int n = HistRowLen();
  for (int j = 0; j + 1 < n; ++j) row[j] = row[j + 1];
  row[n - 1] = BeamAz[beam];
}

void RTSourceTracker::ShiftHistory() {
  for (int i = 0; i < BeamHistRows && i < NumBeams; ++i) ShiftHistoryRow(i);
}

// Besides judging c against m, each call advances the history counter, whatever the result, so an
// extra call in a block would age beam 0's history faster.
int RTSourceTracker::UpdtDetect2ch_v1(int c, int m) {
  const auto [F, Ff, P, Pf, C, Cf] = Detectors();
  const float R = FloorRange;
  const float gmd = Para.GroupMatchDist;
  // Compares c with the oldest azimuth held for beam 0, in grid steps. Without a history the
  // distance is 0, which counts as close for any positive GroupMatchDist.
  const float hd = BeamHist != nullptr ? std::fabs(BeamHist[0][0] - static_cast<float>(c)) : 0.0f;
  // The feature lead must also beat the floor lead by 11: features 30 and 15 with floors 8 and 2
  // fail, since 15 does not exceed 6 + 11.
  const bool A0 = C[c] > 100.0f * Cf[c] && F[c] > F[m] + 11.0f && F[c] - F[m] > Ff[c] - Ff[m] + 11.0f;
  const bool B0 = (hd < gmd && (C[c] > 12.0f * Cf[c] || P[c] > 6.0f * Pf[c])) ||
                  (Ff[c] > Ff[m] - 3.3f && (C[c] > 6.0f * Cf[c] || C[m] > Cf[m])) || P[c] > 57.0f * Pf[c];
  const bool C0 = C[c] > 512.0f * Cf[c] || (C[c] > 30.0f * Cf[c] && (P[c] > 22.0f * Pf[c] || C[c] > 256.0f * C[m]));
  bool C0p;
  if (Ff[c] < Ff[m] + 3.3f && B0) {
    C0p = true;
  } else if (Para.DetectMode == 1.0f && C[c] > 127.0f * C[m] && Ff[c] > Ff[m] && P[c] > P[m] &&
             P[c] < 64.0f * P[m] && C[m] < 2.0f * Cf[m]) {
    C0p = true;
  } else {
    C0p = C0;
  }
  const bool Q = F[c] > F[m] || P[c] > 127.0f * P[m];
  const bool Gd = (A0 || F[c] > F[m] + 20.0f || F[c] > Ff[c] + Para.FeatureMargin) && C0p;
  const double p25 = 25.0 * static_cast<double>(Pf[c]);
  const bool W1 = R >= 2.26f && p25 >= static_cast<double>(P[c]);
  // Rejects in both modes, unlike W1, which counts only under StrictDetect.
  const bool Wf = 1.32f <= R && R <= 1.53f && P[c] <= 10.0f * P[m] && p25 >= static_cast<double>(P[c]);
  // When X is false, that is, power at 30 floors or more without a dominant high band, the edge
  // slope checks below are waived.
  const bool X = P[c] < 30.0f * Pf[c] || C[c] > 127.0f * C[m];
  bool S = P[c] > 0.12f * P[m] && C[c] > 0.12f * C[m];
  // A candidate near either edge of the half plane must stand clear of its
  // floor and, when X holds, the feature must not rise towards the other edge.
  constexpr int kTop = kLineGrid - 1;
  if (c < 2 || c > kTop - 2) {
    S = S && F[c] > Ff[c] + 1.0f && P[c] < 112.4f * P[m];
    if (X) {
      if (c <= 1) S = S && F[kTop] <= F[kTop - 1] && F[kTop - 1] <= F[kTop - 2];
      if (c >= kTop - 1) S = S && F[0] <= F[1] && F[1] <= F[2];
    }
  }
  bool res = P[c] > 0.08f * Pf[c] && Q && S && Gd && !Wf;
  if (Para.StrictDetect == 1.0f) res = res && !W1 && (Ff[c] > Ff[m] - 24.6f || R > 1.53f || P[c] > 23.9f * Pf[c]);
  // Beam 0's history moves once per kHistoryStride calls.
  if (++BeamHistPos >= kHistoryStride) {
    BeamHistPos = 0;
    if (BeamHist != nullptr) ShiftHistoryRow(0);
  }
  return res ? 1 : 0;
}
