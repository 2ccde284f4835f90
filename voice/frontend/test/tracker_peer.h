// The tracker tests' access to the tracker's state and single steps, and a
// tracker locked for them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "RTSourceTracker.h"

struct RTSourceTrackerTestPeer {
  explicit RTSourceTrackerTestPeer(RTSourceTracker& tracker) : t(tracker), s(tracker) {}

  // Direction features.
  void OnlinePhaseGen(int mode, int index, int k, int step, Ipp32fc** rows) {
    t.OnlinePhaseGen(mode, index, k, step, rows);
  }
  void AzimuthFeatureGen(Ipp32fc** X, float* maxPow, int* peakBin, int G) {
    t.AzimuthFeatureGen(X, maxPow, peakBin, G);
  }
  void AzimuthFeatureGen2ch(Ipp32fc** X, float* maxPow, int* peakBin) { t.AzimuthFeatureGen2ch(X, maxPow, peakBin); }
  void ElevationFeatureGen(Ipp32fc** X) { t.ElevationFeatureGen(X); }
  void ChirpDetection(const Ipp32fc* spectrum, int bins) { t.ChirpDetection(spectrum, bins); }

  // Floors, voice probability and the spatial gain.
  void VoiceProbEst(float maxPow, int peakBin, int G) { t.VoiceProbEst(maxPow, peakBin, G); }
  void AzimuthFloorEst(float fmax, int G) { t.AzimuthFloorEst(fmax, G); }
  void AzimuthFloorEst2ch(int peakBin, float fmax) { t.AzimuthFloorEst2ch(peakBin, fmax); }
  void SpatialGlobalGain() {
    t.SpatialGlobalGain(s.AzFeature, s.AzFeatureFloor, s.AzPower, s.AzPowerHigh, s.AzPowerFloor, &s.SpatialGain);
  }

  // Candidates and grouping.
  void CandidateEst(float fmax, int* n, int* c, float* r, float* x, int G) { t.CandidateEst(fmax, n, c, r, x, G); }
  void AzimuthGrouping(int n, int* c, float* r, float* x, int peakBin, int G) {
    t.AzimuthGrouping(n, c, r, x, peakBin, G);
  }
  void ElevationGrouping_v1(int peakBin) { t.ElevationGrouping_v1(peakBin); }
  void ElevationGrouping_v2() { t.ElevationGrouping_v2(); }

  // Detectors and beam updates.
  int UpdtDetectMch(int c, int m, float mean, float maxC) { return t.UpdtDetectMch(c, m, mean, maxC); }
  int UpdtDetect2ch_v1(int c, int m) { return t.UpdtDetect2ch_v1(c, m); }
  int UpdtDetect2ch_v2(int c, int m) { return t.UpdtDetect2ch_v2(c, m); }
  float AzimuthUpdt(float cur, float target) { return t.AzimuthUpdt(cur, target); }
  void SingleBeamUpdt(int peakBin, int G) { t.SingleBeamUpdt(peakBin, G); }
  void SingleBeamRegionLock(int cand, int cur, int peakBin, int G) { t.SingleBeamRegionLock(cand, cur, peakBin, G); }
  void SingleBeamUpdt2ch(int peakBin) { t.SingleBeamUpdt2ch(peakBin); }
  void MultiBeamUpdt(int G) { t.MultiBeamUpdt(G); }
  void Interference(int beam, int G, bool multi) { t.Interference(beam, G, multi); }

  RTSourceTracker& t;
  RTSourceTrackerState& s;  // the tracker's state, to set up and inspect
};

namespace trackpeer {

inline RTSourceTracker* Make(int method, int geometry, int distanceMm) {
  return static_cast<RTSourceTracker*>(CreateRTSourceTracker(method, geometry, distanceMm));
}

// Make for the fixtures below, which need a tracker: a refused one ends the
// test programme with a line instead of a null dereference.
inline RTSourceTracker* MakeOrStop(int method, int geometry, int distanceMm) {
  RTSourceTracker* t = Make(method, geometry, distanceMm);
  if (t == nullptr) {
    std::fprintf(stderr, "no tracker for method %d, geometry %d, %d mm\n", method, geometry, distanceMm);
    std::abort();
  }
  return t;
}

// A tracker made and locked at 16 kHz on scratch memory of its own; ok is
// Lock's result. The method and geometry must make a tracker.
struct Locked {
  Locked(int method, int geometry, int distanceMm, int mics, int beams = 1, float historySeconds = 5.0f)
      : scratch(8192, 0.0f), t(MakeOrStop(method, geometry, distanceMm)), p(*t), s(p.s) {
    ok = t->Lock(16000, mics, scratch.data(), static_cast<int>(scratch.size() * sizeof(float)), beams,
                 historySeconds);
  }
  ~Locked() { delete t; }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  std::vector<float> scratch;
  RTSourceTracker* t;
  RTSourceTrackerTestPeer p;
  RTSourceTrackerState& s;
  int ok = 0;
};

// Slot k active at grid position az with the given strength.
inline void OpenSlot(RTSourceTrackerState& s, int k, float az, float strength) {
  s.SlotActive[k] = 1;
  s.SlotAz[k] = az;
  s.SlotStrength[k] = strength;
}

// Levels of the per-direction statistics.
struct Levels {
  float feature, featureFloor, power, powerFloor, high, highFloor;
};

// The statistics of the first n grid positions set to the levels v.
inline void SetLevels(RTSourceTrackerState& s, int n, const Levels& v) {
  for (int a = 0; a < n; ++a) {
    s.AzFeature[a] = v.feature;
    s.AzFeatureFloor[a] = v.featureFloor;
    s.AzPower[a] = v.power;
    s.AzPowerFloor[a] = v.powerFloor;
    s.AzPowerHigh[a] = v.high;
    s.AzPowerHighFloor[a] = v.highFloor;
  }
}

}  // namespace trackpeer
