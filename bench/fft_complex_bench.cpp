// 256- and 512-point complex FFT, forward and the forward-inverse pair, beside
// FFTW (single precision, FFTW_MEASURE plans) and KissFFT. The library's
// transforms run on interleaved (Ipp32fc) and on split data; FFTW and KissFFT
// on interleaved data. All out of place, unscaled.
//
// Naming: <Kind>/<library>/<N>, as in fft_bench.cpp, so scripts/bench.sh
// prints the corvane times as ratios to fftw and kissfft.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <kissfft/kiss_fft.h>

#include <cstring>
#include <vector>

#include "QvdFFTC.h"
#include "bench_kit.h"

namespace {

using benchkit::Order;

std::vector<float> Signal(int n) { return benchkit::Signal(n, 777u); }

// Interleaved data. Inverse() reads the X that Forward() writes, and the constructor runs no
// transform, so X holds a spectrum only once Forward() has been called; the pair loop keeps that
// order.
struct Corvane {
  explicit Corvane(int n) : x(static_cast<size_t>(n)), X(static_cast<size_t>(n)), y(static_cast<size_t>(n)) {
    // Each complex point takes two floats, real then imaginary: n = 256 draws 512 values, which
    // fill the 256 elements of x exactly.
    const std::vector<float> s = Signal(2 * n);
    std::memcpy(x.data(), s.data(), sizeof(float) * 2 * static_cast<size_t>(n));
    // The order is log2 of the length, 8 for 256 and 9 for 512. Without division a forward and
    // inverse round trip leaves y at n times x.
    ARM_qvdFFTInitAlloc_C_32fc(&spec, Order(n), IPP_FFT_NODIV_BY_ANY, ippAlgHintNone);
  }
  ~Corvane() { ARM_qvdFFTFree_C_32fc(spec); }
  void Forward() { ARM_qvdFFTFwd_CToC_32fc(x.data(), X.data(), spec, nullptr); }
  void Inverse() { ARM_qvdFFTInv_CToC_32fc(X.data(), y.data(), spec, nullptr); }
  IppsFFTSpec_C_32fc* spec = nullptr;
  std::vector<Ipp32fc> x, X, y;
};

struct CorvaneSplit {
  // The length is added to the generator's seed, so asking for n + 1 values gives im a different
  // sequence from re: for n = 256 the seeds are 1033 and 1034. With the same length both parts
  // would be equal. The resize below drops the extra value.
  explicit CorvaneSplit(int n)
      : re(Signal(n)), im(Signal(n + 1)), Re(static_cast<size_t>(n)), Im(static_cast<size_t>(n)),
        yRe(static_cast<size_t>(n)), yIm(static_cast<size_t>(n)) {
    im.resize(static_cast<size_t>(n));
    ARM_qvdFFTInitAlloc_C_32f(&spec, Order(n), IPP_FFT_NODIV_BY_ANY, ippAlgHintNone);
  }
  ~CorvaneSplit() { ARM_qvdFFTFree_C_32f(spec); }
  void Forward() { ARM_qvdFFTFwd_CToC_32f(re.data(), im.data(), Re.data(), Im.data(), spec, nullptr); }
  void Inverse() { ARM_qvdFFTInv_CToC_32f(Re.data(), Im.data(), yRe.data(), yIm.data(), spec, nullptr); }
  IppsFFTSpec_C_32f* spec = nullptr;
  std::vector<float> re, im, Re, Im, yRe, yIm;
};

// Each plan is bound to the buffers it was made with, so execution takes no arguments. An
// out-of-place complex plan keeps its input by default, so Inverse() needs no restore of out.
struct Fftw {
  explicit Fftw(int n) {
    in = fftwf_alloc_complex(static_cast<size_t>(n));
    out = fftwf_alloc_complex(static_cast<size_t>(n));
    back = fftwf_alloc_complex(static_cast<size_t>(n));
    fwd = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
    inv = fftwf_plan_dft_1d(n, out, back, FFTW_BACKWARD, FFTW_MEASURE);
    // Filled only after planning, because FFTW_MEASURE overwrites the arrays while it times
    // candidate plans.
    const std::vector<float> s = Signal(2 * n);
    std::memcpy(in, s.data(), sizeof(float) * 2 * static_cast<size_t>(n));
  }
  ~Fftw() {
    fftwf_destroy_plan(fwd);
    fftwf_destroy_plan(inv);
    fftwf_free(in);
    fftwf_free(out);
    fftwf_free(back);
  }
  void Forward() { fftwf_execute(fwd); }
  void Inverse() { fftwf_execute(inv); }
  fftwf_complex *in, *out, *back;
  fftwf_plan fwd, inv;
};

struct Kiss {
  explicit Kiss(int n) : x(static_cast<size_t>(n)), X(static_cast<size_t>(n)), y(static_cast<size_t>(n)) {
    const std::vector<float> s = Signal(2 * n);
    std::memcpy(x.data(), s.data(), sizeof(float) * 2 * static_cast<size_t>(n));
    // The second argument picks the direction, 0 forward and 1 inverse. With null memory arguments
    // KissFFT allocates the configuration itself, hence the frees in the destructor.
    fwd = kiss_fft_alloc(n, 0, nullptr, nullptr);
    inv = kiss_fft_alloc(n, 1, nullptr, nullptr);
  }
  ~Kiss() {
    kiss_fft_free(fwd);
    kiss_fft_free(inv);
  }
  void Forward() { kiss_fft(fwd, x.data(), X.data()); }
  void Inverse() { kiss_fft(inv, X.data(), y.data()); }
  kiss_fft_cfg fwd, inv;
  std::vector<kiss_fft_cpx> x, X, y;
};

}  // namespace

BENCHMARK(benchkit::Forward<Corvane>)->Name("ComplexFftForward/corvane")->Arg(256)->Arg(512);
BENCHMARK(benchkit::Forward<CorvaneSplit>)->Name("ComplexFftForwardSplit/corvane")->Arg(256)->Arg(512);
BENCHMARK(benchkit::Forward<Fftw>)->Name("ComplexFftForward/fftw")->Arg(256)->Arg(512);
BENCHMARK(benchkit::Forward<Kiss>)->Name("ComplexFftForward/kissfft")->Arg(256)->Arg(512);
// Every pass starts from the unchanged x and y is never fed back, so the unscaled results do not
// grow from one iteration to the next.
BENCHMARK(benchkit::ForwardInverse<Corvane>)->Name("ComplexFftFwdInv/corvane")->Arg(256)->Arg(512);
BENCHMARK(benchkit::ForwardInverse<CorvaneSplit>)->Name("ComplexFftFwdInvSplit/corvane")->Arg(256)->Arg(512);
BENCHMARK(benchkit::ForwardInverse<Fftw>)->Name("ComplexFftFwdInv/fftw")->Arg(256)->Arg(512);
BENCHMARK(benchkit::ForwardInverse<Kiss>)->Name("ComplexFftFwdInv/kissfft")->Arg(256)->Arg(512);
