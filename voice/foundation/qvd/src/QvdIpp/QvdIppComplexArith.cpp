/*
 * Adds, subtracts, multiplies and divides arrays of complex floats, with a complex array, a real
 * array or a constant as the other operand. The operations are small lambdas on one element, and
 * the loops, argument checks and shortcuts for constants come from the shared qvd::arith helpers.
 * Exports on two arrays hand a lambda to Binary, BinaryInPlace or RealInPlace, while the constant
 * forms go through AddConst, SubConst, MulConst or DivConst. Operand order matters: the
 * out-of-place subtractions and divisions compute pSrc2 - pSrc1 and pSrc2 / pSrc1.
 */
#include "QvdIppComplexArith.h"

#include "QvdIppRealArithKernels.h"

using namespace qvd::arith;

namespace {

// The auto parameters let one definition serve both single elements and blocks of lanes.
const auto kAdd = [](auto x, auto y) { return MakeCx(x.re + y.re, x.im + y.im); };
const auto kSub = [](auto x, auto y) { return MakeCx(x.re - y.re, x.im - y.im); };
const auto kMul = [](auto x, auto y) { return CxMul(x, y); };
const auto kMulConj = [](auto x, auto y) { return CxMulConj(x, y); };
// x / y as x * conj(y) over |y|^2. The blocks divide exactly as well: within
// the refined-reciprocal tolerance, and the same bits as the tail.
const auto kDiv = [](auto x, auto y) {
  // For x = 1 + 2i and y = 3 + 4i, d is 25 and p is 11 + 2i, which gives 0.44 + 0.08i. A zero y
  // makes d zero and yields NaN parts, not an error status.
  auto d = y.im * y.im + y.re * y.re;
  auto p = CxMulConj(x, y);
  return MakeCx(p.re / d, p.im / d);
};
// Real operand r (first) with complex x (second).
const auto kAddRe = [](auto r, auto x) { return MakeCx(x.re + r, x.im); };
// The real value is the one subtracted although it comes first, and the imaginary part passes
// through. kDivRe likewise divides by its first parameter.
const auto kSubRe = [](auto r, auto x) { return MakeCx(x.re - r, x.im); };
const auto kMulRe = [](auto r, auto x) { return MakeCx(x.re * r, x.im * r); };
const auto kDivRe = [](auto r, auto x) { return MakeCx(x.re / r, x.im / r); };

// Real r[n] applied to complex sd[n]: sd[n] = op(r[n], sd[n]).
template <class Op>
IppStatus RealInPlace(const Ipp32f* r, Ipp32fc* sd, int len, Op op) {
  // ippStsNoErr is 0, so the condition holds just for a failed check, whose status is then
  // returned.
  if (IppStatus st = CheckArgs(len, r, sd)) return st;
  // The array is passed again as a read-only operand, after r, to match the order (r, x) of the
  // real operand lambdas.
  ForEach(sd, len, op, r, static_cast<const Ipp32fc*>(sd));
  return ippStsNoErr;
}

// -0 compares equal to 0 and counts as zero; NaN does not, so a NaN constant takes the working
// path.
bool IsZero(Ipp32fc v) { return v.re == 0.0f && v.im == 0.0f; }

IppStatus AddConst(const Ipp32fc* s, Ipp32fc Val, Ipp32fc* d, int len) {
  const Cx<float> v{Val.re, Val.im};
  return WithConst(s, d, len, IsZero(Val) ? ConstCase::kIdentity : ConstCase::kWork,
                   [v](auto x) { return MakeCx(x.re + v.re, x.im + v.im); });
}

IppStatus SubConst(const Ipp32fc* s, Ipp32fc Val, Ipp32fc* d, int len) {
  const Cx<float> v{Val.re, Val.im};
  return WithConst(s, d, len, IsZero(Val) ? ConstCase::kIdentity : ConstCase::kWork,
                   [v](auto x) { return MakeCx(x.re - v.re, x.im - v.im); });
}

// Multiply by a constant; a zero imaginary part makes it a real scale with
// the real shortcuts.
IppStatus MulConst(const Ipp32fc* s, Ipp32fc Val, Ipp32fc* d, int len) {
  // Besides saving work, the real form avoids the cross terms: with an infinite x.im, the product
  // x.im * 0 in a full complex multiplication would turn the real part into NaN.
  if (Val.im == 0.0f) {
    const float r = Val.re;
    return WithConst(s, d, len, MulCase(r), [r](auto x) { return MakeCx(x.re * r, x.im * r); });
  }
  const Cx<float> v{Val.re, Val.im};
  // A constant with a nonzero imaginary part is neither 0 nor 1, so no shortcut can apply.
  return WithConst(s, d, len, ConstCase::kWork, [v](auto x) { return CxMul(x, v); });
}

IppStatus DivConst(const Ipp32fc* s, Ipp32fc Val, Ipp32fc* d, int len) {
  // A zero constant also ends up here, so DivCase decides how it is handled and the inverse below
  // is not computed for it.
  if (Val.im == 0.0f) {
    const float r = Val.re;
    return WithConst(s, d, len, DivCase(r), [r](auto x) { return MakeCx(x.re / r, x.im / r); });
  }
  // The inverse once, with exact divisions; a tiny imaginary part can
  // underflow to 0, which leaves a real scale.
  const float m = Val.im * Val.im + Val.re * Val.re;
  // For Val = 3 + 4i, m is 25 and the inverse is 0.12 - 0.16i. Multiplying by this rounded inverse
  // can differ in the last bits from the element-wise kDiv.
  const Ipp32fc inv{Val.re / m, -Val.im / m};
  return MulConst(s, inv, d, len);
}

}  // namespace

