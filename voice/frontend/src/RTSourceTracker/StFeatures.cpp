// Steering phases and the per-block direction features.
#include <cmath>

#include "QvdIppComplexArith.h"
#include "QvdIppRules.h"
#include "QvdIppSpectrum.h"
#include "QvdIppStats.h"
#include "RTSourceTracker.h"
#include "ST_Phase.h"
#include "ScalarHelpers.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr ULONG kSteerTag = QvdTag('S', 'A', '0', '4');

// The whole-degree table index of e^(-j phi).
int SteerIndex(float phi) {
  // Phases of real geometries stay within a few turns; the loops bring any of
  // them into [0, 2 pi). Values so large that a step of 2 pi no longer changes
  // them in single precision are folded first, and NaN maps to 0.
  if (!(std::fabs(phi) < 65536.0f)) {
    phi = std::isfinite(phi) ? static_cast<float>(std::fmod(static_cast<double>(phi), 6.283185307179586)) : 0.0f;
  }
  while (phi < 0.0f) phi += kTwoPi;
  while (phi >= kTwoPi) phi -= kTwoPi;
  int d = RoundToInt(phi * 57.29578f);
  if (d >= 360 || d < 0) d = 0;
  return d;
}

// x * y with each partial product rounded, as the vector members form it.
inline Ipp32fc CxMul(Ipp32fc x, Ipp32fc y) {
  return Ipp32fc{x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}
inline float Power(Ipp32fc s) {
  const float rr = s.re * s.re;
  const float ii = s.im * s.im;
  return rr + ii;
}

// The steered powers of a scan over G points from rows of steering values (G
// real parts, then G imaginary parts): P[a] = |s0 + sum over i of w_i[a] x
// x_i|^2, the n terms added in order. kN > 0 is n known at compile time; the
// points are then independent lanes that the compiler may vectorise, each
// computed as the scalar loop computes it.
template <int kN>
void SteeredPowersW(const RTSourceTrackerState::SteerTerm* t, int n, Ipp32fc s0, int G, float* P) {
  constexpr int kMax = RTSourceTrackerState::kGrid;
  const int count = kN > 0 ? kN : n;
  float out[kMax];
  for (int a = 0; a < G; ++a) {
    float sr = s0.re, si = s0.im;
    for (int i = 0; i < count; ++i) {
      const float* w = t[i].w;
      const Ipp32fc y = CxMul(Ipp32fc{w[a], w[G + a]}, t[i].x);
      sr = sr + y.re;
      si = si + y.im;
    }
    out[a] = Power(Ipp32fc{sr, si});
  }
  for (int a = 0; a < G; ++a) P[a] = out[a];
}

void SteeredPowersOf(const RTSourceTrackerState::SteerTerm* t, int n, Ipp32fc s0, int G, float* P) {
  switch (n) {
    case 2:
      return SteeredPowersW<2>(t, n, s0, G, P);
    case 3:
      return SteeredPowersW<3>(t, n, s0, G, P);
    case 4:
      return SteeredPowersW<4>(t, n, s0, G, P);
    case 6:
      return SteeredPowersW<6>(t, n, s0, G, P);
    default:
      return SteeredPowersW<0>(t, n, s0, G, P);
  }
}

}  // namespace

// The steering phases of one bin, as table indices: put(row, point, index).
// Mode 0 scans the azimuths at elevation `index`, mode 1 the elevations at
// azimuth `index` (circular arrays).
template <typename Put>
void RTSourceTracker::ForEachSteerPhase(int mode, int index, int k, int step, Put put) const {
  const float kf = static_cast<float>(k);
  if (!Is3D) {
    for (int m = 0; m <= NumMics - 2; ++m) {
      for (int a = 0; a < kLineGrid; ++a) put(m, a, SteerIndex(-(Geom[m][a] * kf)));
    }
    return;
  }
  if (step < 1) step = 1;
  if (mode == 0) {
    const float c = PhaseScale[0] * ElSin[index] * kf;
    for (int m = 0; m < NumMics; m += step) {
      for (int a = 0; a < kGrid; ++a) put(m, a, SteerIndex(-(c * Geom[m][a])));
    }
  } else {
    for (int m = 0; m < NumMics; m += step) {
      for (int e = 0; e < kElevations - 1; ++e) {
        put(m, e, SteerIndex(-(PhaseScale[0] * kf * Geom[m][index] * ElSin[e])));
      }
    }
  }
}

