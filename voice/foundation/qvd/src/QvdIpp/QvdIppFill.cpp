/*
 * Allocates, fills, copies, reverses and exchanges plain sample arrays. The typed exports mostly
 * forward to small templates that reject null pointers first and lengths below 1 second, then run
 * one pass over Len elements. The functions differ in the overlap they accept: Move handles any,
 * Copy takes identical or separate arrays, and Swap refuses partial overlap. Lengths count
 * elements, not bytes. The allocators go through myCalloc and ARM_qvdFree through myFree.
 */
#include "QvdIppFill.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "QvdIppRules.h"
#include "myMalloc.h"

// The 4 is the byte size of Ipp32f and must match the type. Len must not be negative, since the
// cast to size_t would turn it into a huge count.
Ipp32f* ARM_WqvdMalloc_32f(int Len) { return static_cast<Ipp32f*>(myCalloc(static_cast<size_t>(Len), 4)); }

namespace {

template <typename T>
IppStatus Set(T Val, T* pDst, int Len) {
  if (!pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  for (int n = 0; n < Len; ++n) pDst[n] = Val;
  return ippStsNoErr;
}

template <typename T>
IppStatus Zero(T* pDst, int Len) {
  if (!pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  // Zero bytes are the value 0 for the integer types and +0 for the float ones, so one memset
  // serves each type used here.
  std::memset(static_cast<void*>(pDst), 0, sizeof(T) * static_cast<size_t>(Len));
  return ippStsNoErr;
}

template <typename T>
IppStatus Copy(const T* pSrc, T* pDst, int Len) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  // memcpy does not permit overlap, not even of an array with itself, so equal pointers return
  // early. Partly overlapping arrays need Move instead.
  if (pSrc == pDst) return ippStsNoErr;
  std::memcpy(static_cast<void*>(pDst), pSrc, sizeof(T) * static_cast<size_t>(Len));
  return ippStsNoErr;
}

template <typename T>
IppStatus Move(const T* pSrc, T* pDst, int Len) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  if (pSrc == pDst) return ippStsNoErr;
  std::memmove(static_cast<void*>(pDst), pSrc, sizeof(T) * static_cast<size_t>(Len));
  return ippStsNoErr;
}

template <typename T>
IppStatus Swap(T* p0, T* p1, int Len) {
  if (!p0 || !p1) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  // Tested before the overlap check, so exchanging an array with itself succeeds as a no-op.
  if (p0 == p1) return ippStsNoErr;
  // std::swap_ranges requires separate ranges; with a partial overlap, elements already exchanged
  // would be exchanged again.
  if (qvd::RangesOverlap(p0, p1, Len)) return ippStsBadArgErr;
  std::swap_ranges(p0, p0 + Len, p1);
  return ippStsNoErr;
}

// Shifts data one stage along: pMid goes to pDst and pSrc goes to pMid. With pSrc {5, 6} and pMid
// {1, 2}, pDst ends as {1, 2} and pMid as {5, 6}.
template <typename T>
IppStatus Copy2(const T* pSrc, T* pMid, T* pDst, int Len) {
  if (!pSrc || !pMid || !pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  if (pSrc == pMid || pDst == pMid) return ippStsBadArgErr;
  for (int n = 0; n < Len; ++n) {
    // The old middle value has to be saved before the next line overwrites it.
    pDst[n] = pMid[n];
    pMid[n] = pSrc[n];
  }
  return ippStsNoErr;
}

}  // namespace

extern "C" {

Ipp8u* ARM_qvdMalloc_8u(int Len) { return static_cast<Ipp8u*>(myCalloc(static_cast<size_t>(Len), 1)); }
Ipp16s* ARM_qvdMalloc_16s(int Len) { return static_cast<Ipp16s*>(myCalloc(static_cast<size_t>(Len), 2)); }
void ARM_qvdFree(void* ptr) { myFree(ptr); }

IppStatus ARM_qvdSet_16s(Ipp16s Val, Ipp16s* pDst, int Len) { return Set(Val, pDst, Len); }
IppStatus ARM_qvdSet_32s(Ipp32s Val, Ipp32s* pDst, int Len) { return Set(Val, pDst, Len); }
IppStatus ARM_qvdSet_32f(Ipp32f Val, Ipp32f* pDst, int Len) { return Set(Val, pDst, Len); }
IppStatus ARM_qvdSet_32fc(Ipp32fc Val, Ipp32fc* pDst, int Len) { return Set(Val, pDst, Len); }

IppStatus ARM_qvdZero_8u(Ipp8u* pDst, int Len) { return Zero(pDst, Len); }
IppStatus ARM_qvdZero_16s(Ipp16s* pDst, int Len) { return Zero(pDst, Len); }
IppStatus ARM_qvdZero_32f(Ipp32f* pDst, int Len) { return Zero(pDst, Len); }
IppStatus ARM_qvdZero_32fc(Ipp32fc* pDst, int Len) { return Zero(pDst, Len); }

IppStatus ARM_qvdCopy_8u(const Ipp8u* pSrc, Ipp8u* pDst, int Len) { return Copy(pSrc, pDst, Len); }
IppStatus ARM_qvdCopy_16s(const Ipp16s* pSrc, Ipp16s* pDst, int Len) { return Copy(pSrc, pDst, Len); }
IppStatus ARM_qvdCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len) { return Copy(pSrc, pDst, Len); }
IppStatus ARM_qvdCopy_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int Len) { return Copy(pSrc, pDst, Len); }

