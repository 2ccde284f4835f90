// Runs a tracker over a synthesised scene, block by block.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RTSourceTrackerAPI.h"
#include "array_scene.h"

namespace trackrun {

struct Setup {
  int method = 2;
  int geometry = 1;
  int distanceMm = 50;
  int beams = 1;
  int multiBeamOpt = 0;
  std::vector<int> channels;  // scene microphones handed to the tracker, in order
};

struct Trace {
  std::vector<std::vector<float>> az;  // per block, per beam (degrees)
  std::vector<std::vector<float>> el;
};

inline Trace Run(const Setup& s, const scene::Spec& spec) {
  Trace tr;
  RTSourceTrackerAPI* t = CreateRTSourceTracker(s.method, s.geometry, s.distanceMm);
  if (t == nullptr) return tr;
  std::vector<float> scratch(4096);
  const int mics = static_cast<int>(s.channels.size());
  if (t->Lock(16000, mics, scratch.data(), static_cast<int>(scratch.size() * sizeof(float)), s.beams, 5.0f) != 1) {
    delete t;
    return tr;
  }
  int one = 1;
  t->SetValue(0, &one);
  int opt = s.multiBeamOpt;
  t->SetValue(3, &opt);
  const int n = RTSourceTrackerSpectrumBins(s.method) * 2 - 2;
  const auto x = scene::Synthesize(spec);
  scene::Stft stft(n);
  std::vector<std::vector<Ipp32fc>> spec1;
  std::vector<Ipp32fc*> ptr(static_cast<size_t>(mics));
  const int blocks = stft.Blocks(x);
  std::vector<std::vector<double>> sel;
  for (int c : s.channels) sel.push_back(x[static_cast<size_t>(c)]);
  for (int j = 0; j < blocks; ++j) {
    stft.Block(sel, j, spec1);
    for (int m = 0; m < mics; ++m) ptr[static_cast<size_t>(m)] = spec1[static_cast<size_t>(m)].data();
    t->LocalizeOneBlock(ptr.data());
    std::vector<float> az(static_cast<size_t>(s.beams > 0 ? s.beams : 1)), el(az.size());
    t->GetValue(1, az.data());
    t->GetValue(2, el.data());
    tr.az.push_back(az);
    tr.el.push_back(el);
  }
  delete t;
  return tr;
}

// Wrapped angular difference in degrees.
inline float AngleDiff(float a, float b) {
  float d = std::fabs(a - b);
  while (d > 360.0f) d -= 360.0f;
  return d > 180.0f ? 360.0f - d : d;
}

// First block >= from after which beam b stays within tol of target up to
// block to (exclusive); -1 when it never settles.
inline int SettledFrom(const Trace& tr, int b, float target, float tol, int from, int to) {
  int settled = -1;
  for (int j = from; j < to && j < static_cast<int>(tr.az.size()); ++j) {
    const bool ok = AngleDiff(tr.az[static_cast<size_t>(j)][static_cast<size_t>(b)], target) <= tol;
    if (ok && settled < 0) settled = j;
    if (!ok) settled = -1;
  }
  return settled;
}

inline bool OnGrid(double az) { return std::fmod(std::fabs(az), 10.0) == 0.0; }

// A talker with speech-like spectra at azimuth az from startSec to endSec.
inline scene::Source Talker(double az, double startSec, double endSec = 1e9, uint32_t seed = 1) {
  scene::Source src;
  src.azimuthDeg = az;
  src.startSec = startSec;
  src.endSec = endSec;
  src.seed = seed;
  src.tiltHz = 500.0;
  return src;
}

// A talker at az1 from 1 s to 4 s, then at az2 until 8 s (speech-like
// spectra, sensor noise 25 dB down). The beam must hold az1 from 100 blocks
// after onset until the move (within 5 degrees on the grid, 10 off it), and
// az2 within 10 degrees from 150 blocks after the move on.
inline void ExpectFollowsMove(const Setup& s, const scene::Geometry& g, double az1, double az2) {
  scene::Spec spec;
  spec.geom = g;
  spec.seconds = 8.0;
  spec.sources = {Talker(az1, 1.0, 4.0), Talker(az2, 4.0, 8.0, 7)};
  const Trace tr = Run(s, spec);
  ASSERT_EQ(500u, tr.az.size());
  const int onset = 63, move = 250, end = 500;
  const float t1 = OnGrid(az1) ? 5.0f : 10.0f, t2 = 10.0f;
  const int s1 = SettledFrom(tr, 0, static_cast<float>(az1), t1, onset, move);
  EXPECT_TRUE(s1 >= 0 && s1 <= onset + 100) << "method " << s.method << " az " << az1 << " settled at " << s1;
  const int s2 = SettledFrom(tr, 0, static_cast<float>(az2), t2, move, end);
  EXPECT_TRUE(s2 >= 0 && s2 <= move + 150) << "method " << s.method << " moved to " << az2 << " settled at " << s2
                                           << " final " << tr.az.back()[0];
}

// Two talkers taking turns every second for 8 s; at the end one beam must
// sit within 10 degrees of each.
inline void ExpectBeamOnEachTalker(const Setup& s, const scene::Geometry& g, double a1, double a2) {
  scene::Spec spec;
  spec.geom = g;
  spec.seconds = 9.0;
  for (int i = 0; i < 8; ++i) {
    spec.sources.push_back(Talker(i % 2 ? a2 : a1, 1.0 + i, 2.0 + i, 10u + static_cast<uint32_t>(i)));
  }
  const Trace tr = Run(s, spec);
  ASSERT_FALSE(tr.az.empty());
  const std::vector<float>& last = tr.az.back();
  for (double target : {a1, a2}) {
    float best = 360.0f;
    for (float v : last) best = std::fmin(best, AngleDiff(v, static_cast<float>(target)));
    EXPECT_LE(best, 10.0f) << "method " << s.method << " talker " << target;
  }
  float spread = 0.0f;
  for (size_t i = 0; i < last.size(); ++i) {
    for (size_t j = i + 1; j < last.size(); ++j) spread = std::fmax(spread, AngleDiff(last[i], last[j]));
  }
  EXPECT_GT(spread, 20.0f);
}

// One talker at (az, el) from 1 s to 5 s; the elevation read-out must be
// within 10 degrees from 100 blocks after onset on.
inline void ExpectElevation(const Setup& s, const scene::Geometry& g, double az, double el) {
  scene::Spec spec;
  spec.geom = g;
  spec.seconds = 5.0;
  scene::Source src = Talker(az, 1.0);
  src.elevationDeg = el;
  spec.sources.push_back(src);
  const Trace tr = Run(s, spec);
  ASSERT_FALSE(tr.el.empty());
  for (size_t j = 163; j < tr.el.size(); ++j) {
    ASSERT_LE(std::fabs(tr.el[j][0] - static_cast<float>(el)), 10.0f) << "block " << j;
    ASSERT_LE(AngleDiff(tr.az[j][0], static_cast<float>(az)), 5.0f) << "block " << j;
  }
}

}  // namespace trackrun