void RTSourceTracker::OnlinePhaseGen(int mode, int index, int k, int step, Ipp32fc** rows) {
  ForEachSteerPhase(mode, index, k, step, [&](int m, int j, int d) { rows[m][j] = PhaseTab[d]; });
}

// Sizes the phase tables for the locked geometry: the distinct values of the
// circular rows of Geom (which depend only on the microphone count) name the
// elevation scan's rows.
bool RTSourceTracker::AllocSteerTables() {
  const int G = GridSize();
  AzSteerRows = Is3D ? NumMics : (Method == 0 ? 1 : NumMics - 1);
  const size_t az = static_cast<size_t>(HighBin > 0 ? HighBin : 0) * static_cast<size_t>(AzSteerRows) *
                    static_cast<size_t>(G);
  size_t ids = 0, el = 0;
  GeomValues = 0;
  if (Is3D) {
    ids = static_cast<size_t>(NumMics) * kGrid;
  }
  GeomId = ids ? static_cast<uint16_t*>(RTCallocWithTag(ids, sizeof(uint16_t), NonPagedPool, kSteerTag)) : nullptr;
  if (ids && GeomId == nullptr) return false;
  for (size_t i = 0; i < ids; ++i) {
    const float v = Geom[i / kGrid][i % kGrid];
    size_t j = 0;
    while (j < i && qvd::FloatBits(Geom[j / kGrid][j % kGrid]) != qvd::FloatBits(v)) ++j;
    GeomId[i] = j < i ? GeomId[j] : static_cast<uint16_t>(GeomValues++);
  }
  if (Is3D && HighBin > MidBin) {
    el = static_cast<size_t>(HighBin - MidBin) * static_cast<size_t>(GeomValues) * (2 * kElevations);
  }
  Terms = static_cast<SteerTerm*>(RTCallocWithTag(static_cast<size_t>(NumMics), sizeof(SteerTerm), NonPagedPool, kSteerTag));
  AzSteer = az ? static_cast<float*>(RTCallocWithTag(2 * az, sizeof(float), NonPagedPool, kSteerTag)) : nullptr;
  ElSteer = el ? static_cast<float*>(RTCallocWithTag(el, sizeof(float), NonPagedPool, kSteerTag)) : nullptr;
  return Terms != nullptr && (az == 0 || AzSteer != nullptr) && (el == 0 || ElSteer != nullptr);
}

void RTSourceTracker::FillAzimuthSteer() {
  if (AzSteer == nullptr) return;
  const int G = GridSize();
  for (int k = 0; k < HighBin; ++k) {
    float* bin = AzSteer + static_cast<size_t>(k) * static_cast<size_t>(AzSteerRows * 2 * G);
    ForEachSteerPhase(0, Is3D ? ElLimitIdx : 0, k, 1, [&](int m, int a, int d) {
      if (m >= AzSteerRows) return;
      bin[2 * m * G + a] = PhaseTab[d].re;
      bin[(2 * m + 1) * G + a] = PhaseTab[d].im;
    });
  }
}

void RTSourceTracker::FillElevationSteer() {
  if (ElSteer == nullptr) return;
  constexpr int kE = kElevations;
  constexpr int kRow = 2 * kE;
  for (int k = MidBin; k < HighBin; ++k) {
    float* bin = ElSteer + static_cast<size_t>(k - MidBin) * static_cast<size_t>(GeomValues * kRow);
    for (int a = 0; a < kGrid; ++a) {
      ForEachSteerPhase(1, a, k, 1, [&](int m, int e, int d) {
        float* row = bin + GeomId[m * kGrid + a] * kRow;
        row[e] = PhaseTab[d].re;
        row[kE + e] = PhaseTab[d].im;
      });
    }
    // The last point is the unsteered one.
    for (int v = 0; v < GeomValues; ++v) {
      bin[v * kRow + kE - 1] = 1.0f;
      bin[v * kRow + 2 * kE - 1] = 0.0f;
    }
  }
}