IppStatus ARM_qvdMove_8u(const Ipp8u* pSrc, Ipp8u* pDst, int Len) { return Move(pSrc, pDst, Len); }
IppStatus ARM_qvdMove_16s(const Ipp16s* pSrc, Ipp16s* pDst, int Len) { return Move(pSrc, pDst, Len); }
IppStatus ARM_qvdMove_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len) { return Move(pSrc, pDst, Len); }
IppStatus ARM_qvdMove_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int Len) { return Move(pSrc, pDst, Len); }

IppStatus ARM_qvdMoveZero_32f(Ipp32f* pSrc, Ipp32f* pDst, int Len) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  if (pSrc == pDst) return ippStsNoErr;
  std::memmove(pDst, pSrc, sizeof(Ipp32f) * static_cast<size_t>(Len));
  // Clear the source elements that lie outside the destination range.
  uintptr_t d0 = reinterpret_cast<uintptr_t>(pDst);
  // The range test keeps moved data intact when the arrays overlap. With pDst = pSrc + 2 and Len =
  // 5, the destination covers source elements 2 to 4, so just elements 0 and 1 are cleared.
  uintptr_t d1 = d0 + sizeof(Ipp32f) * static_cast<uintptr_t>(Len);
  for (int n = 0; n < Len; ++n) {
    uintptr_t a = reinterpret_cast<uintptr_t>(pSrc + n);
    if (a < d0 || a >= d1) pSrc[n] = 0.0f;
  }
  return ippStsNoErr;
}

IppStatus ARM_qvdFlip_32f_I(Ipp32f* pSrcDst, int Len) {
  if (!pSrcDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  std::reverse(pSrcDst, pSrcDst + Len);
  return ippStsNoErr;
}

IppStatus ARM_qvdFlip_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  // The arrays must be separate: with Len = 4 in place, step 0 overwrites element 0, which step 3
  // still has to read. ARM_qvdFlip_32f_I is the in-place form.
  for (int n = 0; n < Len; ++n) pDst[n] = pSrc[Len - 1 - n];
  return ippStsNoErr;
}

IppStatus ARM_qvdSwap_8u(Ipp8u* pSrcDst0, Ipp8u* pSrcDst1, int Len) { return Swap(pSrcDst0, pSrcDst1, Len); }
IppStatus ARM_qvdSwap_32f(Ipp32f* pSrcDst0, Ipp32f* pSrcDst1, int Len) { return Swap(pSrcDst0, pSrcDst1, Len); }

IppStatus ARM_qvdCopy2_8u(const Ipp8u* pSrc, Ipp8u* pMid, Ipp8u* pDst, int Len) { return Copy2(pSrc, pMid, pDst, Len); }
IppStatus ARM_qvdCopy2_32f(const Ipp32f* pSrc, Ipp32f* pMid, Ipp32f* pDst, int Len) {
  return Copy2(pSrc, pMid, pDst, Len);
}

}  // extern "C"
