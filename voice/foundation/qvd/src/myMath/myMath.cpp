// Fast elementary functions. Each algorithm is one kernel shared by the scalar
// and the four-lane form; the lane form differs only where the vector unit
// would (reciprocal estimates, single-precision quadrant, no special-value
// branches in the logarithms). Every step is a separately rounded float
// operation: the library is built without contraction, so the results are the
// same on every target.
#include "myMath.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "QvdIppRules.h"

namespace {

// ---------------------------------------------------------------- constants

const float polysinf_tbl[4] = {-0.00019526314f, 0.0083322153f, -0.16666654f, 0.0f};
const float polycosf_tbl[4] = {-0.0013605895f, 0.041656625f, -0.49999887f, 0.0f};
const float atanftbl1[8] = {0.091836452f,    -0.17262119f, 0.0025569135f,   0.20085378f,
                            -0.00024185456f, -0.33331075f, -7.7190316e-07f, 6.0317271e-09f};
const float atanftbl2[8] = {-0.024993999f, 0.15770037f,  -0.40479574f,    0.48382097f,
                            -0.11880559f,  -0.30379835f, -0.0039345454f, 0.00020502627f};
const int32_t expftbl_Q30[8] = {234841, 1329551, 10400465, 59570027, 257946177, 744260763, 1073741824, 0};
const float log2f_tbl[10] = {-0.10878328f, -0.18392830f, -0.19042003f, -0.20489977f, -0.23972580f,
                             -0.28855571f, -0.36069208f, -0.48089838f, -0.72134739f, -1.4426950f};
const float lognf_tbl[8] = {-0.086328767f, -0.14196268f, -0.14908670f, -0.16583218f,
                            -0.19963001f,  -0.25001356f, -0.33333999f, -0.49999994f};
const float log10f_tbl[9] = {-0.037492108f, -0.061653607f, -0.064747535f, -0.072020002f, -0.086698212f,
                             -0.10857951f,  -0.14476772f,  -0.21714722f,  -0.43429446f};

constexpr float kTwoOverPi = 0.63661975f;
// -pi/2 in six parts, so that r = a - j pi/2 stays exact for large j.
const float kMinusHalfPiParts[6] = {-1.578125f,     0.0073242188f,   4.4703484e-06f,
                                    -1.5832484e-08f, -6.0936145e-11f, 1.6513996e-13f};
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
const float kTanCoef[7] = {0.33333352f,  0.13332699f,    0.054052170f, 0.021332476f,
                           0.010688139f, 0.00029262304f, 0.0042700279f};
constexpr float kLog2E = 1.4426950f;
constexpr float kLog2Of10 = 3.3219280f;
constexpr float kLn2 = 0.69314718f;
constexpr float kLog10Of2Rest = 0.20411998f;  // log10(2) = 0.25 (1 + this)
constexpr float kSqrtHalf = 0.70710677f;
constexpr float kMinNormal = 1.1754944e-38f;
constexpr float kSubnormalScale = 8388608.0f;  // 2^23
constexpr float kInf = std::numeric_limits<float>::infinity();

// ------------------------------------------------------------- bit helpers

using qvd::BitsToFloat;
using qvd::FloatBits;
inline bool SignBit(float f) { return (FloatBits(f) >> 31) != 0; }
inline float FlipSign(float f) { return BitsToFloat(FloatBits(f) ^ 0x80000000u); }
inline float Abs(float f) { return BitsToFloat(FloatBits(f) & 0x7FFFFFFFu); }
inline float WithSignOf(float mag, float s) {
  return BitsToFloat((FloatBits(mag) & 0x7FFFFFFFu) | (FloatBits(s) & 0x80000000u));
}

}  // namespace

// Computed in software so that the host and the target agree bit for bit.
float qvd::RecipEstimate(float x) {
  uint32_t u = FloatBits(x);
  uint32_t sign = u & 0x80000000u;
  uint32_t ex = (u >> 23) & 0xFFu;
  uint32_t frac = u & 0x7FFFFFu;
  if (ex == 0xFFu) return frac ? x : BitsToFloat(sign);  // NaN stays, +-inf gives +-0
  if (ex == 0u) return BitsToFloat(sign | 0x7F800000u);  // +-0 and denormals give +-inf
  if (ex >= 253u) return BitsToFloat(sign);              // |x| >= 2^126 underflows
  // Scaled input a in [0.5, 1) in units of 1/512, rounded down: q = 256 + top 8 fraction bits.
  int32_t q = 256 + static_cast<int32_t>(frac >> 15);
  double r = 1.0 / ((static_cast<double>(q) + 0.5) / 512.0);
  int32_t s = static_cast<int32_t>(256.0 * r + 0.5);  // in [256, 511]: 1 + 8 fraction bits
  uint32_t resultExp = 253u - ex;
  uint32_t resultFrac = static_cast<uint32_t>(s - 256) << 15;
  return BitsToFloat(sign | (resultExp << 23) | resultFrac);
}