namespace {

// Whether grid index a lies in the region [lo, hi] of the spatial gain sums.
bool InRegion(int a, int lo, int hi) {
  if (lo == hi) return true;
  if (lo < hi) return lo < a && a < hi;
  return a > lo || a < hi;
}

// The scratch of one block's features over n directions: three per-direction
// sums in Scratch1; the steered powers, one steered microphone's terms and
// their sum in Scratch2.
struct FeatureScratch {
  float* count;   // directions counted as near the strongest
  float* low;     // strongest steered power of the low band
  float* high;    // strongest steered power of the high band
  float* power;   // steered power of the current bin
  Ipp32fc* term;  // one microphone's steered spectrum
  Ipp32fc* sum;   // the steered sum
};

FeatureScratch ViewFeatureScratch(float* s1, float* s2, int n) {
  Ipp32fc* term = reinterpret_cast<Ipp32fc*>(s2 + n);
  return {s1, s1 + n, s1 + 2 * n, s2, term, term + n};
}

}  // namespace

// The block sums of the spatial gain: the peak powers of the region band
// inside and outside the region of interest, and of the reference band.
struct RTSourceTracker::SpatialSums {
  bool on;
  int regionLo, regionHi;                          // the region, as grid positions
  int regionBinLo, regionBinHi, bandBinLo, bandBinHi;
  float in, out, band;

  // Bin k's strongest power pmax, found at grid position dir.
  void Add(int k, int dir, float pmax) {
    if (!on) return;
    if (regionBinLo <= k && k <= regionBinHi) {
      if (InRegion(dir, regionLo, regionHi)) {
        in += pmax;
      } else {
        out += pmax;
      }
    }
    if (bandBinLo <= k && k <= bandBinHi) band += pmax;
  }
};

RTSourceTracker::SpatialSums RTSourceTracker::StartSpatialSums() const {
  SpatialSums s{SpatialGainOn != 0, 0, 0, RegionBinLo, RegionBinHi, BandBinLo, BandBinHi, 0.0f, 0.0f, 0.0f};
  if (s.on) {
    const int o = Is3D ? 180 : 90;
    s.regionLo = RoundToInt(static_cast<float>(Para.AzimuthStart + o) * 0.1f);
    s.regionHi = RoundToInt(static_cast<float>(Para.AzimuthEnd + o) * 0.1f);
  }
  return s;
}

// The block's sums smoothed into the azimuth feature and powers.
void RTSourceTracker::SmoothAzimuthFeatures(const float* count, const float* low, const float* high, int G) {
  const float alpha = Para.FeatureAlpha;
  const float beta = 1.0f - alpha;
  for (int a = 0; a < G; ++a) {
    AzFeature[a] = beta * AzFeature[a] + alpha * count[a];
    AzPower[a] = beta * AzPower[a] + alpha * low[a];
    AzPowerHigh[a] = beta * AzPowerHigh[a] + alpha * high[a];
  }
}

void RTSourceTracker::UpdateBandFloor(float sIn, float sOut, float sBand) {
  const float b = Para.BandPowerAlpha;
  InRegionPower = 0.875f * InRegionPower + 0.125f * sIn;
  OutRegionPower = 0.875f * OutRegionPower + 0.125f * sOut;
  BandPower = (1.0f - b) * BandPower + b * sBand;
  if (sBand < BandPowerFloor) {
    BandPowerFloor = 0.875f * BandPowerFloor + 0.125f * sBand;
  } else if (PeakSmooth < Para.PeakFloorRatio * PeakFloor) {
    BandPowerFloor = 0.96875f * BandPowerFloor + 0.03125f * qvd::MinNum(sBand, BandPower);
  }
}

