// The canceller block against a double-precision reference run in lockstep:
// before every block the reference takes over the filter's state, computes the
// block in double from the same inputs and steering vectors, and the outputs
// and the new state are compared. Decisions that fall within rounding of a
// threshold accept either outcome.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "RTSpatialFilter.h"
#include "RTSpatialFilterAPI.h"
#include "RTSteerVectorAPI.h"
#include "sf_lockstep.h"
#include "testkit.h"

namespace {

using sflockstep::cd;
using sflockstep::D;
using sflockstep::kN;
using sflockstep::kV;
using sflockstep::Rig;

// The reference takes over the filter's configuration and state (Load) and
// computes the block in double.
struct Ref : sflockstep::FilterState {
  // Results of the block.
  std::vector<cd> y0, y1, B[8];
  // Allowed error per weight, set by Adapt: 1e-6 where the weight is left alone, more where an
  // update brings rounding in proportion to the weight and its step.
  std::vector<double> tolA[8];
  std::vector<char> ambA[8];  // bound test within rounding: either value is right
  std::vector<cd> altA[8];
  std::vector<char> ambOut;   // output limit within rounding
  std::vector<cd> altOut;
  bool ambiguous = false;     // a block-level decision within rounding
  // Largest input magnitude of the block over all microphones and bins; the output tolerance is a
  // fraction of it.
  double outScale = 0;

  // Called beside a comparison that steers the whole block. It can only raise the flag, which Run
  // clears at its start, so one close call is enough to leave the block uncompared.
  void Near(double a, double b, double tol = 1e-6) {
    if (std::fabs(a - b) <= tol) ambiguous = true;
  }

