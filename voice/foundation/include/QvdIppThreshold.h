// Thresholds and symmetric windows of the vector family.
//
// Checks in order: null pointers (ippStsNullPtrErr), then Len < 1
// (ippStsSizeErr), then the member's own level check; a failed check writes
// nothing. Out-of-place forms may also run in place (pDst == pSrc).
#pragma once
#include "ipp_types.h"

extern "C" {

// maxNum(value, Level) (LT) and minNum(value, Level) (GT): a NaN element
// becomes the level.
IppStatus ARM_qvdThreshold_LT_32f_I(Ipp32f* pSrcDst, int Len, Ipp32f Level);
IppStatus ARM_qvdThreshold_LT_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len, Ipp32f Level);
IppStatus ARM_qvdThreshold_GT_32f_I(Ipp32f* pSrcDst, int Len, Ipp32f Level);
IppStatus ARM_qvdThreshold_GT_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len, Ipp32f Level);

// minNum(maxNum(value, LevelLT), LevelGT); LevelLT above LevelGT gives
// ippStsThresholdErr.
IppStatus ARM_qvdThreshold_LTGT_32f_I(Ipp32f* pSrcDst, int Len, Ipp32f LevelLT, Ipp32f LevelGT);
IppStatus ARM_qvdThreshold_LTGT_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len, Ipp32f LevelLT, Ipp32f LevelGT);

// Tests each incoming value: below LevelLT gives ValueLT, above LevelGT gives
// ValueGT, anything else (NaN too) stays. LevelLT above LevelGT gives
// ippStsThresholdErr.
IppStatus ARM_qvdThreshold_LTValGTVal_32f_I(Ipp32f* pSrcDst, int Len, Ipp32f LevelLT, Ipp32f ValueLT, Ipp32f LevelGT,
                                            Ipp32f ValueGT);
IppStatus ARM_qvdThreshold_LTValGTVal_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len, Ipp32f LevelLT, Ipp32f ValueLT,
                                          Ipp32f LevelGT, Ipp32f ValueGT);

// Reciprocal with a floor on the magnitude. Level > 0: 0 <= x <= Level gives
// 1/Level, -Level <= x < 0 gives -1/Level, anything else 1/x. Level == 0: 1/x,
// but a zero of either sign gives +infinity and the result ippStsInvZero.
// Level < 0: ippStsThreshNegLevelErr. Whole blocks of four take 1/x from a
// refined reciprocal estimate (within a few ulp), the tail divides exactly.
IppStatus ARM_qvdThreshold_LTInv_32f_I(Ipp32f* pSrcDst, int Len, Ipp32f Level);
IppStatus ARM_qvdThreshold_LTInv_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len, Ipp32f Level);

// Multiply element n and element Len - 1 - n by the same weight w(n) for
// n < Len / 2 (an odd middle element stays), with s = sin(n pi / (Len - 1)):
// Bartlett 2n / (Len - 1), Hann s^2, Hamming 0.08 + 0.92 s^2, BlackmanOpt
// s^2 - s^2 (1 - s^2) / cos^2(pi / (Len - 1)). Len below 3 (below 4 for
// BlackmanOpt) gives ippStsSizeErr. Groups of four weights take their sines
// from the fast vector sine, the rest from the C library.
IppStatus ARM_qvdWinBartlett_32f_I(Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdWinHann_32f_I(Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdWinHamming_32f_I(Ipp32f* pSrcDst, int Len);
IppStatus ARM_qvdWinBlackmanOpt_32f_I(Ipp32f* pSrcDst, int Len);
}