void RTSourceTracker::AzimuthFeatureGen(Ipp32fc** X, float* maxPow, int* peakBin, int G) {
  const auto [H, P1, P2, P, Y, S] = ViewFeatureScratch(Scratch1, Scratch2, G);
  for (int a = 0; a < G; ++a) {
    H[a] = 1.0f;
    P1[a] = P2[a] = 0.0f;
  }
  int step = 1;
  float g = 4.0f / static_cast<float>(NumMics);
  if (AltMicOn && Is3D) {
    step = 2;
    g = 1.33f;
  }
  SpatialSums sums = StartSpatialSums();
  const int k0 = Para.UseLowCut != 0.0f ? LowCutBin : 0;
  float pm = 0.0f;
  int pb = 0;
  const float gg = g * g;
  const int rowStride = AzSteerRows * 2 * G;
  for (int k = k0; k < HighBin; ++k) {
    // The steered sum of each direction, microphones in order, and its power.
    const float* bin = AzSteer + static_cast<size_t>(k) * static_cast<size_t>(rowStride);
    int n = 0;
    if (Is3D) {
      for (int m = 0; m < NumMics; m += step) Terms[n++] = SteerTerm{X[m][k], bin + 2 * m * G};
      SteeredPowersOf(Terms, n, Ipp32fc{0.0f, 0.0f}, G, P);
    } else {
      for (int m = 1; m < NumMics; ++m) Terms[n++] = SteerTerm{X[m][k], bin + 2 * (m - 1) * G};
      SteeredPowersOf(Terms, n, X[0][k], G, P);
    }
    float pmax = 0.0f;
    int amax = 0;
    ARM_qvdMaxIndx_32f(P, G, &pmax, &amax);
    if (pmax > pm) {
      pb = k;
      if (k >= LowBin) pm = pmax;
    }
    float v = pmax;
    if (NumMics >= 3) v = qvd::MinNum(gg * pmax, Para.SteerPowerCap);
    const bool low = LowBin <= k && k <= MidBin;
    if (low) P1[amax] += v;
    if (k > MidBin) P2[amax] += v;
    if (k > MidBin || (low && NumMics == 2)) {
      const float thr = Para.CountShareThr * pmax;
      if (pmax > 0.0f) {
        for (int a = 0; a < G; ++a) {
          if (P[a] >= thr) H[a] += 1.0f;
        }
      }
    }
    sums.Add(k, amax, pmax);
  }
  // Circular smoothing of the low-band powers across directions.
  float* Q = P;
  for (int a = 0; a < G; ++a) {
    const int am = a == 0 ? G - 1 : a - 1;
    const int ap = a == G - 1 ? 0 : a + 1;
    Q[a] = 0.5f * P1[a] + 0.25f * P1[am] + 0.25f * P1[ap];
  }
  SmoothAzimuthFeatures(H, Q, P2, G);
  if (sums.on) UpdateBandFloor(sums.in, sums.out, sums.band);
  *maxPow = pm;
  *peakBin = pb;
}

