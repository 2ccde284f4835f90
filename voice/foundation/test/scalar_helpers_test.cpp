/*
 * Checks scalar math helpers against independent references: closed forms evaluated in double,
 * brute-force searches and small literal cases. Literal cases fix the edge behaviour, then loops
 * over random or exhaustive inputs cover the ordinary range. Each random sweep passes its own
 * seed, and no test depends on another. Tolerances are stated in ulps where relative error
 * matters, as absolute bounds where a result can pass near zero, and as exact equality where the
 * helper must hit one particular float.
 */
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "ScalarHelpers.h"
#include "testkit.h"

namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const double kPi = 3.14159265358979323846;

float ToFloat(double d) { return static_cast<float>(d); }

// ------------------------------------------------- conversions and powers

TEST(ScalarHelpers, DecibelsPowersAndAnglesMatchClosedForms) {
  EXPECT_NEAR(from_db(20.0f), 10.0f, 1e-5f);
  EXPECT_NEAR(from_db(-6.0f), 0.501f, 3e-4f);
  EXPECT_EQ(to_db(0.0f), -kInf);
  EXPECT_EQ(pow2(10.0f), 1024.0f);
  for (float db : testkit::RandomFloats(500, 1, -120.0f, 120.0f)) {
    // The float constants cost a few ulp beyond the math library's own error.
    EXPECT_PRED_FORMAT3(testkit::UlpNear, from_db(db), ToFloat(std::pow(10.0, db / 20.0)), 8);
  }
  // The bound is absolute because the result crosses zero at s = 1, where an ulp becomes tiny and
  // a relative limit would demand too much.
  for (float s : testkit::RandomFloats(500, 2, 1e-6f, 1e6f))
    EXPECT_NEAR(to_db(s), 20.0 * std::log10(static_cast<double>(s)), 2e-5) << s;
  // Inputs below -126 produce subnormal results, so gradual underflow is covered as well.
  for (float x : testkit::RandomFloats(500, 3, -140.0f, 127.0f))
    EXPECT_PRED_FORMAT3(testkit::UlpNear, pow2(x), ToFloat(std::exp2(static_cast<double>(x))), 1);
  for (float d : testkit::RandomFloats(500, 4, -720.0f, 720.0f)) {
    EXPECT_PRED_FORMAT3(testkit::UlpNear, to_radians(d), ToFloat(d * kPi / 180.0), 2);
    EXPECT_PRED_FORMAT3(testkit::UlpNear, to_degrees(to_radians(d)), d, 3);
  }
}

TEST(ScalarHelpers, RoundToIntAddsHalfInFloat) {
  struct Case {
    float x;
    int want;
  };
  // 0.49999997f is 0.5 - 2^-25. Adding 0.5 gives 1 - 2^-25, halfway between two floats, and the
  // tie goes to the even one, 1.0, so the result is 1. For 1.4999999f the sum is exact and stays
  // below 2, so it truncates to 1.
  const Case cases[] = {
      {2.5f, 3},        {-2.5f, -3},        {0.0f, 0},     {-0.0f, 0},         {0.4999999f, 0},
      {0.49999997f, 1},  // the float sum with 0.5 rounds up to 1
      {-0.49999997f, -1}, {1.4999999f, 1}, {-1.5f, -2},    {16.0f, 16},        {96.00001f, 96},
      {192.00002f, 192}, {8388607.5f, 8388608}, {-3e9f, INT_MIN}, {3e9f, 2147483520},  // clamped, never undefined
  };
  for (const Case& c : cases) EXPECT_EQ(RoundToInt(c.x), c.want) << c.x;
  (void)RoundToInt(kNaN);  // defined, whatever it is
  // Where x + 0.5 is exact in float, it is round-half-away-from-zero.
  for (float x : testkit::RandomFloats(2000, 5, -100000.0f, 100000.0f))
    EXPECT_EQ(RoundToInt(x), static_cast<int>(std::lround(static_cast<double>(x)))) << x;
}

TEST(ScalarHelpers, AbsoluteValues) {
  EXPECT_EQ(IntAbs(-7), 7);
  EXPECT_EQ(IntAbs(7), 7);
  EXPECT_EQ(IntAbs(INT_MIN), INT_MIN);  // no overflow trap
  EXPECT_TRUE(testkit::SameFloat(FltAbs(-0.0f), 0.0f));
  EXPECT_EQ(FltAbs(-kInf), kInf);
  EXPECT_EQ(FltAbs(-2.5f), 2.5f);
  EXPECT_FALSE(std::signbit(FltAbs(-kNaN)));
}

