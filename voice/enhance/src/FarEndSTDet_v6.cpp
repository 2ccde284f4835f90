/*
 * Tracks which side of a call is talking, for an echo canceller, from the spectra of the
 * reference, microphone, echo estimate and error. Process derives activity flags for both ends, an
 * echo reduction score R measured against a tracked peak, and a coherence level L between
 * microphone and echo estimate; FestdDecide then moves a five-state machine, which GetStateOfAec
 * reports. State, peak and thresholds feed into the next block, so blocks must come in time order.
 * Init has to succeed first.
 */
#include "FarEndSTDet_v6.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "ARM_Sqrt.h"
#include "AecReduce.h"
#include "QvdIppRules.h"
#include "QvdIppSpectrum.h"
#include "Vad_NearEndLowFreq_v1.h"
#include "VoiceActDet_v6.h"

namespace {

const ULONG kTag = QvdTag('D', 'E', 'D', 'C');

// Talk-state classes for the long coherence: {0}, {1}, {2, 3, 4}.
int StateClass(int s) { return s <= 1 ? s : 2; }

// Table index by coherence level: 0 for L = 4 ... 5 for L = -1.
int LevelIndex(int L) { return 4 - L; }

// Zero, negative and NaN powers all land on the -160 dB floor, which Decide reads as no signal.
float Db(float x) {
  if (x > 0.0f) {
    float d = 10.0f * log10f(x);
    if (d > -160.0f) return d;
  }
  return -160.0f;
}

float* HeapFloats(int n, ULONG tag) {
  return static_cast<float*>(iRTAlignCalloc(sizeof(float) * (n > 0 ? n : 1), NonPagedPool, tag));
}

// The hangover step toward t.
void HangoverToward(FestdMachine* m, int t, int h) {
  // With h = 2 the counter goes 1, then 0, and S changes on the third request in a row. Both h = 0
  // and h = 1 take two requests, and a request for another state starts the count again.
  if (m->pending == t && m->counter >= 1) {
    m->counter -= 1;
    return;
  }
  if (m->pending != t) {
    m->pending = t;
    m->counter = h;
    if (h >= 1) m->counter -= 1;
    return;
  }
  m->S = t;
  m->pending = -1;
  m->counter = h;
  // States 0 and 1 start without the countdown that states 2 and 3 load for state 4.
  if (t == 0 || t == 1) m->C4 = 0;
}

int32_t TableCount(float v) { return qvd::ClampTrunc32s(v); }

}  // namespace

