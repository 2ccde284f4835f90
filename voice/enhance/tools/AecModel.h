// Double-precision model of the echo canceller's adaptation path, written
// from its description rather than from the build: the partitioned filter
// (N = 512, hop 256, one block per partition), the block powers, the
// divergence check, the double-talk and echo-path-change detectors, the
// residual-echo estimate of the two dominant partitions, the band step
// ratios and the constrained filter update with its spill carry. The
// spectral windows are applied in the time domain (the weights they stand
// for). The far-end single-talk detector and the leakage estimator are left
// out: they report, but do not steer the adaptation.
//
// Configuration: mics microphones; one reference, or two mixed into their
// half sum and half difference (mixing mode 0). Default record values;
// MaxActivePartitions and SmoothLenFactor as given.
#pragma once
#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "ref_fft.h"

namespace aecmodel {

using cd = std::complex<double>;
using Spec = std::vector<cd>;  // 257 bins

// Process runs one block in a fixed order: filter with the current weights, check for divergence,
// detect double talk, estimate the residual echo, derive a step per band, then adapt. The weights
// written by Update therefore take effect from the next block. A single dominant-partition index,
// dom_, ties the stages together: Update picks it from the weight energies, and the next block
// uses it to align the reference power and to choose the two partitions behind the step size.
class Model {
 public:
  static constexpr int kN = 512, kHalf = 256, kBins = 257, kHop = 256;

  Model(int mics, int refs, int tail, int maxActive, double smoothLen)
      : mics_(mics), M_(refs) {
    // At least two partitions always exist, because the residual-echo estimate reads dom_ + 1 and
    // Update carries spill into partition 1 even when only one partition is active.
    P_ = std::max(2, (tail + kHalf - 1) / kHalf);
    A_ = std::min(P_, std::max(1, maxActive));
    const double c = std::max(smoothLen, 0.1);
    // A per-sample rate compounded over one hop. With c = 1 and A_ = 4 the rate is 1/1024, so mu_
    // = 1 - (1023/1024)^256, about 0.22, and the step ceiling mu2_ is about 0.44.
    mu_ = 1.0 - std::pow(1.0 - 1.0 / (c * A_ * kHalf), kHalf);
    mu2_ = 2.0 * mu_;
    X_.assign(M_, std::vector<Spec>(P_, Spec(kBins)));
    W_.assign(mics_, std::vector<std::vector<Spec>>(M_, std::vector<Spec>(P_, Spec(kBins))));
    refHist_.assign(M_, std::vector<double>(kN, 0.0));
    S_.assign(M_, std::vector<double>(kBins, 0.0));
    meanS_.assign(M_, 0.0);
    delta_.assign(M_, 0.026);
    eInst_.assign(P_, 0.0);
    eSm_.assign(P_, 0.0);
    R_.assign(P_, 0.0);
    sxx_.assign(2, std::vector<double>(kBins, 0.0));
    sxx2_ = sxx_;
    sex_.assign(2, Spec(kBins));
    see_.assign(kBins, 0.0);
    errFrame_.assign(kN, 0.0);
    a1_ = (1.0 - std::exp(-kHop / (16000.0 * 0.125))) / 3.0;
    a2_ = 2.0 * a1_;
    lamE_ = std::exp(-kHop / (16000.0 * 0.012));
    lamD_ = lamE_;
    lam3_ = std::exp(-kHop / (16000.0 * 0.15));
    // The learning phase in blocks: 1.6 s of 256-sample hops gives 100. Dtd shortens it as the
    // filter proves itself.
    T_ = 16000.0 * 1.6 / kHop;
  }

