// Mixed-radix real DFT: factorisation, digit reversal and one decimation-in-
// time pass per factor. Pass i combines, for every group g < S (S = product of
// the earlier factors) and every block j < M (M = product of the later ones),
// the R elements y[j*S*R + g + k*S], k < R, twiddled by t^k (t = e^(-2πi*g /
// (S*R))), with one R-point DFT kernel. After the last pass y holds the DFT in
// natural order. Everything runs in single precision with each operation
// rounded to float.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ARM_Sqrt.h"
#include "QvdDFT.h"
#include "myMalloc.h"

namespace {

constexpr int kMaxLen = 4096;
constexpr int kMaxFactors = 20;
constexpr int kMaxRadix = 37;
constexpr float kTwoPi = 6.2831855f;

// Factors in pass order into fact[1 .. *nFact] (rule: radices 10 (only when
// it divides n), 8, 5, 4, 3, 2 as often as they divide, a trailing 8·2 made
// 4·4, the rest by trial division; passes run in the reverse order of taking).
void factorize(int n, int* nFact, int* fact) {
  static const int kRadices[6] = {10, 8, 5, 4, 3, 2};
  int taken[32];
  int count = 0;
  if (n == 1) {
    taken[count++] = 1;
  } else {
    for (int c = (n % 10 == 0) ? 0 : 1; c < 6 && n > 1; ++c)
      while (n % kRadices[c] == 0) {
        taken[count++] = kRadices[c];
        n /= kRadices[c];
      }
    if (count > 1 && taken[count - 1] == 2) {
      for (int i = count - 2; i >= 0; --i)
        if (taken[i] == 8) {
          taken[i] = 4;
          taken[count - 1] = 4;
          break;
        }
    }
    for (int d = 2; d * d <= n; ++d)
      while (n % d == 0) {
        taken[count++] = d;
        n /= d;
      }
    if (n > 1) taken[count++] = n;
  }
  for (int i = 0; i < count; ++i) fact[1 + i] = taken[count - 1 - i];
  *nFact = count;
}

int JwDftInit(int Len, int* pFactor, int* SofarRadix, int* ActualRadix, int* RemainRadix) {
  if (Len >= kMaxLen + 1) return 0;
  // Lengths up to 4096 have at most 12 factors, so fact[] below cannot overflow.
  int fact[32];
  int n = 0;
  factorize(Len, &n, fact);
  if (n < 1 || n > kMaxFactors - 1) return 0;
  for (int i = 1; i <= n; ++i)
    if (fact[i] > kMaxRadix) return 0;
  *pFactor = n;
  SofarRadix[1] = 1;
  RemainRadix[0] = Len;
  for (int i = 1; i <= n; ++i) {
    ActualRadix[i] = fact[i];
    if (i > 1) SofarRadix[i] = SofarRadix[i - 1] * ActualRadix[i - 1];
    RemainRadix[i] = RemainRadix[i - 1] / ActualRadix[i];
  }
  return 1;
}

// Output i = d1 + d2*r1 + d3*r1*r2 + ... takes input d1*L/r1 + d2*L/(r1*r2) + ...
// (remain[j] = L / (r1*...*rj)); one mixed-radix counter walks the digits.
template <class F>
void WalkDigitReversed(const int* fact, const int* remain, int nFact, int Len, F take) {
  int digit[kMaxFactors] = {};
  int src = 0;
  for (int i = 0; i < Len; ++i) {
    take(i, src);
    for (int j = 1; j <= nFact; ++j) {
      src += remain[j];
      if (++digit[j] < fact[j]) break;
      src -= remain[j] * fact[j];
      digit[j] = 0;
    }
  }
}

void ReindexR(const int* fact, const int* remain, int nFact, int Len, const float* xRe, float* yRe) {
  WalkDigitReversed(fact, remain, nFact, Len, [&](int i, int n) { yRe[i] = xRe[n]; });
}

void ReindexInv(const int* fact, const int* remain, int nFact, int Len, const float* xRe, const float* xIm,
                float* yRe, float* yIm) {
  WalkDigitReversed(fact, remain, nFact, Len, [&](int i, int n) {
    yRe[i] = xRe[n];
    yIm[i] = -xIm[n];
  });
}

// cos and -sin of 2πk/R, k < R, by rotation in float.
void InitTrig(int Radix, float* TrigRe, float* TrigIm) {
  const float w = kTwoPi / static_cast<float>(Radix);
  const float c = std::cos(w), s = std::sin(w);
  TrigRe[0] = 1.0f;
  TrigIm[0] = 0.0f;
  for (int k = 1; k < Radix; ++k) {
    const float a = TrigRe[k - 1] * c, b = TrigIm[k - 1] * s;
    const float e = TrigIm[k - 1] * c, f = TrigRe[k - 1] * s;
    TrigRe[k] = a + b;
    TrigIm[k] = e - f;
  }
}

// ---- Small forward DFT kernels, in place on (re, im) element arrays. ----

inline void fft_2(float* r, float* i) {
  const float ar = r[0], ai = i[0];
  r[0] = ar + r[1];
  i[0] = ai + i[1];
  r[1] = ar - r[1];
  i[1] = ai - i[1];
}

inline void fft_3(float* r, float* i) {
  const float tr = r[1] + r[2], ti = i[1] + i[2];
  const float sr = r[1] - r[2], si = i[1] - i[2];
  const float y0r = r[0] + tr, y0i = i[0] + ti;
  const float mr = y0r - 1.5f * tr, mi = y0i - 1.5f * ti;
  const float qr = 0.8660254f * sr, qi = 0.8660254f * si;
  r[0] = y0r;
  i[0] = y0i;
  r[1] = mr + qi;
  i[1] = mi - qr;
  r[2] = mr - qi;
  i[2] = mi + qr;
}

inline void fft_4(float* r, float* i) {
  const float s02r = r[0] + r[2], s02i = i[0] + i[2], d02r = r[0] - r[2], d02i = i[0] - i[2];
  const float s13r = r[1] + r[3], s13i = i[1] + i[3], d13r = r[1] - r[3], d13i = i[1] - i[3];
  r[0] = s02r + s13r;
  i[0] = s02i + s13i;
  r[2] = s02r - s13r;
  i[2] = s02i - s13i;
  r[1] = d02r + d13i;
  i[1] = d02i - d13r;
  r[3] = d02r - d13i;
  i[3] = d02i + d13r;
}

// Five points from the elements at stride st (so the 10-point kernel can run
// it on its even and odd halves).
inline void fft_5s(float* r, float* i, const int* at) {
  const float z0r = r[at[0]], z0i = i[at[0]];
  const float t1r = r[at[1]] + r[at[4]], t1i = i[at[1]] + i[at[4]];
  const float t2r = r[at[2]] + r[at[3]], t2i = i[at[2]] + i[at[3]];
  const float ar = r[at[1]] - r[at[4]], ai = i[at[1]] - i[at[4]];
  const float br = r[at[3]] - r[at[2]], bi = i[at[3]] - i[at[2]];
  const float t5r = t1r + t2r, t5i = t1i + t2i;
  const float y0r = z0r + t5r, y0i = z0i + t5i;
  const float m1r = y0r - 1.25f * t5r, m1i = y0i - 1.25f * t5i;
  const float m2r = 0.559017f * (t1r - t2r), m2i = 0.559017f * (t1i - t2i);
  const float s1r = m1r + m2r, s1i = m1i + m2i, s2r = m1r - m2r, s2i = m1i - m2i;
  const float m3r = 0.95105654f * (ar + br), m3i = 0.95105654f * (ai + bi);
  const float pr = m3r - 1.5388417f * br, pi = m3i - 1.5388417f * bi;
  const float qr = m3r - 0.36327127f * ar, qi = m3i - 0.36327127f * ai;
  r[at[0]] = y0r;
  i[at[0]] = y0i;
  r[at[1]] = s1r + pi;
  i[at[1]] = s1i - pr;
  r[at[4]] = s1r - pi;
  i[at[4]] = s1i + pr;
  r[at[2]] = s2r + qi;
  i[at[2]] = s2i - qr;
  r[at[3]] = s2r - qi;
  i[at[3]] = s2i + qr;
}

inline void fft_5(float* r, float* i) {
  static const int kAt[5] = {0, 1, 2, 3, 4};
  fft_5s(r, i, kAt);
}

// 8 points: two 4-point halves (even, odd elements), the odd half twiddled by
// W8^k, combined by butterflies.
inline void fft_8(float* r, float* i) {
  const float h = 0.70710677f;
  float er[4] = {r[0], r[2], r[4], r[6]}, ei[4] = {i[0], i[2], i[4], i[6]};
  float orr[4] = {r[1], r[3], r[5], r[7]}, oi[4] = {i[1], i[3], i[5], i[7]};
  fft_4(er, ei);
  fft_4(orr, oi);
  // W8^1 = h - ih, W8^2 = -i, W8^3 = -h - ih.
  const float o1r = h * (orr[1] + oi[1]), o1i = h * (oi[1] - orr[1]);
  const float o2r = oi[2], o2i = -orr[2];
  const float o3r = h * (oi[3] - orr[3]), o3i = -h * (orr[3] + oi[3]);
  const float tr[4] = {orr[0], o1r, o2r, o3r}, ti[4] = {oi[0], o1i, o2i, o3i};
  for (int k = 0; k < 4; ++k) {
    r[k] = er[k] + tr[k];
    i[k] = ei[k] + ti[k];
    r[k + 4] = er[k] - tr[k];
    i[k + 4] = ei[k] - ti[k];
  }
}

// 10 points as 5 x 2 without twiddles: 5-point kernels on the elements
// 0, 2, 4, 6, 8 and 5, 7, 9, 1, 3; output k takes A[k mod 5] + (-1)^k B[k mod 5].
inline void fft_10(float* r, float* i) {
  static const int kEven[5] = {0, 2, 4, 6, 8};
  static const int kOdd[5] = {5, 7, 9, 1, 3};
  float ar[10], ai[10];
  std::memcpy(ar, r, sizeof(ar));
  std::memcpy(ai, i, sizeof(ai));
  fft_5s(ar, ai, kEven);
  fft_5s(ar, ai, kOdd);
  for (int k1 = 0; k1 < 5; ++k1) {
    const float Ar = ar[kEven[k1]], Ai = ai[kEven[k1]], Br = ar[kOdd[k1]], Bi = ai[kOdd[k1]];
    const int plus = (k1 % 2 == 0) ? k1 : k1 + 5;
    const int minus = (k1 % 2 == 0) ? k1 + 5 : k1;
    r[plus] = Ar + Br;
    i[plus] = Ai + Bi;
    r[minus] = Ar - Br;
    i[minus] = Ai - Bi;
  }
}

// Any odd R (up to 37): sums and differences of the pairs k, R - k, weighted
// by cos and -sin of 2πkl/R.
void fft_odd(float* r, float* i, int Radix, const float* TrigRe, const float* TrigIm, float* vRe, float* vIm,
             float* wRe, float* wIm) {
  const int half = (Radix - 1) / 2;
  float y0r = r[0], y0i = i[0];
  for (int k = 1; k <= half; ++k) {
    vRe[k] = r[k] + r[Radix - k];
    vIm[k] = i[k] + i[Radix - k];
    wRe[k] = r[k] - r[Radix - k];
    wIm[k] = i[k] - i[Radix - k];
    y0r += vRe[k];
    y0i += vIm[k];
  }
  const float z0r = r[0], z0i = i[0];
  for (int l = 1; l <= half; ++l) {
    float cr = z0r, ci = z0i, sr = 0.0f, si = 0.0f;
    for (int k = 1; k <= half; ++k) {
      const int m = (k * l) % Radix;
      const float c = TrigRe[m], s = TrigIm[m];
      cr += c * vRe[k];
      ci += c * vIm[k];
      sr += s * wRe[k];
      si += s * wIm[k];
    }
    r[l] = cr - si;
    i[l] = ci + sr;
    r[Radix - l] = cr + si;
    i[Radix - l] = ci - sr;
  }
  r[0] = y0r;
  i[0] = y0i;
}

struct PassScratch {
  float* TwiddleRe;
  float* TwiddleIm;
  float* TrigRe;
  float* TrigIm;
  float* zRe;
  float* zIm;
  float* vRe;
  float* vIm;
  float* wRe;
  float* wIm;
};

void Kernel(int Radix, const PassScratch& p) {
  switch (Radix) {
    case 1:
      break;
    case 2:
      fft_2(p.zRe, p.zIm);
      break;
    case 3:
      fft_3(p.zRe, p.zIm);
      break;
    case 4:
      fft_4(p.zRe, p.zIm);
      break;
    case 5:
      fft_5(p.zRe, p.zIm);
      break;
    case 8:
      fft_8(p.zRe, p.zIm);
      break;
    case 10:
      fft_10(p.zRe, p.zIm);
      break;
    default:
      fft_odd(p.zRe, p.zIm, Radix, p.TrigRe, p.TrigIm, p.vRe, p.vIm, p.wRe, p.wIm);
      break;
  }
}

void DftLoop_CPP(int SofarRadix, int Radix, int RemainRadix, float* yRe, float* yIm, const PassScratch& p) {
  const bool odd = (Radix % 2 == 1) && Radix != 1 && Radix != 3 && Radix != 5;
  if (odd) InitTrig(Radix, p.TrigRe, p.TrigIm);
  const float omega = kTwoPi / static_cast<float>(SofarRadix * Radix);
  const float c = std::cos(omega), s = -std::sin(omega);
  float tRe = 1.0f, tIm = 0.0f;
  const int span = SofarRadix * Radix;
  for (int g = 0; g < SofarRadix; ++g) {
    const bool twiddled = SofarRadix > 1 && g > 0;
    if (twiddled) {
      p.TwiddleRe[0] = 1.0f;
      p.TwiddleIm[0] = 0.0f;
      for (int k = 1; k < Radix; ++k) {
        const float a = p.TwiddleRe[k - 1] * tRe, b = p.TwiddleIm[k - 1] * tIm;
        const float e = p.TwiddleRe[k - 1] * tIm, f = p.TwiddleIm[k - 1] * tRe;
        p.TwiddleRe[k] = a - b;
        p.TwiddleIm[k] = e + f;
      }
    }
    for (int j = 0; j < RemainRadix; ++j) {
      const int base = j * span + g;
      for (int k = 0; k < Radix; ++k) {
        const float zr = yRe[base + k * SofarRadix], zi = yIm[base + k * SofarRadix];
        if (twiddled) {
          const float a = zr * p.TwiddleRe[k], b = zi * p.TwiddleIm[k];
          const float e = zr * p.TwiddleIm[k], f = zi * p.TwiddleRe[k];
          p.zRe[k] = a - b;
          p.zIm[k] = e + f;
        } else {
          p.zRe[k] = zr;
          p.zIm[k] = zi;
        }
      }
      Kernel(Radix, p);
      for (int k = 0; k < Radix; ++k) {
        yRe[base + k * SofarRadix] = p.zRe[k];
        yIm[base + k * SofarRadix] = p.zIm[k];
      }
    }
    // Next group twiddle: t <- t * (c + i s).
    const float a = tRe * c, b = tIm * s, e = tRe * s, f = tIm * c;
    tRe = a - b;
    tIm = e + f;
  }
}

// The forward real transform's pass: in the first pass (S = 1) the imaginary
// parts are zero and are not read (they are set, not loaded), so every
// kernel's upper outputs come out as the conjugates of its lower ones.
void RealDftLoop_CPP(int SofarRadix, int Radix, int RemainRadix, float* yRe, float* yIm, const PassScratch& p) {
  if (SofarRadix == 1) std::memset(yIm, 0, sizeof(float) * static_cast<size_t>(Radix * RemainRadix));
  DftLoop_CPP(SofarRadix, Radix, RemainRadix, yRe, yIm, p);
}

PassScratch ScratchOf(const IppsDFTSpec_R_32f* s) {
  return PassScratch{s->TwiddleRe_, s->TwiddleIm_, s->TrigRe_, s->TrigIm_, s->zRe_,
                     s->zIm_,       s->vRe_,       s->vIm_,    s->wRe_,    s->wIm_};
}

void ApplyGain(float* a, float* b, int n, float gain) {
  if (gain == 1.0f) return;
  if (gain == 0.0f) {
    std::memset(a, 0, sizeof(float) * static_cast<size_t>(n));
    if (b) std::memset(b, 0, sizeof(float) * static_cast<size_t>(n));
    return;
  }
  for (int k = 0; k < n; ++k) a[k] *= gain;
  if (b)
    for (int k = 0; k < n; ++k) b[k] *= gain;
}

}  // namespace

