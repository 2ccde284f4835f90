// Direction features against a double-precision reference on random spectra,
// and the floors, candidates and grouping rules.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "ST_Phase.h"
#include "testkit.h"
#include "tracker_peer.h"

namespace {

using cd = std::complex<double>;
using trackpeer::OpenSlot;
using trackpeer::SetLevels;

// Binds random spectra to a tracker of the given method and geometry, so one input can go to both
// the tracker and the reference loops. The base class supplies the state s, the tracker t and the
// peer p that the tests call. Tests that need spectra call Randomise first; the floor and grouping
// tests leave x empty and write the state directly.
struct Fixture : trackpeer::Locked {
  Fixture(int method, int flag, int mics, int beams = 1, int dist = 45) : Locked(method, flag, dist, mics, beams) {}
  // Each microphone draws from its own seed, seed + m, so channels differ while a rerun repeats
  // them. Two floats make one bin: v[2k] is the real part and v[2k + 1] the imaginary part.
  void Randomise(uint32_t seed, float scale) {
    x.assign(static_cast<size_t>(s.NumMics), std::vector<Ipp32fc>(static_cast<size_t>(s.NumBins)));
    ptrs.clear();
    for (size_t m = 0; m < x.size(); ++m) {
      auto v = testkit::RandomFloats(2 * x[m].size(), seed + static_cast<uint32_t>(m), -scale, scale);
      for (size_t k = 0; k < x[m].size(); ++k) x[m][k] = Ipp32fc{v[2 * k], v[2 * k + 1]};
      ptrs.push_back(x[m].data());
    }
  }
  std::vector<std::vector<Ipp32fc>> x;
  // Points into the inner vectors of x, so these pointers are good only until the next Randomise,
  // which rebuilds both together.
  std::vector<Ipp32fc*> ptrs;
};

// e^(-j d degrees) for a float phase, by the whole-degree rule.
cd SteerRef(float phi) {
  while (phi < 0.0f) phi += 6.2831855f;
  while (phi >= 6.2831855f) phi -= 6.2831855f;
  // Adding 0.5 before truncation rounds to the nearest degree. A phase of -0.1 wraps to 6.183,
  // about 354.3 degrees, and gives 354.
  int d = static_cast<int>(phi * 57.29578f + 0.5f);
  // From 359.5 degrees upward the rounding yields 360, which is the same angle as 0 and is folded
  // back to it.
  if (d == 360) d = 0;
  // The minus sign makes this the conjugate phasor. Callers pass the negated phase, so the factor
  // they apply is e^(+j phase).
  return cd(ST_PhaseCos[d], -ST_PhaseSin[d]);
}

cd X(const Fixture& f, int m, int k) { return cd(f.x[static_cast<size_t>(m)][static_cast<size_t>(k)].re,
                                                 f.x[static_cast<size_t>(m)][static_cast<size_t>(k)].im); }

// Index of the largest value with the library's four-lane tie order.
int MaxIndexRef(const std::vector<double>& v) {
  const int n = static_cast<int>(v.size());
  // Below four values there are no lanes, and the strict comparison keeps the first of equal
  // values.
  if (n < 4) {
    int b = 0;
    for (int i = 1; i < n; ++i) {
      if (v[static_cast<size_t>(i)] > v[static_cast<size_t>(b)]) b = i;
    }
    return b;
  }
  const int blocks = n / 4;
  int lane[4];
  for (int l = 0; l < 4; ++l) {
    // Lane l looks only at indices l, l + 4, l + 8 and so on. The strict comparison keeps the
    // earliest maximum within a lane.
    lane[l] = l;
    for (int j = 1; j < blocks; ++j) {
      if (v[static_cast<size_t>(4 * j + l)] > v[static_cast<size_t>(lane[l])]) lane[l] = 4 * j + l;
    }
  }
  // Unlike the lane scan, a tie here goes to the second argument, so the nesting order below
  // decides which lane wins. With four or more equal values, lanes 1 and 3 give 3, lanes 0 and 2
  // give 2, and the final pick gives 2.
  auto pick = [&](int a, int b) { return v[static_cast<size_t>(b)] >= v[static_cast<size_t>(a)] ? b : a; };
  int best = pick(pick(lane[1], lane[3]), pick(lane[0], lane[2]));
  // Values left over after the last full block must be strictly larger to win. With 19 directions
  // these are indices 16 to 18, with 10 elevations 8 and 9, and with 36 directions there are none.
  for (int i = 4 * blocks; i < n; ++i) {
    if (v[static_cast<size_t>(i)] > v[static_cast<size_t>(best)]) best = i;
  }
  return best;
}

// What one block contributes before smoothing. H holds votes per direction, P1 and P2 hold the
// winning power per direction in the lower and upper band, and sIn, sOut and sBand are sums over
// bins.
struct AzRef {
  std::vector<double> H, P1, P2;
  double maxPow = 0.0;
  int peakBin = 0;
  double sIn = 0, sOut = 0, sBand = 0;
};

// Plain double loop over bins and directions of the azimuth feature.
AzRef AzimuthRef(const Fixture& f, int G) {
  const RTSourceTrackerState& t = f.s;
  AzRef r;
  // Votes start at 1, not 0, so a direction that no bin supports still feeds 1 into the smoothed
  // feature.
  r.H.assign(static_cast<size_t>(G), 1.0);
  r.P1.assign(static_cast<size_t>(G), 0.0);
  r.P2.assign(static_cast<size_t>(G), 0.0);
  const bool alt = t.AltMicOn && t.Is3D;
  const int step = alt ? 2 : 1;
  // Scales the amplitude to that of four microphones. Taking every second of six leaves three,
  // hence 1.33 for 4 / 3.
  const double g = alt ? 1.33 : 4.0 / t.NumMics;
  const int o = t.Is3D ? 180 : 90;
  // Turns degrees into grid indices of 10 degrees each. With the offset of 180, 150 and -120
  // become 33 and 6, a region that wraps past the end of the grid. With the offset of 90, -40 and
  // 20 become 5 and 11.
  const int lo = static_cast<int>(std::lround((t.Para.AzimuthStart + o) * 0.1));
  const int hi = static_cast<int>(std::lround((t.Para.AzimuthEnd + o) * 0.1));
  const int k0 = t.Para.UseLowCut != 0.0f ? t.LowCutBin : 0;
  double pm = 0.0;
  for (int k = k0; k < t.HighBin; ++k) {
    std::vector<double> P(static_cast<size_t>(G));
    for (int a = 0; a < G; ++a) {
      cd s = 0.0;
      if (t.Is3D) {
        // The phase stays in float although the sum is double. SteerRef rounds to a whole degree,
        // so a tiny difference in the phase near a half degree would select another table entry.
        const float c = t.PhaseScale[0] * t.ElSin[t.ElLimitIdx] * static_cast<float>(k);
        for (int m = 0; m < t.NumMics; m += step) s += SteerRef(-(c * t.Geom[m][a])) * X(f, m, k);
      } else {
        // Microphone 0 is the unsteered phase reference here, so row m of Geom belongs to
        // microphone m + 1.
        s = X(f, 0, k);
        for (int m = 0; m + 1 < t.NumMics; ++m) s += SteerRef(-(t.Geom[m][a] * static_cast<float>(k))) * X(f, m + 1, k);
      }
      P[static_cast<size_t>(a)] = std::norm(s);
    }
    // Ties must resolve as in the library, because the whole power of the bin is credited to this
    // one direction.
    const int amax = MaxIndexRef(P);
    const double pmax = P[static_cast<size_t>(amax)];
    // Below LowBin the peak bin may move but the maximum is not raised. The first bin from LowBin
    // on with any power therefore takes the peak over, however strong the lower bins were.
    if (pmax > pm) {
      r.peakBin = k;
      if (k >= t.LowBin) pm = pmax;
    }
    double v = pmax;
    // Only P1 and P2 receive the scaled and capped value. The votes, the region sums and the
    // maximum use the raw power, and two microphones skip both scaling and cap.
    if (t.NumMics >= 3) v = std::min(g * g * pmax, static_cast<double>(t.Para.SteerPowerCap));
    if (t.LowBin <= k && k <= t.MidBin) r.P1[static_cast<size_t>(amax)] += v;
    if (k > t.MidBin) r.P2[static_cast<size_t>(amax)] += v;
    // Bins above MidBin vote for every direction close enough to the maximum, not just the winner.
    // With two microphones the lower band votes as well.
    if (k > t.MidBin || (t.LowBin <= k && k <= t.MidBin && t.NumMics == 2)) {
      for (int a = 0; a < G; ++a) {
        // Without the test for positive power, a silent bin would satisfy 0 >= 0 and vote for
        // every direction.
        if (pmax > 0 && P[static_cast<size_t>(a)] >= t.Para.CountShareThr * pmax) r.H[static_cast<size_t>(a)] += 1.0;
      }
    }
    if (t.RegionBinLo <= k && k <= t.RegionBinHi) {
      // The region's edge indices count as outside. For 33 and 6 the inside is 34, 35 and 0 to 5;
      // for 5 and 11 it is 6 to 10. Equal edges mean that every direction is inside.
      const bool in = lo == hi || (lo < hi && lo < amax && amax < hi) || (lo > hi && (amax > lo || amax < hi));
      (in ? r.sIn : r.sOut) += pmax;
    }
    if (t.BandBinLo <= k && k <= t.BandBinHi) r.sBand += pmax;
  }
  r.maxPow = pm;
  return r;
}

void ExpectRel(double want, float got, double rel, const char* what, int a) {
  // The small absolute term keeps the tolerance above zero when the expected value is 0.
  EXPECT_NEAR(want, got, rel * std::fabs(want) + 1e-9) << what << " " << a;
}

}  // namespace

