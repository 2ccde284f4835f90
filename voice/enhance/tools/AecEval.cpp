/*
 * Measures an echo canceller on synthetic signals whose true echo paths are known. Run builds far
 * ends, random rooms, noise and near-end speech, then drives the pre-filter, the canceller and the
 * post-filter block by block. Two shadow copies of the filters carry the clean near end and the
 * echo alone, so that the canceller's output can be compared with what it should have been. The
 * energies kept for each block are then turned into ERLE, convergence times, double-talk figures
 * and traces. StandardScenarios supplies the inputs and Table prints the results. Randomness comes
 * from generators seeded by the scenario, so runs can be repeated.
 */
#include "AecEval.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "GeneralPrePostProcess.h"
#include "LtGeneralAEC_v2.h"
#include "LtOnePathAEC_v7.h"
#include "QvdFFT.h"

namespace aeceval {
namespace {

constexpr int kFs = 16000;
constexpr int kHop = 256;
constexpr int kN = 512;
constexpr int kMics = 4;
constexpr int kRefs = 2;
constexpr int kTail = 2048;
constexpr int kScratch = 42320;
// The room response lasts 100 ms at 16 kHz and so fits within the 128 ms tail that the canceller
// models.
constexpr int kRoomLen = 1600;
constexpr double kPi = 3.14159265358979323846;

// Speech-like signal: a voiced/unvoiced excitation through two slowly moving
// formant resonators, in syllables separated by pauses.
std::vector<float> SpeechLike(size_t n, uint32_t seed, double rms) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  std::vector<double> y(n, 0.0);
  double f1 = 500, f2 = 1500, f0 = 140, phase = 0;
  double s1a = 0, s1b = 0, s2a = 0, s2b = 0;
  // Both ends start at zero, so the first sample already draws a syllable and a set of formants;
  // on is flipped there, which makes the signal begin with sound and not with a pause.
  size_t segEnd = 0, sylEnd = 0, sylStart = 0;
  bool on = false, voiced = true;
  const size_t ramp = kFs * 30 / 1000;
  for (size_t t = 0; t < n; ++t) {
    if (t >= sylEnd) {
      on = !on;
      sylStart = t;
      sylEnd = t + static_cast<size_t>(kFs * (on ? 0.15 + 0.2 * uni(rng) : 0.06 + 0.14 * uni(rng)));
      voiced = uni(rng) < 0.8;
    }
    if (t >= segEnd) {
      // Pitch and formants take a random step every 20 ms and are clamped, so they wander without
      // leaving their ranges. All draws share one generator: adding or removing one changes
      // everything after it.
      segEnd = t + kFs / 50;
      f1 = std::fmin(900, std::fmax(300, f1 + 80 * gauss(rng)));
      f2 = std::fmin(2600, std::fmax(900, f2 + 200 * gauss(rng)));
      f0 = std::fmin(220, std::fmax(100, f0 + 5 * gauss(rng)));
    }
    double ex;
    if (voiced) {
      // The phase counts pitch periods, and each time it passes 1 a unit pulse is added to a
      // little noise. At 140 Hz that is about every 114 samples. Keeping the remainder preserves
      // the pitch when the period is not a whole number of samples.
      phase += f0 / kFs;
      ex = 0.05 * gauss(rng);
      if (phase >= 1.0) {
        phase -= 1.0;
        ex += 1.0;
      }
    } else {
      ex = 0.3 * gauss(rng);
    }
    auto reson = [](double x, double f, double& a, double& b) {
      // Two-pole resonator whose pole radius gives a bandwidth of about 100 Hz. The caller owns
      // the two state values, so each formant keeps its own and they run on through the pauses,
      // where only the envelope silences the output.
      const double R = std::exp(-kPi * 100.0 / kFs);
      const double c1 = 2 * R * std::cos(2 * kPi * f / kFs), c2 = -R * R;
      const double v = x + c1 * a + c2 * b;
      b = a;
      a = v;
      return v;
    };
    double v = reson(reson(ex, f1, s1a, s1b), f2, s2a, s2b);
    double env = 0.0;
    if (on) {
      const size_t a = t - sylStart, b = sylEnd - t;
      // The distance to the nearer edge of the syllable sets a sine-squared fade of 30 ms at both
      // ends. The shortest syllable has 2400 samples and the two ramps together 960, so full level
      // is always reached.
      const size_t m = a < b ? a : b;
      env = m >= ramp ? 1.0 : std::pow(std::sin(0.5 * kPi * static_cast<double>(m) / ramp), 2);
    }
    y[t] = v * env;
  }
  double e = 0;
  for (double v : y) e += v * v;
  // Scale so that the active parts have about the wanted level.
  const double g = rms / std::sqrt(e / static_cast<double>(n) / 0.6 + 1e-30);
  std::vector<float> out(n);
  for (size_t t = 0; t < n; ++t) out[t] = static_cast<float>(y[t] * g);
  return out;
}

std::vector<float> White(size_t n, uint32_t seed, double rms) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> gauss(0.0, rms);
  std::vector<float> out(n);
  for (auto& v : out) v = static_cast<float>(gauss(rng));
  return out;
}