TEST(ScalarHelpers, OrdersOfTwo) {
  EXPECT_EQ(GetLowerOrder(512), 9);
  EXPECT_EQ(GetLowerOrder(600), 9);
  EXPECT_EQ(GetUpperOrder(600), 10);
  EXPECT_EQ(GetUpperOrder(1), 0);
  // The logarithm of zero or a negative number does not exist; both functions return 0 there.
  for (int n : {0, -5, INT_MIN}) {
    EXPECT_EQ(GetLowerOrder(n), 0);
    EXPECT_EQ(GetUpperOrder(n), 0);
  }
  std::vector<int> ns;
  for (int n = 1; n <= 5000; ++n) ns.push_back(n);
  // Orders change only around powers of two, so each power is tested with both neighbours: 1023
  // has orders 9 and 10, 1024 has 10 and 10, 1025 has 10 and 11.
  for (int k = 2; k <= 30; ++k) ns.insert(ns.end(), {(1 << k) - 1, 1 << k, (1 << k) + 1});
  ns.push_back(INT_MAX);
  for (int n : ns) {
    // The 1e-12 nudge absorbs rounding in log2 at exact powers. It cannot hide a real difference:
    // even for 2^30 + 1 the logarithm exceeds 30 by about 1.3e-9.
    int lower = static_cast<int>(std::floor(std::log2(static_cast<double>(n)) + 1e-12));
    int upper = static_cast<int>(std::ceil(std::log2(static_cast<double>(n)) - 1e-12));
    EXPECT_EQ(GetLowerOrder(n), lower) << n;
    EXPECT_EQ(GetUpperOrder(n), upper) << n;
  }
}

// ------------------------------------------------------ degree trigonometry

TEST(ScalarHelpers, SineTableIsWholeDegreeSines) {
  for (int k = 0; k <= 90; ++k) EXPECT_EQ(sin_table[k], ToFloat(std::sin(k * kPi / 180.0))) << k;
  EXPECT_EQ(sin_table[30], 0.5f);
  EXPECT_EQ(sin_table[90], 1.0f);
}

// Whole multiples of 180 degrees are exact zeros; elsewhere within one ulp.
void ExpectDegreeValue(float got, double want, int d) {
  // In double, sin(pi) comes out near 1e-16 instead of 0, so an ulp comparison with it would be
  // meaningless. The smallest true non-zero value at whole degrees is sin(1), about 0.017, far
  // above the threshold. EXPECT_EQ accepts either sign of zero.
  if (std::fabs(want) < 1e-9) {
    EXPECT_EQ(got, 0.0f) << d;
  } else {
    EXPECT_PRED_FORMAT3(testkit::UlpNear, got, ToFloat(want), 1) << d;
  }
}

TEST(ScalarHelpers, DegreeSineCosineTangent) {
  EXPECT_EQ(sin_deg(-90), -1.0f);
  EXPECT_EQ(sin_deg(450), 1.0f);
  EXPECT_EQ(cos_deg(0), 1.0f);
  EXPECT_EQ(cos_deg(180), -1.0f);
  EXPECT_TRUE(testkit::SameFloat(sin_deg(0), 0.0f));
  EXPECT_TRUE(testkit::SameFloat(sin_deg(-360), 0.0f));
  EXPECT_TRUE(testkit::SameFloat(sin_deg(360), -0.0f));  // positive whole turns land on 360
  EXPECT_TRUE(testkit::SameFloat(sin_deg(720), -0.0f));
  EXPECT_TRUE(std::isinf(tan_deg(90)));
  EXPECT_TRUE(std::isinf(tan_deg(270)));
  std::vector<int> ds;
  for (int d = -1100; d <= 1100; ++d) ds.push_back(d);
  // Adding 90 to INT_MAX overflows int, and INT_MAX - 90 is the last angle where that shift still
  // fits. The two lowest values exercise reduction of extreme negative angles.
  ds.insert(ds.end(), {INT_MAX, INT_MAX - 90, INT_MIN, INT_MIN + 1});
  for (int d : ds) {
    // Closed form on the angle reduced in exact integer arithmetic.
    double a = static_cast<double>(((static_cast<int64_t>(d) % 360) + 360) % 360) * kPi / 180.0;
    // Cosine is taken as the sine of the angle plus 90. C++ remainders keep the sign of the
    // dividend, hence the second + 360: for d = -100, -10 becomes 350, and sin(350) equals
    // cos(-100).
    double c = static_cast<double>(((static_cast<int64_t>(d) + 90) % 360 + 360) % 360) * kPi / 180.0;
    ExpectDegreeValue(sin_deg(d), std::sin(a), d);
    ExpectDegreeValue(cos_deg(d), std::sin(c), d);
    // Whole-degree angles fail this guard only at multiples of 90. There the closed form yields a
    // huge finite number or a tiny residue, not the infinity or zero of the exact tangent.
    if (std::fabs(std::cos(a)) > 1e-3 && std::fabs(std::sin(a)) > 1e-3) {
      EXPECT_PRED_FORMAT3(testkit::UlpNear, tan_deg(d), ToFloat(std::tan(a)), 3);
    }
  }
}