  // One block: ref[j] and mic[i] hold hop samples (already pre-filtered);
  // out[i] receives the error.
  void Process(const std::vector<std::vector<double>>& ref, const std::vector<std::vector<double>>& mic,
               std::vector<std::vector<double>>& out) {
    // Expects M_ reference rows and mics_ microphone rows of kHop samples. Mixing works on a copy
    // because each output needs both original inputs.
    std::vector<std::vector<double>> r = ref;
    if (M_ == 2)
      for (int t = 0; t < kHop; ++t) {
        const double x0 = ref[0][t], x1 = ref[1][t];
        r[0][t] = (x0 + x1) / 2.0;
        r[1][t] = (x0 - x1) / 2.0;
      }
    for (int j = 0; j < M_; ++j) {
      std::rotate(refHist_[j].begin(), refHist_[j].begin() + kHop, refHist_[j].end());
      std::copy(r[j].begin(), r[j].end(), refHist_[j].end() - kHop);
      // Shifts the spectra one slot older and then overwrites slot 0, so X_[j][k] is the spectrum
      // from k blocks ago, which is what partition k multiplies.
      std::rotate(X_[j].rbegin(), X_[j].rbegin() + 1, X_[j].rend());
      X_[j][0] = Fwd(refHist_[j]);
    }
    std::vector<std::vector<double>> echo(mics_), err(mics_);
    for (int i = 0; i < mics_; ++i) {
      Spec Y(kBins);
      for (int j = 0; j < M_; ++j)
        for (int k = 0; k < A_; ++k)
          for (int b = 0; b < kBins; ++b) Y[b] += X_[j][k][b] * W_[i][j][k][b];
      std::vector<double> y = Inv(Y);
      // Overlap-save: the first half of the inverse transform holds circular wrap-around, so only
      // the second half is valid echo.
      echo[i].assign(y.begin() + kHalf, y.end());
      err[i].resize(kHalf);
      for (int t = 0; t < kHalf; ++t) err[i][t] = mic[i][t] - echo[i][t];
    }
    std::vector<double> avgErr(kHop), avgEcho(kHop), avgMic(kHop);
    for (int t = 0; t < kHop; ++t) {
      for (int i = 0; i < mics_; ++i) {
        avgErr[t] += err[i][t];
        avgEcho[t] += echo[i][t];
        avgMic[t] += mic[i][t];
      }
      avgErr[t] /= mics_;
      avgEcho[t] /= mics_;
      avgMic[t] /= mics_;
    }
    double cross = 0, micP = 0, refP = 0, errP = 0, echoP = 0;
    for (int t = 0; t < kHop; ++t) {
      cross += avgEcho[t] * avgErr[t];
      micP += avgMic[t] * avgMic[t];
      refP += refHist_[0][kHalf + t] * refHist_[0][kHalf + t];
      errP += avgErr[t] * avgErr[t];
      echoP += avgEcho[t] * avgEcho[t];
    }

    // Divergence check and its resets.
    const int dEntry = dom_;
    int s = 0;
    // The error may exceed the microphone power by a small floor, about 0.0047 per block, so
    // near-silence does not count as divergence. Level 1 only counts; the 50th such block in a row
    // gives level 2, the reset.
    if (errP > micP + kHop * 0.0043 * 0.0043) {
      if (errCount_ > 48) {
        s = 2;
        errCount_ = 0;
      } else {
        s = 1;
        ++errCount_;
      }
    } else {
      errCount_ = 0;
    }
    // epc_ still holds the previous block's value here. The reset comes on the 11th consecutive
    // block above 10.
    if (epc_ > 10.0) {
      if (epcCount_ > 9) s = 2;
      ++epcCount_;
    } else {
      epcCount_ = 0;
    }
    // A mean square above 1.86 in the averaged error or echo resets at once, without waiting for a
    // count.
    if (errP > 1.86 * kHop || echoP > 1.86 * kHop) s = 2;
    lastSoundness = s;
    if (s == 2) {
      // Clears what was learned through the filter, but keeps reference statistics such as S_,
      // delta_ and R_, which measure the input and remain valid. The block's output becomes the
      // plain microphone signal, and the powers are overwritten to match so that the detectors
      // below see a filter with zero echo.
      sc_ = 0;  // echo-path-change detector
      m_ = 0;   // double-talk detector
      n2_ = 0;
      sye_ = syy_ = seeD_ = 0;
      f2_ = 0;
      start2_ = true;
      T_ = 16000.0 * 1.6 / kHop;
      count_ = 0;  // filter update
      dom_ = 0;
      std::fill(eSm_.begin(), eSm_.end(), 0.0);
      for (auto& v : sex_) std::fill(v.begin(), v.end(), cd());
      std::fill(see_.begin(), see_.end(), 0.0);
      std::fill(errFrame_.begin(), errFrame_.end(), 0.0);
      for (auto& a : W_)
        for (auto& b : a)
          for (auto& c : b) std::fill(c.begin(), c.end(), cd());
      for (int i = 0; i < mics_; ++i) {
        err[i] = mic[i];
        std::fill(echo[i].begin(), echo[i].end(), 0.0);
      }
      converged_ = false;
      echoP = 0;
      cross = 0;
      errP = micP;
    }

    // Must follow the reset, whose replaced powers it consumes, and precede the residual-echo
    // estimate, which reads measure_ and dtdState_.
    Dtd(refP, cross, echoP, errP, micP);
    sd_ = micP + lam3_ * (sd_ - micP);
    sc_ = cross + lam3_ * (sc_ - cross);
    // The smoothed correlation of echo estimate and error relative to microphone power. It grows
    // when the error still contains a scaled copy of the echo estimate, as after a path change.
    epc_ = (sd_ != 0 && sc_ != 0) ? std::fabs(sc_ / sd_) : 0.0;

    std::rotate(errFrame_.begin(), errFrame_.begin() + kHop, errFrame_.end());
    std::copy(avgErr.begin(), avgErr.end(), errFrame_.end() - kHop);
    const Spec E = Fwd(errFrame_);

    // Residual echo of the two dominant partitions.
    const double lamV = 1.0 - a1_ * measure_ * measure_ - a2_ * std::min(epc_, 1.0);
    std::vector<double> ree(kBins, 0.0);
    for (int b = 0; b < kBins; ++b) {
      const double pe = std::norm(E[b]);
      see_[b] = lamE_ * (see_[b] - pe) + pe;
    }
    for (int row = 0; row < 2; ++row) {
      const Spec& Xp = X_[0][dEntry + row];
      for (int b = 0; b < kBins; ++b) {
        const double px = std::norm(Xp[b]);
        sxx_[row][b] = lamV * (sxx_[row][b] - px) + px;
        sxx2_[row][b] = lamE_ * (sxx2_[row][b] - px) + px;
        const cd c = E[b] * std::conj(Xp[b]);
        sex_[row][b] = lamV * (sex_[row][b] - c) + c;
        // The squared regression gain from reference to error, taken from the slow averages, times
        // the fast reference power: the part of the error power that the reference explains.
        if (sxx_[row][b] != 0) ree[b] += std::norm(sex_[row][b]) / (sxx_[row][b] * sxx_[row][b]) * sxx2_[row][b];
      }
    }
    // Residual echo cannot exceed the error itself, which keeps the band ratio at or below 1.
    for (int b = 0; b < kBins; ++b) ree[b] = std::min(ree[b], see_[b]);
    std::vector<double> ratio(kBins);
    double stepSum = 0;
    for (int band = 0; band < 8; ++band) {
      // Seven bands of 32 bins; the last takes 33 so that the Nyquist bin is covered.
      const int st = band * 32, w = band < 7 ? 32 : kBins - 7 * 32;
      double se = 0, re = 0;
      for (int b = st; b < st + w; ++b) {
        se += see_[b];
        re += ree[b];
      }
      double rr = se != 0 ? re / se : 0.0;
      // While still learning, the ratio is blended toward the detector's measure so that
      // adaptation does not stall on a low estimate. With rr = 0.1 and measure_ = 0.8 it becomes
      // 0.02 + 0.64 = 0.66.
      if (dtdState_ == 2 && measure_ > rr) rr = rr * (1 - measure_) + measure_ * measure_;
      for (int b = st; b < st + w; ++b) ratio[b] = rr * mu2_;
      stepSum += rr * mu2_ * w;
    }
    lastStep = stepSum / kBins;

    Update(err, ratio, lastStep);
    out = err;
  }