  // X[m]: microphone spectra; S[m]: the steering vectors as the filter found
  // them at the start of the block.
  void Run(const std::vector<std::vector<cd>>& X, const std::vector<std::vector<cd>>& S) {
    ambiguous = false;
    const bool smooth = para.CohSmoothOn != 0.0f;
    const int L = bandHi - bandLo;
    std::vector<int> beam;
    // Microphones added to microphone 0 in the beam: with M = 6 these are 1 to 5, or 2 and 4 when
    // even is set.
    for (int m = even ? 2 : 1; m < M; m += even ? 2 : 1) beam.push_back(m);
    // The unsmoothed value is summed afresh in each block; the smoothed one needs the last block's
    // value for its recursion below.
    if (!smooth) coh = 0;
    y0.assign(kN, 0.0);
    y1.assign(kN, 0.0);
    if (beamAverage) y0 = X[0];
    double s = 0;
    for (int m : beam) {
      std::vector<cd> T(kN);
      for (int j = 0; j < kN; ++j) {
        // In refMode 1 the vectors are absolute, so the phase from microphone m to microphone 0 is
        // the product of two. In refMode 2 they are already relative to microphone 0, and
        // microphone m uses slot m - 1.
        T[j] = (refMode == 1 ? S[0][j] * std::conj(S[m][j]) : std::conj(S[m - 1][j])) * X[m][j];
        if (beamAverage) y0[j] += T[j];
      }
      // Unsmoothed, s restarts for each microphone and is added to coh after it; smoothed, s runs
      // on over all of them.
      if (!smooth) s = 0;
      for (int k = 0; k < L; ++k) {
        const cd t = std::conj(X[0][bandLo + k]) * T[bandLo + k];
        const double r = std::abs(t);
        // Each bin adds the cosine of its phase difference, between -1 and 1 whatever its level. A
        // silent bin adds nothing, which also avoids 0 / 0.
        if (r > 0) s += t.real() / r;
      }
      if (!smooth) coh += s;
    }
    // The number of cosines summed, so that aligned microphones give 1: with M = 6 it is 5 L, or 2
    // L for microphones 2 and 4 in the even case.
    const double Q = even ? L * 2.0 : static_cast<double>(L) * (M - 1);
    double c;
    if (!smooth) {
      coh = Q > 0 ? coh / Q : 0.0;
      cohOut = c = coh;
    } else {
      c = Q > 0 ? s / Q : 0.0;
      coh = (1.0 - para.CohSmooth) * coh + para.CohSmooth * c;
      cohOut = c;
    }
    Near(coh, para.CohFloorGate);
    // The floor follows the coherence only in blocks below the gate. It is updated before the
    // deficit and the learning decision, which both use the new value.
    if (coh < para.CohFloorGate) cohFloor = (1.0 - para.FloorSmooth) * cohFloor + para.FloorSmooth * coh;
    double d = 0;
    if (para.UpdateRule == 2.0f) {
      d = std::max(cohFloor - coh, 0.0);
      cohDeficit = para.FloorSmooth * d + (1.0 - para.FloorSmooth) * cohDeficit;
    }
    if (!beamAverage) {
      y0 = X[0];
    } else {
      // Both gains are rounded as floats before widening. An exact 1/3 in place of 0.3333 would
      // shift a sum of three aligned spectra by about 1e-4 of their level, far beyond the 2e-6
      // output tolerance.
      const double g = even ? static_cast<double>(0.3333f) : static_cast<double>(1.0f / static_cast<float>(M));
      for (cd& z : y0) z *= g;
    }
    std::vector<double> w(kN);
    for (int k = 0; k < kN; ++k) {
      // The normalisation follows the strongest beam microphone in each bin. Below splitBin it is
      // raised by P, where the blocking signals are scaled by 0.5 instead of 0.5 / P.
      w[k] = std::norm(X[0][k]);
      for (int m : beam) w[k] = std::max(w[k], std::norm(X[m][k]));
      if (para.SplitScaleOn != 0.0f && k < splitBin) w[k] *= P;
    }
    if (smooth) Near(c, coh);
    // With smoothing on, the power is updated only when the block's own coherence exceeds the
    // smoothed one. Without smoothing the two are equal, so the test is bypassed and every block
    // updates it.
    if (!smooth || c > coh) {
      for (int k = 0; k < kN; ++k) normPow[k] += para.NormSmooth * (w[k] - normPow[k]);
    }
    ambOut.assign(kN, 0);
    altOut.assign(kN, 0.0);
    if (!ancOn) {
      y1 = y0;
    } else {
      for (int i = 0; i < P; ++i) {
        B[i].assign(kN, 0.0);
        for (int k = 0; k < kN; ++k) {
          cd b;
          if (refMode == 1) {
            const int a = pairs[i][0], bm = pairs[i][1];
            // Both forms cancel the steered target. With X[a] = S[a] t and X[bm] = S[bm] t, the
            // averaged form gives S[bm] S[a] t - S[a] S[bm] t = 0; the other also needs vectors of
            // unit magnitude.
            b = !beamAverage ? S[a][k] * std::conj(S[bm][k]) * X[bm][k] - X[a][k]
                             : X[bm][k] * S[a][k] - X[a][k] * S[bm][k];
          } else {
            const int m = i + 1;
            b = !beamAverage ? X[m][k] * std::conj(S[i][k]) - X[0][k] : X[m][k] - X[0][k] * S[i][k];
          }
          // With four pairs a blocking signal is scaled by 0.5 below splitBin and by 0.125 from
          // there up.
          const double scale = (para.SplitScaleOn != 0.0f && k < splitBin) ? 0.5 : 0.5 / P;
          B[i][k] = b * scale;
        }
      }
      for (int k = 0; k < kN; ++k) {
        cd acc = 0;
        for (int i = 0; i < P; ++i) acc += B[i][k] * std::conj(A[i][k]);
        // The second output is the estimate taken out of the beam, built with the weights from
        // before this block's update. Its extra scaling without averaging must follow the
        // subtraction, which needs the full value.
        y1[k] = acc;
        y0[k] -= acc;
        if (!beamAverage) y1[k] *= 0.5 / P;
      }
      // Adaptation takes the beam after cancellation as its error, so it has to run before the
      // limit below can put microphone 0 back into y0.
      Adapt(c, d);
    }
    // Without averaging, a bin may not leave with more power than microphone 0 had; such a bin is
    // replaced by the microphone's own value.
    if (!beamAverage) {
      for (int k = 0; k < kN; ++k) {
        const double px = std::norm(X[0][k]), py = std::norm(y0[k]);
        if (std::fabs(px - py) <= 1e-5 * (px + py)) {
          ambOut[k] = 1;
          // Keeps the outcome that is not chosen, so it must be read before y0 is overwritten.
          altOut[k] = px < py ? y0[k] : X[0][k];
        }
        if (px < py) y0[k] = X[0][k];
      }
    }
    outScale = 1e-30;
    for (int k = 0; k < kN; ++k) {
      for (int m = 0; m < M; ++m) outScale = std::max(outScale, std::abs(X[m][k]));
    }
  }

