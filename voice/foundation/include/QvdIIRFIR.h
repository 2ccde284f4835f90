// IIR filter of any order (direct form II) and FIR filter with integer up- and
// down-sampling, each with a state object, and a state-free direct FIR over a
// caller-held delay line. All return IppStatus.
#pragma once
#include "ipp_types.h"

// Made by ARM_qvdIIRInitAlloc_32f, released by ARM_qvdIIRFree_32f (record and
// work block from myCalloc). From the block's first 16-byte boundary:
// CoefB_ (Or floats), CoefA_ (Or floats), Delay_ (Order + 8 floats),
// Or = (Order + 4) rounded down to a multiple of 4. The coefficients are
// normalised by a0 and stored in reverse time order (CoefA_[Order] = 1).
struct IIRState_32f {
  Ipp32f* BufAlo_;
  Ipp32f* CoefA_;
  Ipp32f* CoefB_;
  int Order_;
  Ipp32f* Delay_;  // w[n-Order] .. w[n-1], oldest first, then room for 8 new values
};
typedef IIRState_32f IppsIIRState_32f;

// Made by ARM_qvdFIRMRInitAlloc_32f. U = UpFactor_, S = SubTapLen_ =
// ceil(TapLen_ / U), S4 = S rounded up to a multiple of 4. From the block's
// first 16-byte boundary: CoeBuf_ (U * S4 floats), DelayBuf_ (2 * TapLen_
// floats: the last TapLen_ inputs, oldest first, then scratch), the U
// pointers CoeBufs_[p] = CoeBuf_ + p * S4 (sub-filter p reversed:
// CoeBufs_[p][i] = h[U * (S - 1 - i) + p], zero past the taps).
struct FIRState_32f {
  Ipp8u* BufAlo_;
  Ipp32f* CoeBuf_;
  Ipp32f** CoeBufs_;
  Ipp32f* DelayBuf_;
  int TapLen_;
  int SubTapLen_;
  int UpFactor_;
  int UpPhase_;
  int DownFactor_;
  int DownPhase_;
};
typedef FIRState_32f IppsFIRState_32f;

extern "C" {

// pTaps: b0 .. bOrder then a0 .. aOrder. Null ppState or pTaps -> -8;
// *ppState = null; Order < 1 -> ippStsIIROrderErr; a0 == 0 ->
// ippStsDivByZeroErr; allocation -> ippStsMemAllocErr (nothing left
// allocated). pDlyLine is not read: the delay line starts at zero.
IppStatus ARM_qvdIIRInitAlloc_32f(IppsIIRState_32f** ppState, const Ipp32f* pTaps, int Order, const Ipp32f* pDlyLine);
IppStatus ARM_qvdIIRFree_32f(IppsIIRState_32f* pState);
// Null pSrc, pDst or state -> -8; Len < 1 -> -6. State carries across calls;
// pDst may equal pSrc.
IppStatus ARM_qvdIIR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len, IppsIIRState_32f* pState);
IppStatus ARM_qvdIIR_32f_I(Ipp32f* pSrcDst, int Len, IppsIIRState_32f* pState);

// ARM_qvdFIRMRInitAlloc_32f with factors 1 and phases 0.
IppStatus ARM_qvdFIRInitAlloc_32f(IppsFIRState_32f** ppState, const Ipp32f* pTaps, int TapsLen, const Ipp32f* pDlyLine);
// Checks in order: null ppState -> -8 (also null pTaps); *ppState = null;
// TapsLen < 1 -> ippStsFIRLenErr; a factor below 1 -> ippStsFIRMRFactorErr;
// a phase outside 0 .. factor - 1 -> ippStsFIRMRPhaseErr; allocation -> -9.
// The phases are checked and kept but do not shift the filtering. pDlyLine
// is not read.
IppStatus ARM_qvdFIRMRInitAlloc_32f(IppsFIRState_32f** ppState, const Ipp32f* pTaps, int TapsLen, int UpFactor,
                                    int UpPhase, int DownFactor, int DownPhase, const Ipp32f* pDlyLine);
IppStatus ARM_qvdFIRFree_32f(IppsFIRState_32f* pState);
// Clears the delay line: the next output is as from a fresh state.
IppStatus ARM_qvdFIRReset_32f(IppsFIRState_32f* pState);
// Copies nothing; returns 0.
IppStatus ARM_qvdFIRGetDlyLine_32f(const IppsFIRState_32f* pState, Ipp32f* pDlyLine);
// NumIters * D inputs -> NumIters * U outputs: y[m] = v[m * D], v = h
// convolved with the input upsampled by U (U - 1 zeros after each sample),
// carried across calls. Trusts its arguments (state from the init above).
IppStatus ARM_qvdFIR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int NumIters, IppsFIRState_32f* pState);

// y[n] = sum h[k] x[n-k] over the caller's stream. pDlyLine: 2 * TapsLen
// floats kept by the caller (zero at the start), the last TapsLen inputs
// oldest first, then scratch. The taps are only read; *pDlyLineIndex is
// neither read nor changed. Null pSrc, pDst, pTaps or pDlyLine -> -8;
// TapsLen < 1 -> -26; NumIters < 1 -> -6.
IppStatus ARM_qvdFIR_Direct_32f(const Ipp32f* pSrc, Ipp32f* pDst, int NumIters, const Ipp32f* pTaps, int TapsLen,
                                Ipp32f* pDlyLine, int* pDlyLineIndex);

// Kernels. One IIR step: pDelBuf[0 .. Order) holds w[n-Order] .. w[n-1] and
// pDelBuf[Order] the input x[n], which is replaced by w[n]; y[n] to *pOut.
void ARM_IirDot_32f(float* pDelBuf, float* pOut, const float* pCoefA, const float* pCoefB, int Order);
// Num outputs of the plain FIR decimated by DownFactor (Num * DownFactor inputs).
void ARM_FIRDown_32f(const float* pSrc, float* pDst, float* DelayBuf, int Num, const float* pCoef, int TapLen,
                     int DownFactor);
// Num inputs -> Num * UpFactor outputs through the polyphase sub-filters.
void ARM_FIRUp_32f(const float* pSrc, float* pDst, float* DelayBuf, int Num, float* const* ppCoef, int SubTapLen,
                   int UpFactor);
// Num * DownFactor inputs -> Num * UpFactor outputs.
void ARM_FIRUpDown_32f(const float* pSrc, float* pDst, float* DelayBuf, int Num, float* const* ppCoef, int SubTapLen,
                       int UpFactor, int DownFactor);

}  // extern "C"
