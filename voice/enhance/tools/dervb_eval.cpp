// Evaluates the dereverberator on a synthetic four-microphone room: a
// non-stationary source (Gaussian noise with a random envelope changing every
// 20 to 80 ms) reaches each microphone through its own room response, a
// direct path and early reflections within the first 30 ms followed by an
// exponentially decaying diffuse tail (T60 0.5 s). The early and late parts
// are convolved separately, so each block's output can be compared with the
// early part of its input:
//   late suppression = late input energy / energy of (output - early input)
//   early level      = <output, early input> / early input energy
// both over every processed channel and bin after the first 20 s.
// Usage: dervb_eval [--check] [--taps]; --taps uses longer predictions than
// the default properties. With --check the exit status says whether the late
// suppression is at least 5 dB and the early level within 1 dB.
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "DERVBCLtAPI.h"
#include "EvalSignals.h"
#include "toolargs/ToolArgs.h"

using namespace evalsig;

int main(int argc, char** argv) {
  bool check = false, taps = false;
  static const char kUsage[] = "usage: dervb_eval [--check] [--taps]\n";
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--check") == 0) {
      check = true;
    } else if (std::strcmp(argv[a], "--taps") == 0) {
      taps = true;
    } else if (toolargs::IsHelp(argv[a])) {
      return toolargs::Usage(kUsage);
    } else {
      return toolargs::Usage(kUsage, argv[a]);
    }
  }
  constexpr int kMics = 4;
  const size_t n = static_cast<size_t>(50 * kFs);
  std::mt19937 rng(2024u);
  std::normal_distribution<double> g(0.0, 1.0);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> src(n);
  for (size_t i = 0; i < n;) {
    const size_t len = static_cast<size_t>((0.02 + 0.06 * u(rng)) * kFs);
    const double env = std::pow(10.0, (-30.0 * u(rng)) / 20.0);
    for (size_t k = 0; k < len && i < n; ++k, ++i) src[i] = 0.05 * env * g(rng);
  }
  const double t60 = 0.5;
  const size_t rirLen = static_cast<size_t>(0.6 * kFs), earlyLen = static_cast<size_t>(0.05 * kFs);
  std::vector<std::vector<double>> xe(kMics), xl(kMics);
  for (int m = 0; m < kMics; ++m) {
    std::vector<double> he(earlyLen, 0.0), hl(rirLen, 0.0);
    he[16 + 3 * m] = 1.0;
    for (int r = 0; r < 8; ++r) {
      const size_t d = 48 + static_cast<size_t>(u(rng) * 432.0);  // 3 to 30 ms
      he[d] += (u(rng) < 0.5 ? -1.0 : 1.0) * (0.2 + 0.4 * u(rng));
    }
    for (size_t i = earlyLen; i < rirLen; ++i) {
      const double t = static_cast<double>(i) / kFs;
      hl[i] = 0.12 * g(rng) * std::exp(-6.907755 * t / t60);
    }
    xe[m] = Convolve(src, he);
    xl[m] = Convolve(src, hl);
  }

  std::vector<unsigned char> work(22880);
  DERVBCLtAPI* dv = CreateDERVBCLt(work.data(), static_cast<int>(work.size()));
  if (dv == nullptr) return 2;
  DERVBCLt_PROP prop = DefaultDERVBCLtProp;
  if (taps) {
    const int t[5] = {10, 10, 8, 8, 6};
    for (int b = 0; b < 5; ++b) prop.Set_SubbandTap[b] = t[b];
  }
  if (dv->Lock(16000, kMics, &prop) != 0) return 2;
  DERVBCLt_PROP_Ind ind = DefaultDERVBCLtProp_Ind;
  dv->SetProperty(&ind);

  std::vector<std::vector<std::complex<double>>> E(kMics, std::vector<std::complex<double>>(kBins)),
      Lt(kMics, std::vector<std::complex<double>>(kBins));
  std::vector<std::vector<Ipp32fc>> X(kMics, std::vector<Ipp32fc>(kBins));
  double lateIn = 0, resid = 0, early = 0, cross = 0, outE = 0;
  const long blocks = static_cast<long>(n / kHop);
  const long settle = 20 * kFs / kHop;
  for (long b = 1; b <= blocks; ++b) {
    const long end = b * kHop;
    Ipp32fc* ptr[kMics];
    for (int m = 0; m < kMics; ++m) {
      Spectrum(xe[m], end, E[m].data());
      Spectrum(xl[m], end, Lt[m].data());
      for (int k = 0; k < kBins; ++k) {
        const std::complex<double> x = E[m][k] + Lt[m][k];
        X[m][k] = {static_cast<float>(x.real()), static_cast<float>(x.imag())};
      }
      ptr[m] = X[m].data();
    }
    dv->ProcessOneBlock(ptr, ptr);
    if (b < settle) continue;
    for (int m = 0; m < kMics; ++m) {
      for (int k = 1; k < kBins; ++k) {
        const std::complex<double> y(X[m][k].re, X[m][k].im);
        lateIn += std::norm(Lt[m][k]);
        resid += std::norm(y - E[m][k]);
        early += std::norm(E[m][k]);
        cross += (y * std::conj(E[m][k])).real();
        outE += std::norm(y);
      }
    }
  }
  delete dv;
  const double lateDb = 10.0 * std::log10(lateIn / resid);
  const double earlyDb = 10.0 * std::log10(cross / early);
  std::printf("dervb_eval (%s properties): direct+early to late ratio %.2f dB\n", taps ? "longer" : "default",
              10.0 * std::log10(early / lateIn));
  std::printf("late-reverberation suppression: %.2f dB\n", lateDb);
  std::printf("early part level change:        %.2f dB\n", earlyDb);
  std::printf("output to input energy:         %.2f dB\n", 10.0 * std::log10(outE / (early + lateIn)));
  if (!check) return 0;
  const bool ok = lateDb >= 5.0 && std::fabs(earlyDb) <= 1.0;
  std::printf("%s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
