// Real FFT of N = 2^Order samples (Order 0..10) into a CCS half spectrum and
// back. X[k] = sum x[n]·e^(-2πi·nk/N); the inverse sums with e^(+2πi·nk/N).
//
// CCS layout: N+2 floats, Re X[0], Im X[0], Re X[1], ..., Re X[N/2], Im X[N/2]
// (N/2+1 Ipp32fc bins). The forward writes Im X[0] and Im X[N/2] as exact
// zeros; the inverse reads only the real parts of X[0] and X[N/2] and takes
// the spectrum as Hermitian.
//
// Every caller of the voice path creates its spec with IPP_FFT_DIV_INV_BY_N:
// forward gives plain DFT sums, inverse after forward returns the input.
//
// pSrc may equal pDst for both transforms. A source other than the spec's own
// work buffer is never modified. The spec owns its work buffer, so one spec
// serves one call at a time; no external buffer is ever needed (pBuffer is
// not read) and no transform allocates.
#pragma once
#include "ipp_types.h"

enum : int {
  IPP_FFT_DIV_FWD_BY_N = 1,  // forward / N, inverse unscaled
  IPP_FFT_DIV_INV_BY_N = 2,  // forward unscaled, inverse / N
  IPP_FFT_DIV_BY_SQRTN = 4,  // both / sqrt(N)
  IPP_FFT_NODIV_BY_ANY = 8,  // neither
};

// Created by ARM_qvdFFTInitAlloc_R_32f, owned by the caller, released by
// ARM_qvdFFTFree_R_32f. Both the record and TmpBuf_ come from myCalloc.
struct FFTSpec_R_32f {
  int order_;               // N = 2^order_
  Ipp32f FwdGain_;          // applied to the forward result unless exactly 1.0
  Ipp32f InvGain_;          // applied to the engine's inverse (already / N) unless exactly 1.0
  const Ipp32f* Twiddle_;   // null: the engine reads the shared table Twiddle
  Ipp32f* TmpBuf_;          // N+2 floats: the engine's input copy, overwritten by every transform
  int Twiddle_step;         // 1024 >> order_
};
typedef FFTSpec_R_32f IppsFFTSpec_R_32f;

extern "C" {

// Checks in order: null ppFFTSpec (-8, nothing touched); *ppFFTSpec = null;
// Order > 12 or negative (-15); flag not 1, 2, 4 or 8 (-16); allocation (-9);
// Order 11 or 12 (-16). On failure *ppFFTSpec stays null and nothing stays
// allocated. Hint is not read.
IppStatus ARM_qvdFFTInitAlloc_R_32f(IppsFFTSpec_R_32f** ppFFTSpec, int Order, int flag, IppHintAlgorithm Hint);
// Null -> -8; frees the work buffer, then the record.
IppStatus ARM_qvdFFTFree_R_32f(IppsFFTSpec_R_32f* pFFTSpec);
// Null spec or pSize -> -8; otherwise *pSize = 0.
IppStatus ARM_qvdFFTGetBufSize_R_32f(const IppsFFTSpec_R_32f* pFFTSpec, int* pSize);

// N reals -> N+2 floats CCS. Null pointer -> -8; the spec is trusted.
IppStatus ARM_qvdFFTFwd_RToCCS_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec,
                                   Ipp8u* pBuffer);
// N+2 floats CCS -> N reals. Null pointer -> -8; the spec is trusted.
IppStatus ARM_qvdFFTInv_CCSToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec,
                                   Ipp8u* pBuffer);

}  // extern "C"
