/*
 * Applies a limiter, compressor, expander and gate to a sample stream through one smoothed gain.
 * Init allocates the look-ahead ring and sets a default curve, and Lock adapts times and buffers
 * to the sample rate. For each sample genGainFactor updates the level detectors, picks the curve
 * region that sets the target gain and the smoothing coefficient, and moves the gain towards that
 * target. Levels in dB arrive as 16.16 fixed point and are kept as linear thresholds scaled by
 * fullScale_ plus log2 copies, so setters that change one must refresh the others.
 */
#include "DRCLt.h"

#include <cmath>
#include <cstring>

#include "QvdIppRules.h"
#include "ScalarHelpers.h"
#include "myMalloc.h"
#include "myMath.h"
#include "qvd_types.h"

namespace {
constexpr float kOneDB16 = 65536.0f;
constexpr int32_t kMaxGain16 = 25 * 65536;
constexpr float kCrestBase = 0.41f;
constexpr float kCrestMax = 1.1627f;
constexpr float kGateSlope = -100.0f;
constexpr float kCeilMargin = 0.05f;  // dB under full scale after the output gain
constexpr int32_t kMinRate = 200;

inline ULONG Tag(char last) { return QvdTag('L', 'D', 'R', last); }
inline float ClampF(float v, float lo, float hi) { return qvd::MaxNum(qvd::MinNum(v, hi), lo); }
// A time of 0 asks for the current one and changes nothing; any other is
// clamped into [lo, hi] and taken. NaN clamps to the upper end (maxNum/minNum),
// so no record word can put a NaN into a coefficient.
inline bool TakeTime(float ms, float lo, float hi, float* t) {
  if (ms == 0.0f) return false;
  *t = ClampF(ms, lo, hi);
  return true;
}
inline int ToInt(float v) { return qvd::ClampTrunc32s(v); }

float* AllocFloats(int n, char tagLast) {
  return static_cast<float*>(RTCallocWithTag(static_cast<size_t>(n), sizeof(float), NonPagedPool, Tag(tagLast)));
}
}  // namespace

DRCLt::DRCLt() {
  ComputeCoefficients();
  Set_LookAheadTime(tLook_);
  c2_ = ToInt(0.15f * fs_);
  ncal_ = ToInt(fs_ * 2.0f * tRMS_ * 0.001f);
}

DRCLt::~DRCLt() { Release(); }

void DRCLt::Release() {
  ring_.reset();
  blockBuf_.reset();
  hist_.reset();
  blockLen_ = 0;
}

// Approximates 1 - exp(-x) by its first two series terms, with 2.2 time constants being the 10 to
// 90 percent rise time. At 16000 Hz, 10 ms is 160 samples, so x = 0.01375 and the coefficient is
// about 0.01366. A time of 0 gives 1, which follows the input at once.
float DRCLt::translateTimeToSmoothCoef(float ms) const {
  if (ms <= 0.0f || fs_ <= 0.0f) return 1.0f;
  const float x = 2.2f / (fs_ * ms * 0.001f);
  return x - x * x / 2.0f;
}

float DRCLt::DbToLin(float dB) const { return from_db(dB) * fullScale_; }

// Dividing Tcgs_ by rho_ for 0.07 * tCR_ * fs_ / 1000 steps brings it from tCR_ down to tER_. For
// 1000 ms at 16000 Hz that is 1120 steps; genGainFactor takes at most one every fourth sample.
void DRCLt::ComputeRho() {
  if (tCR_ > tER_) {
    rho_ = std::pow(tCR_ / tER_, 1000.0f / (0.07f * tCR_ * fs_));
  } else {
    rho_ = 1.0f;
  }
}

void DRCLt::ComputeCoefficients() {
  aPA_ = translateTimeToSmoothCoef(coefMethod_ == 1 ? 0.1f : tPA_);
  aTR_ = translateTimeToSmoothCoef(coefMethod_ == 1 ? 10.0f : 40.0f);
  aPR_ = translateTimeToSmoothCoef(tPR_);
  aRMS_ = translateTimeToSmoothCoef(tRMS_);
  a05_ = translateTimeToSmoothCoef(0.5f);
  a150_ = translateTimeToSmoothCoef(150.0f);
  aLR_ = translateTimeToSmoothCoef(tLR_);
  aCA_ = translateTimeToSmoothCoef(tCA_);
  aCR_ = translateTimeToSmoothCoef(tCR_);
  aER_ = translateTimeToSmoothCoef(tER_);
  ComputeRho();
}