// Direct path after a short delay, then an exponentially decaying tail
// (about 60 dB over the response), scaled to the given energy.
std::vector<float> Room(std::mt19937& rng, double energy) {
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::uniform_int_distribution<int> delay(16, 80);
  std::vector<double> h(kRoomLen, 0.0);
  const int d = delay(rng);
  // exp(-6.9) is about 0.001, so the tail has dropped by 60 dB in amplitude at the end of the
  // response, whatever the delay drawn.
  const double tau = (kRoomLen - d) / 6.9;
  // The direct path has a random sign and twice the standard deviation of the tail's start. As it
  // is never zero, the energy e that is divided by below cannot be zero either.
  h[d] = 2.0 * (gauss(rng) > 0 ? 1.0 : -1.0);
  for (int n = d + 1; n < kRoomLen; ++n) h[n] = gauss(rng) * std::exp(-(n - d) / tau);
  double e = 0;
  for (double v : h) e += v * v;
  std::vector<float> out(kRoomLen);
  for (int n = 0; n < kRoomLen; ++n) out[n] = static_cast<float>(h[n] * std::sqrt(energy / e));
  return out;
}

// y[t] += sum_k h[k] x[t - k] for the block t0 ... t0 + len - 1 (x is zero
// before its start). Written tap by tap so that the inner loop vectorises.
void ConvBlock(const std::vector<float>& x, const std::vector<float>& h, float* y, size_t t0, int len) {
  const int L = static_cast<int>(h.size());
  for (int k = 0; k < L; ++k) {
    const float hk = h[k];
    // The taps before the direct path are zero, so the delay costs no work.
    if (hk == 0.0f) continue;
    for (int t = 0; t < len; ++t) {
      // Signed arithmetic is needed here, as the index is negative for samples before the start of
      // x. The result is added to y, so the caller must clear y first and can sum several
      // references into it.
      const int64_t s = static_cast<int64_t>(t0) + t - k;
      if (s >= 0) y[t] += hk * x[static_cast<size_t>(s)];
    }
  }
}

// The small constants keep the result finite: two zero energies give 0 dB, and zero over one gives
// -300 dB.
double Db(double num, double den) { return 10.0 * std::log10((num + 1e-30) / (den + 1e-30)); }

// Radius of the pre-filters' DC removal for a corner frequency.
double DcRadius(double fc) {
  // A higher corner gives a smaller radius: about 0.982 for 39 Hz and 0.955 for 100 Hz at this
  // sample rate.
  const double k = std::sqrt(0.7);
  return k / (k + std::tan(2 * kPi / kFs * fc));
}

// What the canceller should model between the filtered references and the
// filtered microphone: the room response times the ratio of the microphone's
// to the references' DC removal (the double zeros at DC cancel).
std::vector<double> EffectivePath(const std::vector<double>& h, int len, double micHz) {
  const double rr = DcRadius(100.0), rm = DcRadius(micHz);
  const double cr = 0.7 * (1 - rr) * (1 - rr) + rr * rr, cm = 0.7 * (1 - rm) * (1 - rm) + rm * rm;
  const double g = rm / rr;
  std::vector<double> out(len, 0.0);
  double y1 = 0, y2 = 0, x1 = 0, x2 = 0;
  for (int n = 0; n < len; ++n) {
    const double x = n < static_cast<int>(h.size()) ? h[n] : 0.0;
    // One recursion applies the microphone's filter and the inverse of the references' filter
    // together. With a microphone corner of 100 Hz both are equal, g is 1 and the room response
    // comes out unchanged. The loop runs on past the end of h with zero input to catch the
    // recursion's own decay.
    const double y = g * (x - 2 * rr * x1 + cr * x2) + 2 * rm * y1 - cm * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    out[n] = y;
  }
  return out;
}

