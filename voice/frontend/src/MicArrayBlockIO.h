// The 16-bit block conversions of the processing objects: interleaved 16-bit
// samples in and out of planar float channels of 256 samples, full scale 1.0.
#pragma once
#include "QvdIppChannel.h"
#include "QvdIppConvert.h"

namespace micarray {

constexpr int kIoBlock = 256;
constexpr int kIoMaxChannels = 8;

// The 16-bit samples of each channel go into the upper half of its float
// buffer, then widen in place (the widening runs forward for this layout).
inline void WidenInterleaved16s(const Ipp16s* in, int channels, float** bufs) {
  Ipp16s* half[kIoMaxChannels];
  for (int c = 0; c < channels; ++c) half[c] = reinterpret_cast<Ipp16s*>(bufs[c] + kIoBlock / 2);
  ARM_qvdDeinterleave_16s(in, channels, kIoBlock, half);
  for (int c = 0; c < channels; ++c) ARM_qvdConvert_16s32f_Sfs(half[c], bufs[c], kIoBlock, 15);
}

// Each channel narrows in place to the start of its buffer (scaled by 32768,
// clamped, truncated toward zero), then the channels interleave into out.
inline int NarrowInterleave16s(float** bufs, int channels, Ipp16s* out) {
  Ipp16s* start[kIoMaxChannels];
  for (int c = 0; c < channels; ++c) {
    start[c] = reinterpret_cast<Ipp16s*>(bufs[c]);
    ARM_qvdConvert_32f16s_Sfs(bufs[c], start[c], kIoBlock, ippRndNear, -15);
  }
  return ARM_qvdInterleave_16s(start, channels, kIoBlock, out);
}

}  // namespace micarray
