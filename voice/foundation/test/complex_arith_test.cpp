/*
 * Checks complex vector arithmetic against scalar reference functions. A table pairs a call to a
 * member with a lambda that computes the expected element, and a shared checker walks the result,
 * allowing a small error only where a block division produced it. The table is run first on
 * separate buffers with guard elements behind the output, then with the destination overlapping a
 * source. Further tests pin hand-computed values, compare quotients with double precision, and
 * cover constant shortcuts, zero divisors, empty lengths and the order of argument checks.
 */
#include <cfloat>
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "QvdIppComplexArith.h"
#include "arith_checks.h"
#include "testkit.h"

namespace {

using arithtest::InBlock;
using arithtest::M;
using arithtest::Operand;

std::vector<Ipp32fc> ComplexOperand(int n, uint32_t seed) {
  auto f = Operand(2 * static_cast<size_t>(n), seed);
  std::vector<Ipp32fc> v(n);
  for (int i = 0; i < n; ++i) v[i] = {f[2 * i], f[2 * i + 1]};
  return v;
}

// Plain scalar oracles in the operation order the members promise.
Ipp32fc Mul(Ipp32fc x, Ipp32fc y) { return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re}; }
// Multiplies x by the conjugate of y. For x = 1 + 2i and y = 3 + 4i the parts are 3 + 8 = 11 and 6
// - 4 = 2.
Ipp32fc MulConj(Ipp32fc x, Ipp32fc y) { return {x.re * y.re + x.im * y.im, x.im * y.re - x.re * y.im}; }
// Computes x / y as x times the conjugate of y, over |y|^2. For (-5 + 10i) / (1 + 2i), d is 5 and
// the parts are (-5 + 20) / 5 = 3 and (10 + 10) / 5 = 4.
Ipp32fc Div(Ipp32fc x, Ipp32fc y) {
  float d = y.im * y.im + y.re * y.re;
  return {(x.re * y.re + x.im * y.im) / d, (x.im * y.re - x.re * y.im) / d};
}
// Computes 1 / v as the conjugate over |v|^2, so 2i gives a real part of 0 / 4 and an imaginary
// part of -2 / 4 = -0.5. The references for complex constants multiply by this instead of
// dividing, because the two routes can round differently.
Ipp32fc Inverse(Ipp32fc v) {
  float m = v.im * v.im + v.re * v.re;
  return {v.re / m, -v.im / m};
}

// Which elements of a result the block division computed.
enum class Blocks { kNone, kComplex, kFloats };

// d = f(c0, c1, c2, r): in-place members start with d holding c0,
// out-of-place ones with a guard pattern.
struct ComplexCase {
  std::string name;
  // Tells the test to load c0 into the destination before the call. The overlap test skips these
  // cases, since their destination already is an operand.
  bool inPlace;
  // Takes c0 after the other sources, whereas ref takes it first. A case ignores the operands its
  // member does not use, which lets one signature serve them all.
  std::function<IppStatus(const Ipp32fc* c1, const Ipp32fc* c2, const float* r, const Ipp32fc* c0, Ipp32fc* d,
                          int len)>
      run;
  std::function<Ipp32fc(Ipp32fc c0, Ipp32fc c1, Ipp32fc c2, float r)> ref;
  Blocks division;
};

using C = const Ipp32fc*;
using R = const float*;

