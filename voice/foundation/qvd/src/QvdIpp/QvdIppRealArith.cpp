/*
 * Performs element-wise arithmetic on float, 16-bit and 32-bit integer arrays: sums, products,
 * constants, linear combinations and accumulation. Most exports pass a generic lambda to the
 * shared qvd::arith helpers, which run it over the arrays; two functions contain their own lane
 * loops. Constant operands are first sorted into cases so that trivial values skip the arithmetic.
 * Out-of-place subtraction and division compute pSrc2 - pSrc1 and pSrc2 / pSrc1. The 16-bit
 * operations use the Sat helpers and those purely on 32-bit integers the Wrap helpers.
 */
#include "QvdIppRealArith.h"

#include "QvdIppRealArithKernels.h"

using namespace qvd::arith;

namespace {

// The operations, written once for scalars and lane vectors.
const auto kAdd = [](auto x, auto y) { return x + y; };
const auto kSub = [](auto x, auto y) { return x - y; };
const auto kMul = [](auto x, auto y) { return x * y; };
// Blocks divide exactly too: within the refined-reciprocal tolerance, and the
// same bits as the tail.
const auto kDiv = [](auto x, auto y) { return x / y; };
const auto kAbs = [](auto x) { return Abs(x); };
// Plain + on two 16-bit values yields an int in C++, so the result has to be brought back to 16
// bits by the helper.
const auto kSatAdd = [](auto x, auto y) { return SatAdd(x, y); };
const auto kSatSub = [](auto x, auto y) { return SatSub(x, y); };

template <class Op>
IppStatus Unary(const Ipp32f* s, Ipp32f* d, int len, Op op) {
  // The source and destination may be the same array, as ARM_qvdAbs_32f_I relies on.
  if (IppStatus st = CheckArgs(len, s, d)) return st;
  ForEach(d, len, op, s);
  return ippStsNoErr;
}

// The (pSrc1 +/- pSrc2) * scale forms of LComb21: a scale of 1 leaves the
// sum, 0 writes +0.
template <class Op>
void CombineThenScale(const Ipp32f* a, const Ipp32f* b, Ipp32f scale, Ipp32f* d, int len, Op op) {
  // Both +0 and -0 match. The sources are not read, so a NaN or infinity in them does not reach
  // the output, as it would through a multiplication by 0.
  if (scale == 0.0f) {
    ZeroFill(d, len);
  } else if (scale == 1.0f) {
    ForEach(d, len, op, a, b);
  } else {
    // Scaling after the combination takes one multiplication per element where scaling each
    // operand would take two.
    ForEach(d, len, [op, scale](auto x, auto y) { return op(x, y) * scale; }, a, b);
  }
}

}  // namespace

extern "C" {

IppStatus ARM_qvdAdd_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int Len) {
  return BinaryInPlace(pSrc, pSrcDst, Len, kAdd);
}
IppStatus ARM_qvdAdd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int Len) {
  return Binary(pSrc1, pSrc2, pDst, Len, kAdd);
}
IppStatus ARM_qvdSub_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int Len) {
  return BinaryInPlace(pSrc, pSrcDst, Len, kSub);
}
IppStatus ARM_qvdSub_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int Len) {
  // Swapped because kSub subtracts its second operand: pSrc1 is what gets subtracted.
  return Binary(pSrc2, pSrc1, pDst, Len, kSub);
}
IppStatus ARM_qvdMul_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int Len) {
  return BinaryInPlace(pSrc, pSrcDst, Len, kMul);
}
IppStatus ARM_qvdMul_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int Len) {
  return Binary(pSrc1, pSrc2, pDst, Len, kMul);
}
IppStatus ARM_qvdDiv_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int Len) {
  return BinaryInPlace(pSrc, pSrcDst, Len, kDiv);
}
IppStatus ARM_qvdDiv_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int Len) {
  // Swapped so that pSrc1 becomes the divisor.
  return Binary(pSrc2, pSrc1, pDst, Len, kDiv);
}
IppStatus ARM_qvdAbs_32f_I(Ipp32f* pSrcDst, int Len) { return Unary(pSrcDst, pSrcDst, Len, kAbs); }
IppStatus ARM_qvdAbs_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len) { return Unary(pSrc, pDst, Len, kAbs); }

