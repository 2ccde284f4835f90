// Echo cancellation in a reverberant shoebox room (image-source responses):
// two loudspeakers below a 4-microphone array play speech-like far-end
// signals, the stage's path (DC removal and pre-emphasis, the canceller,
// de-emphasis) removes the echo. Prints the echo reduction per 2 s and over
// the last half of the run, beside the bound that the modelled filter
// length sets: the echo carried by the responses' taps beyond it.
//
//   aec_room [--t60 S] [--tail SAMPLES] [--partitions A] [--smooth C]
//            [--seconds S] [--linear] [--mic-corner HZ] [--model]
//
// --model also runs the double-precision model of the adaptation path
// (AecModel.h) on the same pre-filtered blocks and prints both reductions,
// measured before de-emphasis.
//
// --partitions and --smooth set MaxActivePartitions and SmoothLenFactor of
// the canceller's record (defaults: the record's 8 and 2.0).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "AecModel.h"
#include "EvalSignals.h"
#include "GeneralPrePostProcess.h"
#include "LiteAecPar.h"
#include "LtGeneralAEC_v2.h"
#include "LtOnePathAEC_v7.h"
#include "RoomImpulse.h"
#include "toolargs/ToolArgs.h"

namespace {

// One hop is 256 samples, 16 ms at 16 kHz, and a partition of the canceller's filter spans kN / 2
// samples, the same 256.
constexpr int kFs = 16000, kHop = 256, kN = 512, kMics = 4, kRefs = 2, kScratch = 42320;
constexpr double kPi = 3.14159265358979323846;

// One deleter with an overload for each class, so that both kinds of unique_ptr below can share
// it.
struct Deleter {
  void operator()(LtGeneralAEC_v2* p) const { delete p; }
  void operator()(GeneralPrePostProcess* p) const { delete p; }
};

// Ratio of two energies in dB, so 100 over 1 gives 20. The 1e-30 terms keep the logarithm finite
// when either energy is zero; two zeros give 0 dB.
double Db(double a, double b) { return 10.0 * std::log10((a + 1e-30) / (b + 1e-30)); }

}  // namespace

