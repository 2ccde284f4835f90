// Test fixture: far-field plane waves on a microphone array, in double
// precision.
//
// Geometry: microphone positions in millimetres. A source at azimuth theta
// and elevation value eps (90 = in the plane of the array, 0 = on its axis)
// lies in direction u = (sin eps cos theta, sin eps sin theta, cos eps); the
// microphone at p hears the source signal s(t + p.u / c), c = 343000 mm/s.
// Circular(n, r) puts microphone i at angle 360 i / n on the circle (an
// optional centre microphone comes last); Linear(n, d) puts microphone k at
// (0, -k d, 0), so azimuth 0 is broadside and +90 lies on microphone 0's end.
// These are the direction conventions of the sound-source tracker's grids.
//
// Signals: each source is band-limited noise (200 Hz to 4 kHz, optionally
// tilted like speech) with a syllable-rate envelope, active in [start, end) seconds at a given rms level
// (full scale 1.0). The delays are applied exactly, as phase shifts over one
// FFT of the whole signal. Every microphone adds independent white sensor
// noise noiseDownDb below the loudest source level; before the first source
// starts (the quiet lead-in) only this noise is heard.
//
// Spectra: a double-precision STFT, periodic Hann window of N samples, hop
// 256; block j ends at sample 256 (j + 1) and bin k is
// sum_n w[n] x[n] e^(-j 2 pi k n / N) (N/2 + 1 bins, the real-FFT layout),
// rounded to float at the end.
#pragma once
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "ipp_types.h"
#include "ref_fft.h"

namespace scene {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSoundMmPerS = 343000.0;
constexpr int kRate = 16000;
constexpr int kHop = 256;

struct Mic {
  double x, y, z;
};
using Geometry = std::vector<Mic>;

inline Geometry Circular(int n, double radiusMm, bool centre = false) {
  Geometry g;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * kPi * i / n;
    g.push_back({radiusMm * std::cos(a), radiusMm * std::sin(a), 0.0});
  }
  if (centre) g.push_back({0.0, 0.0, 0.0});
  return g;
}

inline Geometry Linear(int n, double spacingMm) {
  Geometry g;
  for (int k = 0; k < n; ++k) g.push_back({0.0, -k * spacingMm, 0.0});
  return g;
}

struct Source {
  double azimuthDeg = 0.0;
  double elevationDeg = 90.0;  // elevation value: 90 in the plane
  double startSec = 0.0;
  double endSec = 1e9;
  double rms = 0.05;
  uint32_t seed = 1;
  // Speech-like tilt: amplitude 1 / (1 + f / tiltHz); 0 keeps the band flat.
  double tiltHz = 0.0;
};

struct Spec {
  Geometry geom;
  std::vector<Source> sources;
  double seconds = 5.0;
  double noiseDownDb = 25.0;
  uint32_t noiseSeed = 99;
};

using testkit::Fft;