extern "C" {

IppStatus ARM_qvdAdd_32fc_I(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int Len) {
  return BinaryInPlace(pSrc, pSrcDst, Len, kAdd);
}
IppStatus ARM_qvdAdd_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int Len) {
  // Tests nothing: its callers pass valid arrays; Len < 1 writes nothing.
  if (Len > 0) ForEach(pDst, Len, kAdd, pSrc1, pSrc2);
  return ippStsNoErr;
}
IppStatus ARM_qvdSub_32fc_I(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int Len) {
  return BinaryInPlace(pSrc, pSrcDst, Len, kSub);
}
IppStatus ARM_qvdSub_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int Len) {
  // The sources are swapped because kSub takes its second operand from its first: the result is
  // pSrc2 - pSrc1.
  return Binary(pSrc2, pSrc1, pDst, Len, kSub);
}
IppStatus ARM_qvdMul_32fc_I(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int Len) {
  return BinaryInPlace(pSrc, pSrcDst, Len, kMul);
}
IppStatus ARM_qvdMul_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int Len) {
  return Binary(pSrc1, pSrc2, pDst, Len, kMul);
}
IppStatus ARM_qvdMulConj_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int Len) {
  // The conjugate is taken of pSrc2, so swapping the sources conjugates the result.
  return Binary(pSrc1, pSrc2, pDst, Len, kMulConj);
}
IppStatus ARM_qvdDiv_32fc_I(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int Len) {
  return BinaryInPlace(pSrc, pSrcDst, Len, kDiv);
}
IppStatus ARM_qvdDiv_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int Len) {
  // pSrc1 is the divisor, hence the swap.
  return Binary(pSrc2, pSrc1, pDst, Len, kDiv);
}
IppStatus ARM_qvdAddProduct_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pSrcDst, int Len) {
  if (IppStatus st = CheckArgs(Len, pSrc1, pSrc2, pSrcDst)) return st;
  // The two partial products are added to the accumulator one after the other, so rounding can
  // differ from a multiplication followed by an addition. With acc = 1, x = 1 + 2i and y = 3 + 4i
  // the result is -4 + 10i.
  ForEach(pSrcDst, Len,
          [](auto acc, auto x, auto y) {
            return MakeCx(acc.re + x.re * y.re - x.im * y.im, acc.im + x.re * y.im + x.im * y.re);
          },
          static_cast<const Ipp32fc*>(pSrcDst), pSrc1, pSrc2);
  return ippStsNoErr;
}

