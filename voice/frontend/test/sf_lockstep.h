// Shared pieces of the spatial filter's lockstep tests against double
// references: the double view of the filter's spectra, a locked filter with
// the switches every set-up sends, the planar block buffers, and the
// absolute steering vectors of a direction.
#pragma once
#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <vector>

#include "RTSpatialFilter.h"
#include "RTSpatialFilterAPI.h"
#include "RTSteerVectorAPI.h"

namespace sflockstep {

using cd = std::complex<double>;
constexpr int kN = 257;  // bins of a block
constexpr int kV = 258;  // stride of a microphone's spectrum and steering vector

inline cd D(Ipp32fc z) { return cd(z.re, z.im); }

// Locked at 16 kHz, hop 256, FFT 512 on mem (64000 bytes), switched on, with
// the beam averaging and canceller switches given.
inline RTSpatialFilter* LockedFilter(int geometry, int variant, int M, int refMode, std::vector<int> pairs,
                                     std::vector<unsigned char>& mem, int beamAverage, int ancOn) {
  RTSpatialFilter* f = static_cast<RTSpatialFilter*>(CreateRTSpatialFilter(geometry, variant));
  EXPECT_EQ(f->Lock(16000, 256, 512, M, refMode, pairs.data(), static_cast<int>(pairs.size() / 2), mem.data(),
                    64000),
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
inline void InDouble(const std::vector<Ipp32fc>& x, const RTSpatialFilter& f, int M, std::vector<std::vector<cd>>& X,
                     std::vector<std::vector<cd>>& S) {
  X.assign(M, std::vector<cd>(kN));
  S.assign(M, std::vector<cd>(kN));
  for (int m = 0; m < M; ++m) {
    for (int k = 0; k < kN; ++k) {
      X[m][k] = D(x[m * kV + k]);
      S[m][k] = D(f.Steer[m][k]);
    }
  }
}

}  // namespace sflockstep
