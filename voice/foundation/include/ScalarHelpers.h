// Small scalar helpers shared by the voice modules: decibels and powers,
// rounding, orders of two, absolute values, degree trigonometry over a
// whole-degree sine table, float-field and bit queries, integer reduction, and
// arithmetic on Ipp32fc values. Transcendental parts use the C math library.
#pragma once
#include "QvdIppRules.h"
#include "ipp_types.h"
#include "qvd_types.h"

// sin(k degrees) rounded to float, k = 0..90.
extern const float sin_table[91];

// Conversions and powers (single precision).
float pow2(float x);                // 2^x (exp2f)
float from_db(float db);            // 10^(db/20)
float to_db(float scale);           // 20 log10(scale); 0 gives -inf
float to_radians(float degrees);
float to_degrees(float radians);
// Halves away from zero: x + 0.5f (x > 0) or x - 0.5f, then truncated. Values
// beyond the int range clamp to it (a NaN gives the upper end). Inline: the
// direction scans call it in their inner loops.
inline int RoundToInt(float x) { return qvd::ClampTrunc32s(x > 0.0f ? x + 0.5f : x - 0.5f); }
int IntAbs(int x);  // INT_MIN stays INT_MIN
float FltAbs(float x);
int GetLowerOrder(int n);  // floor(log2 n), 0 below 2
int GetUpperOrder(int n);  // ceil(log2 n), 0 below 2

// Degree trigonometry on whole degrees.
float sin_deg(int degrees);
float cos_deg(int degrees);
float tan_deg(int degrees);  // unbounded at 90 and 270
int asin_deg(float x);       // nearest table entry, ties to the smaller angle
int acos_deg(float x);
int atan_deg(float x);

// Float fields, bits and integers.
int FloatExponent(float f);  // biased exponent field - 127
int FloatMantissa(float f);  // top 9 bits of the mantissa field
float IntPow2(int i);        // 2^i from the bit pattern: 0 below -126, inf from 128
int gcd(int a, int b);       // of the absolute values; gcd(0, 0) = 0
void Reduce(int& a, int& b);  // both divided by their gcd, signs kept
int BitPos(LONG x);  // bit number of a single set bit, else -1
int MsbPos(LONG x);  // highest set bit (31 when negative), -1 for 0
int LsbPos(LONG x);  // lowest set bit, -1 for 0
float bessel(float x);  // 1 up to x = 1 (and NaN), else e^x / sqrt(2 pi x)
float sinc(float x);    // sin(pi x) / (pi x), 1 at 0, magnitudes below 1e-7 give 0

// Complex scalars.
Ipp32fc CpRI(Ipp32f Re, Ipp32f Im);
Ipp32f CpMagnitudeSqr(Ipp32fc Cp);
Ipp32f CpMagnitude(Ipp32fc Cp);
Ipp32fc CpConj(Ipp32fc Cp);
Ipp32fc CpNeg(Ipp32fc Cp);
Ipp32fc CpAdd(Ipp32fc Cp0, Ipp32fc Cp1);
Ipp32fc CpSub(Ipp32fc Cp0, Ipp32fc Cp1);  // Cp0 - Cp1
Ipp32fc CpMul(Ipp32fc Cp0, Ipp32fc Cp1);
Ipp32fc CpMulR(Ipp32fc Cp, Ipp32f R);
Ipp32fc CpDiv(Ipp32fc Cp0, Ipp32fc Cp1);  // no check of |Cp1|: 0 gives non-finite parts
Ipp32fc CpDivR(Ipp32fc Cp, Ipp32f R);
Ipp32fc CpSqrt(Ipp32fc Cp);  // principal root
