// Scoring of VoiceScore.h. Every figure compares powers summed over whole
// stretches, with the output moved back by its lag so that it lines up with
// the input.
#include "VoiceScore.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

namespace roomscene {
namespace {
using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// The tiny constant keeps silence finite: two zero powers give 0 dB, and a zero denominator gives
// a large figure instead of infinity.
double Db(double num, double den) { return 10.0 * std::log10((num + 1e-20) / (den + 1e-20)); }

// Calls f(i, j) for each input sample i in stretches of this kind, from from_s on, with j = i +
// delay the output sample that answers it. Pairs whose output would lie past the end are dropped,
// so a lag shortens the last stretch slightly.
template <typename F>
void ForStretch(Stretch kind, double from_s, int delay, int frames, F f) {
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    if (t >= from_s && InStretch(t, kind) && i + delay < frames) f(i, i + delay);
  }
}

// The lag (0 to 2048 samples) at which the output best matches the talker's
// image over the first near-end stretch.
int FindDelay(const Scene& sc, const std::vector<float>& out) {
  // Samples 128000 to 192000, where the talker speaks without echo that could pull the match to a
  // wrong lag.
  const int a = static_cast<int>(kStretches[1].from * kRate), b = static_cast<int>(kStretches[1].to * kRate);
  int best = 0;
  double best_c = -1;
  for (int lag = 0; lag <= 2048; ++lag) {
    double c = 0, e = 0;
    for (int i = a; i < b && i + lag < kFrames; ++i) {
      c += sc.talker0[i] * out[i + lag];
      e += static_cast<double>(out[i + lag]) * out[i + lag];
    }
    // Squared correlation over the output's energy, so a louder passage does not win by level
    // alone. The image's own energy is the same for every lag and is left out. A negative
    // correlation counts as no match.
    const double n = c > 0 ? c * c / (e + 1e-20) : 0;
    // The strict comparison keeps the smallest of equal lags; a silent output gives lag 0.
    if (n > best_c) best_c = n, best = lag;
  }
  return best;
}

// Double talk: per bin and per half second, the part of the output that a
// complex gain on the talker's image explains is the talker; the rest is
// residual (echo, noise and distortion).
void DoubleTalk(const Scene& sc, const std::vector<float>& out, int delay, double* talker, double* residual,
                double* image) {
  // A chunk of 32 hops is 8192 samples, 0.512 s. The four seconds give 249 frames, so the last
  // chunk holds only 25.
  constexpr int n = 512, hop = 256, chunk = 32;
  const int a = static_cast<int>(kStretches[2].from * kRate), b = static_cast<int>(kStretches[2].to * kRate);
  std::vector<double> win(n);
  // Root of a Hann window: at a hop of half a frame the squares of overlapping windows add up to
  // one, so samples weigh equally in the summed powers, except at the stretch's two ends.
  for (int i = 0; i < n; ++i) win[i] = std::sqrt(0.5 - 0.5 * std::cos(2 * kPi * (i + 0.5) / n));
  std::vector<std::vector<cd>> ys, ss;
  for (int at = a; at + n <= b && at + n + delay <= kFrames; at += hop) {
    std::vector<cd> y(n), s(n);
    for (int i = 0; i < n; ++i) {
      y[i] = out[at + i + delay] * win[i];
      s[i] = sc.talker0[at + i] * win[i];
    }
    Fft(&y, false);
    Fft(&s, false);
    ys.push_back(std::move(y));
    ss.push_back(std::move(s));
  }
  *talker = *residual = *image = 0;
  for (size_t c0 = 0; c0 < ys.size(); c0 += chunk) {
    const size_t c1 = std::min(ys.size(), c0 + chunk);
    // The signals are real, so the bins above n / 2 only mirror these.
    for (int k = 0; k <= n / 2; ++k) {
      cd ys_sum = 0;
      double ss_sum = 0;
      for (size_t f = c0; f < c1; ++f) {
        ys_sum += ys[f][k] * std::conj(ss[f][k]);
        ss_sum += std::norm(ss[f][k]);
      }
      // Least-squares gain of the output on the image. What it leaves is orthogonal to the image
      // over the chunk, so tk and rk add up to the output's power. With a silent image the gain is
      // 0 and the whole output is residual.
      const cd g = ss_sum > 0 ? ys_sum / ss_sum : cd(0);
      double tk = 0, rk = 0, chance = 0;
      for (size_t f = c0; f < c1; ++f) {
        const cd t = g * ss[f][k];
        const double e = std::norm(ys[f][k] - t);
        tk += std::norm(t);
        rk += e;
        // With equal image power in 32 frames this comes to 1/32 of the residual's power.
        if (ss_sum > 0) chance += e * std::norm(ss[f][k]) / ss_sum;
        *image += std::norm(ss[f][k]);
      }
      // The fitted gain also explains the residual's chance share along the
      // image: the residual's power weighted by the image's, frame by frame.
      // It goes back to the residual.
      chance = std::min(tk, chance);
      // Moving the share keeps the sum of both parts, and the cap at tk keeps the talker's part
      // from going negative.
      tk -= chance;
      rk += chance;
      *talker += tk;
      *residual += rk;
    }
  }
}
}  // namespace

