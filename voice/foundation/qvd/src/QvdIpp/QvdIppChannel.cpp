/*
 * Moves samples between separate channel arrays and one array of frames, picks or places every
 * Factor-th sample, and scales frame data in place. The exported functions for 16-bit, float and
 * double samples forward to shared templates, which test their arguments and then select a loop.
 * In frame data, sample n of channel c sits at index n * ChannelNum + c, and Len counts frames,
 * not total samples. No state is kept between calls. Apart from the SampleDown functions, which
 * test nothing and return nothing, each export reports bad arguments through its status before it
 * writes.
 */
#include "QvdIppChannel.h"

#include <cstddef>
#include <cstring>

namespace {

// Fixed channel counts of the voice path get a loop the compiler can unroll;
// every other count takes the general loop.
template <int C, typename T>
void InterleaveFixed(const T* const* ppSrc, int Len, T* pDst) {
  // The table must hold at least C pointers, which are read once here. With C = 2, frame n = 3
  // fills pDst[6] and pDst[7].
  const T* src[C];
  for (int c = 0; c < C; ++c) src[c] = ppSrc[c];
  // Each sample is stored as soon as it is read, so the output must not overlap a source that
  // still has samples to be read.
  for (int n = 0; n < Len; ++n)
    for (int c = 0; c < C; ++c) pDst[static_cast<size_t>(n) * C + c] = src[c][n];
}

// The inverse of InterleaveFixed: with C = 2, pSrc[6] and pSrc[7] go to element 3 of the first and
// second channel arrays.
template <int C, typename T>
void DeinterleaveFixed(const T* pSrc, int Len, T* const* ppDst) {
  T* dst[C];
  for (int c = 0; c < C; ++c) dst[c] = ppDst[c];
  for (int n = 0; n < Len; ++n)
    for (int c = 0; c < C; ++c) dst[c][n] = pSrc[static_cast<size_t>(n) * C + c];
}

template <typename T>
IppStatus Interleave(const T* const* ppSrc, int ChannelNum, int Len, T* pDst) {
  // Only the table and the output are tested. The channel pointers inside the table are used as
  // they are and must be valid.
  if (!ppSrc || !pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  // No channels counts as success with nothing written, while a bad length is an error. The length
  // is tested first, so Len = 0 with ChannelNum = 0 gives ippStsSizeErr.
  if (ChannelNum < 1) return ippStsNoErr;
  switch (ChannelNum) {
    case 1:
      // One channel has the same layout on both sides, so a block copy is enough, and memmove lets
      // the two arrays overlap.
      std::memmove(pDst, ppSrc[0], sizeof(T) * static_cast<size_t>(Len));
      break;
    case 2: InterleaveFixed<2>(ppSrc, Len, pDst); break;
    case 4: InterleaveFixed<4>(ppSrc, Len, pDst); break;
    case 6: InterleaveFixed<6>(ppSrc, Len, pDst); break;
    case 8: InterleaveFixed<8>(ppSrc, Len, pDst); break;
    default:
      // Works channel by channel with a stride. For three channels, c = 1 fills pDst[1], pDst[4],
      // pDst[7] and so on.
      for (int c = 0; c < ChannelNum; ++c) {
        const T* src = ppSrc[c];
        T* dst = pDst + c;
        // The index is computed in size_t because n * ChannelNum can exceed the range of int on
        // long buffers.
        for (int n = 0; n < Len; ++n) dst[static_cast<size_t>(n) * static_cast<size_t>(ChannelNum)] = src[n];
      }
  }
  return ippStsNoErr;
}

template <typename T>
IppStatus Deinterleave(const T* pSrc, int ChannelNum, int Len, T* const* ppDst) {
  // Same order of tests as Interleave; the entries of ppDst are likewise not tested.
  if (!pSrc || !ppDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  if (ChannelNum < 1) return ippStsNoErr;
  switch (ChannelNum) {
    case 1:
      std::memmove(ppDst[0], pSrc, sizeof(T) * static_cast<size_t>(Len));
      break;
    case 2: DeinterleaveFixed<2>(pSrc, Len, ppDst); break;
    case 4: DeinterleaveFixed<4>(pSrc, Len, ppDst); break;
    case 6: DeinterleaveFixed<6>(pSrc, Len, ppDst); break;
    case 8: DeinterleaveFixed<8>(pSrc, Len, ppDst); break;
    default:
      for (int c = 0; c < ChannelNum; ++c) {
        const T* src = pSrc + c;
        T* dst = ppDst[c];
        for (int n = 0; n < Len; ++n) dst[n] = src[static_cast<size_t>(n) * static_cast<size_t>(ChannelNum)];
      }
  }
  return ippStsNoErr;
}

// Shared argument rules of Extract and Insert. The first failing test decides the status. Phase is
// an offset inside one group of Factor samples, so Factor = 3 accepts phases 0 to 2.
IppStatus StrideChecks(const void* pSrc, const void* pDst, int Len, int Factor, int Phase) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  if (Factor < 1) return ippStsSampleFactorErr;
  if (Phase < 0 || Phase >= Factor) return ippStsSamplePhaseErr;
  return ippStsNoErr;
}

// Gathers pDst[n] = pSrc[n * Factor + Phase]. OutLen counts the samples written, so OutLen = 3,
// Factor = 4, Phase = 1 reads elements 1, 5 and 9, and the source needs at least 10 elements.
template <typename T>
IppStatus Extract(const T* pSrc, T* pDst, int OutLen, int Factor, int Phase) {
  IppStatus st = StrideChecks(pSrc, pDst, OutLen, Factor, Phase);
  if (st != ippStsNoErr) return st;
  // With Factor 1 the checks leave Phase = 0 as the sole choice, so this is a plain copy.
  if (Factor == 1) {
    if (pSrc != pDst) std::memmove(pDst, pSrc, sizeof(T) * static_cast<size_t>(OutLen));
    return ippStsNoErr;
  }
  const T* src = pSrc + Phase;
  // Works in place as well: the read index is never below n, so a store cannot hit an element that
  // a later step reads.
  for (int n = 0; n < OutLen; ++n) pDst[n] = src[static_cast<size_t>(n) * static_cast<size_t>(Factor)];
  return ippStsNoErr;
}

// Scatters pSrc[n] to pDst[n * Factor + Phase] and leaves the elements between untouched, so calls
// with different phases can fill one buffer in turn. InLen counts the samples read.
template <typename T>
IppStatus Insert(const T* pSrc, T* pDst, int InLen, int Factor, int Phase) {
  IppStatus st = StrideChecks(pSrc, pDst, InLen, Factor, Phase);
  if (st != ippStsNoErr) return st;
  if (Factor == 1) {
    if (pSrc != pDst) std::memmove(pDst, pSrc, sizeof(T) * static_cast<size_t>(InLen));
    return ippStsNoErr;
  }
  // Spreading in place would destroy input: with Factor = 2 and Phase = 0, step 1 writes element 2
  // before step 2 reads it.
  if (pSrc == pDst) return ippStsErr;
  T* dst = pDst + Phase;
  for (int n = 0; n < InLen; ++n) dst[static_cast<size_t>(n) * static_cast<size_t>(Factor)] = pSrc[n];
  return ippStsNoErr;
}

// Has no argument checks, so the pointers must be valid; Len counts outputs, and a value below 1
// writes nothing. The signed index also allows a negative Factor, which walks backward from pSrc.
template <typename T>
void SampleDown(T* pDst, const T* pSrc, int Len, int Factor) {
  for (int n = 0; n < Len; ++n) pDst[n] = pSrc[static_cast<ptrdiff_t>(n) * Factor];
}

}  // namespace

extern "C" {

IppStatus ARM_qvdInterleave_16s(const Ipp16s* const* ppSrc, int ChannelNum, int Len, Ipp16s* pDst) {
  return Interleave(ppSrc, ChannelNum, Len, pDst);
}
IppStatus ARM_qvdInterleave_32f(const Ipp32f* const* ppSrc, int ChannelNum, int Len, Ipp32f* pDst) {
  return Interleave(ppSrc, ChannelNum, Len, pDst);
}
IppStatus ARM_qvdInterleave_64f(const Ipp64f* const* ppSrc, int ChannelNum, int Len, Ipp64f* pDst) {
  return Interleave(ppSrc, ChannelNum, Len, pDst);
}
IppStatus ARM_qvdDeinterleave_16s(const Ipp16s* pSrc, int ChannelNum, int Len, Ipp16s** ppDst) {
  return Deinterleave(pSrc, ChannelNum, Len, ppDst);
}
IppStatus ARM_qvdDeinterleave_32f(const Ipp32f* pSrc, int ChannelNum, int Len, Ipp32f** ppDst) {
  return Deinterleave(pSrc, ChannelNum, Len, ppDst);
}
IppStatus ARM_qvdDeinterleave_64f(const Ipp64f* pSrc, int ChannelNum, int Len, Ipp64f** ppDst) {
  return Deinterleave(pSrc, ChannelNum, Len, ppDst);
}

IppStatus ARM_qvdExtract_16s(const Ipp16s* pSrc, Ipp16s* pDst, int OutLen, int Factor, int Phase) {
  return Extract(pSrc, pDst, OutLen, Factor, Phase);
}
IppStatus ARM_qvdExtract_32f(const Ipp32f* pSrc, Ipp32f* pDst, int OutLen, int Factor, int Phase) {
  return Extract(pSrc, pDst, OutLen, Factor, Phase);
}
IppStatus ARM_qvdExtract_64f(const Ipp64f* pSrc, Ipp64f* pDst, int OutLen, int Factor, int Phase) {
  return Extract(pSrc, pDst, OutLen, Factor, Phase);
}
IppStatus ARM_qvdInsert_16s(const Ipp16s* pSrc, Ipp16s* pDst, int InLen, int Factor, int Phase) {
  return Insert(pSrc, pDst, InLen, Factor, Phase);
}
IppStatus ARM_qvdInsert_32f(const Ipp32f* pSrc, Ipp32f* pDst, int InLen, int Factor, int Phase) {
  return Insert(pSrc, pDst, InLen, Factor, Phase);
}
IppStatus ARM_qvdInsert_64f(const Ipp64f* pSrc, Ipp64f* pDst, int InLen, int Factor, int Phase) {
  return Insert(pSrc, pDst, InLen, Factor, Phase);
}

// Applies one gain per frame to all its channels. With two channels, gains {2, 3} turn {1, 1, 1,
// 1} into {2, 2, 3, 3}.
IppStatus ARM_qvdMulCh_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDstCh, int ChannelNum, int Len) {
  if (!pSrc || !pSrcDstCh) return ippStsNullPtrErr;
  if (ChannelNum < 1 || Len < 1) return ippStsSizeErr;
  const size_t ch = static_cast<size_t>(ChannelNum);
  for (int n = 0; n < Len; ++n) {
    const Ipp32f g = pSrc[n];
    Ipp32f* frame = pSrcDstCh + static_cast<size_t>(n) * ch;
    for (size_t c = 0; c < ch; ++c) frame[c] *= g;
  }
  return ippStsNoErr;
}

// Applies one gain per channel, the same in every frame. With two channels, gains {2, 3} turn {1,
// 1, 1, 1} into {2, 3, 2, 3}.
IppStatus ARM_qvdMulCCh_32f_I(const Ipp32f* pval, Ipp32f* pSrcDst, int ChannelNum, int Len) {
  if (!pval || !pSrcDst) return ippStsNullPtrErr;
  if (ChannelNum < 1 || Len < 1) return ippStsSizeErr;
  if (ChannelNum == 1) {
    // One gain: the shortcuts of the constant multiply.
    const Ipp32f g = pval[0];
    if (g == 1.0f) return ippStsNoErr;
    // Writes +0 everywhere, even over NaN, infinite or negative samples, where a multiplication
    // would give NaN or -0. The loop for several channels has no such shortcut.
    if (g == 0.0f) {
      std::memset(pSrcDst, 0, sizeof(Ipp32f) * static_cast<size_t>(Len));
      return ippStsNoErr;
    }
    for (int n = 0; n < Len; ++n) pSrcDst[n] *= g;
    return ippStsNoErr;
  }
  const size_t ch = static_cast<size_t>(ChannelNum);
  for (int n = 0; n < Len; ++n) {
    Ipp32f* frame = pSrcDst + static_cast<size_t>(n) * ch;
    for (size_t c = 0; c < ch; ++c) frame[c] *= pval[c];
  }
  return ippStsNoErr;
}

}  // extern "C"

void ARM_SampleDown_16s(Ipp16s* pDst, const Ipp16s* pSrc, int Len, int Factor) { SampleDown(pDst, pSrc, Len, Factor); }
void ARM_SampleDown_32f(Ipp32f* pDst, const Ipp32f* pSrc, int Len, int Factor) { SampleDown(pDst, pSrc, Len, Factor); }
void ARM_SampleDown_64f(Ipp64f* pDst, const Ipp64f* pSrc, int Len, int Factor) { SampleDown(pDst, pSrc, Len, Factor); }