extern "C" {

IppStatus ARM_qvdDFTInitAlloc_R_32f(IppsDFTSpec_R_32f** ppDFTSpec, int Len, int flag, IppHintAlgorithm Hint) {
  (void)Hint;
  if (ppDFTSpec == nullptr) return ippStsNullPtrErr;
  *ppDFTSpec = nullptr;
  if (Len < 1) return ippStsSizeErr;
  if (flag != IPP_FFT_DIV_FWD_BY_N && flag != IPP_FFT_DIV_INV_BY_N && flag != IPP_FFT_DIV_BY_SQRTN &&
      flag != IPP_FFT_NODIV_BY_ANY)
    return ippStsFftFlagErr;
  IppsDFTSpec_R_32f* s = static_cast<IppsDFTSpec_R_32f*>(myCalloc(1, sizeof(IppsDFTSpec_R_32f)));
  if (s == nullptr) return ippStsMemAllocErr;
  if (!JwDftInit(Len, &s->nFactor_, s->SofarRadix_, s->ActualRadix_, s->RemainRadix_)) {
    myFree(s);
    return ippStsErr;
  }
  s->Len_ = Len;
  const float invLen = 1.0f / static_cast<float>(Len);
  switch (flag) {
    case IPP_FFT_DIV_FWD_BY_N:
      s->FwdGain_ = invLen;
      s->InvGain_ = 1.0f;
      break;
    case IPP_FFT_DIV_INV_BY_N:
      s->FwdGain_ = 1.0f;
      s->InvGain_ = invLen;
      break;
    case IPP_FFT_DIV_BY_SQRTN:
      s->FwdGain_ = s->InvGain_ = ARM_Sqrt_32f_asm(invLen);
      break;
    default:
      s->FwdGain_ = s->InvGain_ = 1.0f;
      break;
  }
  const size_t lr = static_cast<size_t>((Len + 4) / 4 * 4);
  s->BufAlo_ = static_cast<Ipp8u*>(myCalloc(324 + 4 * lr, sizeof(Ipp32f)));
  if (s->BufAlo_ == nullptr) {
    myFree(s);
    return ippStsMemAllocErr;
  }
  const uintptr_t a = reinterpret_cast<uintptr_t>(s->BufAlo_);
  float* p = reinterpret_cast<float*>((a + 15u) & ~static_cast<uintptr_t>(15u));
  Ipp32f** big[4] = {&s->xBufR_, &s->xBufI_, &s->yBufR_, &s->yBufI_};
  for (Ipp32f** f : big) {
    *f = p;
    p += lr;
  }
  Ipp32f** mid[6] = {&s->TwiddleRe_, &s->TwiddleIm_, &s->TrigRe_, &s->TrigIm_, &s->zRe_, &s->zIm_};
  for (Ipp32f** f : mid) {
    *f = p;
    p += 40;
  }
  Ipp32f** small[4] = {&s->vRe_, &s->vIm_, &s->wRe_, &s->wIm_};
  for (Ipp32f** f : small) {
    *f = p;
    p += 20;
  }
  *ppDFTSpec = s;
  return ippStsNoErr;
}

IppStatus ARM_qvdDFTFree_R_32f(IppsDFTSpec_R_32f* pDFTSpec) {
  if (pDFTSpec == nullptr) return ippStsNullPtrErr;
  myFree(pDFTSpec->BufAlo_);
  myFree(pDFTSpec);
  return ippStsNoErr;
}

IppStatus ARM_qvdDFTGetBufSize_R_32f(const IppsDFTSpec_R_32f* pDFTSpec, int* pSize) {
  if (pDFTSpec == nullptr || pSize == nullptr) return ippStsNullPtrErr;
  *pSize = 0;
  return ippStsNoErr;
}

IppStatus ARM_qvdDFTFwd_RToCCS_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsDFTSpec_R_32f* pDFTSpec,
                                   Ipp8u* pBuffer) {
  (void)pBuffer;
  if (pSrc == nullptr || pDst == nullptr || pDFTSpec == nullptr) return ippStsNullPtrErr;
  const IppsDFTSpec_R_32f* s = pDFTSpec;
  const int L = s->Len_;
  const PassScratch scratch = ScratchOf(s);
  ReindexR(s->ActualRadix_, s->RemainRadix_, s->nFactor_, L, pSrc, s->yBufR_);
  for (int i = 1; i <= s->nFactor_; ++i)
    RealDftLoop_CPP(s->SofarRadix_[i], s->ActualRadix_[i], s->RemainRadix_[i], s->yBufR_, s->yBufI_, scratch);
  ApplyGain(s->yBufR_, s->yBufI_, L, s->FwdGain_);
  for (int k = 0; k <= L / 2; ++k) {
    pDst[2 * k] = s->yBufR_[k];
    pDst[2 * k + 1] = s->yBufI_[k];
  }
  return ippStsNoErr;
}