// Synthesises far-end signals and echo for the whole run first, then streams them hop by hop
// through two chains: pre, aec and pre again for the cancelled output, and preB alone for the same
// echo left uncancelled. Each block stores energies, not dB, and the tables are summed from these
// afterwards. There is no near-end speech or noise, so whatever is left in the output counts as
// residual echo.
int main(int argc, char** argv) {
  double t60 = 0.6, seconds = 16.0;
  int tail = 2048, partitions = 8;
  float smooth = 2.0f;
  bool linear = false;
  int micCorner = 39;
  bool model = false;
  static const char kUsage[] =
      "usage: aec_room [--t60 S] [--tail N] [--partitions A] [--smooth C] [--seconds S] [--linear] [--mic-corner HZ] "
      "[--model]\n";
  for (int i = 1; i < argc; ++i) {
    // Reads the value after option argv[i] and ends the program if it is absent or rejected. i is
    // captured by reference and moves on only after success, so the error message still names the
    // option and the loop then skips the value.
    auto num = [&](double lo, double hi) {
      if (i + 1 >= argc) std::exit(toolargs::Usage(kUsage, argv[i]));
      double v = 0;
      if (!toolargs::ParseNumber(argv[i + 1], lo, hi, &v)) {
        char want[64];
        std::snprintf(want, sizeof(want), "a number from %g to %g", lo, hi);
        std::exit(toolargs::BadValue("aec_room", argv[i], argv[i + 1], want));
      }
      ++i;
      return v;
    };
    if (toolargs::IsHelp(argv[i])) return toolargs::Usage(kUsage);
    if (!std::strcmp(argv[i], "--t60")) t60 = num(0.05, 1.0);
    else if (!std::strcmp(argv[i], "--tail")) tail = static_cast<int>(num(256, 16384));
    else if (!std::strcmp(argv[i], "--partitions")) partitions = static_cast<int>(num(1, 64));
    else if (!std::strcmp(argv[i], "--smooth")) smooth = static_cast<float>(num(0.1, 10));
    else if (!std::strcmp(argv[i], "--seconds")) seconds = num(4, 60);
    else if (!std::strcmp(argv[i], "--linear")) linear = true;
    else if (!std::strcmp(argv[i], "--model")) model = true;
    else if (!std::strcmp(argv[i], "--mic-corner")) micCorner = static_cast<int>(num(1, 1000));
    else {
      return toolargs::Usage(kUsage, argv[i]);
    }
  }
  // Rounds down to whole hops, so 16 s gives 1000 blocks and 5 s gives 312. n is derived from
  // blocks, which keeps the last hop inside the signals.
  const int blocks = static_cast<int>(seconds * kFs / kHop);
  const size_t n = static_cast<size_t>(blocks) * kHop;

  roomir::Room room;
  room.t60 = t60;
  const roomir::Vec3 centre{2.75, 0.15, 1.0};
  roomir::Vec3 mics[kMics];
  for (int i = 0; i < kMics; ++i) {
    // The linear array sits at -7.5, -2.5, 2.5 and 7.5 cm from the centre along x; the circular
    // one has a radius of 3.5 cm with a microphone every 90 degrees.
    if (linear) mics[i] = {centre.x + (i - 1.5) * 0.05, centre.y, centre.z};
    else mics[i] = {centre.x + 0.035 * std::cos(kPi / 2 * i), centre.y + 0.035 * std::sin(kPi / 2 * i), centre.z};
  }
  const roomir::Vec3 spk[kRefs] = {{2.35, 0.10, 0.80}, {3.15, 0.10, 0.80}};
  const int len = static_cast<int>(t60 * kFs);
  std::vector<std::vector<double>> far(kRefs);
  for (int j = 0; j < kRefs; ++j) far[j] = evalsig::SpeechLike(n, 101 + 17 * j, nullptr);
  // Scaled before the convolutions, so the references and the echo made from them keep the same
  // relation.
  for (auto& f : far)
    for (double& v : f) v *= 0.05;
  // Echo at every microphone, and the part of it that the responses' taps
  // from the modelled length on carry.
  const int modelled = (tail < 512 ? 512 : tail);
  // The smaller of the requested partitions and the tail rounded up to whole partitions. A tail of
  // 600 needs 3, covering 768 samples; 2048 needs 8, so asking for 4 covers only 1024.
  const int A = partitions < (modelled + 255) / 256 ? partitions : (modelled + 255) / 256;
  const int covered = A * (kN / 2);
  std::vector<std::vector<double>> echo(kMics, std::vector<double>(n, 0.0)), beyond = echo;
  for (int i = 0; i < kMics; ++i)
    for (int j = 0; j < kRefs; ++j) {
      std::vector<double> h = roomir::Impulse(room, spk[j], mics[i], len);
      std::vector<double> e = evalsig::Convolve(far[j], h);
      // Must follow the full convolution, as it erases the covered taps in place. If the filter
      // covers the whole response, nothing remains and the tail bound becomes a very large number
      // set by the floor in Db.
      for (int k = 0; k < covered && k < len; ++k) h[static_cast<size_t>(k)] = 0.0;
      std::vector<double> b = evalsig::Convolve(far[j], h);
      for (size_t t = 0; t < n; ++t) {
        echo[i][t] += e[t];
        beyond[i][t] += b[t];
      }
    }

  std::vector<unsigned char> scratch(kScratch), scratchB(4096);
  std::unique_ptr<LtGeneralAEC_v2, Deleter> aec(CreateLtGeneralAEC_v2(
      static_cast<enum_AEC_Type>(9), static_cast<unsigned>(tail), kN, kHop, kMics, kRefs, kRefs, kFs, scratch.data(),
      kScratch));
  std::unique_ptr<GeneralPrePostProcess, Deleter> pre(
      CreateGeneralPrePostProcess(kHop, kMics, kRefs, kFs, scratch.data(), kScratch));
  // A second object, because the uncancelled echo must pass the same filters without disturbing
  // the filter state of pre.
  std::unique_ptr<GeneralPrePostProcess, Deleter> preB(
      CreateGeneralPrePostProcess(kHop, kMics, kRefs, kFs, scratchB.data(), 4096));
  if (!aec || !pre || !preB) {
    std::fprintf(stderr, "set-up failed\n");
    return 1;
  }
  // Both chains get the same corner; otherwise the ERLE would include the difference between their
  // filters. At 39, the option's default, the objects keep the settings they were created with.
  if (micCorner != 39) {
    PrePostProcessPar pp = {100, micCorner};
    pre->SetPrePostProcessPar(&pp);
    preB->SetPrePostProcessPar(&pp);
  }
  LiteAecPar par = DefaultLiteAecPar;
  par.MaxActivePartitions = partitions;
  par.SmoothLenFactor = smooth;
  aec->SetAecPar(&par);

  // The filters work in place, so each chain needs its own copy of the references and microphones.
  float refB[kRefs][kHop], dummy[kRefs][kHop], micB[kMics][kHop], echoB[kMics][kHop], outB[kMics][kHop];
  float* refP[kRefs] = {refB[0], refB[1]};
  float* dP[kRefs] = {dummy[0], dummy[1]};
  float *micP[kMics], *echoP[kMics], *outP[kMics];
  for (int i = 0; i < kMics; ++i) {
    micP[i] = micB[i];
    echoP[i] = echoB[i];
    outP[i] = outB[i];
  }
  std::vector<double> pEcho(blocks), pOut(blocks), pBeyond(blocks), step(blocks), resets(blocks), conv(blocks);
  std::vector<double> pPre(blocks), pErrF(blocks), pErrD(blocks), stepD(blocks);
  aecmodel::Model ref(kMics, kRefs, tail, partitions, smooth);
  std::vector<std::vector<double>> dRef(kRefs, std::vector<double>(kHop)), dMic(kMics, std::vector<double>(kHop)), dOut;
  for (int b = 0; b < blocks; ++b) {
    const size_t t0 = static_cast<size_t>(b) * kHop;
    for (int j = 0; j < kRefs; ++j)
      for (int t = 0; t < kHop; ++t) refB[j][t] = dummy[j][t] = static_cast<float>(far[j][t0 + t]);
    double eb = 0;
    for (int i = 0; i < kMics; ++i)
      for (int t = 0; t < kHop; ++t) {
        micB[i][t] = echoB[i][t] = static_cast<float>(echo[i][t0 + t]);
        eb += beyond[i][t0 + t] * beyond[i][t0 + t];
      }
    pre->PreProcess(refP, micP);
    // The model takes the block after PreProcess, so it sees the same filtered input as the
    // canceller.
    if (model) {
      for (int j = 0; j < kRefs; ++j)
        for (int t = 0; t < kHop; ++t) dRef[j][t] = refB[j][t];
      for (int i = 0; i < kMics; ++i)
        for (int t = 0; t < kHop; ++t) dMic[i][t] = micB[i][t];
      ref.Process(dRef, dMic, dOut);
      stepD[b] = ref.lastStep;
    }
    aec->Process_32f(refP, micP);
    float** o = aec->GetOutputBuffer(static_cast<unsigned*>(nullptr), static_cast<unsigned*>(nullptr));
    // Copied out because PostProcess later overwrites its input, which would otherwise be the
    // canceller's own buffer.
    for (int i = 0; i < kMics; ++i) std::memcpy(outB[i], o[i], sizeof(float) * kHop);
    // Has to run before PostProcess: micB and outB are both still pre-emphasised here, as is the
    // model's output.
    for (int i = 0; i < kMics; ++i)
      for (int t = 0; t < kHop; ++t) {
        pPre[b] += static_cast<double>(micB[i][t]) * micB[i][t];
        pErrF[b] += static_cast<double>(outB[i][t]) * outB[i][t];
        if (model) pErrD[b] += dOut[i][t] * dOut[i][t];
      }
    aec->GetResEchoPwr(0, 0);
    aec->GetStateOfAEC();
    // An unchecked downcast: the type passed to CreateLtGeneralAEC_v2 must be one that yields an
    // LtOnePathAEC_v7.
    const LtSysPara& sp = static_cast<LtOnePathAEC_v7*>(aec.get())->SysPara();
    step[b] = sp.StepRatio;
    resets[b] = sp.Soundness == 2 ? 1.0 : 0.0;
    conv[b] = sp.DtdConverged;
    pre->PostProcess(outP, nullptr);
    preB->PreProcess(dP, echoP);
    preB->PostProcess(echoP, nullptr);
    double e = 0, r = 0;
    for (int i = 0; i < kMics; ++i)
      for (int t = 0; t < kHop; ++t) {
        e += static_cast<double>(echoB[i][t]) * echoB[i][t];
        r += static_cast<double>(outB[i][t]) * outB[i][t];
      }
    pEcho[b] = e;
    pOut[b] = r;
    pBeyond[b] = eb;
  }
  std::printf("t60 %.2f s  tail %d  partitions %d (active %d, %d ms)  smooth %.2f  %s array\n", t60, tail,
              partitions, A, covered * 1000 / kFs, smooth, linear ? "linear" : "circular");
  // 125 blocks make a 2 s row. A shorter remainder gets no row: of 312 blocks, the last 62 count
  // only in the closing summary.
  const int per = 2 * kFs / kHop;
  for (int b0 = 0; b0 + per <= blocks; b0 += per) {
    double e = 0, r = 0, bb = 0, st = 0, rs = 0, cv = 0;
    for (int b = b0; b < b0 + per; ++b) {
      e += pEcho[b];
      r += pOut[b];
      bb += pBeyond[b];
      st += step[b];
      rs += resets[b];
      cv += conv[b];
    }
    // Energies are summed before the ratio is taken, so loud blocks weigh more than quiet ones.
    // The step and converged figures are means per block, while resets is a count.
    std::printf("  %4.0f-%-4.0f s  ERLE %5.1f dB   tail bound %5.1f dB   step %.4f  resets %.0f  converged %.2f",
                b0 * kHop / double(kFs), (b0 + per) * kHop / double(kFs), Db(e, r), Db(e, bb), st / per, rs,
                cv / per);
    if (model) {
      double pp = 0, ef = 0, ed = 0, sd = 0;
      for (int b = b0; b < b0 + per; ++b) {
        pp += pPre[b];
        ef += pErrF[b];
        ed += pErrD[b];
        sd += stepD[b];
      }
      std::printf("   | pre-filtered: build %5.1f  model %5.1f dB, model step %.4f", Db(pp, ef), Db(pp, ed), sd / per);
    }
    std::printf("\n");
  }
  // Starts at blocks / 2, so a 16 s run is judged on 8 to 16 s and the initial convergence stays
  // out of the figure.
  double e = 0, r = 0, bb = 0;
  for (int b = blocks / 2; b < blocks; ++b) {
    e += pEcho[b];
    r += pOut[b];
    bb += pBeyond[b];
  }
  std::printf("  last half    ERLE %5.1f dB   tail bound %5.1f dB", Db(e, r), Db(e, bb));
  if (model) {
    double pp = 0, ef = 0, ed = 0;
    for (int b = blocks / 2; b < blocks; ++b) {
      pp += pPre[b];
      ef += pErrF[b];
      ed += pErrD[b];
    }
    std::printf("   | pre-filtered: build %5.1f  model %5.1f dB", Db(pp, ef), Db(pp, ed));
  }
  std::printf("\n");
  // The status is 0 however low the ERLE is; this tool reports and applies no gate.
  return 0;
}
