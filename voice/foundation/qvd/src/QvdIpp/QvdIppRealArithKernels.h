// Shared element-wise kernels of the real and complex arithmetic members.
//
// A member is written once as a generic lambda over its operands; ForEach runs
// it on vector lanes over blocks and on plain scalars over the tail. The lane
// operations are the IEEE single operations of the scalar path, so every
// element gets the same bits whichever path computes it.
//
// Float lanes are SSE2 only: 32-bit ARM NEON float arithmetic flushes
// subnormal operands and results to zero, which the scalar VFP path does not,
// so on ARM the float members stay scalar. Integer lanes (saturating 16-bit,
// wrapping and saturating 32-bit) are exact on both vector units.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "QvdIppRules.h"
#include "ipp_types.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define QVD_ARITH_FLOAT_LANES 1
#define QVD_ARITH_INT_LANES 1
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#define QVD_ARITH_FLOAT_LANES 0
#define QVD_ARITH_INT_LANES 1
#else
#define QVD_ARITH_FLOAT_LANES 0
#define QVD_ARITH_INT_LANES 0
#endif

namespace qvd {
namespace arith {

// Null pointers first, then the length; 0 (ippStsNoErr) when both pass.
template <class... P>
inline IppStatus CheckArgs(int len, const P*... p) {
  if (((p == nullptr) || ...)) return ippStsNullPtrErr;
  return len < 1 ? ippStsSizeErr : ippStsNoErr;
}

template <class T>
inline void ZeroFill(T* d, int len) {
  std::memset(static_cast<void*>(d), 0, sizeof(T) * static_cast<size_t>(len));
}

// Copy shortcut; the destination may overlap the source.
template <class T>
inline void CopyOver(const T* s, T* d, int len) {
  if (s != d) std::memmove(static_cast<void*>(d), s, sizeof(T) * static_cast<size_t>(len));
}

// A complex value in the kernels: one float, or one lane vector per part.
template <class T>
struct Cx {
  T re, im;
};
template <class T>
inline Cx<T> MakeCx(T re, T im) {
  return {re, im};
}

// Products with every partial product rounded before the pair is combined.
template <class A, class B>
inline auto CxMul(Cx<A> x, Cx<B> y) {
  return MakeCx(x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re);
}
template <class A, class B>
inline auto CxMulConj(Cx<A> x, Cx<B> y) {
  return MakeCx(x.re * y.re + x.im * y.im, x.im * y.re - x.re * y.im);
}

// ---- scalar element access -------------------------------------------------
inline float At(const float* p, int n) { return p[n]; }
inline Ipp16s At(const Ipp16s* p, int n) { return p[n]; }
inline Ipp32s At(const Ipp32s* p, int n) { return p[n]; }
inline Cx<float> At(const Ipp32fc* p, int n) { return {p[n].re, p[n].im}; }
template <class T>
inline void Put(T* p, int n, T v) {
  p[n] = v;
}
inline void Put(Ipp32fc* p, int n, Cx<float> v) {
  p[n].re = v.re;
  p[n].im = v.im;
}

inline float Abs(float x) { return std::fabs(x); }

// ---- scalar integer rules --------------------------------------------------
inline Ipp16s SatAdd(Ipp16s a, Ipp16s b) { return Sat16s(int32_t{a} + int32_t{b}); }
inline Ipp16s SatSub(Ipp16s a, Ipp16s b) { return Sat16s(int32_t{a} - int32_t{b}); }
inline Ipp32s WrapAdd(Ipp32s a, Ipp32s b) { return Wrap32s(int64_t{a} + int64_t{b}); }
inline Ipp32s WrapSub(Ipp32s a, Ipp32s b) { return Wrap32s(int64_t{a} - int64_t{b}); }
inline Ipp32s SatAdd32(Ipp32s a, Ipp32s b) { return Sat32s(int64_t{a} + int64_t{b}); }

// Lane width per destination element type; 0 means scalar only.
template <class T>
struct Lanes {
  static constexpr int kWidth = 0;
};

// ---- float lanes ------------------------------------------------------------
#if QVD_ARITH_FLOAT_LANES
struct F4 {
  __m128 v;
};
inline F4 Splat(float x) { return {_mm_set1_ps(x)}; }
#define QVD_ARITH_F4_OP(op, insn)                                              \
  inline F4 operator op(F4 a, F4 b) { return {insn(a.v, b.v)}; }               \
  inline F4 operator op(F4 a, float b) { return {insn(a.v, _mm_set1_ps(b))}; } \
  inline F4 operator op(float a, F4 b) { return {insn(_mm_set1_ps(a), b.v)}; }
QVD_ARITH_F4_OP(+, _mm_add_ps)
QVD_ARITH_F4_OP(-, _mm_sub_ps)
QVD_ARITH_F4_OP(*, _mm_mul_ps)
QVD_ARITH_F4_OP(/, _mm_div_ps)
#undef QVD_ARITH_F4_OP
inline F4 Abs(F4 a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }

inline F4 Block(const float* p, int n) { return {_mm_loadu_ps(p + n)}; }
inline void PutBlock(float* p, int n, F4 v) { _mm_storeu_ps(p + n, v.v); }
// Four complex values split into a lane vector of real and one of imaginary parts.
inline Cx<F4> Block(const Ipp32fc* p, int n) {
  const float* f = reinterpret_cast<const float*>(p + n);
  __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4);
  return {{_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))}, {_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))}};
}
inline void PutBlock(Ipp32fc* p, int n, Cx<F4> v) {
  float* f = reinterpret_cast<float*>(p + n);
  _mm_storeu_ps(f, _mm_unpacklo_ps(v.re.v, v.im.v));
  _mm_storeu_ps(f + 4, _mm_unpackhi_ps(v.re.v, v.im.v));
}
template <>
struct Lanes<float> {
  static constexpr int kWidth = 4;
};
template <>
struct Lanes<Ipp32fc> {
  static constexpr int kWidth = 4;
};
#endif

