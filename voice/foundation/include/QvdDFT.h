// Mixed-radix DFT of real signals of any length L from 1 to 4096 whose prime
// factors are at most 37, into the CCS layout of QvdFFT.h (L/2 + 1 bins,
// integer division) and back. The engine factorises L into radices 10, 8, 5,
// 4, 3, 2 and remaining primes, permutes the input into digit-reversed order
// and runs one pass of small DFT kernels per factor. It does not scale: the
// gains chosen by the flag (IPP_FFT_* of QvdFFT.h) are the whole scaling.
#pragma once
#include "QvdFFT.h"
#include "ipp_types.h"

// Created by ARM_qvdDFTInitAlloc_R_32f, owned by the caller, released by
// ARM_qvdDFTFree_R_32f. The record and its one zeroed work block come from
// myCalloc; every array pointer points into the work block (from its first
// 16-byte boundary, in field order). One spec serves one call at a time.
struct DFTSpec_R_32f {
  int Len_;
  int nFactor_;
  Ipp32f FwdGain_;
  Ipp32f InvGain_;
  Ipp8u* BufAlo_;
  Ipp32f* xBufR_;  // four arrays of Lr = (L + 4) rounded down to a multiple of 4 floats
  Ipp32f* xBufI_;
  Ipp32f* yBufR_;
  Ipp32f* yBufI_;
  int SofarRadix_[20];   // product of the factors before pass i (1-based)
  int ActualRadix_[20];  // factor of pass i (1-based)
  int RemainRadix_[20];  // [0] = L, [i] = [i-1] / factor i
  Ipp32f* TwiddleRe_;    // kernel scratch: 40 floats each
  Ipp32f* TwiddleIm_;
  Ipp32f* TrigRe_;
  Ipp32f* TrigIm_;
  Ipp32f* zRe_;
  Ipp32f* zIm_;
  Ipp32f* vRe_;  // 20 floats each
  Ipp32f* vIm_;
  Ipp32f* wRe_;
  Ipp32f* wIm_;
};
typedef DFTSpec_R_32f IppsDFTSpec_R_32f;

extern "C" {

// Checks in order: null ppDFTSpec -> -8 (nothing touched); *ppDFTSpec = null;
// Len < 1 -> ippStsSizeErr; flag not 1, 2, 4, 8 -> ippStsFftFlagErr; record
// allocation -> ippStsMemAllocErr; a length that cannot be planned (above
// 4096, a prime factor above 37) -> ippStsErr; work block -> -9. After any
// failure *ppDFTSpec is null and nothing stays allocated. Hint is not read.
IppStatus ARM_qvdDFTInitAlloc_R_32f(IppsDFTSpec_R_32f** ppDFTSpec, int Len, int flag, IppHintAlgorithm Hint);
// Null -> -8; frees the work block and the record.
IppStatus ARM_qvdDFTFree_R_32f(IppsDFTSpec_R_32f* pDFTSpec);
// Null spec or pSize -> -8; otherwise *pSize = 0 (no external buffer).
IppStatus ARM_qvdDFTGetBufSize_R_32f(const IppsDFTSpec_R_32f* pDFTSpec, int* pSize);
// L reals -> L/2 + 1 CCS bins, times FwdGain_. The source is never changed;
// pDst may equal pSrc. Null pointer -> -8.
IppStatus ARM_qvdDFTFwd_RToCCS_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsDFTSpec_R_32f* pDFTSpec,
                                   Ipp8u* pBuffer);
// L/2 + 1 CCS bins (taken as the half of a Hermitian spectrum) -> L reals,
// times InvGain_. The source is never changed; pDst may equal pSrc.
IppStatus ARM_qvdDFTInv_CCSToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsDFTSpec_R_32f* pDFTSpec,
                                   Ipp8u* pBuffer);

}  // extern "C"