// Judging by the moves, 0 is idle, 1 far end alone or well cancelled, 2 both ends talking, 3 near
// end alone, and 4 the step from 2 or 3 back towards 1. Each state has its own threshold table,
// mostly indexed by L. Some moves act at once, others go through toward and its hangover.
void FestdDecide(FestdMachine* m, const FestdInputs& in, const FarEndSTDet_v6_Par& p) {
  const float* T0 = p.State0Thr;
  const float* T1 = p.State1Thr;
  const float* T2 = p.State2Thr;
  const float* T3 = p.State3Thr;
  const float* T4 = p.State4Thr;
  const int h = p.Hangover;
  const int L = in.L;
  const float R = in.R;
  bool hangover = false;
  auto toward = [&](int t) {
    HangoverToward(m, t, h);
    hangover = true;
  };
  switch (m->S) {
    case 0:
      if (in.fe == 0 && in.ne == 1) {
        toward(3);
      } else if (in.fe == 1 && in.ne == 0) {
        // The lowest coherence level has its own threshold; the levels from 0 up share one.
        if ((L >= 0 && R > T0[10]) || (L == -1 && R > T0[11])) m->S = 1;
      } else if (in.fe == 1 && in.ne == 1) {
        int v = 0;
        // Two points are needed for state 1. Between the two thresholds R earns one, and D above
        // T0[9] adds another. At L = 4 R alone gives two or none, while at L = -1 only D can
        // score, which is not enough.
        auto two = [&](float hi, float lo) { return R > hi ? 2 : (R > lo ? 1 : 0); };
        switch (L) {
          case 4: v = R > T0[0] ? 2 : 0; break;
          case 3: v = two(T0[1], T0[2]); break;
          case 2: v = two(T0[3], T0[4]); break;
          case 1: v = two(T0[5], T0[6]); break;
          case 0: v = two(T0[7], T0[8]); break;
          default: v = 0; break;
        }
        if (in.D > T0[9]) v += 1;
        if (v >= 2) m->S = 1;
      }
      break;
    case 1:
      if (in.fe == 0 && in.ne == 1) {
        // This move has no hangover, so R, L and D must all agree.
        if (R <= 1.8f && L <= 3 && in.D < 0.65f) m->S = 3;
      } else if (in.fe == 0 && in.ne == 0) {
        if (R <= 0.6f && L <= 1) toward(0);
      } else if (in.fe == 1 && in.ne == 1) {
        // Three points are needed, so a rise of either rho or R since the last block is enough to
        // stay in state 1.
        int v = R <= T1[LevelIndex(L)] ? 3 : 0;
        if (in.rho > in.prevRho) {
          v -= 1;
        } else if (R > in.prevR) {
          v -= 1;
        }
        if (v >= 3 && in.D <= T1[6]) m->S = 2;
      }
      break;
    case 2: {
      // Loads the countdown used by state 4; a larger count already there is kept.
      int32_t c = TableCount(T4[10]);
      if (c > m->C4) m->C4 = c;
      if (in.fe == 0 && in.ne == 1) {
        if (L <= 1) toward(3);
      } else if (in.fe == 0 && in.ne == 0) {
        if (L <= 1) toward(0);
      } else if (in.fe == 1 && in.ne == 0) {
        if (R >= T2[6]) m->S = 4;
      } else {
        if (R > T2[LevelIndex(L)]) m->S = 4;
      }
      break;
    }
    case 3: {
      int32_t c = TableCount(T4[10]);
      if (c > m->C4) m->C4 = c;
      if (in.fe == 0 && in.ne == 0) {
        toward(0);
      } else if (in.fe == 1 && in.ne == 0) {
        toward(1);
      } else if (in.fe == 1 && in.ne == 1) {
        if (R > T3[LevelIndex(L)]) m->S = 4;
      }
      break;
    }
    case 4:
      if (in.fe == 0) {
        if (R <= 0.0f && L <= 1) toward(in.ne == 1 ? 3 : 0);
      } else {
        // Position of the upper threshold for each level, the lower one following it. Entry 10 is
        // the countdown length, so the last level skips to 11 and 12.
        static const int kHi[6] = {0, 2, 4, 6, 8, 11};
        const int i = LevelIndex(L);
        const float hi = T4[kHi[i]], lo = T4[kHi[i] + 1];
        if (R > hi) {
          m->S = 1;
          m->C4 = 0;
        } else if (R > lo) {
          // Between the thresholds state 4 waits: with C4 at 3, the third such block moves to
          // state 1. The guard keeps the decrement from overflowing.
          if (m->C4 > INT32_MIN) m->C4 -= 1;
          if (m->C4 == 0) m->S = 1;
        } else {
          // Below the lower threshold, a countdown that has not reached zero sends the machine
          // back to state 2.
          m->S = m->C4 == 0 ? 1 : 2;
        }
      }
      break;
    default:
      break;
  }
  // A block that asks for no hangover move cancels the pending one, so the requests have to be
  // consecutive.
  if (!hangover) m->pending = -1;
}

// The thresholds must ascend. With the starting values 0, 0.3645, 0.405, 0.45 and 0.5, a rho of
// 0.42 gives level 2.
int FestdCoherenceLevel(float rho, const float th[5]) {
  if (rho < th[0]) return -1;
  if (rho < th[1]) return 0;
  if (rho < th[2]) return 1;
  if (rho < th[3]) return 2;
  if (rho < th[4]) return 3;
  return 4;
}