int DRCLt::Init() {
  ring_.reset();
  ring_.reset(AllocFloats(kRingSize, '6'));
  if (ring_ == nullptr) return 0;
  // Both ratios are 1, so the compressor and expander slopes are 0 and the curve is flat below the
  // limiter.
  setStaticCurve(0, -3 * 65536, -103 * 65536, -103 * 65536, 65536, 65536);
  return 1;
}

int DRCLt::Lock(int32_t fs) {
  if (fs < kMinRate) return 0;
  fs_ = static_cast<float>(fs);
  // Needs the new fs_, because the look-ahead is held as a number of samples.
  Set_LookAheadTime(tLook_);
  ComputeCoefficients();
  blockBuf_.reset();
  hist_.reset();
  blockLen_ = ToInt(fs_ * 0.005f);
  blockBuf_.reset(AllocFloats(blockLen_, '7'));
  hist_.reset(AllocFloats(kHistory, '8'));
  // The buffers and blockLen_ are dropped together, so SlopeRule, which divides by blockLen_,
  // returns early on the null hist_.
  if (blockBuf_ == nullptr || hist_ == nullptr) {
    blockBuf_.reset();
    hist_.reset();
    blockLen_ = 0;
    return 0;
  }
  histIdx_ = 0;
  c1_ = 0;
  c2_ = ToInt(0.15f * fs_);
  c3_ = 250;
  ncal_ = ToInt(fs_ * 2.0f * tRMS_ * 0.001f);
  return 1;
}

void DRCLt::ClearBuffer() {
  if (ring_ != nullptr) std::memset(ring_.get(), 0, sizeof(float) * kRingSize);
  if (blockBuf_ != nullptr) std::memset(blockBuf_.get(), 0, sizeof(float) * static_cast<size_t>(blockLen_));
  if (hist_ != nullptr) std::memset(hist_.get(), 0, sizeof(float) * kHistory);
}

// Thresholds must descend from lim to th4, with ratioC at least 1 and ratioE above 0 and at most
// 1; otherwise nothing changes.
int DRCLt::setStaticCurve(int32_t lim, int32_t comp, int32_t exp, int32_t th4, int32_t ratioC, int32_t ratioE) {
  if (ratioC < 65536 || lim < comp || comp < exp || exp < th4 || ratioE < 1 || ratioE > 65536) return 0;
  limDB_ = lim;
  compDB_ = comp;
  expDB_ = exp;
  th4DB_ = th4;
  ratioC_ = ratioC;
  ratioE_ = ratioE;
  const float compD = static_cast<float>(comp) / kOneDB16;
  Tcomp_ = DbToLin(compD);
  Tcomp3_ = DbToLin(compD + 3.0f);
  Texp_ = DbToLin(static_cast<float>(exp) / kOneDB16);
  T4_ = DbToLin(static_cast<float>(th4) / kOneDB16);
  Le_ = ARM_log2f(Texp_);
  L4_ = ARM_log2f(T4_);
  Lfloor_ = ARM_log2f(DbToLin(-93.0f));
  Rc_ = static_cast<float>(ratioC) / kOneDB16;
  // The slopes turn a distance in log2 into a gain: a compressor ratio of 4 gives 0.75, and an
  // expander ratio of 0.5 gives 1 - 2 = -1.
  Sc_ = 1.0f - 1.0f / Rc_;
  Se_ = 1.0f - 65536.0f / static_cast<float>(ratioE);
  DeriveLimiter();
  return 1;
}

