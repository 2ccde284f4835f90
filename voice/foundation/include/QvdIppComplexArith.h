// Element-wise arithmetic on complex spectra (Ipp32fc arrays of Len complex
// values), on a complex and a real vector (32f32fc) and on a complex vector
// and a complex constant.
//
// Shared rules (as the real members, QvdIppRealArith.h): null pointers, then
// Len < 1, then the constant tests; out-of-place non-commutative forms give
// pSrc2 op pSrc1, in-place forms pSrcDst op pSrc. ARM_qvdAdd_32fc checks
// nothing and always succeeds (it writes nothing for Len < 1).
//
// Products round each of the four partial products to float before combining:
//   x * y:        re = x.re*y.re - x.im*y.im,  im = x.re*y.im + x.im*y.re
//   x * conj(y):  re = x.re*y.re + x.im*y.im,  im = x.im*y.re - x.re*y.im
// Quotient x / y: d = y.im*y.im + y.re*y.re, then (x * conj(y)) / d; blocks of
// four may use a refined reciprocal of d (within about 2 ulp), the remaining
// elements divide exactly. A zero divisor is not tested.
//
// Every element is computed from its source values before it is stored, in
// one forward pass: the destination may coincide with a complex source or
// start below it in the same buffer.
#pragma once
#include "ipp_types.h"

extern "C" {

// Two complex vectors.
IppStatus ARM_qvdAdd_32fc_I(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int Len);
IppStatus ARM_qvdAdd_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int Len);  // no checks
IppStatus ARM_qvdSub_32fc_I(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int Len);
IppStatus ARM_qvdSub_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int Len);
IppStatus ARM_qvdMul_32fc_I(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int Len);
IppStatus ARM_qvdMul_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int Len);
IppStatus ARM_qvdMulConj_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int Len);  // 1 * conj(2)
IppStatus ARM_qvdDiv_32fc_I(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int Len);
IppStatus ARM_qvdDiv_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int Len);
// The partial products are accumulated one by one in the order of x * y:
// re = (re + x.re*y.re) - x.im*y.im; im = (im + x.re*y.im) + x.im*y.re.
IppStatus ARM_qvdAddProduct_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pSrcDst, int Len);

// A real vector (pSrc, pSrc1) and a complex one. Add and Sub change only the
// real part; Mul and Div apply the real element to both parts.
IppStatus ARM_qvdAdd_32f32fc_I(const Ipp32f* pSrc, Ipp32fc* pSrcDst, int Len);
IppStatus ARM_qvdAdd_32f32fc(const Ipp32f* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int Len);
IppStatus ARM_qvdSub_32f32fc_I(const Ipp32f* pSrc, Ipp32fc* pSrcDst, int Len);
IppStatus ARM_qvdSub_32f32fc(const Ipp32f* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int Len);
IppStatus ARM_qvdMul_32f32fc_I(const Ipp32f* pSrc, Ipp32fc* pSrcDst, int Len);
IppStatus ARM_qvdMul_32f32fc(const Ipp32f* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int Len);
IppStatus ARM_qvdDiv_32f32fc_I(const Ipp32f* pSrc, Ipp32fc* pSrcDst, int Len);
IppStatus ARM_qvdDiv_32f32fc(const Ipp32f* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int Len);

// A complex constant. Add/Sub: both parts of Val 0 do nothing in place and
// copy out of place. Mul: Val.im == 0 makes Val.re a real scale of both parts
// (1: nothing or copy; 0: writes +0 without reading the source). Div: Val.im
// == 0 is a real division (Val.re 0: ippStsDivByZeroErr, nothing written;
// 1: nothing or copy); otherwise the inverse is formed once, exactly, as
// (Val.re / m, -Val.im / m) with m = Val.im*Val.im + Val.re*Val.re, and when
// its imaginary part underflows to 0 the member scales by its real part with
// the multiply shortcuts, else it multiplies by it as a complex product.
IppStatus ARM_qvdAddC_32fc_I(Ipp32fc Val, Ipp32fc* pSrcDst, int Len);
IppStatus ARM_qvdAddC_32fc(const Ipp32fc* pSrc, Ipp32fc Val, Ipp32fc* pDst, int Len);
IppStatus ARM_qvdSubC_32fc_I(Ipp32fc Val, Ipp32fc* pSrcDst, int Len);
IppStatus ARM_qvdSubC_32fc(const Ipp32fc* pSrc, Ipp32fc Val, Ipp32fc* pDst, int Len);
IppStatus ARM_qvdMulC_32fc_I(Ipp32fc Val, Ipp32fc* pSrcDst, int Len);
IppStatus ARM_qvdMulC_32fc(const Ipp32fc* pSrc, Ipp32fc Val, Ipp32fc* pDst, int Len);
IppStatus ARM_qvdDivC_32fc_I(Ipp32fc Val, Ipp32fc* pSrcDst, int Len);
IppStatus ARM_qvdDivC_32fc(const Ipp32fc* pSrc, Ipp32fc Val, Ipp32fc* pDst, int Len);

}  // extern "C"