TEST(TrackerFeatures, AzimuthFeatureAgainstDoubleLoop) {
  struct Row {
    int method, flag, mics, alt, spatial;
    float scale;
  } rows[] = {{2, 1, 4, 0, 1, 0.5f}, {2, 1, 4, 0, 0, 0.02f}, {2, 1, 6, 1, 1, 0.3f}, {2, 1, 3, 0, 1, 0.1f},
              {1, 1, 4, 0, 0, 0.2f}, {4, 0, 4, 0, 1, 0.5f}, {4, 0, 4, 0, 0, 0.01f}, {4, 0, 2, 0, 1, 0.2f},
              {5, 0, 3, 0, 0, 0.2f}, {3, 1, 4, 0, 0, 0.4f}};
  for (const Row& row : rows) {
    Fixture f(row.method, row.flag, row.mics, (row.method == 3 || row.method == 5) ? 2 : 1);
    ASSERT_EQ(1, f.ok);
    int on = 1;
    if (row.alt) f.t->SetValue(4, &on);
    StPara p = f.s.Para;
    p.AzimuthStart = row.flag ? 150 : -40;
    p.AzimuthEnd = row.flag ? -120 : 20;
    f.t->SetValue(1, &p);
    f.s.SpatialGainOn = row.spatial;
    const int G = f.s.GridSize();
    // The state is kept between seeds, so the second pass checks smoothing on top of the values
    // left by the first.
    for (uint32_t seed : {11u, 12u}) {
      f.Randomise(seed * 100u, row.scale);
      const AzRef r = AzimuthRef(f, G);
      // AzimuthFeatureGen updates these arrays in place, so the old values have to be copied
      // before the call to form the expected average.
      std::vector<float> F0(f.s.AzFeature, f.s.AzFeature + G), P0(f.s.AzPower, f.s.AzPower + G),
          H0(f.s.AzPowerHigh, f.s.AzPowerHigh + G);
      const float in0 = f.s.InRegionPower, out0 = f.s.OutRegionPower, band0 = f.s.BandPower;
      // Starts at values the reference cannot produce, so an output that is never written fails
      // the comparison.
      float maxPow = -1.0f;
      int peakBin = -1;
      f.p.AzimuthFeatureGen(f.ptrs.data(), &maxPow, &peakBin, G);
      SCOPED_TRACE(testing::Message() << "method " << row.method << " mics " << row.mics << " seed " << seed);
      EXPECT_EQ(r.peakBin, peakBin);
      ExpectRel(r.maxPow, maxPow, 1e-5, "maxPow", 0);
      const double al = f.s.Para.FeatureAlpha;
      for (int a = 0; a < G; ++a) {
        // Neighbours wrap on the half-plane grid too: with 19 directions, index 0 is averaged with
        // 18 and 1.
        const int am = (a + G - 1) % G, ap = (a + 1) % G;
        // Only the lower-band power is spread over neighbours, with weights 1/2, 1/4 and 1/4 that
        // preserve the total. The high-band power is compared unspread.
        const double q = 0.5 * r.P1[static_cast<size_t>(a)] + 0.25 * r.P1[static_cast<size_t>(am)] +
                         0.25 * r.P1[static_cast<size_t>(ap)];
        ExpectRel((1 - al) * F0[static_cast<size_t>(a)] + al * r.H[static_cast<size_t>(a)], f.s.AzFeature[a], 1e-6,
                  "feature", a);
        ExpectRel((1 - al) * P0[static_cast<size_t>(a)] + al * q, f.s.AzPower[a], 1e-4, "power", a);
        ExpectRel((1 - al) * H0[static_cast<size_t>(a)] + al * r.P2[static_cast<size_t>(a)], f.s.AzPowerHigh[a], 1e-4,
                  "high", a);
      }
      if (row.spatial) {
        ExpectRel(0.875 * in0 + 0.125 * r.sIn, f.s.InRegionPower, 1e-5, "in", 0);
        ExpectRel(0.875 * out0 + 0.125 * r.sOut, f.s.OutRegionPower, 1e-5, "out", 0);
        const double b = f.s.Para.BandPowerAlpha;
        ExpectRel((1 - b) * band0 + b * r.sBand, f.s.BandPower, 1e-5, "band", 0);
      } else {
        // With the spatial gain off, the region power must keep its old value exactly, not merely
        // approximately.
        EXPECT_EQ(in0, f.s.InRegionPower);
      }
    }
  }
}