// Builds the table of calls and reference formulas. The out-of-place Sub and Div take the
// subtrahend or divisor as their first source, so their references compute b - a and b / a; the
// in-place forms compute a - b and a / b with a in the destination. The operand order in a new
// entry must follow the member, as a swap would still compile.
std::vector<ComplexCase> ComplexCases() {
  // Both parts are non-zero, so this constant avoids the shortcuts for 0, 1 and real values that
  // have their own entries further down. The lambdas capture it by value because they outlive this
  // function.
  const Ipp32fc v{0.5f, -1.25f};
  return {
      {"Add_32fc_I", true, [](C c1, C, R, C, Ipp32fc* d, int n) { return ARM_qvdAdd_32fc_I(c1, d, n); },
       [](Ipp32fc a, Ipp32fc b, Ipp32fc, float) { return Ipp32fc{a.re + b.re, a.im + b.im}; }, Blocks::kNone},
      {"Add_32fc", false, [](C c1, C, R, C c0, Ipp32fc* d, int n) { return ARM_qvdAdd_32fc(c0, c1, d, n); },
       [](Ipp32fc a, Ipp32fc b, Ipp32fc, float) { return Ipp32fc{a.re + b.re, a.im + b.im}; }, Blocks::kNone},
      {"Sub_32fc_I", true, [](C c1, C, R, C, Ipp32fc* d, int n) { return ARM_qvdSub_32fc_I(c1, d, n); },
       [](Ipp32fc a, Ipp32fc b, Ipp32fc, float) { return Ipp32fc{a.re - b.re, a.im - b.im}; }, Blocks::kNone},
      {"Sub_32fc", false, [](C c1, C, R, C c0, Ipp32fc* d, int n) { return ARM_qvdSub_32fc(c0, c1, d, n); },
       [](Ipp32fc a, Ipp32fc b, Ipp32fc, float) { return Ipp32fc{b.re - a.re, b.im - a.im}; }, Blocks::kNone},
      {"Mul_32fc_I", true, [](C c1, C, R, C, Ipp32fc* d, int n) { return ARM_qvdMul_32fc_I(c1, d, n); },
       [](Ipp32fc a, Ipp32fc b, Ipp32fc, float) { return Mul(a, b); }, Blocks::kNone},
      {"Mul_32fc", false, [](C c1, C, R, C c0, Ipp32fc* d, int n) { return ARM_qvdMul_32fc(c0, c1, d, n); },
       [](Ipp32fc a, Ipp32fc b, Ipp32fc, float) { return Mul(a, b); }, Blocks::kNone},
      {"MulConj_32fc", false, [](C c1, C, R, C c0, Ipp32fc* d, int n) { return ARM_qvdMulConj_32fc(c0, c1, d, n); },
       [](Ipp32fc a, Ipp32fc b, Ipp32fc, float) { return MulConj(a, b); }, Blocks::kNone},
      {"Div_32fc_I", true, [](C c1, C, R, C, Ipp32fc* d, int n) { return ARM_qvdDiv_32fc_I(c1, d, n); },
       [](Ipp32fc a, Ipp32fc b, Ipp32fc, float) { return Div(a, b); }, Blocks::kComplex},
      {"Div_32fc", false, [](C c1, C, R, C c0, Ipp32fc* d, int n) { return ARM_qvdDiv_32fc(c0, c1, d, n); },
       [](Ipp32fc a, Ipp32fc b, Ipp32fc, float) { return Div(b, a); }, Blocks::kComplex},
      {"AddProduct_32fc", true,
       [](C c1, C c2, R, C, Ipp32fc* d, int n) { return ARM_qvdAddProduct_32fc(c1, c2, d, n); },
       [](Ipp32fc a, Ipp32fc x, Ipp32fc y, float) {
         // Adds from left to right, so the accumulator joins in before the second product. Forming
         // the complex product first and adding it afterwards could round differently and fail the
         // comparison.
         return Ipp32fc{a.re + x.re * y.re - x.im * y.im, a.im + x.re * y.im + x.im * y.re};
       },
       Blocks::kNone},

      {"Add_32f32fc_I", true, [](C, C, R r, C, Ipp32fc* d, int n) { return ARM_qvdAdd_32f32fc_I(r, d, n); },
       [](Ipp32fc a, Ipp32fc, Ipp32fc, float r) { return Ipp32fc{a.re + r, a.im}; }, Blocks::kNone},
      {"Add_32f32fc", false, [](C c1, C, R r, C, Ipp32fc* d, int n) { return ARM_qvdAdd_32f32fc(r, c1, d, n); },
       [](Ipp32fc, Ipp32fc b, Ipp32fc, float r) { return Ipp32fc{b.re + r, b.im}; }, Blocks::kNone},
      {"Sub_32f32fc_I", true, [](C, C, R r, C, Ipp32fc* d, int n) { return ARM_qvdSub_32f32fc_I(r, d, n); },
       [](Ipp32fc a, Ipp32fc, Ipp32fc, float r) { return Ipp32fc{a.re - r, a.im}; }, Blocks::kNone},
      {"Sub_32f32fc", false, [](C c1, C, R r, C, Ipp32fc* d, int n) { return ARM_qvdSub_32f32fc(r, c1, d, n); },
       [](Ipp32fc, Ipp32fc b, Ipp32fc, float r) { return Ipp32fc{b.re - r, b.im}; }, Blocks::kNone},
      {"Mul_32f32fc_I", true, [](C, C, R r, C, Ipp32fc* d, int n) { return ARM_qvdMul_32f32fc_I(r, d, n); },
       [](Ipp32fc a, Ipp32fc, Ipp32fc, float r) { return Ipp32fc{a.re * r, a.im * r}; }, Blocks::kNone},
      {"Mul_32f32fc", false, [](C c1, C, R r, C, Ipp32fc* d, int n) { return ARM_qvdMul_32f32fc(r, c1, d, n); },
       [](Ipp32fc, Ipp32fc b, Ipp32fc, float r) { return Ipp32fc{b.re * r, b.im * r}; }, Blocks::kNone},
      {"Div_32f32fc_I", true, [](C, C, R r, C, Ipp32fc* d, int n) { return ARM_qvdDiv_32f32fc_I(r, d, n); },
       [](Ipp32fc a, Ipp32fc, Ipp32fc, float r) { return Ipp32fc{a.re / r, a.im / r}; }, Blocks::kComplex},
      {"Div_32f32fc", false, [](C c1, C, R r, C, Ipp32fc* d, int n) { return ARM_qvdDiv_32f32fc(r, c1, d, n); },
       [](Ipp32fc, Ipp32fc b, Ipp32fc, float r) { return Ipp32fc{b.re / r, b.im / r}; }, Blocks::kComplex},

      {"AddC_32fc_I", true, [v](C, C, R, C, Ipp32fc* d, int n) { return ARM_qvdAddC_32fc_I(v, d, n); },
       [v](Ipp32fc a, Ipp32fc, Ipp32fc, float) { return Ipp32fc{a.re + v.re, a.im + v.im}; }, Blocks::kNone},
      {"AddC_32fc", false, [v](C, C, R, C c0, Ipp32fc* d, int n) { return ARM_qvdAddC_32fc(c0, v, d, n); },
       [v](Ipp32fc a, Ipp32fc, Ipp32fc, float) { return Ipp32fc{a.re + v.re, a.im + v.im}; }, Blocks::kNone},
      // Both parts 0 copies (signed zeros survive); any non-zero part adds.
      {"AddC_32fc(0)", false, [](C, C, R, C c0, Ipp32fc* d, int n) { return ARM_qvdAddC_32fc(c0, {0.0f, -0.0f}, d, n); },
       [](Ipp32fc a, Ipp32fc, Ipp32fc, float) { return a; }, Blocks::kNone},
      {"AddC_32fc(1e-30i)", false,
       [](C, C, R, C c0, Ipp32fc* d, int n) { return ARM_qvdAddC_32fc(c0, {0.0f, 1e-30f}, d, n); },
       [](Ipp32fc a, Ipp32fc, Ipp32fc, float) { return Ipp32fc{a.re + 0.0f, a.im + 1e-30f}; }, Blocks::kNone},
      {"SubC_32fc_I", true, [v](C, C, R, C, Ipp32fc* d, int n) { return ARM_qvdSubC_32fc_I(v, d, n); },
       [v](Ipp32fc a, Ipp32fc, Ipp32fc, float) { return Ipp32fc{a.re - v.re, a.im - v.im}; }, Blocks::kNone},
      {"SubC_32fc", false, [v](C, C, R, C c0, Ipp32fc* d, int n) { return ARM_qvdSubC_32fc(c0, v, d, n); },
       [v](Ipp32fc a, Ipp32fc, Ipp32fc, float) { return Ipp32fc{a.re - v.re, a.im - v.im}; }, Blocks::kNone},
      {"SubC_32fc(0)", false, [](C, C, R, C c0, Ipp32fc* d, int n) { return ARM_qvdSubC_32fc(c0, {0.0f, 0.0f}, d, n); },
       [](Ipp32fc a, Ipp32fc, Ipp32fc, float) { return a; }, Blocks::kNone},
      {"MulC_32fc_I", true, [v](C, C, R, C, Ipp32fc* d, int n) { return ARM_qvdMulC_32fc_I(v, d, n); },
       [v](Ipp32fc a, Ipp32fc, Ipp32fc, float) { return Mul(a, v); }, Blocks::kNone},
      {"MulC_32fc", false, [v](C, C, R, C c0, Ipp32fc* d, int n) { return ARM_qvdMulC_32fc(c0, v, d, n); },
       [v](Ipp32fc a, Ipp32fc, Ipp32fc, float) { return Mul(a, v); }, Blocks::kNone},
      // A zero imaginary part makes a real scale (inf * 2 stays inf, no NaN
      // from the cross terms); 0 writes +0 over NaN and infinity; 1 copies.
      {"MulC_32fc(2)", false, [](C, C, R, C c0, Ipp32fc* d, int n) { return ARM_qvdMulC_32fc(c0, {2.0f, 0.0f}, d, n); },
       [](Ipp32fc a, Ipp32fc, Ipp32fc, float) { return Ipp32fc{a.re * 2.0f, a.im * 2.0f}; }, Blocks::kNone},
      {"MulC_32fc_I(0)", true, [](C, C, R, C, Ipp32fc* d, int n) { return ARM_qvdMulC_32fc_I({0.0f, -0.0f}, d, n); },
       [](Ipp32fc, Ipp32fc, Ipp32fc, float) { return Ipp32fc{0.0f, 0.0f}; }, Blocks::kNone},
      {"MulC_32fc(1)", false, [](C, C, R, C c0, Ipp32fc* d, int n) { return ARM_qvdMulC_32fc(c0, {1.0f, 0.0f}, d, n); },
       [](Ipp32fc a, Ipp32fc, Ipp32fc, float) { return a; }, Blocks::kNone},
      {"MulC_32fc(i)", false, [](C, C, R, C c0, Ipp32fc* d, int n) { return ARM_qvdMulC_32fc(c0, {0.0f, 1.0f}, d, n); },
       [](Ipp32fc a, Ipp32fc, Ipp32fc, float) { return Mul(a, {0.0f, 1.0f}); }, Blocks::kNone},
      {"DivC_32fc_I", true, [v](C, C, R, C, Ipp32fc* d, int n) { return ARM_qvdDivC_32fc_I(v, d, n); },
       [v](Ipp32fc a, Ipp32fc, Ipp32fc, float) { return Mul(a, Inverse(v)); }, Blocks::kNone},
      {"DivC_32fc", false, [v](C, C, R, C c0, Ipp32fc* d, int n) { return ARM_qvdDivC_32fc(c0, v, d, n); },
       [v](Ipp32fc a, Ipp32fc, Ipp32fc, float) { return Mul(a, Inverse(v)); }, Blocks::kNone},
      {"DivC_32fc(2i)", false, [](C, C, R, C c0, Ipp32fc* d, int n) { return ARM_qvdDivC_32fc(c0, {0.0f, 2.0f}, d, n); },
       [](Ipp32fc a, Ipp32fc, Ipp32fc, float) { return Mul(a, {0.0f, -0.5f}); }, Blocks::kNone},
      {"DivC_32fc(3)", false, [](C, C, R, C c0, Ipp32fc* d, int n) { return ARM_qvdDivC_32fc(c0, {3.0f, 0.0f}, d, n); },
       [](Ipp32fc a, Ipp32fc, Ipp32fc, float) { return Ipp32fc{a.re / 3.0f, a.im / 3.0f}; }, Blocks::kFloats},
      {"DivC_32fc_I(1)", true, [](C, C, R, C, Ipp32fc* d, int n) { return ARM_qvdDivC_32fc_I({1.0f, 0.0f}, d, n); },
       [](Ipp32fc a, Ipp32fc, Ipp32fc, float) { return a; }, Blocks::kNone},
      // The inverse of 1e19 + 1e-30i has an imaginary part that underflows to
      // -0: the member scales by the real inverse (no inf * 0 cross terms).
      {"DivC_32fc(1e19+1e-30i)", false,
       [](C, C, R, C c0, Ipp32fc* d, int n) { return ARM_qvdDivC_32fc(c0, {1e19f, 1e-30f}, d, n); },
       [](Ipp32fc a, Ipp32fc, Ipp32fc, float) {
         // The squared magnitude is about 1e38, still below the float maximum of about 3.4e38, so
         // the real inverse is about 1e-19. The imaginary part, about -1e-68, is too small for a
         // float.
         float r = Inverse({1e19f, 1e-30f}).re;
         return Ipp32fc{a.re * r, a.im * r};
       },
       Blocks::kNone},
      // |Val|^2 beyond the float range: the inverse is 0 - 0i, which zeroes.
      {"DivC_32fc(1e20+1e-30i)", false,
       [](C, C, R, C c0, Ipp32fc* d, int n) { return ARM_qvdDivC_32fc(c0, {1e20f, 1e-30f}, d, n); },
       [](Ipp32fc, Ipp32fc, Ipp32fc, float) { return Ipp32fc{0.0f, 0.0f}; }, Blocks::kNone},
  };
}

