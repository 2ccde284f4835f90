// The analysis plus synthesis window pair per 256-sample hop (one Analysis
// and one Synthesis of the unchanged spectrum), N = 512 and 1024, beside the
// same pair built on FFTW (FFTW_MEASURE plans) and on KissFFT: the same
// framing, sine window, 1/N scaling and overlap-add in plain loops around each
// library's real transforms.
//
// Naming: AnaSynWinPair/<library>/<N>, so scripts/bench.sh prints the corvane
// time as a ratio to the others.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <kissfft/kiss_fftr.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "AnaWinAPI.h"
#include "SynWinAPI.h"

namespace {

constexpr int kHop = 256;
constexpr int kHops = 64;  // input cycled over several blocks, not one cached block

std::vector<float> Input() {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> in(static_cast<size_t>(kHop) * kHops);
  for (float& v : in) v = dist(rng);
  return in;
}

// ---------------------------------------------------------------- corvane

struct Corvane {
  explicit Corvane(int n)
      : ana(CreateAnaWin(n, kHop, 16000, SineWindow)), syn(CreateSynWin(n, kHop, 16000, SineWindow)),
        X(static_cast<size_t>(n) + 2) {}
  ~Corvane() {
    delete ana;
    delete syn;
  }
  bool ok() const { return ana && syn; }
  void Hop(const float* x, float* y) {
    ana->Analysis(const_cast<float*>(x), reinterpret_cast<Ipp32fc*>(X.data()));
    syn->Synthesis(reinterpret_cast<Ipp32fc*>(X.data()), y);
  }
  AnaWinAPI* ana;
  SynWinAPI* syn;
  std::vector<float> X;
};

// ------------------------------------------- the pair around another FFT

// Framing, windowing and overlap-add shared by the reference pairs; Fft
// supplies Forward (frame -> spectrum) and Inverse (spectrum -> back, unscaled).
template <typename Fft>
struct WindowPair {
  explicit WindowPair(int n)
      : fft(n), n(n), w(static_cast<size_t>(n)), hist(static_cast<size_t>(n)), acc(static_cast<size_t>(n)),
        gain(n == 1024 ? 0.5f : 1.0f) {
    for (int i = 0; i < n; ++i) w[i] = std::sin(static_cast<float>(i) * 3.1415927f * (1.0f / static_cast<float>(n)));
  }
  bool ok() const { return fft.ok(); }
  void Hop(const float* x, float* y) {
    const int mo = n - kHop;
    std::memmove(hist.data(), hist.data() + kHop, sizeof(float) * static_cast<size_t>(mo));
    std::memcpy(hist.data() + mo, x, sizeof(float) * kHop);
    float* frame = fft.frame();
    for (int i = 0; i < n; ++i) frame[i] = hist[i] * w[i];
    fft.Forward();
    fft.Inverse();
    const float* back = fft.back();
    const float scale = 1.0f / static_cast<float>(n);
    for (int i = 0; i < n; ++i) acc[i] += back[i] * scale * w[i];
    for (int i = 0; i < kHop; ++i) y[i] = acc[i] * gain;
    std::memmove(acc.data(), acc.data() + kHop, sizeof(float) * static_cast<size_t>(mo));
    std::memset(acc.data() + mo, 0, sizeof(float) * kHop);
  }
  Fft fft;
  int n;
  std::vector<float> w, hist, acc;
  float gain;
};

struct FftwFft {
  explicit FftwFft(int n) {
    in = fftwf_alloc_real(static_cast<size_t>(n));
    spec = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    out = fftwf_alloc_real(static_cast<size_t>(n));
    fwd = fftwf_plan_dft_r2c_1d(n, in, spec, FFTW_MEASURE);
    inv = fftwf_plan_dft_c2r_1d(n, spec, out, FFTW_MEASURE);
    std::memset(in, 0, sizeof(float) * static_cast<size_t>(n));
  }
  ~FftwFft() {
    fftwf_destroy_plan(fwd);
    fftwf_destroy_plan(inv);
    fftwf_free(in);
    fftwf_free(spec);
    fftwf_free(out);
  }
  bool ok() const { return fwd && inv; }
  float* frame() { return in; }
  const float* back() const { return out; }
  void Forward() { fftwf_execute(fwd); }
  void Inverse() { fftwf_execute(inv); }  // consumes the spectrum, as the window pair does
  float *in, *out;
  fftwf_complex* spec;
  fftwf_plan fwd, inv;
};

struct KissFft {
  explicit KissFft(int n)
      : fwd(kiss_fftr_alloc(n, 0, nullptr, nullptr)), inv(kiss_fftr_alloc(n, 1, nullptr, nullptr)),
        in(static_cast<size_t>(n)), spec(static_cast<size_t>(n / 2 + 1)), out(static_cast<size_t>(n)) {}
  ~KissFft() {
    kiss_fftr_free(fwd);
    kiss_fftr_free(inv);
  }
  bool ok() const { return fwd && inv; }
  float* frame() { return in.data(); }
  const float* back() const { return out.data(); }
  void Forward() { kiss_fftr(fwd, in.data(), spec.data()); }
  void Inverse() { kiss_fftri(inv, spec.data(), out.data()); }
  kiss_fftr_cfg fwd, inv;
  std::vector<float> in;
  std::vector<kiss_fft_cpx> spec;
  std::vector<float> out;
};

template <typename Pair>
void AnaSynWinPair(benchmark::State& state) {
  Pair pair(static_cast<int>(state.range(0)));
  if (!pair.ok()) {
    state.SkipWithError("set-up failed");
    return;
  }
  const std::vector<float> in = Input();
  std::vector<float> out(kHop);
  int hop = 0;
  for (auto _ : state) {
    pair.Hop(&in[static_cast<size_t>(hop) * kHop], out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    hop = (hop + 1) % kHops;
  }
  state.SetItemsProcessed(state.iterations());  // hops
}

}  // namespace

BENCHMARK(AnaSynWinPair<Corvane>)->Name("AnaSynWinPair/corvane")->Arg(512)->Arg(1024);
BENCHMARK(AnaSynWinPair<WindowPair<FftwFft>>)->Name("AnaSynWinPair/fftw")->Arg(512)->Arg(1024);
BENCHMARK(AnaSynWinPair<WindowPair<KissFft>>)->Name("AnaSynWinPair/kissfft")->Arg(512)->Arg(1024);
