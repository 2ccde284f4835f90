// Shared pieces of the spatial filter's tests against double references: the
// double view of the filter's spectra and state (what a reference takes over
// before a block and what the tests read after it), a locked filter with the
// switches every set-up sends, the planar block buffers, the absolute
// steering vectors of a direction, the lockstep bench (a filter beside its
// steering generator) and the small rig of the focused tests.
#pragma once
#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <vector>

#include "RTSpatialFilter.h"
#include "RTSpatialFilterAPI.h"
#include "RTSteerVectorAPI.h"
#include "sf_test_peer.h"

namespace sflockstep {

using cd = std::complex<double>;
constexpr int kN = 257;  // bins of a block
constexpr int kV = 258;  // stride of a microphone's spectrum and steering vector
constexpr int kMem = 64000;  // scratch bytes of the filters and steering generators here

inline cd D(Ipp32fc z) { return cd(z.re, z.im); }

// The filter's configuration and state in double (floats convert exactly).
struct FilterState {
  // Configuration.
  int M = 0, P = 0, refMode = 1, beamAverage = 1, ancOn = 1, even = 0, variant = 0;
  int blockCount = 0, steerReset = 0;
  int pairs[8][2] = {};
  SfPara para{};
  int bandLo = 0, bandHi = 0, splitBin = 0;
  double v = 0;  // the no-target hint
  // Coherence and canceller.
  double coh = 0, cohOut = 0, cohFloor = 0, cohDeficit = 0;
  std::vector<double> normPow;
  std::vector<cd> A[8];  // canceller weights, kV entries each
  int smallRoom = 0, smallRoomCount = 0;
  // Fixed-weight tracking of variants 1 and 2.
  double fixedStep = 0, magSmooth = 0, probSmooth = 0, baseSmooth = 0;
  int minWindow = 0;
  std::vector<double> tp;         // target power
  std::vector<cd> txs[8], W[8];   // target cross-spectra and fixed weights, kN entries each
  double magMean = 0, magMin1 = 0, magMin2 = 0, speechProb = 0;
  double hiS = 0, loS = 0, hiR = 0, loR = 0, tilt = 0;  // band smoothing, references, tilt ratio
  int minCount = 0;