// The peak follows a rise at once and falls slowly, not below the present erle or zero. From 20
// with erle at 12 it goes to 19.99, or to 19.97 when D is at least 0.85 in state 0 or 1.
float FestdTrackPeak(float peak, float erle, float D, int S) {
  if (erle > peak) return erle;
  if (erle < peak) {
    float p = (D >= 0.85f && S < 2) ? peak - 0.03f : peak - 0.01f;
    p = p > erle ? p : erle;
    return p > 0.0f ? p : 0.0f;
  }
  return peak;
}

// The score is 4 when erle equals the peak. After 100 far-end blocks the peak counts as at least
// 15, so erle 10 against peak 10 drops from 4.0 to about 2.67.
float FestdScore(float erle, float peak, int farBlocks) {
  if (!(peak > 0.0f)) return -4.0f;
  if (farBlocks < 100) return 4.0f * erle / peak;
  return 4.0f * erle / (peak > 15.0f ? peak : 15.0f);
}

// With the far end active, the top threshold moves towards rho less 0.06. The first 60 raises are
// 1 percent each, later ones 0.001; it falls only while rho is above 0.4, at a pace set by D.
void FestdUpdateThresholds(float th[5], int32_t* raiseCount, float rho, int fevad, float D) {
  if (fevad == 1) {
    float h = qvd::MaxNum(rho - 0.06f, 0.0f);
    if (h > th[4]) {
      if (*raiseCount <= 59) {
        th[4] = qvd::MinNum(th[4] * 1.01f, h);
        *raiseCount += 1;
      } else {
        th[4] = qvd::MinNum(th[4] + 0.001f, h);
      }
    }
    if (rho > 0.4f && h < th[4]) th[4] = qvd::MaxNum(th[4] - 1e-4f * D, h);
  }
  // The middle thresholds are rebuilt from the top one on every call: 0.5 gives 0.45, 0.405 and
  // 0.3645.
  th[3] = 0.9f * th[4];
  th[2] = 0.9f * th[3];
  th[1] = 0.9f * th[2];
  // The bottom threshold learns while the far end is silent. Only one of the two moves can act per
  // call, since a raise stops at m.
  if (fevad == 0 && rho < th[3]) {
    float m = qvd::MinNum(rho + 0.06f, th[3]);
    if (rho < 0.4f && m > th[0]) th[0] = qvd::MinNum(th[0] + (1.0f - D) * 0.001f, m);
    if (m < th[0]) th[0] = qvd::MaxNum(th[0] - 0.001f, m);
  }
}

FarEndSTDet_v6::~FarEndSTDet_v6() { UnInit(); }

// Pointers are nulled after release, so this can run again from the destructor. The scratch arrays
// were cut from the caller's buffer and are only forgotten here.
void FarEndSTDet_v6::UnInit() {
  delete vad_;
  delete vnelf_;
  vad_ = nullptr;
  vnelf_ = nullptr;
  if (fft_ != nullptr) ARM_qvdFFTFree_R_32f(fft_);
  fft_ = nullptr;
  float** heaps[] = {&magD_, &magY_, &syy_, &sdd_, &see_, &nearEst_, &histC_, &histVD_, &histVY_};
  for (float** h : heaps) {
    iRTAlignFree(*h);
    *h = nullptr;
  }
  iRTAlignFree(histS_);
  histS_ = nullptr;
  gD_ = gY_ = pwA_ = pwB_ = nullptr;
  spare_ = nullptr;
}

// With fs 16000 and N 256 a bin is 62.5 Hz wide, so 2000 Hz falls in bin 32.
int FarEndSTDet_v6::Bin(int32_t hz) const {
  float b = floorf(static_cast<float>(hz) / bw_);
  return qvd::ClampTruncate(b, 0.0f, static_cast<float>(bins_ - 1));
}

