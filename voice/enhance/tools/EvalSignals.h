// Seeded synthetic signals and a plain double-precision FFT for the
// evaluation tools of the postfilter and the dereverberator.
#pragma once
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "ref_fft.h"

namespace evalsig {

constexpr double kPi = 3.14159265358979323846;
constexpr int kFs = 16000;
constexpr int kFft = 512;
constexpr int kHop = 256;
constexpr int kBins = 257;

using testkit::Fft;

// Linear convolution through the FFT.
inline std::vector<double> Convolve(const std::vector<double>& x, const std::vector<double>& h) {
  size_t n = 1;
  while (n < x.size() + h.size()) n <<= 1;
  std::vector<std::complex<double>> a(n), b(n);
  for (size_t i = 0; i < x.size(); ++i) a[i] = x[i];
  for (size_t i = 0; i < h.size(); ++i) b[i] = h[i];
  Fft(a, -1);
  Fft(b, -1);
  for (size_t i = 0; i < n; ++i) a[i] *= b[i];
  Fft(a, 1);
  std::vector<double> y(x.size());
  for (size_t i = 0; i < y.size(); ++i) y[i] = a[i].real() / static_cast<double>(n);
  return y;
}

// 512-point spectrum (257 bins) of the frame ending at sample end, with a
// periodic square-root Hann window.
inline void Spectrum(const std::vector<double>& x, long end, std::complex<double>* out) {
  std::vector<std::complex<double>> a(kFft);
  for (int i = 0; i < kFft; ++i) {
    const long s = end - kFft + i;
    const double w = std::sqrt(0.5 - 0.5 * std::cos(2.0 * kPi * i / kFft));
    a[i] = (s >= 0 && s < static_cast<long>(x.size())) ? w * x[s] : 0.0;
  }
  Fft(a, -1);
  for (int k = 0; k < kBins; ++k) out[k] = a[k];
}

// Voiced speech-like signal: harmonics of a gliding pitch shaped by three
// moving formants, syllable-rate envelope, in talk spurts separated by
// pauses of exact silence. active[i] marks the samples of the spurts.
inline std::vector<double> SpeechLike(size_t n, uint32_t seed, std::vector<uint8_t>* active) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> s(n, 0.0);
  if (active) active->assign(n, 0);
  size_t i = static_cast<size_t>(0.5 * kFs);
  double phase[40] = {0};
  while (i < n) {
    const size_t spurt = static_cast<size_t>((0.8 + 0.8 * u(rng)) * kFs);
    const double f0a = 110.0 + 90.0 * u(rng), f0b = 110.0 + 90.0 * u(rng);
    const double fm1 = 400 + 400 * u(rng), fm2 = 1100 + 900 * u(rng), fm3 = 2300 + 800 * u(rng);
    const double syl = 3.0 + 2.0 * u(rng);
    for (size_t k = 0; k < spurt && i + k < n; ++k) {
      const double tt = static_cast<double>(k) / spurt;
      const double f0 = f0a + (f0b - f0a) * tt;
      const double env = std::pow(std::sin(kPi * tt), 0.3) * (0.55 + 0.45 * std::sin(2 * kPi * syl * k / kFs));
      double v = 0.0;
      for (int h = 1; h < 40; ++h) {
        const double f = h * f0;
        if (f > 7000.0) break;
        phase[h] += 2.0 * kPi * f / kFs;
        const double g = 1.0 / (1.0 + std::pow((f - fm1) / 150.0, 2)) + 0.5 / (1.0 + std::pow((f - fm2) / 200.0, 2)) +
                         0.25 / (1.0 + std::pow((f - fm3) / 250.0, 2)) + 0.02;
        v += g * std::sin(phase[h]);
      }
      s[i + k] = env * v;
      if (active) (*active)[i + k] = 1;
    }
    i += spurt + static_cast<size_t>((0.5 + 0.6 * u(rng)) * kFs);
  }
  return s;
}

// Stationary coloured noise (white Gaussian through a one-pole low-pass).
inline std::vector<double> ColouredNoise(size_t n, uint32_t seed, double pole) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0.0, 1.0);
  std::vector<double> x(n);
  double y = 0.0;
  for (size_t i = 0; i < n; ++i) {
    y = pole * y + g(rng);
    x[i] = y;
  }
  return x;
}

inline double Power(const std::vector<double>& x) {
  double s = 0.0;
  for (double v : x) s += v * v;
  return s / static_cast<double>(x.size());
}

}  // namespace evalsig