// Complex divisions are counted in complex elements. Division by a real constant is counted over 2
// * len floats, so the index of the imaginary part, 2n + 1, is tested. Index 2n falls in the same
// group of four, so one answer holds for both parts: element 3 asks about float 7, which shares
// its group with float 6.
bool InDivisionBlock(Blocks b, int n, int len) {
  if (b == Blocks::kComplex) return InBlock(n, len, 4);
  if (b == Blocks::kFloats) return InBlock(2 * n + 1, 2 * len, 4);
  return false;
}

// Allows an error of 2 units in the last place for block divisions and uses SameFloat elsewhere.
// The message carries the index and the length, which tell a failure in a block from one in the
// tail.
void ExpectPart(float got, float want, bool block, const char* part, int n, int len) {
  if (block) {
    EXPECT_PRED_FORMAT3(testkit::UlpNear, got, want, 2) << part << " n=" << n << " len=" << len;
  } else {
    EXPECT_TRUE(testkit::SameFloat(got, want)) << part << " n=" << n << " len=" << len << " got " << got << " want "
                                               << want;
  }
}

// Holds the operands for one run. They stay unmodified: a member that overwrites a source gets a
// copy, and the reference is computed from the originals here.
struct Inputs {
  std::vector<Ipp32fc> c0, c1, c2;
  std::vector<float> r;
  Inputs(int len, uint32_t seed)
      : c0(ComplexOperand(len, seed)),
        c1(ComplexOperand(len, seed + 1)),
        c2(ComplexOperand(len, seed + 2)),
        r(Operand(len, seed + 3)) {}
};

