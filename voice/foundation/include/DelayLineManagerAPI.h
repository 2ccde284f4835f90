// Variable delay of up to MaxDelay samples over a caller-owned float line,
// with cursors for writing the input and reading the delayed output in place.
//
// Per block of Len samples (Len <= MaxFrameCount): setDelay when the delay
// changes; prepareDelayLine(Len); write Len samples at getDelayIn(); read Len
// samples at getDelayOut() (after writing: with a delay shorter than the block
// the output runs into the fresh input); updateDelayCursor(Len).
//
// The line must hold at least MaxFrameCount + 2 * MaxDelay samples and outlive
// the object, which never frees it. Samples before the first block come from
// the end of the line (zero when the caller cleared it).
#pragma once
#include "myMalloc.h"
#include "qvd_types.h"

class DelayLineManagerAPI : public alignAllocator {
 public:
  virtual ~DelayLineManagerAPI() {}
  // 0, or STATUS_UNSUCCESSFUL (nothing changed) for a line that is too small.
  virtual NTSTATUS Init(PFLOAT DelayLine, UINT LineSizeInSamples, UINT MaxDelay, UINT MaxFrameCount) = 0;
  // Clamps to MaxDelay; returns the delay now in force.
  virtual UINT setDelay(UINT DelayNum) = 0;
  virtual UINT getDelay() = 0;
  // Arranges DelayNum held samples below the input cursor and room for Len
  // samples above it; always true.
  virtual BOOL prepareDelayLine(UINT Len) = 0;
  virtual void updateDelayCursor(UINT Len) = 0;
  virtual PFLOAT getDelayOut() = 0;
  virtual PFLOAT getDelayIn() = 0;
};

// Null when the object cannot be allocated or the line is too small.
DelayLineManagerAPI* CreateDelayLineManager(PFLOAT DelayLine, UINT LineSizeInSamples, UINT MaxDelay,
                                            UINT MaxFrameCount);