struct Deleter {
  void operator()(LtGeneralAEC_v2* p) const { delete p; }
  void operator()(GeneralPrePostProcess* p) const { delete p; }
};

// Normalised misalignment of the filters read back from the canceller, both
// filters seen through the references' DC removal: the references carry
// almost nothing below its corner, so no canceller can identify the path
// there, and the figure weighs the path as the references excite it.
double Misalignment(LtGeneralAEC_v2* aec, const std::vector<std::vector<std::vector<double>>>& truth,
                    IppsFFTSpec_R_32f* spec) {
  std::vector<unsigned char> buf(static_cast<size_t>(aec->QueryParameterSize()));
  aec->GetParameters(buf.data());
  // With a tail of 2048 and half a transform of 256 this gives 8 partitions of 257 bins.
  const int bins = kN / 2 + 1, half = kN / 2, P = (kTail + half - 1) / half;
  std::vector<float> spec1(kN + 2), t(kN);
  const double rr = DcRadius(100.0), cr = 0.7 * (1 - rr) * (1 - rr) + rr * rr;
  // The same second-order DC removal that EffectivePath assumes for the references. Its state is
  // local to the call, so each response is filtered from rest.
  auto dc = [&](std::vector<double>& x) {
    double w1 = 0, w2 = 0;
    for (double& v : x) {
      const double w = v + 2 * rr * w1 - cr * w2;
      v = rr * (w - 2 * w1 + w2);
      w2 = w1;
      w1 = w;
    }
  };
  double num = 0, den = 0;
  const unsigned char* p = buf.data();
  for (int i = 0; i < kMics; ++i) {
    for (int j = 0; j < kRefs; ++j) {
      std::vector<double> g = truth[i][j];
      // The filter covers 2048 taps while the true path passed in has 3072. The rest of d stays
      // zero, so whatever the filter cannot reach counts as error.
      std::vector<double> d(g.size(), 0.0);
      // The buffer is read in the order microphone, reference, partition, each partition being 257
      // complex bins of 8 bytes. This must match the layout that GetParameters writes.
      for (int k = 0; k < P; ++k, p += 8 * bins) {
        std::memcpy(spec1.data(), p, 8 * bins);
        ARM_qvdFFTInv_CCSToR_32f(spec1.data(), t.data(), spec, nullptr);
        // Partition k holds the taps from k * 256 on, so only the first half of each 512-point
        // inverse transform is a piece of the response.
        for (int n = 0; n < half; ++n) d[k * half + n] = t[n];
      }
      // The difference is taken before the DC removal, which is linear, so this equals comparing
      // the filtered responses. A filter of all zeros gives num equal to den, that is 0 dB, and
      // better ones give negative values.
      for (size_t n = 0; n < g.size(); ++n) d[n] -= g[n];
      dc(g);
      dc(d);
      for (size_t n = 0; n < g.size(); ++n) {
        num += d[n] * d[n];
        den += g[n] * g[n];
      }
    }
  }
  return Db(num, den);
}

// First block from which the windowed ERLE stays at or above thr for one
// second (within [from, to) blocks); -1 when never.
int HoldsFrom(const std::vector<double>& erle, int from, int to, double thr, int hold) {
  // The hold is counted in blocks and must fit wholly before to, so a range shorter than hold
  // gives -1. Run passes 31 blocks, about half a second.
  for (int b = from; b + hold <= to; ++b) {
    bool all = true;
    for (int c = b; c < b + hold && all; ++c) all = erle[c] >= thr;
    if (all) return b;
  }
  return -1;
}

}  // namespace