TEST(TrackerFeatures, ElevationFeatureAgainstDoubleLoop) {
  for (int mics : {4, 6}) {
    Fixture f(2, 1, mics);
    ASSERT_EQ(1, f.ok);
    int on = mics == 6 ? 1 : 0;
    f.t->SetValue(4, &on);
    f.Randomise(77u, 0.3f);
    // The elevation search steers along a single azimuth, so this index has to be set before the
    // call. The reference reads the same column 23 of Geom.
    f.s.AzPeakIdx = 23;
    const RTSourceTrackerState& t = f.s;
    const int step = t.AltMicOn ? 2 : 1;
    std::vector<double> C(10, 1.0), E(10, 0.0);
    // MidBin itself is included here, whereas the azimuth reference starts its upper band one bin
    // later.
    for (int k = t.MidBin; k < t.HighBin; ++k) {
      double P[10];
      for (int e = 0; e < 10; ++e) {
        cd s = 0.0;
        for (int m = 0; m < t.NumMics; m += step) {
          // Index 9 is summed without steering: a wave from straight above reaches a flat array at
          // all microphones at once.
          const cd st = e == 9 ? cd(1.0, 0.0)
                               : SteerRef(-(t.PhaseScale[0] * static_cast<float>(k) * t.Geom[m][23] * t.ElSin[e]));
          s += st * X(f, m, k);
        }
        P[e] = std::norm(s);
      }
      const int es = MaxIndexRef(std::vector<double>(P, P + 10));
      // Steep elevations need more evidence. Winners 0 to 6 always count, 7 and 8 only if power
      // rises from index 0 to 1, and 9 only if, in addition, index 0 stays below the ElZenithShare
      // fraction of the winner.
      bool count = es <= 6 || (es <= 8 && P[0] < P[1]) ||
                   (es == 9 && P[0] < P[1] && P[0] < t.Para.ElZenithShare * P[es]);
      if (count) {
        C[static_cast<size_t>(es)] += 1.0;
        E[static_cast<size_t>(es)] += P[es];
      }
    }
    std::vector<float> F0(t.ElFeature, t.ElFeature + 10), P0(t.ElPower, t.ElPower + 10);
    f.p.ElevationFeatureGen(f.ptrs.data());
    const double al = t.Para.FeatureAlpha;
    for (int e = 0; e < 10; ++e) {
      ExpectRel((1 - al) * F0[static_cast<size_t>(e)] + al * C[static_cast<size_t>(e)], t.ElFeature[e], 1e-6, "el", e);
      ExpectRel((1 - al) * P0[static_cast<size_t>(e)] + al * E[static_cast<size_t>(e)], t.ElPower[e], 1e-4, "elp", e);
    }
  }
}

