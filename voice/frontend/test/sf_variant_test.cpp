// The fixed-beam weight tracking variants against a double-precision
// reference run in lockstep: before every block the reference takes over the
// filter's tracking state; after it, the reference recomputes the block's
// tracking from the same inputs, steering vectors and the coherence, floor,
// normalisation power and output the block produced, and the new state is
// compared. Blocks whose decisions fall within rounding of a threshold are
// not compared (the next block starts again from the filter's state).
#include <gtest/gtest.h>

#include <algorithm>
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
constexpr int kJ = 128;  // analysed bins (4 kHz)

// The reference takes over the filter's configuration and tracking state
// (Load) and recomputes the block's tracking in double.
struct VarRef : sflockstep::FilterState {
  double adapt = 0, ratio = 0;
  // Results.
  std::vector<cd> beam, D_[8];
  bool ambiguous = false;
  int merged = 0, reset = 0, stepped = 0;

  void Near(double a, double b, double tol) {
    if (std::fabs(a - b) <= tol) ambiguous = true;
  }

  // The microphones of pair i.
  int MicA(int i) const { return refMode == 2 ? 0 : pairs[i][0]; }
  int MicB(int i) const { return refMode == 2 ? i + 1 : pairs[i][1]; }
  cd E(const std::vector<std::vector<cd>>& S, int i, int k) const {
    return refMode == 2 ? S[i][k] : S[MicB(i)][k] * std::conj(S[MicA(i)][k]);
  }

