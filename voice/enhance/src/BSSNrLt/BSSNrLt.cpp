/*
 * Suppresses noise and residual echo in a two-channel spectrum by computing one real gain per bin,
 * applying it to channel 0 and copying the result to channel 1. In each block a spatial gain from
 * comparing the channels, a near-end estimate and a stationary gain from a tracked noise spectrum
 * meet in the postfilter. Init and then Lock have to succeed first; until then blocks pass through
 * unchanged. The stages share scratch rows and smoothed state, so their order matters: the spatial
 * stage, for one, reads the stationary gain and noise spectrum left by the previous block.
 */
#include "BSSNrLt.h"

#include <cmath>
#include <cstring>

#include "JwInit.h"
#include "QvdIppComplexArith.h"
#include "QvdIppFill.h"
#include "QvdIppRealArith.h"
#include "QvdIppRules.h"
#include "QvdIppSpectrum.h"
#include "QvdIppStats.h"
#include "QvdIppThreshold.h"
#include "ScalarHelpers.h"
#include "SmoothTables.h"

namespace {
constexpr int kN = BSSNrLt::kBins;
// Lower limit of the noise and floor spectra, which serve as divisors, and their starting value.
constexpr float kTiny = 1e-9f;
constexpr int kDefaultSettings[kBssNrSettingCount] = {0, 1, 0, 0, 1, 2, 1, 1, 2, 3, 2, 0, 1, 0, 0};
// Bands of the band statistics and where their minimum histories lie in F.
constexpr int kBandLo[3] = {4, 16, 128};
// Inclusive upper bins. At 31.25 Hz per bin the bands are 125 to 594 Hz, 500 to 3969 Hz and 4000
// to 8000 Hz; the first two share bins 16 to 19.
constexpr int kBandHi[3] = {19, 127, 256};
// Rows start 80 floats apart while a history holds at most 30 entries, so the last one ends at 190
// at most, inside the 257 bins.
constexpr int kBandRow[3] = {0, 80, 160};

inline ULONG Tag(char last) { return QvdTag('N', 'A', '0', last); }

// Mean and sum of bins lo..hi inclusive, in the vector members' order.
inline float Mean(const float* p, int lo, int hi) {
  float m = 0.0f;
  ARM_qvdMean_32f(p + lo, hi - lo + 1, &m, ippAlgHintNone);
  return m;
}
inline float Sum(const float* p, int lo, int hi) {
  float s = 0.0f;
  ARM_qvdSum_32f(p + lo, hi - lo + 1, &s, ippAlgHintNone);
  return s;
}
inline float Maxf(float a, float b) { return qvd::MaxNum(a, b); }
inline float Minf(float a, float b) { return qvd::MinNum(a, b); }
}  // namespace

// The first value written is already one step away from x0. The sequence settles at c / (1 - a):
// with a = 0.96875 and c = W / 32 it approaches W, so from x0 = 4 and W = 1 it starts with
// 3.90625.
void sequenceMulAdd1(float* p, float x0, float a, float c, int n) {
  float x = x0;
  for (int i = 0; i < n; ++i) {
    x = c + a * x;
    p[i] = x;
  }
}

// A cross-fade from b at index 0 towards a, with a weight of i * step; (n - 1) * step should not
// exceed 1. dst may be a or b, since each element is read before it is written.
void sequenceMulAdd2(float* dst, float* a, float* b, float step, int n) {
  for (int i = 0; i < n; ++i) {
    const float s = static_cast<float>(i) * step;
    dst[i] = s * a[i] + (1.0f - s) * b[i];
  }
}

// Tracks a lower envelope over blocks. It falls by an eighth of the distance, and rises by 1/32
// only when the previous input was a local minimum. With f = 1, the inputs 3, 2, 4 raise it on the
// third call to 0.03125 * 2 + 0.96875 = 1.03125, since 2 lies below both neighbours.
void BSSNrLt::Floor::Follow(float x) {
  if (x < f) {
    f = 0.875f * f + 0.125f * x;
  } else if (h1 < x && h1 < h2) {
    f = 0.03125f * h1 + 0.96875f * f;
  }
  h2 = h1;
  h1 = x;
}

BSSNrLt::BSSNrLt() {
  // The settings are set here and not in Init, so a repeated Init keeps what SetValue changed
  // while the parameter record goes back to its defaults.
  std::memcpy(settings_, kDefaultSettings, sizeof(settings_));
  para_ = DefaultBssNrLtPara;
}

BSSNrLt::~BSSNrLt() { ReleaseInitResources(); }

// Clears every pointer after freeing it, so that it can run before a new Init, after a partly
// failed one and again in the destructor. gs_ and gp_ point into gsgpBlock_ and are therefore only
// cleared.
void BSSNrLt::ReleaseInitResources() {
  iAlignFree(er_);
  iAlignFree(gsgpBlock_);
  RTFree(gsgpTable_);
  iAlignFree(f_);
  iAlignFree(ns_);
  iAlignFree(xi_);
  iAlignFree(nr_);
  iAlignFree(gt_);
  er_ = gsgpBlock_ = f_ = ns_ = xi_ = nr_ = gt_ = nullptr;
  gsgpTable_ = nullptr;
  gs_ = gp_ = nullptr;
}

// Allocates the rows that live across blocks and puts the signal state at its starting point.
// Returns 1, or 0 with nothing kept when an allocation fails. It does not touch the work block,
// which Lock supplies.
int BSSNrLt::Init() {
  JwInit();
  ReleaseInitResources();
  para_ = DefaultBssNrLtPara;
  const size_t rowBytes = sizeof(float) * kSlot;
  er_ = static_cast<float*>(iAlignCallocTag(rowBytes, Tag('1')));
  gsgpTable_ = static_cast<float**>(RTCallocWithTag(2, sizeof(float*), NonPagedPool, Tag('2')));
  gsgpBlock_ = static_cast<float*>(iAlignCallocTag(2064, Tag('2')));
  f_ = static_cast<float*>(iAlignCallocTag(rowBytes, Tag('3')));
  ns_ = static_cast<float*>(iAlignCallocTag(rowBytes, Tag('4')));
  xi_ = static_cast<float*>(iAlignCallocTag(rowBytes, Tag('5')));
  nr_ = static_cast<float*>(iAlignCallocTag(rowBytes, Tag('6')));
  gt_ = static_cast<float*>(iAlignCallocTag(rowBytes, Tag('7')));
  if (!er_ || !gsgpTable_ || !gsgpBlock_ || !f_ || !ns_ || !xi_ || !nr_ || !gt_) {
    ReleaseInitResources();
    return 0;
  }
  gsgpTable_[0] = gsgpBlock_;
  // Two rows of 258 floats, one more than the bins need, make up the 2064 bytes allocated above.
  gsgpTable_[1] = gsgpBlock_ + 258;
  gs_ = gsgpTable_[0];
  gp_ = gsgpTable_[1];
  ARM_qvdSet_32f(1.0f, er_, kN);
  RefillF();
  ARM_qvdSet_32f(kTiny, ns_, kN);
  ARM_qvdSet_32f(0.25f, xi_, kN);
  ARM_qvdSet_32f(1.0f, nr_, kN);
  ARM_qvdSet_32f(0.1f, gt_, kN);
  // Counts the warm-up blocks. The trackers compare it with 29 or 30 and adapt differently until
  // it gets there.
  n_ = 0;
  gE_ = 1.0f;
  wc_ = 0.0f;
  gc_ = 1.0f;
  sA_ = 0;
  d_ = 50;
  gFloor_ = 0.002f;
  // A preset bias that holds until a parameter record makes ApplyRecord compute one from the
  // spacing.
  cb_ = 0.02f;
  cohL_ = cohL2_ = cohM_ = 0.0f;
  gnes_ = 1.0f;
  T0_ = T1_ = wDom_ = 0.0f;
  j_ = 0;
  qEa_ = qEb_ = aE_ = qSa_ = qSb_ = aS_ = 0.0f;
  Q0_ = {1, 1, 1};
  Q1_ = {1, 1, 1};
  Mg_ = 0.0f;
  Rlo_ = Rhi_ = 1.0f;
  Flo_ = {1, 1, 1};
  Fhi_ = {1, 1, 1};
  Pk_ = 0.25f;
  Llo_ = Lhi_ = 1.0f;
  for (int b = 0; b < 3; ++b) bandLast_[b] = bandPrev_[b] = 0.0f;
  histLen_ = 5;
  Gmin_ = 0.03125f;
  Rns_ = 1.0f;
  Gcap_ = 0.2f;
  Sq_ = Sp_ = Lt_ = 0.0f;
  return 1;
}

