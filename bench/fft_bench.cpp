// 256- and 512-point real FFT, forward, inverse and the pair, beside FFTW
// (single precision, FFTW_MEASURE plans) and KissFFT.
//
// Naming: <Kind>/<library>/<N>; scripts/bench.sh prints every corvane time
// as a ratio to the fftw time of the same kind and size.
//
// FFTW's complex-to-real plan destroys its input, so its inverse restores the
// spectrum before every call (a copy of N+2 floats, as the CCS inverse of the
// library makes into its own work buffer). The pair needs no restore: the
// forward writes the spectrum the inverse consumes.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <kissfft/kiss_fftr.h>

#include <cstring>
#include <vector>

#include "QvdFFT.h"
#include "bench_kit.h"

namespace {

using benchkit::Order;

std::vector<float> Signal(int n) { return benchkit::Signal(n, 12345u); }

// ---------------------------------------------------------------- corvane

struct Corvane {
  explicit Corvane(int n) : x(Signal(n)), X(static_cast<size_t>(n) + 2), y(static_cast<size_t>(n)) {
    ARM_qvdFFTInitAlloc_R_32f(&spec, Order(n), IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
    ARM_qvdFFTFwd_RToCCS_32f(x.data(), X.data(), spec, nullptr);
  }
  ~Corvane() { ARM_qvdFFTFree_R_32f(spec); }
  void Forward() { ARM_qvdFFTFwd_RToCCS_32f(x.data(), X.data(), spec, nullptr); }
  void Inverse() { ARM_qvdFFTInv_CCSToR_32f(X.data(), y.data(), spec, nullptr); }
  IppsFFTSpec_R_32f* spec = nullptr;
  std::vector<float> x, X, y;
};

// ---------------------------------------------------------------- FFTW

struct Fftw {
  explicit Fftw(int n) : n(n) {
    in = fftwf_alloc_real(static_cast<size_t>(n));
    out = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    back = fftwf_alloc_real(static_cast<size_t>(n));
    saved = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    fwd = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    inv = fftwf_plan_dft_c2r_1d(n, out, back, FFTW_MEASURE);
    const std::vector<float> x = Signal(n);
    std::memcpy(in, x.data(), sizeof(float) * static_cast<size_t>(n));
    fftwf_execute(fwd);
    std::memcpy(saved, out, sizeof(fftwf_complex) * static_cast<size_t>(n / 2 + 1));
  }
  ~Fftw() {
    fftwf_destroy_plan(fwd);
    fftwf_destroy_plan(inv);
    fftwf_free(in);
    fftwf_free(out);
    fftwf_free(back);
    fftwf_free(saved);
  }
  void Forward() { fftwf_execute(fwd); }
  void Inverse() {
    std::memcpy(out, saved, sizeof(fftwf_complex) * static_cast<size_t>(n / 2 + 1));
    fftwf_execute(inv);
  }
  void Pair() {
    fftwf_execute(fwd);
    fftwf_execute(inv);
  }
  int n;
  float *in, *back;
  fftwf_complex *out, *saved;
  fftwf_plan fwd, inv;
};

// ---------------------------------------------------------------- KissFFT

struct Kiss {
  explicit Kiss(int n) : x(Signal(n)), X(static_cast<size_t>(n / 2 + 1)), y(static_cast<size_t>(n)) {
    fwd = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    inv = kiss_fftr_alloc(n, 1, nullptr, nullptr);
    kiss_fftr(fwd, x.data(), X.data());
  }
  ~Kiss() {
    kiss_fftr_free(fwd);
    kiss_fftr_free(inv);
  }
  void Forward() { kiss_fftr(fwd, x.data(), X.data()); }
  void Inverse() { kiss_fftri(inv, X.data(), y.data()); }
  kiss_fftr_cfg fwd, inv;
  std::vector<float> x;
  std::vector<kiss_fft_cpx> X;
  std::vector<float> y;
};

// FFTW's pair skips the restore of its inverse (see the top of the file).
void RealFftPairFftw(benchmark::State& state) {
  Fftw lib(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    lib.Pair();
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(benchkit::Forward<Corvane>)->Name("RealFftForward/corvane")->Arg(256)->Arg(512);
BENCHMARK(benchkit::Forward<Fftw>)->Name("RealFftForward/fftw")->Arg(256)->Arg(512);
BENCHMARK(benchkit::Forward<Kiss>)->Name("RealFftForward/kissfft")->Arg(256)->Arg(512);
BENCHMARK(benchkit::Inverse<Corvane>)->Name("RealFftInverse/corvane")->Arg(256)->Arg(512);
BENCHMARK(benchkit::Inverse<Fftw>)->Name("RealFftInverse/fftw")->Arg(256)->Arg(512);
BENCHMARK(benchkit::Inverse<Kiss>)->Name("RealFftInverse/kissfft")->Arg(256)->Arg(512);
BENCHMARK(benchkit::ForwardInverse<Corvane>)->Name("RealFftFwdInv/corvane")->Arg(256)->Arg(512);
BENCHMARK(RealFftPairFftw)->Name("RealFftFwdInv/fftw")->Arg(256)->Arg(512);
BENCHMARK(benchkit::ForwardInverse<Kiss>)->Name("RealFftFwdInv/kissfft")->Arg(256)->Arg(512);