  // cohAfter, floor, cg: the filter's values after the block; normPowAfter likewise;
  // y0: output 0 of the block.
  void Run(const std::vector<std::vector<cd>>& X, const std::vector<std::vector<cd>>& S, double cohAfter,
           double floor, double cg, const std::vector<double>& normPowAfter, const Ipp32fc* y0) {
    ambiguous = false;
    merged = reset = stepped = 0;
    double t = 0;
    Near(cohAfter, floor, 1e-6);
    if (variant == 1 && cohAfter > floor && floor > 0) t = (cohAfter - floor) * para.TargetStepScale * (1.0 - v);
    if (variant == 1) {
      for (int k = 0; k < kN; ++k) tp[k] += t * (std::norm(X[0][k]) - tp[k]);
    }
    const bool refresh = blockCount < 30 || steerReset != 0;
    if (refresh) {
      for (int i = 0; i < P; ++i) {
        for (int k = 0; k < kN; ++k) {
          if (variant == 1) tp[k] = std::max(tp[k], normPowAfter[k]);
        }
        for (int k = 0; k < kN; ++k) {
          W[i][k] = E(S, i, k);
          if (variant == 1) txs[i][k] = tp[k] * W[i][k];
        }
      }
    } else if (variant == 1) {
      double mx = -1;
      for (int i = 0; i < P; ++i) {
        D_[i].resize(kN);
        double dev = 0;
        for (int k = 0; k < kN; ++k) {
          txs[i][k] = (1.0 - t) * txs[i][k] + t * X[MicB(i)][k] * std::conj(X[MicA(i)][k]);
          D_[i][k] = txs[i][k] / tp[k];
          const cd u = D_[i][k] * std::conj(E(S, i, k));
          dev += std::fabs(u.real() / std::abs(D_[i][k]) - 1.0);
        }
        mx = std::max(mx, dev / kN);
      }
      Near(cg, floor + 0.2, 1e-6);
      Near(tilt, 4.0, 1e-4);
      if (cg > floor + 0.2 && tilt > 4.0) {
        Near(mx, para.RtfDevLow, 1e-4);
        Near(mx, para.RtfDevHigh, 1e-4);
        if (mx < para.RtfDevLow) {
          merged = 1;
          for (int i = 0; i < P; ++i) {
            for (int k = 0; k < kN; ++k) W[i][k] = 0.5 * W[i][k] + 0.5 * D_[i][k];
          }
        } else if (mx > para.RtfDevHigh) {
          reset = 1;
          for (int i = 0; i < P; ++i) {
            for (int k = 0; k < kN; ++k) W[i][k] = E(S, i, k);
          }
        }
      }
    }
    if (refMode == 2) {
      beam.assign(kN, 0.0);
      const double g = even ? static_cast<double>(0.3333f) : static_cast<double>(1.0f / static_cast<float>(M));
      for (int k = 0; k < kN; ++k) {
        cd y = X[0][k];
        for (int m = even ? 2 : 1; m < M; m += even ? 2 : 1) y += X[m][k] * std::conj(W[m - 1][k]);
        beam[k] = y * g;
      }
    }
    // Output analysis.
    std::vector<double> mag(kJ);
    double m = 0, sLo = 0, sHi = 0;
    for (int k = 0; k < kJ; ++k) {
      mag[k] = std::abs(D(y0[k]));
      m += mag[k];
      if (k >= 15 && k < 64) sLo += mag[k];
      if (k >= 64) sHi += mag[k];
    }
    m /= kJ;
    magMean = (1 - magSmooth) * m + magSmooth * magMean;
    if (minCount >= 201) {
      magMin1 = magMin2 = magMean;
      hiS = loS = 0;
      minCount = 0;
    } else if (minCount < minWindow) {
      ++minCount;
      magMin1 = std::min(magMin1, magMean);
      magMin2 = std::min(magMin2, magMean);
    } else {
      minCount = 0;
      magMin1 = std::min(magMin2, magMean);
      magMin2 = magMean;
    }
    ratio = magMin1 > 0 ? magMean / magMin1 : 0;
    Near(ratio, 3.0, 1e-5);
    speechProb = probSmooth * speechProb + (1 - probSmooth) * (ratio > 3.0 ? 1.0 : 0.0);
    adapt = baseSmooth + (1 - baseSmooth) * speechProb;
    hiS = adapt * hiS + (1 - adapt) * sHi;
    loS = adapt * loS + (1 - adapt) * sLo;
    Near(cg, floor - 0.2, 1e-6);
    if (v > 0) {
      loR = sLo;
      hiR = sHi;
    } else if (cg < floor - 0.2) {
      hiR = hiS;
      loR = loS;
    }
    Near(cg, 0.5, 1e-6);
    Near(hiR, loR, 1e-5 * (hiR + loR));
    if (cg > 0.5 && hiR > loR) {
      tilt = 5.0;
    } else {
      const double den = sHi * loR;
      tilt = den != 0 ? sLo * hiR / den : 0.0;
    }
    if (variant == 2 && !refresh) {
      Near(cg, floor + 0.2, 1e-6);
      Near(tilt, 4.0, 1e-4);
      const bool open = cg > floor + 0.2 && tilt > 4.0;
      for (int i = 0; i < P; ++i) {
        for (int k = 0; k < kN; ++k) {
          const cd xa = X[MicA(i)][k], xb = X[MicB(i)][k];
          const double pa = std::norm(xa);
          cd q = xb * std::conj(xa);
          if (pa > 0) q /= pa;
          q = (q - W[i][k]) * fixedStep;
          const cd r = xb * std::conj(xa) * std::conj(W[i][k]);
          const double edge = std::min({std::fabs(std::fabs(q.real()) - 1.0), std::fabs(std::fabs(q.imag()) - 1.0),
                                        std::fabs(r.real()) / (std::abs(r) + 1e-30)});
          if (open && edge <= 1e-5) ambiguous = true;
          if (open && -1 < q.real() && q.real() < 1 && -1 < q.imag() && q.imag() < 1 && r.real() > 0) {
            W[i][k] += q;
            if (q != 0.0) ++stepped;
          }
        }
      }
    }
  }
};

struct VarCase {
  int variant = 1;
  int mics = 4;
  int refMode = 1;
  std::vector<int> pairs = {0, 1, 0, 2, 0, 3};
  int beamAverage = 1;
  int ancOn = 1;
  float fixedStep = 0.0f;
  float rtfDevLow = 0.1f;
  float rtfDevHigh = 0.6f;
  const char* name = "";
};