// f_ serves two purposes: a floor per bin, or three histories of band minima. Switching the
// setting changes its meaning, so old content has to go. Zeros mark a history that has not filled
// yet, a state UpdateNoiseFromBands tests for.
void BSSNrLt::RefillF() {
  if (f_ != nullptr) ARM_qvdSet_32f(settings_[kBssNrBandFloor] != 0 ? 0.0f : kTiny, f_, kN);
}

// Splits the caller's work block into six rows and keeps pointers to it, so the block has to
// outlive the processing. Returns 0 without changing anything for a rate other than 16000, a
// channel count other than 2, a block that is missing or too small, or before a successful Init.
int BSSNrLt::Lock(int fs, int channels, void* workMem, int workBytes) {
  JwInit();
  if (fs != 16000 || channels != 2 || workBytes < kWorkBytes || workMem == nullptr || er_ == nullptr) return 0;
  float* w = static_cast<float*>(workMem);
  E_ = w;
  A_ = w + kSlot;
  B_ = w + 2 * kSlot;
  C_ = w + 3 * kSlot;
  P0_ = w + 4 * kSlot;
  P1_ = w + 5 * kSlot;
  locked_ = true;
  return 1;
}

// Averages (sin a / a)^2 over bins lo to hi - 1, the coherence that a diffuse field shows at this
// microphone spacing. 196.34955 is 2 pi times the bin width of 31.25 Hz, and 343000 is the speed
// of sound in mm/s, so spacing is in millimetres. For 50 mm at bin 32, a is about 0.916 and the
// term about 0.75.
float BSSNrLt::CohBiasInit(int spacing) const {
  const float* w = para_.w;
  // Hz to bins of a 512-point transform: 1000 Hz gives bin 32.
  const int lo = RoundToInt(w[kNrCohBandLowHz] / 16000.0f * 512.0f);
  const int hi = RoundToInt(w[kNrCohBandHighHz] / 16000.0f * 512.0f);
  float s = 0.0f;
  for (int k = lo; k < hi; ++k) {
    const float a = static_cast<float>(spacing) * 196.34955f / 343000.0f * static_cast<float>(k);
    const float q = sinf(a) / a;
    s += q * q;
  }
  return s / static_cast<float>(hi - lo);
}

// Tracks the minimum of the coherence by the same rule as Floor::Follow, then weighs how far that
// minimum lies above the bias. The weight therefore reacts to c only through cohM_, and one high
// value does not raise it.
float BSSNrLt::GscCohGain(float c) {
  if (cohM_ > c) {
    cohM_ = 0.875f * cohM_ + 0.125f * c;
  } else if (cohL_ < c && cohL_ < cohL2_) {
    cohM_ = 0.03125f * cohL_ + 0.96875f * cohM_;
  }
  cohL2_ = cohL_;
  cohL_ = c;
  // The argument runs from -4 when the minimum equals the bias to +4 when it exceeds it by
  // kNrCohWeightScale.
  return Smf(8.0f * (cohM_ - cb_) / para_.w[kNrCohWeightScale] - 4.0f);
}

// Takes over a record and refreshes the values derived from it. Code that writes para_ directly
// would leave the gain floor, bias and history length stale.
void BSSNrLt::ApplyRecord(const BssNrLtPara& r) {
  para_ = r;
  gFloor_ = from_db(-para_.w[kNrGainFloorDb]);
  // The bias is recomputed only here, so a new microphone spacing takes effect with the next
  // parameter record: set the spacing first.
  cb_ = CohBiasInit(d_);
  histLen_ = qvd::ClampTruncate(para_.w[kNrHistoryLength], 5.0f, 30.0f);
}

// Ids below kBssNrSettingCount carry one int; the ids above carry a float, an int, a spectrum of
// 257 floats or a whole record. Values are copied bytewise, so data needs no alignment, but it has
// to be as large as the id demands. Null data and unknown ids are ignored.
void BSSNrLt::SetValue(int id, void* data) {
  if (data == nullptr || id < 0 || id > kBssNrParaRecord) return;
  if (id < kBssNrSettingCount) {
    int v;
    std::memcpy(&v, data, sizeof(v));
    // Refused while gain mode 1 is on, so the setting keeps its earlier value.
    if (id == kBssNrGlobalFromInput && settings_[kBssNrGainMode1] != 0) return;
    settings_[id] = v;
    if (id == kBssNrBandFloor) RefillF();
    // The estimate may no longer be updated under the new setting, so it goes back to neutral
    // instead of keeping an old attenuation.
    if (id == kBssNrEchoHandling) gnes_ = 1.0f;
    // Keeps an old weight from coming back when the setting is switched on again.
    if (id == kBssNrCohWeightOn && v == 0) wc_ = 0.0f;
    if (id == kBssNrCohGainOn) gc_ = 1.0f;
    return;
  }
  switch (id) {
    case kBssNrEchoState:
      std::memcpy(&sA_, data, sizeof(sA_));
      break;
    case kBssNrEchoSpectrum:
      // The echo row lives in the work block: nothing to keep before Lock.
      if (locked_) {
        std::memcpy(E_, data, sizeof(float) * kN);
        // Valid for one block: ProcessOneBlock clears the flag, so the spectrum has to be supplied
        // anew before each block.
        eSupplied_ = true;
      }
      break;
    case kBssNrGlobalFactor:
      std::memcpy(&gE_, data, sizeof(gE_));
      break;
    case kBssNrCoherence: {
      float c;
      std::memcpy(&c, data, sizeof(c));
      wc_ = settings_[kBssNrRawCoherence] != 0 ? c : GscCohGain(c);
      break;
    }
    case kBssNrCoherenceGain:
      std::memcpy(&gc_, data, sizeof(gc_));
      break;
    case kBssNrMicSpacing: {
      int d;
      std::memcpy(&d, data, sizeof(d));
      // A spacing of zero or less has no diffuse-field coherence (0/0 in the
      // bias sum): refused, the last spacing stays.
      if (d > 0) d_ = d;
      break;
    }
    case kBssNrParaRecord: {
      BssNrLtPara r;
      std::memcpy(&r, data, sizeof(r));
      // The bias band runs over bins lo..hi-1 of the 257: a band reaching
      // past the top bin, or starting at bin 0 (0/0), is refused; an empty
      // band is accepted and gives the non-finite bias its count makes.
      const int lo = RoundToInt(r.w[kNrCohBandLowHz] / 16000.0f * 512.0f);
      const int hi = RoundToInt(r.w[kNrCohBandHighHz] / 16000.0f * 512.0f);
      if (hi > lo && (lo < 1 || hi > kN)) break;
      ApplyRecord(r);
      break;
    }
    default:
      break;
  }
}