// ---- integer lanes ----------------------------------------------------------
#if QVD_ARITH_INT_LANES
#if defined(__SSE2__)
struct I16x8 {
  __m128i v;
};
struct I32x4 {
  __m128i v;
};
inline I16x8 Block(const Ipp16s* p, int n) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n))}; }
inline void PutBlock(Ipp16s* p, int n, I16x8 v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n), v.v); }
inline I32x4 Block(const Ipp32s* p, int n) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n))}; }
inline void PutBlock(Ipp32s* p, int n, I32x4 v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n), v.v); }
inline I16x8 SatAdd(I16x8 a, I16x8 b) { return {_mm_adds_epi16(a.v, b.v)}; }
inline I16x8 SatSub(I16x8 a, I16x8 b) { return {_mm_subs_epi16(a.v, b.v)}; }
inline I32x4 Splat32(Ipp32s x) { return {_mm_set1_epi32(x)}; }
inline I32x4 WrapAdd(I32x4 a, I32x4 b) { return {_mm_add_epi32(a.v, b.v)}; }
inline I32x4 WrapSub(I32x4 a, I32x4 b) { return {_mm_sub_epi32(a.v, b.v)}; }
// Overflow where both operands share a sign that the wrapped sum lacks; such
// lanes take INT32_MAX or INT32_MIN by the sign of the first operand.
inline I32x4 SatAdd32(I32x4 a, I32x4 b) {
  __m128i s = _mm_add_epi32(a.v, b.v);
  __m128i ov = _mm_srai_epi32(_mm_and_si128(_mm_xor_si128(s, a.v), _mm_xor_si128(s, b.v)), 31);
  __m128i sat = _mm_xor_si128(_mm_srai_epi32(a.v, 31), _mm_set1_epi32(INT32_MAX));
  return {_mm_or_si128(_mm_and_si128(ov, sat), _mm_andnot_si128(ov, s))};
}
// Eight 16-bit values widened to two lane vectors of 32-bit values.
inline void Widen(I16x8 x, I32x4* lo, I32x4* hi) {
  lo->v = _mm_srai_epi32(_mm_unpacklo_epi16(x.v, x.v), 16);
  hi->v = _mm_srai_epi32(_mm_unpackhi_epi16(x.v, x.v), 16);
}
#else  // __ARM_NEON
struct I16x8 {
  int16x8_t v;
};
struct I32x4 {
  int32x4_t v;
};
inline I16x8 Block(const Ipp16s* p, int n) { return {vld1q_s16(p + n)}; }
inline void PutBlock(Ipp16s* p, int n, I16x8 v) { vst1q_s16(p + n, v.v); }
inline I32x4 Block(const Ipp32s* p, int n) { return {vld1q_s32(p + n)}; }
inline void PutBlock(Ipp32s* p, int n, I32x4 v) { vst1q_s32(p + n, v.v); }
inline I16x8 SatAdd(I16x8 a, I16x8 b) { return {vqaddq_s16(a.v, b.v)}; }
inline I16x8 SatSub(I16x8 a, I16x8 b) { return {vqsubq_s16(a.v, b.v)}; }
inline I32x4 Splat32(Ipp32s x) { return {vdupq_n_s32(x)}; }
inline I32x4 WrapAdd(I32x4 a, I32x4 b) { return {vaddq_s32(a.v, b.v)}; }
inline I32x4 WrapSub(I32x4 a, I32x4 b) { return {vsubq_s32(a.v, b.v)}; }
inline I32x4 SatAdd32(I32x4 a, I32x4 b) { return {vqaddq_s32(a.v, b.v)}; }
inline void Widen(I16x8 x, I32x4* lo, I32x4* hi) {
  lo->v = vmovl_s16(vget_low_s16(x.v));
  hi->v = vmovl_s16(vget_high_s16(x.v));
}
#endif
inline I32x4 WrapSub(I32x4 a, Ipp32s b) { return WrapSub(a, Splat32(b)); }
inline I32x4 WrapSub(Ipp32s a, I32x4 b) { return WrapSub(Splat32(a), b); }
template <>
struct Lanes<Ipp16s> {
  static constexpr int kWidth = 8;
};
template <>
struct Lanes<Ipp32s> {
  static constexpr int kWidth = 4;
};
#endif