  int lastSoundness = 0;
  double lastStep = 0;
  bool Converged() const { return converged_; }

 private:
  // The input is real, so bins 257 to 511 are conjugate mirrors and are dropped. The transform is
  // unscaled; Inv rebuilds the mirror and divides by kN.
  static Spec Fwd(const std::vector<double>& x) {
    std::vector<cd> a(x.begin(), x.end());
    testkit::Fft(a, -1);
    return Spec(a.begin(), a.begin() + kBins);
  }
  static std::vector<double> Inv(const Spec& X) {
    std::vector<cd> a(kN);
    for (int b = 0; b < kBins; ++b) a[b] = X[b];
    for (int b = 1; b < kHalf; ++b) a[kN - b] = std::conj(X[b]);
    a[0] = cd(X[0].real(), 0);
    a[kHalf] = cd(X[kHalf].real(), 0);
    testkit::Fft(a, 1);
    std::vector<double> y(kN);
    for (int n = 0; n < kN; ++n) y[n] = a[n].real() / kN;
    return y;
  }
  // The gradient window: the response times (1 + sin(2 pi n / N)) / 2.
  static Spec Windowed(const Spec& G) {
    // The weight is 1 at n = 128 and 0 at n = 384, so it favours the causal half without the hard
    // cut given to the selected partition.
    std::vector<double> g = Inv(G);
    const double kPi = 3.14159265358979323846;
    for (int n = 0; n < kN; ++n) g[n] *= 0.5 * (1.0 + std::sin(2 * kPi * n / kN));
    return Fwd(g);
  }
  // What the constraint removed (its response r, zero in the first half)
  // carried to the neighbours: r[n + N/2] cos^2 (forward) or sin^2
  // (backward) of pi n / N, in the first half.
  static Spec Carry(const Spec& R, bool forward) {
    std::vector<double> r = Inv(R), y(kN, 0.0);
    const double kPi = 3.14159265358979323846;
    for (int n = 0; n < kHalf; ++n) {
      // The two weights sum to 1, so a middle partition's removed tail is split between its
      // neighbours without loss. At n = 64 about 85% goes forward and 15% backward.
      const double c = std::cos(kPi * n / kN), s = std::sin(kPi * n / kN);
      y[n] = r[n + kHalf] * (forward ? c * c : s * s);
    }
    return Fwd(y);
  }

