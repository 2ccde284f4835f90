// Shared pieces of the transform benchmarks: the seeded input, the transform
// order of a length, and the timing loops over a library wrapper that offers
// Forward() and Inverse() on buffers it set up itself.
#pragma once
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace benchkit {

// n values uniform in [-1, 1), the same for the same seed and length.
inline std::vector<float> Signal(int n, unsigned seed) {
  std::mt19937 gen(seed + static_cast<unsigned>(n));
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> x(static_cast<size_t>(n));
  for (float& v : x) v = dist(gen);
  return x;
}

// log2 of a power-of-two length.
inline int Order(int n) {
  int m = 0;
  while ((1 << m) < n) ++m;
  return m;
}

// Lib is made for the length state.range(0).
template <typename Lib>
void Forward(benchmark::State& state) {
  Lib lib(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    lib.Forward();
    benchmark::ClobberMemory();
  }
}

template <typename Lib>
void Inverse(benchmark::State& state) {
  Lib lib(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    lib.Inverse();
    benchmark::ClobberMemory();
  }
}

template <typename Lib>
void ForwardInverse(benchmark::State& state) {
  Lib lib(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    lib.Forward();
    lib.Inverse();
    benchmark::ClobberMemory();
  }
}

}  // namespace benchkit