std::vector<Scenario> StandardScenarios() {
  std::vector<Scenario> v(4);
  v[0].name = "white";
  v[0].seed = 11;
  v[1].name = "speech-like";
  v[1].speechLike = true;
  v[1].seed = 21;
  v[2].name = "white, double talk";
  v[2].seed = 31;
  v[3].name = "speech-like, double talk";
  v[3].speechLike = true;
  v[3].seed = 41;
  // The steady ERLE is taken from the two seconds right after the near-end burst, so it also shows
  // whether double talk has upset the filters.
  for (int i = 2; i < 4; ++i) {
    v[i].burstFrom = 7.0f;
    v[i].burstTo = 10.0f;
    v[i].steadyFrom = 10.0f;
    v[i].steadyTo = 12.0f;
  }
  return v;
}

Result Run(const Scenario& s, bool trace) {
  Result r;
  r.name = s.name;
  const int blocks = static_cast<int>(s.seconds * kFs / kHop);
  const size_t n = static_cast<size_t>(blocks) * kHop;
  // Without a path change the change block is the end of the run, so the code that works up to the
  // change covers the whole signal and the second set of rooms is never heard.
  const int changeBlock = s.pathChangeAt > 0 ? static_cast<int>(s.pathChangeAt * kFs / kHop) : blocks;
  const size_t changeAt = static_cast<size_t>(changeBlock) * kHop;

  // Far end, rooms and near end.
  std::vector<std::vector<float>> far(kRefs);
  for (int j = 0; j < kRefs; ++j)
    far[j] = s.speechLike ? SpeechLike(n, s.seed * 7 + j, 0.1) : White(n, s.seed * 7 + j, 0.1);
  // Both sets of rooms are drawn whether or not the path changes, so the first set depends on the
  // seed alone.
  std::mt19937 roomRng(s.seed * 13 + 5);
  std::vector<std::vector<std::vector<std::vector<float>>>> rooms(2, std::vector<std::vector<std::vector<float>>>(kMics));
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kMics; ++i)
      for (int j = 0; j < kRefs; ++j) rooms[c][i].push_back(Room(roomRng, 0.125));

  std::vector<std::vector<float>> echo(kMics, std::vector<float>(n, 0.0f));
  for (size_t t0 = 0; t0 < n; t0 += kHop) {
    // The switch falls on a block border. From there the new room is applied to earlier far-end
    // samples too, as if it had always been there.
    const int c = t0 < changeAt ? 0 : 1;
    for (int i = 0; i < kMics; ++i)
      for (int j = 0; j < kRefs; ++j) ConvBlock(far[j], rooms[c][i][j], echo[i].data() + t0, t0, kHop);
  }
  double eEcho = 0;
  for (int i = 0; i < kMics; ++i)
    for (size_t t = 0; t < changeAt; ++t) eEcho += static_cast<double>(echo[i][t]) * echo[i][t];
  // Noise and near end are set relative to the echo before the change. For white references of rms
  // 0.1 and two rooms of energy 0.125, the expected echo power is 2 * 0.125 * 0.01, an rms of
  // 0.05.
  const double echoRms = std::sqrt(eEcho / (kMics * static_cast<double>(changeAt)));

  std::vector<std::vector<float>> clean(kMics);
  std::vector<float> nearSig = SpeechLike(n, s.seed * 7 + 100, echoRms);
  const size_t b0 = static_cast<size_t>(s.burstFrom * kFs), b1 = static_cast<size_t>(s.burstTo * kFs);
  for (int i = 0; i < kMics; ++i) {
    clean[i] = White(n, s.seed * 7 + 200 + i, echoRms * std::pow(10.0, s.noiseDb / 20.0));
    for (size_t t = b0; t < b1 && t < n; ++t) {
      // Microphone i hears the near end i samples late, like a wave passing along a row of
      // microphones.
      const size_t src = t - static_cast<size_t>(i);
      clean[i][t] += nearSig[src];
    }
  }

  // The modelled references are (r0 + r1)/2 and (r0 - r1)/2, so the paths
  // the canceller should find are h0 + h1 and h0 - h1.
  const int half = kN / 2, P = (kTail + half - 1) / half;
  std::vector<std::vector<std::vector<std::vector<double>>>> truth(
      2, std::vector<std::vector<std::vector<double>>>(kMics));
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kMics; ++i)
      for (int j = 0; j < kRefs; ++j) {
        std::vector<double> h(kRoomLen);
        for (int k = 0; k < kRoomLen; ++k) {
          const double a = rooms[c][i][0][k], b = rooms[c][i][1][k];
          // With m and s for the half sum and half difference, r0 is m + s and r1 is m - s. Then
          // h0 r0 + h1 r1 equals (h0 + h1) m + (h0 - h1) s, which gives the two cases here.
          h[k] = j == 0 ? a + b : a - b;
        }
        truth[c][i].push_back(EffectivePath(h, P * half + 1024, s.micCornerHz));
      }

  // The stage's path, and two shadow copies of the filters.
  std::vector<unsigned char> scratch(kScratch), scratchClean(4096), scratchEcho(4096);
  std::unique_ptr<LtGeneralAEC_v2, Deleter> aec(CreateLtGeneralAEC_v2(
      static_cast<enum_AEC_Type>(9), kTail, kN, kHop, kMics, kRefs, kRefs, kFs, scratch.data(), kScratch));
  std::unique_ptr<GeneralPrePostProcess, Deleter> pre(
      CreateGeneralPrePostProcess(kHop, kMics, kRefs, kFs, scratch.data(), kScratch));
  std::unique_ptr<GeneralPrePostProcess, Deleter> preClean(
      CreateGeneralPrePostProcess(kHop, kMics, kRefs, kFs, scratchClean.data(), 4096));
  std::unique_ptr<GeneralPrePostProcess, Deleter> preEcho(
      CreateGeneralPrePostProcess(kHop, kMics, kRefs, kFs, scratchEcho.data(), 4096));
  IppsFFTSpec_R_32f* spec = nullptr;
  // The transform is set up last, so an early return for a missing object leaves no spec behind.
  // Its order of 9 means 512 points, with the 1/N scaling on the inverse.
  if (!aec || !pre || !preClean || !preEcho ||
      ARM_qvdFFTInitAlloc_R_32f(&spec, 9, IPP_FFT_DIV_INV_BY_N, ippAlgHintAccurate) != ippStsNoErr) {
    r.ok = false;
    return r;
  }

  // All three filter chains must have the same corner, or the subtraction of the clean signal
  // would measure the filters and not the canceller. At 39 nothing is set, which relies on 39
  // being the corner they start with, as the true paths are computed with it too.
  if (s.micCornerHz != 39) {
    PrePostProcessPar pp = {100, s.micCornerHz};
    pre->SetPrePostProcessPar(&pp);
    preClean->SetPrePostProcessPar(&pp);
    preEcho->SetPrePostProcessPar(&pp);
  }
  // PreProcess changes its references in place, so each chain needs a fresh copy for every block.
  float refB[kRefs][kHop], dummyA[kRefs][kHop], dummyB[kRefs][kHop];
  float micB[kMics][kHop], cleanB[kMics][kHop], echoB[kMics][kHop], outB[kMics][kHop];
  float* refP[kRefs] = {refB[0], refB[1]};
  float* dAP[kRefs] = {dummyA[0], dummyA[1]};
  float* dBP[kRefs] = {dummyB[0], dummyB[1]};
  float* micP[kMics];
  float* cleanP[kMics];
  float* echoP[kMics];
  float* outP[kMics];
  for (int i = 0; i < kMics; ++i) {
    micP[i] = micB[i];
    cleanP[i] = cleanB[i];
    echoP[i] = echoB[i];
    outP[i] = outB[i];
  }

  std::vector<double> pEcho(blocks), pRes(blocks), pClean(blocks), pErrNear(blocks), pOut(blocks), pMic(blocks),
      step(blocks);
  for (int b = 0; b < blocks; ++b) {
    const size_t t0 = static_cast<size_t>(b) * kHop;
    for (int j = 0; j < kRefs; ++j)
      for (int t = 0; t < kHop; ++t) refB[j][t] = dummyA[j][t] = dummyB[j][t] = far[j][t0 + t];
    for (int i = 0; i < kMics; ++i)
      for (int t = 0; t < kHop; ++t) {
        cleanB[i][t] = clean[i][t0 + t];
        echoB[i][t] = echo[i][t0 + t];
        micB[i][t] = echoB[i][t] + cleanB[i][t];
      }
    // Order matters: the pre-filter works in place on refP and micP, the canceller then reads
    // them, and its output is copied to outB before PostProcess changes it.
    pre->PreProcess(refP, micP);
    aec->Process_32f(refP, micP);
    float** o = aec->GetOutputBuffer(static_cast<unsigned*>(nullptr), static_cast<unsigned*>(nullptr));
    for (int i = 0; i < kMics; ++i) std::memcpy(outB[i], o[i], sizeof(float) * kHop);
    aec->GetResEchoPwr(0, 0);
    aec->GetStateOfAEC();
    pre->PostProcess(outP, nullptr);
    preClean->PreProcess(dAP, cleanP);
    preClean->PostProcess(cleanP, nullptr);
    preEcho->PreProcess(dBP, echoP);
    preEcho->PostProcess(echoP, nullptr);
    double e = 0, res = 0, cl = 0, out = 0, mic = 0;
    for (int i = 0; i < kMics; ++i)
      for (int t = 0; t < kHop; ++t) {
        // The microphone is echo plus clean, so what remains after subtracting the clean signal is
        // residual echo together with any damage to the near end.
        const double d = static_cast<double>(outB[i][t]) - cleanB[i][t];
        e += static_cast<double>(echoB[i][t]) * echoB[i][t];
        res += d * d;
        cl += static_cast<double>(cleanB[i][t]) * cleanB[i][t];
        out += static_cast<double>(outB[i][t]) * outB[i][t];
        const double m = static_cast<double>(echoB[i][t]) + cleanB[i][t];
        mic += m * m;
      }
    pEcho[b] = e;
    pRes[b] = res;
    pClean[b] = cl;
    pOut[b] = out;
    pMic[b] = mic;
    // The step size comes as the bits of a float in an int and is copied back byte by byte.
    const int bits = aec->GetStepSize(0);
    float sr;
    std::memcpy(&sr, &bits, 4);
    step[b] = sr;
    // The cast relies on the type requested above creating this class. A Soundness of 2 is logged
    // as a reset, timed at the end of the block.
    if (static_cast<LtOnePathAEC_v7*>(aec.get())->SysPara().Soundness == 2)
      r.resetsAt.push_back(static_cast<float>((b + 1) * kHop) / kFs);
    // Taken once, after the last block of the steady period: for 12 s that is block 749, since 750
    // blocks make 12 s.
    if (b + 1 == static_cast<int>(s.steadyTo * kFs / kHop))
      r.misalignDb = static_cast<float>(Misalignment(aec.get(), truth[0], spec));
    if (trace && (b + 1) % 31 == 0)
      r.misTrace.push_back(static_cast<float>(Misalignment(aec.get(), truth[b < changeBlock ? 0 : 1], spec)));
  }
  r.misalignEndDb = static_cast<float>(Misalignment(aec.get(), truth[s.pathChangeAt > 0 ? 1 : 0], spec));
  ARM_qvdFFTFree_R_32f(spec);

  // Windowed ERLE over a quarter second ending at each block.
  const int win = 16, second = kFs / kHop;
  std::vector<double> erle(blocks, -100.0);
  for (int b = win - 1; b < blocks; ++b) {
    double e = 0, res = 0;
    for (int c = b - win + 1; c <= b; ++c) {
      e += pEcho[c];
      res += pRes[c];
    }
    erle[b] = Db(e, res);
  }
  // Energies are summed before the ratio is taken, so loud blocks weigh more than they would in a
  // mean of dB values.
  auto sumDb = [&](const std::vector<double>& a, const std::vector<double>& bb, int from, int to) {
    double x = 0, y = 0;
    for (int c = from; c < to && c < blocks; ++c) {
      x += a[c];
      y += bb[c];
    }
    return Db(x, y);
  };
  auto blk = [&](float sec) { return static_cast<int>(sec * kFs / kHop); };
  const int burstA = blk(s.burstFrom), burstB = blk(s.burstTo);
  // The convergence times skip the burst: they are measured from the start
  // to the first window that holds through a second of single talk.
  const int hold = second / 2;
  int h15 = HoldsFrom(erle, win - 1, burstA > 0 ? burstA : changeBlock, 15.0, hold);
  int h20 = HoldsFrom(erle, win - 1, burstA > 0 ? burstA : changeBlock, 20.0, hold);
  // The time is that of the end of the window, so the earliest possible answer is 16 blocks, or
  // 0.256 s.
  r.t15 = h15 < 0 ? -1.0f : static_cast<float>((h15 + 1) * kHop) / kFs;
  r.t20 = h20 < 0 ? -1.0f : static_cast<float>((h20 + 1) * kHop) / kFs;
  r.steadyErleDb = static_cast<float>(sumDb(pEcho, pRes, blk(s.steadyFrom), blk(s.steadyTo)));
  if (s.pathChangeAt > 0) {
    // Starting 15 blocks after the change keeps blocks with the old path out of the first window.
    int hc = HoldsFrom(erle, changeBlock + win - 1, blocks, 15.0, hold);
    // Measured from the change to the end of the first window that holds.
    r.reconv15 = hc < 0 ? -1.0f : static_cast<float>((hc + 1 - changeBlock) * kHop) / kFs;
    r.afterChangeErleDb = static_cast<float>(sumDb(pEcho, pRes, blocks - 4 * second, blocks));
  }
  if (burstB > burstA) {
    double err = 0, cl = 0;
    for (int c = burstA; c < burstB; ++c) {
      err += pRes[c];
      cl += pClean[c];
    }
    // Relative to the near end's own energy: -20 dB means an error of one percent of it.
    r.dtDistortionDb = static_cast<float>(Db(err, cl));
    r.dtErleDb = static_cast<float>(sumDb(pEcho, pRes, burstA, burstB));
  }
  // Up to the path change: the change itself makes any canceller louder than
  // the microphone until it has re-converged.
  r.maxOutOverMicDb = -100.0f;
  // Each window covers the 62 blocks before b. The first one starts at block 62, so the opening
  // second, when the filters are still empty, is left out.
  for (int b = 2 * second; b <= changeBlock; ++b) {
    double o = 0, m = 0;
    for (int c = b - second; c < b; ++c) {
      o += pOut[c];
      m += pMic[c];
    }
    const float d = static_cast<float>(Db(o, m));
    if (d > r.maxOutOverMicDb) r.maxOutOverMicDb = d;
  }
  // Starting at 30 in steps of 31 picks the same blocks as the misalignment trace, so entries with
  // the same index belong together.
  for (int b = 30; b < blocks; b += 31) {
    r.erleTrace.push_back(static_cast<float>(erle[b]));
    double m = 0;
    for (int c = b - win + 1; c <= b; ++c) m += step[c];
    r.stepTrace.push_back(static_cast<float>(m / win));
  }
  return r;
}

