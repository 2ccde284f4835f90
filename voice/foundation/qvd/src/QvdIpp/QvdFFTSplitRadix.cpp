// Split-radix FFT engine and the complex and Pack transforms over it.
//
// ARM_Srfft_ is decimation in frequency: one L-shaped butterfly pass over the
// four quarters of N points leaves the even outputs in the first half and the
// outputs 4k+1 and 4k+3 (twiddled by W^j and W^3j) in the last two quarters;
// the half and the two quarters are transformed the same way, so the result
// comes out in bit-reversed order. One template serves split arrays (stride 1)
// and interleaved data (stride 2, imaginary part one float after the real).

#include <cmath>
#include <cstring>

#include "ARM_Sqrt.h"
#include "QvdFFTC.h"
#include "myMalloc.h"

// Twiddle tables W1n<n>r/i, W3n<n>r/i for n = 2 .. 1024 (the n = 2 arrays
// have room for 4, the last two zero).
#define QVD_SR_TABLES(n, room)                                                     \
  float W1n##n##r[room];                                                           \
  float W1n##n##i[room];                                                           \
  float W3n##n##r[room];                                                           \
  float W3n##n##i[room];
extern "C" {
QVD_SR_TABLES(2, 4)
QVD_SR_TABLES(4, 4)
QVD_SR_TABLES(8, 8)
QVD_SR_TABLES(16, 16)
QVD_SR_TABLES(32, 32)
QVD_SR_TABLES(64, 64)
QVD_SR_TABLES(128, 128)
QVD_SR_TABLES(256, 256)
QVD_SR_TABLES(512, 512)
QVD_SR_TABLES(1024, 1024)

#define QVD_SR_ROW(W, part) \
  {W##2##part, W##4##part, W##8##part, W##16##part, W##32##part, W##64##part, W##128##part, W##256##part, W##512##part, W##1024##part}
float* const W1n_R[10] = QVD_SR_ROW(W1n, r);
float* const W1n_I[10] = QVD_SR_ROW(W1n, i);
float* const W3n_R[10] = QVD_SR_ROW(W3n, r);
float* const W3n_I[10] = QVD_SR_ROW(W3n, i);
}

namespace {

bool FftNeedSetting = true;  // the tables are filled once, on first use

constexpr float kHalfSqrt2 = 0.70710677f;

// ---- Engine ----

template <int S, bool Inv>
inline void Leaf2(float* re, float* im) {
  const float ar = re[0], ai = im[0];
  re[0] = ar + re[S];
  im[0] = ai + im[S];
  re[S] = ar - re[S];
  im[S] = ai - im[S];
}

// Outputs X0, X2, X1, X3.
template <int S, bool Inv>
inline void Leaf4(float* re, float* im) {
  const float s0r = re[0] + re[2 * S], s0i = im[0] + im[2 * S];
  const float d0r = re[0] - re[2 * S], d0i = im[0] - im[2 * S];
  const float s1r = re[S] + re[3 * S], s1i = im[S] + im[3 * S];
  const float d1r = re[S] - re[3 * S], d1i = im[S] - im[3 * S];
  re[0] = s0r + s1r;
  im[0] = s0i + s1i;
  re[S] = s0r - s1r;
  im[S] = s0i - s1i;
  if (!Inv) {  // d0 -/+ i·d1
    re[2 * S] = d0r + d1i;
    im[2 * S] = d0i - d1r;
    re[3 * S] = d0r - d1i;
    im[3 * S] = d0i + d1r;
  } else {
    re[2 * S] = d0r - d1i;
    im[2 * S] = d0i + d1r;
    re[3 * S] = d0r + d1i;
    im[3 * S] = d0i - d1r;
  }
}

// One L-shaped pass over N = 4q points with the twiddles of level q.
template <int S, bool Inv>
inline void LPass(float* re, float* im, int q, const float* w1r, const float* w1i, const float* w3r,
                  const float* w3i) {
  for (int j = 0; j < q; ++j) {
    float* r0 = re + S * j;
    float* i0 = im + S * j;
    const float ar = r0[0], ai = i0[0];
    const float br = r0[S * q], bi = i0[S * q];
    const float cr = r0[2 * S * q], ci = i0[2 * S * q];
    const float dr = r0[3 * S * q], di = i0[3 * S * q];
    r0[0] = ar + cr;
    i0[0] = ai + ci;
    r0[S * q] = br + dr;
    i0[S * q] = bi + di;
    const float acr = ar - cr, aci = ai - ci, bdr = br - dr, bdi = bi - di;
    // u = (a - c) - i(b - d), v = (a - c) + i(b - d); the inverse swaps them.
    float ur = acr + bdi, ui = aci - bdr, vr = acr - bdi, vi = aci + bdr;
    if (Inv) {
      float t = ur;
      ur = vr;
      vr = t;
      t = ui;
      ui = vi;
      vi = t;
    }
    const float c1 = w1r[j], s1 = Inv ? -w1i[j] : w1i[j];
    const float c3 = w3r[j], s3 = Inv ? -w3i[j] : w3i[j];
    const float p1 = ur * c1, p2 = ui * s1, p3 = ur * s1, p4 = ui * c1;
    const float q1 = vr * c3, q2 = vi * s3, q3 = vr * s3, q4 = vi * c3;
    r0[2 * S * q] = p1 - p2;
    i0[2 * S * q] = p3 + p4;
    r0[3 * S * q] = q1 - q2;
    i0[3 * S * q] = q3 + q4;
  }
}

// 8 points: one pass with W8^j, W8^3j, then 4 + 2 + 2.
template <int S, bool Inv>
inline void Leaf8(float* re, float* im) {
  static const float w1r[2] = {1.0f, kHalfSqrt2}, w1i[2] = {0.0f, -kHalfSqrt2};
  static const float w3r[2] = {1.0f, -kHalfSqrt2}, w3i[2] = {0.0f, -kHalfSqrt2};
  LPass<S, Inv>(re, im, 2, w1r, w1i, w3r, w3i);
  Leaf4<S, Inv>(re, im);
  Leaf2<S, Inv>(re + 4 * S, im + 4 * S);
  Leaf2<S, Inv>(re + 6 * S, im + 6 * S);
}

template <int S, bool Inv>
void SplitRadix(float* re, float* im, int nBit) {
  while (nBit >= 4) {
    const int q = 1 << (nBit - 2);
    const int j = nBit - 3;  // table entry of level q
    LPass<S, Inv>(re, im, q, W1n_R[j], W1n_I[j], W3n_R[j], W3n_I[j]);
    SplitRadix<S, Inv>(re, im, nBit - 1);
    SplitRadix<S, Inv>(re + 2 * S * q, im + 2 * S * q, nBit - 2);
    re += 3 * S * q;
    im += 3 * S * q;
    nBit -= 2;
  }
  switch (nBit) {
    case 3:
      Leaf8<S, Inv>(re, im);
      break;
    case 2:
      Leaf4<S, Inv>(re, im);
      break;
    case 1:
      Leaf2<S, Inv>(re, im);
      break;
    default:
      break;
  }
}

// The bit reversal of i + 1 from that of i, over n = 2^bits values.
inline unsigned NextReversed(unsigned r, unsigned n) {
  unsigned mask = n >> 1;
  while (r & mask) {
    r ^= mask;
    mask >>= 1;
  }
  return r | mask;
}

void ReverseRange(float* p, int n) {
  for (int i = 0, j = n - 1; i < j; ++i, --j) {
    const float t = p[i];
    p[i] = p[j];
    p[j] = t;
  }
}

void Scale(float* p, int n, float gain) {
  if (gain == 1.0f) return;
  if (gain == 0.0f) {
    std::memset(p, 0, sizeof(float) * static_cast<size_t>(n));
    return;
  }
  for (int k = 0; k < n; ++k) p[k] *= gain;
}

// ---- Real split steps ----
//
// Both directions work in a "slot" layout of N floats in which slot k (floats
// 2k, 2k+1) holds X[k] (or Z[k]) for 0 < k < N/2 and slot 0 holds Re X[0],
// Re X[N/2]. A step reads the pair of slots k, N/2-k before writing them, so
// it runs in place; the layouts are a cheap rearrangement away.

// Z (interleaved) -> slots of X, times g2.
void ForwardSlots(float* d, const float* z, float g2, int Order) {
  const int N = 1 << Order;
  const int h = N / 2, q = N / 4;
  const float* wr = Order >= 3 ? W1n_R[Order - 3] : nullptr;
  const float* wi = Order >= 3 ? W1n_I[Order - 3] : nullptr;
  for (int k = 1; k < q; ++k) {
    const int m = h - k;
    const float zr = z[2 * k], zi = z[2 * k + 1], yr = z[2 * m], yi = -z[2 * m + 1];  // y = conj Z[N/2-k]
    const float er = 0.5f * (zr + yr), ei = 0.5f * (zi + yi);
    const float fr = 0.5f * (zr - yr), fi = 0.5f * (zi - yi);
    // o = -i·f·W^k ; X[k] = e + o, X[N/2-k] = conj(e - o)
    const float a = fr * wr[k], b = fi * wi[k], c = fr * wi[k], e = fi * wr[k];
    const float twr = a - b, twi = c + e;  // f·W^k
    const float orr = twi, oi = -twr;
    const float xr = er + orr, xi = ei + oi, xr2 = er - orr, xi2 = -(ei - oi);
    d[2 * k] = xr * g2;
    d[2 * k + 1] = xi * g2;
    d[2 * m] = xr2 * g2;
    d[2 * m + 1] = xi2 * g2;
  }
  const float z0r = z[0], z0i = z[1];
  const float qr = z[2 * q], qi = z[2 * q + 1];
  d[2 * q] = qr * g2;
  d[2 * q + 1] = -qi * g2;
  const float x0 = z0r + z0i, xh = z0r - z0i;
  d[0] = x0 * g2;
  d[1] = xh * g2;
}

// Slots of X -> 2·Z (interleaved).
void InverseSlots(float* d, int Order) {
  const int N = 1 << Order;
  const int h = N / 2, q = N / 4;
  const float* wr = Order >= 3 ? W1n_R[Order - 3] : nullptr;
  const float* wi = Order >= 3 ? W1n_I[Order - 3] : nullptr;
  for (int k = 1; k < q; ++k) {
    const int m = h - k;
    const float xr = d[2 * k], xi = d[2 * k + 1], yr = d[2 * m], yi = -d[2 * m + 1];  // y = conj X[N/2-k]
    const float sr = xr + yr, si = xi + yi, fr = xr - yr, fi = xi - yi;
    // t = i·W^-k·f, W^-k = conj W^k
    const float a = fr * wr[k], b = fi * wi[k], c = fi * wr[k], e = fr * wi[k];
    const float gr = a + b, gi = c - e;  // f·conj W^k
    const float tr = -gi, ti = gr;
    const float zr = sr + tr, zi = si + ti;  // 2Z[k]
    // 2Z[N/2-k] = conj(s - t): same pair seen from the other side.
    const float zr2 = sr - tr, zi2 = -(si - ti);
    d[2 * k] = zr;
    d[2 * k + 1] = zi;
    d[2 * m] = zr2;
    d[2 * m + 1] = zi2;
  }
  // 2Z[N/4] = 2·conj X[N/4].
  d[2 * q] = 2.0f * d[2 * q];
  d[2 * q + 1] = -2.0f * d[2 * q + 1];
  const float x0 = d[0], xh = d[1];
  d[0] = x0 + xh;
  d[1] = x0 - xh;
}

}  // namespace

extern "C" {

void ARM_SetCoefTbl(void) {
  W1n2r[0] = 1.0f;
  W1n2r[1] = kHalfSqrt2;
  W1n2i[0] = 0.0f;
  W1n2i[1] = -kHalfSqrt2;
  W3n2r[0] = 1.0f;
  W3n2r[1] = -kHalfSqrt2;
  W3n2i[0] = 0.0f;
  W3n2i[1] = -kHalfSqrt2;
  for (int j = 1; j < 10; ++j) {
    const int p = 1 << j;  // previous level
    const float *pr = W1n_R[j - 1], *pi = W1n_I[j - 1], *pr3 = W3n_R[j - 1], *pi3 = W3n_I[j - 1];
    float *nr = W1n_R[j], *ni = W1n_I[j], *nr3 = W3n_R[j], *ni3 = W3n_I[j];
    const float s1 = 1.0f + pr[1], s3 = 1.0f + pr3[1];
    const float sq1 = s1 * s1, sq3 = s3 * s3, ii1 = pi[1] * pi[1], ii3 = pi3[1] * pi3[1];
    const float t[2] = {sq1 + ii1, sq3 + ii3};
    float root[2];
    ARM_Sqrt_32fx2_asm(root, t);
    const float A = 1.0f / root[0], B = 1.0f / root[1];
    for (int k = 0; k < p; ++k) {
      nr[2 * k] = pr[k];
      ni[2 * k] = pi[k];
      nr3[2 * k] = pr3[k];
      ni3[2 * k] = pi3[k];
    }
    for (int k = 0; k < p - 1; ++k) {
      nr[2 * k + 1] = A * (pr[k] + pr[k + 1]);
      ni[2 * k + 1] = A * (pi[k] + pi[k + 1]);
      nr3[2 * k + 1] = B * (pr3[k] + pr3[k + 1]);
      ni3[2 * k + 1] = B * (pi3[k] + pi3[k + 1]);
    }
    // The value one step past the previous table: -i for W1, +i for W3.
    nr[2 * p - 1] = A * pr[p - 1];
    ni[2 * p - 1] = A * (pi[p - 1] - 1.0f);
    nr3[2 * p - 1] = B * pr3[p - 1];
    ni3[2 * p - 1] = B * (pi3[p - 1] + 1.0f);
  }
}

void ARM_SrfftInit(void) {
  if (FftNeedSetting) {
    ARM_SetCoefTbl();
    FftNeedSetting = false;
  }
}

void ARM_Srfft_(float* Re, float* Im, int nBit) { SplitRadix<1, false>(Re, Im, nBit); }
void ARM_Srifft_(float* Re, float* Im, int nBit) { SplitRadix<1, true>(Re, Im, nBit); }
void ARM_Srfft_cplx(float* pSrcDst, int nBit) { SplitRadix<2, false>(pSrcDst, pSrcDst + 1, nBit); }
void ARM_Srfft2_(float* Re, float* Im) { Leaf2<1, false>(Re, Im); }
void ARM_Srfft4_(float* Re, float* Im) { Leaf4<1, false>(Re, Im); }
void ARM_Srfft8_(float* Re, float* Im) { Leaf8<1, false>(Re, Im); }
void ARM_Srifft4_(float* Re, float* Im) { Leaf4<1, true>(Re, Im); }
void ARM_Srifft8_(float* Re, float* Im) { Leaf8<1, true>(Re, Im); }

void ARM_BitReverse(float* Bsd, int nBit) {
  const unsigned n = 1u << nBit;
  unsigned r = 0;  // the reversal of i, counted up with the carry running downward
  for (unsigned i = 0; i < n; ++i) {
    if (i < r) {
      const float t = Bsd[i];
      Bsd[i] = Bsd[r];
      Bsd[r] = t;
    }
    r = NextReversed(r, n);
  }
}

void ARM_BitReverseTo(float* Dst, const float* Src, int nBit) {
  const unsigned n = 1u << nBit;
  unsigned r = 0;
  for (unsigned i = 0; i < n; ++i) {
    Dst[r] = Src[i];
    r = NextReversed(r, n);
  }
}

// Deinterleaving rotates the index bits right by one: a reversal of all bits
// followed by a reversal of the low Pwr - 1 bits in each half.
void ARM_Deinterleave2Pwr2(float* Bsd, int Pwr) {
  if (Pwr < 2) return;
  ARM_BitReverse(Bsd, Pwr);
  ARM_BitReverse(Bsd, Pwr - 1);
  ARM_BitReverse(Bsd + (1 << (Pwr - 1)), Pwr - 1);
}

void ARM_Interleave2Pwr2(float* Bsd, int Pwr) {
  if (Pwr < 2) return;
  ARM_BitReverse(Bsd, Pwr - 1);
  ARM_BitReverse(Bsd + (1 << (Pwr - 1)), Pwr - 1);
  ARM_BitReverse(Bsd, Pwr);
}

void ARM_FwdCCS(float* Dst, const float* Src, float gain, int Order) {
  const int N = 1 << Order;
  ForwardSlots(Dst, Src, 2.0f * gain, Order);
  const float xh = Dst[1];
  Dst[1] = 0.0f;
  Dst[N] = xh;
  Dst[N + 1] = 0.0f;
}

void ARM_FwdPACK(float* Dst, const float* Src, float gain, int Order) {
  const int N = 1 << Order;
  ForwardSlots(Dst, Src, 2.0f * gain, Order);
  const float xh = Dst[1];
  std::memmove(Dst + 1, Dst + 2, sizeof(float) * static_cast<size_t>(N - 2));
  Dst[N - 1] = xh;
}

void ARM_FwdRFIB(float* Dst, const float* Src, int Order) {
  const int N = 1 << Order;
  ForwardSlots(Dst, Src, 2.0f, Order);
  // [X0, Re X1 .. | X(N/2), Im X1 .. Im X(N/2-1)], then the imaginary run reversed.
  ARM_Deinterleave2Pwr2(Dst, Order);
  ReverseRange(Dst + N / 2 + 1, N / 2 - 1);
}

void ARM_InvCCS(float* Dst, const float* Src, int Order) {
  const int N = 1 << Order;
  if (Dst != Src) std::memcpy(Dst, Src, sizeof(float) * static_cast<size_t>(N));
  Dst[1] = Src[N];
  InverseSlots(Dst, Order);
  ARM_Deinterleave2Pwr2(Dst, Order);
}

void ARM_InvCCS_I(float* Buf, int Order) { ARM_InvCCS(Buf, Buf, Order); }

void ARM_InvPACK(float* Dst, const float* Src, int Order) {
  const int N = 1 << Order;
  if (Dst == Src) {
    ARM_InvPACK_I(Dst, Order);
    return;
  }
  Dst[0] = Src[0];
  Dst[1] = Src[N - 1];
  std::memcpy(Dst + 2, Src + 1, sizeof(float) * static_cast<size_t>(N - 2));
  InverseSlots(Dst, Order);
  ARM_Deinterleave2Pwr2(Dst, Order);
}

void ARM_InvPACK_I(float* Buf, int Order) {
  const int N = 1 << Order;
  const float xh = Buf[N - 1];
  std::memmove(Buf + 2, Buf + 1, sizeof(float) * static_cast<size_t>(N - 2));
  Buf[1] = xh;
  InverseSlots(Buf, Order);
  ARM_Deinterleave2Pwr2(Buf, Order);
}

void ARM_InvRFIB(float* Dst, const float* Src, int Order) {
  const int N = 1 << Order;
  if (Dst != Src) std::memcpy(Dst, Src, sizeof(float) * static_cast<size_t>(N));
  ReverseRange(Dst + N / 2 + 1, N / 2 - 1);
  ARM_Interleave2Pwr2(Dst, Order);
  InverseSlots(Dst, Order);
  ARM_Deinterleave2Pwr2(Dst, Order);
}

}  // extern "C"

namespace {

template <class Spec>
IppStatus InitSpec(Spec** ppFFTSpec, int Order, int flag, unsigned maxOrder) {
  ARM_SrfftInit();
  if (ppFFTSpec == nullptr) return ippStsNullPtrErr;
  *ppFFTSpec = nullptr;
  if (static_cast<unsigned>(Order) > maxOrder) return ippStsFftOrderErr;
  if (flag != IPP_FFT_DIV_FWD_BY_N && flag != IPP_FFT_DIV_INV_BY_N && flag != IPP_FFT_DIV_BY_SQRTN &&
      flag != IPP_FFT_NODIV_BY_ANY)
    return ippStsFftFlagErr;
  Spec* s = static_cast<Spec*>(myCalloc(1, sizeof(Spec)));
  if (s == nullptr) return ippStsMemAllocErr;
  s->order_ = Order;
  const float inv = 1.0f / static_cast<float>(1 << Order);
  switch (flag) {
    case IPP_FFT_DIV_FWD_BY_N:
      s->FwdGain_ = inv;
      s->InvGain_ = 1.0f;
      break;
    case IPP_FFT_DIV_INV_BY_N:
      s->FwdGain_ = 1.0f;
      s->InvGain_ = inv;
      break;
    case IPP_FFT_DIV_BY_SQRTN:
      s->FwdGain_ = s->InvGain_ = ARM_Sqrt_32f_asm(inv);
      break;
    default:
      s->FwdGain_ = s->InvGain_ = 1.0f;
      break;
  }
  *ppFFTSpec = s;
  return ippStsNoErr;
}

template <bool Inv>
IppStatus Interleaved(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* spec) {
  if (pSrc == nullptr || pDst == nullptr || spec == nullptr) return ippStsNullPtrErr;
  const int order = spec->order_;
  const int N = 1 << order;
  float* d = reinterpret_cast<float*>(pDst);
  if (pSrc == pDst) {
    ARM_Deinterleave2Pwr2(d, order + 1);
  } else {
    const float* s = reinterpret_cast<const float*>(pSrc);
    for (int n = 0; n < N; ++n) {
      d[n] = s[2 * n];
      d[N + n] = s[2 * n + 1];
    }
  }
  if (Inv)
    ARM_Srifft_(d, d + N, order);
  else
    ARM_Srfft_(d, d + N, order);
  ARM_BitReverse(d, order + 1);
  Scale(d, 2 * N, Inv ? spec->InvGain_ : spec->FwdGain_);
  return ippStsNoErr;
}

template <bool Inv>
IppStatus Split(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstRe, Ipp32f* pDstIm,
                const IppsFFTSpec_C_32f* spec) {
  if (pSrcRe == nullptr || pSrcIm == nullptr || pDstRe == nullptr || pDstIm == nullptr || spec == nullptr)
    return ippStsNullPtrErr;
  const int order = spec->order_;
  const int N = 1 << order;
  const size_t bytes = sizeof(float) * static_cast<size_t>(N);
  if (pSrcRe != pDstRe) std::memmove(pDstRe, pSrcRe, bytes);
  if (pSrcIm != pDstIm) std::memmove(pDstIm, pSrcIm, bytes);
  if (Inv)
    ARM_Srifft_(pDstRe, pDstIm, order);
  else
    ARM_Srfft_(pDstRe, pDstIm, order);
  ARM_BitReverse(pDstRe, order);
  ARM_BitReverse(pDstIm, order);
  const float gain = Inv ? spec->InvGain_ : spec->FwdGain_;
  Scale(pDstRe, N, gain);
  Scale(pDstIm, N, gain);
  return ippStsNoErr;
}

// The entry both Pack transforms share: the pointer check, the tables, and
// the one-point transform (a copy). True when that finished the call, with
// its result in *status.
bool PackEntryDone(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* spec, IppStatus* status) {
  if (pSrc == nullptr || pDst == nullptr || spec == nullptr) {
    *status = ippStsNullPtrErr;
    return true;
  }
  ARM_SrfftInit();
  if (spec->order_ == 0) {
    pDst[0] = pSrc[0];
    *status = ippStsNoErr;
    return true;
  }
  return false;
}

}  // namespace

extern "C" {

IppStatus ARM_qvdFFTInitAlloc_C_32fc(IppsFFTSpec_C_32fc** ppFFTSpec, int Order, int flag, IppHintAlgorithm Hint) {
  (void)Hint;
  return InitSpec(ppFFTSpec, Order, flag, 11u);
}

IppStatus ARM_qvdFFTInitAlloc_C_32f(IppsFFTSpec_C_32f** ppFFTSpec, int Order, int flag, IppHintAlgorithm Hint) {
  (void)Hint;
  return InitSpec(ppFFTSpec, Order, flag, 12u);
}

IppStatus ARM_qvdFFTFree_C_32fc(IppsFFTSpec_C_32fc* pFFTSpec) {
  if (pFFTSpec == nullptr) return ippStsNullPtrErr;
  myFree(pFFTSpec);
  return ippStsNoErr;
}

IppStatus ARM_qvdFFTFree_C_32f(IppsFFTSpec_C_32f* pFFTSpec) {
  if (pFFTSpec == nullptr) return ippStsNullPtrErr;
  myFree(pFFTSpec);
  return ippStsNoErr;
}

IppStatus ARM_qvdFFTGetBufSize_C_32fc(const IppsFFTSpec_C_32fc* pFFTSpec, int* pSize) {
  if (pFFTSpec == nullptr || pSize == nullptr) return ippStsNullPtrErr;
  *pSize = 0;
  return ippStsNoErr;
}

IppStatus ARM_qvdFFTFwd_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pFFTSpec,
                                  Ipp8u* pBuffer) {
  (void)pBuffer;
  return Interleaved<false>(pSrc, pDst, pFFTSpec);
}

IppStatus ARM_qvdFFTInv_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pFFTSpec,
                                  Ipp8u* pBuffer) {
  (void)pBuffer;
  return Interleaved<true>(pSrc, pDst, pFFTSpec);
}

