// The rules every vector member shares: NaN-aware clamps, the scale-factor
// multiplier, the one clamp-then-truncate conversion and integer saturation.
// Header-only so that the member loops inline them.
#pragma once
#include <cstdint>
#include <cstring>

#include "ipp_types.h"

namespace qvd {

// The bit pattern of a float and back, without aliasing.
inline uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
inline float BitsToFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// IEEE 754-2008 maxNum/minNum: a NaN operand yields the other operand.
inline float MaxNum(float a, float b) {
  if (a != a) return b;
  if (b != b) return a;
  return a > b ? a : b;
}
inline float MinNum(float a, float b) {
  if (a != a) return b;
  if (b != b) return a;
  return a < b ? a : b;
}

// 2^-ScaleFactor as one float, built from exact power-of-two steps of at most
// 2^30, so it is exact down to 2^-126 and up to 2^127.
inline float ScaleMultiplier(int ScaleFactor) {
  if (ScaleFactor > 0) {
    float m = 1.0f;
    for (int rest = ScaleFactor; rest > 0; rest -= 30) {
      int step = rest < 30 ? rest : 30;
      m /= static_cast<float>(1u << step);
    }
    return m;
  }
  if (ScaleFactor < 0) {
    // -ScaleFactor in 64 bits so that INT_MIN does not overflow.
    int64_t e = -static_cast<int64_t>(ScaleFactor);
    float m = static_cast<float>(1u << (e < 30 ? e : 30));
    for (int64_t rest = e - 30; rest >= 1; rest -= 30) {
      int step = rest < 30 ? static_cast<int>(rest) : 30;
      m *= static_cast<float>(1u << step);
    }
    return m;
  }
  return 1.0f;
}

// Largest float below 2^31: the upper end of a float to 32-bit conversion.
constexpr float kMax32sAsFloat = 2147483520.0f;

// Clamp to [lo, hi] with maxNum/minNum (NaN becomes hi), then truncate toward
// zero. The only float to integer conversion of the library: an out-of-range
// cast would be undefined.
inline int32_t ClampTruncate(float v, float lo, float hi) {
  return static_cast<int32_t>(MaxNum(MinNum(v, hi), lo));
}
inline Ipp16s ClampTrunc16s(float v) { return static_cast<Ipp16s>(ClampTruncate(v, -32768.0f, 32767.0f)); }
inline Ipp32s ClampTrunc32s(float v) { return ClampTruncate(v, -2147483648.0f, kMax32sAsFloat); }

inline Ipp16s Sat16s(int32_t v) {
  return static_cast<Ipp16s>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}
inline Ipp32s Sat32s(int64_t v) {
  return static_cast<Ipp32s>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
}

// Two's complement wrap-around for 32-bit integer arithmetic.
inline Ipp32s Wrap32s(int64_t v) { return static_cast<Ipp32s>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Address-range overlap of two arrays of len elements (len > 0).
template <typename T>
inline bool RangesOverlap(const T* a, const T* b, int len) {
  uintptr_t pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
  uintptr_t bytes = static_cast<uintptr_t>(len) * sizeof(T);
  return pa < pb + bytes && pb < pa + bytes;
}

}  // namespace qvd