// Recomputes the expected element from the untouched inputs, not from the buffer passed to the
// member. That keeps the check valid when the member has written over its own source.
void ExpectMatches(const ComplexCase& cc, const Inputs& in, const Ipp32fc* got, int len) {
  for (int n = 0; n < len; ++n) {
    const Ipp32fc want = cc.ref(in.c0[n], in.c1[n], in.c2[n], in.r[n]);
    const bool block = InDivisionBlock(cc.division, n, len);
    ExpectPart(got[n].re, want.re, block, "re", n, len);
    ExpectPart(got[n].im, want.im, block, "im", n, len);
  }
}

TEST(ComplexArith, MembersMatchPlainLoops) {
  for (const ComplexCase& cc : ComplexCases()) {
    SCOPED_TRACE(cc.name);
    for (int len : testkit::Lengths()) {
      Inputs in(len, 3u * len);
      const Ipp32fc guard{98765.5f, -4321.25f};
      // Four spare elements behind the output catch writes past len. For out-of-place members the
      // guard also fills the result area, so a skipped element keeps 98765.5 and fails the
      // comparison.
      std::vector<Ipp32fc> d(len + 4, guard);
      if (cc.inPlace) std::copy(in.c0.begin(), in.c0.end(), d.begin());
      ASSERT_EQ(cc.run(in.c1.data(), in.c2.data(), in.r.data(), in.c0.data(), d.data(), len), ippStsNoErr);
      ExpectMatches(cc, in, d.data(), len);
      for (int g = 0; g < 4; ++g) EXPECT_TRUE(d[len + g].re == guard.re && d[len + g].im == guard.im);
    }
  }
}