// d[n] = op(src[n]...) in one forward pass: lane blocks, then the scalar tail.
// Each block loads all its operands before it stores, so the destination may
// coincide with a source or start below it.
template <class D, class Op, class... S>
inline void ForEach(D* d, int len, Op op, const S*... src) {
  int n = 0;
  if constexpr (Lanes<D>::kWidth > 0) {
    constexpr int w = Lanes<D>::kWidth;
    for (; n + w <= len; n += w) PutBlock(d, n, op(Block(src, n)...));
  }
  for (; n < len; ++n) Put(d, n, op(At(src, n)...));
}

// The two-operand members: d[n] = op(a[n], b[n]) after the checks.
template <class A, class B, class D, class Op>
inline IppStatus Binary(const A* a, const B* b, D* d, int len, Op op) {
  if (IppStatus st = CheckArgs(len, a, b, d)) return st;
  ForEach(d, len, op, a, b);
  return ippStsNoErr;
}

// Their in-place forms: sd[n] = op(sd[n], s[n]) after the checks.
template <class S, class D, class Op>
inline IppStatus BinaryInPlace(const S* s, D* sd, int len, Op op) {
  if (IppStatus st = CheckArgs(len, s, sd)) return st;
  ForEach(sd, len, op, static_cast<const D*>(sd), s);
  return ippStsNoErr;
}

// What a constant operand makes of a member, decided before the work.
enum class ConstCase { kWork, kIdentity, kZero, kDivByZero };

// A member with a constant: the checks, then the shortcut, then the work.
// The in-place forms pass the same array as s and d.
template <class T, class Op>
inline IppStatus WithConst(const T* s, T* d, int len, ConstCase c, Op op) {
  if (IppStatus st = CheckArgs(len, s, d)) return st;
  switch (c) {
    case ConstCase::kDivByZero:
      return ippStsDivByZeroErr;
    case ConstCase::kIdentity:
      CopyOver(s, d, len);
      return ippStsNoErr;
    case ConstCase::kZero:
      ZeroFill(d, len);
      return ippStsNoErr;
    case ConstCase::kWork:
      break;
  }
  ForEach(d, len, op, s);
  return ippStsNoErr;
}

inline ConstCase AddCase(float v) { return v == 0.0f ? ConstCase::kIdentity : ConstCase::kWork; }
inline ConstCase MulCase(float v) {
  return v == 0.0f ? ConstCase::kZero : (v == 1.0f ? ConstCase::kIdentity : ConstCase::kWork);
}
inline ConstCase DivCase(float v) {
  return v == 0.0f ? ConstCase::kDivByZero : (v == 1.0f ? ConstCase::kIdentity : ConstCase::kWork);
}

}  // namespace arith
}  // namespace qvd