struct Counters {
  int blocks = 0, compared = 0, merged = 0, reset = 0, stepped = 0;
};

Counters RunLockstep(const VarCase& su, int blocks, uint32_t seed) {
  Counters cnt;
  // Stop this set-up at its first failing block, whatever earlier ones did.
  const bool failedBefore = testing::Test::HasFailure();
  auto failed = [&] { return !failedBefore && testing::Test::HasFailure(); };
  const int M = su.mics;
  // A circular pair gets one vector for both microphones: use a linear pair.
  const int type = M == 2 ? 0 : 1;
  sflockstep::Bench bench(type, 1, su.variant, M, su.refMode, su.pairs, su.beamAverage, su.ancOn);
  RTSpatialFilter* f = bench.f;
  SfPara para = DefaultSfPara;
  para.RtfDevLow = su.rtfDevLow;
  para.RtfDevHigh = su.rtfDevHigh;
  f->SetValue(kSfPara, &para);
  RTSpatialFilterTestPeer(*f).FixedStep = su.fixedStep;

  std::mt19937 rng(seed);
  std::normal_distribution<float> nd(0.0f, 1.0f);
  sflockstep::Planes& io = bench.io;
  VarRef ref;
  for (int b = 0; b < blocks; ++b) {
    // The talker sits at one direction; the steering moves away now and then
    // (with a steering reset) and the reset is sometimes sent alone.
    const float az = (b / 20) % 2 == 0 ? 30.0f : 34.0f;
    int n, len;
    const std::vector<Ipp32fc> absS = sflockstep::AbsoluteSteer(type, M, 30.0f);
    // RefMode 2 takes the relative vectors S_m+1 conj(S_0) of the absolute
    // ones at the steered direction.
    std::vector<Ipp32fc> rel(M * kV);
    Ipp32fc* V = bench.sv->SteerVectorGen(1, az, 70.0f, &n, &len);
    if (su.refMode == 2) {
      for (int m = 0; m + 1 < M; ++m) {
        for (int k = 0; k < kV; ++k) {
          const Ipp32fc a = V[k], b = V[(m + 1) * kV + k];
          rel[m * kV + k] = Ipp32fc{b.re * a.re + b.im * a.im, b.im * a.re - b.re * a.im};
        }
      }
      V = rel.data();
    }
    f->SetValue(kSfSteerVectors, &V);
    int rs = (b % 20 == 0 && b > 0) || b % 37 == 36 ? 1 : 0;
    f->SetValue(kSfSteerReset, &rs);
    // Noise-only blocks (with the hint) set the band references; the rest
    // carry the talker with a falling (speech-like) spectrum.
    const int phase = b % 6;
    float hint = phase == 0 ? 1.0f : 0.0f;
    f->SetValue(kSfNoiseHint, &hint);
    const float tg = phase == 0 ? 0.0f : (phase == 5 ? 0.3f : 4.0f);
    for (int k = 0; k < kN; ++k) {
      const float tilt = k < 64 ? 1.0f : 0.1f;
      const Ipp32fc t{tg * tilt * nd(rng), tg * tilt * nd(rng)};
      for (int m = 0; m < M; ++m) {
        const Ipp32fc s = absS[m * kV + k];
        io.x[m * kV + k] =
            Ipp32fc{t.re * s.re - t.im * s.im + 0.05f * nd(rng), t.re * s.im + t.im * s.re + 0.05f * nd(rng)};
      }
    }
    std::vector<std::vector<cd>> X, S;
    bench.Before(X, S, ref);
    bench.Process();
    ++cnt.blocks;
    const sflockstep::FilterState got = bench.After();
    const double cg = got.cohOut;  // the gating coherence in both coherence modes
    ref.Run(X, S, got.coh, got.cohFloor, cg, got.normPow, io.outp[0]);
    if (ref.ambiguous) continue;
    ++cnt.compared;
    cnt.merged += ref.merged;
    cnt.reset += ref.reset;
    cnt.stepped += ref.stepped;
    SCOPED_TRACE(testing::Message() << su.name << " block " << b);
    for (int k = 0; k < kN && !failed(); ++k) {
      EXPECT_NEAR(got.tp[k], ref.tp[k], 1e-5 * ref.tp[k] + 1e-12) << "target power bin " << k;
      for (int i = 0; i < ref.P; ++i) {
        const double sc = 1e-5 * (std::abs(ref.txs[i][k]) + 1e-9);
        if (su.variant == 1) {
          EXPECT_LE(std::abs(got.txs[i][k] - ref.txs[i][k]), sc) << "cross-spectrum " << i << " bin " << k;
        }
        EXPECT_LE(std::abs(got.W[i][k] - ref.W[i][k]), 2e-5 * (1 + std::abs(ref.W[i][k])))
            << "weight " << i << " bin " << k << " " << got.W[i][k] << " vs " << ref.W[i][k];
      }
    }
    if (su.refMode == 2 && !su.ancOn) {
      // Output 1 is the fixed beam itself (output 0 may be limited).
      double scale = 1e-30;
      for (int k = 0; k < kN; ++k) scale = std::max(scale, std::abs(ref.beam[k]));
      for (int k = 0; k < kN && !failed(); ++k) {
        EXPECT_LE(std::abs(D(io.outp[1][k]) - ref.beam[k]), 2e-6 * scale) << "fixed beam bin " << k;
      }
    }
    EXPECT_NEAR(got.magMean, ref.magMean, 1e-5 * ref.magMean);
    EXPECT_NEAR(got.magMin1, ref.magMin1, 1e-5 * ref.magMin1);
    EXPECT_NEAR(got.magMin2, ref.magMin2, 1e-5 * ref.magMin2);
    EXPECT_EQ(got.minCount, ref.minCount);
    EXPECT_EQ(static_cast<float>(got.speechProb), static_cast<float>(ref.speechProb));
    EXPECT_NEAR(got.hiS, ref.hiS, 1e-5 * ref.hiS);
    EXPECT_NEAR(got.loS, ref.loS, 1e-5 * ref.loS);
    EXPECT_NEAR(got.hiR, ref.hiR, 1e-5 * ref.hiR);
    EXPECT_NEAR(got.loR, ref.loR, 1e-5 * ref.loR);
    EXPECT_NEAR(got.tilt, ref.tilt, 1e-5 * ref.tilt);
    if (failed()) break;
  }
  return cnt;
}