IppStatus ARM_qvdAddC_32f_I(Ipp32f Val, Ipp32f* pSrcDst, int Len) {
  return WithConst(pSrcDst, pSrcDst, Len, AddCase(Val), [Val](auto x) { return x + Val; });
}
IppStatus ARM_qvdAddC_32f(const Ipp32f* pSrc, Ipp32f Val, Ipp32f* pDst, int Len) {
  return WithConst(pSrc, pDst, Len, AddCase(Val), [Val](auto x) { return x + Val; });
}
IppStatus ARM_qvdSubC_32f_I(Ipp32f Val, Ipp32f* pSrcDst, int Len) {
  // Subtraction shares AddCase with addition, since 0 is the neutral constant of both.
  return WithConst(pSrcDst, pSrcDst, Len, AddCase(Val), [Val](auto x) { return x - Val; });
}
IppStatus ARM_qvdSubC_32f(const Ipp32f* pSrc, Ipp32f Val, Ipp32f* pDst, int Len) {
  return WithConst(pSrc, pDst, Len, AddCase(Val), [Val](auto x) { return x - Val; });
}
IppStatus ARM_qvdSubCRev_32f_I(Ipp32f Val, Ipp32f* pSrcDst, int Len) {
  // No constant is neutral here: even Val = 0 has to negate each element, so the work is always
  // requested.
  return WithConst(pSrcDst, pSrcDst, Len, ConstCase::kWork, [Val](auto x) { return Val - x; });
}
IppStatus ARM_qvdSubCRev_32f(const Ipp32f* pSrc, Ipp32f Val, Ipp32f* pDst, int Len) {
  return WithConst(pSrc, pDst, Len, ConstCase::kWork, [Val](auto x) { return Val - x; });
}
IppStatus ARM_qvdMulC_32f_I(Ipp32f Val, Ipp32f* pSrcDst, int Len) {
  return WithConst(pSrcDst, pSrcDst, Len, MulCase(Val), [Val](auto x) { return x * Val; });
}
IppStatus ARM_qvdMulC_32f(const Ipp32f* pSrc, Ipp32f Val, Ipp32f* pDst, int Len) {
  return WithConst(pSrc, pDst, Len, MulCase(Val), [Val](auto x) { return x * Val; });
}
IppStatus ARM_qvdDivC_32f_I(Ipp32f Val, Ipp32f* pSrcDst, int Len) {
  // Divides by Val instead of multiplying by 1 / Val, because an inverse such as 1/3 is itself
  // rounded and would add an error.
  return WithConst(pSrcDst, pSrcDst, Len, DivCase(Val), [Val](auto x) { return x / Val; });
}
IppStatus ARM_qvdDivC_32f(const Ipp32f* pSrc, Ipp32f Val, Ipp32f* pDst, int Len) {
  return WithConst(pSrc, pDst, Len, DivCase(Val), [Val](auto x) { return x / Val; });
}
IppStatus ARM_qvdDivCRev_32f_I(Ipp32f Val, Ipp32f* pSrcDst, int Len) {
  // A zero element gives infinity or NaN by the float rules; it is not reported in the status.
  return WithConst(pSrcDst, pSrcDst, Len, ConstCase::kWork, [Val](auto x) { return Val / x; });
}

// Computes scale1 * pSrc1 + scale2 * pSrc2 in the cheapest matching form. The order of the tests
// matters: scales of 0.5 and 0.5 also sum to 1, but are caught earlier as equal scales. The forms
// round differently, so the last bits can depend on the scales and on which array is the
// destination.
IppStatus ARM_qvdLComb21_32f(const Ipp32f* pSrc1, Ipp32f scale1, const Ipp32f* pSrc2, Ipp32f scale2, Ipp32f* pDst,
                             int Len) {
  if (IppStatus st = CheckArgs(Len, pSrc1, pSrc2, pDst)) return st;
  const float sum = scale1 + scale2;
  if (scale1 == scale2) {
    CombineThenScale(pSrc1, pSrc2, scale1, pDst, Len, kAdd);
  } else if (scale1 == -scale2) {
    // Opposite scales factor out: 0.5 * 6 - 0.5 * 2 becomes (6 - 2) * 0.5 = 2.
    CombineThenScale(pSrc1, pSrc2, scale1, pDst, Len, kSub);
  } else if (sum == 1.0f && pDst == pSrc1) {
    // With scales 0.75 and 0.25, a = 4 and b = 8, this gives 4 + 0.25 * 4 = 5, the same as 3 + 2.
    // Equal finite inputs leave a exactly as it was.
    ForEach(pDst, Len, [scale2](auto a, auto b) { return a + scale2 * (b - a); }, pSrc1, pSrc2);
  } else if (sum == 1.0f && pDst == pSrc2) {
    // The mirrored form, correcting b, which is the element being replaced.
    ForEach(pDst, Len, [scale1](auto a, auto b) { return b + scale1 * (a - b); }, pSrc1, pSrc2);
  } else {
    ForEach(pDst, Len, [scale1, scale2](auto a, auto b) { return scale1 * a + scale2 * b; }, pSrc1, pSrc2);
  }
  return ippStsNoErr;
}

