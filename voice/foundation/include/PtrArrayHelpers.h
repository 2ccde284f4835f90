// Helpers over channel-pointer arrays (one sample array per channel): apply a
// vector primitive to a run of channels, interleave or split channels starting
// ShiftVal samples into each channel, and reorder pointer arrays. Every channel
// array must be long enough for what the call reaches. None returns a result.
//
// The shift helpers and the in-place ReArrange hold the pointers in a local
// array of kMaxPtrArrayChannels entries: a larger Channels or PtrNum does
// nothing at all. Within that limit the shift helpers serve the channel counts
// the interleaving primitives serve.
#pragma once
#include "qvd_types.h"

constexpr INT kMaxPtrArrayChannels = 8;

// pDst receives BlockLen frames of samples ShiftVal .. ShiftVal + BlockLen - 1.
void ShiftInterleave_16s(PSHORT* ppSrc, INT Channels, INT BlockLen, PSHORT pDst, INT ShiftVal);
void ShiftInterleave_32f(PFLOAT* ppSrc, INT Channels, INT BlockLen, PFLOAT pDst, INT ShiftVal);
// Each channel receives BlockLen samples starting ShiftVal samples in.
void ShiftDeinterleave_16s(PSHORT pSrc, INT Channels, INT BlockLen, PSHORT* ppDst, INT ShiftVal);
void ShiftDeinterleave_32f(PFLOAT pSrc, INT Channels, INT BlockLen, PFLOAT* ppDst, INT ShiftVal);

// BlockLen samples of channels StartChannel .. StartChannel + Channels - 1, in
// channel order; Channels < 1 does nothing.
void CopyArrays_16s(PSHORT* ppSrc, PSHORT* ppDst, INT Channels, INT BlockLen, INT StartChannel);
void CopyArrays_32f(PFLOAT* ppSrc, PFLOAT* ppDst, INT Channels, INT BlockLen, INT StartChannel);
void ZeroArrays_16s(PSHORT* ppBuf, INT Channels, INT BlockLen, INT StartChannel);
void ZeroArrays_32f(PFLOAT* ppBuf, INT Channels, INT BlockLen, INT StartChannel);

// In place: entry i becomes the old entry NewOrder[i] (entries may repeat).
// PtrNum < 1 or above kMaxPtrArrayChannels does nothing.
void ReArrange(void** PtrArray, INT PtrNum, PINT NewOrder);
// DstPtr[i] = SrcPtr[NewOrder[i]]; DstPtr must not be SrcPtr. PtrNum < 1 does
// nothing.
void ReArrange(void** SrcPtr, void** DstPtr, INT PtrNum, PINT NewOrder);