  void Load(RTSpatialFilter& filter) {
    const RTSpatialFilterTestPeer f(filter);
    M = f.NumMics;
    P = f.NumPairs;
    refMode = f.RefMode;
    beamAverage = f.BeamAverage;
    ancOn = f.AncOn;
    even = f.EvenMicsOnly;
    variant = f.Variant;
    blockCount = f.BlockCount;
    steerReset = f.SteerReset;
    std::memcpy(pairs, f.Pairs, sizeof(pairs));
    para = f.Para;
    bandLo = f.BandLo;
    bandHi = f.BandHi;
    splitBin = f.SplitBin;
    v = f.NoiseHint;
    coh = f.Coh;
    cohOut = f.CohOut;
    cohFloor = f.CohFloor;
    cohDeficit = f.CohDeficit;
    normPow.assign(f.NormPow, f.NormPow + kN);
    tp.assign(f.TargetPow, f.TargetPow + kN);
    for (int i = 0; i < P; ++i) {
      A[i].resize(kV);
      for (int k = 0; k < kV; ++k) A[i][k] = D(f.AncW[i][k]);
      txs[i].resize(kN);
      W[i].resize(kN);
      for (int k = 0; k < kN; ++k) {
        txs[i][k] = D(f.TargetXs[i][k]);
        W[i][k] = D(f.FixedW[i][k]);
      }
    }
    smallRoom = f.SmallRoom;
    smallRoomCount = f.SmallRoomCount;
    fixedStep = f.FixedStep;
    magSmooth = f.MagSmooth;
    probSmooth = f.ProbSmooth;
    baseSmooth = f.BaseSmooth;
    minWindow = f.MinWindow;
    magMean = f.MagMean;
    magMin1 = f.MagMin1;
    magMin2 = f.MagMin2;
    minCount = f.MinCount;
    speechProb = f.SpeechProb;
    hiS = f.HiBandSmooth;
    loS = f.LoBandSmooth;
    hiR = f.HiBandRef;
    loR = f.LoBandRef;
    tilt = f.TiltRatio;
  }
};

// Locked at 16 kHz, hop 256, FFT 512 on mem (kMem bytes), switched on, with
// the beam averaging and canceller switches given.
inline RTSpatialFilter* LockedFilter(int geometry, int variant, int M, int refMode, std::vector<int> pairs,
                                     std::vector<unsigned char>& mem, int beamAverage, int ancOn) {
  RTSpatialFilter* f = static_cast<RTSpatialFilter*>(CreateRTSpatialFilter(geometry, variant));
  EXPECT_EQ(f->Lock(16000, 256, 512, M, refMode, pairs.data(), static_cast<int>(pairs.size() / 2), mem.data(),
                    kMem),
            1);
  int on = 1;
  f->SetValue(kSfEnable, &on);
  f->SetValue(kSfBeamAverage, &beamAverage);
  f->SetValue(kSfAncOn, &ancOn);
  return f;
}

// M planar spectra of kV values in x (inputs) and out, and their pointers.
struct Planes {
  explicit Planes(int M) : x(M * kV), out(M * kV), in(M), outp(M) {
    for (int m = 0; m < M; ++m) {
      in[m] = &x[m * kV];
      outp[m] = &out[m * kV];
    }
  }
  std::vector<Ipp32fc> x, out;
  std::vector<Ipp32fc*> in, outp;
};

// The absolute (refMode 1) steering vectors of M microphones towards azimuth
// az, elevation 70, from a steering generator of its own.
inline std::vector<Ipp32fc> AbsoluteSteer(int geometry, int M, float az) {
  std::vector<Ipp32fc> abs(M * kV);
  std::vector<unsigned char> mem(M * 2064);
  RTSteerVectorAPI* s = CreateSteerVector(geometry, 45);
  s->Lock(16000, M, 512, mem.data(), M * 2064);
  int n, len;
  std::memcpy(abs.data(), s->SteerVectorGen(1, az, 70.0f, &n, &len), M * 2064);
  delete s;
  return abs;
}

// The block's inputs x and the filter's steering vectors in double.
inline void InDouble(const std::vector<Ipp32fc>& x, RTSpatialFilter& f, int M, std::vector<std::vector<cd>>& X,
                     std::vector<std::vector<cd>>& S) {
  const RTSpatialFilterTestPeer p(f);
  X.assign(M, std::vector<cd>(kN));
  S.assign(M, std::vector<cd>(kN));
  for (int m = 0; m < M; ++m) {
    for (int k = 0; k < kN; ++k) {
      X[m][k] = D(x[m * kV + k]);
      S[m][k] = D(p.Steer[m][k]);
    }
  }
}

// A lockstep run's filter (with the no-target hint switched on) beside the
// steering generator of array type svType, which shares its scratch as in
// the processing objects; the block's inputs go in io.x.
struct Bench {
  Bench(int svType, int geometry, int variant, int M, int refMode, std::vector<int> pairs, int beamAverage,
        int ancOn)
      : mem(kMem), io(M), M(M) {
    sv = CreateSteerVector(svType, 45);
    EXPECT_EQ(sv->Lock(16000, M, 512, mem.data(), kMem), 1);
    f = LockedFilter(geometry, variant, M, refMode, pairs, mem, beamAverage, ancOn);
    int on = 1;
    f->SetValue(kSfNoiseHintOn, &on);
  }
  ~Bench() {
    delete f;
    delete sv;
  }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;
  // Before the block: its inputs and steering vectors in double, and the
  // filter's state as the block starts.
  void Before(std::vector<std::vector<cd>>& X, std::vector<std::vector<cd>>& S, FilterState& state) {
    InDouble(io.x, *f, M, X, S);
    state.Load(*f);
  }
  void Process() { f->ProcessOneBlock(io.in.data(), io.outp.data()); }
  // The filter's state after the block.
  FilterState After() {
    FilterState s;
    s.Load(*f);
    return s;
  }
  std::vector<unsigned char> mem;
  Planes io;
  int M;
  RTSteerVectorAPI* sv;
  RTSpatialFilter* f;
};

// A small rig of the focused tests: a locked filter (array type 1, the beam
// averaging and the canceller on) and its state, steering vectors set
// directly, the block's inputs in x.
struct Rig : Planes {
  Rig(int variant, int mics, int refMode, std::vector<int> pairs)
      : Planes(mics), mem(kMem), M(mics), f(LockedFilter(1, variant, mics, refMode, pairs, mem, 1, 1)), s(*f) {}
  ~Rig() { delete f; }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;
  void Steer(const std::vector<Ipp32fc>& s) {
    Ipp32fc* p = const_cast<Ipp32fc*>(s.data());
    f->SetValue(kSfSteerVectors, &p);
  }
  void Steer(Ipp32fc value) { Steer(std::vector<Ipp32fc>(M * kV, value)); }
  void Block() { f->ProcessOneBlock(in.data(), outp.data()); }
  void BlockInPlace() { f->ProcessOneBlock(in.data(), in.data()); }
  std::vector<unsigned char> mem;
  int M;
  RTSpatialFilter* f;
  RTSpatialFilterTestPeer s;  // the filter's state
};

// A row of a table of cases: the default case, changed as the row says.
template <class Case, class Change>
Case Named(const char* name, Change change) {
  Case c;
  c.name = name;
  change(c);
  return c;
}

}  // namespace sflockstep