// Nearest table entry by brute force, ties to the smaller angle.
int NearestDegree(float x) {
  // The search runs on the magnitude and restores the sign at the end, since sine is odd. The
  // strict comparison keeps the earlier entry on a tie, and a magnitude above 1 ends at 90.
  float b = std::fabs(x);
  int best = 0;
  for (int k = 1; k <= 90; ++k)
    if (std::fabs(sin_table[k] - b) < std::fabs(sin_table[best] - b)) best = k;
  return x < 0 ? -best : best;
}

TEST(ScalarHelpers, DegreeArcFunctions) {
  EXPECT_EQ(asin_deg(0.5f), 30);
  EXPECT_EQ(asin_deg(-0.7071f), -45);
  EXPECT_EQ(acos_deg(1.0f), 0);
  EXPECT_EQ(acos_deg(-1.0f), 180);
  EXPECT_EQ(asin_deg(1.5f), 90);
  EXPECT_EQ(asin_deg(-1.5f), -90);
  EXPECT_EQ(atan_deg(1.0f), 45);
  EXPECT_EQ(atan_deg(-1.0f), -45);
  for (int k = 0; k <= 90; ++k) EXPECT_EQ(asin_deg(sin_table[k]), k);
  for (float x : testkit::RandomFloats(3000, 6, -1.0f, 1.0f)) {
    EXPECT_EQ(asin_deg(x), NearestDegree(x)) << x;
    EXPECT_EQ(acos_deg(x), 90 - NearestDegree(x)) << x;
  }
  // The sine of atan(x) is x / sqrt(1 + x * x), which turns the arctangent into the same table
  // search: x = 1 gives 0.7071 and so 45.
  for (float x : testkit::RandomFloats(1000, 7, -50.0f, 50.0f))
    EXPECT_EQ(atan_deg(x), NearestDegree(x / std::sqrt(1.0f + x * x))) << x;
  // A tie between two neighbouring entries goes to the smaller angle.
  float mid = sin_table[10] + (sin_table[11] - sin_table[10]) * 0.5f;
  // The midpoint may itself be rounded in float. The tie rule is tested only if both distances are
  // truly equal.
  if (sin_table[11] - mid == mid - sin_table[10]) {
    EXPECT_EQ(asin_deg(mid), 10);
  }
}

// ---------------------------------------------- float fields, bits, integers

TEST(ScalarHelpers, FloatFieldsAndIntPow2) {
  EXPECT_EQ(FloatExponent(1.0f), 0);
  EXPECT_EQ(FloatExponent(0.75f), -1);
  EXPECT_EQ(FloatExponent(0.0f), -127);
  EXPECT_EQ(FloatExponent(kInf), 128);
  // The mantissa result is the top nine fraction bits with the sign ignored: 3.0 is 1.5 * 2, and
  // 0.5 * 512 is 256.
  EXPECT_EQ(FloatMantissa(3.0f), 256);
  EXPECT_EQ(FloatMantissa(1.0f), 0);
  EXPECT_EQ(FloatMantissa(-1.998046875f), 511);
  for (float f : testkit::RandomFloats(1000, 8, -1e6f, 1e6f)) {
    // ilogb returns a special code for zero, whereas FloatExponent reads the raw field and gives
    // -127.
    if (f == 0.0f) continue;
    int e = std::ilogb(f);
    EXPECT_EQ(FloatExponent(f), e) << f;
    EXPECT_EQ(FloatMantissa(f), static_cast<int>(std::floor((std::ldexp(std::fabs(f), -e) - 1.0) * 512.0))) << f;
  }
  // 2^-127 would fit as a subnormal, but the helper returns zero for exponents below -126 and
  // infinity from 128 upwards.
  EXPECT_EQ(IntPow2(-127), 0.0f);
  EXPECT_EQ(IntPow2(INT_MIN), 0.0f);
  EXPECT_EQ(IntPow2(128), kInf);
  EXPECT_EQ(IntPow2(INT_MAX), kInf);
  EXPECT_EQ(IntPow2(3), 8.0f);
  for (int i = -126; i <= 127; ++i) EXPECT_EQ(IntPow2(i), std::ldexp(1.0f, i)) << i;
}