// Fits the limiter under a ceiling 0.05 dB below full scale after the output gain. It starts from
// the stored dB values, so repeated calls do not accumulate, and must rerun when the curve or
// output gain changes.
void DRCLt::DeriveLimiter() {
  const float og = static_cast<float>(outDB_) / kOneDB16;
  const float comp = static_cast<float>(compDB_) / kOneDB16;
  const float lim = static_cast<float>(limDB_) / kOneDB16;
  lc_ = 0;
  // The compressor's upper knee would already reach full scale, so the limiter takes over there. A
  // threshold of -3 dB with no output gain gives 0 and lands here.
  if (comp + 3.0f + og >= 0.0f) {
    Tlim_ = DbToLin(-(og + kCeilMargin));
    Tcomp3_ = Tlim_;
    Tcomp_ = DbToLin(-3.0f - (og + kCeilMargin));
    Kc_ = 1.0f;
    lc_ = 1;
  } else {
    float limEff = lim;
    // The compressor's output at the limiter threshold would pass the ceiling.
    if (lim + Sc_ * (comp + 3.0f - lim) + og >= 0.0f) {
      // Finds the input level at which the compressor just meets the ceiling. With comp -20, ratio
      // 4, lim -3 and output gain 15 dB, the test gives 1.5, so the limiter moves to -17 + 4 *
      // 1.95 = -9.2 dB.
      limEff = (comp + 3.0f) + Rc_ * (-(og + kCeilMargin) - comp - 3.0f);
      lc_ = 1;
    }
    Tlim_ = DbToLin(limEff);
    Tcomp_ = DbToLin(comp);
    Tcomp3_ = DbToLin(comp + 3.0f);
    // This is the compressor's gain at the limiter threshold, so the two curves join without a
    // step.
    Kc_ = std::pow(Tcomp3_ / Tlim_, Sc_);
  }
  Tceil_ = DbToLin(-(og + kCeilMargin));
  // Moves the RMS threshold by how far the measured crest acc_ departs from its base value.
  Lc_ = ARM_log2f(Tcomp_) - (acc_ - kCrestBase);
}

int32_t DRCLt::Set_InputGain(int32_t dB16) {
  inDB_ = dB16 > kMaxGain16 ? kMaxGain16 : (dB16 < -kMaxGain16 ? -kMaxGain16 : dB16);
  inLin_ = from_db(static_cast<float>(inDB_) / kOneDB16);
  return inDB_;
}

int32_t DRCLt::Set_OutputGain(int32_t dB16) {
  outDB_ = dB16 > kMaxGain16 ? kMaxGain16 : (dB16 < -kMaxGain16 ? -kMaxGain16 : dB16);
  outLin_ = from_db(static_cast<float>(outDB_) / kOneDB16);
  DeriveLimiter();
  return outDB_;
}

float DRCLt::Set_PeakDetect_Attacktime(float ms) {
  // While another method is active only the time is stored; Set_TransientMethod applies it on the
  // return to 0.
  if (TakeTime(ms, 0.5f, 10.0f, &tPA_) && method_ == 0) aPA_ = translateTimeToSmoothCoef(tPA_);
  return tPA_;
}

float DRCLt::Set_PeakDetect_Releasetime(float ms) {
  if (TakeTime(ms, 30.0f, 500.0f, &tPR_)) aPR_ = translateTimeToSmoothCoef(tPR_);
  return tPR_;
}

float DRCLt::Set_RMSDetect_Averageime(float ms) {
  if (TakeTime(ms, 50.0f, 200.0f, &tRMS_)) aRMS_ = translateTimeToSmoothCoef(tRMS_);
  return tRMS_;
}

float DRCLt::Set_LMGS_Attacktime(float ms) {
  TakeTime(ms, 0.3f, 300.0f, &tLA_);
  return tLA_;
}

float DRCLt::Set_LMGS_Releasetime(float ms) {
  if (TakeTime(ms, 75.0f, 500.0f, &tLR_)) {
    aLR_ = translateTimeToSmoothCoef(tLR_);
    // The expander release follows the limiter's, so a separate value must be set with
    // Set_EGS_Releasetime after this call.
    tER_ = tLR_;
    aER_ = translateTimeToSmoothCoef(tER_);
    ComputeRho();
  }
  return tLR_;
}

float DRCLt::Set_CEGS_Attacktime(float ms) {
  if (TakeTime(ms, 7.6f, 400.0f, &tCA_)) aCA_ = translateTimeToSmoothCoef(tCA_);
  return tCA_;
}

float DRCLt::Set_CGS_Releasetime(float ms) {
  if (TakeTime(ms, 1000.0f, 5000.0f, &tCR_)) {
    aCR_ = translateTimeToSmoothCoef(tCR_);
    ComputeRho();
    Tcgs_ = tCR_;
  }
  return tCR_;
}

float DRCLt::Set_EGS_Releasetime(float ms) {
  if (TakeTime(ms, 75.0f, 500.0f, &tER_)) {
    aER_ = translateTimeToSmoothCoef(tER_);
    ComputeRho();
  }
  return tER_;
}