// An out-of-place member may write over its complex source, or start below it
// in the same buffer (the spatial filter multiplies a band at bin k into bin 0).
TEST(ComplexArith, DestinationOnOrBelowAComplexSource) {
  for (const ComplexCase& cc : ComplexCases()) {
    if (cc.inPlace) continue;
    SCOPED_TRACE(cc.name);
    // Both lengths are one more than a multiple of four, so groups of four are followed by a
    // single leftover element.
    for (int len : {5, 17}) {
      Inputs in(len, 40);
      // Chooses which source shares the buffer with the destination. The members with a real array
      // ignore c0 and those with a constant ignore c1, so for them one of the two choices runs
      // without overlap.
      for (int which : {0, 1}) {
        // The destination starts this many elements below the source. At offset 1, writing result
        // n lands on source element n - 1, which is harmless only if that element has been read
        // already; a loop running downwards would destroy operands it still needs. With length 5,
        // offset 5 leaves the two ranges apart.
        for (int off : {0, 1, 2, 4, 5}) {
          const std::vector<Ipp32fc>& src = which == 0 ? in.c0 : in.c1;
          std::vector<Ipp32fc> buf(len + off);
          std::copy(src.begin(), src.end(), buf.begin() + off);
          const Ipp32fc* c0 = which == 0 ? buf.data() + off : in.c0.data();
          const Ipp32fc* c1 = which == 1 ? buf.data() + off : in.c1.data();
          ASSERT_EQ(cc.run(c1, in.c2.data(), in.r.data(), c0, buf.data(), len), ippStsNoErr);
          ExpectMatches(cc, in, buf.data(), len);
        }
      }
    }
  }
}