TEST(TrackerFeatures, TwoMicrophoneNearFieldFeatureAgainstDoubleLoop) {
  for (float scale : {0.5f, 0.01f}) {
    Fixture f(0, 0, 2);
    ASSERT_EQ(1, f.ok);
    f.Randomise(5u, scale);
    const RTSourceTrackerState& t = f.s;
    std::vector<double> H(19, 0.0), P1(19, 0.0), P2(19, 0.0);
    double pm = 0.0;
    int pb = 0;
    const int k0 = t.Para.UseLowCut != 0.0f ? t.LowCutBin : 0;
    for (int k = std::max(k0, t.LowBin); k < t.HighBin; ++k) {
      double P[19];
      for (int a = 0; a < 19; ++a) {
        // Only microphone 1 is steered. Both channels are weighted per direction and then
        // averaged, so the powers depend on direction through the weights as well as the phase.
        const cd y = SteerRef(-(t.Geom[0][a] * static_cast<float>(k))) * X(f, 1, k) * static_cast<double>(t.NearFieldW1[a]);
        const cd z = X(f, 0, k) * static_cast<double>(t.NearFieldW2[a]);
        P[a] = std::norm(0.5 * (y + z));
      }
      // Collects local peaks, the two ends first. An end needs to beat its single neighbour, an
      // interior direction both. A flat spectrum gives an empty list, which leaves pmax at 0 and
      // the bin without effect.
      std::vector<int> list;
      if (P[0] > P[1]) list.push_back(0);
      if (P[18] > P[17]) list.push_back(18);
      for (int a = 1; a <= 17; ++a) {
        if (P[a] > P[a - 1] && P[a] > P[a + 1]) list.push_back(a);
      }
      double pmax = 0.0;
      int b = 0;
      for (int a : list) {
        if (P[a] > pmax) {
          pmax = P[a];
          b = a;
        }
      }
      // The bin at LowBin is evaluated but excluded from the maximum, and from P1 below.
      if (pmax > pm && k > t.LowBin) {
        pm = pmax;
        pb = k;
      }
      const double v = std::min(pmax, static_cast<double>(t.Para.SteerPowerCap));
      if (t.LowBin < k && k <= t.MidBin) P1[static_cast<size_t>(b)] += v;
      if (k >= t.MaxBin2ch) {
        for (int a : list) {
          if (a == 0 && P[0] > t.Para.CountShareThr * pmax) {
            // An end peak spreads its vote inward over four directions with falling weights, while
            // an interior peak reaches only its direct neighbours, and only those strong enough
            // themselves.
            H[0] += 1.0, H[1] += 0.75, H[2] += 0.5, H[3] += 0.25;
            // Holds when the end is the strongest peak and its power is not cut by the cap. The
            // comparison is made in float because the doubles carry more digits than the library's
            // values.
            if (static_cast<float>(P[0]) == static_cast<float>(v)) P2[0] += P[0];
          } else if (a == 18 && P[18] > t.Para.CountShareThr * pmax) {
            H[15] += 0.25, H[16] += 0.5, H[17] += 0.75, H[18] += 1.0;
            if (static_cast<float>(P[18]) == static_cast<float>(v)) P2[18] += P[18];
          } else if (a > 0 && a < 18 && P[a] >= t.Para.HighShareThr * pmax) {
            H[static_cast<size_t>(a)] += 1.0;
            if (P[a - 1] > t.Para.HighShareThr * pmax) H[static_cast<size_t>(a - 1)] += 0.75;
            if (P[a + 1] > t.Para.HighShareThr * pmax) H[static_cast<size_t>(a + 1)] += 0.75;
            P2[static_cast<size_t>(a)] += P[a];
          }
        }
      }
    }
    std::vector<float> F0(t.AzFeature, t.AzFeature + 19);
    float maxPow = 0.0f;
    int peakBin = 0;
    f.p.AzimuthFeatureGen2ch(f.ptrs.data(), &maxPow, &peakBin);
    EXPECT_EQ(pb, peakBin);
    ExpectRel(pm, maxPow, 1e-5, "maxPow", 0);
    const double al = t.Para.FeatureAlpha;
    for (int a = 0; a < 19; ++a) {
      ExpectRel((1 - al) * F0[static_cast<size_t>(a)] + al * H[static_cast<size_t>(a)], t.AzFeature[a], 1e-6, "f", a);
      // No old value enters here: on a fresh fixture the smoothed powers start at 0, whereas the
      // feature does not and needs F0.
      ExpectRel(al * P1[static_cast<size_t>(a)], t.AzPower[a], 1e-4, "p", a);
      ExpectRel(al * P2[static_cast<size_t>(a)], t.AzPowerHigh[a], 1e-4, "h", a);
    }
  }
}