float DRCLt::Set_LookAheadTime(float ms) {
  float t = ClampF(ms, 0.3f, 8.0f);
  // Rounds up to a multiple of four: 3.1 ms at 16000 Hz is 49 whole samples and becomes 52.
  int las = (ToInt(t / 1000.0f * fs_) + 3) & ~3;
  if (las > kRingSize) {
    las = kRingSize;
    t = 32000.0f / fs_;
  }
  // Only rates far below the locked ones give a ring of no entries; keep one
  // group of four so the ring index and its maximum stay meaningful.
  if (las < 4) las = 4;
  las_ = las;
  tLook_ = t;
  // After las + 1 steps a smoother with this coefficient has about 1 percent of a jump left, so
  // the gain can settle before the peak arrives. For 80 samples it is about 0.0554.
  aLA_ = 1.0f - std::pow(0.009900987f, 1.0f / static_cast<float>(las + 1));
  const float r = 1.0f - aLA_;
  // SLimiter_EnvEstimation divides rises by this value; for 80 samples it is about 0.988, which
  // overshoots slightly to make up for the unfinished settling.
  dLA_ = (std::pow(r, static_cast<float>(las + 2)) - std::pow(r, static_cast<float>(las - 6))) / (8.0f * aLA_) + 1.0f;
  if (dLA_ < 0.0f) dLA_ = 0.9f;
  return tLook_;
}

int32_t DRCLt::Set_TransientMethod(int32_t m) {
  if (m == method_) return m;
  method_ = m;
  // Any other value still selects the crest detectors through method_, but keeps the previous
  // coefficients.
  if (m == 1 || m == 0) {
    coefMethod_ = m;
    aPA_ = translateTimeToSmoothCoef(m == 1 ? 0.1f : tPA_);
    aTR_ = translateTimeToSmoothCoef(m == 1 ? 10.0f : 40.0f);
  }
  return m;
}

void DRCLt::SetSampleFullScale(float fs2) {
  // Written as a negated comparison so that NaN is refused as well.
  if (fs2 == fullScale_ || !(fs2 > 0.0f) || !std::isfinite(fs2)) return;
  const float r = fs2 / fullScale_;
  // Linear thresholds scale with the ratio, while Kc_, itself a ratio of two thresholds, stays as
  // it is.
  Tlim_ *= r;
  Tcomp_ *= r;
  Tcomp3_ *= r;
  Tceil_ *= r;
  Texp_ *= r;
  T4_ *= r;
  Lc_ = ARM_log2f(Tcomp_);
  Le_ = ARM_log2f(Texp_);
  L4_ = ARM_log2f(T4_);
  Lfloor_ = ARM_log2f(std::pow(10.0f, -103.0f / 20.0f) * r);
  fullScale_ = fs2;
}

// Follows the peak and, while ncal_ is above 0, measures how far it lies above the RMS level. The
// first half of the count just passes samples above the gate threshold, giving the RMS average
// time to settle; the second half adds up the differences. At the end the capped mean shifts the
// log thresholds once.
void DRCLt::PeakRmsMapping(float a) {
  const bool crest = method_ != 0;
  if (a >= pkr_) {
    pkr_ = pkr_ + (crest ? a05_ : aPA_) * (a - pkr_);
  } else {
    pkr_ = pkr_ - (crest ? a150_ : aPR_) * pkr_;
  }
  if (ncal_ < 1) return;
  const int half = ToInt(tRMS_ * 0.001f * fs_);
  if (ncal_ > half) {
    if (ARM_log2f(pkr_) > L4_) --ncal_;
    return;
  }
  // ms_ is a mean square, so half its log2 is the log2 of the RMS value.
  const float f = ARM_log2f(pkr_) - 0.5f * ARM_log2f(ms_);
  if (!(f > kCrestBase)) return;
  acc_ = acc_ + f;
  --ncal_;
  if (ncal_ != 0) return;
  acc_ = qvd::MinNum(acc_ / static_cast<float>(ToInt(1.0f + tRMS_ * 0.001f * fs_)), kCrestMax);
  const float d = acc_ - kCrestBase;
  Lc_ -= d;
  Le_ -= d;
  L4_ -= d;
}

