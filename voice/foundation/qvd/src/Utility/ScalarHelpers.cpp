/*
 * Small scalar math: table-based trigonometry in whole degrees, decibel and angle conversions,
 * integer and bit helpers, and complex arithmetic. The degree functions share one quarter-wave
 * table, which is read by index for sines and searched for inverse sines. Integer magnitudes go
 * through unsigned values so that INT_MIN does not overflow on the way.
 */
#include "ScalarHelpers.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "QvdIppRules.h"

// The index is the angle in degrees from 0 to 90. Values must stay in ascending order, because
// asin_deg searches them by halving.
const float sin_table[91] = {
    0.0f, 0.0174524058f, 0.0348994955f, 0.0523359552f, 0.0697564706f, 0.0871557444f, 0.104528464f,
    0.121869341f, 0.139173105f, 0.156434461f, 0.173648179f, 0.190808997f, 0.207911685f, 0.224951059f,
    0.241921902f, 0.258819044f, 0.275637358f, 0.29237169f, 0.309017003f, 0.325568169f, 0.342020154f,
    0.35836795f, 0.37460658f, 0.390731126f, 0.406736642f, 0.42261827f, 0.438371152f, 0.453990489f,
    0.469471574f, 0.484809607f, 0.5f, 0.515038073f, 0.529919267f, 0.544639051f, 0.559192896f,
    0.57357645f, 0.587785244f, 0.601815045f, 0.615661502f, 0.629320383f, 0.642787635f, 0.656059027f,
    0.669130623f, 0.681998372f, 0.694658399f, 0.707106769f, 0.719339788f, 0.7313537f, 0.74314481f,
    0.754709601f, 0.766044438f, 0.777145982f, 0.788010776f, 0.798635483f, 0.809017003f, 0.819152057f,
    0.829037547f, 0.838670552f, 0.848048091f, 0.857167304f, 0.866025388f, 0.874619722f, 0.882947564f,
    0.891006529f, 0.898794055f, 0.906307817f, 0.91354543f, 0.920504868f, 0.927183867f, 0.933580399f,
    0.939692616f, 0.945518553f, 0.95105654f, 0.956304729f, 0.96126169f, 0.965925813f, 0.970295727f,
    0.974370062f, 0.978147626f, 0.981627166f, 0.98480773f, 0.987688363f, 0.990268052f, 0.992546141f,
    0.994521916f, 0.99619472f, 0.997564077f, 0.99862951f, 0.999390841f, 0.99984771f, 1.0f};

namespace {

using qvd::BitsToFloat;
using qvd::FloatBits;

// Magnitude of an int without the overflow of -INT_MIN.
inline uint32_t UAbs(int x) { return x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x); }

// sin of whole degrees; 64-bit so that the +90 of cos_deg cannot overflow.
float SinDeg(int64_t d) {
  // Whole turns: negative angles into [0, 359], angles above 360 into [1, 360].
  if (d < 0) {
    // The remainder keeps the sign of the dividend, so -450 gives -90 and the next line makes it
    // 270.
    d %= 360;
    if (d < 0) d += 360;
  } else if (d > 360) {
    d = (d - 1) % 360 + 1;
  }
  // Folds the angle into the first quarter: 150 reads entry 30, 210 reads entry 30 negated and 300
  // reads entry 60 negated.
  if (d <= 180) return d <= 90 ? sin_table[d] : sin_table[180 - d];
  return d <= 270 ? -sin_table[d - 180] : -sin_table[360 - d];
}

}  // namespace

float pow2(float x) { return std::exp2(x); }
// The factor is ln(10)/20, so 20 dB gives an amplitude ratio of 10.
float from_db(float db) { return std::exp(db * 0.115129255f); }
float to_db(float scale) { return std::log(scale) * 8.685889f; }
float to_radians(float degrees) { return degrees * 0.017453292f; }
float to_degrees(float radians) { return radians * 57.295776f; }