// The first digit of a scale names the source and the second the output: pDst1 receives scale11 *
// pSrc1 + scale21 * pSrc2, and pDst2 uses scale12 and scale22.
IppStatus ARM_qvdLComb22_32f(const Ipp32f* pSrc1, Ipp32f scale11, Ipp32f scale12, const Ipp32f* pSrc2, Ipp32f scale21,
                             Ipp32f scale22, Ipp32f* pDst1, Ipp32f* pDst2, int Len) {
  if (IppStatus st = CheckArgs(Len, pSrc1, pSrc2, pDst1, pDst2)) return st;
  // Both outputs of an element come from operands read before either store,
  // so a destination may be one of the sources.
  int n = 0;
#if QVD_ARITH_FLOAT_LANES
  // Takes whole groups of four. With Len = 10 it runs at n = 0 and 4, and the scalar loop does
  // elements 8 and 9; without lanes the scalar loop does everything.
  for (; n + 4 <= Len; n += 4) {
    F4 a = Block(pSrc1, n), b = Block(pSrc2, n);
    F4 r1 = scale11 * a + scale21 * b, r2 = scale12 * a + scale22 * b;
    PutBlock(pDst1, n, r1);
    PutBlock(pDst2, n, r2);
  }
#endif
  for (; n < Len; ++n) {
    float a = pSrc1[n], b = pSrc2[n];
    float r1 = scale11 * a + scale21 * b, r2 = scale12 * a + scale22 * b;
    pDst1[n] = r1;
    pDst2[n] = r2;
  }
  return ippStsNoErr;
}

IppStatus ARM_qvdSmooth_32f(Ipp32f* pOldBuf, const Ipp32f* pNewBuf, Ipp32f Ratio, int Len) {
  if (IppStatus st = CheckArgs(Len, pOldBuf, pNewBuf)) return st;
  // Moves the old value part of the way to the new one: o = 10, x = 20 and Ratio = 0.25 give 12.5.
  // Ratio = 0 keeps finite data unchanged, and the range of Ratio is not checked.
  ForEach(pOldBuf, Len, [Ratio](auto o, auto x) { return o + Ratio * (x - o); }, static_cast<const Ipp32f*>(pOldBuf),
          pNewBuf);
  return ippStsNoErr;
}

IppStatus ARM_qvdAddProductC_32f(const Ipp32f* pSrc, Ipp32f scale, Ipp32f* pSrcDst, int Len) {
  if (IppStatus st = CheckArgs(Len, pSrc, pSrcDst)) return st;
  const Ipp32f* d = pSrcDst;
  // Placed after the argument check, so bad pointers or lengths are still reported. A NaN or
  // infinity in pSrc has no effect with this scale.
  if (scale == 0.0f) return ippStsNoErr;
  if (scale == 1.0f) {
    ForEach(pSrcDst, Len, kAdd, d, pSrc);
  } else if (scale == -1.0f) {
    // The accumulator comes first because kSub subtracts its second operand.
    ForEach(pSrcDst, Len, kSub, d, pSrc);
  } else {
    ForEach(pSrcDst, Len, [scale](auto y, auto x) { return y + scale * x; }, d, pSrc);
  }
  return ippStsNoErr;
}

// Computes pDst = pSrc2 + scale * pSrc1; the scale belongs to the first source.
IppStatus ARM_qvdAddProductCTo_32f(const Ipp32f* pSrc1, Ipp32f scale, const Ipp32f* pSrc2, Ipp32f* pDst, int Len) {
  if (IppStatus st = CheckArgs(Len, pSrc1, pSrc2, pDst)) return st;
  if (scale == 0.0f) {
    // pSrc1 contributes nothing at scale 0, so the output is pSrc2 alone.
    CopyOver(pSrc2, pDst, Len);
  } else if (scale == 1.0f) {
    ForEach(pDst, Len, kAdd, pSrc1, pSrc2);
  } else if (scale == -1.0f) {
    // The scale of -1 applies to pSrc1, so the sources are given in reverse to form pSrc2 - pSrc1.
    ForEach(pDst, Len, kSub, pSrc2, pSrc1);
  } else {
    ForEach(pDst, Len, [scale](auto x, auto y) { return y + scale * x; }, pSrc1, pSrc2);
  }
  return ippStsNoErr;
}

IppStatus ARM_qvdAddProduct_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pSrcDst, int Len) {
  if (IppStatus st = CheckArgs(Len, pSrc1, pSrc2, pSrcDst)) return st;
  ForEach(pSrcDst, Len, [](auto y, auto a, auto b) { return y + a * b; }, static_cast<const Ipp32f*>(pSrcDst), pSrc1,
          pSrc2);
  return ippStsNoErr;
}

