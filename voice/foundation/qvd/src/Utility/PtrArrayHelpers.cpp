/*
 * Applies block operations to arrays of channel pointers, for 16-bit and float samples. The
 * shifted forms build a local array of offset pointers and pass it to the interleave primitives,
 * so the caller's pointers stay unchanged. Local arrays have a fixed capacity, and a channel count
 * outside it makes those functions return without writing.
 */
#include "PtrArrayHelpers.h"

#include "QvdIppChannel.h"
#include "QvdIppFill.h"

namespace {

// These overloads let the templates below choose the primitive by sample type.
void Interleave(const Ipp16s* const* ppSrc, INT Channels, INT Len, Ipp16s* pDst) {
  ARM_qvdInterleave_16s(ppSrc, Channels, Len, pDst);
}
void Interleave(const Ipp32f* const* ppSrc, INT Channels, INT Len, Ipp32f* pDst) {
  ARM_qvdInterleave_32f(ppSrc, Channels, Len, pDst);
}
void Deinterleave(const Ipp16s* pSrc, INT Channels, INT Len, Ipp16s** ppDst) {
  ARM_qvdDeinterleave_16s(pSrc, Channels, Len, ppDst);
}
void Deinterleave(const Ipp32f* pSrc, INT Channels, INT Len, Ipp32f** ppDst) {
  ARM_qvdDeinterleave_32f(pSrc, Channels, Len, ppDst);
}

// Channel counts the local pointer arrays can hold.
bool FitsLocalArray(INT count) { return count >= 1 && count <= kMaxPtrArrayChannels; }

// ShiftVal counts samples, not bytes: 160 makes each channel start at its sample 160, while pDst
// is written from its beginning.
template <typename T>
void ShiftInterleave(T** ppSrc, INT Channels, INT BlockLen, T* pDst, INT ShiftVal) {
  if (!FitsLocalArray(Channels)) return;
  const T* shifted[kMaxPtrArrayChannels];
  for (INT c = 0; c < Channels; ++c) shifted[c] = ppSrc[c] + ShiftVal;
  Interleave(shifted, Channels, BlockLen, pDst);
}

// Here the shift applies to the destinations; pSrc is read from its beginning.
template <typename T>
void ShiftDeinterleave(T* pSrc, INT Channels, INT BlockLen, T** ppDst, INT ShiftVal) {
  if (!FitsLocalArray(Channels)) return;
  T* shifted[kMaxPtrArrayChannels];
  for (INT c = 0; c < Channels; ++c) shifted[c] = ppDst[c] + ShiftVal;
  Deinterleave(pSrc, Channels, BlockLen, shifted);
}

}  // namespace

void ShiftInterleave_16s(PSHORT* ppSrc, INT Channels, INT BlockLen, PSHORT pDst, INT ShiftVal) {
  ShiftInterleave(ppSrc, Channels, BlockLen, pDst, ShiftVal);
}
void ShiftInterleave_32f(PFLOAT* ppSrc, INT Channels, INT BlockLen, PFLOAT pDst, INT ShiftVal) {
  ShiftInterleave(ppSrc, Channels, BlockLen, pDst, ShiftVal);
}
void ShiftDeinterleave_16s(PSHORT pSrc, INT Channels, INT BlockLen, PSHORT* ppDst, INT ShiftVal) {
  ShiftDeinterleave(pSrc, Channels, BlockLen, ppDst, ShiftVal);
}
void ShiftDeinterleave_32f(PFLOAT pSrc, INT Channels, INT BlockLen, PFLOAT* ppDst, INT ShiftVal) {
  ShiftDeinterleave(pSrc, Channels, BlockLen, ppDst, ShiftVal);
}

// StartChannel offsets both pointer arrays: with StartChannel 2 and Channels 3, entries 2, 3 and 4
// are copied.
void CopyArrays_16s(PSHORT* ppSrc, PSHORT* ppDst, INT Channels, INT BlockLen, INT StartChannel) {
  for (INT i = 0; i < Channels; ++i) ARM_qvdCopy_16s(ppSrc[StartChannel + i], ppDst[StartChannel + i], BlockLen);
}
void CopyArrays_32f(PFLOAT* ppSrc, PFLOAT* ppDst, INT Channels, INT BlockLen, INT StartChannel) {
  for (INT i = 0; i < Channels; ++i) ARM_qvdCopy_32f(ppSrc[StartChannel + i], ppDst[StartChannel + i], BlockLen);
}
void ZeroArrays_16s(PSHORT* ppBuf, INT Channels, INT BlockLen, INT StartChannel) {
  for (INT i = 0; i < Channels; ++i) ARM_qvdZero_16s(ppBuf[StartChannel + i], BlockLen);
}
void ZeroArrays_32f(PFLOAT* ppBuf, INT Channels, INT BlockLen, INT StartChannel) {
  for (INT i = 0; i < Channels; ++i) ARM_qvdZero_32f(ppBuf[StartChannel + i], BlockLen);
}

// Entry i receives the old entry NewOrder[i]: the order 2, 0, 0 turns a, b, c into c, a, a. The
// indices are not checked against PtrNum.
void ReArrange(void** PtrArray, INT PtrNum, PINT NewOrder) {
  if (!FitsLocalArray(PtrNum)) return;
  // Gather first, so NewOrder may name any entry any number of times.
  void* reordered[kMaxPtrArrayChannels];
  for (INT i = 0; i < PtrNum; ++i) reordered[i] = PtrArray[NewOrder[i]];
  for (INT i = 0; i < PtrNum; ++i) PtrArray[i] = reordered[i];
}

// Writes directly, without a local array, so there is no limit on PtrNum but the two arrays must
// not overlap. With one array a, b for both and the order 1, 0, the result would be b, b.
void ReArrange(void** SrcPtr, void** DstPtr, INT PtrNum, PINT NewOrder) {
  for (INT i = 0; i < PtrNum; ++i) DstPtr[i] = SrcPtr[NewOrder[i]];
}
