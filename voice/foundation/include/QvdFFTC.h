// Complex FFT of N = 2^order points on interleaved (Ipp32fc) or split (two
// Ipp32f arrays) data, and the real FFT in Pack layout on a real-FFT spec of
// QvdFFT.h, all over one recursive split-radix engine that works in place on
// separate real and imaginary arrays.
//
// Forward X[k] = sum x[n]·e^(-2πi·nk/N), inverse with e^(+2πi·nk/N), each times
// the spec's gain (the engine itself does not scale):
//   IPP_FFT_DIV_FWD_BY_N 1/N and 1, IPP_FFT_DIV_INV_BY_N 1 and 1/N,
//   IPP_FFT_DIV_BY_SQRTN sqrt(1/N) both, IPP_FFT_NODIV_BY_ANY 1 both.
//
// Real layouts of N points: CCS (N+2 floats, QvdFFT.h); Pack (N floats):
// Re X0, Re X1, Im X1, ..., Re X(N/2-1), Im X(N/2-1), Re X(N/2); RFIB (N
// floats): Re X0, Re X1, ..., Re X(N/2), Im X(N/2-1), ..., Im X1.
//
// Transforms allocate nothing, need no external buffer (pBuffer and Hint are
// never read) and accept a source equal to the destination.
#pragma once
#include "QvdFFT.h"
#include "ipp_types.h"

// Made by the InitAlloc members with myCalloc, released by the Free members.
struct FFTSpec_C_32fc {
  int order_;  // N = 2^order_
  Ipp32f FwdGain_;
  Ipp32f InvGain_;
};
typedef FFTSpec_C_32fc IppsFFTSpec_C_32fc;

struct FFTSpec_C_32f {
  int order_;
  Ipp32f FwdGain_;
  Ipp32f InvGain_;
};
typedef FFTSpec_C_32f IppsFFTSpec_C_32f;

extern "C" {

// Fills the engine's tables on first use; then: null ppFFTSpec -> -8;
// *ppFFTSpec = null; Order outside 0..11 -> ippStsFftOrderErr; flag not 1, 2,
// 4, 8 -> ippStsFftFlagErr; allocation -> ippStsMemAllocErr.
IppStatus ARM_qvdFFTInitAlloc_C_32fc(IppsFFTSpec_C_32fc** ppFFTSpec, int Order, int flag, IppHintAlgorithm Hint);
IppStatus ARM_qvdFFTFree_C_32fc(IppsFFTSpec_C_32fc* pFFTSpec);
// Null spec or pSize -> -8; otherwise *pSize = 0 (no external buffer).
IppStatus ARM_qvdFFTGetBufSize_C_32fc(const IppsFFTSpec_C_32fc* pFFTSpec, int* pSize);
// Null pSrc, pDst or spec -> -8.
IppStatus ARM_qvdFFTFwd_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pFFTSpec,
                                  Ipp8u* pBuffer);
IppStatus ARM_qvdFFTInv_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pFFTSpec,
                                  Ipp8u* pBuffer);

// As the interleaved form, with orders 0..12.
IppStatus ARM_qvdFFTInitAlloc_C_32f(IppsFFTSpec_C_32f** ppFFTSpec, int Order, int flag, IppHintAlgorithm Hint);
IppStatus ARM_qvdFFTFree_C_32f(IppsFFTSpec_C_32f* pFFTSpec);
// Any of the five pointers null -> -8.
IppStatus ARM_qvdFFTFwd_CToC_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstRe, Ipp32f* pDstIm,
                                 const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u* pBuffer);
IppStatus ARM_qvdFFTInv_CToC_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstRe, Ipp32f* pDstIm,
                                 const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u* pBuffer);

// Real FFT in Pack layout on a real-FFT spec: the same X[k] as
// ARM_qvdFFTFwd_RToCCS_32f of that spec, and the inverse scaled as
// ARM_qvdFFTInv_CCSToR_32f (plain inverse sum times 1/N times InvGain_), so
// both layouts of one spec agree. Null pSrc, pDst or spec -> -8. Order 0
// copies the one value; order 1 is computed directly.
IppStatus ARM_qvdFFTFwd_RToPack_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec,
                                    Ipp8u* pBuffer);
IppStatus ARM_qvdFFTInv_PackToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec,
                                    Ipp8u* pBuffer);

// ---- The split-radix engine ----

// Twiddles of a split-radix stage of L = 4n points, n = 2^(j+1) for entry j
// (n = 2 .. 1024): W1 [k] = e^(-2πi·k/L), W3 [k] = e^(-2πi·3k/L), k < n, as
// real and imaginary arrays. Filled once by ARM_SrfftInit (a halving-angle
// recurrence in float, within 2e-7 of the cosine rule), read-only after.
extern float* const W1n_R[10];
extern float* const W1n_I[10];
extern float* const W3n_R[10];
extern float* const W3n_I[10];

void ARM_SrfftInit(void);  // ARM_SetCoefTbl once
void ARM_SetCoefTbl(void);

// In-place split-radix FFT of 2^nBit points (nBit 0..12), output in
// bit-reversed order, unscaled; the i-form with exponent +.
void ARM_Srfft_(float* Re, float* Im, int nBit);
void ARM_Srifft_(float* Re, float* Im, int nBit);
// The forward transform on interleaved complex data, output bit-reversed.
void ARM_Srfft_cplx(float* pSrcDst, int nBit);
// Leaf kernels: 2, 4 and 8 points in place, output bit-reversed (the 2-point
// butterfly serves both directions).
void ARM_Srfft2_(float* Re, float* Im);
void ARM_Srfft4_(float* Re, float* Im);
void ARM_Srfft8_(float* Re, float* Im);
void ARM_Srifft4_(float* Re, float* Im);
void ARM_Srifft8_(float* Re, float* Im);

// Bit-reversal permutation of 2^nBit floats. Run over N bit-reversed real
// parts followed by N bit-reversed imaginary parts (log2 N + 1 bits), it
// leaves the N values in natural order, interleaved.
void ARM_BitReverse(float* Bsd, int nBit);
void ARM_BitReverseTo(float* Dst, const float* Src, int nBit);  // no overlap
// In place over 2^Pwr floats: even-indexed values to the first half, odd to
// the second, order kept; and back.
void ARM_Deinterleave2Pwr2(float* Bsd, int Pwr);
void ARM_Interleave2Pwr2(float* Bsd, int Pwr);

// Split steps of a real transform of N = 2^Order points (Order >= 2), Z being
// the N/2-point DFT of z[n] = x[2n] + i·x[2n+1] (interleaved). Forward: Z ->
// layout, times 2·gain (RFIB: times 2); Dst may equal Src. Inverse: layout ->
// 2·Z as split arrays (N/2 real parts, then N/2 imaginary parts); the _I forms
// and the RFIB form work in place too.
void ARM_FwdCCS(float* Dst, const float* Src, float gain, int Order);
void ARM_FwdPACK(float* Dst, const float* Src, float gain, int Order);
void ARM_FwdRFIB(float* Dst, const float* Src, int Order);
void ARM_InvCCS(float* Dst, const float* Src, int Order);
void ARM_InvPACK(float* Dst, const float* Src, int Order);
void ARM_InvRFIB(float* Dst, const float* Src, int Order);
void ARM_InvCCS_I(float* Buf, int Order);
void ARM_InvPACK_I(float* Buf, int Order);

}  // extern "C"
