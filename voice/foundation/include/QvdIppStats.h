// Vector statistics, dot products and convolution: reductions of one array to
// a value, element-wise maxima and minima, polar forms of complex arrays, dot
// products (plain and over a ring buffer) and linear convolution.
//
// Checks in order: null pointers, then Len < 1 (ippStsSizeErr), then the work;
// a failed check writes nothing (the circular dot products excepted: they clear
// *pDp first). Maxima and minima follow IEEE maxNum/minNum, so a NaN element
// never wins against a number.
//
// Order of additions, which fixes the rounding of every sum: four lanes, lane k
// taking element 4j + k of block j, combined as (lane 0 + lane 2) + (lane 1 +
// lane 3), then the last Len % 4 elements one by one. Sum and Mean start the
// lanes with the first block; SqrSum and the dot products start them at 0 and
// add each rounded product in turn.
#pragma once
#include "ipp_types.h"

extern "C" {

// Hint is accepted and not read.
IppStatus ARM_qvdSum_32f(const Ipp32f* pSrc, int Len, Ipp32f* pSum, IppHintAlgorithm Hint);
// The sum above divided by (float)Len.
IppStatus ARM_qvdMean_32f(const Ipp32f* pSrc, int Len, Ipp32f* pMean, IppHintAlgorithm Hint);
IppStatus ARM_qvdSqrSum_32f(const Ipp32f* pSrc, int Len, Ipp32f* pSqrSum);

IppStatus ARM_qvdSqr_32f_I(Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdSqr_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len);

IppStatus ARM_qvdMax_32f(const Ipp32f* pSrc, int Len, Ipp32f* pMax);
IppStatus ARM_qvdMin_32f(const Ipp32f* pSrc, int Len, Ipp32f* pMin);

// Largest (smallest) value and an index of it. Ties follow a fixed four-lane
// order that callers rely on: with Len >= 4 each lane keeps its first best
// index, lane 2 beats lane 0 and lane 3 beats lane 1 unless strictly worse, the
// (0,2) winner beats the (1,3) winner unless strictly worse, then the tail
// replaces only when strictly better. Four or more equal values give index 2.
// A NaN element never takes the index while a number is available, so the
// index always names the returned value. A null pIndx is no error: only the
// value is written.
IppStatus ARM_qvdMaxIndx_32f(const Ipp32f* pSrc, int Len, Ipp32f* pMax, int* pIndx);
IppStatus ARM_qvdMinIndx_32f(const Ipp32f* pSrc, int Len, Ipp32f* pMin, int* pIndx);

// pSrcDst[n] = maxNum(pSrc[n], pSrcDst[n]) and the minNum form.
IppStatus ARM_qvdMaxEvery_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdMinEvery_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdMaxEvery_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int Len);
IppStatus ARM_qvdMinEvery_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int Len);

// Magnitude sqrt(re*re + im*im) and phase atan2(im, re). Whole blocks of four
// take their phase from the fast vector arctangent, the last Len % 4 from the
// C library, so the two may differ in the last bits.
IppStatus ARM_qvdCartToPolar_32fc(const Ipp32fc* pSrc, Ipp32f* pDstMagn, Ipp32f* pDstPhase, int Len);
// re = magn * cos(phase), im = magn * sin(phase); blocks of four use the fast
// vector sine and cosine, the tail the C library.
IppStatus ARM_qvdPolarToCart_32fc(const Ipp32f* pSrcMagn, const Ipp32f* pSrcPhase, Ipp32fc* pDst, int Len);

IppStatus ARM_qvdDotProd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, int Len, Ipp32f* pDp);
// sum of pSrc1[n] * pSrc2[n], no conjugation.
IppStatus ARM_qvdDotProd_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, int Len, Ipp32fc* pDp);
// sum of pSrc1[n] * conj(pSrc2[n]).
IppStatus ARM_qvdDotProdConj_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, int Len, Ipp32fc* pDp);

// Dot product of pSrcL[0 .. Len) with Len ring values starting at pSrcC; the
// ring runs from pSrcCBegin to pSrcCEnd inclusive and the stretch wraps once to
// its start. *pDp is cleared right after the null checks, so it reads 0 after
// an ippStsSizeErr (Len, or either part of the stretch, negative). Len 0 is a
// success with *pDp = 0. The C form conjugates the ring values.
IppStatus ARM_qvdCircularDotProd_32fc(const Ipp32fc* pSrcL, const Ipp32fc* pSrcC, Ipp32fc* pDp,
                                      const Ipp32fc* pSrcCBegin, const Ipp32fc* pSrcCEnd, int Len);
IppStatus ARM_qvdCircularDotProdC_32fc(const Ipp32fc* pSrcL, const Ipp32fc* pSrcC, Ipp32fc* pDp,
                                       const Ipp32fc* pSrcCBegin, const Ipp32fc* pSrcCEnd, int Len);

// Linear convolution into LenSrc1 + LenSrc2 - 1 values of pDst (both lengths
// at least 1). The shorter source (pSrc2 on equal lengths) gives the
// coefficients; pDst[k] takes its products in increasing coefficient index,
// each rounded before it is added. AddConv adds into what pDst holds. pDst must
// not overlap a source.
IppStatus ARM_qvdConv_32f(const Ipp32f* pSrc1, int LenSrc1, const Ipp32f* pSrc2, int LenSrc2, Ipp32f* pDst);
IppStatus ARM_qvdAddConv_32f(const Ipp32f* pSrc1, int LenSrc1, const Ipp32f* pSrc2, int LenSrc2, Ipp32f* pDst);
}
