// Evaluates the noise-reduction postfilter on a synthetic beam: speech-like
// signal plus stationary noise, with a noise reference that holds another
// realisation of the noise and a little speech leakage. The per-bin gain of
// every block is recovered as output over input and applied separately to
// the speech and the noise spectra (shadow filtering).
// Usage: nr_eval [--check]; with --check the exit status says whether the
// noise attenuation is at least 10 dB and the speech attenuation at most 3 dB.
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BSSNRLTAPI.h"
#include "EvalSignals.h"
#include "toolargs/ToolArgs.h"

using namespace evalsig;

int main(int argc, char** argv) {
  static const char kUsage[] = "usage: nr_eval [--check]\n";
  if (argc > 1 && toolargs::IsHelp(argv[1])) return toolargs::Usage(kUsage);
  if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "--check") != 0)) return toolargs::Usage(kUsage, argv[argc - 1]);
  const bool check = argc > 1;
  const size_t n = static_cast<size_t>(40 * kFs);
  std::vector<uint8_t> active;
  std::vector<double> speech = SpeechLike(n, 1234u, &active);
  std::vector<double> noise = ColouredNoise(n, 99u, 0.9);
  std::vector<double> noiseRef = ColouredNoise(n, 777u, 0.9);
  // Scale: speech at about -20 dBFS in its spurts, 10 dB above the noise.
  double ps = 0.0, cnt = 0.0;
  for (size_t i = 0; i < n; ++i) {
    if (active[i]) {
      ps += speech[i] * speech[i];
      cnt += 1.0;
    }
  }
  ps /= cnt;
  const double sg = 0.1 / std::sqrt(ps);
  const double ng = 0.1 / std::sqrt(Power(noise)) * std::pow(10.0, -10.0 / 20.0);
  for (size_t i = 0; i < n; ++i) {
    speech[i] *= sg;
    noiseRef[i] = ng * noiseRef[i] + 0.05 * speech[i];
    noise[i] *= ng;
  }

  BSSNRLTAPI* nr = CreateBssNrLt();
  if (nr == nullptr) return 2;
  std::vector<unsigned char> work(6240);
  if (nr->Lock(16000, 2, work.data(), static_cast<int>(work.size())) != 1) return 2;
  BssNrLtPara para = DefaultBssNrLtPara;
  nr->SetValue(21, &para);
  int one = 1;
  nr->SetValue(0, &one);

  std::vector<std::complex<double>> S(kBins), N(kBins), R(kBins);
  std::vector<Ipp32fc> in0(kBins), in1(kBins), out0(kBins), out1(kBins);
  std::vector<float> echo(kBins, 0.0f);
  double nIn = 0, nOut = 0, sIn = 0, sOut = 0, segIn = 0, segOut = 0;
  int segCount = 0, noiseBlocks = 0;
  const long blocks = static_cast<long>(n / kHop);
  const long settle = 300;  // blocks before the figures are gathered
  for (long b = 1; b <= blocks; ++b) {
    const long end = b * kHop;
    Spectrum(speech, end, S.data());
    Spectrum(noise, end, N.data());
    Spectrum(noiseRef, end, R.data());
    for (int k = 0; k < kBins; ++k) {
      const std::complex<double> y = S[k] + N[k];
      in0[k] = {static_cast<float>(y.real()), static_cast<float>(y.imag())};
      in1[k] = {static_cast<float>(R[k].real()), static_cast<float>(R[k].imag())};
    }
    int sA = 0;
    float gE = 1.0f;
    nr->SetValue(17, &gE);
    nr->SetValue(16, echo.data());
    nr->SetValue(15, &sA);
    Ipp32fc* in[2] = {in0.data(), in1.data()};
    Ipp32fc* out[2] = {out0.data(), out1.data()};
    nr->ProcessOneBlock(in, out);
    if (b < settle) continue;
    int act = 0, silent = 1;
    for (long i = end - kFft; i < end; ++i) {
      if (i >= 0 && active[i]) act++;
      if (i >= 0 && active[i]) silent = 0;
    }
    double es = 0, en = 0, esO = 0, enO = 0;
    for (int k = 0; k < kBins; ++k) {
      const double mi = std::hypot(static_cast<double>(in0[k].re), static_cast<double>(in0[k].im));
      const double mo = std::hypot(static_cast<double>(out0[k].re), static_cast<double>(out0[k].im));
      const double g = mi > 0.0 ? mo / mi : 1.0;
      es += std::norm(S[k]);
      en += std::norm(N[k]);
      esO += g * g * std::norm(S[k]);
      enO += g * g * std::norm(N[k]);
    }
    if (silent) {
      nIn += en;
      nOut += enO;
      ++noiseBlocks;
    } else if (act == kFft) {
      sIn += es;
      sOut += esO;
      auto clampDb = [](double v) { return v < -10.0 ? -10.0 : (v > 35.0 ? 35.0 : v); };
      segIn += clampDb(10.0 * std::log10(es / en));
      segOut += clampDb(10.0 * std::log10(esO / enO));
      ++segCount;
    }
  }
  delete nr;
  const double noiseAtt = 10.0 * std::log10(nIn / nOut);
  const double speechAtt = 10.0 * std::log10(sIn / sOut);
  const double segGain = (segOut - segIn) / segCount;
  std::printf("nr_eval: %d noise-only blocks, %d speech blocks\n", noiseBlocks, segCount);
  std::printf("noise attenuation (noise-only blocks): %.2f dB\n", noiseAtt);
  std::printf("speech attenuation (speech blocks):    %.2f dB\n", speechAtt);
  std::printf("segmental SNR improvement:             %.2f dB\n", segGain);
  if (!check) return 0;
  const bool ok = noiseAtt >= 10.0 && speechAtt <= 3.0 && std::isfinite(segGain);
  std::printf("%s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