// Changes that several set-ups share.
void RefMode2(VarCase& s, int beamAverage, int ancOn) {
  s.refMode = 2;
  s.pairs = {};
  s.beamAverage = beamAverage;
  s.ancOn = ancOn;
}
void Stepping(VarCase& s) {
  s.variant = 2;
  s.fixedStep = 0.25f;
}

TEST(SpatialFilterVariant, LockstepWithDoubleReference) {
  using sflockstep::Named;
  const std::vector<VarCase> setups = {
      Named<VarCase>("variant 1, pairs from microphone 0", [](VarCase&) {}),
      Named<VarCase>("variant 1, resets on every deviation",
                     [](VarCase& s) {
                       s.rtfDevLow = 0.0f;
                       s.rtfDevHigh = 0.0f;
                     }),
      Named<VarCase>("variant 1, refMode 2, no canceller", [](VarCase& s) { RefMode2(s, 1, 0); }),
      Named<VarCase>("variant 1, refMode 2, no averaging", [](VarCase& s) { RefMode2(s, 0, 0); }),
      Named<VarCase>("variant 2, as configured", [](VarCase& s) { s.variant = 2; }),
      Named<VarCase>("variant 2, stepping", [](VarCase& s) { Stepping(s); }),
      Named<VarCase>("variant 2, refMode 2, stepping, no canceller",
                     [](VarCase& s) {
                       Stepping(s);
                       RefMode2(s, 1, 0);
                     }),
      Named<VarCase>("variant 2, two microphones, refMode 2, stepping",
                     [](VarCase& s) {
                       Stepping(s);
                       RefMode2(s, 1, 1);
                       s.mics = 2;
                     }),
  };
  for (const VarCase& su : setups) {
    const Counters c = RunLockstep(su, 90, 5);
    EXPECT_GE(c.compared, c.blocks * 3 / 4) << su.name;
    if (su.variant == 1 && su.rtfDevHigh > 0.5f) {
      EXPECT_GT(c.merged, 0) << su.name;
    }
    if (su.variant == 1 && su.rtfDevHigh == 0.0f) {
      EXPECT_GT(c.reset, 0) << su.name;
    }
    if (su.fixedStep > 0.0f) {
      EXPECT_GT(c.stepped, 0) << su.name;
    }
    if (getenv("SF_VERBOSE")) {
      printf("%s: %d blocks, %d compared, %d merged, %d reset, %d steps\n", su.name, c.blocks, c.compared, c.merged,
             c.reset, c.stepped);
    }
  }
}