// Returns the default record and not the one in use; other ids leave data untouched.
void BSSNrLt::GetValue(int id, void* data) {
  if (id == 0 && data != nullptr) std::memcpy(data, &DefaultBssNrLtPara, sizeof(BssNrLtPara));
}

// Works in the output buffers, and each channel may be processed in place. in[1] must not be a
// separately filled out[0], because channel 0 is copied first. The order of the stages is fixed by
// P0_: the stationary stage smooths it in place, so the spatial and near-end stages have to see it
// before that.
void BSSNrLt::ProcessOneBlock(Ipp32fc** in, Ipp32fc** out) {
  if (in == nullptr || out == nullptr) return;
  for (int c = 0; c < 2; ++c) {
    if (in[c] != out[c]) ARM_qvdCopy_32fc(in[c], out[c], kN);
  }
  if (settings_[kBssNrEnable] == 0 || !locked_) return;
  ARM_qvdPowerSpectr_32fc(out[0], P0_, kN);
  // The echo row is defined in every block: the supplied spectrum or zeros
  // (also when the two-channel stage is off, since the echo limit reads it).
  if (!eSupplied_) ARM_qvdZero_32f(E_, kN);
  if (settings_[kBssNrTwoChannel] != 0) {
    ARM_qvdPowerSpectr_32fc(out[1], P1_, kN);
    SpatialGain2ch(P0_, P1_);
    if (settings_[kBssNrGainMode1] == 0 && settings_[kBssNrEchoHandling] >= 1 && settings_[kBssNrNearEndMethod] >= 1) GlobalNes(P0_, P1_);
  }
  if (settings_[kBssNrStationary] != 0) StationaryGain1ch(P0_);
  Postfiltering(P0_, out[0]);
  // Channel 1 is overwritten only now, after its power was taken for the spatial stage.
  ARM_qvdCopy_32fc(out[0], out[1], kN);
  eSupplied_ = false;
  // Counts blocks only while the DC bin of the output is non-zero, so digital silence does not use
  // up the warm-up. The count stops at 30.
  if (n_ <= 29 && out[0][0].re != 0.0f) ++n_;
}