TEST(TrackerFeatures, LongLinearArrayPhasesBeyondOneTurn) {
  // Four microphones at 50 mm: the outer pair's phase reaches about 13.6 rad.
  Fixture f(4, 0, 4, 1, 50);
  // Row 2 is the microphone farthest from the reference and column 18 an end of the half plane. At
  // 13.6 rad the phase exceeds two full turns (12.57), so taking off a single turn would not bring
  // it into the table's range.
  const float phi = f.s.Geom[2][18] * 79.0f;
  EXPECT_GT(phi, 13.5f);
  f.p.OnlinePhaseGen(0, 0, 79, 1, f.s.Steer);
  for (int m = 0; m < 3; ++m) {
    for (int a = 0; a < 19; ++a) {
      const double ph = static_cast<double>(f.s.Geom[m][a]) * 79.0;
      const cd want = std::polar(1.0, ph);  // e^(j k PhaseScale sin theta)
      // Rounding to a whole degree is off by at most half a degree, or 0.0087 rad, which fits
      // within 0.01.
      EXPECT_NEAR(want.real(), f.s.Steer[m][a].re, 0.01) << m << " " << a;
      EXPECT_NEAR(want.imag(), f.s.Steer[m][a].im, 0.01) << m << " " << a;
    }
  }
}