// Needs bins_ and bw_ from Init. The second band is pushed past the end of the first, so no bin
// counts twice, and the caller's record receives the limited values.
void FarEndSTDet_v6::SetFestdPar(FarEndSTDet_v6_Par* p) {
  FarEndSTDet_v6_Par r = LoadRecord<FarEndSTDet_v6_Par>(p);
  const int last = bins_ - 1;
  FestdBands b;
  b.e1s = Bin(r.ErlBand1StartHz);
  int e1e = Bin(r.ErlBand1EndHz);
  b.e1e = e1e > b.e1s ? e1e : b.e1s;
  // A first band that ends at the last bin leaves no room for the second:
  // the second band is then empty rather than reaching past the spectrum.
  if (b.e1e + 1 > last) {
    b.e2s = b.e2e = last;
    b.e2n = 0;
  } else {
    int s = Bin(r.ErlBand2StartHz);
    b.e2s = s > b.e1e + 1 ? s : b.e1e + 1;
    int e = Bin(r.ErlBand2EndHz);
    b.e2e = e > b.e2s ? e : b.e2s;
    b.e2n = b.e2e - b.e2s + 1;
  }
  b.c1s = Bin(r.CohBand1StartHz);
  int c1e = Bin(r.CohBand1EndHz);
  if (c1e < b.c1s) c1e = b.c1s;
  b.nA = c1e - b.c1s + 1;
  if (c1e + 1 > last) {
    b.c2s = last;
    b.nB = 0;
  } else {
    int s = Bin(r.CohBand2StartHz);
    b.c2s = s > c1e + 1 ? s : c1e + 1;
    int e = Bin(r.CohBand2EndHz);
    b.nB = (e > b.c2s ? e : b.c2s) - b.c2s + 1;
  }
  bands_ = b;
  // The block counts index histories of kH entries, and smoothing factors outside 0 to 1 would
  // make the recursive averages run away.
  r.ShortCohBlocks = ClampPar(r.ShortCohBlocks, 0, kH);
  r.LongCohBlocks = ClampPar(r.LongCohBlocks, 0, kH);
  r.BandSmooth = ClampPar(r.BandSmooth, 0.0f, 1.0f);
  r.SpecSmooth = ClampPar(r.SpecSmooth, 0.0f, 1.0f);
  par_ = r;
  StoreRecord(p, r);
}

void FarEndSTDet_v6::SetAecPar(FarEndSTDet_v6_Par* p, VoiceActDet_v6_Par* vad, Vad_NearEndLowFreq_v1_Par* vnelf) {
  SetFestdPar(p);
  vad_->SetVadPar(vad);
  vnelf_->SetVnelfPar(vnelf);
}

// Clearing the raise count brings back the fast 1 percent steps. The current state and th_[0] are
// kept, and th_[1] is rebuilt from th_[4] on the next block.
void FarEndSTDet_v6::resetCohTH() {
  th_[4] = 0.5f;
  th_[3] = 0.45f;
  th_[2] = 0.40499997f;
  machine_.pending = -1;
  machine_.C4 = 0;
  raiseCount_ = 0;
}

