/*
 * Runs the adaptive core without the surrounding frame and checks it against the same formulas
 * recomputed in double. CoreRig owns the buffers and pointer tables, FillRandom loads a
 * reproducible block, and Run or a direct REE call processes it. The tests then read results
 * partly from the core's accessors and partly from the shared buffers that the rig lent it. The
 * recursions carry state from block to block, so each expected value depends on the blocks before
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "FarEndSTDet_v6.h"
#include "LtAdaptiveCore_One_v5.h"
#include "ReEchoEs_v4.h"
#include "testkit.h"

namespace {

using cd = std::complex<double>;

// The adaptive core on its own, with the buffers the frame would lend it.
struct CoreRig {
  // The transform size is fixed at 512, so a spectrum has 257 bins and half a transform is 256
  // samples.
  static constexpr int N = 512, half = 256, bins = 257, fs = 16000;
  // q is the number of hops per half transform: 1 for a hop of 256, 2 for a hop of 128.
  int P, M, mics, hop, q;
  std::vector<unsigned char> scratch;
  std::vector<Ipp32fc> errSpec, tmpSpec;
  std::vector<float> reePow, tmpFrame, avgMic, reEchoBlock;
  std::vector<std::vector<float>> refRows, echo, micHist, err;
  std::vector<float*> refRowP, echoP, micP, errP, reEchoP;
  std::vector<std::vector<Ipp32fc>> xStore, wStore;
  std::vector<std::vector<Ipp32fc*>> xRows;
  std::vector<Ipp32fc**> xPtr;
  std::vector<std::vector<std::vector<Ipp32fc*>>> wRows;
  std::vector<std::vector<Ipp32fc**>> wMid;
  std::vector<Ipp32fc***> wPtr;
  LtPows pows{};
  LtSysPara para{};
  LtAdaptiveCore_One_v5* core = nullptr;

  CoreRig(int p, int m, int mi, int h = 256) : P(p), M(m), mics(mi), hop(h), q(half / h), scratch(64 * 1024) {
    errSpec.resize(bins);
    tmpSpec.resize(bins);
    reePow.resize(bins + 1);
    tmpFrame.resize(N + 2);
    avgMic.resize(hop);
    reEchoBlock.resize(hop);
    refRows.assign(M, std::vector<float>(bins + 1));
    // Raw pointers are taken once the outer vector has its final size. Resizing any of these
    // vectors later would leave the core with dangling pointers.
    for (auto& r : refRows) refRowP.push_back(r.data());
    echo.assign(mics, std::vector<float>(half));
    micHist.assign(mics, std::vector<float>(half));
    err.assign(mics, std::vector<float>(half));
    for (int i = 0; i < mics; ++i) {
      echoP.push_back(echo[i].data());
      micP.push_back(micHist[i].data());
      errP.push_back(err[i].data());
    }
    reEchoP.push_back(reEchoBlock.data());
    // Reference spectra are kept per hop, not per partition, so partition k sits at row k * q.
    // With P = 4 and a hop of 128 there are 8 rows.
    const int nx = P * q;
    xStore.assign(static_cast<size_t>(M) * nx, std::vector<Ipp32fc>(bins + 1));
    xRows.assign(M, std::vector<Ipp32fc*>(nx));
    for (int j = 0; j < M; ++j)
      for (int k = 0; k < nx; ++k) xRows[j][k] = xStore[static_cast<size_t>(j) * nx + k].data();
    for (auto& r : xRows) xPtr.push_back(r.data());
    // Filters lie flat in the order microphone, reference, partition, and two pointer levels on
    // top give the core its [i][j][k] view. With M = 1 and P = 4, microphone 1 and partition 2 use
    // entry (1 * 1 + 0) * 4 + 2 = 6.
    wStore.assign(static_cast<size_t>(mics) * M * P, std::vector<Ipp32fc>(bins + 1));
    wRows.assign(mics, std::vector<std::vector<Ipp32fc*>>(M, std::vector<Ipp32fc*>(P)));
    wMid.assign(mics, std::vector<Ipp32fc**>(M));
    for (int i = 0; i < mics; ++i) {
      for (int j = 0; j < M; ++j) {
        for (int k = 0; k < P; ++k) wRows[i][j][k] = wStore[(static_cast<size_t>(i) * M + j) * P + k].data();
        wMid[i][j] = wRows[i][j].data();
      }
      wPtr.push_back(wMid[i].data());
    }
    void* cursor = scratch.data();
    int left = static_cast<int>(scratch.size());
    // The core works in these buffers after creation as well: a test can write errSpec before REE
    // and find the result in reePow.
    SharedTmpBuf tmp = {errSpec.data(), tmpSpec.data(), reePow.data(), tmpFrame.data(), refRowP.data()};
    core = CreateLtAdaptiveCore_One_v5(static_cast<unsigned>(P * half), N, static_cast<unsigned>(hop), fs,
                                       static_cast<unsigned>(P),
                                       static_cast<unsigned>(M), static_cast<unsigned>(mics), cursor, left, tmp);
    ComputeSysStepSizes(&para, P, half, 8, 2.0f);
  }
  // The destructor body runs before the members are destroyed, so the core goes while its buffers
  // still exist. Deleting null is harmless if creation failed.
  ~CoreRig() { delete core; }

  // The frame's buffers as the core receives them: the averaged error lives
  // in the residual-echo block, the averaged echo in the residual-echo power
  // array and the mixed reference frame in the time-domain scratch.
  void Run() {
    core->Process(tmpFrame.data(), reEchoBlock.data(), reePow.data(), avgMic.data(), echoP.data(), micP.data(),
                  errP.data(), reEchoP.data(), xPtr.data(), wPtr.data(), &pows, &para);
  }

  // Random block inputs with the error quieter than the microphone.
  void FillRandom(uint32_t seed) {
    // Advancing the seed at each call gives every buffer its own data, while the same starting
    // seed reproduces the whole block.
    auto rnd = [&](float* dst, int n, float amp) {
      std::vector<float> v = testkit::RandomFloats(static_cast<size_t>(n), seed++, -amp, amp);
      std::copy(v.begin(), v.end(), dst);
    };
    rnd(reEchoBlock.data(), hop, 0.05f);
    rnd(reePow.data(), hop, 0.1f);
    rnd(avgMic.data(), hop, 0.2f);
    rnd(tmpFrame.data(), N, 0.2f);
    for (int i = 0; i < mics; ++i) {
      rnd(echo[i].data(), half, 0.1f);
      rnd(micHist[i].data(), half, 0.2f);
      rnd(err[i].data(), half, 0.05f);
    }
    for (auto& x : xStore) {
      rnd(reinterpret_cast<float*>(x.data()), 2 * bins, 4.0f);
      // The spectrum of a real signal has no imaginary part at the first and last bin, so the
      // random values there are cleared.
      x[0].im = 0.0f;
      x[bins - 1].im = 0.0f;
    }
    // The powers are summed from the very samples just written, so they agree with the block the
    // core will see. The newest hop of the reference frame lies at its end: indices 384 to 511 for
    // a hop of 128.
    double sm = 0, se = 0, sy = 0, sc = 0, sr = 0;
    for (int t = 0; t < hop; ++t) {
      sm += double(avgMic[t]) * avgMic[t];
      se += double(reEchoBlock[t]) * reEchoBlock[t];
      sy += double(reePow[t]) * reePow[t];
      sc += double(reePow[t]) * reEchoBlock[t];
      sr += double(tmpFrame[N - hop + t]) * tmpFrame[N - hop + t];
    }
    // The order follows the fields of LtPows: reference, echo, microphone and error power, then
    // the echo-error product.
    pows = {static_cast<float>(sr), static_cast<float>(sy), static_cast<float>(sm), static_cast<float>(se),
            static_cast<float>(sc)};
  }
};

// Checks that the eight bands tile the spectrum exactly, and that the two smoothing constants
// follow from the hop duration.
TEST(AdaptiveCoreTest, BandsAndRatesBySampleRate) {
  struct Case {
    unsigned N, fs;
    int B, last;
  };
  // B = (fs/16) / (fs/N) with both divisions in integers; the last band takes
  // the remaining bins.
  const Case cases[] = {{512, 16000, 32, 33}, {256, 8000, 16, 17}, {512, 8000, 33, 26}, {1024, 48000, 65, 58}};
  // For 512 bins at 8000 Hz the divisions give 500 / 15 = 33, not the 32 of exact arithmetic, and
  // the last band keeps 257 - 7 * 33 = 26 bins.
  for (const Case& c : cases) {
    std::vector<unsigned char> scratch(96 * 1024);
    const int bins = static_cast<int>(c.N / 2 + 1);
    std::vector<Ipp32fc> e(bins), t(bins);
    std::vector<float> ree(bins + 1), frame(c.N + 2), row(bins + 1);
    float* rows[1] = {row.data()};
    void* cursor = scratch.data();
    int left = static_cast<int>(scratch.size());
    SharedTmpBuf tmp = {e.data(), t.data(), ree.data(), frame.data(), rows};
    LtAdaptiveCore_One_v5* core =
        CreateLtAdaptiveCore_One_v5(8 * c.N / 2, c.N, c.N / 2, c.fs, 8, 1, 1, cursor, left, tmp);
    ASSERT_NE(core, nullptr) << c.N << " " << c.fs;
    for (int b = 0; b < 8; ++b) {
      EXPECT_EQ(core->BandStart(b), b * c.B);
      EXPECT_EQ(core->BandWidth(b), b < 7 ? c.B : c.last);
    }
    EXPECT_EQ(core->BandStart(7) + core->BandWidth(7), bins);
    const double h = c.N / 2.0, fs = c.fs;
    // A hop of 256 at 16000 Hz lasts 16 ms, so A1 is (1 - exp(-0.128)) / 3 = 0.040 and LambdaE is
    // exp(-16 / 12) = 0.264.
    EXPECT_NEAR(core->A1(), (1.0 - std::exp(-h / (fs * 0.125))) / 3.0, 1e-7);
    EXPECT_NEAR(core->LambdaE(), std::exp(-h / (fs * 0.012)), 1e-6);
    delete core;
  }
}

// The residual-echo power per bin from the two partitions d and d + 1,
// against the recursions in double.
TEST(AdaptiveCoreTest, ResidualEchoPowerAgainstDouble) {
  CoreRig r(4, 1, 1);
  ASSERT_NE(r.core, nullptr);
  r.Run();  // silent block: fills the partition table, statistics stay 0
  const int bins = CoreRig::bins, d = 1;
  const double a1 = (1.0 - std::exp(-256.0 / (16000 * 0.125))) / 3.0, a2 = 2.0 * a1;
  const double le = std::exp(-256.0 / (16000 * 0.012));
  std::vector<double> see(bins, 0.0), sxx[2], sxx2[2];
  std::vector<cd> sex[2];
  for (int row = 0; row < 2; ++row) {
    sxx[row].assign(bins, 0.0);
    sxx2[row].assign(bins, 0.0);
    sex[row].assign(bins, cd(0, 0));
  }
  // The second ratio lies above 1 to exercise its cap, and the third measure is 0 so that its term
  // vanishes.
  const float dtd[4] = {0.3f, 0.9f, 0.0f, 0.5f}, epc[4] = {0.5f, 2.0f, 0.1f, 0.7f};
  for (int blk = 0; blk < 4; ++blk) {
    r.FillRandom(100u + 10u * blk);
    // Partition d silent in bin 5: its reference power there stays 0 and
    // the bin takes only the d + 1 term.
    r.xRows[0][d][5] = {0.0f, 0.0f};
    // REE takes the error spectrum from the shared buffer, so the test places random values there
    // instead of running a whole block.
    std::vector<float> e = testkit::RandomFloats(2 * bins, 7u + blk, -3.0f, 3.0f);
    std::memcpy(r.errSpec.data(), e.data(), sizeof(float) * 2 * bins);
    r.para.DtdMeasure = dtd[blk];
    r.para.EpcRatio = epc[blk];
    r.core->REE(d, &r.para);

    const double g = dtd[blk];
    // The smoothing gets faster as either measure grows. Block 1 has 0.9 and a capped 1, so lv = 1
    // - 0.040 * 0.81 - 0.080 = 0.887.
    const double lv = 1.0 - a1 * g * g - a2 * std::min<double>(epc[blk], 1.0);
    std::vector<double> want(bins, 0.0);
    for (int k = 0; k < bins; ++k) {
      const cd E(r.errSpec[k].re, r.errSpec[k].im);
      const double pe = std::norm(E);
      see[k] = le * (see[k] - pe) + pe;
      for (int row = 0; row < 2; ++row) {
        const Ipp32fc x = r.xRows[0][(d + row) * r.q][k];
        const cd X(x.re, x.im);
        const double px = std::norm(X);
        sxx[row][k] = lv * (sxx[row][k] - px) + px;
        sxx2[row][k] = le * (sxx2[row][k] - px) + px;
        const cd c = E * std::conj(X);
        sex[row][k] = lv * (sex[row][k] - c) + c;
        // The squared cross spectrum over the squared reference power is a power gain per bin, and
        // it scales the quickly smoothed reference power. A silent bin is skipped, since it would
        // divide by zero.
        if (sxx[row][k] != 0.0) want[k] += std::norm(sex[row][k]) / (sxx[row][k] * sxx[row][k]) * sxx2[row][k];
      }
    }
    for (int k = 0; k < bins; ++k) {
      // The tolerance is relative with a small absolute part, so bins near zero do not demand more
      // than float precision can give.
      ASSERT_NEAR(r.core->See()[k], see[k], 1e-5 * see[k] + 1e-9) << blk << " " << k;
      ASSERT_NEAR(r.reePow[k], want[k], 2e-4 * want[k] + 1e-7) << blk << " " << k;
    }
    EXPECT_EQ(r.core->Sxx(0)[5], 0.0f);
  }
}

// The per-bin step ratio is the band's ratio of residual echo (at most the
// error power) to error power, floored by the start-up measure, times Mu2;
// StepRatio is its mean over the bins.
TEST(AdaptiveCoreTest, StepRatioPerBandFromTheClampedResidualEcho) {
  CoreRig r(4, 1, 2);
  ASSERT_NE(r.core, nullptr);
  int startupBlocks = 0;
  for (int blk = 0; blk < 6; ++blk) {
    r.FillRandom(300u + 20u * blk);
    r.Run();
    // FillRandom keeps the error well below the microphone, so the soundness check must not
    // object; the comparisons below count on an undisturbed block.
    ASSERT_EQ(r.para.Soundness, 0);
    const float* see = r.core->See();
    const float* ree = r.reePow.data();
    const float* step = r.core->StepRatios();
    double mean = 0.0;
    for (int b = 0; b < 8; ++b) {
      const int st = r.core->BandStart(b), w = r.core->BandWidth(b);
      double se = 0.0, sr = 0.0;
      for (int k = st; k < st + w; ++k) {
        ASSERT_LE(ree[k], see[k]) << k;
        se += see[k];
        sr += ree[k];
      }
      double ratio = se != 0.0 ? sr / se : 0.0;
      const double g = r.para.DtdMeasure;
      // With a ratio of 0.1 and a measure of 0.5 the floor gives 0.1 * 0.5 + 0.25 = 0.3. A ratio
      // already at or above the measure is left alone.
      if (r.para.DtdState == 2 && g > ratio) ratio = ratio * (1.0 - g) + g * g;
      const double want = ratio * r.para.Mu2;
      for (int k = st; k < st + w; ++k) {
        ASSERT_NEAR(step[k], want, 1e-5 * want + 1e-12) << blk << " band " << b;
        mean += step[k];
      }
    }
    // Averaging over bins rather than bands gives the last band slightly more weight, 33 bins
    // against 32.
    mean /= CoreRig::bins;
    EXPECT_NEAR(r.para.StepRatio, mean, 1e-5 * mean + 1e-12) << blk;
    if (r.para.DtdState == 2) ++startupBlocks;
  }
  EXPECT_GT(startupBlocks, 0);  // the start-up floor was exercised
}

// Which of the far-end detector and the residual-echo signal run, by the two
// switches; the residual echo is the echo estimate of ReEchoMic scaled by
// the square root of the leakage.
TEST(AdaptiveCoreTest, SwitchesSelectDetectorAndResidualEcho) {
  struct Case {
    int festd, reEcho;
    bool festdRuns, signal;
  };
  const Case cases[] = {{0, 0, false, false}, {1, 0, true, false}, {0, 1, false, true}, {1, 1, true, true}};
  for (const Case& c : cases) {
    CoreRig r(4, 1, 2, 128);  // hop 128: the newest hop samples sit behind the older ones
    ASSERT_NE(r.core, nullptr);
    AdaptiveCore_One_v5_Par p = {c.festd, c.reEcho, 7};
    r.core->SetAcoPar(&p);
    EXPECT_EQ(p.ReEchoMic, 1);  // clamped to the last microphone, written back
    FarEndSTDet_v6* f = r.core->Festd();
    // The detector's saved state serves as evidence: its bytes change over the four blocks if it
    // ran and stay identical if it did not.
    std::vector<unsigned char> before(f->QueryParameterSize()), after(before.size());
    f->GetParameters(before.data());
    for (int blk = 0; blk < 4; ++blk) {
      r.FillRandom(500u + 30u * blk);
      r.Run();
      // Leakage is a power ratio, so the amplitude gain is its root: 0.25 gives 0.5. The cap at 1
      // keeps the residual from exceeding the echo estimate.
      const float g = std::sqrt(std::min(r.core->Leakage()->GetLeakEst(), 1.0f));
      for (int t = 0; t < r.hop; ++t) {
        // The hop's samples are the last ones of the echo history, indices 128 to 255 here, on
        // microphone 1 after the clamp.
        const float want = c.signal ? r.echo[1][CoreRig::half - r.hop + t] * g : 0.0f;
        // With the signal switched off the tolerance is 0 as well, so the block must be exactly
        // silent.
        ASSERT_NEAR(r.reEchoBlock[t], want, 1e-6f * std::fabs(want)) << c.festd << c.reEcho << " " << t;
      }
    }
    f->GetParameters(after.data());
    EXPECT_EQ(before != after, c.festdRuns) << c.festd << c.reEcho;
  }
}

}  // namespace