IppStatus ARM_qvdFFTFwd_CToC_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstRe, Ipp32f* pDstIm,
                                 const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u* pBuffer) {
  (void)pBuffer;
  return Split<false>(pSrcRe, pSrcIm, pDstRe, pDstIm, pFFTSpec);
}

IppStatus ARM_qvdFFTInv_CToC_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstRe, Ipp32f* pDstIm,
                                 const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u* pBuffer) {
  (void)pBuffer;
  return Split<true>(pSrcRe, pSrcIm, pDstRe, pDstIm, pFFTSpec);
}

IppStatus ARM_qvdFFTFwd_RToPack_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec,
                                    Ipp8u* pBuffer) {
  (void)pBuffer;
  IppStatus status;
  if (PackEntryDone(pSrc, pDst, pFFTSpec, &status)) return status;
  const int order = pFFTSpec->order_;
  if (order == 1) {
    const float x0 = pSrc[0], x1 = pSrc[1];
    pDst[0] = x0 + x1;
    pDst[1] = x0 - x1;
    Scale(pDst, 2, pFFTSpec->FwdGain_);
    return ippStsNoErr;
  }
  const int N = 1 << order;
  if (pSrc == pDst) {
    ARM_Deinterleave2Pwr2(pDst, order);
  } else {
    for (int n = 0; n < N / 2; ++n) {
      pDst[n] = pSrc[2 * n];
      pDst[N / 2 + n] = pSrc[2 * n + 1];
    }
  }
  ARM_Srfft_(pDst, pDst + N / 2, order - 1);
  ARM_BitReverse(pDst, order);
  ARM_FwdPACK(pDst, pDst, 0.5f * pFFTSpec->FwdGain_, order);
  return ippStsNoErr;
}

IppStatus ARM_qvdFFTInv_PackToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec,
                                    Ipp8u* pBuffer) {
  (void)pBuffer;
  IppStatus status;
  if (PackEntryDone(pSrc, pDst, pFFTSpec, &status)) return status;
  const int order = pFFTSpec->order_;
  const int N = 1 << order;
  if (order == 1) {
    const float a = pSrc[0], b = pSrc[1];
    pDst[0] = a + b;
    pDst[1] = a - b;
  } else {
    if (pSrc == pDst)
      ARM_InvPACK_I(pDst, order);
    else
      ARM_InvPACK(pDst, pSrc, order);
    ARM_Srifft_(pDst, pDst + N / 2, order - 1);
    ARM_BitReverse(pDst, order);
  }
  // The plain inverse sum, times 1/N (exact), times InvGain_: the scaling of
  // the CCS inverse of the same spec.
  Scale(pDst, N, 1.0f / static_cast<float>(N));
  Scale(pDst, N, pFFTSpec->InvGain_);
  return ippStsNoErr;
}

}  // extern "C"
