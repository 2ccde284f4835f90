/*
 * Checks scalar float approximations of sine, cosine, tangent, arctangent, powers and logarithms
 * together with their vector forms, which work on four floats at a time. It pins listed values and
 * symmetries, sweeps ranges against double-precision libm, and then compares vector lanes with the
 * scalar results, bit for bit where both are expected to compute alike and within a bound where a
 * reciprocal estimate is involved. The sweeps share one table-driven runner, and a vector function
 * joins them through an adapter that exposes a single lane. The count passed to a vector function
 * is in groups of four floats, so input lengths are kept at multiples of four. The closing test
 * pins the software reciprocal estimate, and on NEON builds also compares it with the hardware
 * instruction.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#if defined(__ARM_NEON)
#include <arm_neon.h>
#endif

#include "myMath.h"
#include "testkit.h"

namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// 2^-149, about 1.4e-45, is the spacing of subnormal floats, so nothing positive lies below it.
const float kDenormMin = std::numeric_limits<float>::denorm_min();

// ------------------------------------------------------------ listed values

struct Listed {
  const char* what;
  float got;
  float want;
  float tol;  // 0: bit-exact
};

TEST(FastMath, ListedValues) {
  // The function results are computed while this array is initialised, so the calls in it have run
  // before the first check. The pow2f(NaN) row expects the smallest subnormal, the same result as
  // pow2f(-149), so NaN does not propagate through that function.
  const Listed cases[] = {
      {"sinf(0)", ARM_sinf(0.0f), 0.0f, 0},
      {"sinf(1.5707964)", ARM_sinf(1.5707964f), 1.0f, 0},
      {"cosf(0)", ARM_cosf(0.0f), 1.0f, 0},
      {"tanf(0.7853982)", ARM_tanf(0.7853982f), 1.0f, 3e-7f},
      {"atanf(1)", ARM_atanf(1.0f), 0.7853982f, 1e-7f},
      {"atanf(inf)", ARM_atanf(kInf), 1.5707964f, 0},
      {"atan2f(1,-1)", ARM_atan2f(1.0f, -1.0f), 2.3561945f, 3e-7f},
      {"atan2f(0,-0)", ARM_atan2f(0.0f, -0.0f), 3.1415927f, 0},
      {"atan2f(1,inf)", ARM_atan2f(1.0f, kInf), 0.0f, 0},
      {"atan2f(inf,inf)", ARM_atan2f(kInf, kInf), 0.7853982f, 1e-7f},
      {"pow2f(3)", ARM_pow2f(3.0f), 8.0f, 0},
      {"pow2f(-149)", ARM_pow2f(-149.0f), kDenormMin, 0},
      {"pow2f(128)", ARM_pow2f(128.0f), kInf, 0},
      {"pow2f(1000)", ARM_pow2f(1000.0f), kInf, 0},
      {"pow2f(NaN)", ARM_pow2f(kNaN), kDenormMin, 0},
      {"pownf(1)", ARM_pownf(1.0f), 2.7182817f, 3e-7f},
      {"pow10f(2)", ARM_pow10f(2.0f), 100.0f, 2e-5f},
      {"log2f(8)", ARM_log2f(8.0f), 3.0f, 0},
      {"log2f(0)", ARM_log2f(0.0f), -kInf, 0},
      {"log2f(-0)", ARM_log2f(-0.0f), -kInf, 0},
      {"log2f(inf)", ARM_log2f(kInf), kInf, 0},
      {"log2f(denorm_min)", ARM_log2f(kDenormMin), -149.0f, 1e-5f},
      {"lognf(1)", ARM_lognf(1.0f), 0.0f, 0},
      {"lognf(0)", ARM_lognf(0.0f), -kInf, 0},
      {"log10f(1000)", ARM_log10f(1000.0f), 3.0f, 3e-7f},
      {"log10f(inf)", ARM_log10f(kInf), kInf, 0},
  };
  for (const Listed& c : cases) {
    // Infinite results need the exact comparison: inf - inf is NaN, so a difference tested against
    // a tolerance says nothing about them.
    if (c.tol == 0)
      EXPECT_TRUE(testkit::SameFloat(c.got, c.want)) << c.what << " = " << c.got;
    else
      EXPECT_NEAR(c.got, c.want, c.tol) << c.what;
  }
  // A negative argument must give NaN down to the smallest subnormal, whereas -0 in the table
  // above gives -infinity. The sign bit alone therefore must not select the NaN result.
  for (float x : {-1.0f, -kDenormMin, -kInf, kNaN}) {
    EXPECT_TRUE(std::isnan(ARM_log2f(x))) << x;
    EXPECT_TRUE(std::isnan(ARM_lognf(x))) << x;
    EXPECT_TRUE(std::isnan(ARM_log10f(x))) << x;
  }
}

TEST(FastMath, NonFiniteAndHugeArgumentsStayDefined) {
  EXPECT_TRUE(std::isnan(ARM_sinf(kNaN)));
  EXPECT_TRUE(std::isnan(ARM_cosf(kNaN)));
  EXPECT_TRUE(std::isnan(ARM_tanf(kNaN)));
  EXPECT_TRUE(std::isnan(ARM_atanf(kNaN)));
  EXPECT_EQ(ARM_atanf(-kInf), -1.5707964f);
  // Quadrant counts beyond 32 bits give meaningless values but are clamped,
  // never an undefined conversion (the sanitizer build checks).
  float in[4] = {kInf, -3e38f, -kInf, 1e12f}, out[4];
  for (float x : in) {
    (void)ARM_sinf(x);
    (void)ARM_cosf(x);
    (void)ARM_tanf(x);
  }
  // The count 1 stands for one group, so all four values of in are read and all four of out are
  // written.
  ARM_vec_sinf(in, out, 1);
  ARM_vec_cosf(in, out, 1);
  ARM_vec_tanf(in, out, 1);
  EXPECT_TRUE(std::isnan(ARM_sinf(kInf)));
}

TEST(FastMath, OddAndEvenSymmetry) {
  // Inputs are non-negative and each is compared with its mirror image bit for bit. Argument
  // reduction must therefore treat both signs alike; rounding the quadrant towards minus infinity,
  // for instance, could give x and -x different remainders.
  for (float x : testkit::RandomFloats(4000, 11, 0.0f, 200.0f)) {
    EXPECT_TRUE(testkit::SameFloat(ARM_sinf(-x), -ARM_sinf(x))) << x;
    EXPECT_TRUE(testkit::SameFloat(ARM_cosf(-x), ARM_cosf(x))) << x;
    EXPECT_TRUE(testkit::SameFloat(ARM_tanf(-x), -ARM_tanf(x))) << x;
    EXPECT_TRUE(testkit::SameFloat(ARM_atanf(-x), -ARM_atanf(x))) << x;
  }
  // -0.0f == 0.0f is true, so the sign of a zero result has to be read from its sign bit.
  EXPECT_TRUE(std::signbit(ARM_sinf(-0.0f)));
  EXPECT_TRUE(std::signbit(ARM_atanf(-0.0f)));
}

TEST(FastMath, Atan2QuadrantsSignsAndScaling) {
  const float pi = 3.1415927f, half = 1.5707964f;
  // When y is a zero its sign still picks the side of the cut: -0 over a negative x gives -pi, and
  // over a positive x gives -0.
  EXPECT_TRUE(testkit::SameFloat(ARM_atan2f(-0.0f, -1.0f), -pi));
  EXPECT_TRUE(testkit::SameFloat(ARM_atan2f(-0.0f, 1.0f), -0.0f));
  EXPECT_TRUE(testkit::SameFloat(ARM_atan2f(0.0f, 0.0f), 0.0f));
  EXPECT_TRUE(testkit::SameFloat(ARM_atan2f(-1.0f, 0.0f), -half));
  EXPECT_TRUE(testkit::SameFloat(ARM_atan2f(kInf, 1.0f), half));
  // The expected value is built from the first-quadrant result, which ties the two together:
  // reflect to pi - a, then apply the sign of y. In numbers that is -(3.1415927 - 0.7853982),
  // about -2.3561945.
  EXPECT_TRUE(testkit::SameFloat(ARM_atan2f(-kInf, -kInf), -(pi - ARM_atan2f(kInf, kInf))));
  EXPECT_NEAR(ARM_atan2f(-1.0f, -1.0f), -2.3561945f, 3e-7f);
  // Subnormal pairs are scaled up before the quotient.
  EXPECT_NEAR(ARM_atan2f(kDenormMin * 3, kDenormMin * 3), 0.7853982f, 1e-7f);
  // Both arguments are subnormal, with a ratio of -0.5 in the second quadrant, so the angle is
  // about 2.678.
  EXPECT_NEAR(ARM_atan2f(1e-40f, -2e-40f), std::atan2(double{1e-40f}, double{-2e-40f}), 3e-7);
}

// --------------------------------------------------------- sweeps vs libm

struct SweepCase {
  const char* name;
  // std::function lets plain functions, instantiated templates and lambdas stand in the same
  // table.
  std::function<float(float)> fn;
  std::function<double(double)> ref;
  // For a logSpaced row these are natural logarithms of x: -87 to 88 runs from about 1.6e-38 to
  // about 1.65e38.
  double lo, hi;
  bool logSpaced;  // x = e^t for t in [lo, hi]
  int64_t maxUlp;  // against the reference rounded to float; < 0: unchecked
  double maxAbs;   // < 0: unchecked
};

// Turns a vector function, fixed at compile time, into a float-to-float function that RunSweep can
// call. x sits in lane 1 among unrelated constants, so a result that mixed in a neighbouring lane
// would show up as an error.
template <void (*V)(const float*, float*, int)>
float Lane(float x) {
  float in[4] = {1.0f, x, 0.5f, 2.0f}, out[4];
  V(in, out, 1);
  return out[1];
}
// Lane 2 is the one that holds the wanted pair; lanes 0 and 1 combine one of the arguments with 1,
// so reading a neighbour's operand would change the result.
float LaneAtan2(float y, float x) {
  float ys[4] = {y, 1.0f, y, 0.5f}, xs[4] = {1.0f, x, x, 2.0f}, out[4];
  ARM_vec_atan2f(ys, xs, out, 1);
  return out[2];
}

// Walks 20001 evenly spaced points, both ends included, and remembers the worst ULP and absolute
// errors with the x where each occurred. Checking after the loop gives at most one failure per
// limit instead of one per point.
void RunSweep(const SweepCase& c) {
  const int kPoints = 20000;
  int64_t worstUlp = 0;
  double worstAbs = 0;
  float atUlp = 0, atAbs = 0;
  for (int i = 0; i <= kPoints; ++i) {
    double t = c.lo + (c.hi - c.lo) * i / kPoints;
    // The exponential is taken in double and then narrowed, which reaches subnormal inputs: e^-103
    // is about 1.85e-45 and rounds to the smallest subnormal float.
    float x = c.logSpaced ? static_cast<float>(std::exp(t)) : static_cast<float>(t);
    float got = c.fn(x);
    // The reference gets the rounded float x, not t, so the rounding of the sample point is not
    // charged to the function under test.
    double want = c.ref(static_cast<double>(x));
    // The ULP distance is measured to the reference rounded to float, the absolute error to the
    // unrounded double. The two can peak at different points, hence the separate records.
    int64_t u = testkit::UlpDistance(got, static_cast<float>(want));
    double a = std::fabs(static_cast<double>(got) - want);
    if (u > worstUlp) worstUlp = u, atUlp = x;
    if (a > worstAbs) worstAbs = a, atAbs = x;
  }
  if (c.maxUlp >= 0) {
    EXPECT_LE(worstUlp, c.maxUlp) << c.name << " at x = " << atUlp;
  }
  if (c.maxAbs >= 0) {
    EXPECT_LE(worstAbs, c.maxAbs) << c.name << " at x = " << atAbs;
  }
}

// Bounds frozen slightly above the measured maxima.
TEST(FastMath, ScalarErrorAgainstDoubleLibm) {
  // The lambdas select the double overload; the bare name std::sin is overloaded and cannot
  // initialise a std::function by itself.
  auto sin_ = [](double x) { return std::sin(x); };
  auto cos_ = [](double x) { return std::cos(x); };
  auto tan_ = [](double x) { return std::tan(x); };
  auto atan_ = [](double x) { return std::atan(x); };
  auto exp2_ = [](double x) { return std::exp2(x); };
  auto exp_ = [](double x) { return std::exp(x); };
  auto exp10_ = [](double x) { return std::pow(10.0, x); };
  auto log2_ = [](double x) { return std::log2(x); };
  auto log_ = [](double x) { return std::log(x); };
  auto log10_ = [](double x) { return std::log10(x); };
  // The looser wide-range bounds of pown and pow10 follow from scaling x to a base-2 exponent: an
  // absolute rounding error there becomes a relative error of the result, and it grows with the
  // size of the exponent. Upper ends stop short of overflow, since the largest float is about
  // e^88.72 or 10^38.53. The subnormal pow2 row uses an absolute limit of 1.5e-45, just over one
  // subnormal step.
  const SweepCase cases[] = {
      {"sin", ARM_sinf, sin_, -3.2, 3.2, false, 3, 1.3e-7},
      {"sin", ARM_sinf, sin_, -1000, 1000, false, 3, 1.5e-7},
      {"cos", ARM_cosf, cos_, -3.2, 3.2, false, 3, 1.3e-7},
      {"cos", ARM_cosf, cos_, -1000, 1000, false, 3, 1.5e-7},
      {"tan", ARM_tanf, tan_, -1.5, 1.5, false, 4, -1},
      {"tan", ARM_tanf, tan_, -1000, 1000, false, 4, -1},
      {"atan", ARM_atanf, atan_, -1, 1, false, 3, 1.1e-7},
      {"atan", ARM_atanf, atan_, -30, 30, false, 3, 1.7e-7},
      {"atan", ARM_atanf, atan_, -80, 80, true, 3, 1.7e-7},
      {"pow2", ARM_pow2f, exp2_, -1, 1, false, 2, -1},
      {"pow2", ARM_pow2f, exp2_, -126, 127.9, false, 2, -1},
      {"pow2 subnormal", ARM_pow2f, exp2_, -149, -126, false, -1, 1.5e-45},
      {"pown", ARM_pownf, exp_, -10, 10, false, 10, -1},
      {"pown", ARM_pownf, exp_, -87, 88.7, false, 72, -1},
      {"pow10", ARM_pow10f, exp10_, -3, 3, false, 10, -1},
      {"pow10", ARM_pow10f, exp10_, -37.9, 38.5, false, 85, -1},
      {"log2", ARM_log2f, log2_, 0.5, 2, false, 4, -1},
      {"log2", ARM_log2f, log2_, -87, 88, true, 4, -1},
      {"log2 subnormal", ARM_log2f, log2_, -103, -87.4, true, 2, -1},
      {"logn", ARM_lognf, log_, 0.5, 2, false, 3, -1},
      {"logn", ARM_lognf, log_, -87, 88, true, 3, -1},
      {"logn subnormal", ARM_lognf, log_, -103, -87.4, true, 2, -1},
      {"log10", ARM_log10f, log10_, 0.5, 2, false, 4, -1},
      {"log10", ARM_log10f, log10_, -87, 88, true, 4, -1},
      {"log10 subnormal", ARM_log10f, log10_, -103, -87.4, true, 2, -1},
  };
  for (const SweepCase& c : cases) RunSweep(c);
}

TEST(FastMath, LaneErrorAgainstDoubleLibm) {
  auto tan_ = [](double x) { return std::tan(x); };
  auto atan_ = [](double x) { return std::atan(x); };
  // Only tan and atan need bounds of their own here; the sine, cosine, power and logarithm lanes
  // are held to exact equality with the scalar forms further down.
  const SweepCase cases[] = {
      {"vec tan", Lane<ARM_vec_tanf>, tan_, -1.5, 1.5, false, 5, -1},
      {"vec tan", Lane<ARM_vec_tanf>, tan_, -1000, 1000, false, 5, -1},
      // One refinement of the 8-bit reciprocal estimate limits the range above 1.
      {"vec atan", Lane<ARM_vec_atanf>, atan_, -1, 1, false, 3, 1.1e-7},
      {"vec atan", Lane<ARM_vec_atanf>, atan_, -30, 30, false, -1, 4.5e-6},
      {"vec atan", Lane<ARM_vec_atanf>, atan_, -80, 80, true, -1, 4.5e-6},
  };
  for (const SweepCase& c : cases) RunSweep(c);
}

TEST(FastMath, Atan2ErrorAgainstDoubleLibm) {
  std::vector<float> ys = testkit::RandomFloats(3000, 21, -50.0f, 50.0f);
  std::vector<float> xs = testkit::RandomFloats(3000, 22, -50.0f, 50.0f);
  for (int k = 0; k < 2000; ++k) {  // the whole circle at magnitudes from 1e-30 to 1e30
    // Angle and magnitude advance together: k = 0 gives about -pi at 1e-30, k = 1000 gives angle 0
    // at magnitude 1. Both coordinates share the magnitude, so their quotient stays ordinary while
    // the operands become extreme.
    double ang = -3.14159 + 6.28318 * k / 2000, mag = std::pow(10.0, -30 + 60.0 * k / 2000);
    ys.push_back(static_cast<float>(mag * std::sin(ang)));
    xs.push_back(static_cast<float>(mag * std::cos(ang)));
  }
  int64_t worstScalar = 0, worstLane = 0;
  for (size_t i = 0; i < ys.size(); ++i) {
    float want = static_cast<float>(std::atan2(static_cast<double>(ys[i]), static_cast<double>(xs[i])));
    worstScalar = std::max(worstScalar, testkit::UlpDistance(ARM_atan2f(ys[i], xs[i]), want));
    worstLane = std::max(worstLane, testkit::UlpDistance(LaneAtan2(ys[i], xs[i]), want));
  }
  EXPECT_LE(worstScalar, 3);
  EXPECT_LE(worstLane, 3);
}

TEST(FastMath, PowersOfTwoAreExactAndNeverWrap) {
  // The range runs from the smallest subnormal power to the largest finite one; below n = -126 the
  // result is subnormal and must still be exact.
  for (int n = -149; n <= 127; ++n) {
    float want = std::ldexp(1.0f, n);
    EXPECT_TRUE(testkit::SameFloat(ARM_pow2f(static_cast<float>(n)), want)) << n;
    EXPECT_TRUE(testkit::SameFloat(ARM_log2f(want), static_cast<float>(n))) << n;
    // Just below the next integer the Q30 polynomial is near 2.0 and must
    // saturate rather than wrap.
    float below = std::nextafter(static_cast<float>(n + 1), -kInf);
    float got = ARM_pow2f(below);
    // For n = 3, below is 3.9999998 and the result must lie above 1.9999 * 8 = 15.9992 and not
    // exceed 16. Subnormal results are spaced too coarsely for the lower bound, and at n = 127 the
    // upper limit would be infinity, so both ends are skipped.
    if (n > -126 && n < 127) {
      EXPECT_LE(got, std::ldexp(1.0f, n + 1)) << below;
      EXPECT_GT(got, std::ldexp(1.9999f, n)) << below;
    }
  }
}

// Below 2^-25 in magnitude, x + 1 rounds to 1: the Q31 fraction must saturate
// to its largest value (2^31 - 1) as the vector conversion does, giving 1 like
// the correctly rounded 2^x, e^x and 10^x.
TEST(FastMath, TinyNegativePowersGiveOne) {
  for (float x : {-1e-35f, -1e-30f, -1e-20f, -1e-10f, -std::ldexp(1.0f, -26), -std::ldexp(1.0f, -25), -kDenormMin}) {
    const double xd = static_cast<double>(x);
    const float want2 = static_cast<float>(std::exp2(xd));
    // Guards the choice of inputs. At x = -2^-25 the true value is about 1 - 2.1e-8, less than
    // half of the 6e-8 spacing below 1, so it still rounds to 1.
    ASSERT_EQ(want2, 1.0f) << x;
    EXPECT_TRUE(testkit::SameFloat(ARM_pow2f(x), want2)) << x;
    // e^x and 10^x scale x up first; keep them where the scaled x stays tiny.
    if (x >= -1e-10f) {
      EXPECT_TRUE(testkit::SameFloat(ARM_pownf(x), static_cast<float>(std::exp(xd)))) << x;
      EXPECT_TRUE(testkit::SameFloat(ARM_pow10f(x), static_cast<float>(std::pow(10.0, xd)))) << x;
    }
    const float in[4] = {x, x, x, x};
    float out[4];
    // The four lanes hold the same x, so one of them is enough to compare.
    ARM_vec_pow2f(in, out, 1);
    EXPECT_TRUE(testkit::SameFloat(out[3], want2)) << x;
  }
}

// ------------------------------------------------------------ lane forms

std::vector<float> MixedInputs() {
  // Ordinary values come first and special ones last. The length must be a multiple of four for
  // the vector calls; 600 + 200 + 12 = 812 already is, and the padding loop keeps that true if the
  // list changes.
  std::vector<float> v = testkit::RandomFloats(600, 5, -100.0f, 100.0f);
  auto small = testkit::RandomFloats(200, 6, -2.0f, 2.0f);
  v.insert(v.end(), small.begin(), small.end());
  for (float x : {0.0f, -0.0f, 1.5707964f, 3.1415927f, -149.0f, 128.0f, 1e-3f, 1e30f, -1e30f, kInf, -kInf, kNaN})
    v.push_back(x);
  while (v.size() % 4) v.push_back(0.25f);
  return v;
}

// Spans subnormals up to the largest float for the logarithm lanes, with no zero, negative or
// non-finite entry. The two values near 0.7071 are adjacent floats just below the square root of
// one half.
std::vector<float> PositiveFinite() {
  std::vector<float> v;
  for (double t = -103.0; t < 88.7; t += 0.173) v.push_back(static_cast<float>(std::exp(t)));
  for (float x : {kDenormMin, 1.0f, 0.70710677f, 0.7071067f, std::numeric_limits<float>::min(),
                  std::numeric_limits<float>::max()})
    v.push_back(x);
  while (v.size() % 4) v.push_back(3.0f);
  return v;
}

using VecFn = void (*)(const float*, float*, int);
using ScalarFn = float (*)(float);

// The length of in must be a multiple of four. The division drops a remainder, and the leftover
// outputs would keep their initial 0 and still be compared.
void ExpectLanesEqualScalar(const char* name, VecFn vec, ScalarFn scalar, const std::vector<float>& in) {
  std::vector<float> out(in.size());
  vec(in.data(), out.data(), static_cast<int>(in.size() / 4));
  for (size_t i = 0; i < in.size(); ++i)
    EXPECT_TRUE(testkit::SameFloat(out[i], scalar(in[i]))) << name << "(" << in[i] << ") lane " << out[i];
}

TEST(FastMathLanes, SameAlgorithmLanesEqualScalar) {
  const auto mixed = MixedInputs();
  // These five must match the scalar forms on signed zeros, infinities and NaN too, since mixed
  // contains them.
  ExpectLanesEqualScalar("sin", ARM_vec_sinf, ARM_sinf, mixed);
  ExpectLanesEqualScalar("cos", ARM_vec_cosf, ARM_cosf, mixed);
  ExpectLanesEqualScalar("pow2", ARM_vec_pow2f, ARM_pow2f, mixed);
  ExpectLanesEqualScalar("pown", ARM_vec_pownf, ARM_pownf, mixed);
  ExpectLanesEqualScalar("pow10", ARM_vec_pow10f, ARM_pow10f, mixed);
  const auto positive = PositiveFinite();
  ExpectLanesEqualScalar("log2", ARM_vec_log2f, ARM_log2f, positive);
  ExpectLanesEqualScalar("logn", ARM_vec_lognf, ARM_lognf, positive);
  ExpectLanesEqualScalar("log10", ARM_vec_log10f, ARM_log10f, positive);
  // Without a reciprocal the tangent (first quadrant) and the arctangent up to 1 agree too.
  ExpectLanesEqualScalar("tan", ARM_vec_tanf, ARM_tanf, testkit::RandomFloats(400, 8, -0.78f, 0.78f));
  ExpectLanesEqualScalar("atan", ARM_vec_atanf, ARM_atanf, testkit::RandomFloats(400, 9, -1.0f, 1.0f));
}

TEST(FastMathLanes, ReciprocalLanesStayCloseToScalar) {
  const auto mixed = MixedInputs();
  std::vector<float> tanOut(mixed.size()), atanOut(mixed.size()), atan2Out(mixed.size());
  // Reversing the list pairs the special values at its end with random ones at its start, so each
  // special value is tried as y and as x against an ordinary partner.
  std::vector<float> other(mixed.rbegin(), mixed.rend());
  const int groups = static_cast<int>(mixed.size() / 4);
  ARM_vec_tanf(mixed.data(), tanOut.data(), groups);
  ARM_vec_atanf(mixed.data(), atanOut.data(), groups);
  ARM_vec_atan2f(mixed.data(), other.data(), atan2Out.data(), groups);
  for (size_t i = 0; i < mixed.size(); ++i) {
    float x = mixed[i];
    // Leaves out 1e30 and the infinities, whose quadrant count is meaningless, and also NaN,
    // because a comparison with NaN is false.
    if (std::fabs(x) < 1e6f) {
      EXPECT_PRED_FORMAT3(testkit::UlpNear, tanOut[i], ARM_tanf(x), 4);
    }
    // A NaN difference can never be within a tolerance, so EXPECT_NEAR would fail even if both
    // results were NaN.
    if (!std::isnan(x)) {
      EXPECT_NEAR(atanOut[i], ARM_atanf(x), 4.5e-6f) << x;
    }
    EXPECT_PRED_FORMAT3(testkit::UlpNear, atan2Out[i], ARM_atan2f(x, other[i]), 2);
  }
}

TEST(FastMathLanes, TouchExactlyFourPerGroupAndWorkInPlace) {
  const VecFn fns[] = {ARM_vec_sinf,  ARM_vec_cosf,  ARM_vec_tanf,  ARM_vec_atanf, ARM_vec_pow2f, ARM_vec_pownf,
                       ARM_vec_pow10f, ARM_vec_log2f, ARM_vec_lognf, ARM_vec_log10f};
  for (VecFn fn : fns) {
    // Counts of -1 and 0 must write nothing. Counts of 1 and 3 write 4 and 12 of the 16 floats,
    // leaving 12 and 4 behind them to reveal an overrun.
    for (int len : {-1, 0, 1, 3}) {
      // Positive inputs keep the logarithms in the function list finite.
      std::vector<float> src = testkit::RandomFloats(16, 3, 0.1f, 2.0f);
      testkit::Poisoned<float> dst(16);
      std::vector<float> before(dst.data(), dst.data() + 16);
      fn(src.data(), dst.data(), len);
      int written = len > 0 ? 4 * len : 0;
      for (int i = written; i < 16; ++i) EXPECT_TRUE(testkit::SameFloat(dst.data()[i], before[i])) << len;
      if (len <= 0) {
        EXPECT_TRUE(dst.Untouched());
      }
      // The run with separate buffers serves as the reference: writing over the input must give
      // the same bits, so a group has to be read before it is stored.
      std::vector<float> inPlace = src;
      fn(inPlace.data(), inPlace.data(), len);
      for (int i = 0; i < written; ++i) EXPECT_TRUE(testkit::SameFloat(inPlace[i], dst.data()[i]));
    }
  }
  std::vector<float> y = testkit::RandomFloats(8, 1), x = testkit::RandomFloats(8, 2);
  std::vector<float> expect(8);
  // The separate-buffer result has to be taken first, because the next call overwrites y.
  ARM_vec_atan2f(y.data(), x.data(), expect.data(), 2);
  ARM_vec_atan2f(y.data(), x.data(), y.data(), 2);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(testkit::SameFloat(y[i], expect[i]));
}

TEST(FastMathLanes, ReciprocalEstimateFollowsTheVectorUnit) {
  // Values of the unit's 8-bit estimate, worked out from its definition.
  EXPECT_EQ(qvd::RecipEstimate(1.0f), 0.998046875f);
  // The estimates are short binary fractions: 1 gives 511/512 and 3 gives 341/1024. Doubling the
  // input halves the estimate, so 1.5 gives 341/512.
  EXPECT_EQ(qvd::RecipEstimate(3.0f), 0.333007812f);
  EXPECT_EQ(qvd::RecipEstimate(-2.0f), -0.499023438f);
  EXPECT_EQ(qvd::RecipEstimate(1.5f), 0.666015625f);
  EXPECT_EQ(qvd::RecipEstimate(kInf), 0.0f);
  EXPECT_EQ(qvd::RecipEstimate(0.0f), kInf);
  EXPECT_EQ(qvd::RecipEstimate(-1e-40f), -kInf);  // denormals count as zero
  EXPECT_EQ(qvd::RecipEstimate(1e38f), 0.0f);     // from 2^126 the estimate underflows
  // The relative error of the estimate must stay within 2/256, about 0.0078.
  for (float x : testkit::RandomFloats(2000, 4, 0.5f, 1.0f)) EXPECT_NEAR(qvd::RecipEstimate(x) * x, 1.0f, 2.0f / 256);
#if defined(__ARM_NEON)
  std::vector<float> v = testkit::RandomFloats(4000, 12, -1000.0f, 1000.0f);
  // Edges of the range: 1e-38 is already subnormal, while 8e37 lies just under 2^126, about
  // 8.5e37, where the estimate is still nonzero.
  for (float x : {1e-38f, 1e-30f, 8e37f, 1e-20f, 65536.0f}) v.push_back(x);
  while (v.size() % 4) v.push_back(1.0f);
  for (size_t i = 0; i < v.size(); i += 4) {
    float hw[4];
    vst1q_f32(hw, vrecpeq_f32(vld1q_f32(&v[i])));
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(testkit::SameFloat(qvd::RecipEstimate(v[i + k]), hw[k])) << v[i + k];
  }
#endif
}

}  // namespace