std::string Table(const std::vector<Result>& results) {
  std::string s =
      "| scenario | steady ERLE (dB) | to 15 dB (s) | to 20 dB (s) | re-convergence to 15 dB (s) | ERLE after "
      "change (dB) | double-talk distortion (dB) | double-talk ERLE (dB) | max output/mic over 1 s before the change (dB) | "
      "misalignment (dB) |\n|---|---|---|---|---|---|---|---|---|---|\n";
  char line[512];
  auto t = [](float v, char* b) {
    // Run marks a threshold that was not reached with -1. The size of 16 must match the arrays
    // that the loop below passes in.
    if (v < 0) std::snprintf(b, 16, "never");
    else std::snprintf(b, 16, "%.2f", v);
  };
  for (const Result& r : results) {
    char a[16], b[16], c[16], dt[32], dte[32];
    t(r.t15, a);
    t(r.t20, b);
    t(r.reconv15, c);
    // A distortion of exactly 0 is read as no double talk, since Run sets the field only when
    // there is a burst. The dash format then ignores the extra argument.
    const bool hasDt = r.dtDistortionDb != 0.0f;
    std::snprintf(dt, sizeof(dt), hasDt ? "%.1f" : "-", r.dtDistortionDb);
    std::snprintf(dte, sizeof(dte), hasDt ? "%.1f" : "-", r.dtErleDb);
    // The values must stay in the order of the header's ten columns.
    std::snprintf(line, sizeof(line), "| %s | %.1f | %s | %s | %s | %.1f | %s | %s | %.2f | %.1f |\n",
                  r.name.c_str(), r.steadyErleDb, a, b, c, r.afterChangeErleDb, dt, dte, r.maxOutOverMicDb,
                  r.misalignDb);
    s += line;
  }
  return s;
}

}  // namespace aeceval
