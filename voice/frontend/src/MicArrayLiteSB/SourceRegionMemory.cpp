/*
 * Learns where talkers sit and swaps the spatial filter's adapted state to suit them. Step carries
 * the current segment in SegMean and SegLen, compares each voiced azimuth with SegRef, and either
 * extends the segment or closes it and searches the stored regions. CloseSegment copies the
 * filter's state out, so it has to run before a match loads another snapshot over that state.
 * Clear overwrites the pointers without freeing, so it belongs before the first Allocate or after
 * Release.
 */
#include "SourceRegionMemory.h"

#include <cmath>

#include "myMalloc.h"

void SourceRegionMemory::Clear() {
  for (int k = 0; k < kRegions; ++k) {
    RegionAz[k] = 0.0f;
    RegionSlot[k] = nullptr;
  }
  RegionCount = 0;
  InRegion = 0;
  MatchedRegion = 0;
  SegRef = 0.0f;
  SegMean = 0.0f;
  SegLen = 0;
  SlotBytes = 0;
  pSlots = nullptr;
}

int SourceRegionMemory::Allocate(int slotBytes) {
  Release();
  // A snapshot larger than this is not a spatial filter's saved state; it
  // would only overflow the size arithmetic.
  constexpr int kMaxSlotBytes = 1 << 24;
  if (slotBytes <= 0 || slotBytes > kMaxSlotBytes) return 0;
  const int rounded = (slotBytes + 7) & ~7;
  pSlots = static_cast<unsigned char*>(
      iAlignCallocTag(static_cast<size_t>(rounded) * kRegions, QvdTag('P', 'C', 'A', 'A')));
  if (pSlots == nullptr) return 0;
  SlotBytes = rounded;
  for (int k = 0; k < kRegions; ++k) RegionSlot[k] = pSlots + static_cast<size_t>(rounded) * k;
  return 1;
}

void SourceRegionMemory::Release() {
  iAlignFree(pSlots);
  pSlots = nullptr;
  SlotBytes = 0;
  for (int k = 0; k < kRegions; ++k) RegionSlot[k] = nullptr;
}

void SourceRegionMemory::CloseSegment(int n, RTSpatialFilterAPI* sf) {
  if (SegLen < kMinSegmentBlocks) return;
  if (InRegion == 0) {
    // RegionCount keeps growing past five, so the index wraps and the oldest entry is replaced:
    // with n = 7, slot 2 is overwritten.
    const int k = n % kRegions;
    RegionCount = n + 1;
    RegionAz[k] = SegMean;
    sf->GetParameters(RegionSlot[k]);
  } else {
    RegionAz[MatchedRegion] = SegMean;
    sf->GetParameters(RegionSlot[MatchedRegion]);
  }
}

void SourceRegionMemory::ExtendSegment(float a) {
  const float len = static_cast<float>(SegLen);
  const float prod = SegMean * len;
  const float sum = a + prod;
  // Running mean without a stored history: a mean of 40 over 3 blocks and a new azimuth of 44 give
  // (44 + 120) / 4 = 41.
  SegMean = sum / static_cast<float>(SegLen + 1);
  SegLen += 1;
}

void SourceRegionMemory::Step(float a, int vadActive, RTSpatialFilterAPI* sf) {
  if (pSlots == nullptr || sf == nullptr) return;
  const int n = RegionCount;
  const int m = n < kRegions ? n : kRegions;

  if (vadActive != 1) {
    CloseSegment(n, sf);
    SegLen = 0;
    SegMean = 0.0f;
    return;
  }
  if (std::fabs(a - SegRef) < kMatchDeg) {
    if (InRegion == 1) {
      ExtendSegment(a);
      return;
    }
  } else {
    CloseSegment(n, sf);
    InRegion = 0;
    SegLen = 0;
    SegMean = 0.0f;
  }
  // Search the regions known at entry; a later match overrides an earlier
  // one, each restoring its snapshot.
  bool matched = false;
  for (int k = 0; k < m; ++k) {
    if (std::fabs(a - RegionAz[k]) < kMatchDeg) {
      sf->SetParameters(RegionSlot[k]);
      InRegion = 1;
      MatchedRegion = k;
      SegRef = RegionAz[k];
      matched = true;
    }
  }
  ExtendSegment(a);
  // An unknown talker is followed by the segment's own mean, so the next block is compared with
  // that instead of a stored azimuth.
  if (!matched) SegRef = SegMean;
}