// Derives the spatial gain gp_ from the beam power P0 and the noise reference P1. The three
// scratch rows are reused from step to step: A holds the weighted reference, then the noise
// estimate, then the smoothed gain; B the ratio, then the presence, then echo or excess; C ends up
// with the raw gain. Steps therefore cannot be moved freely.
void BSSNrLt::SpatialGain2ch(float* P0, float* P1) {
  const float* w = para_.w;
  float* A = A_;
  float* B = B_;
  float* C = C_;
  const float W = w[kNrRefWeight];
  const bool m38 = (w[kNrLowBandTracking] == 1.0f);
  // 1. Low-band and mid-band ratio floors.
  if (m38) {
    // The divisor comes first in this call, so C is P0 / P1, beam over reference.
    ARM_qvdDiv_32f(P1, P0, C, 128);
    for (int k = 0; k < 128; ++k) C[k] = Minf(C[k], w[kNrRatioClamp]);
    Q0_.Follow(Mean(C, 0, 63));
    Q1_.Follow(Mean(C, 64, 127));
  }
  // 2. Low-band stationary gain, rising at once and decaying slowly.
  const float mg = Mean(gs_, 0, 63);
  Mg_ = Maxf(0.03125f * mg + 0.96875f * Mg_, mg);
  // 3. Noise-reference weight.
  float Wp = W;
  // Raises the weight in bins 0 to 63 when the low-band ratio floor is high but still below four
  // times the mid-band one. With Mg_ = 0.2 and Q0_.f = 30, v is 24. From bin 64 on the weight runs
  // back towards W, by 1/32 of the distance per bin, and 64 + 193 covers all 257 bins.
  if (m38 && Q1_.f < 26.0f && Q0_.f > 26.0f && Q0_.f < 4.0f * Q1_.f) {
    const float v = Maxf((1.0f - Mg_) * Q0_.f, W);
    for (int k = 0; k < 64; ++k) A[k] = v;
    sequenceMulAdd1(A + 64, v, 0.96875f, W / 32.0f, 193);
    ARM_qvdMul_32f_I(P1, A, kN);
    Wp = v;
  } else {
    ARM_qvdMulC_32f(P1, W, A, kN);
  }
  // 4. Noise ratio in bins the weighted reference covers.
  ARM_qvdDiv_32f(P1, P0, B, kN);
  for (int k = 0; k < kN; ++k) {
    // Learns the beam-to-reference ratio only where the weighted reference covers the beam, so
    // that strong speech in the beam does not enter it. A silent reference bin gives no usable
    // ratio and is skipped.
    if (P0[k] <= A[k] && P1[k] > 0.0f) {
      nr_[k] = (1.0f - w[kNrRatioUpdateRate]) * nr_[k] + w[kNrRatioUpdateRate] * B[k];
    } else if (m38) {
      nr_[k] = Minf(nr_[k], Wp);
    }
  }
  // 5. Beam-to-echo ratio.
  if (settings_[kBssNrEchoHandling] == 2) {
    ARM_qvdDiv_32f(E_, P0, C, kN);
    for (int k = 0; k < kN; ++k) {
      if (P0[k] < E_[k]) {
        const float r = C[k];
        // A smaller ratio is taken over by half at once, a larger one only at the configured rate.
        er_[k] = r < er_[k] ? 0.5f * er_[k] + 0.5f * r : (1.0f - w[kNrRatioUpdateRate]) * er_[k] + w[kNrRatioUpdateRate] * r;
      }
    }
  }
  // 6. Noise presence.
  if (settings_[kBssNrPresenceMode] == 2) {
    ARM_qvdMaxEvery_32f(ns_, P1, C, kN);
    ARM_qvdDiv_32f(C, P0, C, kN);
    for (int k = 0; k < kN; ++k) C[k] = Minf(C[k], w[kNrRatioClamp]);
    const float mlo = Mean(C, 0, 127), mhi = Mean(C, 128, 256);
    Rlo_ = 0.03125f * mlo + 0.96875f * Rlo_;
    Rhi_ = 0.03125f * mhi + 0.96875f * Rhi_;
    Flo_.Follow(Rlo_);
    Fhi_.Follow(Rhi_);
    // A band mean of 1 or more is replaced by its smoothed value before it is set against its
    // floor, which damps single strong blocks.
    const float ulo = (mlo >= 1.0f ? Rlo_ : mlo) / Flo_.f;
    const float uhi = (mhi >= 1.0f ? Rhi_ : mhi) / Fhi_.f;
    const float glo = 1.0f - Smf((8.0f / w[kNrPresenceScale]) * (ulo - w[kNrPresenceOffset]) - 4.0f);
    const float ghi = 1.0f - Smf((8.0f / w[kNrPresenceScale]) * (uhi - w[kNrPresenceOffset]) - 4.0f);
    for (int k = 0; k < 128; ++k) B[k] = glo;
    // Blends from the low-band to the high-band presence over the upper bins, so that no step
    // appears at bin 128.
    sequenceMulAdd1(B + 128, glo, 0.96875f, ghi / 32.0f, 129);
  } else {
    ARM_qvdSet_32f(1.0f, B, kN);
  }
  // 7. Spatial noise estimate.
  for (int k = 0; k < kN; ++k) A[k] = nr_[k] * P1[k] * w[kNrSpatialNoiseScale];
  if (settings_[kBssNrRawCoherence] == 0) ARM_qvdMulC_32f_I(w[kNrNoiseBoost], B, kN);
  ARM_qvdMul_32f_I(B, A, kN);
  if (settings_[kBssNrEchoHandling] == 1) {
    ARM_qvdMulC_32f(E_, w[kNrEchoScale], B, kN);
    for (int k = 129; k < kN; ++k) {
      // In the upper bins a beam more than ten times the noise estimate counts as speech, and the
      // echo estimate there is cut to 1%.
      if (P0[k] > 10.0f * A[k]) B[k] = 0.01f * B[k];
    }
    // Takes the larger of noise and echo instead of their sum.
    ARM_qvdMaxEvery_32f_I(B, A, kN);
  } else if (settings_[kBssNrEchoHandling] == 2) {
    for (int k = 0; k < kN; ++k) B[k] = w[kNrEchoScale] * er_[k] * E_[k];
    ARM_qvdMaxEvery_32f_I(B, A, kN);
  }
  // 8. Raw gain.
  ARM_qvdDiv_32f(P0, A, C, kN);
  // Together with the division above this is 1 - noise / beam: a beam of 4 over noise of 1 gives
  // 0.75. Bins where noise exceeds the beam go negative and are lifted to 0.002.
  ARM_qvdSubCRev_32f_I(1.0f, C, kN);
  ARM_qvdThreshold_LTGT_32f_I(C, kN, 0.002f, 1.0f);
  // 9. Smoothing along frequency from the top.
  const float r25 = w[kNrFreqSmoothRate], q25 = 1.0f - w[kNrFreqSmoothRate];
  A[256] = r25 * C[256];
  for (int k = 255; k >= 0; --k) A[k] = r25 * C[k] + q25 * A[k + 1];
  if (settings_[kBssNrPresenceMode] != 0) {
    // 10.1 Gain floor tracker.
    for (int k = 256; k >= 0; --k) {
      if (0.0f < A[k] && A[k] < gt_[k]) {
        // The floor follows a smaller gain at the fall rate. Otherwise it rises towards the gain,
        // by no more than the rise limit times its old value per block.
        gt_[k] = w[kNrTrackerFallRate] * A[k] + (1.0f - w[kNrTrackerFallRate]) * gt_[k];
      } else {
        gt_[k] = w[kNrTrackerRiseRate] * Minf(w[kNrTrackerRiseLimit] * gt_[k], A[k]) + (1.0f - w[kNrTrackerRiseRate]) * gt_[k];
      }
    }
    for (int k = 0; k < 64; ++k) gt_[k] = Maxf(gt_[k], w[kNrFloorTrackerMin]);
    // 10.2 Excess over the floor, accumulated from the top.
    for (int k = 0; k < kN; ++k) B[k] = w[kNrExcessWeight] * Maxf(A[k] - gt_[k], 0.0f);
    for (int k = 255; k >= 0; --k) B[k] = B[k] + (1.0f - w[kNrExcessWeight]) * B[k + 1];
    // 10.3 Raw-gain restore.
    const int kLow = settings_[kBssNrGainMode1] != 0 ? 0 : 5;
    for (int k = 256; k >= kLow; --k) {
      // Where enough excess has accumulated, or the smoothed gain is already high, the raw gain
      // wins if it is larger, so that the smoothing does not blunt speech.
      if (B[k] > w[kNrExcessThreshold] || A[k] > w[kNrRawGainLevel]) A[k] = Maxf(A[k], C[k]);
    }
  }
  // 11. Top bins smoothed upward.
  for (int k = 221; k < kN; ++k) A[k] = r25 * C[k] + q25 * A[k - 1];
  if (settings_[kBssNrPresenceMode] != 0) {
    for (int k = 221; k < kN; ++k) {
      if (A[k] > w[kNrRawGainLevel]) A[k] = Maxf(A[k], C[k]);
    }
  }
  // 13. Time smoothing.
  for (int k = 0; k < kN; ++k) gp_[k] = (1.0f - w[kNrTimeSmoothRate]) * gp_[k] + w[kNrTimeSmoothRate] * A[k];
}