  void Dtd(double refP, double cross, double echoP, double errP, double micP) {
    // R_[k] becomes the smoothed reference power of k blocks ago, so R_[dom_] lines up with the
    // delay at which most of the echo arrives.
    for (int k = P_ - 1; k >= 1; --k) R_[k] = R_[k - 1];
    R_[0] = refP + lamD_ * (R_[0] - refP);
    sye_ = cross + lamD_ * (sye_ - cross);
    syy_ = echoP + lamD_ * (syy_ - echoP);
    seeD_ = errP + lamD_ * (seeD_ - errP);
    sdd_ = micP + lamD_ * (sdd_ - micP);
    const double x = R_[dom_];
    const double thrLin = 1e-9, dbInit = -90.0, dbMin = -60.0, startThr = 0.01;
    // Caps the averaging count after a jump of more than 10 dB, so that the level tracker forgets
    // faster the larger the jump. A count of 50 with a 15 dB jump drops to 90 - 60 = 30.
    auto allowed = [](int n, double dev) {
      if (n >= 100) return std::max(static_cast<int>(1900 - 90 * dev), 100);
      if (n >= 10) return std::max(static_cast<int>(90 - 4 * dev), 10);
      return std::max(static_cast<int>(9 - 0.4 * dev), 1);
    };
    // Moves a level 80% of the way, in dB, toward -10 dB. At -35 dB the gain is 20 dB, a factor of
    // 100; below -60 dB it is 1, so silence is not amplified.
    auto gain = [&](double f) { return f < dbMin ? 1.0 : std::pow(10.0, (0.8 * (-10.0 - f)) / 10.0); };
    if (start1_) {
      if (x > thrLin) {
        f1_ = 10 * std::log10(x);
        start1_ = false;
        n1_ = 1;
      } else {
        f1_ = dbInit;
      }
    } else {
      const double X = 10 * std::log10(x + 1e-16), dev = std::fabs(X - f1_);
      if (dev > 10) n1_ = std::min(n1_, allowed(n1_, dev));
      if (n1_ < 32766) {
        ++n1_;
        r1_ = 1.0 / n1_;
      }
      f1_ += r1_ * (X - f1_);
    }
    const double g1 = gain(f1_);
    // The error level is tracked only during the learning phase; after that g2_ stays frozen until
    // a reset.
    if (m_ <= static_cast<int>(T_)) {
      if (start2_) {
        if (seeD_ > thrLin) {
          f2_ = 10 * std::log10(seeD_);
          start2_ = false;
          n2_ = 1;
        } else {
          f2_ = dbInit;
        }
      } else {
        const double X = 10 * std::log10(seeD_ + 1e-16), dev = std::fabs(X - f2_);
        if (dev > 10) {
          n2_ = std::min(n2_, allowed(n2_, dev));
          r2_ = 1.0 / n2_;
        } else if (n2_ < 32766) {
          ++n2_;
          r2_ = 1.0 / n2_;
        }
        f2_ += r2_ * (X - f2_);
      }
      g2_ = gain(f2_);
    }
    double A = 0, B = 0, rho = 0;
    if (seeD_ != 0) {
      A = x == 0 ? 0 : std::min(x * g1 / (x * g1 + seeD_ * g2_), 1.0);
      B = syy_ == 0 ? 0 : std::min(syy_ / (seeD_ + syy_), 1.0);
      rho = sye_ == 0 ? 0 : std::min(std::fabs(sye_) / seeD_, 1.0);
    }
    dtdState_ = 0;
    // Three phases: learning, then waiting for rho to pass 0.6, then converged, which only a reset
    // undoes.
    if (converged_) {
      measure_ = rho;
      dtdState_ = 3;
    } else if (m_ > static_cast<int>(T_)) {
      measure_ = std::max(rho, B);
      if (rho > 0.6) converged_ = true;
      dtdState_ = 4;
    } else {
      if (g1 * x > startThr && g2_ * seeD_ > thrLin) {
        ++m_;
        // Each counted block also shortens the target by B, the echo's share of echo plus error.
        // With B at 0 learning takes 101 counted blocks, with B at 1 only 51.
        T_ -= B;
        dtdState_ = 2;
      }
      measure_ = std::max(std::max(A, B), rho);
    }
  }