// The lag comes first because the output figures are all read through it. out must hold kFrames
// samples, as it is indexed without a check. us_per_block is left for the caller to fill.
Score ScoreRun(const Scene& sc, const std::vector<float>& out, const std::vector<float>& azimuth) {
  Score s;
  s.delay = FindDelay(sc, out);
  const int d = s.delay;
  double pt = 0, po = 0;
  ForStretch(Stretch::kNearEnd, 0, d, kFrames, [&](int i, int j) {
    pt += static_cast<double>(sc.talker0[i]) * sc.talker0[i];
    po += static_cast<double>(out[j]) * out[j];
  });
  s.ne_level = Db(po, pt);
  double pm = 0, pe = 0, pml = 0, pel = 0;
  ForStretch(Stretch::kFarEnd, 0, d, kFrames, [&](int i, int j) {
    pm += static_cast<double>(sc.mic[0][i]) * sc.mic[0][i];
    pe += static_cast<double>(out[j]) * out[j];
    // Leaves out the first far-end stretch, in which the canceller converges, so only 16 to 20 s
    // counts.
    if (i >= 8 * kRate) {
      pml += static_cast<double>(sc.mic[0][i]) * sc.mic[0][i];
      pel += static_cast<double>(out[j]) * out[j];
    }
  });
  s.fe_erle = Db(pm, pe);
  s.fe_erle_late = Db(pml, pel);
  double ti = 0, ri = 0;
  // Both signals are taken at the microphone, so no lag applies.
  ForStretch(Stretch::kDoubleTalk, 0, 0, kFrames, [&](int i, int) {
    ti += static_cast<double>(sc.talker0[i]) * sc.talker0[i];
    const double r = sc.mic[0][i] - sc.talker0[i];
    ri += r * r;
  });
  s.dt_trr_in = Db(ti, ri);
  double t = 0, r = 0, img = 0;
  DoubleTalk(sc, out, d, &t, &r, &img);
  s.dt_trr = Db(t, r);
  s.dt_level = Db(t, img);

  if (!azimuth.empty()) {
    std::vector<double> err;
    int spoken = 0;
    const double span = sc.array_type == 0 ? 180.0 : 360.0;
    for (int blk = 0; blk < kFrames / 256 && blk < static_cast<int>(azimuth.size()); ++blk) {
      const double tt = blk * 256.0 / kRate;
      const bool talk_stretch = InStretch(tt, Stretch::kNearEnd) || InStretch(tt, Stretch::kDoubleTalk);
      // Counts talking blocks over the whole run, so the tracker gets its 2 s (125 blocks) only
      // once; from then on pauses within the talk stretches are scored too.
      if (sc.talking[blk]) ++spoken;
      if (!talk_stretch || spoken < 2 * kRate / 256) continue;
      double e = std::fabs(azimuth[blk] - sc.true_azimuth);
      // Takes the short way round the circle: 175 against -175 degrees is 350 apart, hence an
      // error of 10. The linear array's range has no such seam.
      if (span > 180.0 && e > 180.0) e = 360.0 - e;
      err.push_back(e);
    }
    // With no block to score, both figures stay at -1, which ScoreRow prints as a dash.
    if (!err.empty()) {
      std::vector<double> sorted = err;
      std::sort(sorted.begin(), sorted.end());
      s.az_median = sorted[sorted.size() / 2];
      s.az_within10 = static_cast<double>(std::count_if(err.begin(), err.end(), [](double e) { return e <= 10.0; })) /
                      err.size();
    }
  }
  return s;
}

// The nine columns must stay in the order ScoreRow prints them. Neither string ends in a newline.
std::string ScoreHeader() {
  return "| room | talker level, near end only dB | echo reduction, far end only dB | after 8 s dB | "
         "DT talker/residual dB (mic 0 in → out) | DT talker level dB | azimuth error median deg | within 10 deg % | "
         "us per block |\n|---|---|---|---|---|---|---|---|---|";
}

std::string ScoreRow(const std::string& name, const Score& s) {
  char az[64] = "-", share[32] = "-";
  if (s.az_median >= 0) std::snprintf(az, sizeof az, "%.1f", s.az_median);
  if (s.az_within10 >= 0) std::snprintf(share, sizeof share, "%.0f", 100.0 * s.az_within10);
  char row[512];
  std::snprintf(row, sizeof row, "| %s | %+.1f | %.1f | %.1f | %+.1f → %+.1f | %+.1f | %s | %s | %.0f |", name.c_str(),
                s.ne_level, s.fe_erle, s.fe_erle_late, s.dt_trr_in, s.dt_trr, s.dt_level, az, share, s.us_per_block);
  return row;
}

}  // namespace roomscene