NTSTATUS FarEndSTDet_v6::Init(unsigned hop, unsigned N, unsigned P, unsigned fs, void*& cursor, int& bytesLeft) {
  if (hop == 0 || N < 4 || N > 1024 || (N & (N - 1)) != 0 || P == 0 || fs == 0) return STATUS_UNSUCCESSFUL;
  hop_ = static_cast<int>(hop);
  N_ = static_cast<int>(N);
  P_ = static_cast<int>(P);
  fs_ = static_cast<int>(fs);
  bins_ = N_ / 2 + 1;
  // Finds the base-2 logarithm for the FFT setup: N = 256 gives 8.
  order_ = 0;
  while ((1 << (order_ + 1)) <= N_) ++order_;
  bw_ = static_cast<float>(fs_) / static_cast<float>(N_);
  th_[0] = 0.0f;
  th_[1] = 0.36449996f;
  th_[2] = 0.40499997f;
  th_[3] = 0.45f;
  th_[4] = 0.5f;
  fevad_ = 0;
  machine_ = {0, -1, 0, 0};
  FarEndSTDet_v6_Par def = DefaultLiteAecPar.Festd;
  // At N = 256 a bin is 31.25 Hz here, so the first band ends in bin 64, the second starts in bin
  // 65, and 4000 Hz is the last bin, 128.
  if (fs_ == 8000) {
    def.ErlBand1StartHz = def.CohBand1StartHz = 0;
    def.ErlBand2StartHz = def.CohBand2StartHz = 2032;
    def.ErlBand1EndHz = def.CohBand1EndHz = 2000;
    def.ErlBand2EndHz = def.CohBand2EndHz = 4000;
  }
  SetFestdPar(&def);

  float** heaps[] = {&magD_, &magY_, &syy_, &sdd_, &see_, &nearEst_};
  ULONG tag = kTag + 1;
  for (float** h : heaps) {
    *h = HeapFloats(bins_, tag++);
    if (*h == nullptr) return STATUS_UNSUCCESSFUL;
  }
  histC_ = HeapFloats(kH, tag++);
  histVD_ = HeapFloats(kH, tag++);
  histVY_ = HeapFloats(kH, tag++);
  histS_ = static_cast<int16_t*>(iRTAlignCalloc(sizeof(int16_t) * kH, NonPagedPool, tag++));
  if (!histC_ || !histVD_ || !histVY_ || !histS_) return STATUS_UNSUCCESSFUL;
  // These come from the caller's memory, which therefore has to outlive the object.
  gD_ = AssignBuffer_32f(bins_, cursor, bytesLeft);
  gY_ = AssignBuffer_32f(bins_, cursor, bytesLeft);
  pwA_ = AssignBuffer_32f(N_, cursor, bytesLeft);
  pwB_ = AssignBuffer_32f(N_, cursor, bytesLeft);
  spare_ = AssignBuffer_32fc(bins_, cursor, bytesLeft);
  if (!gD_ || !gY_ || !pwA_ || !pwB_ || !spare_) return STATUS_UNSUCCESSFUL;
  if (ARM_qvdFFTInitAlloc_R_32f(&fft_, order_, IPP_FFT_DIV_INV_BY_N, ippAlgHintAccurate) != ippStsNoErr)
    return STATUS_UNSUCCESSFUL;
  if (vad_ == nullptr) vad_ = CreateVoiceActDet_v6(hop, P, N, fs, 0);
  if (vnelf_ == nullptr) vnelf_ = CreateVad_NearEndLowFreq_v1(hop, N, fs);
  if (vad_ == nullptr || vnelf_ == nullptr) return STATUS_UNSUCCESSFUL;
  return STATUS_SUCCESS;
}

// Low-frequency near-end activity with a low score reports state 2 without changing the machine,
// so the state history keeps the machine's own decisions.
int FarEndSTDet_v6::GetStateOfAec() {
  if (vnelf_->GetVad() != 0 && R_ < par_.LowFreqDtErl) return 2;
  return machine_.S;
}

// pwA_ is reused for reference, echo estimate and microphone in turn, so each must be consumed
// before the next. pwB_ holds the error power throughout, because the near-end detector needs it
// after the others.
void FarEndSTDet_v6::Process(Ipp32fc** Xpart, const Ipp32fc* D, const Ipp32fc* Y, const Ipp32fc* E, LtPows*,
                             LtSysPara* para) {
  const float ls = par_.SpecSmooth, lb = par_.BandSmooth;
  const FestdBands& b = bands_;
  D_ = para->DtdMeasure;
  epc_ = para->EpcRatio;
  // Far end on the reference power spectrum.
  aec::PowerSpectrum(Xpart[0], pwA_, bins_);
  vad_->FreqProcess_FarEnd(pwA_, para->DomPartition);
  fevad_ = vad_->GetVoiceAct_FarEnd();
  // Error: low-band near-end activity, smoothed spectrum, band sums.
  float* Pe = pwB_;
  aec::PowerSpectrum(E, Pe, bins_);
  vnelf_->FreqProcess_NearEnd(Pe);
  // The factor is the share of the old value that stays: at 0.9 a new block contributes a tenth.
  for (int k = 0; k < bins_; ++k) see_[k] = Pe[k] + ls * (see_[k] - Pe[k]);
  auto bandSum = [&](const float* x) {
    float s = aec::LaneSum(x + b.e1s, b.e1e - b.e1s + 1);
    if (b.e2n > 0) s += aec::LaneSum(x + b.e2s, b.e2n);
    return s;
  };
  const float sEb = bandSum(Pe), sEa = aec::LaneSum(Pe, bins_);
  // Echo estimate and microphone.
  float* Px = pwA_;
  aec::PowerSpectrum(Y, Px, bins_);
  for (int k = 0; k < bins_; ++k) syy_[k] = Px[k] + ls * (syy_[k] - Px[k]);
  aec::PowerSpectrum(D, Px, bins_);
  for (int k = 0; k < bins_; ++k) sdd_[k] = Px[k] + ls * (sdd_[k] - Px[k]);
  const float sDb = bandSum(Px), sDa = aec::LaneSum(Px, bins_);
  // Near-end power estimate.
  for (int k = 0; k < bins_; ++k) {
    if (fevad_ == 1) {
      // Keeps the share of the error power that the smoothed echo estimate does not explain: with
      // see_ at 4 and syy_ at 1, three quarters of Pe. The small constant guards the division.
      nearEst_[k] = syy_[k] < see_[k] ? (see_[k] - syy_[k]) * Pe[k] / (see_[k] + 1e-16f) : 0.0f;
    } else {
      nearEst_[k] = Pe[k];
    }
  }
  vad_->FreqProcess_NearEnd(Pe, nearEst_, noise_);
  nevad_ = vad_->GetVoiceAct_NearEnd();
  bandDD_ = sDb + lb * (bandDD_ - sDb);
  bandEE_ = sEb + lb * (bandEE_ - sEb);
  allEE_ = sEa + lb * (allEE_ - sEa);
  allDD_ = sDa + lb * (allDD_ - sDa);
  Coherence(D, Y);
  Decide(para);
}