void RTSourceTracker::AzimuthFeatureGen2ch(Ipp32fc** X, float* maxPow, int* peakBin) {
  const int G = kLineGrid;
  const int top = G - 1;
  // The two-microphone sum is formed in place: no sum row.
  const auto [H, P1, P2, P, Y, unusedSum] = ViewFeatureScratch(Scratch1, Scratch2, G);
  for (int a = 0; a < G; ++a) H[a] = P1[a] = P2[a] = 0.0f;
  SpatialSums sums = StartSpatialSums();
  const int k0 = Para.UseLowCut != 0.0f ? LowCutBin : 0;
  float pm = 0.0f;
  int pb = 0;
  int list[kLineGrid];
  for (int k = k0; k < HighBin; ++k) {
    if (k < LowBin) continue;
    const float* w = AzSteer + static_cast<size_t>(k) * (2 * G);
    const Ipp32fc x1 = X[1][k];
    const Ipp32fc x0 = X[0][k];
    for (int a = 0; a < G; ++a) {
      const Ipp32fc y = CxMul(Ipp32fc{w[a], w[G + a]}, x1);
      const float yr = NearFieldW1[a] * y.re, yi = NearFieldW1[a] * y.im;
      const float zr = NearFieldW2[a] * x0.re, zi = NearFieldW2[a] * x0.im;
      const float sr = 0.5f * (yr + zr), si = 0.5f * (yi + zi);
      P[a] = sr * sr + si * si;
    }
    int n = 0;
    if (P[0] > P[1]) list[n++] = 0;
    if (P[top] > P[top - 1]) list[n++] = top;
    for (int a = 1; a < top; ++a) {
      if (P[a] > P[a - 1] && P[a] > P[a + 1]) list[n++] = a;
    }
    float pmax = 0.0f;
    int b = 0;
    for (int i = 0; i < n; ++i) {
      if (P[list[i]] > pmax) {
        pmax = P[list[i]];
        b = list[i];
      }
    }
    if (pmax > pm && k > LowBin) {
      pm = pmax;
      pb = k;
    }
    const float v = qvd::MinNum(pmax, Para.SteerPowerCap);
    if (LowBin < k && k <= MidBin) P1[b] += v;
    sums.Add(k, b, pmax);
    if (k >= MaxBin2ch && n > 0) {
      const float cnt = Para.CountShareThr * pmax;
      const float hi = Para.HighShareThr * pmax;
      for (int i = 0; i < n; ++i) {
        const int a = list[i];
        if (a == 0) {
          if (P[0] > cnt) {
            H[0] += 1.0f;
            H[1] += 0.75f;
            H[2] += 0.5f;
            H[3] += 0.25f;
            if (P[0] == v) P2[0] += P[0];
          }
        } else if (a == top) {
          if (P[top] > cnt) {
            H[top - 3] += 0.25f;
            H[top - 2] += 0.5f;
            H[top - 1] += 0.75f;
            H[top] += 1.0f;
            if (P[top] == v) P2[top] += P[top];
          }
        } else if (P[a] >= hi) {
          H[a] += 1.0f;
          if (P[a - 1] > hi) H[a - 1] += 0.75f;
          if (P[a + 1] > hi) H[a + 1] += 0.75f;
          P2[a] += P[a];
        }
      }
    }
  }
  SmoothAzimuthFeatures(H, P1, P2, G);
  if (sums.on) UpdateBandFloor(sums.in, sums.out, sums.band);
  *maxPow = pm;
  *peakBin = pb;
}

void RTSourceTracker::ElevationFeatureGen(Ipp32fc** X) {
  constexpr int kE = kElevations;
  constexpr int kTop = kE - 1;  // the unsteered point
  // Counts and powers of the elevations: no high-band row.
  const auto [C, E, unusedHigh, P, Y, S] = ViewFeatureScratch(Scratch1, Scratch2, kE);
  for (int e = 0; e < kE; ++e) {
    C[e] = 1.0f;
    E[e] = 0.0f;
  }
  const int step = AltMicOn ? 2 : 1;
  constexpr int kRow = 2 * kE;
  for (int k = MidBin; k < HighBin; ++k) {
    const float* bin = ElSteer + static_cast<size_t>(k - MidBin) * static_cast<size_t>(GeomValues * kRow);
    int n = 0;
    for (int m = 0; m < NumMics; m += step) {
      Terms[n++] = SteerTerm{X[m][k], bin + GeomId[m * kGrid + AzPeakIdx] * kRow};
    }
    SteeredPowersOf(Terms, n, Ipp32fc{0.0f, 0.0f}, kE, P);
    float pmax = 0.0f;
    int e = 0;
    ARM_qvdMaxIndx_32f(P, kE, &pmax, &e);
    // The two points next to the unsteered one count only when the first
    // point is not the stronger of the first two; the unsteered one also
    // needs the first point well below it.
    bool count = false;
    if (e < kTop - 2) {
      count = true;
    } else if (e < kTop) {
      count = P[0] < P[1];
    } else {
      count = P[0] < P[1] && P[0] < Para.ElZenithShare * pmax;
    }
    if (count) {
      C[e] += 1.0f;
      E[e] += pmax;
    }
  }
  const float alpha = Para.FeatureAlpha;
  const float beta = 1.0f - alpha;
  for (int e = 0; e < kE; ++e) {
    ElFeature[e] = beta * ElFeature[e] + alpha * C[e];
    ElPower[e] = beta * ElPower[e] + alpha * E[e];
  }
}