// INT_MIN has no positive counterpart and comes back as INT_MIN.
int IntAbs(int x) { return static_cast<int>(UAbs(x)); }
float FltAbs(float x) { return BitsToFloat(FloatBits(x) & 0x7FFFFFFFu); }

// Floor of log2: 5 gives 2. Values of 1 or less give 0.
int GetLowerOrder(int n) {
  int k = 0;
  while (n > 1) {
    n /= 2;
    ++k;
  }
  return k;
}

// Ceiling of log2: 5 gives 3. The 64-bit shift is needed for n above 2^30, where k reaches 31.
int GetUpperOrder(int n) {
  int k = 0;
  while ((int64_t{1} << k) < n) ++k;
  return k;
}

float sin_deg(int degrees) { return SinDeg(degrees); }
float cos_deg(int degrees) { return SinDeg(int64_t{degrees} + 90); }
// At 90 degrees the divisor is exactly 0 and the result is infinity.
float tan_deg(int degrees) { return SinDeg(degrees) / SinDeg(int64_t{degrees} + 90); }

// Halves the range until lo and hi are neighbours, then takes the closer one, the lower on a tie.
// For 0.51 the neighbours are 30 and 31, and 31 is closer. Magnitudes above 1 end at 90.
int asin_deg(float x) {
  float b = FltAbs(x);
  int lo = 0, hi = 90;
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (b >= sin_table[mid])
      lo = mid;
    else
      hi = mid;
  }
  int d = (sin_table[hi] - b >= b - sin_table[lo]) ? lo : hi;
  return x < 0.0f ? -d : d;
}
int acos_deg(float x) { return 90 - asin_deg(x); }
// Uses atan(x) = asin(x / sqrt(1 + x * x)); 1 becomes about 0.7071 and gives 45.
int atan_deg(float x) { return asin_deg(x / std::sqrt(1.0f + x * x)); }

// Removes the exponent bias of 127: 8.0 gives 3, zero gives -127.
int FloatExponent(float f) { return static_cast<int>((FloatBits(f) >> 23) & 0xFFu) - 127; }
// Keeps the top 9 of the 23 fraction bits, so 1.5 gives 256.
int FloatMantissa(float f) { return static_cast<int>((FloatBits(f) >> 14) & 0x1FFu); }

// Builds the float from its exponent field. Below -126 no normal number exists and the result is
// 0; from 128 on, field 255 gives infinity.
float IntPow2(int i) {
  if (i < -126) return 0.0f;
  uint32_t field = i >= 128 ? 255u : static_cast<uint32_t>(i + 127);
  return BitsToFloat(field << 23);
}

// Euclid on magnitudes: 12 and 18 give 6. With one zero the other magnitude is returned, with two
// zeros 0.
int gcd(int a, int b) {
  uint32_t x = UAbs(a), y = UAbs(b);
  while (y != 0) {
    uint32_t r = x % y;
    x = y;
    y = r;
  }
  return static_cast<int>(x);  // 2^31 (from INT_MIN and 0) wraps to INT_MIN
}

// Divides by a positive gcd, so signs survive: 12 and -18 become 2 and -3. Two zeros are left as
// they are.
void Reduce(int& a, int& b) {
  int g = gcd(a, b);
  if (g == 0) return;
  if (g < 0) {  // gcd 2^31: each value is INT_MIN or 0, so the quotients are -1 or 0
    a = a == 0 ? 0 : -1;
    b = b == 0 ? 0 : -1;
    return;
  }
  a /= g;
  b /= g;
}

// u & (u - 1) clears the lowest set bit, so anything left means more than one bit: 8 gives 3, 12
// gives -1.
int BitPos(LONG x) {
  uint32_t u = static_cast<uint32_t>(x);
  if (u == 0 || (u & (u - 1u)) != 0) return -1;
  return __builtin_ctz(u);
}
// Zero is handled apart because the builtin is undefined for it.
int MsbPos(LONG x) {
  uint32_t u = static_cast<uint32_t>(x);
  return u == 0 ? -1 : 31 - __builtin_clz(u);
}
int LsbPos(LONG x) {
  uint32_t u = static_cast<uint32_t>(x);
  return u == 0 ? -1 : __builtin_ctz(u);
}

