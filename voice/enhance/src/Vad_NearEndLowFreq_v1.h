// Low-frequency near-end activity: the smoothed mean of the lowest bins of the
// error power spectrum against a floor tracked within a level range.
#pragma once
#include <cstdint>

#include "LiteAecPar.h"
#include "myMalloc.h"
#include "qvd_types.h"

class Vad_NearEndLowFreq_v1 : public alignAllocator {
 public:
  ~Vad_NearEndLowFreq_v1() { UnInit(); }
  NTSTATUS Init(unsigned hop, unsigned N, unsigned fs);
  void UnInit();
  // Validates *p (any alignment), writes the clamped levels and rates back,
  // and restarts the level and the floor.
  void SetVnelfPar(Vad_NearEndLowFreq_v1_Par* p);
  void SetAecPar(Vad_NearEndLowFreq_v1_Par* p) { SetVnelfPar(p); }
  // Pe: error power spectrum (at least the band's bins).
  void FreqProcess_NearEnd(const float* Pe);
  int GetVad() const { return decision_; }

  int BandBins() const { return nb_; }
  float Level() const { return level_; }
  float Floor() const { return floor_; }
  int Window() const { return W_; }
  int Onset() const { return K_; }

 private:
  int hop_ = 0, N_ = 0, fs_ = 0, len_ = 0;
  float bw_ = 0.0f;
  int nb_ = 1;
  float lo_ = 0.0f, hi_ = 0.0f;
  float riseCap_ = 1.0f, thrFactor_ = 1.0f;
  float attack_ = 0.0f, release_ = 0.0f, floorRise_ = 0.0f, floorFall_ = 0.0f;
  int32_t enableFloor_ = 0;
  int W_ = 1, K_ = 0;
  float level_ = 0.0f, floor_ = 0.0f, thr_ = 0.0f;
  int32_t* votes_ = nullptr;
  int decision_ = 0;
};

// Null when an allocation fails.
Vad_NearEndLowFreq_v1* CreateVad_NearEndLowFreq_v1(unsigned hop, unsigned N, unsigned fs);
