// Radix-4 decimation-in-frequency FFT over the shared twiddle table, and the
// real-input wrappers around it.
//
// Vector path (M >= 16 complex points): the first stage reads interleaved
// complex values and leaves split blocks behind (every 4 complex values as 4
// real parts then 4 imaginary parts, in their own 8 floats); the later stages
// work on split blocks, four butterflies per step; the last stage takes four
// blocks at once, transposes them so each lane holds one block, and writes
// each result to its bit-reversed place in y, interleaved again. The lanes are
// chosen so that every store covers four consecutive outputs. The radix-4
// outputs are kept in the order (a+b+c+d, W2 term, W1 term, W3 term), which
// makes the final permutation a plain bit reversal.
//
// The inverse runs the same butterflies with conjugated twiddles and i and -i
// exchanged; the real inverse folds its 1/2 and the half-size 2/N into one
// power-of-two factor in the pre-step.

#include <cstring>

#include "ARMFFT.h"
#include "QvdFFTSimd.h"

extern "C" constexpr Ipp32f Twiddle[1536] = {
#include "QvdFFTTwiddle.inc"
};

namespace {

using qvd::fftv::C4;
using qvd::fftv::V4;
namespace v = qvd::fftv;

constexpr int kTableSize = 1024;

// Per-span twiddles in split form, rearranged from Twiddle at compile time (so
// they hold the very same floats): for span L = 16 .. 1024 and k = 0 .. L/4-1
// in groups of four, 24 floats per group: Re W^k x4, Im W^k x4, then W^2k and
// W^3k the same way, W = e^(-2πi/L).
constexpr int StageOffset(int L) { return 3 * (L - 16) / 2; }
constexpr int kStageFloats = StageOffset(2 * kTableSize);

struct StageTable {
  float v[kStageFloats];
};

constexpr StageTable MakeStageTable() {
  StageTable t{};
  for (int L = 16; L <= kTableSize; L *= 2) {
    const int step = kTableSize / L;
    for (int k = 0; k < L / 4; ++k) {
      const int base = StageOffset(L) + 24 * (k / 4) + (k % 4);
      for (int j = 0; j < 3; ++j) {
        t.v[base + 8 * j] = Twiddle[6 * k * step + 2 * j];
        t.v[base + 8 * j + 4] = Twiddle[6 * k * step + 2 * j + 1];
      }
    }
  }
  return t;
}
constexpr StageTable kStage = MakeStageTable();
static_assert(kStage.v[StageOffset(1024) + 24 * 32] == Twiddle[6 * 128], "group 32 of span 1024 starts at W^128");

inline int Log2(int n) {
  int m = 0;
  while ((1 << m) < n) ++m;
  return m;
}

inline unsigned BitReverse(unsigned v, int bits) {
  unsigned r = 0;
  for (int b = 0; b < bits; ++b) {
    r = (r << 1) | (v & 1u);
    v >>= 1;
  }
  return r;
}

// r = BitReverse(q, bits) -> BitReverse(q + 1, bits), amortised O(1).
inline unsigned NextReversed(unsigned r, int bits) {
  unsigned mask = bits > 0 ? 1u << (bits - 1) : 0u;
  while (r & mask) {
    r ^= mask;
    mask >>= 1;
  }
  return r | mask;
}

// ---------------------------------------------------------------------------
// Scalar engine on interleaved data, for the sizes below the vector path
// (M = 2 .. 8). Unscaled in both directions.

template <bool Inv>
void CplxScalar(float* y, float* x, int twdstep, int M) {
  const int m = Log2(M);
  int L = M;
  for (; L >= 8; L >>= 2) {
    const int Q = L / 4;
    const int ts = twdstep * (M / L);
    for (int base = 0; base < M; base += L) {
      for (int k = 0; k < Q; ++k) {
        float* pa = x + 2 * (base + k);
        float* pb = pa + 2 * Q;
        float* pc = pa + 4 * Q;
        float* pd = pa + 6 * Q;
        const float* w = Twiddle + 6 * k * ts;
        const float s = Inv ? -1.0f : 1.0f;
        const float w1r = w[0], w1i = s * w[1], w2r = w[2], w2i = s * w[3], w3r = w[4], w3i = s * w[5];
        const float t0r = pa[0] + pc[0], t0i = pa[1] + pc[1];
        const float t1r = pa[0] - pc[0], t1i = pa[1] - pc[1];
        const float t2r = pb[0] + pd[0], t2i = pb[1] + pd[1];
        const float t3r = pb[0] - pd[0], t3i = pb[1] - pd[1];
        // forward: u2 = t1 - i·t3, u3 = t1 + i·t3; the inverse exchanges them
        const float u2r = Inv ? t1r - t3i : t1r + t3i, u2i = Inv ? t1i + t3r : t1i - t3r;
        const float u3r = Inv ? t1r + t3i : t1r - t3i, u3i = Inv ? t1i - t3r : t1i + t3r;
        const float u1r = t0r - t2r, u1i = t0i - t2i;
        pa[0] = t0r + t2r;
        pa[1] = t0i + t2i;
        pb[0] = u1r * w2r - u1i * w2i;
        pb[1] = u1r * w2i + u1i * w2r;
        pc[0] = u2r * w1r - u2i * w1i;
        pc[1] = u2r * w1i + u2i * w1r;
        pd[0] = u3r * w3r - u3i * w3i;
        pd[1] = u3r * w3i + u3i * w3r;
      }
    }
  }
  if (L == 4) {
    for (int base = 0; base < M; base += 4) {
      const float* p = x + 2 * base;
      const float t0r = p[0] + p[4], t0i = p[1] + p[5];
      const float t1r = p[0] - p[4], t1i = p[1] - p[5];
      const float t2r = p[2] + p[6], t2i = p[3] + p[7];
      const float t3r = p[2] - p[6], t3i = p[3] - p[7];
      const float out[8] = {t0r + t2r,
                            t0i + t2i,
                            t0r - t2r,
                            t0i - t2i,
                            Inv ? t1r - t3i : t1r + t3i,
                            Inv ? t1i + t3r : t1i - t3r,
                            Inv ? t1r + t3i : t1r - t3i,
                            Inv ? t1i - t3r : t1i + t3r};
      for (int j = 0; j < 4; ++j) {
        const unsigned pos = BitReverse(static_cast<unsigned>(base + j), m);
        y[2 * pos] = out[2 * j];
        y[2 * pos + 1] = out[2 * j + 1];
      }
    }
  } else {  // L == 2
    for (int base = 0; base < M; base += 2) {
      const float* p = x + 2 * base;
      const unsigned p0 = BitReverse(static_cast<unsigned>(base), m);
      const unsigned p1 = BitReverse(static_cast<unsigned>(base + 1), m);
      y[2 * p0] = p[0] + p[2];
      y[2 * p0 + 1] = p[1] + p[3];
      y[2 * p1] = p[0] - p[2];
      y[2 * p1 + 1] = p[1] - p[3];
    }
  }
}

// ---------------------------------------------------------------------------
// Vector engine, M = 16 .. 1024.

// One radix-4 butterfly on four split quadruples, twiddles from group tw.
template <bool Inv>
inline void Butterfly(C4& a, C4& b, C4& c, C4& d, const float* tw) {
  const C4 t0 = v::Add(a, c), t1 = v::Sub(a, c);
  const C4 t2 = v::Add(b, d), t3 = v::Sub(b, d);
  a = v::Add(t0, t2);
  b = v::MulW<Inv>(v::Sub(t0, t2), v::Load(tw + 8), v::Load(tw + 12));
  c = v::MulW<Inv>(Inv ? v::AddI(t1, t3) : v::SubI(t1, t3), v::Load(tw), v::Load(tw + 4));
  d = v::MulW<Inv>(Inv ? v::SubI(t1, t3) : v::AddI(t1, t3), v::Load(tw + 16), v::Load(tw + 20));
}

// A twiddled radix-4 stage of span L from src (which may be x) to split
// blocks in x. The first stage of a transform reads interleaved values
// (InterleavedIn), the others split blocks.
template <bool Inv, bool InterleavedIn>
void Stage(const float* src, float* x, int M, int L) {
  const int Q = L / 4;
  const float* table = kStage.v + StageOffset(L);
  for (int base = 0; base < M; base += L) {
    const float* ps = src + 2 * base;
    float* p = x + 2 * base;
    const float* tw = table;
    for (int k = 0; k < Q; k += 4, ps += 8, p += 8, tw += 24) {
      C4 a, b, c, d;
      if (InterleavedIn) {
        a = v::LoadInterleaved(ps);
        b = v::LoadInterleaved(ps + 2 * Q);
        c = v::LoadInterleaved(ps + 4 * Q);
        d = v::LoadInterleaved(ps + 6 * Q);
      } else {
        a = v::LoadSplit(ps);
        b = v::LoadSplit(ps + 2 * Q);
        c = v::LoadSplit(ps + 4 * Q);
        d = v::LoadSplit(ps + 6 * Q);
      }
      Butterfly<Inv>(a, b, c, d, tw);
      v::StoreSplit(p, a);
      v::StoreSplit(p + 2 * Q, b);
      v::StoreSplit(p + 4 * Q, c);
      v::StoreSplit(p + 6 * Q, d);
    }
  }
}

// Four consecutive outputs of the last stage: interleaved, or as a split block
// for the real forward split step.
template <bool SplitOut>
inline void StoreOut(float* p, C4 c) {
  if (SplitOut)
    v::StoreSplit(p, c);
  else
    v::StoreInterleaved(p, c);
}

// Loads the same half (elements 0-3 or 4-7 of a block) of four lanes' blocks
// and transposes, so that register j holds element j of every lane.
inline void LoadLanes(const float* const lane[4], int offset, C4 e[4]) {
  for (int l = 0; l < 4; ++l) e[l] = v::LoadSplit(lane[l] + offset);
  v::Transpose4(e[0].re, e[1].re, e[2].re, e[3].re);
  v::Transpose4(e[0].im, e[1].im, e[2].im, e[3].im);
}

// Last stage for even log2 M: the twiddle-free radix-4 butterfly on every
// block of four, written to y in natural order.
template <bool Inv, bool SplitOut>
void LastRadix4(float* y, const float* x, int m) {
  const int M = 1 << m;
  const int s = M / 16;  // blocks of four per lane stride
  unsigned rq = 0;       // q bit-reversed over m-4 bits
  for (int q = 0; q < s; ++q, rq = NextReversed(rq, m - 4)) {
    // lane l holds the block whose index has the two top bits rev2(l)
    const float* lane[4] = {x + 8 * q, x + 8 * (q + 2 * s), x + 8 * (q + s), x + 8 * (q + 3 * s)};
    C4 e[4];
    LoadLanes(lane, 0, e);
    const C4 t0 = v::Add(e[0], e[2]), t1 = v::Sub(e[0], e[2]);
    const C4 t2 = v::Add(e[1], e[3]), t3 = v::Sub(e[1], e[3]);
    const unsigned r = rq << 2;
    StoreOut<SplitOut>(y + 2 * r, v::Add(t0, t2));
    StoreOut<SplitOut>(y + 2 * (r + M / 2), v::Sub(t0, t2));
    StoreOut<SplitOut>(y + 2 * (r + M / 4), Inv ? v::AddI(t1, t3) : v::SubI(t1, t3));
    StoreOut<SplitOut>(y + 2 * (r + 3 * M / 4), Inv ? v::SubI(t1, t3) : v::AddI(t1, t3));
  }
}

// Last stages for odd log2 M: the span-8 radix-4 stage (its twiddles are 1,
// -i and the two diagonals) and the final radix-2 butterfly, on every block of
// eight, written to y in natural order.
template <bool Inv, bool SplitOut>
void LastRadix8(float* y, const float* x, int m) {
  const int M = 1 << m;
  const int s = M / 32;  // blocks of eight per lane stride
  unsigned rq = 0;       // q bit-reversed over m-5 bits
  const float h = Twiddle[6 * 128];  // cos(π/4) = sin(π/4)
  const V4 vh = v::Splat(h);
  for (int q = 0; q < s; ++q, rq = NextReversed(rq, m - 5)) {
    const float* lane[4] = {x + 16 * q, x + 16 * (q + 2 * s), x + 16 * (q + s), x + 16 * (q + 3 * s)};
    C4 e[8];
    LoadLanes(lane, 0, e);
    LoadLanes(lane, 8, e + 4);
    C4 u[8];
    for (int k = 0; k < 2; ++k) {
      const C4 t0 = v::Add(e[k], e[k + 4]), t1 = v::Sub(e[k], e[k + 4]);
      const C4 t2 = v::Add(e[k + 2], e[k + 6]), t3 = v::Sub(e[k + 2], e[k + 6]);
      u[k] = v::Add(t0, t2);
      u[k + 2] = v::Sub(t0, t2);
      u[k + 4] = Inv ? v::AddI(t1, t3) : v::SubI(t1, t3);
      u[k + 6] = Inv ? v::SubI(t1, t3) : v::AddI(t1, t3);
    }
    // k = 1 twiddles: W^2 = -i, W = h(1 - i), W^3 = -h(1 + i); conjugated for the inverse
    const C4 w2 = u[3];
    u[3] = Inv ? C4{v::Neg(w2.im), w2.re} : C4{w2.im, v::Neg(w2.re)};
    const C4 w1 = u[5];
    u[5] = Inv ? C4{v::Mul(vh, v::Sub(w1.re, w1.im)), v::Mul(vh, v::Add(w1.im, w1.re))}
               : C4{v::Mul(vh, v::Add(w1.re, w1.im)), v::Mul(vh, v::Sub(w1.im, w1.re))};
    const C4 w3 = u[7];
    u[7] = Inv ? C4{v::Mul(vh, v::Neg(v::Add(w3.re, w3.im))), v::Mul(vh, v::Sub(w3.re, w3.im))}
               : C4{v::Mul(vh, v::Sub(w3.im, w3.re)), v::Mul(vh, v::Neg(v::Add(w3.re, w3.im)))};
    const unsigned r = rq << 2;
    for (int j = 0; j < 8; j += 2) {
      // stored index j and j+1 of the block: positions rev3(j) and rev3(j+1)
      const unsigned p0 = BitReverse(static_cast<unsigned>(j), 3) << (m - 3);
      const unsigned p1 = p0 + static_cast<unsigned>(M / 8) * 4;  // rev3(j+1) = rev3(j) + 4
      StoreOut<SplitOut>(y + 2 * (r + p0), v::Add(u[j], u[j + 1]));
      StoreOut<SplitOut>(y + 2 * (r + p1), v::Sub(u[j], u[j + 1]));
    }
  }
}

// M = 2^m >= 16 points from src (interleaved, or split blocks when SplitIn;
// may be x) through x, which is overwritten, to y (interleaved, or split
// blocks when SplitOut).
template <bool Inv, bool SplitIn, bool SplitOut>
void CplxVector(float* y, const float* src, float* x, int m) {
  const int M = 1 << m;
  const int last = (m & 1) ? 8 : 4;
  Stage<Inv, !SplitIn>(src, x, M, M);
  for (int L = M / 4; L > last; L /= 4) Stage<Inv, false>(x, x, M, L);
  if (m & 1)
    LastRadix8<Inv, SplitOut>(y, x, m);
  else
    LastRadix4<Inv, SplitOut>(y, x, m);
}

// Unscaled complex transform of M interleaved points to interleaved y.
template <bool Inv>
void Cplx(float* y, const float* src, float* x, int twdstep, int M) {
  if (M >= 16) {
    CplxVector<Inv, false, false>(y, src, x, Log2(M));
  } else {
    if (src != x) std::memcpy(x, src, sizeof(float) * 2 * static_cast<size_t>(M));
    CplxScalar<Inv>(y, x, twdstep, M);
  }
}

// ---------------------------------------------------------------------------
// Split steps between the N/2-point complex spectrum Z and the CCS spectrum X.
// Bins k and M-k (M = N/2) come from the same two values, four pairs per step:
// the four k of a group read forwards, their partners backwards.

// In place in y: Z (N/2 complex values) -> X (N/2+1 bins), N >= 16. Z is
// interleaved, or (Blocks) in the split blocks of the vector engine.
template <bool Blocks>
void SplitForward(float* y, int N) {
  const int M = N / 2;
  // Z[0] and Z[N/4] are read before the pair loop overwrites them.
  const float z0r = y[0], z0i = y[Blocks ? 4 : 1];
  const float zcr = y[M], zci = y[Blocks ? M + 4 : M + 1];
  const float* table = kStage.v + StageOffset(N);
  const V4 half = v::Splat(0.5f), minusHalf = v::Splat(-0.5f);
  C4 above{};  // the block above the partners: lane 0 is the partner of k
  for (int k = 0; k < M / 2; k += 4) {
    float* pk = y + 2 * k;
    float* pp = y + 2 * (M - k) - 6;  // partners M-k-3 .. M-k
    C4 zk, zp;
    if (Blocks) {
      // the partners straddle two blocks: lane 0 from the block at M-k (the
      // previous step's lower block, held in registers because the previous
      // step's stores overwrote it), lanes 1-3 from the block at M-k-4
      zk = v::LoadSplit(pk);
      const C4 below = v::LoadSplit(pp - 2);
      if (k == 0) above = below;  // the k = 0 lane is recomputed below
      zp = C4{v::ReverseAcross(below.re, above.re), v::ReverseAcross(below.im, above.im)};
      above = below;
    } else {
      if (k == 0) {
        y[2 * M] = 0.0f;  // partner of the k = 0 lane
        y[2 * M + 1] = 0.0f;
      }
      zk = v::LoadInterleaved(pk);
      zp = v::LoadInterleavedReversed(pp);
    }
    const float* tw = table + 6 * k;
    // S = Z[k] + conj Z[M-k], D = Z[k] - conj Z[M-k], P = W^k·D
    const C4 S{v::Add(zk.re, zp.re), v::Sub(zk.im, zp.im)};
    const C4 D{v::Sub(zk.re, zp.re), v::Add(zk.im, zp.im)};
    const C4 P = v::MulW<false>(D, v::Load(tw), v::Load(tw + 4));
    // X[k] = (S - i·P)/2, X[M-k] = conj(S + i·P)/2
    const C4 xk{v::Mul(half, v::Add(S.re, P.im)), v::Mul(half, v::Sub(S.im, P.re))};
    const C4 xp{v::Mul(half, v::Sub(S.re, P.im)), v::Mul(minusHalf, v::Add(S.im, P.re))};
    v::StoreInterleaved(pk, xk);
    v::StoreInterleavedReversed(pp, xp);
  }
  y[0] = z0r + z0i;
  y[1] = 0.0f;
  y[2 * M] = z0r - z0i;
  y[2 * M + 1] = 0.0f;
  y[M] = zcr;  // X[N/4] = conj Z[N/4]
  y[M + 1] = -zci;
}

// X (N/2+1 bins from src) -> Z·scale·2 into x, Z the half-size spectrum
// whose inverse gives the even and odd samples; interleaved, or (Blocks) as
// the split blocks of the vector engine. src may be x. N >= 16.
template <bool Blocks>
void SplitInverse(float* x, const float* src, int N, float scale) {
  const int M = N / 2;
  const float r0 = src[0], rn = src[2 * M];
  const float q = src[M], qi = src[M + 1];
  const float* table = kStage.v + StageOffset(N);
  const V4 vs = v::Splat(scale);
  C4 prev{};  // the previous step's partners: lanes 1-3 of the block at M-k
  for (int k = 0; k < M / 2; k += 4) {
    const C4 xk = v::LoadInterleaved(src + 2 * k);
    const C4 xp = v::LoadInterleavedReversed(src + 2 * (M - k) - 6);
    const float* tw = table + 6 * k;
    // S = X[k] + conj X[M-k], D = X[k] - conj X[M-k], Q = W^-k·D
    const C4 S{v::Add(xk.re, xp.re), v::Sub(xk.im, xp.im)};
    const C4 D{v::Sub(xk.re, xp.re), v::Add(xk.im, xp.im)};
    const C4 Q = v::MulW<true>(D, v::Load(tw), v::Load(tw + 4));
    // Z[k] = (S + i·Q)/2, Z[M-k] = conj(S - i·Q)/2
    const C4 zk{v::Mul(vs, v::Sub(S.re, Q.im)), v::Mul(vs, v::Add(S.im, Q.re))};
    const C4 zp{v::Mul(vs, v::Add(S.re, Q.im)), v::Mul(vs, v::Sub(Q.re, S.im))};
    if (Blocks) {
      // the partners straddle two blocks: the block at M-k is complete once
      // this step has its lane 0 (the previous step gave lanes 1-3)
      v::StoreSplit(x + 2 * k, zk);
      if (k > 0)
        v::StoreSplit(x + 2 * (M - k), C4{v::ReverseAcross(prev.re, zp.re), v::ReverseAcross(prev.im, zp.im)});
      prev = zp;
    } else {
      v::StoreInterleaved(x + 2 * k, zk);
      v::StoreInterleavedReversed(x + 2 * (M - k) - 6, zp);
    }
  }
  const float zcr = (scale + scale) * q, zci = -((scale + scale) * qi);
  if (Blocks) {
    v::StoreSplit(x + M, C4{v::ReverseAcross(prev.re, prev.re), v::ReverseAcross(prev.im, prev.im)});
    x[0] = scale * (r0 + rn);
    x[4] = scale * (r0 - rn);
    x[M] = zcr;
    x[M + 4] = zci;
  } else {
    x[0] = scale * (r0 + rn);
    x[1] = scale * (r0 - rn);
    x[M] = zcr;
    x[M + 1] = zci;
  }
}

// Direct transforms of 2, 4 and 8 real points.
void RealSmallForward(float* y, const float* x, int N) {
  if (N == 1) {
    y[0] = x[0];
    y[1] = 0.0f;
  } else if (N == 2) {
    y[0] = x[0] + x[1];
    y[1] = 0.0f;
    y[2] = x[0] - x[1];
    y[3] = 0.0f;
  } else if (N == 4) {
    const float a0 = x[0] + x[2], a1 = x[0] - x[2], b0 = x[1] + x[3], b1 = x[1] - x[3];
    y[0] = a0 + b0;
    y[1] = 0.0f;
    y[2] = a1;
    y[3] = -b1;
    y[4] = a0 - b0;
    y[5] = 0.0f;
  } else {  // N == 8
    const float h = Twiddle[6 * 128];
    const float a0 = x[0] + x[4], a1 = x[0] - x[4], b0 = x[2] + x[6], b1 = x[2] - x[6];
    const float c0 = x[1] + x[5], c1 = x[1] - x[5], d0 = x[3] + x[7], d1 = x[3] - x[7];
    const float e0 = a0 + b0, f0 = c0 + d0;
    const float p = h * (c1 - d1), r = h * (c1 + d1);
    y[0] = e0 + f0;
    y[1] = 0.0f;
    y[2] = a1 + p;
    y[3] = -b1 - r;
    y[4] = a0 - b0;
    y[5] = d0 - c0;
    y[6] = a1 - p;
    y[7] = b1 - r;
    y[8] = e0 - f0;
    y[9] = 0.0f;
  }
}

void RealSmallInverse(float* y, const float* x, int N) {
  if (N == 1) {
    y[0] = x[0];
  } else if (N == 2) {
    y[0] = 0.5f * (x[0] + x[2]);
    y[1] = 0.5f * (x[0] - x[2]);
  } else {  // N == 4
    const float a = x[0] + x[4], b = x[0] - x[4];
    const float r = x[2] + x[2], i = x[3] + x[3];
    y[0] = 0.25f * (a + r);
    y[1] = 0.25f * (b - i);
    y[2] = 0.25f * (a - r);
    y[3] = 0.25f * (b + i);
  }
}

// Scalar pre-step for N = 8 (M = 4): Z = X folded, times scale·2 (see SplitInverse).
void SplitInverse8(float* x, float scale) {
  const float h = Twiddle[6 * 128];
  const float r0 = x[0], rn = x[8];
  // k = 1 with partner 3, W^-1 = h(1 + i)
  const float sr = x[2] + x[6], si = x[3] - x[7];
  const float dr = x[2] - x[6], di = x[3] + x[7];
  const float qr = h * (dr - di), qi = h * (dr + di);
  x[0] = scale * (r0 + rn);
  x[1] = scale * (r0 - rn);
  x[2] = scale * (sr - qi);
  x[3] = scale * (si + qr);
  x[6] = scale * (sr + qi);
  x[7] = scale * (qr - si);
  x[4] = (scale + scale) * x[4];
  x[5] = -((scale + scale) * x[5]);
}

}  // namespace