IppStatus ARM_qvdAdd_32f32fc_I(const Ipp32f* pSrc, Ipp32fc* pSrcDst, int Len) {
  return RealInPlace(pSrc, pSrcDst, Len, kAddRe);
}
IppStatus ARM_qvdAdd_32f32fc(const Ipp32f* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int Len) {
  return Binary(pSrc1, pSrc2, pDst, Len, kAddRe);
}
IppStatus ARM_qvdSub_32f32fc_I(const Ipp32f* pSrc, Ipp32fc* pSrcDst, int Len) {
  return RealInPlace(pSrc, pSrcDst, Len, kSubRe);
}
IppStatus ARM_qvdSub_32f32fc(const Ipp32f* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int Len) {
  // Needs no swap, unlike ARM_qvdSub_32fc: kSubRe already takes its real first operand away from
  // the complex one, giving pSrc2 - pSrc1.
  return Binary(pSrc1, pSrc2, pDst, Len, kSubRe);
}
IppStatus ARM_qvdMul_32f32fc_I(const Ipp32f* pSrc, Ipp32fc* pSrcDst, int Len) {
  return RealInPlace(pSrc, pSrcDst, Len, kMulRe);
}
IppStatus ARM_qvdMul_32f32fc(const Ipp32f* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int Len) {
  return Binary(pSrc1, pSrc2, pDst, Len, kMulRe);
}
IppStatus ARM_qvdDiv_32f32fc_I(const Ipp32f* pSrc, Ipp32fc* pSrcDst, int Len) {
  return RealInPlace(pSrc, pSrcDst, Len, kDivRe);
}
IppStatus ARM_qvdDiv_32f32fc(const Ipp32f* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int Len) {
  return Binary(pSrc1, pSrc2, pDst, Len, kDivRe);
}

// The in-place constant forms pass one array as both source and destination, so they share the
// case selection of the out-of-place forms.
IppStatus ARM_qvdAddC_32fc_I(Ipp32fc Val, Ipp32fc* pSrcDst, int Len) { return AddConst(pSrcDst, Val, pSrcDst, Len); }
IppStatus ARM_qvdAddC_32fc(const Ipp32fc* pSrc, Ipp32fc Val, Ipp32fc* pDst, int Len) {
  return AddConst(pSrc, Val, pDst, Len);
}
IppStatus ARM_qvdSubC_32fc_I(Ipp32fc Val, Ipp32fc* pSrcDst, int Len) { return SubConst(pSrcDst, Val, pSrcDst, Len); }
IppStatus ARM_qvdSubC_32fc(const Ipp32fc* pSrc, Ipp32fc Val, Ipp32fc* pDst, int Len) {
  return SubConst(pSrc, Val, pDst, Len);
}
IppStatus ARM_qvdMulC_32fc_I(Ipp32fc Val, Ipp32fc* pSrcDst, int Len) { return MulConst(pSrcDst, Val, pSrcDst, Len); }
IppStatus ARM_qvdMulC_32fc(const Ipp32fc* pSrc, Ipp32fc Val, Ipp32fc* pDst, int Len) {
  return MulConst(pSrc, Val, pDst, Len);
}
IppStatus ARM_qvdDivC_32fc_I(Ipp32fc Val, Ipp32fc* pSrcDst, int Len) { return DivConst(pSrcDst, Val, pSrcDst, Len); }
IppStatus ARM_qvdDivC_32fc(const Ipp32fc* pSrc, Ipp32fc Val, Ipp32fc* pDst, int Len) {
  return DivConst(pSrc, Val, pDst, Len);
}

}  // extern "C"
