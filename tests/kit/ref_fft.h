// Double-precision reference transform of the test fixtures and evaluation
// tools (header only, no test framework).
#pragma once
#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace testkit {

// In-place radix-2 FFT of a power-of-two length (sign -1 forward, +1 inverse
// without scaling).
inline void Fft(std::vector<std::complex<double>>& a, int sign) {
  constexpr double kPi = 3.14159265358979323846;
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double ang = sign * 2.0 * kPi / static_cast<double>(len);
    const std::complex<double> wl(std::cos(ang), std::sin(ang));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1.0, 0.0);
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= wl;
      }
    }
  }
}

}  // namespace testkit
