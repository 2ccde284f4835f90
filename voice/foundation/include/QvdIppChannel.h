// Channel layouts and strided access. Planar data is an array of ChannelNum
// channel pointers of Len elements each; interleaved data holds element c of
// frame n at n x ChannelNum + c. Strided: element n of the short vector is
// element Phase + n x Factor of the full one.
//
// Interleave, Deinterleave, MulCh and MulCCh serve every channel count from 1
// up: skipping the counts without a fixed loop (3, 5, 7, above 8) would report
// success with the destination unwritten. Interleave and Deinterleave test the
// channel-pointer array and the single array for null (not the channel
// pointers inside), then Len < 1; a ChannelNum below 1 then does nothing and
// succeeds. MulCh and MulCCh give ippStsSizeErr for ChannelNum below 1. A failed check writes nothing.
#pragma once
#include "ipp_types.h"

extern "C" {
IppStatus ARM_qvdInterleave_16s(const Ipp16s* const* ppSrc, int ChannelNum, int Len, Ipp16s* pDst);
IppStatus ARM_qvdInterleave_32f(const Ipp32f* const* ppSrc, int ChannelNum, int Len, Ipp32f* pDst);
IppStatus ARM_qvdInterleave_64f(const Ipp64f* const* ppSrc, int ChannelNum, int Len, Ipp64f* pDst);
IppStatus ARM_qvdDeinterleave_16s(const Ipp16s* pSrc, int ChannelNum, int Len, Ipp16s** ppDst);
IppStatus ARM_qvdDeinterleave_32f(const Ipp32f* pSrc, int ChannelNum, int Len, Ipp32f** ppDst);
IppStatus ARM_qvdDeinterleave_64f(const Ipp64f* pSrc, int ChannelNum, int Len, Ipp64f** ppDst);

// pDst[n] = pSrc[Phase + n x Factor] for n below OutLen. Checks after the
// pointers and OutLen: Factor < 1 gives ippStsSampleFactorErr, Phase outside
// 0..Factor-1 ippStsSamplePhaseErr. Factor 1 copies (nothing when pSrc == pDst).
IppStatus ARM_qvdExtract_16s(const Ipp16s* pSrc, Ipp16s* pDst, int OutLen, int Factor, int Phase);
IppStatus ARM_qvdExtract_32f(const Ipp32f* pSrc, Ipp32f* pDst, int OutLen, int Factor, int Phase);
IppStatus ARM_qvdExtract_64f(const Ipp64f* pSrc, Ipp64f* pDst, int OutLen, int Factor, int Phase);

// pDst[Phase + n x Factor] = pSrc[n] for n below InLen; the other elements of
// pDst keep their values. Checks as Extract; then Factor above 1 with
// pSrc == pDst gives ippStsErr.
IppStatus ARM_qvdInsert_16s(const Ipp16s* pSrc, Ipp16s* pDst, int InLen, int Factor, int Phase);
IppStatus ARM_qvdInsert_32f(const Ipp32f* pSrc, Ipp32f* pDst, int InLen, int Factor, int Phase);
IppStatus ARM_qvdInsert_64f(const Ipp64f* pSrc, Ipp64f* pDst, int InLen, int Factor, int Phase);

// Every element of frame n multiplied by the gain pSrc[n] (Len gains).
IppStatus ARM_qvdMulCh_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDstCh, int ChannelNum, int Len);
// Element c of every frame multiplied by pval[c] (ChannelNum gains). With one
// channel a gain of 1 does nothing and a gain of 0 zeroes the Len values
// without reading them.
IppStatus ARM_qvdMulCCh_32f_I(const Ipp32f* pval, Ipp32f* pSrcDst, int ChannelNum, int Len);
}

// pDst[n] = pSrc[n x Factor] for n below Len. Destination first, no checks, no
// result; C++ linkage (the symbols carry their argument types).
void ARM_SampleDown_16s(Ipp16s* pDst, const Ipp16s* pSrc, int Len, int Factor);
void ARM_SampleDown_32f(Ipp32f* pDst, const Ipp32f* pSrc, int Len, int Factor);
void ARM_SampleDown_64f(Ipp64f* pDst, const Ipp64f* pSrc, int Len, int Factor);