// Estimates in gnes_ how strongly near-end speech dominates the echo. T0_, T1_ and aE_ are also
// used by EchoLimitMode1 with another meaning; the two never run in the same block, because this
// one needs gain mode 1 off and the other needs it on.
void BSSNrLt::GlobalNes(float* P0, float* P1) {
  const float* w = para_.w;
  float* C = C_;
  const int method = settings_[kBssNrNearEndMethod];
  if (method == 2 || method == 3) {
    ARM_qvdMaxEvery_32f(E_, ns_, C, kN);
    // Beam power over the larger of echo and noise; a mean near 1 says that the beam holds little
    // else.
    ARM_qvdDiv_32f(C, P0, C, kN);
    for (int k = 0; k < kN; ++k) C[k] = Minf(C[k], w[kNrEchoRatioClamp]);
    const float m0 = Mean(C, 0, 15), m1 = Mean(C, 128, 191);
    // Centres the argument between ratio 1 and kNrTwoBandRange: it is minus half the slope at
    // ratio 1 and plus half the slope at the range.
    const float s = w[kNrNearEndSlope] / (w[kNrTwoBandRange] - 1.0f), o = (w[kNrTwoBandRange] + 1.0f) / 2.0f;
    const float p0 = Smf(s * (m0 - o));
    float a0;
    if (m0 > T0_) {
      // The surer the near end, the more weight the fast rate gets, so clear speech opens the gain
      // quickly.
      a0 = p0 * w[kNrNearRiseWeight] + (1.0f - p0) * w[kNrNearSlowRateLow];
    } else if (m0 < 1.0f && method == 3) {
      // Method 3 drops to the current ratio at once when it falls below 1; method 2 decays slowly.
      a0 = 1.0f;
    } else {
      a0 = w[kNrNearSlowRateLow];
    }
    T0_ = (1.0f - a0) * T0_ + a0 * m0;
    const float p1 = Smf(s * (m1 - o));
    float a1;
    if (m1 > T1_) {
      a1 = p1 * w[kNrNearRiseWeight] + (1.0f - p1) * w[kNrNearSlowRateHigh];
    } else if (m1 < 1.0f && method == 3) {
      a1 = 1.0f;
    } else {
      a1 = w[kNrNearSlowRateHigh];
    }
    T1_ = (1.0f - a1) * T1_ + a1 * m1;
    gnes_ = Smf(s * (T0_ - o));
    const float g1 = Smf(s * (T1_ - o));
    const float u = Mean(P0, 128, 143), v = Mean(P1, 128, 143), z = Mean(P0, 0, 127);
    // Moves towards 1 while the beam clearly dominates around bins 128 to 143 (0.5, then 0.75 from
    // a start at 0) and fades by an eighth per block otherwise. It decides how far the upper band
    // may raise the estimate.
    wDom_ = (u > 70.0f * v || (u > v && u > z)) ? 0.5f + 0.5f * wDom_ : 0.875f * wDom_;
    gnes_ = wDom_ * Maxf(gnes_, g1) + (1.0f - wDom_) * gnes_;
    if (w[kNrHighFloorStepOn] != 0.0f) {
      ARM_qvdMul_32f(er_, E_, C, kN);
      const float me = Mean(C, 128, 191), ms = Mean(P0, 128, 191);
      if (n_ < 30) {
        ++j_;
        qEa_ = qEb_ = aE_ = me;
        qSa_ = qSb_ = aS_ = ms;
      } else {
        if (j_ == 250) {
          j_ = 0;
          // The older minimum takes over the newer one, which restarts from this block; without
          // that step a minimum could only fall.
          qEa_ = qEb_;
          qEb_ = me;
          qSa_ = qSb_;
          qSb_ = ms;
        } else {
          ++j_;
          qEa_ = Minf(qEa_, me);
          qEb_ = Minf(qEb_, me);
          qSa_ = Minf(qSa_, ms);
          qSb_ = Minf(qSb_, ms);
        }
        // Only blocks below three times the tracked minimum enter the averages, which keeps active
        // echo and speech out of the background level.
        if (me < 3.0f * qEa_) aE_ = 0.96875f * aE_ + 0.03125f * me;
        if (ms < 3.0f * qSa_) aS_ = 0.96875f * aS_ + 0.03125f * ms;
      }
      const float f = aE_ > 0.0f ? Smf((aS_ / aE_ - 150.0f) * 0.0267f) : 1.0f;
      // With f near 0 the estimate becomes 1, meaning no attenuation; with f near 1 it stays as
      // computed.
      gnes_ = (1.0f - f) + f * gnes_;
    }
  } else if (method == 1) {
    ARM_qvdDiv_32f(E_, P0, C, 16);
    for (int k = 0; k < 16; ++k) C[k] = Minf(C[k], w[kNrEchoRatioClamp]);
    const float m0 = Mean(C, 0, 15);
    const float a = m0 >= T0_ ? w[kNrNearSlowRateLow] : w[kNrNearRiseWeight];
    T0_ = (1.0f - a) * T0_ + a * m0;
    gnes_ = Smf(T0_ * w[kNrSingleBandScale] - w[kNrNearEndSlope]);
  }
  const float sE = Sum(E_, 0, 256), sN = Sum(ns_, 0, 256);
  // Without any echo power there is nothing to attenuate.
  if (sE == 0.0f) {
    gnes_ = 1.0f;
  } else if (w[kNrTotalTestOn] != 0.0f && sN >= w[kNrNoiseToEchoRatio] * sE) {
    gnes_ = 1.0f;
  }
}

// Frequency smoothing of the beam power, running down from the top bin.
void BSSNrLt::SmoothFromTop(float* P0) {
  float y = 0.0f;
  for (int k = 255; k >= 0; --k) {
    y = 0.5f * (P0[k] + y);
    P0[k] = y;
  }
  P0[256] = 0.5f * P0[255];
}

// The per-bin floor spectrum F (floor method 0): a floor that falls at once to
// the spectrum and rises only at its local minima, then F follows it slowly,
// or the spectrum itself while speech is unlikely or the block counter is
// young.
void BSSNrLt::TrackFloorSpectrum(const float* P0) {
  const float* w = para_.w;
  float* A = A_;
  float* F = f_;
  const float r10 = w[kNrFloorFallRate], r11 = w[kNrFloorRiseRate];
  float y = Maxf(P0[256], kTiny);
  A[256] = y;
  for (int k = 255; k >= 1; --k) {
    const float x = P0[k];
    // The comparison runs along frequency, not time: y arrives from the bin above. A smaller value
    // pulls it down at the fall rate, and only a bin below both of its neighbours may raise it.
    if (x < y) {
      y = (1.0f - r10) * y + r10 * x;
    } else if (x < P0[k - 1] && x < P0[k + 1]) {
      y = r11 * Minf(w[kNrSpeechMargin] * y, x) + (1.0f - r11) * y;
    }
    y = Maxf(y, kTiny);
    A[k] = y;
  }
  // Bin 0 has no lower neighbour, so a local minimum is judged against bin 1 alone.
  const float x0 = P0[0];
  if (x0 < y) {
    A[0] = Maxf((1.0f - r10) * y + r10 * x0, kTiny);
  } else if (x0 < P0[1]) {
    A[0] = r11 * Minf(Maxf(w[kNrSpeechMargin] * y, kTiny), x0) + (1.0f - r11) * y;
  } else {
    A[0] = y;
  }
  // gs_ still holds the gain of the previous block here; the new one is computed at the end of
  // StationaryGain1ch.
  const float g4 = Mean(gs_, 4, 256);
  const float r = w[kNrFloorSpectrumRate];
  for (int k = 0; k < kN; ++k) {
    const float a = A[k], x = P0[k];
    if (x > w[kNrSpeechMargin] * a && a > F[k] && g4 < 0.5f) {
      F[k] = (1.0f - r) * F[k] + r * x;
    } else if (n_ <= 29) {
      F[k] = (1.0f - r) * F[k] + r * x;
    } else if (a < F[k]) {
      F[k] = (1.0f - r) * F[k] + r * a;
    } else {
      // The rise per block is limited: the target is at most kNrSpeechMargin times the old floor.
      F[k] = (1.0f - r) * F[k] + r * Maxf(Minf(w[kNrSpeechMargin] * F[k], a), kTiny);
    }
  }
}

// The a-posteriori SNR (B = noise over beam power, inverted later) and the
// beam power pulled towards the noise estimate where noise is likely (C).
void BSSNrLt::NoiseWeightedSignal(const float* P0) {
  float* B = B_;
  float* C = C_;
  float* Ns = ns_;
  // The divisor comes first, so B is P0 / Ns, beam over noise, which APrioriSnr later lowers by 1.
  // It is taken against the noise of the previous block, before the update functions change Ns.
  ARM_qvdDiv_32f(Ns, P0, B, kN);
  for (int k = 0; k < kN; ++k) {
    // The higher the SNR, the more C is held to 1.2 times the noise. With Ns = 1 and P0 = 10, C
    // approaches 1.2 as p nears 1, so speech hardly lifts the noise estimate that is updated from
    // C.
    const float c = Minf(P0[k], 1.2f * Ns[k]);
    const float p = B[k] > 0.0f ? Smf(B[k] - 1.0f) : 0.0f;
    C[k] = p * c + (1.0f - p) * P0[k];
  }
}