TEST(TrackerFloors, VoiceProbabilityRisesOnChangeAndDecaysOnSteadyInput) {
  Fixture f(2, 1, 4);
  RTSourceTrackerState& t = f.s;
  t.BlockCount = 10;
  for (int a = 0; a < 36; ++a) t.AzFeaturePrev[a] = t.AzFeature[a] = 5.0f;
  t.AzFeature[7] = 20.0f;  // change of 15 > 9
  t.VoiceProb = 0.2f;
  f.p.VoiceProbEst(0.0f, 10, 36);
  // The smoothed change takes the full 20 - 5 in a single block, so a rise is not averaged.
  EXPECT_EQ(15.0f, t.FeatDiffSmooth);
  // 0.6 is halfway from 0.2 to 1.
  EXPECT_FLOAT_EQ(0.6f, t.VoiceProb);
  // Steady: no change; the feature change decays toward its floor and the
  // probability falls by 1/8 above 0.25 and by 1/4 at or below it.
  t.AzFeature[7] = 5.0f;
  t.FeatDiffSmooth = 0.0f;
  t.FeatDiffFloor = 1.0f;
  t.PeakSmooth = 1.0f;
  t.PeakFloor = 1.0f;
  t.VoiceProb = 0.5f;
  f.p.VoiceProbEst(1.0f, 10, 36);
  EXPECT_FLOAT_EQ(0.4375f, t.VoiceProb);
  // Exactly 0.25 must take the faster fall: 0.25 x 3/4 = 0.1875, where the slower one would give
  // 0.21875.
  t.VoiceProb = 0.25f;
  f.p.VoiceProbEst(1.0f, 10, 36);
  EXPECT_FLOAT_EQ(0.1875f, t.VoiceProb);
}

TEST(TrackerFloors, WarmUpWithSilenceLetsFloorsFall) {
  Fixture f(2, 1, 4);
  RTSourceTrackerState& t = f.s;
  for (int a = 0; a < 36; ++a) t.AzPower[a] = 0.0f;
  f.p.AzimuthFloorEst(1.0f, 36);
  // The floor starts at 1 and moves toward the power of 0 by the fraction FloorFallAlpha.
  EXPECT_EQ(1.0f - t.Para.FloorFallAlpha, t.AzPowerFloor[0]);
  for (int a = 0; a < 36; ++a) t.AzPower[a] = 2.0f;
  f.p.AzimuthFloorEst(1.0f, 36);
  EXPECT_EQ(2.0f, t.AzPowerFloor[0]);  // warm-up with a positive mean
}

TEST(TrackerFloors, WindowedPeakFloorStaysBelowTheWindowMinimum) {
  Fixture f(2, 1, 4);
  RTSourceTrackerState& t = f.s;
  t.BlockCount = 10;
  for (int b = 0; b < 600; ++b) {
    // The input steps from 2 to 50 halfway. The bound is checked on every block, so a floor that
    // ran ahead of the window minimum after the step would be caught.
    f.p.VoiceProbEst(b < 300 ? 2.0f : 50.0f, 5, 36);
    EXPECT_LE(t.PeakFloor, std::max(1.4f * t.PeakWinMin, 1.0f) + 1e-6f) << b;
  }
}

TEST(TrackerFloors, TwoMicrophoneResetHoldsTheFeatureFloor) {
  Fixture f(0, 0, 2);
  RTSourceTrackerState& t = f.s;
  t.BlockCount = 10;
  for (int a = 0; a < 19; ++a) {
    t.AzPowerHighFloor[a] = 1.0f;
    t.AzPowerHighLocalMin[a] = 0.5f;
    t.AzPowerHigh[a] = 200.0f;  // above 127 x floor in every direction
    t.AzFeature[a] = 3.0f + a;
  }
  f.p.AzimuthFloorEst2ch(2, 30.0f);  // peakBin 2 <= LowCutBin
  // The reset needs all directions far above their floor together with a low peak bin. It then
  // starts a hold of ten blocks and lifts the high-band floor straight to the current power.
  EXPECT_EQ(10, t.ResetHoldCount2ch);
  EXPECT_EQ(200.0f, t.AzPowerHighFloor[4]);
  // Nine further blocks stay within the hold. The feature changes on each one, so equality shows
  // that the floor is copied every time and not left from an earlier block.
  for (int b = 0; b < 9; ++b) {
    for (int a = 0; a < 19; ++a) t.AzFeature[a] = 40.0f + b;
    f.p.AzimuthFloorEst2ch(2, 50.0f);
    EXPECT_EQ(40.0f + b, t.AzFeatureFloor[3]) << b;
  }
}

TEST(TrackerGrouping, StSortAndWrappedDistance) {
  float v[3] = {1, 3, 2};
  int idx[3];
  // With a last argument of 0 the sort fills idx itself with the original positions, which is why
  // the array is passed uninitialised.
  StSort(v, idx, 3, 0);
  EXPECT_EQ(3.0f, v[0]);
  EXPECT_EQ(2.0f, v[1]);
  EXPECT_EQ(1.0f, v[2]);
  EXPECT_EQ(1, idx[0]);
  EXPECT_EQ(2, idx[1]);
  EXPECT_EQ(0, idx[2]);
  float eq[4] = {2, 2, 5, 2};
  int ei[4] = {7, 8, 9, 6};
  // With a last argument of 1 the caller's labels are kept and travel with the values: 5 was
  // labelled 9, so 9 comes first. The order of the labels of the equal values is left unchecked.
  StSort(eq, ei, 4, 1);
  EXPECT_EQ(9, ei[0]);
  EXPECT_EQ(2.0f, eq[1]);
  float two[2] = {1, 4};
  int ti[2];
  StSort(two, ti, 2, 0);
  EXPECT_EQ(1, ti[0]);
  // Distance is measured around a circle of 36 steps, so 35 and 0 are one step apart and 18 is the
  // largest possible distance.
  EXPECT_EQ(1.0f, StWrapDist(35.0f, 0.0f));
  EXPECT_EQ(18.0f, StWrapDist(0.0f, 18.0f));
}