TEST(ComplexArith, WorkedExamples) {
  const Ipp32fc x[1] = {{1, 2}}, y[1] = {{3, 4}}, p[1] = {{-5, 10}};
  Ipp32fc d[1];
  ASSERT_EQ(ARM_qvdMul_32fc(x, y, d, 1), ippStsNoErr);
  EXPECT_EQ(d[0].re, -5.0f);
  EXPECT_EQ(d[0].im, 10.0f);
  ASSERT_EQ(ARM_qvdMulConj_32fc(x, y, d, 1), ippStsNoErr);
  EXPECT_EQ(d[0].re, 11.0f);
  EXPECT_EQ(d[0].im, 2.0f);
  // The divisor comes first: this computes p / x, which undoes the product above and returns y.
  ASSERT_EQ(ARM_qvdDiv_32fc(x, p, d, 1), ippStsNoErr);
  EXPECT_EQ(d[0].re, 3.0f);
  EXPECT_EQ(d[0].im, 4.0f);
  // The same quotient in the block path.
  const Ipp32fc x4[4] = {{1, 2}, {1, 2}, {1, 2}, {1, 2}}, p4[4] = {{-5, 10}, {-5, 10}, {-5, 10}, {-5, 10}};
  Ipp32fc d4[4];
  ASSERT_EQ(ARM_qvdDiv_32fc(x4, p4, d4, 4), ippStsNoErr);
  for (const auto& q : d4) {
    EXPECT_PRED_FORMAT3(testkit::UlpNear, q.re, 3.0f, 2);
    EXPECT_PRED_FORMAT3(testkit::UlpNear, q.im, 4.0f, 2);
  }
  Ipp32fc r[1] = {{1, 2}};
  // Multiplying by i turns 1 + 2i into -2 + i. The constant has a zero real part, so a shortcut
  // that looked at the real part alone would wrongly clear the array.
  ASSERT_EQ(ARM_qvdMulC_32fc_I({0.0f, 1.0f}, r, 1), ippStsNoErr);
  EXPECT_EQ(r[0].re, -2.0f);
  EXPECT_EQ(r[0].im, 1.0f);
}