float qvd::RecipStep(float d, float r) {
  const bool zeroTimesInf = (Abs(r) == kInf && Abs(d) < kMinNormal) || (Abs(d) == kInf && r == 0.0f);
  return r * (zeroTimesInf ? 2.0f : 2.0f - d * r);
}

namespace {
using qvd::RecipEstimate;
using qvd::RecipStep;

// 32-bit truncation that stays defined for every float.
inline int32_t TruncToInt(float v) { return qvd::ClampTrunc32s(v); }
inline int32_t TruncToInt(double v) {
  if (!(v < 2147483648.0)) return INT32_MAX;  // also NaN
  if (v <= -2147483649.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}
// Float to 32-bit integer as the vector unit's conversion does it: toward
// zero, saturating at the ends of the int range, so 2^31 gives 2^31 - 1 (the
// clamp of the vector conversion members stops at the float below 2^31).
inline int32_t SatTruncToInt(float v) { return TruncToInt(static_cast<double>(v)); }

// ---------------------------------------------------------------- sin, cos

// Cody-Waite reduction of a = |x| by j quarter turns.
inline float Reduce(float a, int32_t j) {
  float fj = static_cast<float>(j);
  float r = a;
  for (float c : kMinusHalfPiParts) r = r + fj * c;
  return r;
}

struct SinCosParts {
  float s, c;
};

inline SinCosParts SinCosPoly(float r) {
  const float* p = polysinf_tbl;
  const float* q = polycosf_tbl;
  float r2 = r * r;
  SinCosParts out;
  out.s = r + (r * r2) * (p[2] + r2 * (p[1] + r2 * p[0]));
  out.c = 1.0f + r2 * (q[2] + r2 * (q[1] + r2 * q[0]));
  return out;
}

inline int32_t Quadrant(float a) { return TruncToInt(0.5f + a * kTwoOverPi); }

float SinKernel(float x) {
  float a = Abs(x);
  int32_t j = Quadrant(a);
  SinCosParts sc = SinCosPoly(Reduce(a, j));
  uint32_t uj = static_cast<uint32_t>(j);
  float y = (uj & 1u) ? sc.c : sc.s;
  if (uj & 2u) y = FlipSign(y);
  if (SignBit(x)) y = FlipSign(y);
  return y;
}

float CosKernel(float x) {
  float a = Abs(x);
  int32_t j = Quadrant(a);
  SinCosParts sc = SinCosPoly(Reduce(a, j));
  uint32_t uj = static_cast<uint32_t>(j);
  float y = (uj & 1u) ? sc.s : sc.c;
  if ((uj + 1u) & 2u) y = FlipSign(y);
  return y;
}

// ------------------------------------------------------------------- tan

template <bool kLanes>
float TanKernel(float x) {
  float a = Abs(x);
  int32_t j = kLanes ? Quadrant(a) : TruncToInt(0.5 + static_cast<double>(a * kTwoOverPi));
  float r = Reduce(a, j);
  const float* c = kTanCoef;
  float r2 = r * r;
  float r4 = r2 * r2;
  float r8 = r4 * r4;
  float P = ((c[0] + c[1] * r2) + r4 * (c[2] + c[3] * r2)) + r8 * ((c[4] + c[5] * r2) + c[6] * r4);
  float t = r + (r * r2) * P;
  float y = t;
  if (static_cast<uint32_t>(j) & 1u) {
    if (kLanes) {
      float rc = RecipEstimate(t);
      rc = RecipStep(t, rc);
      rc = RecipStep(t, rc);
      y = FlipSign(rc);
    } else {
      y = -1.0f / t;
    }
  }
  if (SignBit(x)) y = FlipSign(y);
  return y;
}

// ------------------------------------------------------------- arctangent

// y = t + t P(t) for t in [0, 1].
inline float AtanPoly(float t) {
  const float* T = t < 0.5f ? atanftbl1 : atanftbl2;
  float t2 = t * t;
  float t4 = t2 * t2;
  float P = ((T[7] + T[6] * t) + t2 * (T[5] + T[4] * t)) + t4 * ((T[3] + T[2] * t) + t2 * (T[1] + T[0] * t));
  return t + t * P;
}

template <bool kLanes>
float AtanKernel(float x) {
  float a = Abs(x);
  bool big = a > 1.0f;
  float t = a;
  if (big) {
    if (a == kInf) {
      t = 0.0f;
    } else if (kLanes) {
      t = RecipStep(a, RecipEstimate(a));
    } else {
      t = 1.0f / a;
    }
  }
  float y = AtanPoly(t);
  if (big) y = kHalfPi - y;
  return WithSignOf(y, x);
}

template <bool kLanes>
float Atan2Kernel(float y, float x) {
  float ax = Abs(x), ay = Abs(y);
  float mn = qvd::MinNum(ax, ay);
  float mx = qvd::MaxNum(ax, ay);
  if (mn < kMinNormal) {
    mn = mn * kSubnormalScale;
    mx = mx * kSubnormalScale;
  }
  const float inf = kInf;
  float t;
  if (mn == inf && mx == inf) {
    t = 1.0f;
  } else if (mx == inf) {
    t = 0.0f;
  } else if (mx == 0.0f) {
    t = 0.0f;
  } else {
    float r;
    if (kLanes) {
      r = RecipEstimate(mx);
      r = RecipStep(mx, r);
      r = RecipStep(mx, r);
    } else {
      r = 1.0f / mx;
    }
    float e = 1.0f - mx * r;
    r = r + r * e;
    float q = mn * r;
    q = q + r * (mn - mx * q);
    t = q;
  }
  float res = AtanPoly(t);
  if (ax < ay) res = kHalfPi - res;
  if (SignBit(x)) res = kPi - res;
  return WithSignOf(res, y);
}

// ----------------------------------------------------------------- powers

// Rounded doubling high multiply of two Q31-style words, saturated.
inline int32_t MulHiRound(int32_t a, int32_t b) {
  int64_t p = static_cast<int64_t>(a) * b;        // |p| <= 2^62
  int64_t v = (p + (int64_t{1} << 30)) >> 31;     // (2p + 2^31) >> 32 without overflow
  return qvd::Sat32s(v);  // only -2^31 squared exceeds the range
}
inline int32_t AddSat(int32_t a, int32_t b) { return qvd::Sat32s(static_cast<int64_t>(a) + b); }

float Pow2Kernel(float x) {
  x = qvd::MinNum(qvd::MaxNum(x, -149.0f), 128.0f);
  int32_t n = static_cast<int32_t>(x);  // in range after the clamp
  if (x < 0.0f && static_cast<float>(n) != x) n -= 1;
  // Fraction in Q31. For a tiny negative x, x - n = x + 1 rounds to 1 and the
  // conversion saturates to the largest Q31 value.
  int32_t q = SatTruncToInt((x - static_cast<float>(n)) * 2147483648.0f);
  const int32_t* T = expftbl_Q30;
  int32_t q2 = MulHiRound(q, q);
  int32_t inner = AddSat(AddSat(MulHiRound(T[1], q), T[2]), MulHiRound(T[0], q2));
  int32_t mid = AddSat(AddSat(MulHiRound(T[3], q), T[4]), MulHiRound(q2, inner));
  int32_t P = AddSat(AddSat(MulHiRound(T[5], q), T[6]), MulHiRound(q2, mid));  // 2^fraction in Q30
  // Two exponent halves, so that 2^-149 and 2^128 (infinity) are both reached.
  int32_t e = n + 254;
  int32_t h = e >> 1;
  int32_t l = e - h;
  float fh = BitsToFloat(static_cast<uint32_t>(h) << 23);
  float fl = BitsToFloat(static_cast<uint32_t>(l) << 23);
  return (fh * fl) * (static_cast<float>(P) * 9.31322574615478515625e-10f);  // 2^-30
}

// ------------------------------------------------------------- logarithms

struct LogArgs {
  float f;  // 1 - m, m in [sqrt(1/2), sqrt(2))
  int32_t E;
};

inline LogArgs SplitLog(float x) {
  int32_t bias = 126;
  if (x < kMinNormal) {
    x = x * kSubnormalScale;
    bias = 149;
  }
  uint32_t u = FloatBits(x);
  LogArgs out;
  out.E = static_cast<int32_t>((u >> 23) & 0xFFu) - bias;
  float m = BitsToFloat((u & 0x807FFFFFu) | (126u << 23));
  if (m < kSqrtHalf) {
    m = 2.0f * m;
    out.E -= 1;
  }
  out.f = 1.0f - m;
  return out;
}

// Special values of the scalar logarithms; returns true with the result set.
inline bool LogSpecial(float x, float* res) {
  const float inf = kInf;
  if (!(x >= 0.0f)) {  // negative or NaN
    *res = std::numeric_limits<float>::quiet_NaN();
    return true;
  }
  if (x == 0.0f) {
    *res = -inf;
    return true;
  }
  if (x == inf) {
    *res = inf;
    return true;
  }
  return false;
}

float Log2Core(float x) {
  LogArgs a = SplitLog(x);
  const float* T = log2f_tbl;
  float f = a.f, f2 = f * f;
  float Q = ((((T[1] + T[0] * f) * f2 + (T[3] + T[2] * f)) * f2 + (T[5] + T[4] * f)) * f2 + (T[7] + T[6] * f)) * f2 +
            (T[9] + T[8] * f);
  return static_cast<float>(a.E) + f * Q;
}

float LognCore(float x) {
  LogArgs a = SplitLog(x);
  const float* T = lognf_tbl;
  float f = a.f, f2 = f * f, f4 = f2 * f2;
  float Q = ((T[7] + T[6] * f) + f2 * (T[5] + T[4] * f)) + f4 * ((T[3] + T[2] * f) + f2 * (T[1] + T[0] * f));
  return static_cast<float>(a.E) * kLn2 + f * (f * Q - 1.0f);
}

float Log10Core(float x) {
  LogArgs a = SplitLog(x);
  const float* T = log10f_tbl;
  float f = a.f, f2 = f * f;
  float Q = (((T[0] * f2 + (T[2] + T[1] * f)) * f2 + (T[4] + T[3] * f)) * f2 + (T[6] + T[5] * f)) * f2 +
            (T[8] + T[7] * f);
  float e4 = static_cast<float>(a.E) / 4.0f;
  return (e4 + e4 * kLog10Of2Rest) + f * Q;
}

// ------------------------------------------------------------ lane drivers

template <float (*Fn)(float)>
inline void Lanes(const float* pSrc, float* pDst, int len) {
  for (int g = 0; g < len; ++g) {
    float v[4] = {pSrc[4 * g], pSrc[4 * g + 1], pSrc[4 * g + 2], pSrc[4 * g + 3]};
    for (int k = 0; k < 4; ++k) pDst[4 * g + k] = Fn(v[k]);
  }
}

float PownLane(float x) { return Pow2Kernel(x * kLog2E); }
float Pow10Lane(float x) { return Pow2Kernel(x * kLog2Of10); }

}  // namespace

extern "C" {

float ARM_sinf(float x) { return SinKernel(x); }
float ARM_cosf(float x) { return CosKernel(x); }
float ARM_tanf(float x) { return TanKernel<false>(x); }
float ARM_atanf(float x) { return AtanKernel<false>(x); }
float ARM_atan2f(float y, float x) { return Atan2Kernel<false>(y, x); }
float ARM_pow2f(float x) { return Pow2Kernel(x); }
float ARM_pownf(float x) { return Pow2Kernel(x * kLog2E); }
float ARM_pow10f(float x) { return Pow2Kernel(x * kLog2Of10); }

float ARM_log2f(float x) {
  float r;
  return LogSpecial(x, &r) ? r : Log2Core(x);
}
float ARM_lognf(float x) {
  float r;
  return LogSpecial(x, &r) ? r : LognCore(x);
}
float ARM_log10f(float x) {
  float r;
  return LogSpecial(x, &r) ? r : Log10Core(x);
}

void ARM_vec_sinf(const float* pSrc, float* pDst, int len) { Lanes<SinKernel>(pSrc, pDst, len); }
void ARM_vec_cosf(const float* pSrc, float* pDst, int len) { Lanes<CosKernel>(pSrc, pDst, len); }
void ARM_vec_tanf(const float* pSrc, float* pDst, int len) { Lanes<TanKernel<true>>(pSrc, pDst, len); }
void ARM_vec_atanf(const float* pSrc, float* pDst, int len) { Lanes<AtanKernel<true>>(pSrc, pDst, len); }

void ARM_vec_atan2f(const float* pSrcY, const float* pSrcX, float* pDst, int len) {
  for (int g = 0; g < len; ++g) {
    float y[4], x[4];
    for (int k = 0; k < 4; ++k) {
      y[k] = pSrcY[4 * g + k];
      x[k] = pSrcX[4 * g + k];
    }
    for (int k = 0; k < 4; ++k) pDst[4 * g + k] = Atan2Kernel<true>(y[k], x[k]);
  }
}

void ARM_vec_pow2f(const float* pSrc, float* pDst, int len) { Lanes<Pow2Kernel>(pSrc, pDst, len); }
void ARM_vec_pownf(const float* pSrc, float* pDst, int len) { Lanes<PownLane>(pSrc, pDst, len); }
void ARM_vec_pow10f(const float* pSrc, float* pDst, int len) { Lanes<Pow10Lane>(pSrc, pDst, len); }
void ARM_vec_log2f(const float* pSrc, float* pDst, int len) { Lanes<Log2Core>(pSrc, pDst, len); }
void ARM_vec_lognf(const float* pSrc, float* pDst, int len) { Lanes<LognCore>(pSrc, pDst, len); }
void ARM_vec_log10f(const float* pSrc, float* pDst, int len) { Lanes<Log10Core>(pSrc, pDst, len); }

}  // extern "C"