TEST(ScalarHelpers, GcdAndReduce) {
  EXPECT_EQ(gcd(-12, 18), 6);
  EXPECT_EQ(gcd(7, 0), 7);
  EXPECT_EQ(gcd(-7, 0), 7);
  EXPECT_EQ(gcd(0, 0), 0);
  // The magnitude of INT_MIN, 2^31, does not fit in int, so taking its absolute value first would
  // go wrong.
  EXPECT_EQ(gcd(INT_MIN, 6), 2);
  for (int a = -30; a <= 30; ++a)
    for (int b = -30; b <= 30; ++b) {
      int want = 0;
      // Ascending trial division leaves the largest common divisor in want. Zero is divisible by
      // every d, so gcd(0, b) comes out as |b|; trying up to 30 is enough for the operands used
      // here.
      for (int d = 1; d <= 30; ++d)
        if (a % d == 0 && b % d == 0) want = d;
      // With both operands zero every d divides, and the loop would end at 30.
      if (a == 0 && b == 0) want = 0;
      EXPECT_EQ(gcd(a, b), want) << a << "," << b;
    }
  struct Case {
    int a, b, ra, rb;
  };
  // Reduce divides both numbers by their positive gcd, so signs stay where they were: {6, -4} has
  // gcd 2 and becomes {3, -2}. A zero pair must come back unchanged, without a division by its
  // zero gcd.
  const Case cases[] = {{6, -4, 3, -2}, {0, 0, 0, 0}, {0, -5, 0, -1}, {-9, 12, -3, 4}, {7, 5, 7, 5}, {INT_MIN, 0, -1, 0}};
  for (const Case& c : cases) {
    // Reduce overwrites its arguments, so copies keep the inputs for the failure message.
    int a = c.a, b = c.b;
    Reduce(a, b);
    EXPECT_EQ(a, c.ra) << c.a << "," << c.b;
    EXPECT_EQ(b, c.rb) << c.a << "," << c.b;
  }
}

TEST(ScalarHelpers, BitPositions) {
  EXPECT_EQ(BitPos(64), 6);
  EXPECT_EQ(BitPos(96), -1);
  EXPECT_EQ(MsbPos(96), 6);
  EXPECT_EQ(LsbPos(96), 5);
  EXPECT_EQ(BitPos(0), -1);
  EXPECT_EQ(MsbPos(0), -1);
  EXPECT_EQ(LsbPos(0), -1);
  EXPECT_EQ(MsbPos(-1), 31);
  EXPECT_EQ(LsbPos(-1), 0);
  EXPECT_EQ(BitPos(-1), -1);
  for (int k = 0; k < 32; ++k) {
    LONG single = static_cast<LONG>(uint32_t{1} << k);
    EXPECT_EQ(BitPos(single), k);
    EXPECT_EQ(MsbPos(single), k);
    EXPECT_EQ(LsbPos(single), k);
    LONG withLow = static_cast<LONG>((uint32_t{1} << k) | 1u);
    EXPECT_EQ(MsbPos(withLow), k);
    EXPECT_EQ(LsbPos(withLow), 0);
    // For k = 0 the extra low bit coincides with the bit itself, leaving a single bit set that
    // BitPos does accept.
    if (k > 0) {
      EXPECT_EQ(BitPos(withLow), -1);
    }
  }
}

TEST(ScalarHelpers, BesselAndSinc) {
  // Up to 1, and for NaN, the helper returns a constant; only above 1 does it use exp(x) / sqrt(2
  // * pi * x).
  for (float x : {-3.0f, 0.0f, 1.0f, kNaN}) EXPECT_EQ(bessel(x), 1.0f) << x;
  for (float x : {1.5f, 2.0f, 10.0f, 50.0f})
    EXPECT_PRED_FORMAT3(testkit::UlpNear, bessel(x), ToFloat(std::exp(double{x}) / std::sqrt(2.0 * kPi * x)), 2);
  EXPECT_EQ(bessel(100.0f), kInf);  // expf overflows first
  EXPECT_EQ(sinc(0.0f), 1.0f);
  // Non-zero whole numbers must give exact zeros. The plain formula leaves a residue near 1e-17
  // because kPi is rounded, so the loop below uses fractional inputs only.
  EXPECT_EQ(sinc(1.0f), 0.0f);
  EXPECT_EQ(sinc(-2.0f), 0.0f);
  EXPECT_NEAR(sinc(0.5f), 0.63662f, 1e-5f);
  for (float x : {0.25f, -0.75f, 1.5f, 3.3f})
    EXPECT_EQ(sinc(x), ToFloat(std::sin(kPi * x) / (kPi * x))) << x;
}