  void Update(const std::vector<std::vector<double>>& err, const std::vector<double>& ratio, double step) {
    const double dMin = 2.6e-6, dMax = 2.6;
    for (int j = 0; j < M_; ++j) {
      double m = 0, ms = 0;
      for (int b = 0; b < kBins; ++b) {
        const double p = std::norm(X_[j][0][b]);
        S_[j][b] += mu_ * (p - S_[j][b]);
        m += p;
        ms += S_[j][b];
      }
      m /= kBins;
      meanS_[j] = ms / kBins;
      // The regulariser is held while the newest block is near silent. Otherwise it moves by about
      // 10% a block toward 3.16% of the mean power: a mean of 10 pulls it toward 0.316.
      if (m > dMin) {
        if (meanS_[j] * 0.03162 > delta_[j]) delta_[j] = std::min(delta_[j] * 1.1, dMax);
        else if (meanS_[j] * 0.01 < delta_[j]) delta_[j] = std::max(delta_[j] * 0.9, dMin);
      }
    }
    // A zero step leaves the weights, the rotation and dom_ untouched, but the reference
    // statistics above have already advanced.
    if (step == 0) return;
    for (int k = 0; k < A_; ++k) eSm_[k] = eInst_[k] + 0.92 * (eSm_[k] - eInst_[k]);
    if (A_ >= 2) {
      // Picks the adjacent pair with the most weight energy. k stops at A_ - 2, so dom_ + 1 is
      // always an active partition.
      double best = 0;
      for (int k = 0; k + 1 < A_; ++k)
        if (eSm_[k] + eSm_[k + 1] > best) {
          best = eSm_[k] + eSm_[k + 1];
          dom_ = k;
        }
    }
    // Only one partition per block gets the exact time-domain constraint, in rotation, so each is
    // constrained once every A_ updates.
    const int sel = count_ % A_;
    ++count_;
    for (int i = 0; i < mics_; ++i) {
      std::vector<double> frame(kN, 0.0);
      // Zeros in front of the error match the half that overlap-save discards in the filter
      // output.
      std::copy(err[i].begin(), err[i].end(), frame.begin() + kHalf);
      Spec E = Fwd(frame);
      for (int b = 0; b < kBins; ++b) E[b] *= ratio[b];
      for (int j = 0; j < M_; ++j) {
        // Until convergence the full mean power is added to the denominator, which keeps steps
        // small in weak bins.
        const double v = converged_ ? delta_[j] : std::max(meanS_[j], delta_[j]);
        Spec G(kBins);
        for (int b = 0; b < kBins; ++b) G[b] = E[b] / (S_[j][b] + v);
        auto grad = [&](int l) {
          Spec g(kBins);
          for (int b = 0; b < kBins; ++b) g[b] = std::conj(X_[j][l][b]) * G[b];
          return Windowed(g);
        };
        std::vector<Spec>& w = W_[i][j];
        Spec T = grad(sel);
        for (int b = 0; b < kBins; ++b) T[b] += w[sel][b];
        std::vector<double> t = Inv(T);
        // The response is limited to 256 taps. Without this the partition would pick up
        // wrap-around terms; R keeps what was cut off.
        std::fill(t.begin() + kHalf, t.end(), 0.0);
        w[sel] = Fwd(t);
        Spec R(kBins);
        for (int b = 0; b < kBins; ++b) R[b] = T[b] - w[sel][b];
        // dom_ follows the first microphone and first reference only, the same reference the
        // residual-echo estimate uses.
        if (i == 0 && j == 0) {
          double e = 0;
          for (int n = 0; n < kHalf; ++n) e += t[n] * t[n];
          eInst_[sel] = e;
        }
        auto add = [&](int l, const Spec& s) {
          for (int b = 0; b < kBins; ++b) w[l][b] += s[b];
        };
        // The end partitions have one neighbour inside the filter, so they pass on only that share
        // of the spill.
        if (sel == 0) {
          add(1, Carry(R, true));
        } else if (sel == A_ - 1) {
          add(sel - 1, Carry(R, false));
        } else {
          add(sel + 1, Carry(R, true));
          add(sel - 1, Carry(R, false));
        }
        for (int l = 0; l < A_; ++l)
          if (l != sel) add(l, grad(l));
      }
    }
  }