IppStatus ARM_qvdDFTInv_CCSToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsDFTSpec_R_32f* pDFTSpec,
                                   Ipp8u* pBuffer) {
  (void)pBuffer;
  if (pSrc == nullptr || pDst == nullptr || pDFTSpec == nullptr) return ippStsNullPtrErr;
  const IppsDFTSpec_R_32f* s = pDFTSpec;
  const int L = s->Len_;
  const PassScratch scratch = ScratchOf(s);
  for (int k = 0; k <= L / 2; ++k) {
    s->xBufR_[k] = pSrc[2 * k];
    s->xBufI_[k] = pSrc[2 * k + 1];
  }
  for (int k = 1; k <= (L - 1) / 2; ++k) {
    s->xBufR_[L - k] = s->xBufR_[k];
    s->xBufI_[L - k] = -s->xBufI_[k];
  }
  // A forward transform of the conjugated spectrum: its real part is the
  // real part of the inverse.
  ReindexInv(s->ActualRadix_, s->RemainRadix_, s->nFactor_, L, s->xBufR_, s->xBufI_, s->yBufR_, s->yBufI_);
  for (int i = 1; i <= s->nFactor_; ++i)
    DftLoop_CPP(s->SofarRadix_[i], s->ActualRadix_[i], s->RemainRadix_[i], s->yBufR_, s->yBufI_, scratch);
  ApplyGain(s->yBufR_, nullptr, L, s->InvGain_);
  std::memcpy(pDst, s->yBufR_, sizeof(float) * static_cast<size_t>(L));
  return ippStsNoErr;
}

}  // extern "C"