// ---------------------------------------------------------- complex scalars

TEST(ScalarHelpers, ComplexArithmetic) {
  const Ipp32fc a = CpRI(3.0f, -4.0f), b = CpRI(-1.5f, 2.0f);
  EXPECT_EQ(a.re, 3.0f);
  EXPECT_EQ(a.im, -4.0f);
  EXPECT_EQ(CpMagnitudeSqr(a), 25.0f);
  EXPECT_EQ(CpMagnitude(a), 5.0f);
  const Ipp32fc conj0 = CpConj(CpRI(1.0f, 0.0f));
  // EXPECT_EQ treats both zeros as equal, so the sign of a zero needs SameFloat here and for neg0.
  EXPECT_TRUE(testkit::SameFloat(conj0.im, -0.0f));
  const Ipp32fc neg0 = CpNeg(CpRI(0.0f, -2.0f));
  EXPECT_TRUE(testkit::SameFloat(neg0.re, -0.0f));
  EXPECT_EQ(neg0.im, 2.0f);
  const Ipp32fc sum = CpAdd(a, b), diff = CpSub(a, b), prod = CpMul(a, b), quot = CpDiv(a, CpRI(1.0f, 2.0f));
  EXPECT_EQ(sum.re, 1.5f);
  EXPECT_EQ(sum.im, -2.0f);
  EXPECT_EQ(diff.re, 4.5f);
  EXPECT_EQ(diff.im, -6.0f);
  EXPECT_EQ(prod.re, 3.5f);  // (3 - 4i)(-1.5 + 2i) = 3.5 + 12i
  EXPECT_EQ(prod.im, 12.0f);
  EXPECT_EQ(quot.re, -1.0f);  // (3 - 4i) / (1 + 2i) = -1 - 2i
  EXPECT_EQ(quot.im, -2.0f);
  const Ipp32fc mr = CpMulR(a, 0.5f), dr = CpDivR(a, 2.0f);
  EXPECT_EQ(mr.re, 1.5f);
  EXPECT_EQ(mr.im, -2.0f);
  EXPECT_EQ(dr.re, 1.5f);
  EXPECT_EQ(dr.im, -2.0f);
  // The squared magnitude of the divisor is zero; each part may become infinite or NaN, and either
  // is accepted.
  const Ipp32fc byZero = CpDiv(a, CpRI(0.0f, 0.0f));
  EXPECT_FALSE(std::isfinite(byZero.re));
  EXPECT_FALSE(std::isfinite(byZero.im));
}

TEST(ScalarHelpers, ComplexPrincipalSquareRoot) {
  Ipp32fc r = CpSqrt(CpRI(-4.0f, 0.0f));
  EXPECT_EQ(r.re, 0.0f);
  EXPECT_EQ(r.im, 2.0f);
  r = CpSqrt(CpRI(0.0f, -2.0f));
  EXPECT_EQ(r.re, 1.0f);
  EXPECT_EQ(r.im, -1.0f);
  r = CpSqrt(CpRI(3.0f, 4.0f));
  EXPECT_EQ(r.re, 2.0f);
  EXPECT_EQ(r.im, 1.0f);
  r = CpSqrt(CpRI(-3.0f, -4.0f));
  EXPECT_EQ(r.re, 1.0f);
  EXPECT_EQ(r.im, -2.0f);
  auto re = testkit::RandomFloats(500, 9, -10.0f, 10.0f), im = testkit::RandomFloats(500, 10, -10.0f, 10.0f);
  for (size_t i = 0; i < re.size(); ++i) {
    Ipp32fc s = CpSqrt(CpRI(re[i], im[i]));
    double mag = std::hypot(double{re[i]}, double{im[i]});
    // The principal root has a non-negative real part, and its imaginary part takes the sign of
    // the input's. For -3 - 4i the magnitude is 5, so the parts are sqrt(1) = 1 and -sqrt(4) = -2.
    double wantRe = std::sqrt((mag + re[i]) / 2), wantIm = std::copysign(std::sqrt((mag - re[i]) / 2), im[i]);
    // Mag -+ re cancels in float when |im| is small against |re|: the error of
    // that difference is one ulp of Mag, under a square root.
    double tol = 4e-4 * std::sqrt(1 + mag);
    EXPECT_NEAR(s.re, wantRe, tol) << re[i] << "," << im[i];
    EXPECT_NEAR(s.im, wantIm, tol) << re[i] << "," << im[i];
    EXPECT_GE(s.re, 0.0f);
  }
}

}  // namespace