TEST(TrackerGrouping, CandidateAtTheHalfPlaneEdgeNeedsItsCircularNeighbour) {
  Fixture f(4, 0, 4);
  RTSourceTrackerState& t = f.s;
  t.BlockCount = 10;
  SetLevels(t, 19, {10.0f, 1.0f, 1.0f, 1.0f, 10.0f, 1.0f});  // the steered power plays no part
  t.AzFeature[0] = 30.0f;
  int n = 0, c[36];
  float r[36], x[36];
  f.p.CandidateEst(30.0f, &n, c, r, x, 19);
  ASSERT_EQ(1, n);
  EXPECT_EQ(0, c[0]);
  // The feature's excess over its floor, 30 - 1.
  EXPECT_EQ(29.0f, x[0]);
  EXPECT_EQ(10.0f, r[0]);
  t.AzFeature[18] = 31.0f;  // circular neighbour of 0
  f.p.CandidateEst(31.0f, &n, c, r, x, 19);
  ASSERT_EQ(1, n);
  // The stronger neighbour 18 both suppresses 0 and becomes the candidate itself.
  EXPECT_EQ(18, c[0]);
  t.AzFeature[18] = 10.0f;
  t.AzFeature[2] = 31.0f;  // second neighbour on the half plane
  f.p.CandidateEst(31.0f, &n, c, r, x, 19);
  ASSERT_EQ(1, n);
  EXPECT_EQ(2, c[0]);
  t.AzPowerHigh[2] = 2000.0f;
  f.p.CandidateEst(31.0f, &n, c, r, x, 19);
  EXPECT_EQ(1024.0f, r[0]);  // capped
  // Candidates are reported from block 10 on, which is why the other tests set BlockCount to 10
  // first.
  t.BlockCount = 9;
  f.p.CandidateEst(31.0f, &n, c, r, x, 19);
  EXPECT_EQ(0, n);
}

TEST(TrackerGrouping, SlotsOpenMatchDecayAndClose) {
  Fixture f(2, 1, 4);
  RTSourceTrackerState& t = f.s;
  t.BlockCount = 10;
  SetLevels(t, 36, {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f});  // the high band as it starts
  t.FloorRange = 3.0f;  // above the gate: slots open freely
  t.FloorRangePrev = 3.0f;
  int c[2] = {5, 20};
  float r[2] = {1024.0f, 20.0f}, x[2] = {20.0f, 20.0f};
  f.p.AzimuthGrouping(2, c, r, x, 10, 36);
  EXPECT_EQ(1, t.SlotActive[0]);
  EXPECT_EQ(5.0f, t.SlotAz[0]);
  EXPECT_EQ(1024.0f, t.SlotStrength[0]);
  EXPECT_EQ(1, t.SlotActive[1]);
  EXPECT_EQ(20.0f, t.SlotAz[1]);
  // A matched candidate pulls the slot slowly.
  int c2[1] = {6};
  float r2[1] = {1024.0f}, x2[1] = {20.0f};
  f.p.AzimuthGrouping(1, c2, r2, x2, 10, 36);
  // The slot moves from 5 toward 6 by the fraction GroupAzAlpha.
  EXPECT_FLOAT_EQ(5.0f + t.Para.GroupAzAlpha, t.SlotAz[0]);
  // Without candidates a slot at 1024 closes after 91 blocks.
  int blocks = 0;
  // The limit of 200 ends the loop even if the slot never closes.
  while (t.SlotActive[0] && blocks < 200) {
    f.p.AzimuthGrouping(0, c2, r2, x2, 10, 36);
    ++blocks;
  }
  EXPECT_EQ(91, blocks);
  EXPECT_EQ(-1.0f, t.SlotAz[0]);
  // With all eight slots active a new candidate opens nothing.
  for (int s = 0; s < 8; ++s) {
    OpenSlot(t, s, 4.0f * s, 100.0f);
  }
  // Direction 34 is two steps from the slot at 0 across the wrap, yet it must neither replace a
  // slot nor pull one.
  int c3[1] = {34};
  f.p.AzimuthGrouping(1, c3, r2, x2, 10, 36);
  for (int s = 0; s < 8; ++s) EXPECT_EQ(4.0f * s, t.SlotAz[s]);
}

