// Element-wise arithmetic on real vectors (float, and a few 16-bit and 32-bit
// integer members).
//
// Shared rules:
// - Checks in order: every pointer for null (ippStsNullPtrErr), then Len < 1
//   (ippStsSizeErr), then a zero divisor constant (ippStsDivByZeroErr); a
//   failed check writes nothing.
// - Non-commutative out-of-place forms take the second operand first:
//   Sub(pSrc1, pSrc2, pDst) gives pSrc2 - pSrc1, Div gives pSrc2 / pSrc1.
//   The in-place forms give pSrcDst - pSrc and pSrcDst / pSrc.
// - Constant shortcuts (float equality, so -0.0 counts as 0): adding or
//   subtracting 0 and multiplying or dividing by 1 do nothing in place and
//   copy out of place; multiplying by 0 writes +0.0 without reading the source.
// - Every product is rounded to float before it is added (no fused
//   multiply-add); each member's order of operations is given below.
// - Division: blocks of four may use a refined reciprocal (within about 2 ulp
//   of the quotient); the remaining elements are divided exactly.
// - One forward pass that reads each element's operands before writing it: the
//   destination may coincide with a source or start below it in the same
//   buffer (same element type only).
#pragma once
#include "ipp_types.h"

extern "C" {

// Two float vectors.
IppStatus ARM_qvdAdd_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdAdd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int Len);
IppStatus ARM_qvdSub_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdSub_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int Len);
IppStatus ARM_qvdMul_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdMul_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int Len);
IppStatus ARM_qvdDiv_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdDiv_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int Len);
IppStatus ARM_qvdAbs_32f_I(Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdAbs_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len);

// A float vector and a constant.
IppStatus ARM_qvdAddC_32f_I(Ipp32f Val, Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdAddC_32f(const Ipp32f* pSrc, Ipp32f Val, Ipp32f* pDst, int Len);
IppStatus ARM_qvdSubC_32f_I(Ipp32f Val, Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdSubC_32f(const Ipp32f* pSrc, Ipp32f Val, Ipp32f* pDst, int Len);
IppStatus ARM_qvdSubCRev_32f_I(Ipp32f Val, Ipp32f* pSrcDst, int Len);               // Val - x, no shortcut
IppStatus ARM_qvdSubCRev_32f(const Ipp32f* pSrc, Ipp32f Val, Ipp32f* pDst, int Len);  // Val - x, no shortcut
IppStatus ARM_qvdMulC_32f_I(Ipp32f Val, Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdMulC_32f(const Ipp32f* pSrc, Ipp32f Val, Ipp32f* pDst, int Len);
IppStatus ARM_qvdDivC_32f_I(Ipp32f Val, Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdDivC_32f(const Ipp32f* pSrc, Ipp32f Val, Ipp32f* pDst, int Len);
// Val / x; zero elements are not tested (they give infinities or NaN).
IppStatus ARM_qvdDivCRev_32f_I(Ipp32f Val, Ipp32f* pSrcDst, int Len);

// scale1 * pSrc1 + scale2 * pSrc2, tested in this order (each form rounds
// differently): scale1 == scale2 gives (pSrc1 + pSrc2) * scale1; scale1 ==
// -scale2 gives (pSrc1 - pSrc2) * scale1 (a scale of 1 skips the multiply, 0
// writes +0); scale1 + scale2 == 1 with pDst == pSrc1 gives pSrc1 + scale2 *
// (pSrc2 - pSrc1), with pDst == pSrc2 gives pSrc2 + scale1 * (pSrc1 - pSrc2);
// otherwise the two rounded products are added.
IppStatus ARM_qvdLComb21_32f(const Ipp32f* pSrc1, Ipp32f scale1, const Ipp32f* pSrc2, Ipp32f scale2, Ipp32f* pDst,
                             int Len);
// pDst1 = scale11 * pSrc1 + scale21 * pSrc2; pDst2 = scale12 * pSrc1 + scale22 * pSrc2.
IppStatus ARM_qvdLComb22_32f(const Ipp32f* pSrc1, Ipp32f scale11, Ipp32f scale12, const Ipp32f* pSrc2, Ipp32f scale21,
                             Ipp32f scale22, Ipp32f* pDst1, Ipp32f* pDst2, int Len);
// First-order smoother: pOldBuf += Ratio * (pNewBuf - pOldBuf); Ratio is the
// weight of the new value and is not range-checked.
IppStatus ARM_qvdSmooth_32f(Ipp32f* pOldBuf, const Ipp32f* pNewBuf, Ipp32f Ratio, int Len);
// pSrcDst += scale * pSrc; scale 0 leaves pSrcDst as it is (even over NaN).
IppStatus ARM_qvdAddProductC_32f(const Ipp32f* pSrc, Ipp32f scale, Ipp32f* pSrcDst, int Len);
// pDst = pSrc2 + scale * pSrc1; scale 0 copies pSrc2.
IppStatus ARM_qvdAddProductCTo_32f(const Ipp32f* pSrc1, Ipp32f scale, const Ipp32f* pSrc2, Ipp32f* pDst, int Len);
IppStatus ARM_qvdAddProduct_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pSrcDst, int Len);  // += 1 * 2
IppStatus ARM_qvdSubProduct_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pSrcDst, int Len);  // -= 1 * 2
// pDst = pSrc3 * pSrc4 + pSrc1 * pSrc2, and the same with minus.
IppStatus ARM_qvdMulAdd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, const Ipp32f* pSrc3, const Ipp32f* pSrc4,
                            Ipp32f* pDst, int Len);
IppStatus ARM_qvdMulSub_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, const Ipp32f* pSrc3, const Ipp32f* pSrc4,
                            Ipp32f* pDst, int Len);

// Integers. 16-bit sums and differences saturate to -32768..32767.
IppStatus ARM_qvdAdd_16s_I(const Ipp16s* pSrc, Ipp16s* pSrcDst, int Len);
IppStatus ARM_qvdAdd_16s(const Ipp16s* pSrc1, const Ipp16s* pSrc2, Ipp16s* pDst, int Len);
IppStatus ARM_qvdSub_16s_I(const Ipp16s* pSrc, Ipp16s* pSrcDst, int Len);
IppStatus ARM_qvdSub_16s(const Ipp16s* pSrc1, const Ipp16s* pSrc2, Ipp16s* pDst, int Len);
// 16-bit values added into 32-bit ones; every sum saturates to the 32-bit range.
IppStatus ARM_qvdAdd_16s32s_I(const Ipp16s* pSrc, Ipp32s* pSrcDst, int Len);
// 32-bit sums and differences wrap around (two's complement).
IppStatus ARM_qvdAdd_32s_I(const Ipp32s* pSrc, Ipp32s* pSrcDst, int Len);
IppStatus ARM_qvdSubC_32s(const Ipp32s* pSrc, Ipp32s Val, Ipp32s* pDst, int Len);     // x - Val; Val 0 copies
IppStatus ARM_qvdSubCRev_32s(const Ipp32s* pSrc, Ipp32s Val, Ipp32s* pDst, int Len);  // Val - x

}  // extern "C"
