/*
 * Tests the adaptive filter update and the helpers around it. Rig builds filters, reference
 * spectra and errors in the nested pointer form that Process expects, and Step runs one block on
 * them. The update is compared once with a naive double-precision reference and once, bit for bit,
 * with a plain float sequence of the same steps. Other tests follow the partition order, the
 * regulariser, parameter checks, the spectral windows and failed allocations. The updater keeps
 * its turn counter and smoothed powers between blocks, so the order of Step calls matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "LtUpdateFilter_prop_v3.h"
#include "LtUsingFilterCoeff_v1.h"
#include "par_setter.h"
#include "testkit.h"

namespace {

using cd = std::complex<double>;

// Naive DFTs in double: real N samples <-> N/2 + 1 bins.
std::vector<cd> Dft(const std::vector<double>& x) {
  // The forward transform is not scaled; Idft divides by N, so the pair gives the input back.
  const int N = static_cast<int>(x.size());
  std::vector<cd> X(N / 2 + 1);
  for (int k = 0; k <= N / 2; ++k) {
    cd acc = 0;
    for (int n = 0; n < N; ++n) acc += x[n] * std::polar(1.0, -2.0 * M_PI * k * n / N);
    X[k] = acc;
  }
  return X;
}
std::vector<double> Idft(const std::vector<cd>& X, int N) {
  std::vector<double> x(N);
  for (int n = 0; n < N; ++n) {
    // Bins 0 and N/2 have no mirror image and count once, while the bins between count twice for
    // their conjugate partners. At bin N/2 the phase factor is +1 for even n and -1 for odd n.
    double acc = X[0].real() + X[N / 2].real() * ((n & 1) ? -1.0 : 1.0);
    for (int k = 1; k < N / 2; ++k) acc += 2.0 * (X[k] * std::polar(1.0, 2.0 * M_PI * k * n / N)).real();
    x[n] = acc / N;
  }
  return x;
}

std::vector<cd> ToD(const Ipp32fc* s, int bins) {
  std::vector<cd> v(bins);
  for (int k = 0; k < bins; ++k) v[k] = cd(s[k].re, s[k].im);
  return v;
}

// The spectrum of a random real frame, as floats.
void RandomRealSpectrum(Ipp32fc* dst, int N, uint32_t seed, float amp) {
  std::vector<float> f = testkit::RandomFloats(N, seed, -amp, amp);
  std::vector<double> x(f.begin(), f.end());
  std::vector<cd> X = Dft(x);
  for (int k = 0; k <= N / 2; ++k) dst[k] = {static_cast<float>(X[k].real()), static_cast<float>(X[k].imag())};
  // The first and last bin of a real frame are real. The naive sum leaves a rounding residue
  // there, which is removed.
  dst[0].im = 0.0f;
  dst[N / 2].im = 0.0f;
}

// Everything one filter update needs, with the canceller's shapes.
struct Rig {
  // N is the transform length, P the partitions per reference, M the references and A the active
  // partitions. Partitions from A up to P - 1 exist but must not change.
  int N, half, bins, P, M, mics, A;
  std::vector<unsigned char> scratch;
  std::vector<Ipp32fc> errSpec, tmpSpec;
  std::vector<float> tmpFrame;
  std::vector<std::vector<float>> rows;
  std::vector<float*> rowPtr;
  // The pointer tables below point into these buffers, and the destructor deletes uf. A Rig must
  // therefore not be copied: the copy would still use the first one's spectra and delete its
  // updater again.
  std::vector<std::vector<Ipp32fc>> store;  // all spectra
  std::vector<std::vector<Ipp32fc*>> xRows;
  std::vector<Ipp32fc**> xPtr;
  std::vector<std::vector<std::vector<Ipp32fc*>>> wRows;
  std::vector<std::vector<Ipp32fc**>> wMid;
  std::vector<Ipp32fc***> wPtr;
  std::vector<std::vector<float>> err;
  std::vector<float*> errPtr;
  std::vector<float> ratio;
  LtSysPara para{};
  LtUpdateFilter_prop_v3* uf = nullptr;
  int carved = 0;

  Rig(int n, int p, int m, int mi, int a) : N(n), half(n / 2), bins(n / 2 + 1), P(p), M(m), mics(mi), A(a) {
    scratch.resize(8 * (2 * bins + 4));
    errSpec.resize(bins);
    tmpSpec.resize(bins);
    tmpFrame.resize(N + 2);
    // One row per reference. Process leaves its normalisers here, and the bit-exact test reads
    // them back after Step.
    rows.assign(M, std::vector<float>(bins));
    for (auto& r : rows) rowPtr.push_back(r.data());
    store.reserve(M * P + mics * M * P);
    xRows.resize(M);
    for (int j = 0; j < M; ++j)
      for (int k = 0; k < P; ++k) {
        store.emplace_back(bins);
        RandomRealSpectrum(store.back().data(), N, 100 + j * 10 + k, 0.5f);
        xRows[j].push_back(store.back().data());
      }
    for (int j = 0; j < M; ++j) xPtr.push_back(xRows[j].data());
    wRows.resize(mics);
    for (int i = 0; i < mics; ++i) {
      wRows[i].resize(M);
      for (int j = 0; j < M; ++j)
        for (int k = 0; k < P; ++k) {
          store.emplace_back(bins);
          RandomRealSpectrum(store.back().data(), N, 500 + i * 100 + j * 10 + k, 0.05f);
          wRows[i][j].push_back(store.back().data());
        }
    }
    // Built in a second pass, once the inner rows are complete, because growing a row could move
    // the storage these pointers refer to. The result is indexed as microphone, reference,
    // partition, bin.
    wMid.resize(mics);
    for (int i = 0; i < mics; ++i) {
      for (int j = 0; j < M; ++j) wMid[i].push_back(wRows[i][j].data());
      wPtr.push_back(wMid[i].data());
    }
    for (int i = 0; i < mics; ++i) err.push_back(testkit::RandomFloats(half, 900 + i, -0.3f, 0.3f));
    for (auto& e : err) errPtr.push_back(e.data());
    ratio = testkit::RandomFloats(bins, 77, 0.0f, 0.1f);
    SharedTmpBuf tmp = {errSpec.data(), tmpSpec.data(), nullptr, tmpFrame.data(), rowPtr.data()};
    void* cursor = scratch.data();
    int left = static_cast<int>(scratch.size());
    uf = CreateLtUpdateFilter_v3(P * half, N, half, 16000, P, M, mics, cursor, left, tmp);
    carved = static_cast<int>(scratch.size()) - left;
    ComputeSysStepSizes(&para, P, half, A, 2.0f);
    // A ratio of 0 would freeze the filters, so the tests start from a nonzero one.
    para.StepRatio = 0.5f;
  }
  ~Rig() { delete uf; }
  void Step() { uf->Process(wPtr.data(), xPtr.data(), errPtr.data(), ratio.data(), &para); }
};

TEST(UpdateFilterTest, OneStepMatchesNaiveDoubleReference) {
  Rig rig(64, 4, 2, 2, 3);
  ASSERT_NE(rig.uf, nullptr);
  // 544 bytes, out of the 560 that Rig offers for N = 64. Each part counts 34 bins, one more than
  // the 33 in use.
  EXPECT_EQ(rig.carved, 8 * 34 + 8 * 34);
  const int N = rig.N, half = rig.half, bins = rig.bins;
  std::vector<std::vector<double>> S(rig.M, std::vector<double>(bins, 0.0));
  // The regulariser scales with 512 / N, as do its limits: for N = 64 it starts at 0.026 * 8 =
  // 0.208.
  std::vector<double> delta(rig.M, 0.026 * 512.0 / N);
  for (int block = 0; block < 3; ++block) {
    const int sel = block;  // 0, then a middle partition, then the last active one
    // New error and reference data each block.
    for (int i = 0; i < rig.mics; ++i) {
      std::vector<float> e = testkit::RandomFloats(half, 40 + block * 7 + i, -0.3f, 0.3f);
      std::copy(e.begin(), e.end(), rig.err[i].begin());
    }
    // A copy of the filters as they are before the block. The reference advances this copy while
    // Step changes the real ones.
    std::vector<std::vector<std::vector<std::vector<cd>>>> W(rig.mics);
    for (int i = 0; i < rig.mics; ++i) {
      W[i].resize(rig.M);
      for (int j = 0; j < rig.M; ++j)
        for (int k = 0; k < rig.P; ++k) W[i][j].push_back(ToD(rig.wRows[i][j][k], bins));
    }
    // Normalisers.
    std::vector<std::vector<double>> Dn(rig.M, std::vector<double>(bins));
    for (int j = 0; j < rig.M; ++j) {
      std::vector<cd> X0 = ToD(rig.xRows[j][0], bins);
      double m = 0, ms = 0;
      for (int k = 0; k < bins; ++k) {
        double p = std::norm(X0[k]);
        S[j][k] += rig.para.Mu * (p - S[j][k]);
        m += p;
        ms += S[j][k];
      }
      m /= bins;
      ms /= bins;
      double dmin = 2.6e-6 * 512.0 / N, dmax = 2.6 * 512.0 / N;
      // A block whose mean power is at or below the minimum leaves the regulariser alone.
      // Otherwise it moves by 10% up or down, turning at 0.03162 times the smoothed mean.
      if (m > dmin) {
        if (ms * 0.03162 > delta[j]) delta[j] = std::fmin(delta[j] * 1.1, dmax);
        else if (ms * 0.01 < delta[j]) delta[j] = std::fmax(delta[j] * 0.9, dmin);
      }
      // The added term keeps the divisor up in bins where the reference has hardly any power.
      for (int k = 0; k < bins; ++k) Dn[j][k] = S[j][k] + std::fmax(ms, delta[j]);
    }
    double energy = 0;
    for (int i = 0; i < rig.mics; ++i) {
      std::vector<double> frame(N, 0.0);
      // The error fills the second half behind zeros, the usual overlap-save layout, so that the
      // product with a conjugate reference spectrum gives a correlation over half a frame of lags.
      for (int n = 0; n < half; ++n) frame[half + n] = rig.err[i][n];
      std::vector<cd> E = Dft(frame);
      for (int k = 0; k < bins; ++k) E[k] *= static_cast<double>(rig.ratio[k]);
      for (int j = 0; j < rig.M; ++j) {
        std::vector<cd> G(bins);
        for (int k = 0; k < bins; ++k) G[k] = E[k] / Dn[j][k];
        auto windowed = [&](int l) {
          std::vector<cd> phi(bins);
          std::vector<cd> Xl = ToD(rig.xRows[j][l], bins);
          for (int k = 0; k < bins; ++k) phi[k] = std::conj(Xl[k]) * G[k];
          std::vector<double> t = Idft(phi, N);
          // The window peaks at 1 for n = N/4 and falls to 0 at 3N/4, so it favours the first
          // half, where a partition's response belongs.
          for (int n = 0; n < N; ++n) t[n] *= 0.5 * (1.0 + std::sin(2.0 * M_PI * n / N));
          return Dft(t);
        };
        std::vector<cd> phi = windowed(sel);
        std::vector<cd> T(bins);
        for (int k = 0; k < bins; ++k) T[k] = W[i][j][sel][k] + phi[k];
        std::vector<double> t = Idft(T, N);
        std::vector<double> kept(t), spillF(N, 0.0), spillB(N, 0.0);
        // The constraint: a partition may hold a response only in its first half. What the step
        // put into the second half is handed to the neighbours instead of being dropped.
        for (int n = half; n < N; ++n) kept[n] = 0.0;
        for (int n = 0; n < half; ++n) {
          // The two weights add up to 1. Right behind the kept half, at n = 0, the forward weight
          // is 1, since that sample continues into the next partition. Towards the end of the
          // frame the backward weight approaches 1, since those samples wrap round to just before
          // the start.
          double c = std::cos(M_PI * n / N), s = std::sin(M_PI * n / N);
          spillF[n] = t[n + half] * c * c;
          spillB[n] = t[n + half] * s * s;
        }
        // The partition energy is measured on one pair, microphone 0 and reference 0.
        if (i == 0 && j == 0)
          for (int n = 0; n < half; ++n) energy += kept[n] * kept[n];
        W[i][j][sel] = Dft(kept);
        std::vector<cd> F = Dft(spillF), B = Dft(spillB);
        // The first partition has no predecessor and the last active one no active successor, so
        // each passes on just one of the two parts.
        if (sel == 0) {
          for (int k = 0; k < bins; ++k) W[i][j][1][k] += F[k];
        } else if (sel == rig.A - 1) {
          for (int k = 0; k < bins; ++k) W[i][j][sel - 1][k] += B[k];
        } else {
          for (int k = 0; k < bins; ++k) {
            W[i][j][sel + 1][k] += F[k];
            W[i][j][sel - 1][k] += B[k];
          }
        }
        // The other active partitions get the windowed step without the constraint; theirs comes
        // when it is their turn.
        for (int l = 0; l < rig.A; ++l) {
          if (l == sel) continue;
          std::vector<cd> U = windowed(l);
          for (int k = 0; k < bins; ++k) W[i][j][l][k] += U[k];
        }
      }
    }
    rig.Step();
    // After the third block the counter reads 3, equal to the number of active partitions. The
    // return to 0 is thus left to a later block.
    EXPECT_EQ(rig.uf->RoundRobin(), block + 1);
    for (int j = 0; j < rig.M; ++j) EXPECT_NEAR(rig.uf->Regulariser(j), delta[j], 1e-6 * delta[j]);
    EXPECT_NEAR(rig.uf->PartitionEnergy()[sel], energy, 1e-4 * energy + 1e-9);
    double worst = 0, scale = 0;
    for (int i = 0; i < rig.mics; ++i)
      for (int j = 0; j < rig.M; ++j)
        for (int k = 0; k < rig.P; ++k)
          for (int b = 0; b < bins; ++b) {
            cd got(rig.wRows[i][j][k][b].re, rig.wRows[i][j][k][b].im);
            worst = std::fmax(worst, std::abs(got - W[i][j][k][b]));
            scale = std::fmax(scale, std::abs(W[i][j][k][b]));
          }
    EXPECT_LT(worst, 2e-5 * scale) << "block " << block;
  }
}

// The update as the plain sequence of its steps in float (product, window,
// sum, constraint, carry, each a separate pass over whole spectra), on the
// normalisers the block step left in the scratch rows: the update must give
// these very floats, whichever way it walks the bins.
TEST(UpdateFilterTest, OneStepIsBitForBitThePlainSequenceOfItsSteps) {
  Rig rig(64, 5, 2, 3, 4);
  ASSERT_NE(rig.uf, nullptr);
  const int N = rig.N, half = rig.half, bins = rig.bins, K = half;
  IppsFFTSpec_R_32f* fft = nullptr;
  // Order 6 means 64 points, matching the Rig, with the 1/N factor in the inverse.
  ASSERT_EQ(ARM_qvdFFTInitAlloc_R_32f(&fft, 6, IPP_FFT_DIV_INV_BY_N, ippAlgHintAccurate), ippStsNoErr);
  auto conjMul = [&](const Ipp32fc* x, const std::vector<Ipp32fc>& g) {
    std::vector<Ipp32fc> t(bins + 1);
    for (int k = 0; k < bins; ++k) {
      // Conjugate of x times g. The order of the operands and sums is part of the expected result,
      // since the comparison is on bits.
      t[k].re = x[k].re * g[k].re + x[k].im * g[k].im;
      t[k].im = x[k].re * g[k].im - x[k].im * g[k].re;
    }
    return t;
  };
  auto addTo = [&](Ipp32fc* dst, const std::vector<Ipp32fc>& src) {
    for (int k = 0; k < bins; ++k) {
      dst[k].re += src[k].re;
      dst[k].im += src[k].im;
    }
  };
  for (int block = 0; block < 4; ++block) {
    const int sel = block;  // 0, two middle partitions, then the last active one
    for (int i = 0; i < rig.mics; ++i) {
      std::vector<float> e = testkit::RandomFloats(half, 60 + block * 7 + i, -0.3f, 0.3f);
      std::copy(e.begin(), e.end(), rig.err[i].begin());
    }
    // The copy has to be made before Step. The plain sequence itself runs after Step, because it
    // needs the normalisers that Step writes.
    std::vector<std::vector<std::vector<std::vector<Ipp32fc>>>> W(rig.mics);
    for (int i = 0; i < rig.mics; ++i) {
      W[i].resize(rig.M);
      for (int j = 0; j < rig.M; ++j)
        for (int k = 0; k < rig.P; ++k) W[i][j].emplace_back(rig.wRows[i][j][k], rig.wRows[i][j][k] + bins);
    }
    rig.Step();
    float energy = 0.0f;
    for (int i = 0; i < rig.mics; ++i) {
      std::vector<float> frame(N + 2, 0.0f);
      std::copy(rig.err[i].begin(), rig.err[i].end(), frame.begin() + half);
      std::vector<Ipp32fc> E(bins + 1);
      ARM_qvdFFTFwd_RToCCS_32f(frame.data(), reinterpret_cast<Ipp32f*>(E.data()), fft, nullptr);
      for (int k = 0; k < bins; ++k) {
        E[k].re = E[k].re * rig.ratio[k];
        E[k].im = E[k].im * rig.ratio[k];
      }
      for (int j = 0; j < rig.M; ++j) {
        std::vector<Ipp32fc> G(bins);
        for (int k = 0; k < bins; ++k) G[k] = {E[k].re / rig.rows[j][k], E[k].im / rig.rows[j][k]};
        auto& w = W[i][j];
        std::vector<Ipp32fc> phi = conjMul(rig.xRows[j][sel], G), win(bins + 1);
        SinWindow(phi.data(), win.data(), K);
        std::vector<Ipp32fc> T(bins + 1);
        for (int k = 0; k < bins; ++k) T[k] = {w[sel][k].re + win[k].re, w[sel][k].im + win[k].im};
        std::vector<float> t(N + 2);
        ARM_qvdFFTInv_CCSToR_32f(reinterpret_cast<const Ipp32f*>(T.data()), t.data(), fft, nullptr);
        // Clears the second half and also the two extra floats that the packed spectrum format
        // needs.
        std::fill(t.begin() + half, t.end(), 0.0f);
        ARM_qvdFFTFwd_RToCCS_32f(t.data(), reinterpret_cast<Ipp32f*>(w[sel].data()), fft, nullptr);
        // The transform is linear, so the spectrum before the constraint minus the one after it is
        // the spectrum of the removed half. No further transform is needed.
        for (int k = 0; k < bins; ++k) T[k] = {T[k].re - w[sel][k].re, T[k].im - w[sel][k].im};
        if (i == 0 && j == 0)
          for (int n = 0; n < half; ++n) energy += t[n] * t[n];
        std::vector<Ipp32fc> carry(bins + 1);
        // The carry is added before the neighbours get their own step below. Float addition
        // depends on the order, so swapping the two could change the last bits.
        if (sel == 0 || sel < rig.A - 1) {
          ForwardCompensate(T.data(), carry.data(), K);
          addTo(w[sel + 1].data(), carry);
        }
        if (sel > 0) {
          BackwardCompensate(T.data(), carry.data(), K);
          addTo(w[sel - 1].data(), carry);
        }
        for (int l = 0; l < rig.A; ++l) {
          if (l == sel) continue;
          phi = conjMul(rig.xRows[j][l], G);
          SinWindow(phi.data(), win.data(), K);
          addTo(w[l].data(), win);
        }
      }
    }
    // (The energy is a lane-wise sum, so only close to the plain one.)
    EXPECT_FLOAT_EQ(rig.uf->PartitionEnergy()[sel], energy) << "block " << block;
    for (int i = 0; i < rig.mics; ++i)
      for (int j = 0; j < rig.M; ++j)
        for (int k = 0; k < rig.P; ++k)
          EXPECT_EQ(std::memcmp(W[i][j][k].data(), rig.wRows[i][j][k], sizeof(Ipp32fc) * bins), 0)
              << "block " << block << " mic " << i << " ref " << j << " partition " << k;
  }
  ARM_qvdFFTFree_R_32f(fft);
}

TEST(UpdateFilterTest, RoundRobinVisitsEachPartitionInTurn) {
  Rig rig(64, 8, 1, 1, 8);
  ASSERT_NE(rig.uf, nullptr);
  std::vector<int> visited;
  for (int b = 0; b < 20; ++b) {
    // Every third block is frozen, which must not use up a turn. Of 20 blocks 6 are frozen, so the
    // 14 others visit partitions 0 to 7 and then 0 to 5.
    rig.para.StepRatio = (b % 3 == 2) ? 0.0f : 0.5f;
    for (int i = 0; i < rig.mics; ++i) {
      std::vector<float> e = testkit::RandomFloats(rig.half, 300 + b, -0.3f, 0.3f);
      std::copy(e.begin(), e.end(), rig.err[i].begin());
    }
    std::vector<float> before(rig.uf->PartitionEnergy(), rig.uf->PartitionEnergy() + 8);
    std::vector<Ipp32fc> w0(rig.wRows[0][0][0], rig.wRows[0][0][0] + rig.bins);
    rig.Step();
    int changed = -1, count = 0;
    // The partition that was visited is recognised by its energy being the one that changed.
    for (int k = 0; k < 8; ++k)
      if (rig.uf->PartitionEnergy()[k] != before[k]) {
        changed = k;
        ++count;
      }
    if (rig.para.StepRatio == 0.0f) {
      EXPECT_EQ(count, 0) << b;
      EXPECT_EQ(std::memcmp(w0.data(), rig.wRows[0][0][0], sizeof(Ipp32fc) * rig.bins), 0) << b;
    } else {
      EXPECT_EQ(count, 1) << b;
      visited.push_back(changed);
    }
    // The dominant pair: the first k whose smoothed energies sum highest.
    const float* e = rig.uf->SmoothedEnergy();
    float best = 0.0f;
    int d = 0;
    for (int k = 0; k + 1 < 8; ++k)
      if (e[k] + e[k + 1] > best) {
        best = e[k] + e[k + 1];
        d = k;
      }
    if (rig.para.StepRatio != 0.0f) {
      EXPECT_EQ(rig.para.DomPartition, d) << b;
    }
  }
  std::vector<int> expect;
  for (size_t i = 0; i < visited.size(); ++i) expect.push_back(static_cast<int>(i % 8));
  EXPECT_EQ(visited, expect);
}

TEST(UpdateFilterTest, RegulariserSettlesAroundTheRaiseRatio) {
  Rig rig(64, 4, 1, 1, 4);
  ASSERT_NE(rig.uf, nullptr);
  const float P = 2.0f;
  // Each bin gets power 2, so the smoothed mean tends to 2 and the turning point lies at 0.03162 *
  // 2 = 0.0632.
  for (int k = 0; k < rig.bins; ++k) rig.xRows[0][0][k] = {std::sqrt(P), 0.0f};
  rig.para.StepRatio = 0.0f;  // filters frozen; the statistics still run
  for (int b = 0; b < 3000; ++b) rig.Step();
  const float level = 0.03162f * P;
  float lo = 1e9f, hi = 0.0f;
  for (int b = 0; b < 50; ++b) {
    rig.Step();
    lo = std::fmin(lo, rig.uf->Regulariser(0));
    hi = std::fmax(hi, rig.uf->Regulariser(0));
  }
  // From just below the turning point one raise reaches at most 1.1 times the level; from the
  // level itself one cut reaches 0.9 times. The next two checks make sure it really swings across
  // the level.
  EXPECT_GE(lo, 0.9f * level * 0.999f);
  EXPECT_LE(hi, 1.1f * level * 1.001f);
  EXPECT_LT(lo, level * 1.0001f);
  EXPECT_GT(hi, level * 0.9999f);
  // Frozen blocks do not advance the turn.
  EXPECT_EQ(rig.uf->RoundRobin(), 0);
  EXPECT_NEAR(rig.uf->MeanPower(0), P, 1e-3);
}

TEST(UpdateFilterTest, ValidationWritesBack) {
  // With N = 512 the 512 / N scaling is 1, so parameter values and the values in use can be
  // compared directly. Two references and four microphones set the index limits to 1 and 3.
  Rig rig(512, 2, 2, 4, 2);
  ASSERT_NE(rig.uf, nullptr);
  // First the input, then (prefix b) what must come back in the block, then (prefix d) what the
  // updater uses. In the first row an initial value of 5 exceeds the maximum and becomes 2.6; in
  // the third, NaN turns into the lower limit 1e-4.
  struct {
    float raise, lower, lowerFactor, init, max, min;
    int32_t refIdx, micIdx;
    float bRaise, bLower, bLowerFactor, bInit;
    int32_t bRef, bMic;
    float dInit, dMax, dMin;
  } rows[] = {
      {0.03162f, 0.01f, 0.9f, 5.0f, 2.6f, 2.6e-6f, 0, 0, 0.03162f, 0.01f, 0.9f, 2.6f, 0, 0, 2.6f, 2.6f, 2.6e-6f},
      {0.03162f, 0.01f, 0.9f, 0.0f, 2.6f, 2.6e-6f, 5, -1, 0.03162f, 0.01f, 0.9f, 2.6e-6f, 1, 0, 2.6e-6f, 2.6f,
       2.6e-6f},
      {0.0f, NAN, 1.5f, 0.026f, 2.6f, 2.6e-6f, 1, 9, 1e-4f, 1e-4f, 1.0f, 0.026f, 1, 3, 0.026f, 2.6f, 2.6e-6f},
      {5.0f, 2.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0, 2, 1.0f, 1.0f, 0.0f, 1e-16f, 0, 2, 1e-16f, 1e-16f, 1e-16f},
  };
  for (auto& r : rows) {
    UpdateFilter_prop_v3_Par p = DefaultLiteAecPar.Ufp;
    p.RegRaiseRatio = r.raise;
    p.RegLowerRatio = r.lower;
    p.RegLowerFactor = r.lowerFactor;
    p.RegInit = r.init;
    p.RegMax = r.max;
    p.RegMin = r.min;
    p.DelayRefIndex = r.refIdx;
    p.DelayMicIndex = r.micIdx;
    // An offset of one byte puts the block at an odd address, so the setter has to cope with
    // unaligned words.
    enhancetest::SetAtOffset(&p, 1, [&](UpdateFilter_prop_v3_Par* at) { rig.uf->SetUfpPar(at); });
    SCOPED_TRACE(r.init);
    EXPECT_EQ(p.RegRaiseRatio, r.bRaise);
    EXPECT_EQ(p.RegLowerRatio, r.bLower);
    EXPECT_EQ(p.RegLowerFactor, r.bLowerFactor);
    EXPECT_EQ(p.RegInit, r.bInit);
    // In the last row the block keeps its 0 while the updater works with 1e-16, which keeps the
    // regulariser above zero.
    EXPECT_EQ(p.RegMax, r.max);  // not written back
    EXPECT_EQ(p.DelayRefIndex, r.bRef);
    EXPECT_EQ(p.DelayMicIndex, r.bMic);
    EXPECT_EQ(rig.uf->RegInit(), r.dInit);
    EXPECT_EQ(rig.uf->RegMax(), r.dMax);
    EXPECT_EQ(rig.uf->RegMin(), r.dMin);
    EXPECT_GT(rig.uf->RegMin(), 0.0f);
    // Setting the parameters also restarts the regulariser at the new initial value.
    EXPECT_EQ(rig.uf->Regulariser(1), r.dInit);
  }
  // 2064 bytes: per reference 257 floats and one more.
  EXPECT_EQ(rig.uf->QueryParameterSize(), (257 * 4 + 4) * 2);
  std::vector<unsigned char> a(rig.uf->QueryParameterSize()), b(a.size());
  rig.Step();
  rig.uf->GetParameters(a.data());
  rig.uf->Reset();
  EXPECT_EQ(rig.uf->SmoothedPower(0)[3], 0.0f);
  rig.uf->SetParameters(a.data());
  rig.uf->GetParameters(b.data());
  EXPECT_EQ(a, b);
}

TEST(UpdateFilterTest, WindowsOnSingleBins) {
  const int K = 8;
  std::vector<Ipp32fc> x(K + 1, {0.0f, 0.0f}), y(K + 1);
  // In the spectrum the window is y[k] = x[k] / 2 - j (x[k-1] - x[k+1]) / 4. A one in bin 1 gives
  // 0.5 there and -0.25j in bin 2. In bin 0 it cancels with its mirror image at bin -1.
  x[1] = {1.0f, 0.0f};
  SinWindow(x.data(), y.data(), K);
  EXPECT_EQ(y[0].re, 0.0f);
  EXPECT_EQ(y[0].im, 0.0f);
  EXPECT_EQ(y[1].re, 0.5f);
  EXPECT_EQ(y[1].im, 0.0f);
  EXPECT_EQ(y[2].re, 0.0f);
  EXPECT_EQ(y[2].im, -0.25f);
  for (int k = 3; k <= K; ++k) EXPECT_TRUE(y[k].re == 0.0f && y[k].im == 0.0f) << k;
  std::vector<float> r = testkit::RandomFloats(2 * (K + 1), 4);
  for (int k = 0; k <= K; ++k) x[k] = {r[2 * k], r[2 * k + 1]};
  SinWindow(x.data(), y.data(), K);
  // At bin 0 the neighbours are conjugates and add only a real part, so the imaginary part is just
  // halved.
  EXPECT_EQ(y[0].im, 0.5f * x[0].im);
  x[0].im = 0.0f;
  SinWindow(x.data(), y.data(), K);
  EXPECT_EQ(y[0].im, 0.0f);
}

// Each window applied in place equals its time-domain weighting, computed in
// double: the sine window on a whole response, the two spill weights on a
// response that lies in the second half.
TEST(UpdateFilterTest, WindowsInPlaceMatchTheirTimeDomainWeights) {
  const int N = 32, K = N / 2;
  using Window = void (*)(const Ipp32fc*, Ipp32fc*, int);
  struct Case {
    Window w;
    bool secondHalfOnly;
    // The lambdas below capture nothing, so they convert to plain function pointers.
    double (*weight)(int n, int N);  // weight of r[n] (sine) or of r[n + N/2] (spill)
  };
  const Case cases[] = {
      {SinWindow, false, [](int n, int N) { return 0.5 * (1.0 + std::sin(2.0 * M_PI * n / N)); }},
      {ForwardCompensate, true, [](int n, int N) { return std::pow(std::cos(M_PI * n / N), 2); }},
      {BackwardCompensate, true, [](int n, int N) { return std::pow(std::sin(M_PI * n / N), 2); }},
  };
  for (int ci = 0; ci < 3; ++ci) {
    const Case& c = cases[ci];
    std::vector<float> f = testkit::RandomFloats(N, 40u + ci);
    std::vector<double> r(f.begin(), f.end()), want(N, 0.0);
    if (c.secondHalfOnly) {
      for (int n = 0; n < K; ++n) r[n] = 0.0;
      // The spill windows do two things at once: they weight the second half and move it to the
      // first. The rest of the expected frame stays zero.
      for (int n = 0; n < K; ++n) want[n] = r[n + K] * c.weight(n, N);
    } else {
      for (int n = 0; n < N; ++n) want[n] = r[n] * c.weight(n, N);
    }
    std::vector<cd> R = Dft(r), Wd = Dft(want);
    std::vector<Ipp32fc> x(K + 1);
    for (int k = 0; k <= K; ++k) x[k] = {static_cast<float>(R[k].real()), static_cast<float>(R[k].imag())};
    // Source and destination are the same, so a window that mixes neighbouring bins has to keep
    // the old value of a bin it has already overwritten.
    c.w(x.data(), x.data(), K);
    for (int k = 0; k <= K; ++k) {
      EXPECT_NEAR(x[k].re, Wd[k].real(), 1e-5) << ci << " " << k;
      EXPECT_NEAR(x[k].im, Wd[k].imag(), 1e-5) << ci << " " << k;
    }
  }
}

TEST(UsingFilterCoeffTest, ValidationTable) {
  LtUsingFilterCoeff_v1* h = CreateUsingFilterCoeff_v1(2048, 16000);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Ratio(0), 0.8f);
  EXPECT_EQ(h->Samples(0), 80);
  // Ratio 0 is held to 0.5 to 0.9. Ratio 2 is raised to ratio 1 when it is smaller, so 0.5 becomes
  // 1.0 in the first row. Times have a floor of 80 samples: 3 ms would be 48, while 6 ms gives 96.
  // INT32_MAX milliseconds saturate instead of wrapping, and a maximum count below the minimum is
  // raised to it, as 3 is to 7.
  struct {
    UsingFilterCoeff_v1_Par in;
    float r0, r1, r2;
    int32_t s0, s1, cmin, cmax;
  } rows[] = {
      {{0.1f, 2.0f, 0.5f, 3, 10, -4, -9}, 0.5f, 1.0f, 1.0f, 80, 160, 0, 0},
      {{0.95f, 0.3f, 0.2f, 5, 6, 7, 3}, 0.9f, 0.3f, 0.3f, 80, 96, 7, 7},
      {{NAN, NAN, NAN, INT32_MAX, INT32_MIN, 0, 1000}, 0.5f, 0.0f, 0.0f, INT32_MAX, 80, 0, 1000},
  };
  for (auto& r : rows) {
    UsingFilterCoeff_v1_Par p = r.in;
    h->SetAecPar(&p);
    EXPECT_EQ(p.Ratio0, r.r0);
    EXPECT_EQ(p.Ratio1, r.r1);
    EXPECT_EQ(p.Ratio2, r.r2);
    EXPECT_EQ(p.TimeMs0, r.in.TimeMs0);  // the rest is not written back
    EXPECT_EQ(h->Samples(0), r.s0);
    EXPECT_EQ(h->Samples(1), r.s1);
    EXPECT_EQ(h->CountMin(), r.cmin);
    EXPECT_EQ(h->CountMax(), r.cmax);
  }
  delete h;
}

TEST(UpdateFilterTest, EveryFailedAllocationReturnsNullAndLeaksNothing) {
  uint64_t n;
  {
    testkit::HeapRequestCounter c;
    Rig rig(64, 4, 2, 2, 3);
    ASSERT_NE(rig.uf, nullptr);
    n = c.Count();
  }
  // Makes sure the loop below has a reasonable number of requests to fail.
  ASSERT_GT(n, 5u);
  for (uint64_t k = 1; k <= n; ++k) {
    int64_t live = qvd::GetHeapStats().live;
    {
      testkit::HeapFailure fail(k);
      // The Rig and the armed failure both end with this scope, so the live count is compared
      // after everything has been released.
      Rig rig(64, 4, 2, 2, 3);
      EXPECT_EQ(rig.uf, nullptr) << k;
    }
    EXPECT_EQ(qvd::GetHeapStats().live, live) << k;
  }
}

}  // namespace