TEST(TrackerGrouping, NearestTiesGoToTheFirst) {
  Fixture f(2, 1, 4);
  RTSourceTrackerState& t = f.s;
  t.BlockCount = 10;
  OpenSlot(t, 0, 10.0f, 50.0f);
  int c[2] = {9, 11};
  float r[2] = {100.0f, 200.0f}, x[2] = {0.0f, 0.0f};
  // No two directions on the circle are more than 18 steps apart, so this distance can never be
  // reached.
  t.Para.GroupNewDist = 100.0f;  // no new slots
  t.Para.GroupMatchDist = 1.5f;
  f.p.AzimuthGrouping(2, c, r, x, 10, 36);
  // Candidates 9 and 11 are both one step from the slot. The azimuth moves toward 9 and the
  // strength becomes 100, not 200, so the first one is used.
  EXPECT_FLOAT_EQ(10.0f * (1.0f - t.Para.GroupAzAlpha) + 9.0f * t.Para.GroupAzAlpha, t.SlotAz[0]);
  EXPECT_EQ(100.0f, t.SlotStrength[0]);
}

TEST(TrackerGrouping, ElevationSlotsOpenMatchAndMerge) {
  Fixture f(2, 1, 4);
  RTSourceTrackerState& t = f.s;
  t.BlockCount = 10;
  for (int e = 0; e < 10; ++e) {
    t.ElPower[e] = 1.0f;
    t.ElPowerFloor[e] = 1.0f;
    t.ElFeature[e] = 1.0f;
    t.ElFeatureFloor[e] = 1.0f;
  }
  t.ElPeakIdx = 3;
  t.AzPeakIdx = t.AzHighPeakIdx = 10;
  t.ElPower[3] = 5.0f;
  t.ElFeature[3] = 20.0f;
  f.p.ElevationGrouping_v1(10);
  ASSERT_EQ(1, t.ElSlotActive[0]);
  EXPECT_EQ(3.0f, t.ElSlotEl[0]);
  EXPECT_EQ(10.0f, t.ElSlotAz[0]);
  // A new slot starts with 1/16 of the feature's excess over its floor: (20 - 1) / 16 = 1.1875.
  const float s1 = 0.0625f * 19.0f;
  EXPECT_FLOAT_EQ(s1, t.ElSlotStrength[0]);
  f.p.ElevationGrouping_v1(10);  // matched, nothing new opened
  // Strength is a running average with weight 1/16, so the second block gives about 2.30.
  EXPECT_FLOAT_EQ(0.9375f * s1 + 0.0625f * 19.0f, t.ElSlotStrength[0]);
  EXPECT_EQ(0, t.ElSlotActive[1]);
  // A weaker slot at nearly the same azimuth is merged away.
  t.ElSlotActive[1] = 1;
  // Half a step away in azimuth but four elevations higher: the merge goes by azimuth and the
  // stronger slot, at about 2.3 or more against 0.5, survives.
  t.ElSlotAz[1] = 10.5f;
  t.ElSlotEl[1] = 7.0f;
  t.ElSlotStrength[1] = 0.5f;
  f.p.ElevationGrouping_v1(10);
  EXPECT_EQ(1, t.ElSlotActive[0]);
  EXPECT_EQ(0, t.ElSlotActive[1]);
  EXPECT_EQ(-1.0f, t.ElSlotAz[1]);
  // Version 2 opens from a peak of both power and feature.
  Fixture g(2, 1, 4);
  RTSourceTrackerState& u = g.s;
  u.BlockCount = 10;
  for (int e = 0; e < 10; ++e) {
    u.ElPower[e] = u.ElFeature[e] = u.ElFeatureFloor[e] = 1.0f;
  }
  u.ElPower[5] = 4.0f;
  u.ElFeature[5] = 9.0f;
  u.AzPeakIdx = u.AzHighPeakIdx = 7;
  g.p.ElevationGrouping_v2();
  ASSERT_EQ(1, u.ElSlotActive[0]);
  EXPECT_EQ(5.0f, u.ElSlotEl[0]);
  EXPECT_EQ(7.0f, u.ElSlotAz[0]);
  u.AzHighPeakIdx = 8;  // feature and high-band peaks disagree: nothing more opens
  // The slot is closed by hand so that a wrongly opened one would show up in the check.
  u.ElSlotActive[0] = 0;
  u.ElSlotStrength[0] = 0.0f;
  g.p.ElevationGrouping_v2();
  EXPECT_EQ(0, u.ElSlotActive[0]);
}