  int mics_, M_, P_, A_;
  double mu_, mu2_;
  std::vector<std::vector<Spec>> X_;
  // Indexed by microphone, reference and partition. Only the first A_ partitions contribute to the
  // echo.
  std::vector<std::vector<std::vector<Spec>>> W_;
  std::vector<std::vector<double>> refHist_, S_;
  std::vector<double> meanS_, delta_, eInst_, eSm_, R_;
  int count_ = 0, dom_ = 0;
  // Residual-echo statistics.
  std::vector<std::vector<double>> sxx_, sxx2_;
  std::vector<Spec> sex_;
  std::vector<double> see_, errFrame_;
  double a1_, a2_, lamE_, lamD_, lam3_;
  // Divergence check.
  int errCount_ = 0, epcCount_ = 0;
  // Echo-path-change detector.
  double sd_ = 0, sc_ = 0, epc_ = 0;
  // Double-talk detector.
  double sye_ = 0, syy_ = 0, seeD_ = 0, sdd_ = 0, f1_ = 0, f2_ = 0, r1_ = 0, r2_ = 0, g2_ = 1.0, T_;
  // dtdState_ is 0 when the signals are too quiet to count, 2 on a counted learning block, 4 while
  // waiting for convergence and 3 once converged.
  int n1_ = 0, n2_ = 0, m_ = 0, dtdState_ = 0;
  bool start1_ = true, start2_ = true, converged_ = false;
  double measure_ = 0;
};

}  // namespace aecmodel
