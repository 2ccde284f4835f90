// Four-float registers for the FFT kernels: SSE2 on x86, NEON on ARM, plain
// loops elsewhere. Only the operations the butterflies need; none of them
// reorders or fuses arithmetic, so every lane rounds as the scalar code would.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace qvd {
namespace fftv {

#if defined(__SSE2__)

typedef __m128 V4;
inline V4 Load(const float* p) { return _mm_loadu_ps(p); }
inline void Store(float* p, V4 v) { _mm_storeu_ps(p, v); }
inline V4 Splat(float f) { return _mm_set1_ps(f); }
inline V4 Add(V4 a, V4 b) { return _mm_add_ps(a, b); }
inline V4 Sub(V4 a, V4 b) { return _mm_sub_ps(a, b); }
inline V4 Mul(V4 a, V4 b) { return _mm_mul_ps(a, b); }
inline V4 Neg(V4 a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
// a = {r0 i0 r1 i1}, b = {r2 i2 r3 i3} -> re = {r0 r1 r2 r3}, im = {i0 i1 i2 i3}
inline void Deinterleave(V4 a, V4 b, V4& re, V4& im) {
  re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
  im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}
// The reverse of Deinterleave.
inline void Interleave(V4 re, V4 im, V4& lo, V4& hi) {
  lo = _mm_unpacklo_ps(re, im);
  hi = _mm_unpackhi_ps(re, im);
}
inline void Transpose4(V4& a, V4& b, V4& c, V4& d) { _MM_TRANSPOSE4_PS(a, b, c, d); }
inline V4 Reverse(V4 a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 2, 3)); }
// Deinterleave with the four complex values in reverse order:
// re = {r3 r2 r1 r0}, im = {i3 i2 i1 i0}.
inline void DeinterleaveReversed(V4 a, V4 b, V4& re, V4& im) {
  re = _mm_shuffle_ps(b, a, _MM_SHUFFLE(0, 2, 0, 2));
  im = _mm_shuffle_ps(b, a, _MM_SHUFFLE(1, 3, 1, 3));
}
// {b0 a3 a2 a1}: lane 0 of the block above, then the block below reversed
// without its lane 0.
inline V4 ReverseAcross(V4 a, V4 b) {
  const V4 t = _mm_move_ss(a, b);  // {b0 a1 a2 a3}
  return _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 2, 3, 0));
}

#elif defined(__ARM_NEON)

typedef float32x4_t V4;
inline V4 Load(const float* p) { return vld1q_f32(p); }
inline void Store(float* p, V4 v) { vst1q_f32(p, v); }
inline V4 Splat(float f) { return vdupq_n_f32(f); }
inline V4 Add(V4 a, V4 b) { return vaddq_f32(a, b); }
inline V4 Sub(V4 a, V4 b) { return vsubq_f32(a, b); }
inline V4 Mul(V4 a, V4 b) { return vmulq_f32(a, b); }
inline V4 Neg(V4 a) { return vnegq_f32(a); }
inline void Deinterleave(V4 a, V4 b, V4& re, V4& im) {
  float32x4x2_t u = vuzpq_f32(a, b);
  re = u.val[0];
  im = u.val[1];
}
inline void Interleave(V4 re, V4 im, V4& lo, V4& hi) {
  float32x4x2_t z = vzipq_f32(re, im);
  lo = z.val[0];
  hi = z.val[1];
}
inline void Transpose4(V4& a, V4& b, V4& c, V4& d) {
  float32x4x2_t ab = vtrnq_f32(a, b);  // {a0 b0 a2 b2}, {a1 b1 a3 b3}
  float32x4x2_t cd = vtrnq_f32(c, d);
  a = vcombine_f32(vget_low_f32(ab.val[0]), vget_low_f32(cd.val[0]));
  b = vcombine_f32(vget_low_f32(ab.val[1]), vget_low_f32(cd.val[1]));
  c = vcombine_f32(vget_high_f32(ab.val[0]), vget_high_f32(cd.val[0]));
  d = vcombine_f32(vget_high_f32(ab.val[1]), vget_high_f32(cd.val[1]));
}
inline V4 Reverse(V4 a) {
  float32x4_t r = vrev64q_f32(a);  // {a1 a0 a3 a2}
  return vcombine_f32(vget_high_f32(r), vget_low_f32(r));
}
inline void DeinterleaveReversed(V4 a, V4 b, V4& re, V4& im) {
  float32x4x2_t u = vuzpq_f32(b, a);  // {r2 r3 r0 r1}, {i2 i3 i0 i1}
  re = vrev64q_f32(u.val[0]);
  im = vrev64q_f32(u.val[1]);
}
inline V4 ReverseAcross(V4 a, V4 b) {
  const V4 r = Reverse(a);                                    // {a3 a2 a1 a0}
  const V4 t = vextq_f32(r, r, 3);                            // {a0 a3 a2 a1}
  return vsetq_lane_f32(vgetq_lane_f32(b, 0), t, 0);          // {b0 a3 a2 a1}
}

