// Frame-by-frame voice activity detector on a time-domain signal: a two-frame
// absolute-sum energy against an adaptive threshold built from the mean and
// spread of the last energies. A Teager-energy feature tracked against its
// running minimum decides when the background is quiet enough to update the
// threshold. The first sixteen frames train the threshold.
//
// The running spread is clamped to a finite, non-negative variance, so that
// the rounding drift of the running sums over arbitrarily long runs cannot
// make it (and the threshold) NaN or infinite.
#pragma once
#include "myMalloc.h"
#include "qvd_types.h"

class VAD final {
 public:
  static constexpr int kRing = 14;  // TrainLen - 1 energies
  static constexpr int kFloorHist = 8;

  VAD();
  ~VAD();  // frees both buffers; made by CreateVAD, destroyed with delete
  VAD(const VAD&) = delete;
  VAD& operator=(const VAD&) = delete;

  // Takes both buffers zeroed and resets; 1, or 0 when an allocation fails.
  virtual int Init();
  void Reset();
  // One frame of n samples; 1 for voice, 0 otherwise.
  int Activity(float* x, int n);
  void ReleaseInitResources();

  int TrainOn;
  float AbsSum, PrevAbsSum;
  float TeagerSum, PrevTeagerSum;
  float FloorMin, FloorMin2;
  int TrainCount, UpdateCount, QuietCount;
  int TrainLen;
  float* EnergyRing;
  int RingPos;
  float RingSqSum, RingMean, RingStd;
  float* FloorHist;
  float Threshold, RatioThr, MeanFactor;

 private:
  float Spread() const;
};

// Null when the object or a buffer cannot be allocated (nothing is kept).
VAD* CreateVAD();