// Noise spectrum from the band statistics (floor method 1): three bands' means
// and their minimum histories decide whether the beam is stationary noise, in
// which case the noise estimate is raised to it.
void BSSNrLt::UpdateNoiseFromBands(const float* P0) {
  const float* w = para_.w;
  float* C = C_;
  float* F = f_;
  float* Ns = ns_;
  float S[3], N[3];
  for (int b = 0; b < 3; ++b) {
    S[b] = Mean(P0, kBandLo[b], kBandHi[b]);
    N[b] = Mean(Ns, kBandLo[b], kBandHi[b]);
  }
  const float r8 = w[kNrNoiseUpdateRate], r10 = w[kNrFloorFallRate];
  // After the warm-up, an estimate well above the beam in the two lower bands may fall at the
  // floor's rate, so that it comes down when the noise has gone.
  if (n_ >= 30 && N[0] > w[kNrNoiseOverestimate] * S[0] && N[1] > w[kNrNoiseOverestimate] * S[1]) {
    for (int k = 0; k < kN; ++k) {
      Ns[k] = C[k] < Ns[k] ? r10 * C[k] + (1.0f - r10) * Ns[k] : r8 * C[k] + (1.0f - r8) * Ns[k];
    }
  } else {
    for (int k = 0; k < kN; ++k) Ns[k] = (1.0f - r8) * Ns[k] + r8 * C[k];
  }
  float pmax = 0.0f;
  int kp = 0;
  ARM_qvdMaxIndx_32f(P0 + 4, kN - 4, &pmax, &kp);
  // The search started at bin 4, so its index is shifted back to a real bin.
  kp += 4;
  const int H = histLen_;
  float mn[3], mx[3];
  for (int b = 0; b < 3; ++b) {
    float* h = F + kBandRow[b];
    // The previous block is a minimum if it lies below both the block before it and the current
    // one. Only then does it enter the history, newest first.
    if (bandLast_[b] < bandPrev_[b] && bandLast_[b] < S[b]) {
      for (int i = H - 1; i > 0; --i) h[i] = h[i - 1];
      h[0] = bandLast_[b];
    }
    ARM_qvdMin_32f(h, H, &mn[b]);
    ARM_qvdMax_32f(h, H, &mx[b]);
  }
  const float SL = S[0], SM = S[1], SH = S[2], NL = N[0], NM = N[1], NH = N[2];
  const float mnL = mn[0], mnM = mn[1], mnH = mn[2], mxL = mx[0], mxM = mx[1], mxH = mx[2];
  // Noise counts as stationary when the recorded minima lie well above the estimate, each band's
  // minima stay close together, and the current means sit just above them. The factors are tuned
  // limits on power ratios.
  const bool stationary = mnH > 4.3f * NH && mnM > 20.0f * NM && mnL < SL && SL < 10.0f * mnL && SH > mnH &&
                          SM > mnM && mxL < 11.6f * mnL && mxH < 15.3f * mnH && mxM < 13.2f * mnM &&
                          mnL / NL < 16.8f * (mnH / NH) && bandLast_[2] < bandPrev_[2] &&
                          (SL < 14.4f * NL || (mnM > 127.0f * NM && mnH > 31.8f * NH));
  const bool lowPeak = kp == 4 && SL > w[kNrLowPeakRatio] * SH && SL > w[kNrLowPeakRatio] * NL;
  if (n_ <= 29) {
    // During warm-up the estimate is also drawn towards the beam itself, so it starts from the
    // signal at hand.
    for (int k = 0; k < kN; ++k) Ns[k] = (1.0f - r8) * Ns[k] + r8 * P0[k];
  } else if (stationary || lowPeak || (mnL == 0.0f && mnM == 0.0f && mnH == 0.0f)) {
    for (int k = 0; k < kN; ++k) Ns[k] = Maxf(Maxf(Ns[k], P0[k]), SH);
  }
  for (int b = 0; b < 3; ++b) {
    // Shifted only after the histories were updated, since the minimum test needs the two previous
    // blocks unchanged.
    bandPrev_[b] = bandLast_[b];
    bandLast_[b] = S[b];
  }
}

// Noise spectrum from the floor spectrum (floor method 0).
void BSSNrLt::UpdateNoiseFromFloor(const float* P0) {
  const float* w = para_.w;
  float* A = A_;
  float* C = C_;
  float* F = f_;
  float* Ns = ns_;
  const float r8 = w[kNrNoiseUpdateRate];
  for (int k = 0; k < kN; ++k) {
    Ns[k] = (1.0f - r8) * Ns[k] + r8 * C[k];
    // A floor above the estimate pulls it up in a second step; a lower floor has no effect.
    if (F[k] > Ns[k]) Ns[k] = (1.0f - r8) * Ns[k] + r8 * F[k];
    Ns[k] = Maxf(Ns[k], kTiny);
  }
  const float s1 = Sum(P0, 4, 19), s2 = Sum(P0, 128, 256);
  const float t1 = Sum(F, 4, 19), t2 = Sum(F, 128, 256);
  // When the beam stands 80000 times above the floor in both bands, slow tracking would take too
  // long, so the estimate jumps to the frequency floor. A_ has to hold what TrackFloorSpectrum
  // wrote, so nothing between the two may use that row.
  if (s1 > 80000.0f * t1 && s2 > 80000.0f * t2) ARM_qvdMaxEvery_32f_I(A, Ns, kN);
}

// The a-priori SNR: clamped, smoothed across frequency from the top and in time (Xi).
void BSSNrLt::APrioriSnr() {
  const float* w = para_.w;
  float* B = B_;
  // B is beam over noise, so subtracting 1 leaves signal over noise: 5 becomes 4.
  ARM_qvdSubC_32f_I(1.0f, B, kN);
  ARM_qvdThreshold_LTGT_32f_I(B, kN, w[kNrSnrMin], w[kNrSnrMax]);
  const float r42 = w[kNrSnrSmoothRate], q42 = 1.0f - w[kNrSnrSmoothRate];
  B[256] = r42 * B[256] + q42 * w[kNrSnrMin];
  for (int k = 255; k >= 5; --k) B[k] = r42 * B[k] + q42 * B[k + 1];
  // The measured SNR of bins 0 to 4 is not used; they decay from bin 5 towards the minimum.
  for (int k = 4; k >= 0; --k) B[k] = r42 * w[kNrSnrMin] + q42 * B[k + 1];
  for (int k = 0; k < kN; ++k) xi_[k] = (1.0f - w[kNrTimeSmoothRate]) * xi_[k] + w[kNrTimeSmoothRate] * B[k];
}

// The band-presence weighting of the SNR by the coherence weight (into B).
void BSSNrLt::BandPresenceWeight() {
  const float* w = para_.w;
  float* B = B_;
  if (w[kNrBandPresenceOn] != 0.0f && settings_[kBssNrCohWeightOn] != 0) {
    const float blo = Mean(B, 4, 19), bhi = Mean(B, 192, 256);
    // Moves by an eighth when the mean rises or falls below 1 and by 1/32 otherwise, so speech
    // presence builds up quickly and fades slowly while the SNR stays above 1.
    Llo_ = (blo < 1.0f || blo > Llo_) ? 0.875f * Llo_ + 0.125f * blo : 0.96875f * Llo_ + 0.03125f * blo;
    Lhi_ = (bhi < 1.0f || bhi > Lhi_) ? 0.875f * Lhi_ + 0.125f * bhi : 0.96875f * Lhi_ + 0.03125f * bhi;
    const float t = Maxf(8.0f * (Llo_ - 1.0f) / w[kNrLowBandDivisor] - 4.0f, 8.0f * (Lhi_ - 1.0f) / w[kNrHighBandDivisor] - 4.0f);
    // The SNR is reduced only in proportion to the coherence weight: wc_ = 0 gives g = 1.
    const float g = (1.0f - wc_) + wc_ * Smf(t);
    ARM_qvdMulC_32f(xi_, g, B, kN);
  } else {
    ARM_qvdCopy_32f(xi_, B, kN);
  }
}