namespace qvd {

void RealFftForward(float* y, const float* src, float* work, int twdstep, int N) {
  if (N <= 8) {
    RealSmallForward(y, src, N);
  } else if (N == 16) {
    Cplx<false>(y, src, work, 2 * twdstep, N / 2);
    SplitForward<false>(y, N);
  } else {
    CplxVector<false, false, true>(y, src, work, Log2(N / 2));
    SplitForward<true>(y, N);
  }
}

void RealFftInverse(float* y, const float* src, float* work, int twdstep, int N) {
  if (N <= 4) {
    RealSmallInverse(y, src, N);
    return;
  }
  // 1/2 of the pre-step times 2/N of the half-size inverse: one exact factor
  const float scale = 1.0f / static_cast<float>(N);
  if (N == 8) {
    if (src != work) std::memcpy(work, src, sizeof(float) * 10);
    SplitInverse8(work, scale);
    Cplx<true>(y, work, work, 2 * twdstep, N / 2);
  } else if (N == 16) {
    SplitInverse<false>(work, src, N, scale);
    Cplx<true>(y, work, work, 2 * twdstep, N / 2);
  } else {
    SplitInverse<true>(work, src, N, scale);
    CplxVector<true, true, false>(y, work, work, Log2(N / 2));
  }
}

}  // namespace qvd

extern "C" {

void ARM_fft_cplx(float* y, float* x, int twdstep, int N) { Cplx<false>(y, x, x, twdstep, N); }

void ARM_ifft_cplx(float* y, float* x, int twdstep, int N) {
  Cplx<true>(y, x, x, twdstep, N);
  const float inv = 1.0f / static_cast<float>(N);
  for (int i = 0; i < 2 * N; ++i) y[i] *= inv;
}

void ARM_fft_real(float* y, float* x, int twdstep, int N) { qvd::RealFftForward(y, x, x, twdstep, N); }

void ARM_ifft_real(float* y, float* x, int twdstep, int N) { qvd::RealFftInverse(y, x, x, twdstep, N); }

}  // extern "C"
