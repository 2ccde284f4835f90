// Shoebox-room impulse responses by the image-source method, in double
// precision, for the evaluation tools: every image up to the response's
// length contributes 1/r times the wall reflection factor per bounce, at the
// nearest sample. The wall factor follows Sabine's formula for the wanted
// reverberation time.
#pragma once
#include <cmath>
#include <cstdlib>
#include <vector>

namespace roomir {

struct Vec3 {
  double x, y, z;
};

struct Room {
  Vec3 size{5.5, 4.5, 2.7};  // m
  double t60 = 0.4;          // s
  int fs = 16000;
};

constexpr double kSoundSpeed = 343.0;

// Reflection factor of every wall: T60 = 0.161 V / (S alpha), alpha = 1 - beta^2.
inline double WallFactor(const Room& r) {
  const Vec3& L = r.size;
  const double V = L.x * L.y * L.z, S = 2.0 * (L.x * L.y + L.x * L.z + L.y * L.z);
  double alpha = 0.161 * V / (S * r.t60);
  if (alpha > 1.0) alpha = 1.0;
  return std::sqrt(1.0 - alpha);
}

// Response from src to mic, len samples; the direct path at distance d has
// gain 1/d (d in m).
inline std::vector<double> Impulse(const Room& r, const Vec3& src, const Vec3& mic, int len) {
  std::vector<double> h(static_cast<size_t>(len), 0.0);
  const double beta = WallFactor(r);
  const double maxDist = kSoundSpeed * len / r.fs;
  const Vec3& L = r.size;
  const int nx = static_cast<int>(maxDist / (2 * L.x)) + 1, ny = static_cast<int>(maxDist / (2 * L.y)) + 1,
            nz = static_cast<int>(maxDist / (2 * L.z)) + 1;
  const double s[3] = {src.x, src.y, src.z}, m[3] = {mic.x, mic.y, mic.z}, l[3] = {L.x, L.y, L.z};
  const int lim[3] = {nx, ny, nz};
  // Per axis: image coordinate 2 n L + (1 - 2 p) s with p in {0, 1}; it
  // meets |2n - p| + |2n| ... walls: |n - p| + |n| reflections.
  std::vector<double> pos[3], refl[3];
  for (int a = 0; a < 3; ++a) {
    for (int n = -lim[a]; n <= lim[a]; ++n)
      for (int p = 0; p <= 1; ++p) {
        pos[a].push_back(2.0 * n * l[a] + (1 - 2 * p) * s[a] - m[a]);
        refl[a].push_back(std::abs(n - p) + std::abs(n));
      }
  }
  for (size_t i = 0; i < pos[0].size(); ++i) {
    const double dx2 = pos[0][i] * pos[0][i];
    for (size_t j = 0; j < pos[1].size(); ++j) {
      const double dxy2 = dx2 + pos[1][j] * pos[1][j];
      if (dxy2 > maxDist * maxDist) continue;
      for (size_t k = 0; k < pos[2].size(); ++k) {
        const double d = std::sqrt(dxy2 + pos[2][k] * pos[2][k]);
        const long t = std::lround(d / kSoundSpeed * r.fs);
        if (t >= len) continue;
        h[static_cast<size_t>(t)] += std::pow(beta, refl[0][i] + refl[1][j] + refl[2][k]) / (d > 0.05 ? d : 0.05);
      }
    }
  }
  return h;
}

}  // namespace roomir