// The over-subtraction curve per bin (into A), relaxed towards 1 while the
// SNR peak is high.
void BSSNrLt::OverSubtractionCurve() {
  const float* w = para_.w;
  float* A = A_;
  float rho = 0.0f;
  if (w[kNrPeakRelaxOn] != 0.0f) {
    float xm = 0.0f;
    ARM_qvdMax_32f(xi_ + 16, 112, &xm);
    // The peak over bins 16 to 127 is taken over at once when it rises and decays at the fall
    // rate.
    Pk_ = xm > Pk_ ? xm : (1.0f - w[kNrPeakFallRate]) * Pk_ + w[kNrPeakFallRate] * xm;
    if (Pk_ <= w[kNrRelaxStart]) {
      rho = 0.0f;
    } else if (Pk_ >= w[kNrRelaxFull]) {
      rho = 1.0f;
    } else {
      rho = w[kNrRelaxSlope] * (Pk_ + w[kNrRelaxStart] - w[kNrRelaxFull]);
    }
  }
  // The curve climbs from 1 towards the over-subtraction factor in bins 0 to 4, runs back towards
  // 1 in bins 5 to 63 and is flat from bin 64. With rate 0.5 and factor 3 it starts 2, 2.5.
  sequenceMulAdd1(A, 1.0f, 1.0f - w[kNrLowOverSubRate], w[kNrLowOverSubRate] * w[kNrOverSubtraction], 5);
  sequenceMulAdd1(A + 5, A[4], 1.0f - w[kNrFreqSmoothRate], w[kNrFreqSmoothRate], 59);
  for (int k = 64; k < kN; ++k) A[k] = w[kNrOverSubtraction];
  if (w[kNrPeakRelaxOn] != 0.0f) {
    for (int k = 5; k < kN; ++k) A[k] = rho + (1.0f - rho) * A[k];
  }
}

// Runs the single-channel chain and leaves its gain in gs_. P0 is smoothed in place, and each step
// hands its result on through A_, B_ or C_, so the calls have to stay in this order.
void BSSNrLt::StationaryGain1ch(float* P0) {
  const float* w = para_.w;
  const bool bands = settings_[kBssNrBandFloor] != 0;
  SmoothFromTop(P0);
  if (!bands) TrackFloorSpectrum(P0);
  NoiseWeightedSignal(P0);
  if (bands) {
    UpdateNoiseFromBands(P0);
  } else {
    UpdateNoiseFromFloor(P0);
  }
  APrioriSnr();
  BandPresenceWeight();
  OverSubtractionCurve();
  // The stationary gain: the sigmoid of the SNR over the curve.
  float* A = A_;
  float* B = B_;
  ARM_qvdDiv_32f(A, B, B, kN);
  for (int k = 0; k < kN; ++k) gs_[k] = Smf(B[k] - w[kNrStationaryOffset]);
}

// Gain mode 1's shaping of the stationary gain into G: plain, mean-weighted,
// or band-shaped (squared at the bottom, capped towards Gcap at the top).
void BSSNrLt::ShapeStationaryMode1(float shape) {
  float* G = C_;
  const float* Gs = gs_;
  if (shape == 0.0f) {
    ARM_qvdCopy_32f(Gs, G, kN);
  } else if (shape == 1.0f) {
    const float mu = Mean(Gs, 4, 256);
    // Gains are lifted towards 1 when the mean is low: mu = 0.5 turns 0.2 into 0.6.
    for (int k = 0; k < kN; ++k) G[k] = mu * Gs[k] + 1.0f - mu;
  } else if (shape == 2.0f) {
    const float mu2 = Mean(Gs, 4, 127);
    const float q = mu2 * mu2;
    // Follows the squared mean gain quickly upward and slowly downward, so Sq_ - q is positive
    // just after the gain drops, and that raises the cap.
    Sq_ = q > Sp_ ? 0.5f * q + 0.5f * Sq_ : 0.03125f * q + 0.96875f * Sq_;
    Gcap_ = 0.125f * Maxf(Sq_ - q, 0.0f) + 0.875f * Gcap_;
    Sp_ = q;
    for (int k = 0; k < 64; ++k) {
      const float t = static_cast<float>(k) / 64.0f;
      // Fades from the squared to the plain gain over 64 bins: a gain of 0.5 at bin 32 becomes 0.5
      // * 0.25 + 0.5 * 0.5 = 0.375.
      G[k] = (1.0f - t) * (Gs[k] * Gs[k]) + t * Gs[k];
    }
    for (int k = 64; k < 128; ++k) G[k] = Gs[k];
    for (int k = 128; k < kN; ++k) G[k] = (1.0f - Gcap_) * Gs[k] + Gcap_;
    for (int k = 128; k < 144; ++k) {
      const float t = static_cast<float>(k - 128) / 16.0f;
      // Fades the lifted range in over 16 bins, so that the gain has no step at bin 128.
      G[k] = t * G[k] + (1.0f - t) * Gs[k];
    }
  }
}

// Gain mode 1's echo limit: in bins 0 to 95, where the gain is between the cap
// and the echo-limit level and echo was supplied, the gain is held to a level
// that follows the echo-to-noise average.
void BSSNrLt::EchoLimitMode1(const float* P0) {
  const float* w = para_.w;
  float* G = C_;
  const float* Gp = gp_;
  const float mE = Mean(E_, 4, 31), mN = Mean(ns_, 4, 31), mP = Mean(P0, 4, 31);
  const float r = mN > 0.0f ? mE / mN : 1.0f;
  if (r < aE_) aE_ = 0.96875f * aE_ + 0.03125f * r;
  // The previous ratio was a local minimum and the beam lies below the noise, so the average may
  // follow that ratio, upward too.
  if (T0_ < r && T0_ < T1_ && mP < mN) aE_ = 0.96875f * aE_ + 0.03125f * T0_;
  T1_ = T0_;
  T0_ = r;
  const float e = Smf(8.0f * (aE_ - 0.5f) - 4.0f);
  const float mg = Mean(Gp, 4, 31);
  float L = e + (1.0f - e) * (mg * mg);
  for (int k = 0; k < 96; ++k) {
    // From bin 64 the limit drifts towards 1, which lets it run out before bin 96.
    if (k >= 64) L = w[kNrFreqSmoothRate] + (1.0f - w[kNrFreqSmoothRate]) * L;
    if (Gcap_ < G[k] && G[k] < w[kNrEchoLimitLevel] && E_[k] > 0.0f) G[k] = Minf(G[k], L);
  }
}

