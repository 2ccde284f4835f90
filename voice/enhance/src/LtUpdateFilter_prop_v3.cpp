/*
 * Adapts the partitioned frequency-domain filters: each microphone's error spectrum, divided by
 * smoothed reference power plus a regulariser, is correlated with the reference history and added
 * to the weights. Process first refreshes the powers and regularisers, then MacMdf updates the
 * active partitions. A cheap window in the frequency domain keeps the gradients roughly causal;
 * one partition per call is instead cut exactly in time, and what the cut removes is carried into
 * its neighbours. Init has to succeed before parameters, resets or processing are used. The heap
 * rows belong to the object, while the shared scratch is the caller's and is overwritten on each
 * adapting call.
 */
#include "LtUpdateFilter_prop_v3.h"

#include <cstring>
#include <new>

#include "AecReduce.h"
#include "LtUsingFilterCoeff_v1.h"
#include "QvdIppRules.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const ULONG kTag = QvdTag('U', 'P', 'F', 'T');
const ULONG kRowTag = QvdTag('I', 'C', 'A', '0');

float* HeapFloats(int n, ULONG tag) {
  return static_cast<float*>(iRTAlignCalloc(sizeof(float) * (n > 0 ? n : 1), NonPagedPool, tag));
}

void Fwd(const float* src, Ipp32fc* dst, const IppsFFTSpec_R_32f* spec) {
  ARM_qvdFFTFwd_RToCCS_32f(src, reinterpret_cast<Ipp32f*>(dst), spec, nullptr);
}
// The spec is built with the divide-by-N flag on the inverse, so Inv followed by Fwd keeps the
// scale and the update needs no factor of its own.
void Inv(const Ipp32fc* src, float* dst, const IppsFFTSpec_R_32f* spec) {
  ARM_qvdFFTInv_CCSToR_32f(reinterpret_cast<const Ipp32f*>(src), dst, spec, nullptr);
}

// conj(x) * g of one bin, g given by its parts.
inline Ipp32fc ConjMulBin(const Ipp32fc& x, float gre, float gim) {
  // This correlates reference with error: (xr - i xi)(gr + i gi), hence the plus in the real part
  // and the minus in the imaginary part.
  Ipp32fc t;
  t.re = x.re * gre + x.im * gim;
  t.im = x.re * gim - x.im * gre;
  return t;
}