IppStatus ARM_qvdSubProduct_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pSrcDst, int Len) {
  if (IppStatus st = CheckArgs(Len, pSrc1, pSrc2, pSrcDst)) return st;
  // The product is taken away from the accumulator: y = 10, a = 2 and b = 3 leave 4.
  ForEach(pSrcDst, Len, [](auto y, auto a, auto b) { return y - a * b; }, static_cast<const Ipp32f*>(pSrcDst), pSrc1,
          pSrc2);
  return ippStsNoErr;
}

IppStatus ARM_qvdMulAdd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, const Ipp32f* pSrc3, const Ipp32f* pSrc4,
                            Ipp32f* pDst, int Len) {
  if (IppStatus st = CheckArgs(Len, pSrc1, pSrc2, pSrc3, pSrc4, pDst)) return st;
  ForEach(pDst, Len, [](auto a, auto b, auto c, auto e) { return c * e + a * b; }, pSrc1, pSrc2, pSrc3, pSrc4);
  return ippStsNoErr;
}

IppStatus ARM_qvdMulSub_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, const Ipp32f* pSrc3, const Ipp32f* pSrc4,
                            Ipp32f* pDst, int Len) {
  if (IppStatus st = CheckArgs(Len, pSrc1, pSrc2, pSrc3, pSrc4, pDst)) return st;
  // The first pair is subtracted from the second: sources 2, 3, 4 and 5 give 4 * 5 - 2 * 3 = 14.
  ForEach(pDst, Len, [](auto a, auto b, auto c, auto e) { return c * e - a * b; }, pSrc1, pSrc2, pSrc3, pSrc4);
  return ippStsNoErr;
}

IppStatus ARM_qvdAdd_16s_I(const Ipp16s* pSrc, Ipp16s* pSrcDst, int Len) {
  return BinaryInPlace(pSrc, pSrcDst, Len, kSatAdd);
}
IppStatus ARM_qvdAdd_16s(const Ipp16s* pSrc1, const Ipp16s* pSrc2, Ipp16s* pDst, int Len) {
  return Binary(pSrc1, pSrc2, pDst, Len, kSatAdd);
}
IppStatus ARM_qvdSub_16s_I(const Ipp16s* pSrc, Ipp16s* pSrcDst, int Len) {
  return BinaryInPlace(pSrc, pSrcDst, Len, kSatSub);
}
IppStatus ARM_qvdSub_16s(const Ipp16s* pSrc1, const Ipp16s* pSrc2, Ipp16s* pDst, int Len) {
  // Swapped as in the float version, giving pSrc2 - pSrc1.
  return Binary(pSrc2, pSrc1, pDst, Len, kSatSub);
}

IppStatus ARM_qvdAdd_16s32s_I(const Ipp16s* pSrc, Ipp32s* pSrcDst, int Len) {
  if (IppStatus st = CheckArgs(Len, pSrc, pSrcDst)) return st;
  int n = 0;
#if QVD_ARITH_INT_LANES
  for (; n + 8 <= Len; n += 8) {
    I32x4 lo, hi;
    // Eight 16-bit inputs become two groups of four 32-bit values, which is why each pass updates
    // pSrcDst at n and at n + 4.
    Widen(Block(pSrc, n), &lo, &hi);
    PutBlock(pSrcDst, n, SatAdd32(Block(pSrcDst, n), lo));
    PutBlock(pSrcDst, n + 4, SatAdd32(Block(pSrcDst, n + 4), hi));
  }
#endif
  // Finishes the last Len % 8 elements, or the whole array when the lane loop is not built.
  for (; n < Len; ++n) pSrcDst[n] = SatAdd32(pSrcDst[n], pSrc[n]);
  return ippStsNoErr;
}

IppStatus ARM_qvdAdd_32s_I(const Ipp32s* pSrc, Ipp32s* pSrcDst, int Len) {
  // Goes through WrapAdd because overflow of a plain signed addition is undefined behaviour in
  // C++.
  return BinaryInPlace(pSrc, pSrcDst, Len, [](auto x, auto y) { return WrapAdd(x, y); });
}
IppStatus ARM_qvdSubC_32s(const Ipp32s* pSrc, Ipp32s Val, Ipp32s* pDst, int Len) {
  // Subtracting 0 leaves an integer exactly as it is, so no arithmetic is needed in that case.
  return WithConst(pSrc, pDst, Len, Val == 0 ? ConstCase::kIdentity : ConstCase::kWork,
                   [Val](auto x) { return WrapSub(x, Val); });
}
IppStatus ARM_qvdSubCRev_32s(const Ipp32s* pSrc, Ipp32s Val, Ipp32s* pDst, int Len) {
  // Val = 0 negates the elements here, so it gets no shortcut.
  return WithConst(pSrc, pDst, Len, ConstCase::kWork, [Val](auto x) { return WrapSub(Val, x); });
}

}  // extern "C"
