// Spatial gain: how much of the active sound comes from the region of
// interest, as a soft decision in [0, 1].
#include <cstdlib>

#include "QvdIppRules.h"
#include "QvdIppStats.h"
#include "RTSourceTracker.h"
#include "ScalarHelpers.h"
#include "SmoothTables.h"

namespace {

// Largest values inside and outside a region of the grid. inside() tells the
// membership; the two-piece part of the grid includes 0 in its maximum.
struct RegionMax {
  float in = 0.0f, out = 0.0f;
};

RegionMax MaxInOut(const float* v, int G, int A, int B, bool wraps) {
  RegionMax r;
  bool firstIn = true, firstOut = true;
  for (int a = 0; a < G; ++a) {
    // With 36 points, A = 34 and B = 2, the inside is 34, 35, 0, 1 and 2. A equal to B puts the
    // whole circle inside, and out then stays 0.
    const bool inside = wraps ? (a <= B || a >= A) : (A <= a && a <= B);
    // The two-piece part starts from 0; the one-piece part from its first value.
    if (inside) {
      if (wraps) {
        r.in = qvd::MaxNum(r.in, v[a]);
      } else {
        r.in = firstIn ? v[a] : qvd::MaxNum(r.in, v[a]);
        firstIn = false;
      }
    } else {
      if (wraps) {
        r.out = firstOut ? v[a] : qvd::MaxNum(r.out, v[a]);
        firstOut = false;
      } else {
        r.out = qvd::MaxNum(r.out, v[a]);
      }
    }
  }
  return r;
}

}  // namespace

void RTSourceTracker::SpatialGlobalGain(float* feature, float* featureFloor, float* power, float* powerHigh,
                                        float* powerFloor, float* gain) {
  const int G = GridSize();
  const StPara& p = Para;
  // A ratio of half the scale gives Smf the argument 0, and one equal to the scale gives 4. A zero
  // divisor skips the division and uses 16, as 2.5 times the scale would.
  const float g1 = OutRegionPower > 0.0f ? Smf(8.0f * (InRegionPower / OutRegionPower) / p.RegionRatioScale - 4.0f)
                                         : Smf(16.0f);
  const float g2 = BandPowerFloor > 0.0f ? Smf(8.0f * (BandPower / BandPowerFloor) / p.BandRatioScale - 4.0f)
                                         : Smf(16.0f);
  const float b = BeamAz[0];
  int A, B;
  bool wraps = false;
  if (Is3D) {
    int lo = RoundToInt(static_cast<float>(p.AzimuthStart + 180) * 0.1f);
    int hi = RoundToInt(static_cast<float>(p.AzimuthEnd + 180) * 0.1f);
    // 175 degrees and up round to index 36, which is index 0 of the circle.
    if (lo >= G) lo -= G;
    if (hi >= G) hi -= G;
    int a1 = RoundToInt(b - 1.0f);
    if (a1 < 0) a1 += G;
    int a2 = RoundToInt(b + 1.0f);
    if (a2 >= G) a2 -= G;
    // Indices half a circle or more apart cannot be ordered across the seam, so the preset's edge
    // stands: lo = 34 and a1 = 1 keep 34. Otherwise the region widens to take in the beam's
    // neighbour.
    A = std::abs(a1 - lo) >= G / 2 ? lo : (a1 < lo ? a1 : lo);
    B = std::abs(a2 - hi) >= G / 2 ? hi : (a2 > hi ? a2 : hi);
    wraps = A >= B;
  } else {
    const int lo = RoundToInt(static_cast<float>(p.AzimuthStart + 90) * 0.1f);
    const int hi = RoundToInt(static_cast<float>(p.AzimuthEnd + 90) * 0.1f);
    int a1 = RoundToInt(b - 1.0f);
    if (a1 < 0) a1 = 0;
    int a2 = RoundToInt(b + 1.0f);
    if (a2 > G - 1) a2 = G - 1;
    // The half plane has no seam, so the region only grows: a preset of 6 to 12 with the beam at
    // 3.2 becomes 2 to 12.
    A = a1 < lo ? a1 : lo;
    B = a2 > hi ? a2 : hi;
  }
  float* D = Scratch1;
  // Capping the floor limits how much a high floor can take off the feature.
  for (int a = 0; a < G; ++a) D[a] = feature[a] - qvd::MinNum(featureFloor[a], p.FeatFloorCap);
  const RegionMax f = MaxInOut(D, G, A, B, wraps);
  const RegionMax pw = MaxInOut(power, G, A, B, wraps);
  const RegionMax hh = MaxInOut(powerHigh, G, A, B, wraps);
  const float fIn = f.in, fOut = f.out, pIn = pw.in, pOut = pw.out, hIn = hh.in;
  float sP = 0.0f, sF = 0.0f;
  ARM_qvdSum_32f(power, G, &sP, ippAlgHintNone);
  ARM_qvdSum_32f(powerFloor, G, &sF, ippAlgHintNone);
  const bool quiet = sP < p.QuietPowerRatio * sF;
  const bool loud = sP > p.LoudPowerRatio * sF;
  if (fIn < fOut && (quiet || loud)) {
    const float e = fIn - fOut;
    // The bias rises by an eighth of the distance but falls by only 1/32, and not in loud blocks.
    // From -8, a contrast of -4 gives -7.5 and one of -16 gives -8.25.
    if (e > GainBiasFeat) {
      GainBiasFeat = 0.875f * GainBiasFeat + 0.125f * e;
    } else if (sP < p.LoudPowerRatio * sF) {
      GainBiasFeat = 0.96875f * GainBiasFeat + 0.03125f * e;
    }
  }
  if (quiet) GainBiasPower = 0.875f * GainBiasPower + 0.125f * (pIn - pOut);
  // Held at or below 0, the bias can only raise the contrast that g4 sees, never reduce it.
  GainBiasPower = qvd::MinNum(GainBiasPower, 0.0f);
  const float g3 = Smf(8.0f * ((fIn - fOut) - GainBiasFeat) / p.FeatContrastScale - 4.0f);
  const float g4 = Smf(8.0f * ((pIn - pOut) - GainBiasPower) / p.PowerContrastScale - 4.0f);
  // This is the base value; the two conditions below can raise it but not lower it.
  float gn = g1 * (1.0f - g2);
  if (hIn > p.HighBandDominance * pIn || (pIn > pOut && quiet)) gn = qvd::MaxNum(gn, g4);
  if (pIn > pOut - p.PowerContrastMargin || fIn > fOut + p.FeatContrastScale) gn = qvd::MaxNum(gn, g3);
  if (p.AzimuthStart == p.AzimuthEnd) gn = 1.0f;
  // A rise is taken at once and a fall is smoothed, so the caller must keep *gain between blocks.
  // With a release factor of 0.1, a target of 0 takes 1 to 0.9.
  if (gn > *gain) {
    *gain = gn;
  } else {
    *gain = (1.0f - p.GainReleaseAlpha) * *gain + p.GainReleaseAlpha * gn;
  }
}