// out = w + SinWindow(conj(x) * g), bin by bin; out may be w. Every value is
// the one the separate product, window and sum would give. split holds
// 2 * (K + 8) floats of scratch (used by the vector form only).
#if defined(__SSE2__)
// Two vector passes: the products into split real and imaginary rows, then
// the window over them (its neighbours are plain unaligned loads) and the sum.
void AddWindowedGradient(const Ipp32fc* x, const float* gre, const float* gim, const Ipp32fc* w, Ipp32fc* out,
                         int K, float* split) {
  const int bins = K + 1;
  float* pr = split;
  float* pi = split + K + 8;
  const float* xf = reinterpret_cast<const float*>(x);
  int k = 0;
  for (; k + 4 <= bins; k += 4) {
    const __m128 xa = _mm_loadu_ps(xf + 2 * k), xb = _mm_loadu_ps(xf + 2 * k + 4);
    const __m128 xr = _mm_shuffle_ps(xa, xb, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 xi = _mm_shuffle_ps(xa, xb, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 gr = _mm_loadu_ps(gre + k), gi = _mm_loadu_ps(gim + k);
    _mm_storeu_ps(pr + k, _mm_add_ps(_mm_mul_ps(xr, gr), _mm_mul_ps(xi, gi)));
    _mm_storeu_ps(pi + k, _mm_sub_ps(_mm_mul_ps(xr, gi), _mm_mul_ps(xi, gr)));
  }
  for (; k < bins; ++k) {
    const Ipp32fc t = ConjMulBin(x[k], gre[k], gim[k]);
    pr[k] = t.re;
    pi[k] = t.im;
  }
  // Bin -1 of a real signal is the conjugate of bin 1, so the two quarter shares merge into one
  // half share of pi[1], and in the imaginary part they cancel. The last bin folds the same way
  // around K.
  out[0].re = w[0].re + 0.5f * (pr[0] - pi[1]);
  out[0].im = w[0].im + 0.5f * pi[0];
  const __m128 half = _mm_set1_ps(0.5f), quarter = _mm_set1_ps(0.25f);
  const float* wf = reinterpret_cast<const float*>(w);
  float* of = reinterpret_cast<float*>(out);
  k = 1;
  // The load at k + 1 reaches index k + 4, so the bound is K, not bins. With K = 256 the vector
  // steps cover bins 1 to 252 and the loop below takes 253 to 255.
  for (; k + 4 <= K; k += 4) {
    const __m128 cr = _mm_loadu_ps(pr + k), ci = _mm_loadu_ps(pi + k);
    const __m128 yr = _mm_add_ps(_mm_mul_ps(half, cr),
                                 _mm_mul_ps(quarter, _mm_sub_ps(_mm_loadu_ps(pi + k - 1), _mm_loadu_ps(pi + k + 1))));
    const __m128 yi = _mm_add_ps(_mm_mul_ps(half, ci),
                                 _mm_mul_ps(quarter, _mm_sub_ps(_mm_loadu_ps(pr + k + 1), _mm_loadu_ps(pr + k - 1))));
    _mm_storeu_ps(of + 2 * k, _mm_add_ps(_mm_loadu_ps(wf + 2 * k), _mm_unpacklo_ps(yr, yi)));
    _mm_storeu_ps(of + 2 * k + 4, _mm_add_ps(_mm_loadu_ps(wf + 2 * k + 4), _mm_unpackhi_ps(yr, yi)));
  }
  for (; k < K; ++k) {
    out[k].re = w[k].re + (0.5f * pr[k] + 0.25f * (pi[k - 1] - pi[k + 1]));
    out[k].im = w[k].im + (0.5f * pi[k] + 0.25f * (pr[k + 1] - pr[k - 1]));
  }
  out[K].re = w[K].re + 0.5f * (pr[K] + pi[K - 1]);
  out[K].im = w[K].im + 0.5f * pi[K];
}
#else
// One pass: each product is formed once and carried through the window's
// three-bin reach in registers.
void AddWindowedGradient(const Ipp32fc* x, const float* gre, const float* gim, const Ipp32fc* w, Ipp32fc* out,
                         int K, float*) {
  Ipp32fc prev = ConjMulBin(x[0], gre[0], gim[0]);
  Ipp32fc cur = ConjMulBin(x[1], gre[1], gim[1]);
  out[0].re = w[0].re + 0.5f * (prev.re - cur.im);
  out[0].im = w[0].im + 0.5f * prev.im;
  for (int k = 1; k < K; ++k) {
    const Ipp32fc next = ConjMulBin(x[k + 1], gre[k + 1], gim[k + 1]);
    const float re = 0.5f * cur.re + 0.25f * (prev.im - next.im);
    const float im = 0.5f * cur.im + 0.25f * (next.re - prev.re);
    out[k].re = w[k].re + re;
    out[k].im = w[k].im + im;
    prev = cur;
    cur = next;
  }
  out[K].re = w[K].re + 0.5f * (cur.re + prev.im);
  out[K].im = w[K].im + 0.5f * cur.im;
}
#endif

// One bin of a spill weight (side -1 forward, +1 backward) from the removed
// part at k - 1, k, k + 1, before the alternating sign.
inline float SpillMid(float cur, float prev, float next, float side) {
  return 0.5f * cur + side * (0.25f * (prev + next));
}

// The removed part R = t - c of one bin.
inline Ipp32fc Removed(const Ipp32fc& t, const Ipp32fc& c) {
  Ipp32fc r;
  r.re = t.re - c.re;
  r.im = t.im - c.im;
  return r;
}

// Carries R = T - C (the constrained partition before and after the
// constraint) into the neighbours in one pass: fwd += ForwardCompensate(R)
// and/or back += BackwardCompensate(R), as ToNext and ToPrev say. Every value is
// the one the separate difference, windows and sums would give.
#if defined(__SSE2__)
template <bool ToNext, bool ToPrev>
void CarrySpill(const Ipp32fc* T, const Ipp32fc* C, Ipp32fc* fwd, Ipp32fc* back, int K, float* split) {
  // R into split rows, then both windows over them (as in the gradient).
  const int bins = K + 1;
  float* rr = split;
  float* ri = split + K + 8;
  const float* tf = reinterpret_cast<const float*>(T);
  const float* cf = reinterpret_cast<const float*>(C);
  int k = 0;
  for (; k + 4 <= bins; k += 4) {
    const __m128 d0 = _mm_sub_ps(_mm_loadu_ps(tf + 2 * k), _mm_loadu_ps(cf + 2 * k));
    const __m128 d1 = _mm_sub_ps(_mm_loadu_ps(tf + 2 * k + 4), _mm_loadu_ps(cf + 2 * k + 4));
    _mm_storeu_ps(rr + k, _mm_shuffle_ps(d0, d1, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(ri + k, _mm_shuffle_ps(d0, d1, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  for (; k < bins; ++k) {
    const Ipp32fc r = Removed(T[k], C[k]);
    rr[k] = r.re;
    ri[k] = r.im;
  }
  // The two flags guard each access to fwd and back, since MacMdf passes null for the side it
  // leaves out.
  if (ToNext) {
    fwd[0].re = fwd[0].re + 0.5f * (rr[0] + -1.0f * rr[1]);
    fwd[0].im = fwd[0].im + 0.5f * ri[0];
  }
  if (ToPrev) {
    back[0].re = back[0].re + 0.5f * (rr[0] + 1.0f * rr[1]);
    back[0].im = back[0].im + 0.5f * ri[0];
  }
  const __m128 half = _mm_set1_ps(0.5f), quarter = _mm_set1_ps(0.25f), minusOne = _mm_set1_ps(-1.0f);
  // k = 1, 2, 3, 4 of a step: odd, even, odd, even, negated where odd.
  const __m128 oddSign = _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN));
  float* ff = reinterpret_cast<float*>(fwd);
  float* bf = reinterpret_cast<float*>(back);
  k = 1;
  for (; k + 4 <= K; k += 4) {
    const __m128 hr = _mm_mul_ps(half, _mm_loadu_ps(rr + k)), hi = _mm_mul_ps(half, _mm_loadu_ps(ri + k));
    const __m128 qr = _mm_mul_ps(quarter, _mm_add_ps(_mm_loadu_ps(rr + k - 1), _mm_loadu_ps(rr + k + 1)));
    const __m128 qi = _mm_mul_ps(quarter, _mm_add_ps(_mm_loadu_ps(ri + k - 1), _mm_loadu_ps(ri + k + 1)));
    if (ToNext) {
      const __m128 yr = _mm_xor_ps(_mm_add_ps(hr, _mm_mul_ps(minusOne, qr)), oddSign);
      const __m128 yi = _mm_xor_ps(_mm_add_ps(hi, _mm_mul_ps(minusOne, qi)), oddSign);
      _mm_storeu_ps(ff + 2 * k, _mm_add_ps(_mm_loadu_ps(ff + 2 * k), _mm_unpacklo_ps(yr, yi)));
      _mm_storeu_ps(ff + 2 * k + 4, _mm_add_ps(_mm_loadu_ps(ff + 2 * k + 4), _mm_unpackhi_ps(yr, yi)));
    }
    if (ToPrev) {
      const __m128 yr = _mm_xor_ps(_mm_add_ps(hr, qr), oddSign);
      const __m128 yi = _mm_xor_ps(_mm_add_ps(hi, qi), oddSign);
      _mm_storeu_ps(bf + 2 * k, _mm_add_ps(_mm_loadu_ps(bf + 2 * k), _mm_unpacklo_ps(yr, yi)));
      _mm_storeu_ps(bf + 2 * k + 4, _mm_add_ps(_mm_loadu_ps(bf + 2 * k + 4), _mm_unpackhi_ps(yr, yi)));
    }
  }
  for (; k < K; ++k) {
    const bool odd = (k & 1) != 0;
    if (ToNext) {
      const float re = SpillMid(rr[k], rr[k - 1], rr[k + 1], -1.0f);
      const float im = SpillMid(ri[k], ri[k - 1], ri[k + 1], -1.0f);
      fwd[k].re = fwd[k].re + (odd ? -re : re);
      fwd[k].im = fwd[k].im + (odd ? -im : im);
    }
    if (ToPrev) {
      const float re = SpillMid(rr[k], rr[k - 1], rr[k + 1], 1.0f);
      const float im = SpillMid(ri[k], ri[k - 1], ri[k + 1], 1.0f);
      back[k].re = back[k].re + (odd ? -re : re);
      back[k].im = back[k].im + (odd ? -im : im);
    }
  }
  if (ToNext) {
    // K is half a power of two that is at least 4, hence even, so the last bin gets no sign flip;
    // its outer neighbour mirrors bin K - 1, which doubles the quarter share.
    fwd[K].re = fwd[K].re + 0.5f * (rr[K] + -1.0f * rr[K - 1]);
    fwd[K].im = fwd[K].im + 0.5f * ri[K];
  }
  if (ToPrev) {
    back[K].re = back[K].re + 0.5f * (rr[K] + 1.0f * rr[K - 1]);
    back[K].im = back[K].im + 0.5f * ri[K];
  }
}
#else
template <bool ToNext, bool ToPrev>
void CarrySpill(const Ipp32fc* T, const Ipp32fc* C, Ipp32fc* fwd, Ipp32fc* back, int K, float*) {
  Ipp32fc prev = Removed(T[0], C[0]);
  Ipp32fc cur = Removed(T[1], C[1]);
  if (ToNext) {
    fwd[0].re = fwd[0].re + 0.5f * (prev.re + -1.0f * cur.re);
    fwd[0].im = fwd[0].im + 0.5f * prev.im;
  }
  if (ToPrev) {
    back[0].re = back[0].re + 0.5f * (prev.re + 1.0f * cur.re);
    back[0].im = back[0].im + 0.5f * prev.im;
  }
  for (int k = 1; k < K; ++k) {
    const Ipp32fc next = Removed(T[k + 1], C[k + 1]);
    const bool odd = (k & 1) != 0;
    if (ToNext) {
      const float re = SpillMid(cur.re, prev.re, next.re, -1.0f);
      const float im = SpillMid(cur.im, prev.im, next.im, -1.0f);
      fwd[k].re = fwd[k].re + (odd ? -re : re);
      fwd[k].im = fwd[k].im + (odd ? -im : im);
    }
    if (ToPrev) {
      const float re = SpillMid(cur.re, prev.re, next.re, 1.0f);
      const float im = SpillMid(cur.im, prev.im, next.im, 1.0f);
      back[k].re = back[k].re + (odd ? -re : re);
      back[k].im = back[k].im + (odd ? -im : im);
    }
    prev = cur;
    cur = next;
  }
  if (ToNext) {
    fwd[K].re = fwd[K].re + 0.5f * (cur.re + -1.0f * prev.re);
    fwd[K].im = fwd[K].im + 0.5f * cur.im;
  }
  if (ToPrev) {
    back[K].re = back[K].re + 0.5f * (cur.re + 1.0f * prev.re);
    back[K].im = back[K].im + 0.5f * cur.im;
  }
}
#endif

}  // namespace

// Each output bin takes its input bin and the two around it; the inputs are
// read ahead of the writes (the previous one kept aside), so dst may be src.
void SinWindow(const Ipp32fc* x, Ipp32fc* y, int K) {
  // In time this multiplies sample n by 0.5 + 0.5 sin(2 pi n / N): 1 at N / 4, 0.5 at 0 and N / 2,
  // 0 at 3N / 4. It favours the first half, where a partition's taps belong, without a transform,
  // but it only weakens the second half and does not clear it.
  Ipp32fc prev = x[0];
  const float x1im = x[1].im;
  y[0].re = 0.5f * (prev.re - x1im);
  y[0].im = 0.5f * prev.im;
  for (int k = 1; k < K; ++k) {
    const Ipp32fc cur = x[k], next = x[k + 1];
    y[k].re = 0.5f * cur.re + 0.25f * (prev.im - next.im);
    y[k].im = 0.5f * cur.im + 0.25f * (next.re - prev.re);
    prev = cur;
  }
  const Ipp32fc last = x[K];
  y[K].re = 0.5f * (last.re + prev.im);
  y[K].im = 0.5f * last.im;
}

namespace {

// The two spill weights differ only in the sign of the neighbours' share.
void Compensate(const Ipp32fc* x, Ipp32fc* y, int K, float side) {
  // The neighbours' shares make the time window 0.5 + side * 0.5 cos(2 pi n / N), and flipping the
  // odd bins shifts the result circularly by N / 2, so samples from the second half land in the
  // first half of the receiving partition.
  Ipp32fc prev = x[0];
  const float x1re = x[1].re;
  y[0].re = 0.5f * (prev.re + side * x1re);
  y[0].im = 0.5f * prev.im;
  for (int k = 1; k < K; ++k) {
    const Ipp32fc cur = x[k], next = x[k + 1];
    float re = 0.5f * cur.re + side * (0.25f * (prev.re + next.re));
    float im = 0.5f * cur.im + side * (0.25f * (prev.im + next.im));
    y[k].re = (k & 1) ? -re : re;
    y[k].im = (k & 1) ? -im : im;
    prev = cur;
  }
  const Ipp32fc last = x[K];
  y[K].re = 0.5f * (last.re + side * prev.re);
  y[K].im = 0.5f * last.im;
}

}  // namespace

// The weight is 1 at sample N / 2 and falls towards 0 at N: a removed tap N / 2 + m lands on tap m
// of the next partition, which stands for the same delay.
void ForwardCompensate(const Ipp32fc* x, Ipp32fc* y, int K) { Compensate(x, y, K, -1.0f); }

// The weight is 0 at N / 2 and rises towards 1 at N - 1. Those samples count as wrapped negative
// delays, so sample N - 1 lands on tap N / 2 - 1 of the previous partition. Forward and backward
// weights add up to 1 at every sample.
void BackwardCompensate(const Ipp32fc* x, Ipp32fc* y, int K) { Compensate(x, y, K, 1.0f); }

NTSTATUS LtUpdateFilter_prop_v3::Init(unsigned filterLen, unsigned N, unsigned hop, unsigned fs, unsigned P,
                                      unsigned M, unsigned mics, void*& cursor, int& bytesLeft,
                                      SharedTmpBuf tmp) {
  // Has to run before M_ changes, because UnInit frees the old rows of S_ by the old count.
  UnInit();
  // N / 2 must be a whole number of hops so that q_ is exact. P starts at 2 because the carry from
  // partition 0 writes partition 1 even when only one partition is active.
  if (N < 4 || N > 1024 || (N & (N - 1)) != 0 || hop == 0 || (N / 2) % hop != 0 || P < 2 || P > 4096 ||
      M < 1 || M > 4 || mics < 1 || mics > 6)
    return STATUS_UNSUCCESSFUL;
  filterLen_ = static_cast<int>(filterLen);
  N_ = static_cast<int>(N);
  half_ = N_ / 2;
  bins_ = half_ + 1;
  hop_ = static_cast<int>(hop);
  // Reference history entries per partition: N = 512 and hop = 64 give 4, so partition 3 reads the
  // spectrum 12 blocks old.
  q_ = half_ / hop_;
  fs_ = static_cast<int>(fs);
  P_ = static_cast<int>(P);
  M_ = static_cast<int>(M);
  mics_ = static_cast<int>(mics);
  order_ = 0;
  while ((1 << (order_ + 1)) <= N_) ++order_;
  S_ = static_cast<float**>(iRTAlignCalloc(sizeof(float*) * M_, NonPagedPool, kRowTag));
  if (S_ == nullptr) return STATUS_UNSUCCESSFUL;
  for (int j = 0; j < M_; ++j) {
    S_[j] = HeapFloats(bins_, kTag + 1);
    if (S_[j] == nullptr) {
      UnInit();
      return STATUS_UNSUCCESSFUL;
    }
  }
  meanS_ = HeapFloats(M_, kTag + 2);
  delta_ = HeapFloats(M_, kTag + 3);
  eInst_ = HeapFloats(P_, kTag + 4);
  eSm_ = HeapFloats(P_, kTag + 5);
  split_ = HeapFloats(2 * (half_ + 8), kTag + 6);
  if (!meanS_ || !delta_ || !eInst_ || !eSm_ || !split_) {
    UnInit();
    return STATUS_UNSUCCESSFUL;
  }
  // A local copy is passed because SetUfpPar writes the clamped record back through its pointer.
  // The call has to follow the dimensions and the allocation of delta_, which it fills.
  UpdateFilter_prop_v3_Par def = DefaultLiteAecPar.Ufp;
  SetUfpPar(&def);
  G_ = AssignBuffer_32fc(bins_, cursor, bytesLeft);
  spare_ = AssignBuffer_32fc(bins_ + 1, cursor, bytesLeft);
  tmp_ = tmp;
  if (G_ == nullptr || spare_ == nullptr || !tmp.ErrSpec || !tmp.TmpSpec || !tmp.TmpFrame || !tmp.RefRows ||
      ARM_qvdFFTInitAlloc_R_32f(&fft_, order_, IPP_FFT_DIV_INV_BY_N, ippAlgHintAccurate) != ippStsNoErr) {
    UnInit();
    return STATUS_UNSUCCESSFUL;
  }
  if (holder_ == nullptr) holder_ = CreateUsingFilterCoeff_v1(filterLen, fs);
  if (holder_ == nullptr) {
    UnInit();
    return STATUS_UNSUCCESSFUL;
  }
  ResetUfp();
  return STATUS_SUCCESS;
}

// Also runs on a half-built object after a failed step of Init, so S_ is tested before its rows
// are walked and each pointer ends null. G_, spare_ and tmp_ are dropped, not freed, as their
// memory is the caller's.
void LtUpdateFilter_prop_v3::UnInit() {
  if (S_ != nullptr) {
    for (int j = 0; j < M_; ++j) iRTAlignFree(S_[j]);
    iRTAlignFree(S_);
    S_ = nullptr;
  }
  float** heaps[] = {&meanS_, &delta_, &eInst_, &eSm_, &split_};
  for (float** h : heaps) {
    iRTAlignFree(*h);
    *h = nullptr;
  }
  if (fft_ != nullptr) ARM_qvdFFTFree_R_32f(fft_);
  fft_ = nullptr;
  delete holder_;
  holder_ = nullptr;
  G_ = spare_ = nullptr;
  tmp_ = {};
}

void LtUpdateFilter_prop_v3::SetUfpPar(UpdateFilter_prop_v3_Par* p) {
  // The caller gets back the clamped ratios, lower factor, initial value and indices.
  // RegRaiseFactor, RegMin and RegMax are bounded in the members only.
  UpdateFilter_prop_v3_Par r = LoadRecord<UpdateFilter_prop_v3_Par>(p);
  // A ratio at or below 1e-4 (or not a number) takes 1e-4.
  r.RegRaiseRatio = r.RegRaiseRatio > 1e-4f ? ClampPar(r.RegRaiseRatio, 1e-4f, 1.0f) : 1e-4f;
  r.RegLowerRatio = r.RegLowerRatio > 1e-4f ? ClampPar(r.RegLowerRatio, 1e-4f, 1.0f) : 1e-4f;
  raiseRatio_ = r.RegRaiseRatio;
  lowerRatio_ = r.RegLowerRatio;
  raiseFactor_ = r.RegRaiseFactor >= 1.0f ? r.RegRaiseFactor : 1.0f;
  r.RegLowerFactor = ClampPar(r.RegLowerFactor, 0.0f, 1.0f);
  lowerFactor_ = r.RegLowerFactor;
  // Not-a-number bounds fall back to the smallest regulariser.
  const float dMin = r.RegMin >= 1e-16f ? r.RegMin : 1e-16f;
  // The largest regulariser is kept at or above the smallest, so that the
  // normaliser can never reach 0 (a division by 0 would poison the filter).
  float dMax = qvd::MaxNum(r.RegMax, r.RegMin);
  dMax = dMax >= dMin ? dMax : dMin;
  float dInit = qvd::MinNum(r.RegInit, dMax);
  dInit = dInit >= dMin ? dInit : dMin;
  r.RegInit = dInit;
  // The bounds are stated for a 512-point transform: 256 points double them, 1024 points halve
  // them. r.RegInit was stored before this scaling, so a record read back and set again is not
  // scaled twice.
  const float v = 512.0f / static_cast<float>(N_);
  dInit_ = dInit * v;
  dMax_ = dMax * v;
  dMin_ = dMin * v;
  for (int j = 0; j < M_; ++j) delta_[j] = dInit_;
  r.DelayRefIndex = ClampPar(r.DelayRefIndex, 0, M_ - 1);
  r.DelayMicIndex = ClampPar(r.DelayMicIndex, 0, mics_ - 1);
  delayRef_ = r.DelayRefIndex;
  delayMic_ = r.DelayMicIndex;
  enableDelayTrack_ = r.EnableDelayTrack;
  StoreRecord(p, r);
}

void LtUpdateFilter_prop_v3::SetAecPar(UpdateFilter_prop_v3_Par* p, UsingFilterCoeff_v1_Par* ufc) {
  SetUfpPar(p);
  holder_->SetAecPar(ufc);
}

void LtUpdateFilter_prop_v3::ResetUfp() {
  for (int j = 0; j < M_; ++j) {
    std::memset(S_[j], 0, sizeof(float) * bins_);
    delta_[j] = dInit_;
  }
  c_ = 0;
  d_ = 0;
  std::memset(eSm_, 0, sizeof(float) * P_);
}

void LtUpdateFilter_prop_v3::Reset() {
  ResetUfp();
  holder_->Reset();
}

// Clears what was learned from the filter but keeps S_ and delta_, which describe the reference
// and not the weights. The weights are the caller's and are not touched here.
void LtUpdateFilter_prop_v3::Reset_ByFilterDiverge() {
  c_ = 0;
  d_ = 0;
  std::memset(eSm_, 0, sizeof(float) * P_);
  holder_->Reset();
}

void LtUpdateFilter_prop_v3::Process(Ipp32fc**** W, Ipp32fc*** X, float** err, const float* ratio,
                                     LtSysPara* para) {
  const float mu = para->Mu;
  float* inst = tmp_.RefRows[0];
  for (int j = 0; j < M_; ++j) {
    aec::PowerSpectrum(X[j][0], inst, bins_);
    float* S = S_[j];
    for (int k = 0; k < bins_; ++k) S[k] = S[k] + mu * (inst[k] - S[k]);
    const float m = aec::LaneMean(inst, bins_);
    meanS_[j] = aec::LaneMean(S, bins_);
    // A block with mean power at or below dMin_ leaves the regulariser alone, so silence does not
    // drag it down. Otherwise it moves by at most one factor per call: with a raise ratio of 0.01
    // and a factor of 1.1, mean 1000 and delta 5 give 10 > 5 and a new delta of 5.5, if dMax_
    // allows.
    if (m > dMin_) {
      if (meanS_[j] * raiseRatio_ > delta_[j]) {
        delta_[j] = qvd::MinNum(delta_[j] * raiseFactor_, dMax_);
      } else if (meanS_[j] * lowerRatio_ < delta_[j]) {
        delta_[j] = qvd::MaxNum(delta_[j] * lowerFactor_, dMin_);
      }
    }
  }
  // Powers and regularisers keep following the reference while adaptation is halted; the partition
  // counter, the energies and DomPartition stay as they were.
  if (para->StepRatio == 0.0f) return;
  int A = para->ActivePartitions;
  if (A > P_) A = P_;
  if (enableDelayTrack_ != 0) {
    // Keeps 0.92 of the old energy and takes 0.08 of the last reading. MacMdf runs later, so the
    // readings come from earlier calls.
    for (int k = 0; k < A; ++k) eSm_[k] = eInst_[k] + 0.92f * (eSm_[k] - eInst_[k]);
    if (A >= 2) {
      // Finds the adjacent pair of partitions with the most energy, so a peak split across a
      // border still counts whole. Energies 1, 4, 3, 0 give sums 5, 7, 3 and d_ = 1. The first of
      // equal sums wins, and all-zero energies keep the earlier d_.
      float best = 0.0f;
      for (int k = 0; k + 1 < A; ++k) {
        float s = eSm_[k] + eSm_[k + 1];
        if (s > best) {
          best = s;
          d_ = k;
        }
      }
    }
  }
  para->DomPartition = d_;
  for (int j = 0; j < M_; ++j) {
    // Until DtdConverged is set, the added term is at least the mean reference power, which
    // shortens the steps in bins where the reference is weak.
    const float v = para->DtdConverged != 0 ? delta_[j] : qvd::MaxNum(meanS_[j], delta_[j]);
    float* Dn = tmp_.RefRows[j];
    for (int k = 0; k < bins_; ++k) Dn[k] = S_[j][k] + v;
  }
  if (A >= 1) {
    // The exact constraint goes round the partitions: with A = 4, counts 0 to 5 select 0, 1, 2, 3,
    // 0, 1. That costs two transforms per microphone and reference instead of 2 * A.
    const int sel = c_ % A;
    // Wraps to 0 at the 32-bit limit, so sel stays within 0 ... A - 1.
    c_ = c_ == INT32_MAX ? 0 : c_ + 1;
    MacMdf(W, X, err, ratio, sel, para);
  } else {
    c_ = c_ == INT32_MAX ? 0 : c_ + 1;
  }
}

void LtUpdateFilter_prop_v3::MacMdf(Ipp32fc**** W, Ipp32fc*** X, float** err, const float* ratio, int sel,
                                    LtSysPara* para) {
  int A = para->ActivePartitions;
  if (A > P_) A = P_;
  const int K = half_;
  Ipp32fc* E = tmp_.ErrSpec;
  Ipp32fc* T = tmp_.TmpSpec;
  float* t = tmp_.TmpFrame;
  // The gradient in split rows: real parts, then imaginary parts.
  float* gre = reinterpret_cast<float*>(G_);
  float* gim = gre + bins_;
  for (int i = 0; i < mics_; ++i) {
    // The error goes behind half_ zeros, the overlap-save layout, so that correlating it with the
    // reference puts lags 0 to half_ - 1 in the first half.
    std::memset(t, 0, sizeof(float) * half_);
    std::memcpy(t + half_, err[i], sizeof(float) * half_);
    Fwd(t, E, fft_);
    for (int k = 0; k < bins_; ++k) {
      E[k].re = E[k].re * ratio[k];
      E[k].im = E[k].im * ratio[k];
    }
    for (int j = 0; j < M_; ++j) {
      const float* Dn = tmp_.RefRows[j];
      for (int k = 0; k < bins_; ++k) {
        gre[k] = E[k].re / Dn[k];
        gim[k] = E[k].im / Dn[k];
      }
      Ipp32fc** Wij = W[i][j];
      Ipp32fc* Wsel = Wij[sel];
      // The constrained partition.
      AddWindowedGradient(X[j][sel * q_], gre, gim, Wsel, T, K, split_);
      Inv(T, t, fft_);
      // Overlap-save filtering needs taps in the first half only; any left in the second would
      // wrap round into the echo estimate. T keeps the spectrum from before the cut, because the
      // carry below needs the difference.
      std::memset(t + half_, 0, sizeof(float) * half_);
      Fwd(t, Wsel, fft_);
      // Only the selected partition is measured, after the cut, for the one tracked microphone and
      // reference pair.
      if (j == delayRef_ && i == delayMic_) eInst_[sel] = aec::LaneDot(t, t, half_);
      // Carry what the constraint removed into the neighbours.
      if (sel == 0)
        CarrySpill<true, false>(T, Wsel, Wij[1], nullptr, K, split_);
      else if (sel == A - 1)
        CarrySpill<false, true>(T, Wsel, nullptr, Wij[sel - 1], K, split_);
      else
        CarrySpill<true, true>(T, Wsel, Wij[sel + 1], Wij[sel - 1], K, split_);
      // Every other active partition: the windowed gradient only.
      for (int l = 0; l < A; ++l) {
        // The selected partition took its gradient on the way into T; adding it again would double
        // its step.
        if (l == sel) continue;
        AddWindowedGradient(X[j][l * q_], gre, gim, Wij[l], Wij[l], K, split_);
      }
    }
  }
}

// Layout: M_ rows of bins_ powers, then M_ regularisers; 2 references and 257 bins take 2056 + 8 =
// 2064 bytes. Counters and partition energies are not saved.
int LtUpdateFilter_prop_v3::GetParameters(unsigned char* dst) const {
  for (int j = 0; j < M_; ++j, dst += 4 * bins_) std::memcpy(dst, S_[j], sizeof(float) * bins_);
  std::memcpy(dst, delta_, sizeof(float) * M_);
  return QueryParameterSize();
}

// The source has to come from an object with the same M_ and bins_, as no sizes are stored with
// the data.
int LtUpdateFilter_prop_v3::SetParameters(const unsigned char* src) {
  for (int j = 0; j < M_; ++j, src += 4 * bins_) std::memcpy(S_[j], src, sizeof(float) * bins_);
  std::memcpy(delta_, src, sizeof(float) * M_);
  return QueryParameterSize();
}

LtUpdateFilter_prop_v3* CreateLtUpdateFilter_v3(unsigned filterLen, unsigned N, unsigned hop, unsigned fs,
                                                unsigned P, unsigned M, unsigned mics, void*& cursor,
                                                int& bytesLeft, SharedTmpBuf tmp) {
  return qvd::KeepIfSetUp(new (NonPagedPool, kTag, 8) LtUpdateFilter_prop_v3(), [&](LtUpdateFilter_prop_v3& u) {
    return u.Init(filterLen, N, hop, fs, P, M, mics, cursor, bytesLeft, tmp) == STATUS_SUCCESS;
  });
}