// Quotients against double-precision complex division, within a few float
// epsilons of the quotient's magnitude.
TEST(ComplexArith, DivisionAgreesWithDoublePrecision) {
  // The tolerance scales with the magnitude of the whole quotient, not with each part. A small
  // part beside a large one carries rounding error of the larger terms, and a bound relative to
  // that part could fail. For |want| = 5 the limit is about 4.8e-6.
  auto near = [](Ipp32fc got, std::complex<double> want) {
    const double tol = 8.0 * FLT_EPSILON * std::abs(want);
    return std::abs(got.re - want.real()) <= tol && std::abs(got.im - want.imag()) <= tol;
  };
  for (int len : testkit::Lengths()) {
    // The divisor parts are drawn from 0.1 to 3, so the squared magnitude stays well away from
    // zero and the float and double quotients can be compared.
    auto a = testkit::RandomFloats(2 * len, len, -10.0f, 10.0f), b = testkit::RandomFloats(2 * len, len + 1, 0.1f, 3.0f);
    std::vector<Ipp32fc> x(len), y(len), d(len);
    for (int n = 0; n < len; ++n) x[n] = {a[2 * n], a[2 * n + 1]}, y[n] = {b[2 * n], -b[2 * n + 1]};
    ASSERT_EQ(ARM_qvdDiv_32fc(y.data(), x.data(), d.data(), len), ippStsNoErr);
    for (int n = 0; n < len; ++n) {
      auto want = std::complex<double>(x[n].re, x[n].im) / std::complex<double>(y[n].re, y[n].im);
      EXPECT_TRUE(near(d[n], want)) << "Div n=" << n << " len=" << len;
    }
    // Covers a general constant, a purely imaginary and a purely real one, one whose inverse has
    // an underflowing imaginary part, and a tiny one whose squared magnitude, 1.3e-19, is still a
    // normal float. A constant of 1e20 would not fit here: its squared magnitude overflows and the
    // member returns zeros, which miss a tolerance relative to the double result.
    for (Ipp32fc v : {Ipp32fc{0.7f, -1.3f}, Ipp32fc{0.0f, 2.0f}, Ipp32fc{-3.0f, 0.0f}, Ipp32fc{1e19f, 1e-30f},
                      Ipp32fc{2e-10f, 3e-10f}}) {
      ASSERT_EQ(ARM_qvdDivC_32fc(x.data(), v, d.data(), len), ippStsNoErr);
      for (int n = 0; n < len; ++n) {
        auto want = std::complex<double>(x[n].re, x[n].im) / std::complex<double>(v.re, v.im);
        EXPECT_TRUE(near(d[n], want)) << "DivC by " << v.re << "," << v.im << " n=" << n;
      }
    }
  }
}

TEST(ComplexArith, DivideByConstantZeroWritesNothing) {
  testkit::Poisoned<Ipp32fc> p(9);
  const std::vector<Ipp32fc> src(9, Ipp32fc{1, 1});
  // A zero constant is refused whatever the signs of its parts, and before an element is stored.
  EXPECT_EQ(ARM_qvdDivC_32fc_I({0.0f, 0.0f}, p.data(), 9), ippStsDivByZeroErr);
  EXPECT_EQ(ARM_qvdDivC_32fc_I({-0.0f, -0.0f}, p.data(), 9), ippStsDivByZeroErr);
  EXPECT_EQ(ARM_qvdDivC_32fc(src.data(), {0.0f, 0.0f}, p.data(), 9), ippStsDivByZeroErr);
  EXPECT_TRUE(p.Untouched());
}

