// Vector allocation, fill, copy and move. Checks in order: null pointers,
// then Len < 1, then the member's own condition; a failed check writes nothing.
#pragma once
#include "ipp_types.h"

// Zeroed blocks from the library heap; no checks, no status.
Ipp32f* ARM_WqvdMalloc_32f(int Len);  // C++ linkage: the symbol carries its argument types

extern "C" {
Ipp8u* ARM_qvdMalloc_8u(int Len);
Ipp16s* ARM_qvdMalloc_16s(int Len);
void ARM_qvdFree(void* ptr);

IppStatus ARM_qvdSet_16s(Ipp16s Val, Ipp16s* pDst, int Len);
IppStatus ARM_qvdSet_32s(Ipp32s Val, Ipp32s* pDst, int Len);
IppStatus ARM_qvdSet_32f(Ipp32f Val, Ipp32f* pDst, int Len);
IppStatus ARM_qvdSet_32fc(Ipp32fc Val, Ipp32fc* pDst, int Len);

IppStatus ARM_qvdZero_8u(Ipp8u* pDst, int Len);
IppStatus ARM_qvdZero_16s(Ipp16s* pDst, int Len);
IppStatus ARM_qvdZero_32f(Ipp32f* pDst, int Len);
IppStatus ARM_qvdZero_32fc(Ipp32fc* pDst, int Len);

// Separate buffers; pSrc == pDst does nothing.
IppStatus ARM_qvdCopy_8u(const Ipp8u* pSrc, Ipp8u* pDst, int Len);
IppStatus ARM_qvdCopy_16s(const Ipp16s* pSrc, Ipp16s* pDst, int Len);
IppStatus ARM_qvdCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len);
IppStatus ARM_qvdCopy_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int Len);

// Any overlap.
IppStatus ARM_qvdMove_8u(const Ipp8u* pSrc, Ipp8u* pDst, int Len);
IppStatus ARM_qvdMove_16s(const Ipp16s* pSrc, Ipp16s* pDst, int Len);
IppStatus ARM_qvdMove_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len);
IppStatus ARM_qvdMove_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int Len);
// Move, then every source element the destination does not cover becomes 0.
IppStatus ARM_qvdMoveZero_32f(Ipp32f* pSrc, Ipp32f* pDst, int Len);

IppStatus ARM_qvdFlip_32f_I(Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdFlip_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len);  // no overlap

// Equal pointers do nothing; any other overlap gives ippStsBadArgErr.
IppStatus ARM_qvdSwap_8u(Ipp8u* pSrcDst0, Ipp8u* pSrcDst1, int Len);
IppStatus ARM_qvdSwap_32f(Ipp32f* pSrcDst0, Ipp32f* pSrcDst1, int Len);

// pDst takes the old pMid, then pMid takes pSrc; pMid equal to pSrc or pDst
// gives ippStsBadArgErr.
IppStatus ARM_qvdCopy2_8u(const Ipp8u* pSrc, Ipp8u* pMid, Ipp8u* pDst, int Len);
IppStatus ARM_qvdCopy2_32f(const Ipp32f* pSrc, Ipp32f* pMid, Ipp32f* pDst, int Len);
}