void FarEndSTDet_v6::Coherence(const Ipp32fc* D, const Ipp32fc* Y) {
  ARM_qvdMagnitude_32fc(D, magD_, bins_);
  ARM_qvdMagnitude_32fc(Y, magY_, bins_);
  const FestdBands& b = bands_;
  const int n = b.nA + b.nB;
  std::memcpy(gD_, magD_ + b.c1s, sizeof(float) * b.nA);
  std::memcpy(gY_, magY_ + b.c1s, sizeof(float) * b.nA);
  if (b.nB > 0) {
    std::memcpy(gD_ + b.nA, magD_ + b.c2s, sizeof(float) * b.nB);
    std::memcpy(gY_ + b.nA, magY_ + b.c2s, sizeof(float) * b.nB);
  }
  // Removing the means makes this a correlation of spectral shape, so a common level in both
  // spectra does not count as coherence.
  const float mD = aec::LaneMean(gD_, n), mY = aec::LaneMean(gY_, n);
  for (int i = 0; i < n; ++i) {
    gD_[i] -= mD;
    gY_[i] -= mY;
  }
  std::memmove(histC_ + 1, histC_, sizeof(float) * (kH - 1));
  std::memmove(histVD_ + 1, histVD_, sizeof(float) * (kH - 1));
  std::memmove(histVY_ + 1, histVY_, sizeof(float) * (kH - 1));
  histC_[0] = aec::LaneDot(gD_, gY_, n);
  histVD_[0] = aec::LaneDot(gD_, gD_, n);
  histVY_[0] = aec::LaneDot(gY_, gY_, n);
  // The small constant makes a silent block give 0 instead of a division by zero.
  rhoS_ = par_.ShortCohBlocks >= 1
              ? std::fabs(histC_[0]) / (ARM_Sqrt_32f_asm(histVY_[0] * histVD_[0]) + 1e-16f)
              : 0.0f;
  float sc = 0, svy = 0, svd = 0;
  const int newest = StateClass(histS_[0]);
  for (int i = 0; i < par_.LongCohBlocks; ++i) {
    // The present block has no state yet, so histS_ lags by one: block i has its state at i - 1,
    // and block 0 always counts. Older blocks join only when their state class matches the latest
    // one, which keeps double talk out of the far-end sums.
    if (i >= 1 && StateClass(histS_[i - 1]) != newest) continue;
    sc += histC_[i];
    svy += histVY_[i];
    svd += histVD_[i];
  }
  rhoL_ = std::fabs(sc) / (ARM_Sqrt_32f_asm(svy * svd) + 1e-16f);
  rho_ = rhoL_;
  const int S = machine_.S;
  // In states 0, 2 and 4 a single coherent block may raise rho at once; states 1 and 3 rely on the
  // long average.
  if ((S == 0 || S == 2 || S == 4) && rhoS_ > rhoL_) rho_ = rhoS_;
}