// Finds the maximum over the last las_ samples and smooths it in two stages into env_, rising at
// the look-ahead rate and falling at the peak release rate.
void DRCLt::SLimiter_EnvEstimation(float a) {
  if (ring_ == nullptr) return;
  if (++ringIdx_ >= las_) ringIdx_ = 0;
  const float v = a <= env_ ? a : env_ + (a - env_) / dLA_;
  const float old = ring_[ringIdx_];
  ring_[ringIdx_] = v;
  // The ring needs a full scan only when the value leaving it was the maximum; otherwise comparing
  // with the new value is enough.
  if (old == ringMax_) {
    float m = ring_[0];
    for (int i = 1; i < las_; ++i) m = qvd::MaxNum(m, ring_[i]);
    ringMax_ = m;
  } else {
    ringMax_ = qvd::MaxNum(ringMax_, v);
  }
  const float k = ringMax_ < env_ ? aPR_ : aLA_;
  g1_ = g1_ + k * (ringMax_ - g1_);
  // Cycles through 0 to 3, so the logarithmic part of genGainFactor runs on every fourth sample.
  q_ = (q_ + 1) & 3;
  env_ = env_ + 0.30278f * (g1_ - env_);
}

// Runs before CrestPeakEndDetect on each sample, so a peak that stays strong keeps rearming both
// end counters.
void DRCLt::SetPeakDetect() {
  if (env_ > Tlim_ && c_ > 8.0f) {
    tr_ = 1;
    tr2_ = 0;
    c3_ = 250;
    c2_ = ToInt(0.15f * fs_);
  }
}

void DRCLt::CrestPeakEndDetect() {
  if (tr_ != 1) return;
  bool ended = false;
  if (c_ < 1.0f) {
    ended = true;
  } else if (ms_ > p_) {
    if (--c3_ <= 0) ended = true;
  } else {
    // The 250 samples of falling power must be consecutive, so one without it starts the count
    // again.
    c3_ = 250;
  }
  if (ended) {
    tr_ = 0;
    tr2_ = 1;
    return;
  }
  // Running out of the 150 ms limit clears the transient without setting tr2_, unlike the detected
  // ends above.
  if (--c2_ <= 0) tr_ = 0;
}

void DRCLt::SlopeRule() {
  if (hist_ == nullptr || !((env_ > Tlim_ && tr_ == 0) || tr_ == 1)) return;
  std::memmove(hist_.get() + 6, hist_.get(), sizeof(float) * 6);
  const float* h = hist_.get() + histIdx_;
  const float num = 2.0f * (h[5] - h[0]) + (h[3] - h[2]) + 3.0f * (h[4] - h[1]);
  const float den = h[3] + h[2];
  const float s = den != 0.0f ? num / den : num;
  if (tr_ == 0) {
    if (s >= 3.0f) {
      tr_ = 1;
      tr2_ = 0;
      c1_ = ToInt(0.15f * fs_ / static_cast<float>(blockLen_));
    }
  } else if (s < -1.0f) {
    tr_ = 0;
  } else if (--c1_ <= 0) {
    tr_ = 0;
  }
}

