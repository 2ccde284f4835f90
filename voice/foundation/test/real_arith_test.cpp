/*
 * Checks vector arithmetic on float, 16-bit and 32-bit data against plain scalar formulas.
 * FloatCases supplies the table for the float tests: each row joins a call to its oracle, and
 * ExpectMatches compares the two element by element. The same rows run once with separate buffers
 * and, where the row permits it, again with the destination overlapping a source. Integer tests
 * work out the expected value in a wider type and then clamp or wrap it. Random operands come from
 * fixed seeds, so a failing length can be run again with the same data.
 */
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "QvdIppRealArith.h"
#include "arith_checks.h"
#include "testkit.h"

namespace {

using arithtest::InBlock;
using arithtest::M;
using arithtest::Operand;

// The value has an exact float representation, so it can be compared with ==. It fills
// out-of-place destinations before the call and the elements behind the end of the output.
constexpr float kGuard = 123456.75f;

// One float member seen as d = f(x0, x1, ...) element by element. In-place
// members start with d holding x0; out-of-place ones with a guard pattern.
struct FloatCase {
  std::string name;
  // At most 4, because ExpectMatches gathers the operands of one element in an array of four.
  int inputs;
  bool inPlace;
  // The entries of in follow the order of x in ref. For in-place rows in[0] is a separate copy of
  // x0, while d holds the x0 that the member reads and overwrites, so those lambdas pass d and
  // never in[0].
  std::function<IppStatus(const std::vector<const float*>& in, float* d, int len)> run;
  std::function<float(const float* x)> ref;  // plain scalar oracle, same operation order
  bool division;                              // blocks may differ by 2 ulp
  bool formDependsOnPointers = false;         // aliasing a source selects another form
};

// Operand order differs between the two forms of subtraction and division. In place, the
// destination is x0 and the result is x0 - x1 or x0 / x1. Out of place, the first source is taken
// from the second: x1 - x0 or x1 / x0. MulSub follows the second pattern, with the product of the
// first pair subtracted from that of the second. A new row must list its operands so that run and
// ref agree on this.
std::vector<FloatCase> FloatCases() {
  using In = const std::vector<const float*>&;
  // This value is none of 0, 1 and -1, which have rows of their own because several members treat
  // them specially. The lambdas capture it by value, since they are called after this function has
  // returned.
  const float c = 0.37f;
  // The LComb21 rows need different oracles because the member picks its formula by the weights,
  // and each formula rounds differently. Equal weights add before scaling, opposite weights
  // subtract before scaling, and two zero weights write 0 without regard to the sources. Weights
  // 0.25 and 0.75 use x0 + 0.75 * (x1 - x0) when the destination is the first source, but 0.25 *
  // x0 + 0.75 * x1 when it is separate. With x0 = 4 and x1 = 8 both give 7, yet for values that
  // need rounding the last bits can differ.
  return {
      {"Add_32f_I", 2, true, [](In in, float* d, int n) { return ARM_qvdAdd_32f_I(in[1], d, n); },
       [](const float* x) { return x[0] + x[1]; }, false},
      {"Add_32f", 2, false, [](In in, float* d, int n) { return ARM_qvdAdd_32f(in[0], in[1], d, n); },
       [](const float* x) { return x[0] + x[1]; }, false},
      {"Sub_32f_I", 2, true, [](In in, float* d, int n) { return ARM_qvdSub_32f_I(in[1], d, n); },
       [](const float* x) { return x[0] - x[1]; }, false},
      {"Sub_32f", 2, false, [](In in, float* d, int n) { return ARM_qvdSub_32f(in[0], in[1], d, n); },
       [](const float* x) { return x[1] - x[0]; }, false},
      {"Mul_32f_I", 2, true, [](In in, float* d, int n) { return ARM_qvdMul_32f_I(in[1], d, n); },
       [](const float* x) { return x[0] * x[1]; }, false},
      {"Mul_32f", 2, false, [](In in, float* d, int n) { return ARM_qvdMul_32f(in[0], in[1], d, n); },
       [](const float* x) { return x[0] * x[1]; }, false},
      {"Div_32f_I", 2, true, [](In in, float* d, int n) { return ARM_qvdDiv_32f_I(in[1], d, n); },
       [](const float* x) { return x[0] / x[1]; }, true},
      {"Div_32f", 2, false, [](In in, float* d, int n) { return ARM_qvdDiv_32f(in[0], in[1], d, n); },
       [](const float* x) { return x[1] / x[0]; }, true},
      {"Abs_32f_I", 1, true, [](In, float* d, int n) { return ARM_qvdAbs_32f_I(d, n); },
       [](const float* x) { return std::fabs(x[0]); }, false},
      {"Abs_32f", 1, false, [](In in, float* d, int n) { return ARM_qvdAbs_32f(in[0], d, n); },
       [](const float* x) { return std::fabs(x[0]); }, false},

      {"AddC_32f_I", 1, true, [c](In, float* d, int n) { return ARM_qvdAddC_32f_I(c, d, n); },
       [c](const float* x) { return x[0] + c; }, false},
      {"AddC_32f", 1, false, [c](In in, float* d, int n) { return ARM_qvdAddC_32f(in[0], c, d, n); },
       [c](const float* x) { return x[0] + c; }, false},
      // Adding 0 copies: -0.0 stays -0.0 (x + 0 would give +0.0).
      {"AddC_32f_I(-0)", 1, true, [](In, float* d, int n) { return ARM_qvdAddC_32f_I(-0.0f, d, n); },
       [](const float* x) { return x[0]; }, false},
      {"AddC_32f(0)", 1, false, [](In in, float* d, int n) { return ARM_qvdAddC_32f(in[0], 0.0f, d, n); },
       [](const float* x) { return x[0]; }, false},
      {"SubC_32f_I", 1, true, [c](In, float* d, int n) { return ARM_qvdSubC_32f_I(c, d, n); },
       [c](const float* x) { return x[0] - c; }, false},
      {"SubC_32f", 1, false, [c](In in, float* d, int n) { return ARM_qvdSubC_32f(in[0], c, d, n); },
       [c](const float* x) { return x[0] - c; }, false},
      {"SubC_32f(0)", 1, false, [](In in, float* d, int n) { return ARM_qvdSubC_32f(in[0], 0.0f, d, n); },
       [](const float* x) { return x[0]; }, false},
      {"SubC_32f_I(0)", 1, true, [](In, float* d, int n) { return ARM_qvdSubC_32f_I(0.0f, d, n); },
       [](const float* x) { return x[0]; }, false},
      {"SubCRev_32f_I", 1, true, [c](In, float* d, int n) { return ARM_qvdSubCRev_32f_I(c, d, n); },
       [c](const float* x) { return c - x[0]; }, false},
      {"SubCRev_32f", 1, false, [c](In in, float* d, int n) { return ARM_qvdSubCRev_32f(in[0], c, d, n); },
       [c](const float* x) { return c - x[0]; }, false},
      // No shortcut: 0 - x turns +0.0 into +0.0 and -0.0 into +0.0.
      {"SubCRev_32f(0)", 1, false, [](In in, float* d, int n) { return ARM_qvdSubCRev_32f(in[0], 0.0f, d, n); },
       [](const float* x) { return 0.0f - x[0]; }, false},
      {"MulC_32f_I", 1, true, [c](In, float* d, int n) { return ARM_qvdMulC_32f_I(c, d, n); },
       [c](const float* x) { return x[0] * c; }, false},
      {"MulC_32f", 1, false, [c](In in, float* d, int n) { return ARM_qvdMulC_32f(in[0], c, d, n); },
       [c](const float* x) { return x[0] * c; }, false},
      // Multiplying by 0 (or -0) writes +0.0, also over NaN and infinity.
      {"MulC_32f(0)", 1, false, [](In in, float* d, int n) { return ARM_qvdMulC_32f(in[0], 0.0f, d, n); },
       [](const float*) { return 0.0f; }, false},
      {"MulC_32f(-0)", 1, false, [](In in, float* d, int n) { return ARM_qvdMulC_32f(in[0], -0.0f, d, n); },
       [](const float*) { return 0.0f; }, false},
      {"MulC_32f_I(0)", 1, true, [](In, float* d, int n) { return ARM_qvdMulC_32f_I(0.0f, d, n); },
       [](const float*) { return 0.0f; }, false},
      {"MulC_32f(1)", 1, false, [](In in, float* d, int n) { return ARM_qvdMulC_32f(in[0], 1.0f, d, n); },
       [](const float* x) { return x[0]; }, false},
      {"DivC_32f_I", 1, true, [c](In, float* d, int n) { return ARM_qvdDivC_32f_I(c, d, n); },
       [c](const float* x) { return x[0] / c; }, true},
      {"DivC_32f", 1, false, [c](In in, float* d, int n) { return ARM_qvdDivC_32f(in[0], c, d, n); },
       [c](const float* x) { return x[0] / c; }, true},
      {"DivC_32f(1)", 1, false, [](In in, float* d, int n) { return ARM_qvdDivC_32f(in[0], 1.0f, d, n); },
       [](const float* x) { return x[0]; }, false},
      {"DivCRev_32f_I", 1, true, [c](In, float* d, int n) { return ARM_qvdDivCRev_32f_I(c, d, n); },
       [c](const float* x) { return c / x[0]; }, true},

      {"LComb21(0.5,0.5)", 2, false,
       [](In in, float* d, int n) { return ARM_qvdLComb21_32f(in[0], 0.5f, in[1], 0.5f, d, n); },
       [](const float* x) { return (x[0] + x[1]) * 0.5f; }, false},
      {"LComb21(1,1)", 2, false,
       [](In in, float* d, int n) { return ARM_qvdLComb21_32f(in[0], 1.0f, in[1], 1.0f, d, n); },
       [](const float* x) { return x[0] + x[1]; }, false},
      {"LComb21(0,-0)", 2, false,
       [](In in, float* d, int n) { return ARM_qvdLComb21_32f(in[0], 0.0f, in[1], -0.0f, d, n); },
       [](const float*) { return 0.0f; }, false},
      {"LComb21(0.3,-0.3)", 2, false,
       [](In in, float* d, int n) { return ARM_qvdLComb21_32f(in[0], 0.3f, in[1], -0.3f, d, n); },
       [](const float* x) { return (x[0] - x[1]) * 0.3f; }, false},
      {"LComb21(1,-1)", 2, false,
       [](In in, float* d, int n) { return ARM_qvdLComb21_32f(in[0], 1.0f, in[1], -1.0f, d, n); },
       [](const float* x) { return x[0] - x[1]; }, false},
      // Weights summing to 1 with the destination on a source: the smoother form.
      {"LComb21(0.25,0.75) into pSrc1", 2, true,
       [](In in, float* d, int n) { return ARM_qvdLComb21_32f(d, 0.25f, in[1], 0.75f, d, n); },
       [](const float* x) { return x[0] + 0.75f * (x[1] - x[0]); }, false},
      {"LComb21(0.25,0.75) into pSrc2", 2, true,
       [](In in, float* d, int n) { return ARM_qvdLComb21_32f(in[1], 0.25f, d, 0.75f, d, n); },
       [](const float* x) { return x[0] + 0.25f * (x[1] - x[0]); }, false},
      {"LComb21(0.25,0.75) separate", 2, false,
       [](In in, float* d, int n) { return ARM_qvdLComb21_32f(in[0], 0.25f, in[1], 0.75f, d, n); },
       [](const float* x) { return 0.25f * x[0] + 0.75f * x[1]; }, false, true},
      {"LComb21(0.3,0.6)", 2, false,
       [](In in, float* d, int n) { return ARM_qvdLComb21_32f(in[0], 0.3f, in[1], 0.6f, d, n); },
       [](const float* x) { return 0.3f * x[0] + 0.6f * x[1]; }, false},

      {"Smooth_32f", 2, true, [](In in, float* d, int n) { return ARM_qvdSmooth_32f(d, in[1], 0.1f, n); },
       [](const float* x) { return x[0] + 0.1f * (x[1] - x[0]); }, false},
      {"AddProductC_32f", 2, true, [c](In in, float* d, int n) { return ARM_qvdAddProductC_32f(in[1], c, d, n); },
       [c](const float* x) { return x[0] + c * x[1]; }, false},
      // scale 0 leaves the destination as it is even where the source is NaN.
      {"AddProductC_32f(0)", 2, true,
       [](In in, float* d, int n) { return ARM_qvdAddProductC_32f(in[1], 0.0f, d, n); },
       [](const float* x) { return x[0]; }, false},
      {"AddProductC_32f(1)", 2, true,
       [](In in, float* d, int n) { return ARM_qvdAddProductC_32f(in[1], 1.0f, d, n); },
       [](const float* x) { return x[0] + x[1]; }, false},
      {"AddProductC_32f(-1)", 2, true,
       [](In in, float* d, int n) { return ARM_qvdAddProductC_32f(in[1], -1.0f, d, n); },
       [](const float* x) { return x[0] - x[1]; }, false},
      {"AddProductCTo_32f", 2, false,
       [c](In in, float* d, int n) { return ARM_qvdAddProductCTo_32f(in[0], c, in[1], d, n); },
       [c](const float* x) { return x[1] + c * x[0]; }, false},
      {"AddProductCTo_32f(0)", 2, false,
       [](In in, float* d, int n) { return ARM_qvdAddProductCTo_32f(in[0], 0.0f, in[1], d, n); },
       [](const float* x) { return x[1]; }, false},
      {"AddProductCTo_32f(-1)", 2, false,
       [](In in, float* d, int n) { return ARM_qvdAddProductCTo_32f(in[0], -1.0f, in[1], d, n); },
       [](const float* x) { return x[1] - x[0]; }, false},
      {"AddProduct_32f", 3, true, [](In in, float* d, int n) { return ARM_qvdAddProduct_32f(in[1], in[2], d, n); },
       [](const float* x) { return x[0] + x[1] * x[2]; }, false},
      {"SubProduct_32f", 3, true, [](In in, float* d, int n) { return ARM_qvdSubProduct_32f(in[1], in[2], d, n); },
       [](const float* x) { return x[0] - x[1] * x[2]; }, false},
      {"MulAdd_32f", 4, false,
       [](In in, float* d, int n) { return ARM_qvdMulAdd_32f(in[0], in[1], in[2], in[3], d, n); },
       [](const float* x) { return x[2] * x[3] + x[0] * x[1]; }, false},
      {"MulSub_32f", 4, false,
       [](In in, float* d, int n) { return ARM_qvdMulSub_32f(in[0], in[1], in[2], in[3], d, n); },
       [](const float* x) { return x[2] * x[3] - x[0] * x[1]; }, false},
  };
}

// Compares one member's result with its oracle element by element.
void ExpectMatches(const FloatCase& fc, const std::vector<std::vector<float>>& data, const float* got, int len) {
  // The operands are read from data, not from the buffers given to the member, because those may
  // have been overwritten by the result. Callers must therefore pass copies that the call could
  // not change.
  for (int n = 0; n < len; ++n) {
    float x[4] = {};
    for (int k = 0; k < fc.inputs; ++k) x[k] = data[k][n];
    const float want = fc.ref(x);
    // Only division rows get the tolerance, and only at positions that InBlock reports for a width
    // of 4. The remaining elements of a division row must match the scalar quotient as strictly as
    // those of the other rows.
    if (fc.division && InBlock(n, len, 4)) {
      EXPECT_PRED_FORMAT3(testkit::UlpNear, got[n], want, 2) << "n=" << n << " len=" << len;
    } else {
      EXPECT_TRUE(testkit::SameFloat(got[n], want)) << "n=" << n << " len=" << len << " got " << got[n] << " want "
                                                    << want;
    }
  }
}

TEST(RealArith, FloatMembersMatchPlainLoops) {
  for (const FloatCase& fc : FloatCases()) {
    SCOPED_TRACE(fc.name);
    for (int len : testkit::Lengths()) {
      std::vector<std::vector<float>> data;
      std::vector<const float*> in;
      // The seed depends on both operand and length, so the inputs of one call differ from each
      // other: for length 5 they use seeds 5, 16, 27 and 38. Equal inputs would hide swapped
      // operands.
      for (int k = 0; k < fc.inputs; ++k) data.push_back(Operand(len, 11u * k + len));
      for (auto& v : data) in.push_back(v.data());
      std::vector<float> d(len + 4, kGuard);
      // In-place members take x0 from the destination, so without this copy they would compute on
      // the guard value.
      if (fc.inPlace) std::copy(data[0].begin(), data[0].end(), d.begin());
      ASSERT_EQ(fc.run(in, d.data(), len), ippStsNoErr);
      ExpectMatches(fc, data, d.data(), len);
      // The four elements behind the output must keep the guard, which catches a member that
      // stores a full group of four where fewer elements remain.
      for (int g = 0; g < 4; ++g) EXPECT_EQ(d[len + g], kGuard);
    }
  }
}

// The destination may be a source, or start below it in the same buffer.
TEST(RealArith, OutOfPlaceMembersAllowDestinationOnOrBelowASource) {
  for (const FloatCase& fc : FloatCases()) {
    // In-place rows already have their destination on x0. A row whose formula depends on the
    // pointers would switch to another formula here and no longer match its ref.
    if (fc.inPlace || fc.formDependsOnPointers) continue;
    SCOPED_TRACE(fc.name);
    for (int len : {5, 17}) {
      std::vector<std::vector<float>> data;
      for (int k = 0; k < fc.inputs; ++k) data.push_back(Operand(len, 5u * k + 3u));
      for (int k = 0; k < fc.inputs; ++k) {
        // The source starts off elements above the destination. Offset 0 is the same array, 1 and
        // 3 overlap within a group of four, 4 is exactly one group and 5 lies beyond it. Writing
        // d[n] replaces source element n - off, so going upwards is correct as long as a group is
        // loaded before it is stored. With offset 1, storing d[0] to d[3] replaces source elements
        // 0 to 2, which must have been read by then.
        for (int off : {0, 1, 3, 4, 5}) {
          std::vector<float> buf(len + off);
          std::copy(data[k].begin(), data[k].end(), buf.begin() + off);
          std::vector<const float*> in;
          for (auto& v : data) in.push_back(v.data());
          // Only operand k is moved into the shared buffer; the others keep their own storage.
          // Each source position is thus tested for overlap by itself.
          in[k] = buf.data() + off;
          ASSERT_EQ(fc.run(in, buf.data(), len), ippStsNoErr);
          // The shared buffer no longer holds operand k at this point, so the comparison relies on
          // the untouched copy in data.
          ExpectMatches(fc, data, buf.data(), len);
        }
      }
    }
  }
}

TEST(RealArith, ExamplesOfOperandOrder) {
  const float a[2] = {1, 2}, b[2] = {10, 20};
  float d[2];
  // The first argument is what gets subtracted or divided by: 10 - 1 = 9 and 20 - 2 = 18 here,
  // then 10 / 1 and 20 / 2 below, which both give 10.
  ASSERT_EQ(ARM_qvdSub_32f(a, b, d, 2), ippStsNoErr);
  EXPECT_EQ(d[0], 9.0f);
  EXPECT_EQ(d[1], 18.0f);
  ASSERT_EQ(ARM_qvdDiv_32f(a, b, d, 2), ippStsNoErr);
  EXPECT_EQ(d[0], 10.0f);
  EXPECT_EQ(d[1], 10.0f);
}

TEST(RealArith, LComb22MatchesRoundedProductSums) {
  // The first digit names the source and the second the output: s11 and s21 build d1, s12 and s22
  // build d2. For a = 1 and b = 2 that is 0.3 + 5 = 5.3 and -1.7 + 0.22 = -1.48. The expected
  // values round each product before the sum, whereas a fused multiply-add rounds once and may
  // differ in the last bit.
  const float s11 = 0.3f, s12 = -1.7f, s21 = 2.5f, s22 = 0.11f;
  for (int len : testkit::Lengths()) {
    auto a = Operand(len, 1), b = Operand(len, 2);
    std::vector<float> d1(len), d2(len);
    ASSERT_EQ(ARM_qvdLComb22_32f(a.data(), s11, s12, b.data(), s21, s22, d1.data(), d2.data(), len), ippStsNoErr);
    for (int n = 0; n < len; ++n) {
      EXPECT_TRUE(testkit::SameFloat(d1[n], s11 * a[n] + s21 * b[n])) << n;
      EXPECT_TRUE(testkit::SameFloat(d2[n], s12 * a[n] + s22 * b[n])) << n;
    }
    // Both outputs written over the sources: every element reads both first.
    std::vector<float> x = a, y = b;
    ASSERT_EQ(ARM_qvdLComb22_32f(x.data(), s11, s12, y.data(), s21, s22, x.data(), y.data(), len), ippStsNoErr);
    for (int n = 0; n < len; ++n) {
      // The results of the first call serve as reference, so this shows that overlap changes
      // nothing.
      EXPECT_TRUE(testkit::SameFloat(x[n], d1[n])) << n;
      EXPECT_TRUE(testkit::SameFloat(y[n], d2[n])) << n;
    }
  }
}

TEST(RealArith, DivideByConstantZeroWritesNothing) {
  testkit::Poisoned<float> p(8);
  EXPECT_EQ(ARM_qvdDivC_32f_I(0.0f, p.data(), 8), ippStsDivByZeroErr);
  // Negative zero compares equal to zero and has to be refused as well, although dividing by it
  // would give infinities of the opposite sign.
  EXPECT_EQ(ARM_qvdDivC_32f_I(-0.0f, p.data(), 8), ippStsDivByZeroErr);
  const float src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(ARM_qvdDivC_32f(src, 0.0f, p.data(), 8), ippStsDivByZeroErr);
  // The three refused calls share this buffer, so one check at the end covers them all.
  EXPECT_TRUE(p.Untouched());
}

TEST(RealArith, ShortcutsThatDoNothingLeaveTheArrayUntouched) {
  testkit::Poisoned<float> p(9);
  EXPECT_EQ(ARM_qvdDivC_32f_I(1.0f, p.data(), 9), ippStsNoErr);
  EXPECT_EQ(ARM_qvdMulC_32f_I(1.0f, p.data(), 9), ippStsNoErr);
  EXPECT_EQ(ARM_qvdAddC_32f_I(0.0f, p.data(), 9), ippStsNoErr);
  EXPECT_EQ(ARM_qvdSubC_32f_I(-0.0f, p.data(), 9), ippStsNoErr);
  // With a scale of 0 the result is the second source, which is also the destination, so there is
  // nothing to copy. The first source overlaps it one element higher and must not matter.
  EXPECT_EQ(ARM_qvdAddProductCTo_32f(p.data() + 1, 0.0f, p.data(), p.data(), 8), ippStsNoErr);
  EXPECT_TRUE(p.Untouched());
}

// ---- integers ---------------------------------------------------------------

std::vector<Ipp16s> Samples16(int n, uint32_t seed) {
  // The draw is made in int over the full 16-bit range, both ends included, so the cast below
  // loses nothing and many sums and differences leave the range.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> dist(-32768, 32767);
  std::vector<Ipp16s> v(n);
  for (auto& x : v) x = static_cast<Ipp16s>(dist(rng));
  return v;
}

// The argument must be the exact 32-bit result. Two 16-bit operands cannot overflow that: the sum
// 40000 becomes 32767 and -40000 becomes -32768.
Ipp16s Clamp16(int32_t v) { return static_cast<Ipp16s>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

TEST(RealArith, SixteenBitMembersSaturate) {
  struct Case {
    const char* name;
    std::function<IppStatus(const Ipp16s*, const Ipp16s*, Ipp16s*, int)> run;  // d starts as b for _I
    // Here a is the first source and b the second source or the old destination. Both subtractions
    // are b - a, so a = 30000 and b = -10000 give -40000, stored as -32768.
    std::function<Ipp16s(int32_t a, int32_t b)> ref;
  };
  const std::vector<Case> cases = {
      {"Add_16s_I", [](const Ipp16s* a, const Ipp16s*, Ipp16s* d, int n) { return ARM_qvdAdd_16s_I(a, d, n); },
       [](int32_t a, int32_t b) { return Clamp16(b + a); }},
      {"Add_16s", [](const Ipp16s* a, const Ipp16s* b, Ipp16s* d, int n) { return ARM_qvdAdd_16s(a, b, d, n); },
       [](int32_t a, int32_t b) { return Clamp16(a + b); }},
      {"Sub_16s_I", [](const Ipp16s* a, const Ipp16s*, Ipp16s* d, int n) { return ARM_qvdSub_16s_I(a, d, n); },
       [](int32_t a, int32_t b) { return Clamp16(b - a); }},
      {"Sub_16s", [](const Ipp16s* a, const Ipp16s* b, Ipp16s* d, int n) { return ARM_qvdSub_16s(a, b, d, n); },
       [](int32_t a, int32_t b) { return Clamp16(b - a); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int len : testkit::Lengths()) {
      auto a = Samples16(len, len), b = Samples16(len, len + 100);
      // Starting the destination as a copy of b lets one loop serve both forms; the out-of-place
      // members simply overwrite it.
      std::vector<Ipp16s> d = b;
      ASSERT_EQ(c.run(a.data(), b.data(), d.data(), len), ippStsNoErr);
      for (int n = 0; n < len; ++n) EXPECT_EQ(d[n], c.ref(a[n], b[n])) << "n=" << n << " len=" << len;
    }
  }
}

TEST(RealArith, SixteenBitSaturationAtEveryPosition) {
  for (int len : testkit::Lengths()) {
    // Constant operands make every element overflow, so no position can escape the check as it
    // might with random data: 30000 + 10000 is clamped to 32767.
    std::vector<Ipp16s> a(len, 30000), b(len, 10000), d(len);
    ASSERT_EQ(ARM_qvdAdd_16s(a.data(), b.data(), d.data(), len), ippStsNoErr);
    for (int n = 0; n < len; ++n) EXPECT_EQ(d[n], 32767) << n;
    std::vector<Ipp16s> x(len, -30000);
    // The other end of the range: -30000 - 10000 = -40000 is clamped to -32768.
    ASSERT_EQ(ARM_qvdSub_16s_I(b.data(), x.data(), len), ippStsNoErr);
    for (int n = 0; n < len; ++n) EXPECT_EQ(x[n], -32768) << n;
  }
}

// Keeps the low 32 bits of a 64-bit value. The conversion to unsigned is defined modulo 2^32, and
// the bytes are then copied into a signed integer, so no step relies on signed overflow. For
// example, 2147483648 becomes INT32_MIN.
Ipp32s Wrap(int64_t v) {
  uint32_t u = static_cast<uint32_t>(static_cast<uint64_t>(v));
  int32_t r;
  std::memcpy(&r, &u, 4);
  return r;
}

std::vector<Ipp32s> Words32(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Ipp32s> v(n);
  // The generator yields unsigned 32-bit values, and Wrap spreads them over the whole signed
  // range.
  for (auto& x : v) x = Wrap(rng());
  // Both extremes go at the end, so every array longer than two elements contains them. The comma
  // keeps both assignments under the condition, which also prevents an index below zero.
  if (n > 2) v[n - 1] = INT32_MAX, v[n - 2] = INT32_MIN;
  return v;
}

TEST(RealArith, ThirtyTwoBitMembersWrap) {
  // INT32_MIN matters because its negation does not fit in 32 bits: 0 - INT32_MIN is 2147483648
  // and must wrap back to INT32_MIN.
  const Ipp32s kVals[] = {7, -123456789, INT32_MIN, INT32_MAX};
  for (int len : testkit::Lengths()) {
    auto a = Words32(len, len), b = Words32(len, 2 * len + 1);
    std::vector<Ipp32s> d = b;
    ASSERT_EQ(ARM_qvdAdd_32s_I(a.data(), d.data(), len), ippStsNoErr);
    // Widening b[n] first makes the sum exact; added as 32-bit integers it could overflow before
    // Wrap sees it.
    for (int n = 0; n < len; ++n) EXPECT_EQ(d[n], Wrap(int64_t{b[n]} + a[n])) << n;
    for (Ipp32s v : kVals) {
      ASSERT_EQ(ARM_qvdSubC_32s(a.data(), v, d.data(), len), ippStsNoErr);
      for (int n = 0; n < len; ++n) EXPECT_EQ(d[n], Wrap(int64_t{a[n]} - v)) << n << " Val " << v;
      ASSERT_EQ(ARM_qvdSubCRev_32s(a.data(), v, d.data(), len), ippStsNoErr);
      for (int n = 0; n < len; ++n) EXPECT_EQ(d[n], Wrap(int64_t{v} - a[n])) << n << " Val " << v;
    }
    ASSERT_EQ(ARM_qvdSubC_32s(a.data(), 0, d.data(), len), ippStsNoErr);
    // Subtracting 0 must give a plain copy. The destination still holds the results of the
    // previous subtraction, so a skipped write would be noticed.
    EXPECT_EQ(d, a);
  }
  Ipp32s m[9] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
  const Ipp32s one[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  // INT32_MAX + 1 must come out as INT32_MIN, not stay at the maximum. Nine elements make two
  // groups of four and one left over.
  ASSERT_EQ(ARM_qvdAdd_32s_I(one, m, 9), ippStsNoErr);
  for (Ipp32s v : m) EXPECT_EQ(v, INT32_MIN);
}

// Every sum of 16-bit into 32-bit values saturates, in blocks and tail alike.
TEST(RealArith, Add16s32sSaturatesEverySum) {
  for (int len : testkit::Lengths()) {
    auto s = Samples16(len, len + 7);
    std::vector<Ipp32s> d(len);
    // The start values cycle through near the maximum, near the minimum and small. With a sample
    // of 100, INT32_MAX - 5 saturates at INT32_MAX, while a sample of -100 gives INT32_MAX - 105
    // with no clamping, so both outcomes occur next to each other.
    for (int n = 0; n < len; ++n) d[n] = (n % 3 == 0) ? INT32_MAX - 5 : (n % 3 == 1 ? INT32_MIN + 5 : Wrap(n * 977));
    std::vector<Ipp32s> want(len);
    for (int n = 0; n < len; ++n) {
      int64_t v = int64_t{d[n]} + s[n];
      want[n] = static_cast<Ipp32s>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
    }
    ASSERT_EQ(ARM_qvdAdd_16s32s_I(s.data(), d.data(), len), ippStsNoErr);
    EXPECT_EQ(d, want) << len;
    std::vector<Ipp16s> big(len, 32767);
    // One below the maximum plus 32767 overflows at every index, so each position has to saturate
    // whatever the random samples above covered.
    std::vector<Ipp32s> top(len, INT32_MAX - 1);
    ASSERT_EQ(ARM_qvdAdd_16s32s_I(big.data(), top.data(), len), ippStsNoErr);
    for (int n = 0; n < len; ++n) EXPECT_EQ(top[n], INT32_MAX) << n;
  }
}

TEST(RealArith, NullPointersBeforeLengthBeforeConstant) {
  using arithtest::ExpectCheckOrder;
  // The members have different signatures, while a braced list can only be looped over if its
  // elements share one type; M wraps each function together with the name to report. A member
  // added to the library needs a row here to have its argument checks tested.
  for (const auto& m : {M("Add_32f_I", ARM_qvdAdd_32f_I), M("Add_32f", ARM_qvdAdd_32f),
                        M("Sub_32f_I", ARM_qvdSub_32f_I), M("Sub_32f", ARM_qvdSub_32f),
                        M("Mul_32f_I", ARM_qvdMul_32f_I), M("Mul_32f", ARM_qvdMul_32f),
                        M("Div_32f_I", ARM_qvdDiv_32f_I), M("Div_32f", ARM_qvdDiv_32f),
                        M("Abs_32f_I", ARM_qvdAbs_32f_I), M("Abs_32f", ARM_qvdAbs_32f),
                        M("AddC_32f_I", ARM_qvdAddC_32f_I), M("AddC_32f", ARM_qvdAddC_32f),
                        M("SubC_32f_I", ARM_qvdSubC_32f_I), M("SubC_32f", ARM_qvdSubC_32f),
                        M("SubCRev_32f_I", ARM_qvdSubCRev_32f_I), M("SubCRev_32f", ARM_qvdSubCRev_32f),
                        M("MulC_32f_I", ARM_qvdMulC_32f_I), M("MulC_32f", ARM_qvdMulC_32f),
                        M("DivC_32f_I", ARM_qvdDivC_32f_I), M("DivC_32f", ARM_qvdDivC_32f),
                        M("DivCRev_32f_I", ARM_qvdDivCRev_32f_I), M("LComb21_32f", ARM_qvdLComb21_32f),
                        M("LComb22_32f", ARM_qvdLComb22_32f), M("Smooth_32f", ARM_qvdSmooth_32f),
                        M("AddProductC_32f", ARM_qvdAddProductC_32f),
                        M("AddProductCTo_32f", ARM_qvdAddProductCTo_32f),
                        M("AddProduct_32f", ARM_qvdAddProduct_32f), M("SubProduct_32f", ARM_qvdSubProduct_32f),
                        M("MulAdd_32f", ARM_qvdMulAdd_32f), M("MulSub_32f", ARM_qvdMulSub_32f),
                        M("Add_16s_I", ARM_qvdAdd_16s_I), M("Add_16s", ARM_qvdAdd_16s),
                        M("Sub_16s_I", ARM_qvdSub_16s_I), M("Sub_16s", ARM_qvdSub_16s),
                        M("Add_16s32s_I", ARM_qvdAdd_16s32s_I), M("Add_32s_I", ARM_qvdAdd_32s_I),
                        M("SubC_32s", ARM_qvdSubC_32s), M("SubCRev_32s", ARM_qvdSubCRev_32s)}) {
    ExpectCheckOrder(m);
  }
}

}  // namespace