#else

struct V4 {
  float v[4];
};
inline V4 Load(const float* p) { return V4{{p[0], p[1], p[2], p[3]}}; }
inline void Store(float* p, V4 a) {
  for (int i = 0; i < 4; ++i) p[i] = a.v[i];
}
inline V4 Splat(float f) { return V4{{f, f, f, f}}; }
inline V4 Add(V4 a, V4 b) {
  for (int i = 0; i < 4; ++i) a.v[i] += b.v[i];
  return a;
}
inline V4 Sub(V4 a, V4 b) {
  for (int i = 0; i < 4; ++i) a.v[i] -= b.v[i];
  return a;
}
inline V4 Mul(V4 a, V4 b) {
  for (int i = 0; i < 4; ++i) a.v[i] *= b.v[i];
  return a;
}
inline V4 Neg(V4 a) {
  for (int i = 0; i < 4; ++i) a.v[i] = -a.v[i];
  return a;
}
inline void Deinterleave(V4 a, V4 b, V4& re, V4& im) {
  re = V4{{a.v[0], a.v[2], b.v[0], b.v[2]}};
  im = V4{{a.v[1], a.v[3], b.v[1], b.v[3]}};
}
inline void Interleave(V4 re, V4 im, V4& lo, V4& hi) {
  lo = V4{{re.v[0], im.v[0], re.v[1], im.v[1]}};
  hi = V4{{re.v[2], im.v[2], re.v[3], im.v[3]}};
}
inline void Transpose4(V4& a, V4& b, V4& c, V4& d) {
  V4 r[4] = {a, b, c, d};
  V4* o[4] = {&a, &b, &c, &d};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) o[i]->v[j] = r[j].v[i];
}
inline V4 Reverse(V4 a) { return V4{{a.v[3], a.v[2], a.v[1], a.v[0]}}; }
inline void DeinterleaveReversed(V4 a, V4 b, V4& re, V4& im) {
  re = V4{{b.v[2], b.v[0], a.v[2], a.v[0]}};
  im = V4{{b.v[3], b.v[1], a.v[3], a.v[1]}};
}
inline V4 ReverseAcross(V4 a, V4 b) { return V4{{b.v[0], a.v[3], a.v[2], a.v[1]}}; }

#endif

// A complex quadruple in split form: four real parts, four imaginary parts.
struct C4 {
  V4 re, im;
};
inline C4 Add(C4 a, C4 b) { return C4{Add(a.re, b.re), Add(a.im, b.im)}; }
inline C4 Sub(C4 a, C4 b) { return C4{Sub(a.re, b.re), Sub(a.im, b.im)}; }
// a·w, or a·conj(w) when Conj.
template <bool Conj>
inline C4 MulW(C4 a, V4 wr, V4 wi) {
  if (Conj) return C4{Add(Mul(a.re, wr), Mul(a.im, wi)), Sub(Mul(a.im, wr), Mul(a.re, wi))};
  return C4{Sub(Mul(a.re, wr), Mul(a.im, wi)), Add(Mul(a.re, wi), Mul(a.im, wr))};
}
// a + i·b and a - i·b.
inline C4 AddI(C4 a, C4 b) { return C4{Sub(a.re, b.im), Add(a.im, b.re)}; }
inline C4 SubI(C4 a, C4 b) { return C4{Add(a.re, b.im), Sub(a.im, b.re)}; }

// Four consecutive complex values of an interleaved array, and back.
inline C4 LoadInterleaved(const float* p) {
  C4 c;
  Deinterleave(Load(p), Load(p + 4), c.re, c.im);
  return c;
}
inline void StoreInterleaved(float* p, C4 c) {
  V4 lo, hi;
  Interleave(c.re, c.im, lo, hi);
  Store(p, lo);
  Store(p + 4, hi);
}
// Four consecutive complex values p[0..3] as lanes 3..0, and back.
inline C4 LoadInterleavedReversed(const float* p) {
  C4 c;
  DeinterleaveReversed(Load(p), Load(p + 4), c.re, c.im);
  return c;
}
inline void StoreInterleavedReversed(float* p, C4 c) { StoreInterleaved(p, C4{Reverse(c.re), Reverse(c.im)}); }
// The same four values held as a split block: four real parts, then four
// imaginary parts, in the same eight floats.
inline C4 LoadSplit(const float* p) { return C4{Load(p), Load(p + 4)}; }
inline void StoreSplit(float* p, C4 c) {
  Store(p, c.re);
  Store(p + 4, c.im);
}

}  // namespace fftv
}  // namespace qvd