float DRCLt::genGainFactor(float x) {
  const float a = std::fabs(x);
  // Squaring 1.5e-19 gives about 2.4e-38, close to the smallest normal float, so smaller inputs
  // count as zero.
  if (static_cast<double>(a) > 1.533294e-19) {
    p_ = a * a;
    ms_ = ms_ + aRMS_ * (p_ - ms_);
  } else {
    p_ = 0.0f;
    ms_ = (1.0f - aRMS_) * ms_;
  }
  const bool crest = method_ != 0;
  if (crest) {
    if (a >= pk_) {
      pk_ = pk_ + aPA_ * (a - pk_);
    } else {
      pk_ = pk_ - aRMS_ * pk_;
    }
    // A ratio of powers, not amplitudes. The small addend avoids dividing by zero in silence.
    c_ = qvd::MinNum(pk_ * pk_ / (ms_ + 1e-10f), 20.0f);
  }
  if (realPeak_ != 0) PeakRmsMapping(a);
  SLimiter_EnvEstimation(a);
  if (crest) {
    SetPeakDetect();
    CrestPeakEndDetect();
  } else {
    SlopeRule();
  }

  if (env_ > Tlim_) {
    Gtar_ = (Tlim_ / env_) * Kc_;
    // A falling target is an attack, taken at once with coefficient 1 unless h1_ is set and the
    // limiter was not moved. A rising one is a release, quicker during or just after a transient.
    if (Gtar_ < G_) {
      tr2_ = 0;
      h2_ = 1;
      cur_ = (h1_ != 0 && lc_ == 0) ? aPA_ : 1.0f;
    } else {
      cR_ = (tr_ != 0 || tr2_ != 0) ? aTR_ : aLR_;
      cur_ = cR_;
    }
    rel_ = 1;
    Tcgs_ = tCR_;
  } else if (env_ > Tceil_) {
    // With slope 0.75 and an envelope twice Tcomp3_, the gain is 2^-0.75, about 0.59.
    Gtar_ = ARM_pow2f(-Sc_ * ARM_log2f(env_ / Tcomp3_));
    if (Gtar_ < G_) {
      cur_ = h1_ != 0 ? aPA_ : 1.0f;
      tr2_ = 0;
      h2_ = 1;
    } else {
      cR_ = (tr_ != 0 || tr2_ != 0) ? aTR_ : aLR_;
      cur_ = cR_;
    }
    rel_ = 1;
    Tcgs_ = tCR_;
  } else if (q_ == 0) {
    // The floor bounds the result when ms_ reaches 0. On the three samples in between, Gtar_ and
    // cur_ keep their last values while G_ still moves.
    const float L = qvd::MaxNum(0.5f * ARM_log2f(ms_), Lfloor_);
    float e;
    if (L >= Lc_) {
      e = (Lc_ - L) * Sc_;
      if (tr_ == 1) {
        cR_ = crest ? aTR_ : aER_;
      } else {
        cR_ = tr2_ == 1 ? aER_ : aCR_;
      }
      Tcgs_ = tCR_;
      rel_ = 1;
    } else if (L >= Le_) {
      e = 0.0f;
      // After compression the release time shrinks step by step from tCR_ to tER_, so recovery
      // starts slowly and speeds up.
      if (tr_ == 0 && tr2_ == 0 && Tcgs_ > tER_) {
        Tcgs_ = Tcgs_ / rho_;
        cR_ = translateTimeToSmoothCoef(Tcgs_);
      } else {
        cR_ = (tr_ == 1 && crest) ? aTR_ : aER_;
      }
    } else if (L >= L4_) {
      e = (Le_ - L) * Se_;
      if (Tcgs_ > tER_) {
        Tcgs_ = Tcgs_ / rho_;
        cR_ = translateTimeToSmoothCoef(Tcgs_);
      } else {
        cR_ = aER_;
      }
      rel_ = 0;
    } else {
      // The second term is the expander's value at L4_, so the steep gate section starts without a
      // jump.
      e = (L4_ - L) * kGateSlope + (Le_ - L4_) * Se_;
      cR_ = aER_;
      rel_ = 0;
    }
    cA_ = aCA_;
    Gtar_ = ARM_pow2f(e);
    // The attack direction depends on the region: above the thresholds it is a falling gain, in
    // the expander and gate a rising one.
    if ((Gtar_ < G_ && rel_ == 1) || (Gtar_ > G_ && rel_ == 0)) {
      cur_ = aCA_;
      tr2_ = 0;
    } else {
      cur_ = cR_;
    }
    if (e != 0.0f && h1_ == 0) {
      h1_ = 1;
      h2_ = 0;
    }
  }

  // Adding and taking away 1 flushes tiny gains to zero.
  G_ = (G_ + cur_ * (Gtar_ - G_) + 1.0f) - 1.0f;
  // Once the gain is within about 0.05 dB above its target or below it, the next peak attack is
  // instant again.
  if (h1_ != 0 && h2_ != 0 && G_ < 1.0057729f * Gtar_) h1_ = 0;
  // The output gain is applied outside G_, so comparisons with Gtar_ stay free of it.
  return G_ * outLin_;
}

// Works in place on n + las_ samples, with new input at buf[las_]. The first las_ must be the tail
// of the previous call, already scaled by the input gain, so the caller has to move that tail to
// the front between calls.
int DRCLt::Filtering(float* buf, int n) {
  if (buf == nullptr) return n;
  for (int i = 0; i < n; ++i) buf[las_ + i] *= inLin_;
  // The gain comes from a sample las_ ahead of the one it scales. That sample is not yet
  // overwritten, because las_ is at least 4.
  for (int i = 0; i < n; ++i) buf[i] = buf[i] * genGainFactor(buf[i + las_]);
  return n;
}

// Replaces each detector sample with its gain factor instead of filtered audio. No input gain or
// look-ahead offset is applied, so both are left to the caller.
int DRCLt::Filtering2(float* buf, int n) {
  if (buf == nullptr) return n;
  for (int i = 0; i < n; ++i) buf[i] = genGainFactor(buf[i]);
  return n;
}