// Gain mode 0's shaping of the stationary gain into G; returns the mean of the
// stationary gain the global factor then compares with (bins 4 to 127 unless
// the mean-weighted shaping took another).
float BSSNrLt::ShapeStationaryMode0(const float* P0, float shape) {
  const float* w = para_.w;
  float* G = C_;
  const float* Gs = gs_;
  float mu = Mean(Gs, 4, 127);
  if (shape == 0.0f) {
    ARM_qvdCopy_32f(Gs, G, kN);
  } else if (shape == 1.0f) {
    mu = Mean(Gs, 4, 256);
    const float mu2 = mu * mu;
    for (int k = 0; k < kN; ++k) G[k] = Gs[k] < 0.9f ? mu2 * Gs[k] : Gs[k];
  } else if (shape == 2.0f) {
    const float q = mu * mu;
    float* pn = A_;
    float* ps = B_;
    for (int k = 4; k < kN; ++k) {
      // Splits the beam power at a gain of 0.9 into noise and speech parts. A_ and B_ are free
      // again at this point, since gs_ is finished.
      pn[k] = Gs[k] <= 0.9f ? P0[k] : 0.0f;
      ps[k] = Gs[k] <= 0.9f ? 0.0f : P0[k];
    }
    const float Sn = Sum(pn, 4, 256), Ss = Sum(ps, 4, 256);
    // Comparing before dividing also covers Ss = 0, where the limit is taken instead of a
    // quotient.
    const float ratio = Sn < w[kNrSnrMax] * Ss ? Sn / Ss : w[kNrSnrMax];
    if (ratio > 0.0f) Rns_ = 0.875f * Rns_ + 0.125f * ratio;
    const float p = Smf(0.8f * Rns_ - 4.0f);
    const float Tg = w[kNrCapFloor] * (1.0f - p) + p * p;
    if (q > Sp_) {
      Sq_ = 0.5f * q + 0.5f * Sq_;
      Lt_ = 0.75f * Lt_ + 0.25f * Tg;
    } else {
      Sq_ = 0.03125f * q + 0.96875f * Sq_;
      Lt_ = 0.9375f * Lt_ + 0.0625f * Tg;
    }
    Sp_ = q;
    const float dd = Maxf(Sq_ - q, w[kNrCapFloor]);
    const float v = settings_[kBssNrBandFloor] != 0 ? dd : Maxf(dd, Lt_);
    Gcap_ = 0.125f * v + 0.875f * Gcap_;
    float gsMin = 0.0f;
    ARM_qvdMin_32f(Gs, kN, &gsMin);
    // The cap never exceeds the smallest gain, so the Minf calls below set bins under 0.9 to the
    // cap.
    Gcap_ = Minf(Gcap_, gsMin);
    for (int k = 0; k < 64; ++k) {
      const float t = static_cast<float>(k) / 64.0f;
      const float h = Gs[k] < 0.9f ? Minf(Gs[k], Gcap_) : Gs[k];
      G[k] = (1.0f - t) * (Gs[k] * Gs[k]) + t * h;
    }
    for (int k = 64; k < kN; ++k) G[k] = Gs[k] < 0.9f ? Minf(Gs[k], Gcap_) : Gs[k];
  }
  return mu;
}

// Gain mode 0's global factor on the spatially weighted gain: from the input
// factor, the near-end estimate and the canceller's state, by the rule of the
// settings, applied above the cap or with a tracked lower limit.
void BSSNrLt::GlobalFactorMode0(float mu) {
  float* G = C_;
  const float mG = Mean(G, 4, 256);
  const float base = settings_[kBssNrGlobalFromInput] != 0 ? gE_ : 1.0f;
  float phi = base;
  if (settings_[kBssNrEchoHandling] >= 1 && settings_[kBssNrNearEndMethod] >= 1) {
    switch (settings_[kBssNrGlobalRule]) {
      case 0:
        phi = gnes_ * base;
        break;
      case 1:
        // State 1 from the canceller mutes the block down to the lower limits; rule 2 does so only
        // if the near-end estimate is below 1 as well.
        phi = sA_ == 1 ? 0.0f : base;
        break;
      case 2:
        phi = (sA_ == 1 && gnes_ < 1.0f) ? 0.0f : gnes_ * base;
        break;
      default:
        phi = base;
        break;
    }
  }
  if (settings_[kBssNrCapOnly] == 1) {
    for (int k = 0; k < kN; ++k) {
      // Bins already at or below the cap are left alone, so the residual noise is not attenuated
      // twice.
      if (G[k] > Gcap_) G[k] = phi * G[k];
    }
  } else {
    // The lower limit learns only from blocks in which both mean gains are low, so speech does not
    // raise it. It then bounds the factor: with phi = 0 and Gmin_ = 0.03125 the gains are scaled
    // by 0.03125.
    if (mu < 0.5f && mG < 0.5f) {
      const float x = Minf(mG, phi);
      Gmin_ = x < Gmin_ ? 0.125f * x + 0.875f * Gmin_ : 0.03125f * x + 0.96875f * Gmin_;
    }
    ARM_qvdMulC_32f_I(Maxf(phi, Gmin_), G, kN);
  }

}

void BSSNrLt::Postfiltering(float* P0, Ipp32fc* Y) {
  const float* w = para_.w;
  float* G = C_;
  const float* Gs = gs_;
  const float* Gp = gp_;
  // Starting from ones makes a stage that is switched off neutral.
  ARM_qvdSet_32f(1.0f, G, kN);
  const bool stat = settings_[kBssNrStationary] != 0, spat = settings_[kBssNrTwoChannel] != 0;
  const float shape = w[kNrStationaryShaping];
  // The coherence mix of the spatial part.
  float c = settings_[kBssNrCohWeightOn] != 0 ? wc_ : 0.0f;
  // A low coherence gain raises the mix as well: gc_ = 0.3 gives at least 0.7.
  if (settings_[kBssNrCohGainOn] != 0) c = Maxf(c, 1.0f - gc_);
  if (settings_[kBssNrGainMode1] != 0) {
    if (stat) ShapeStationaryMode1(shape);
    if (spat) {
      if (c > 0.0f) {
        // As c grows, the stationary gain replaces the spatial one.
        for (int k = 0; k < kN; ++k) G[k] = G[k] * ((1.0f - c) * Gp[k] + c * Gs[k]);
      } else {
        ARM_qvdMul_32f_I(Gp, G, kN);
      }
    }
    if (settings_[kBssNrEchoHandling] >= 1 && settings_[kBssNrNearEndMethod] >= 1) EchoLimitMode1(P0);
  } else {
    const float mu = stat ? ShapeStationaryMode0(P0, shape) : Mean(Gs, 4, 127);
    if (spat) {
      if (c > 0.0f) {
        for (int k = 0; k < kN; ++k) G[k] = G[k] * ((1.0f - c) * Gp[k] + c * Gs[k]);
      } else if (shape == 1.0f) {
        // The mean-weighted shape is already strong, so the smaller gain is used instead of the
        // product.
        ARM_qvdMinEvery_32f_I(Gp, G, kN);
      } else {
        ARM_qvdMul_32f_I(Gp, G, kN);
      }
      GlobalFactorMode0(mu);
    }
  }
  // Applied last, so that no factor, not even a global one of 0, takes a bin below the gain floor.
  ARM_qvdThreshold_LT_32f_I(G, kN, gFloor_);
  // The gain is real, so the phase of each bin is kept.
  ARM_qvdMul_32f32fc_I(G, Y, kN);
}

// The object is kept only if Init returns 1. It passes blocks through until Lock has been called.
BSSNRLTAPI* CreateBssNrLt() {
  return qvd::KeepIfSetUp(new (NonPagedPool, QvdTag('N', 'A', '0', '0'), 8) BSSNrLt(), [&](BSSNrLt& p) {
    return p.Init() == 1;
  });
}
