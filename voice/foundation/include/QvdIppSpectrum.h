// Complex parts, conjugates and spectra. Len counts complex values of Ipp32fc
// arrays and real values of Ipp32f arrays. Checks in order: null pointers, then
// Len < 1; a failed check writes nothing.
#pragma once
#include "ipp_types.h"

extern "C" {
// pDst[n] = (pSrcRe[n], pSrcIm[n]); a null part source makes that part 0.
// Checks pDst, then Len, then gives ippStsNullPtrErr when both sources are null.
IppStatus ARM_qvdRealToCplx_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32fc* pDst, int Len);
IppStatus ARM_qvdCplxToReal_32fc(const Ipp32fc* pSrc, Ipp32f* pDstRe, Ipp32f* pDstIm, int Len);
IppStatus ARM_qvdReal_32fc(const Ipp32fc* pSrc, Ipp32f* pDstRe, int Len);
IppStatus ARM_qvdImag_32fc(const Ipp32fc* pSrc, Ipp32f* pDstIm, int Len);

// Conjugation flips the sign bit of the imaginary part (0 becomes -0, a NaN
// keeps its payload).
IppStatus ARM_qvdConj_32fc_I(Ipp32fc* pSrcDst, int Len);
IppStatus ARM_qvdConj_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int Len);
// pDst[Len-1-n] = conj(pSrc[n]); separate buffers.
IppStatus ARM_qvdConjFlip_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int Len);
// The full conjugate-symmetric spectrum of LenDst bins from the Pack layout of
// a real transform of length LenDst (R0, R1, I1, R2, I2, ...). The source may
// overlap the destination, e.g. start one float after it.
IppStatus ARM_qvdConjPack_32fc(const Ipp32f* pSrc, Ipp32fc* pDst, int LenDst);

// re^2 + im^2, each square rounded before the addition.
IppStatus ARM_qvdPowerSpectr_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int Len);
IppStatus ARM_qvdPowerSpectr_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDst, int Len);
// The correctly rounded square root of the power, through the library's
// square-root kernels.
IppStatus ARM_qvdMagnitude_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int Len);
// atan2(im, re) in radians, -pi to pi, from the math library.
IppStatus ARM_qvdPhase_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int Len);
}