TEST(ComplexArith, ShortcutsThatDoNothingLeaveTheArrayUntouched) {
  testkit::Poisoned<Ipp32fc> p(9);
  // Multiplying or dividing by 1 and adding or subtracting 0 are identities, and the sign of a
  // zero part makes no difference. The poisoned bytes must survive as they are.
  EXPECT_EQ(ARM_qvdMulC_32fc_I({1.0f, 0.0f}, p.data(), 9), ippStsNoErr);
  EXPECT_EQ(ARM_qvdDivC_32fc_I({1.0f, -0.0f}, p.data(), 9), ippStsNoErr);
  EXPECT_EQ(ARM_qvdAddC_32fc_I({0.0f, 0.0f}, p.data(), 9), ippStsNoErr);
  EXPECT_EQ(ARM_qvdSubC_32fc_I({-0.0f, 0.0f}, p.data(), 9), ippStsNoErr);
  EXPECT_TRUE(p.Untouched());
}

TEST(ComplexArith, RealOperandLeavesImaginaryBitsAlone) {
  std::vector<Ipp32fc> d = ComplexOperand(17, 9);
  const std::vector<Ipp32fc> before = d;
  const auto r = Operand(17, 10);
  ASSERT_EQ(ARM_qvdAdd_32f32fc_I(r.data(), d.data(), 17), ippStsNoErr);
  ASSERT_EQ(ARM_qvdSub_32f32fc_I(r.data(), d.data(), 17), ippStsNoErr);
  // Compares the four bytes of the imaginary part, as == would reject an unchanged NaN and accept
  // a flipped sign of zero. The real parts are left out because adding and then subtracting r may
  // not restore them exactly.
  for (int n = 0; n < 17; ++n) EXPECT_EQ(std::memcmp(&d[n].im, &before[n].im, 4), 0) << n;
}

// This member reports success for null pointers when there is nothing to process, so it is absent
// from the shared check-order list below.
TEST(ComplexArith, AddWithoutChecksWritesNothingForEmptyLength) {
  testkit::Poisoned<Ipp32fc> p(4);
  const Ipp32fc src[4] = {};
  EXPECT_EQ(ARM_qvdAdd_32fc(nullptr, nullptr, nullptr, 0), ippStsNoErr);
  EXPECT_EQ(ARM_qvdAdd_32fc(nullptr, src, p.data(), 0), ippStsNoErr);
  EXPECT_EQ(ARM_qvdAdd_32fc(src, src, p.data(), -1), ippStsNoErr);
  EXPECT_TRUE(p.Untouched());
}

TEST(ComplexArith, NullPointersBeforeLengthBeforeConstant) {
  for (const auto& m : {M("Add_32fc_I", ARM_qvdAdd_32fc_I), M("Sub_32fc_I", ARM_qvdSub_32fc_I),
                        M("Sub_32fc", ARM_qvdSub_32fc), M("Mul_32fc_I", ARM_qvdMul_32fc_I),
                        M("Mul_32fc", ARM_qvdMul_32fc), M("MulConj_32fc", ARM_qvdMulConj_32fc),
                        M("Div_32fc_I", ARM_qvdDiv_32fc_I), M("Div_32fc", ARM_qvdDiv_32fc),
                        M("AddProduct_32fc", ARM_qvdAddProduct_32fc), M("Add_32f32fc_I", ARM_qvdAdd_32f32fc_I),
                        M("Add_32f32fc", ARM_qvdAdd_32f32fc), M("Sub_32f32fc_I", ARM_qvdSub_32f32fc_I),
                        M("Sub_32f32fc", ARM_qvdSub_32f32fc), M("Mul_32f32fc_I", ARM_qvdMul_32f32fc_I),
                        M("Mul_32f32fc", ARM_qvdMul_32f32fc), M("Div_32f32fc_I", ARM_qvdDiv_32f32fc_I),
                        M("Div_32f32fc", ARM_qvdDiv_32f32fc), M("AddC_32fc_I", ARM_qvdAddC_32fc_I),
                        M("AddC_32fc", ARM_qvdAddC_32fc), M("SubC_32fc_I", ARM_qvdSubC_32fc_I),
                        M("SubC_32fc", ARM_qvdSubC_32fc), M("MulC_32fc_I", ARM_qvdMulC_32fc_I),
                        M("MulC_32fc", ARM_qvdMulC_32fc), M("DivC_32fc_I", ARM_qvdDivC_32fc_I),
                        M("DivC_32fc", ARM_qvdDivC_32fc)}) {
    arithtest::ExpectCheckOrder(m);
  }
}

}  // namespace