  // Updates the canceller weights from B, y0 and normPow as Run left them. c is the block's own
  // coherence and d its distance below the floor, zero when above it.
  void Adapt(double c, double d) {
    const bool smooth = para.CohSmoothOn != 0.0f;
    if (para.UpdateRule == 2.0f) Near(d, cohDeficit);
    const bool r = para.UpdateRule == 2.0f && d > cohDeficit;
    const double cg = smooth ? c : coh;
    Near(cg, cohFloor);
    for (int i = 0; i < P; ++i) {
      tolA[i].assign(kV, 1e-6);
      ambA[i].assign(kV, 0);
      altA[i] = A[i];
    }
    // Learning needs coherence below the floor or a hint of exactly 1. Leaving here also skips the
    // small room state, so that moves only in learning blocks.
    if (cg >= cohFloor && v != 1.0) return;
    const float mode = para.SmallRoomMode;
    if (mode == 0.0f) smallRoom = 0;
    if (mode == 1.0f) smallRoom = 1;
    if (mode == 2.0f) {
      // The detection averages over SmallRoomBins = 0 bins: never small.
      if (smallRoom == 0) {
        smallRoom = 0;
      } else if (smallRoom == 1 && smallRoomCount > 16000) {
        // The counter is cleared only on this path; modes 0 and 1 set the flag and leave the count
        // as it is.
        smallRoomCount = 0;
        smallRoom = 0;
      }
    }
    Near(cg, 0.0);
    // A full step adds all of G instead of StepSize times G. It takes a nonzero rule and either
    // negative coherence, a deficit above its running mean or the hint.
    const bool full = para.UpdateRule > 0.0f && (cg < 0 || r || v == 1.0);
    const double bound = para.WeightBound;
    for (int i = 0; i < P; ++i) {
      for (int k = 0; k < kN; ++k) {
        const cd G = B[i][k] * std::conj(y0[k]) / normPow[k];
        // The bound is tested on the full step u even when a reduced step is taken, so a weight
        // can stay put although its reduced step would lie inside.
        const cd u = A[i][k] + G;
        const cd next = full ? u : A[i][k] + static_cast<double>(para.StepSize) * G;
        const double tol = 1e-5 * (std::abs(A[i][k]) + std::abs(G)) + 1e-6;
        tolA[i][k] = tol;
        // Strict on both sides: a component that lands exactly on the bound leaves the weight
        // unchanged.
        const bool inside = -bound < u.real() && u.real() < bound && -bound < u.imag() && u.imag() < bound;
        const double edge = std::min(std::fabs(std::fabs(u.real()) - bound), std::fabs(std::fabs(u.imag()) - bound));
        if (edge <= tol) {
          ambA[i][k] = 1;
          // Holds the other outcome and needs the old weight, so it comes before the update.
          altA[i][k] = inside ? A[i][k] : next;
        }
        if (inside) A[i][k] = next;
      }
      // Counts once per pair, so a learning block with three pairs adds 3.
      if (smallRoom != 0) ++smallRoomCount;
    }
  }
};

struct GscCase {
  int type = 1;  // array geometry of the steering vectors
  int mics = 4;
  int refMode = 1;
  // Flat list of microphone index pairs, here a ring of four; its length halved is the pair count
  // given to Lock.
  std::vector<int> pairs = {0, 1, 1, 2, 2, 3, 3, 0};
  int beamAverage = 1;
  int ancOn = 1;
  SfPara para = DefaultSfPara;
  bool hint = false;       // some blocks carry the no-target hint
  bool antiPhase = false;  // some blocks hold anti-phase microphones (negative coherence)
  bool evenToggle = false;
  const char* name = "";
};

// compared leaves out the ambiguous blocks; adapted counts the compared blocks in which some
// weight changed.
struct Counters {
  int blocks = 0, compared = 0, adapted = 0, fullSteps = 0;
};

// Each block sends steering and switches, fills the inputs, loads the reference from the filter,
// runs both and compares. As the reference reloads every time, rounding differences do not build
// up over the run.
Counters RunLockstep(const GscCase& su, int blocks, uint32_t seed) {
  Counters cnt;
  sflockstep::Bench bench(su.type, su.type, 0, su.mics, su.refMode, su.pairs, su.beamAverage, su.ancOn);
  RTSpatialFilter* f = bench.f;
  SfPara para = su.para;
  f->SetValue(kSfPara, &para);

  std::mt19937 rng(seed);
  std::normal_distribution<float> nd(0.0f, 1.0f);
  std::uniform_real_distribution<float> ud(0.0f, 1.0f);
  const int M = su.mics;
  sflockstep::Planes& io = bench.io;
  Ref ref;
  for (int b = 0; b < blocks; ++b) {
    // The steering vectors of the block, generated into the shared scratch.
    const float az = 20.0f + 3.0f * static_cast<float>(b % 5);
    int n, len;
    Ipp32fc* V = bench.sv->SteerVectorGen(su.refMode, az, 70.0f, &n, &len);
    // Has to be set before bench.Before, which reads the steering vectors back from the filter.
    f->SetValue(kSfSteerVectors, &V);
    if (su.evenToggle) {
      int e = b % 2;
      f->SetValue(kSfEvenMicsOnly, &e);
    }
    // Sent in every block, zero included, so a hint from block 1, 5 or 9 does not carry over into
    // the next.
    float hint = (su.hint && b % 4 == 1) ? 1.0f : 0.0f;
    f->SetValue(kSfNoiseHint, &hint);
    // Inputs: a target from the steered direction (absolute vectors of
    // refMode 1 regenerated for the inputs) plus noise, or noise alone.
    const std::vector<Ipp32fc> abs = sflockstep::AbsoluteSteer(su.type, M, az);
    // About 40 % of the blocks are noise alone, 30 % a target over noise at 0.3 and 30 % a strong
    // target over faint noise, so coherence moves to both sides of its thresholds.
    const float u = ud(rng);
    const float tg = u < 0.4f ? 0.0f : (u < 0.7f ? 1.0f : 3.0f);
    const float ng = u < 0.4f ? 1.0f : (u < 0.7f ? 0.3f : 0.01f);
    const bool anti = su.antiPhase && b % 3 == 2;
    for (int k = 0; k < kN; ++k) {
      const Ipp32fc t{nd(rng), nd(rng)};
      for (int m = 0; m < M; ++m) {
        const Ipp32fc s = abs[m * kV + k];
        // Turns the target on odd microphones only; the noise keeps its sign. Opposed neighbours
        // pull the coherence below zero, which leads to full steps.
        const float sign = (anti && m % 2 == 1) ? -1.0f : 1.0f;
        io.x[m * kV + k] = Ipp32fc{sign * tg * (t.re * s.re - t.im * s.im) + ng * nd(rng),
                                   sign * tg * (t.re * s.im + t.im * s.re) + ng * nd(rng)};
      }
    }
    std::vector<std::vector<cd>> X, S;
    bench.Before(X, S, ref);
    std::vector<cd> before[8];
    // Run updates ref.A in place, so the starting weights are copied first to tell later whether
    // the filter moved them.
    for (int i = 0; i < ref.P; ++i) before[i] = ref.A[i];
    ref.Run(X, S);
    bench.Process();
    ++cnt.blocks;
    // The filter may rightly have taken the other branch, so nothing is compared; the next block
    // starts again from the filter's own state.
    if (ref.ambiguous) continue;
    ++cnt.compared;
    SCOPED_TRACE(testing::Message() << su.name << " block " << b);
    const sflockstep::FilterState got = bench.After();
    EXPECT_NEAR(got.coh, ref.coh, 2e-6);
    EXPECT_NEAR(got.cohOut, ref.cohOut, 2e-6);
    EXPECT_NEAR(got.cohFloor, ref.cohFloor, 2e-6);
    EXPECT_NEAR(got.cohDeficit, ref.cohDeficit, 2e-6);
    EXPECT_EQ(got.smallRoom, ref.smallRoom);
    EXPECT_EQ(got.smallRoomCount, ref.smallRoomCount);
    const double tolOut = 2e-6 * ref.outScale;
    int bad = 0;
    for (int k = 0; k < kN && bad < 5; ++k) {
      const cd g0 = D(io.outp[0][k]), g1 = D(io.outp[1][k]);
      const bool ok0 = std::abs(g0 - ref.y0[k]) <= tolOut ||
                       (ref.ambOut[k] && std::abs(g0 - ref.altOut[k]) <= tolOut);
      if (!ok0) ++bad;
      EXPECT_TRUE(ok0) << "out0 bin " << k << " " << g0 << " vs " << ref.y0[k];
      EXPECT_LE(std::abs(g1 - ref.y1[k]), tolOut) << "out1 bin " << k;
      EXPECT_NEAR(got.normPow[k], ref.normPow[k], 1e-6 * ref.normPow[k]) << k;
    }
    for (int m = 2; m < M; ++m) EXPECT_EQ(0, std::memcmp(io.outp[m], io.in[m], kN * 8)) << "inputs copied";
    if (!su.ancOn) continue;
    bool moved = false;
    for (int i = 0; i < ref.P; ++i) {
      for (int k = 0; k < kN; ++k) {
        const cd a = got.A[i][k];
        // Exact comparison works because both sides are floats widened without loss, so any
        // difference is a real update.
        if (a != before[i][k]) moved = true;
        const double tol = ref.tolA[i][k];
        const bool ok = std::abs(a - ref.A[i][k]) <= tol || (ref.ambA[i][k] && std::abs(a - ref.altA[i][k]) <= tol);
        EXPECT_TRUE(ok) << "weight " << i << " bin " << k << " " << a << " vs " << ref.A[i][k];
        if (!ok) break;
      }
    }
    if (moved) ++cnt.adapted;
    // HasFailure covers the whole test, so after a failure in one set-up the later ones with a
    // canceller stop at their first compared block.
    if (testing::Test::HasFailure()) break;
  }
  return cnt;
}

// Set-ups that differ only in the beam averaging or the pairs.
void RefMode2(GscCase& s, int beamAverage) {
  // No pairs are listed: in this mode blocking signal i sets microphone i + 1 against microphone
  // 0.
  s.refMode = 2;
  s.pairs = {};
  s.hint = true;
  s.beamAverage = beamAverage;
}
void SixMics(GscCase& s, std::vector<int> pairs) {
  s.mics = 6;
  s.pairs = pairs;
  s.evenToggle = true;
  s.hint = true;
}

TEST(SpatialFilterGsc, LockstepWithDoubleReference) {
  using sflockstep::Named;
  const std::vector<GscCase> setups = {
      Named<GscCase>("defaults", [](GscCase&) {}),
      Named<GscCase>("no averaging", [](GscCase& s) { s.beamAverage = 0; }),
      Named<GscCase>("no canceller", [](GscCase& s) { s.ancOn = 0; }),
      Named<GscCase>("smoothed coherence, deficit rule, no split",
                     [](GscCase& s) {
                       s.para.CohSmoothOn = 1.0f;
                       s.para.UpdateRule = 2.0f;
                       s.para.SplitScaleOn = 0.0f;
                       s.hint = true;
                     }),
      Named<GscCase>("plain rule with hints",
                     [](GscCase& s) {
                       // Rule 0 rules out full steps, so hinted blocks learn with StepSize alone.
                       s.para.UpdateRule = 0.0f;
                       s.hint = true;
                     }),
      Named<GscCase>("anti-phase, full steps",
                     [](GscCase& s) {
                       s.antiPhase = true;
                       s.para.WeightBound = 4.0f;
                     }),
      Named<GscCase>("refMode 2", [](GscCase& s) { RefMode2(s, 1); }),
      Named<GscCase>("refMode 2, no averaging", [](GscCase& s) { RefMode2(s, 0); }),
      Named<GscCase>("six microphones, three pairs, even toggle",
                     [](GscCase& s) { SixMics(s, {0, 3, 1, 4, 2, 5}); }),
      Named<GscCase>("six microphones, pairs from microphone 0, blocking signals in free steering slots",
                     [](GscCase& s) { SixMics(s, {0, 1, 0, 2, 0, 3}); }),
      Named<GscCase>("two microphones, centre geometry code, small room on",
                     [](GscCase& s) {
                       s.mics = 2;
                       s.type = 2;
                       s.pairs = {0, 1};
                       s.para.SmallRoomMode = 1.0f;
                     }),
      Named<GscCase>("linear, small room detection",
                     [](GscCase& s) {
                       s.type = 0;
                       s.para.SmallRoomMode = 2.0f;
                       s.hint = true;
                     }),
  };
  for (const GscCase& su : setups) {
    const Counters c = RunLockstep(su, 48, 11);
    // Guards against a run that passes by skipping: of 48 blocks at least 36 must have been
    // compared.
    EXPECT_GE(c.compared, c.blocks * 3 / 4) << su.name;
    if (su.ancOn) {
      EXPECT_GT(c.adapted, 0) << su.name;
    }
    if (getenv("SF_VERBOSE")) printf("%s: %d blocks, %d compared, %d adapted\n", su.name, c.blocks, c.compared, c.adapted);
  }
}


TEST(SpatialFilterGsc, IdenticalMicrophonesGiveCoherenceOneAndNoLearning) {
  Rig r(0, 4, 1, {0, 1, 1, 2, 2, 3, 3, 0});
  const std::vector<float> v = testkit::RandomFloats(2 * kN, 3);
  for (int blk = 0; blk < 5; ++blk) {
    // Refilled in every round because BlockInPlace writes its outputs over the inputs.
    for (int m = 0; m < 4; ++m) std::memcpy(r.in[m], v.data(), kN * 8);
    // The value has magnitude 1 (0.36 + 0.64), so steering identical microphones leaves them
    // aligned.
    r.Steer(Ipp32fc{0.6f, 0.8f});
    r.BlockInPlace();
    float coh = 0;
    r.f->GetValue(kSfCoherence, &coh);
    EXPECT_NEAR(coh, 1.0f, 1e-6f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.s.AncW[i][100].re, 0.25f);
  }
  int on = 1;
  float hint = 1.0f;
  r.f->SetValue(kSfNoiseHintOn, &on);
  r.f->SetValue(kSfNoiseHint, &hint);
  for (int m = 0; m < 4; ++m) std::memcpy(r.in[m], v.data(), kN * 8);
  // With identical inputs every blocking signal is zero and even a hinted step changes nothing.
  // Altering one bin of microphone 1 gives pair 0 something to learn from.
  r.in[1][100] = Ipp32fc{5.0f, -3.0f};
  r.Steer(Ipp32fc{0.6f, 0.8f});
  r.BlockInPlace();
  EXPECT_NE(r.s.AncW[0][100].re, 0.25f) << "the hint makes it learn";
}

// Two microphones, refMode 2, no averaging, unit steering: in bin k the beam
// is X0, the blocking signal (X1 - X0) / 2 and the full step lands exactly on
// u = A + (B conj(Y0)) / NormPow. With X0 = x, X1 = x + 2 and A = (a, 0):
// B = 1, Y0 = x - a, u = x.
TEST(SpatialFilterGsc, FullStepReachingTheBoundIsSkipped) {
  for (float x : {2.0f, -2.0f, 1.9990234375f}) {
    Rig r(0, 2, 2, {});
    SfPara p = DefaultSfPara;
    p.NormSmooth = 0.0f;  // keeps the normalisation power as set below
    p.SplitScaleOn = 0.0f;
    r.f->SetValue(kSfPara, &p);
    int zero = 0, on = 1;
    float hint = 1.0f;
    r.f->SetValue(kSfBeamAverage, &zero);
    r.f->SetValue(kSfNoiseHintOn, &on);
    r.f->SetValue(kSfNoiseHint, &hint);
    for (int k = 0; k < kN; ++k) r.s.NormPow[k] = 1.0f;
    r.s.AncW[0][50] = Ipp32fc{0.5f, 0.0f};
    std::fill(r.x.begin(), r.x.end(), Ipp32fc{0, 0});
    r.in[0][50] = Ipp32fc{x, 0.0f};
    r.in[1][50] = Ipp32fc{x + 2.0f, 0.0f};
    r.Steer(Ipp32fc{1.0f, 0.0f});
    r.BlockInPlace();
    // For x = 2 the error is 1.5, so u = 0.5 + 1.5 = 2 touches the bound and the weight stays 0.5.
    // For 1.9990234375, which a float holds exactly, u lies just inside and is stored.
    const float expect = std::fabs(x) < 2.0f ? x : 0.5f;
    EXPECT_EQ(r.s.AncW[0][50].re, expect) << x;
    EXPECT_EQ(r.s.AncW[0][50].im, 0.0f);
  }
}

TEST(SpatialFilterGsc, SmallRoomModesLeaveTheWeightsAlone) {
  Rig a(0, 4, 1, {0, 1, 1, 2, 2, 3}), b(0, 4, 1, {0, 1, 1, 2, 2, 3}), c(0, 4, 1, {0, 1, 1, 2, 2, 3});
  SfPara p1 = DefaultSfPara, p2 = DefaultSfPara;
  p1.SmallRoomMode = 1.0f;
  p2.SmallRoomMode = 2.0f;
  b.f->SetValue(kSfPara, &p1);
  c.f->SetValue(kSfPara, &p2);
  int adapting = 0;
  for (int blk = 0; blk < 30; ++blk) {
    const std::vector<float> v = testkit::RandomFloats(4 * kV * 2, 100 + blk);
    for (Rig* r : {&a, &b, &c}) {
      std::memcpy(r->x.data(), v.data(), r->x.size() * 8);
      r->Steer(Ipp32fc{1.0f, 0.0f});
      r->BlockInPlace();
    }
    // Coherence and floor are settled before the learning decision and not changed after it, so
    // reading them after the block repeats that decision.
    if (a.s.Coh < a.s.CohFloor) ++adapting;
  }
  // Without a learning block the equal weights and the count below would prove nothing.
  ASSERT_GT(adapting, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(0, std::memcmp(a.s.AncW[i], b.s.AncW[i], kV * 8));
    EXPECT_EQ(0, std::memcmp(a.s.AncW[i], c.s.AncW[i], kV * 8));
  }
  EXPECT_EQ(b.s.SmallRoom, 1);
  // One count for each of the three pairs in every learning block.
  EXPECT_EQ(b.s.SmallRoomCount, 3 * adapting);
  EXPECT_EQ(c.s.SmallRoom, 0);
  EXPECT_EQ(c.s.SmallRoomCount, 0);
}

TEST(SpatialFilterGsc, NoAllocationPerBlock) {
  Rig r(0, 6, 1, {0, 3, 1, 4, 2, 5});
  RTSteerVectorAPI* sv = CreateSteerVector(1, 45);
  ASSERT_EQ(sv->Lock(16000, 6, 512, r.mem.data(), 64000), 1);
  // Starts after the filter and generator are created and locked, so their set-up lies outside the
  // counted span.
  testkit::HeapRequestCounter count;
  for (int blk = 0; blk < 300; ++blk) {
    const std::vector<float> v = testkit::RandomFloats(16, blk);
    for (int m = 0; m < 6; ++m) {
      for (int k = 0; k < kN; ++k) r.in[m][k] = Ipp32fc{v[(m + k) % 16], v[(3 * m + k) % 16]};
    }
    // Alternates the even switch while the azimuth runs from 0 to 299, so both beam selections and
    // many directions are covered.
    int n, len, e = blk % 2;
    Ipp32fc* V = sv->SteerVectorGen(1, static_cast<float>(blk % 360), 50.0f, &n, &len);
    r.f->SetValue(kSfSteerVectors, &V);
    r.f->SetValue(kSfEvenMicsOnly, &e);
    r.BlockInPlace();
  }
  EXPECT_EQ(count.Count(), 0u);
  // The generator was locked on the rig's scratch, so it goes while r still holds that memory.
  delete sv;
}
}  // namespace
