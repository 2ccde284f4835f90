// Source-region memory of the single-object processing variant: up to five
// talker regions, each an azimuth with a snapshot of the spatial filter's
// adapted state. A voiced segment whose tracked azimuth stays within 5 degrees
// for 126 blocks or more (about 2 s) is learnt as a region when it ends; voice
// that later comes from within 5 degrees of a known region restores that
// region's snapshot into the spatial filter, and when such a segment ends
// after 126 blocks or more the region's azimuth and snapshot are refreshed.
//
// Azimuth distances are plain absolute differences, without wrap-around at
// 360 degrees. Memory: one block for the five snapshots, taken by Allocate
// (at set-up) and freed by Release; Step allocates nothing.
#pragma once
#include <cstddef>

#include "RTSpatialFilterAPI.h"
#include "qvd_types.h"

struct SourceRegionMemory {
  static constexpr int kRegions = 5;
  static constexpr float kMatchDeg = 5.0f;
  static constexpr int kMinSegmentBlocks = 126;

  float RegionAz[kRegions];
  unsigned char* RegionSlot[kRegions];  // points into pSlots, one snapshot each
  int RegionCount;                      // regions stored so far
  int InRegion;                         // the segment belongs to a known region
  int MatchedRegion;                    // that region (valid while InRegion)
  float SegRef;
  float SegMean;
  int SegLen;
  int SlotBytes;
  unsigned char* pSlots;

  // Everything zero, no snapshots held.
  void Clear();
  // Five zeroed snapshots of slotBytes rounded up to a multiple of 8, in one
  // block (tag "PCAA"). Releases what it held first. 1, or 0 (nothing held)
  // for a non-positive size or a failed allocation.
  int Allocate(int slotBytes);
  void Release();
  // One block: azimuth a in degrees and the block's voice decision (voice
  // when exactly 1). Saves and restores through the filter's Get/
  // SetParameters; does nothing before Allocate succeeded or without filter.
  void Step(float a, int vadActive, RTSpatialFilterAPI* sf);

 private:
  void CloseSegment(int n, RTSpatialFilterAPI* sf);
  void ExtendSegment(float a);
};