// Per-microphone time signals.
inline std::vector<std::vector<double>> Synthesize(const Spec& spec) {
  const size_t len = static_cast<size_t>(spec.seconds * kRate);
  size_t n = 1;
  while (n < len + 4096) n <<= 1;
  const size_t mics = spec.geom.size();
  std::vector<std::vector<double>> out(mics, std::vector<double>(len, 0.0));
  double loudest = 0.0;
  for (const Source& s : spec.sources) {
    loudest = std::max(loudest, s.rms);
    std::mt19937 rng(s.seed);
    std::normal_distribution<double> nd(0.0, 1.0);
    std::vector<std::complex<double>> sig(n);
    for (size_t t = 0; t < n; ++t) sig[t] = nd(rng);
    Fft(sig, -1);
    const size_t lo = static_cast<size_t>(200.0 * n / kRate), hi = static_cast<size_t>(4000.0 * n / kRate);
    for (size_t k = 0; k < n; ++k) {
      const size_t kk = k <= n / 2 ? k : n - k;
      if (kk < lo || kk > hi) {
        sig[k] = 0.0;
      } else if (s.tiltHz > 0.0) {
        sig[k] /= 1.0 + static_cast<double>(kk) * kRate / static_cast<double>(n) / s.tiltHz;
      }
    }
    Fft(sig, +1);
    // Envelope: syllables of about 4 Hz, switched on in [start, end).
    std::vector<double> env(n, 0.0);
    double power = 0.0;
    size_t active = 0;
    for (size_t t = 0; t < n; ++t) {
      const double sec = static_cast<double>(t) / kRate;
      if (sec < s.startSec || sec >= s.endSec || t >= len) continue;
      const double e = 0.6 + 0.4 * std::sin(2.0 * kPi * 4.0 * (sec - s.startSec));
      env[t] = e;
      power += std::norm(sig[t]) * e * e;
      ++active;
    }
    const double scale = active ? s.rms / std::sqrt(power / static_cast<double>(active)) : 0.0;
    std::vector<std::complex<double>> src(n);
    for (size_t t = 0; t < n; ++t) src[t] = sig[t].real() * env[t] * scale;
    Fft(src, -1);
    const double th = s.azimuthDeg * kPi / 180.0, ep = s.elevationDeg * kPi / 180.0;
    const double ux = std::sin(ep) * std::cos(th), uy = std::sin(ep) * std::sin(th), uz = std::cos(ep);
    for (size_t m = 0; m < mics; ++m) {
      const Mic& p = spec.geom[m];
      const double lead = (p.x * ux + p.y * uy + p.z * uz) / kSoundMmPerS;  // seconds earlier
      std::vector<std::complex<double>> x(n);
      for (size_t k = 0; k < n; ++k) {
        const double f = (k <= n / 2 ? static_cast<double>(k) : static_cast<double>(k) - static_cast<double>(n)) *
                         kRate / static_cast<double>(n);
        x[k] = src[k] * std::polar(1.0, 2.0 * kPi * f * lead);
      }
      Fft(x, +1);
      for (size_t t = 0; t < len; ++t) out[m][t] += x[t].real() / static_cast<double>(n);
    }
  }
  const double noiseRms = loudest * std::pow(10.0, -spec.noiseDownDb / 20.0);
  std::mt19937 rng(spec.noiseSeed);
  std::normal_distribution<double> nd(0.0, noiseRms);
  for (size_t m = 0; m < mics; ++m) {
    for (size_t t = 0; t < len; ++t) out[m][t] += nd(rng);
  }
  return out;
}

// STFT blocks of the given channels (double arithmetic, float results).
class Stft {
 public:
  explicit Stft(int fftSize) : n_(fftSize), w_(fftSize) {
    for (int i = 0; i < n_; ++i) w_[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * i / n_);
  }
  int Bins() const { return n_ / 2 + 1; }
  int Blocks(const std::vector<std::vector<double>>& x) const { return static_cast<int>(x[0].size()) / kHop; }
  // spectra[m] receives Bins() values of block j of channel m.
  void Block(const std::vector<std::vector<double>>& x, int j, std::vector<std::vector<Ipp32fc>>& spectra) const {
    spectra.resize(x.size());
    std::vector<std::complex<double>> buf(static_cast<size_t>(n_));
    const int64_t end = static_cast<int64_t>(kHop) * (j + 1);
    for (size_t m = 0; m < x.size(); ++m) {
      for (int i = 0; i < n_; ++i) {
        const int64_t t = end - n_ + i;
        buf[static_cast<size_t>(i)] = t >= 0 ? x[m][static_cast<size_t>(t)] * w_[static_cast<size_t>(i)] : 0.0;
      }
      Fft(buf, -1);
      spectra[m].resize(static_cast<size_t>(Bins()));
      for (int k = 0; k < Bins(); ++k) {
        spectra[m][static_cast<size_t>(k)] = Ipp32fc{static_cast<float>(buf[static_cast<size_t>(k)].real()),
                                                      static_cast<float>(buf[static_cast<size_t>(k)].imag())};
      }
    }
  }

 private:
  int n_;
  std::vector<double> w_;
};

}  // namespace scene