void FarEndSTDet_v6::Decide(LtSysPara*) {
  const float eeAll = Db(allEE_), ddBand = Db(bandDD_), eeBand = Db(bandEE_), ddAll = Db(allDD_);
  const float bandErle = ddBand - eeBand, allErle = ddAll - eeAll;
  erle_ = bandErle > allErle ? bandErle : allErle;
  // The peak learns only with the far end active and signal in both bands, so floor values cannot
  // produce a false reduction.
  if (fevad_ == 1 && ddBand > -160.0f && eeBand > -160.0f) peak_ = FestdTrackPeak(peak_, erle_, D_, machine_.S);
  if (fevad_ == 1 && farBlocks_ < 100) ++farBlocks_;
  R_ = FestdScore(erle_, peak_, farBlocks_);
  levelReady_ = 1;
  // The thresholds adapt before the level is read, so rho is graded against this block's values.
  FestdUpdateThresholds(th_, &raiseCount_, rho_, fevad_, D_);
  L_ = FestdCoherenceLevel(rho_, th_);
  FestdInputs in = {fevad_, nevad_, L_, R_, rho_, prevRho_, prevR_, D_};
  FestdDecide(&machine_, in, par_);
  // Stored after the decision, which compares against the previous block; the new state goes into
  // the history for the next call of Coherence.
  prevRho_ = rho_;
  prevR_ = R_;
  std::memmove(histS_ + 1, histS_, sizeof(int16_t) * (kH - 1));
  histS_[0] = static_cast<int16_t>(machine_.S);
}

// Three spectra take 12 bytes per bin, three counters and six floats the other 36: 1584 bytes for
// 129 bins.
int FarEndSTDet_v6::QueryParameterSize() { return bins_ * 12 + 36; }

// Of the thresholds only th_[4] is kept, as the middle three follow from it. The machine state and
// coherence histories are not part of the record.
int FarEndSTDet_v6::GetParameters(unsigned char* dst) {
  const int32_t w[3] = {levelReady_, farBlocks_, raiseCount_};
  std::memcpy(dst, w, 12);
  dst += 12;
  for (const float* a : {syy_, sdd_, see_}) {
    std::memcpy(dst, a, sizeof(float) * bins_);
    dst += sizeof(float) * bins_;
  }
  const float f[6] = {bandDD_, bandEE_, allEE_, allDD_, peak_, th_[4]};
  std::memcpy(dst, f, 24);
  return QueryParameterSize();
}

// Reads the same order as GetParameters, with lengths taken from bins_, so the record must come
// from an object with the same N.
int FarEndSTDet_v6::SetParameters(unsigned char* src) {
  int32_t w[3];
  std::memcpy(w, src, 12);
  levelReady_ = w[0];
  // The block counter only ever runs from 0 to 100.
  farBlocks_ = ClampPar(w[1], 0, 100);
  raiseCount_ = w[2];
  src += 12;
  for (float* a : {syy_, sdd_, see_}) {
    std::memcpy(a, src, sizeof(float) * bins_);
    src += sizeof(float) * bins_;
  }
  float f[6];
  std::memcpy(f, src, 24);
  bandDD_ = f[0];
  bandEE_ = f[1];
  allEE_ = f[2];
  allDD_ = f[3];
  peak_ = f[4];
  th_[4] = f[5];
  return QueryParameterSize();
}

FarEndSTDet_v6* CreateFarEndSTDet_v6(unsigned hop, unsigned N, unsigned P, unsigned fs, void*& cursor,
                                     int& bytesLeft) {
  return qvd::KeepIfSetUp(new (NonPagedPool, kTag, 8) FarEndSTDet_v6(), [&](FarEndSTDet_v6& f) {
    return f.Init(hop, N, P, fs, cursor, bytesLeft) == STATUS_SUCCESS;
  });
}
