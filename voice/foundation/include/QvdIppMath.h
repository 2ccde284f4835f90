// Element-wise mathematical functions. Whole blocks of four elements go
// through the four-lane fast forms of myMath.h (Sqrt through the exact
// square-root kernels); the last Len mod 4 elements use the C library
// (Pow2 and Pow10: the scalar fast forms), so one input value may differ in
// its last bits between a block position and a tail position.
//
// Checks in order: null pointer -> ippStsNullPtrErr, Len < 1 -> ippStsSizeErr;
// a failed check writes nothing. Destinations may equal a source.
#pragma once
#include "ipp_types.h"

extern "C" {

IppStatus ARM_qvdSqrt_32f_I(Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdSqrt_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len);
IppStatus ARM_qvdSin_32f_I(Ipp32f* pSrcDst, int Len);  // radians
IppStatus ARM_qvdSin_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len);
IppStatus ARM_qvdCos_32f_I(Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdCos_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len);
IppStatus ARM_qvdTan_32f_I(Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdTan_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len);
IppStatus ARM_qvdAtan_32f_I(Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdAtan_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len);
// Full-circle arctangent of pSrcY[n] / pSrcX[n].
IppStatus ARM_qvdAtan2_32f(const Ipp32f* pSrcY, const Ipp32f* pSrcX, Ipp32f* pDst, int Len);
IppStatus ARM_qvdPow2_32f_I(Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdPow2_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len);
IppStatus ARM_qvdExp_32f_I(Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdExp_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len);
IppStatus ARM_qvdPow10_32f_I(Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdPow10_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len);
IppStatus ARM_qvdLog2_32f_I(Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdLog2_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len);
IppStatus ARM_qvdLn_32f_I(Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdLn_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len);
IppStatus ARM_qvdLog10_32f_I(Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdLog10_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len);
// pSrcA[n] to the power pSrcB[n], every element as expf(pSrcB[n] * logf(pSrcA[n])).
IppStatus ARM_qvdPow_32f(const Ipp32f* pSrcA, const Ipp32f* pSrcB, Ipp32f* pDst, int Len);

}  // extern "C"