using sflockstep::Rig;

// Two microphones in refMode 2 have one blocking-signal slot, and the next
// slot is output 0: the variant 2 adaptation must keep its scratch elsewhere.
// Microphone 1 equals microphone 0 rotated by the steering vector plus a small
// deviation, so the adaptation gate opens and the weights take steps.
TEST(SpatialFilterVariant, TwoMicrophoneVariant2KeepsOutput0) {
  for (int ancOn : {0, 1}) {
    Rig r(2, 2, 2, {});
    r.f->SetValue(kSfAncOn, &ancOn);
    std::vector<Ipp32fc> steer(2 * kV);
    for (int k = 0; k < kV; ++k) {
      const double ph = 0.01 * k;
      steer[k] = Ipp32fc{static_cast<float>(std::cos(ph)), static_cast<float>(std::sin(ph))};
    }
    std::mt19937 rng(3);
    std::normal_distribution<float> nd(0.0f, 1.0f);
    int steps = 0;
    for (int b = 0; b < 80; ++b) {
      if (b == 40) r.s.FixedStep = 0.5f;
      const bool noise = b % 5 == 0;
      int on = 1;
      float hint = noise ? 1.0f : 0.0f;
      r.f->SetValue(kSfNoiseHintOn, &on);
      r.f->SetValue(kSfNoiseHint, &hint);
      for (int k = 0; k < kN; ++k) {
        const float g = noise ? 0.01f : (k < 64 ? 2.0f : 0.2f);
        const Ipp32fc t{g * nd(rng), g * nd(rng)};
        const Ipp32fc s = steer[k];
        const float dev = 1.0f + 0.05f * nd(rng);
        r.in[0][k] = noise ? Ipp32fc{nd(rng), nd(rng)} : t;
        r.in[1][k] = noise ? Ipp32fc{nd(rng), nd(rng)}
                           : Ipp32fc{dev * (t.re * s.re - t.im * s.im), dev * (t.re * s.im + t.im * s.re)};
      }
      r.Steer(steer);
      std::vector<Ipp32fc> w(r.s.FixedW[0], r.s.FixedW[0] + kN);
      // Output 0 in double: the fixed beam with the block's weights (no
      // refresh after block 30), minus the canceller's prediction.
      std::vector<cd> y0(kN), b0(kN);
      const double hi = 0.5, lo = 0.5;  // one blocking signal: 0.5 / P = 0.5 on both sides of the split
      for (int k = 0; k < kN; ++k) {
        const cd wk = b < 30 ? D(steer[k]) : D(w[k]);
        y0[k] = (D(r.in[0][k]) + D(r.in[1][k]) * std::conj(wk)) * static_cast<double>(0.5f);
        b0[k] = (D(r.in[1][k]) - D(r.in[0][k]) * wk) * (k < r.s.SplitBin ? lo : hi);
        if (ancOn) y0[k] -= b0[k] * std::conj(D(r.s.AncW[0][k]));
      }
      double scale = 1e-30;
      for (int k = 0; k < kN; ++k) scale = std::max(scale, std::abs(y0[k]));
      r.Block();
      for (int k = 0; k < kN; ++k) {
        if (D(r.s.FixedW[0][k]) != D(w[k]) && b >= 30) ++steps;
        ASSERT_LE(std::abs(D(r.outp[0][k]) - y0[k]), 2e-6 * scale) << "ancOn " << ancOn << " block " << b << " bin " << k;
      }
      if (!ancOn) {
        ASSERT_EQ(0, std::memcmp(r.outp[0], r.outp[1], kN * 8)) << "block " << b;
      }
      if (b < 40) {
        // Without a step size the weights stay at the last refresh.
        ASSERT_EQ(0, std::memcmp(r.s.FixedW[0], steer.data(), kN * 8)) << "block " << b;
      }
    }
    EXPECT_GT(steps, 0) << "ancOn " << ancOn;
  }
}