// Uses exp(x) / sqrt(2 * pi * x), the large-argument form of the modified Bessel function I0. Up
// to 1, and for NaN, it returns 1; just above 1 the formula gives about 1.08.
float bessel(float x) {
  if (!(x > 1.0f)) return 1.0f;
  double e = static_cast<double>(std::exp(x));
  return static_cast<float>(e / std::sqrt(6.283185307179586 * static_cast<double>(x)));
}

float sinc(float x) {
  if (x == 0.0f) return 1.0f;
  double px = 3.141592653589793 * static_cast<double>(x);
  double y = std::sin(px) / px;
  // Removes the rounding residue of sin at whole x, so those points give exactly 0.
  if (y > -0.0000001 && y < 0.0000001) return 0.0f;
  return static_cast<float>(y);
}

Ipp32fc CpRI(Ipp32f Re, Ipp32f Im) { return Ipp32fc{Re, Im}; }
Ipp32f CpMagnitudeSqr(Ipp32fc Cp) { return Cp.re * Cp.re + Cp.im * Cp.im; }
Ipp32f CpMagnitude(Ipp32fc Cp) { return std::sqrt(Cp.re * Cp.re + Cp.im * Cp.im); }
Ipp32fc CpConj(Ipp32fc Cp) { return Ipp32fc{Cp.re, BitsToFloat(FloatBits(Cp.im) ^ 0x80000000u)}; }
Ipp32fc CpNeg(Ipp32fc Cp) {
  return Ipp32fc{BitsToFloat(FloatBits(Cp.re) ^ 0x80000000u), BitsToFloat(FloatBits(Cp.im) ^ 0x80000000u)};
}
Ipp32fc CpAdd(Ipp32fc Cp0, Ipp32fc Cp1) { return Ipp32fc{Cp0.re + Cp1.re, Cp0.im + Cp1.im}; }
Ipp32fc CpSub(Ipp32fc Cp0, Ipp32fc Cp1) { return Ipp32fc{Cp0.re - Cp1.re, Cp0.im - Cp1.im}; }
Ipp32fc CpMul(Ipp32fc Cp0, Ipp32fc Cp1) {
  return Ipp32fc{Cp0.re * Cp1.re - Cp0.im * Cp1.im, Cp0.im * Cp1.re + Cp0.re * Cp1.im};
}
Ipp32fc CpMulR(Ipp32fc Cp, Ipp32f R) { return Ipp32fc{Cp.re * R, Cp.im * R}; }
// Multiplies by the conjugate of Cp1 and divides by its squared magnitude; a zero Cp1 is not
// caught and gives NaN for a finite Cp0.
Ipp32fc CpDiv(Ipp32fc Cp0, Ipp32fc Cp1) {
  Ipp32f Mag2 = Cp1.re * Cp1.re + Cp1.im * Cp1.im;
  return Ipp32fc{(Cp0.re * Cp1.re + Cp0.im * Cp1.im) / Mag2, (Cp0.im * Cp1.re - Cp0.re * Cp1.im) / Mag2};
}
Ipp32fc CpDivR(Ipp32fc Cp, Ipp32f R) { return Ipp32fc{Cp.re / R, Cp.im / R}; }
// Half-angle form of the root with a non-negative real part; the imaginary part takes the sign of
// Cp.im. For 3 + 4i the magnitude is 5, which gives 2 + 1i.
Ipp32fc CpSqrt(Ipp32fc Cp) {
  Ipp32f Mag = CpMagnitude(Cp);
  Ipp32f re = std::sqrt((Mag + Cp.re) * 0.5f);
  Ipp32f im = std::sqrt((Mag - Cp.re) * 0.5f);
  return Ipp32fc{re, Cp.im < 0.0f ? -im : im};
}