// Variant 1 with the gate shut (the band references never set, so no tilt):
// the target statistics move, the weights stay at the steering vectors.
TEST(SpatialFilterVariant, Variant1WeightsMoveOnlyWhenTheGateOpens) {
  Rig r(1, 4, 1, {0, 1, 0, 2, 0, 3});
  std::vector<Ipp32fc> steer(4 * kV, Ipp32fc{1.0f, 0.0f});
  std::mt19937 rng(9);
  std::normal_distribution<float> nd(0.0f, 1.0f);
  for (int b = 0; b < 60; ++b) {
    for (int k = 0; k < kN; ++k) {
      const Ipp32fc t{nd(rng), nd(rng)};
      for (int m = 0; m < 4; ++m) r.in[m][k] = Ipp32fc{t.re + 0.3f * nd(rng), t.im + 0.3f * nd(rng)};
    }
    r.Steer(steer);
    r.Block();
    EXPECT_GT(r.s.Coh, r.s.CohFloor + 0.2f);
    EXPECT_EQ(r.s.TiltRatio, 0.0f) << "no reference: no tilt";
    for (int i = 0; i < 3; ++i) ASSERT_EQ(0, std::memcmp(r.s.FixedW[i], steer.data(), kN * 8));
  }
  EXPECT_NE(r.s.TargetXs[0][10].re, r.s.TargetPow[10]) << "the cross-spectrum tracks the block";
}

TEST(SpatialFilterVariant, NoAllocationPerBlock) {
  for (int variant : {1, 2}) {
    for (int refMode : {1, 2}) {
      Rig r(variant, 4, refMode, {0, 1, 1, 2, 2, 3, 3, 0});
      RTSteerVectorAPI* sv = CreateSteerVector(1, 45);
      ASSERT_EQ(sv->Lock(16000, 4, 512, r.mem.data(), 64000), 1);
      r.s.FixedStep = 0.1f;
      testkit::HeapRequestCounter count;
      for (int blk = 0; blk < 200; ++blk) {
        const std::vector<float> v = testkit::RandomFloats(16, blk);
        for (int m = 0; m < 4; ++m) {
          for (int k = 0; k < kN; ++k) r.in[m][k] = Ipp32fc{v[(m + k) % 16], v[(3 * m + k) % 16]};
        }
        int n, len, rs = blk % 50 == 49;
        Ipp32fc* V = sv->SteerVectorGen(refMode, static_cast<float>(blk % 360), 50.0f, &n, &len);
        r.f->SetValue(kSfSteerVectors, &V);
        r.f->SetValue(kSfSteerReset, &rs);
        r.Block();
      }
      EXPECT_EQ(count.Count(), 0u) << variant << " " << refMode;
      delete sv;
    }
  }
}
}  // namespace
