// Residual echo leakage: the least-squares slope of the error power spectrum
// on the echo-estimate power spectrum, averaged over time at a rate that
// follows the double-talk measure, kept between 0.005 and 1. The residual
// echo is the echo estimate times sqrt(scale * leakage).
#pragma once
#include <cstdint>

#include "AecShared.h"
#include "LiteAecPar.h"
#include "myMalloc.h"
#include "qvd_types.h"

class ReEchoEs_v4 : public alignAllocator {
 public:
  virtual ~ReEchoEs_v4();
  // Carves four bins-float vectors from the cursor; 0 or 0xC0000001.
  virtual NTSTATUS Init(unsigned N, unsigned hop, unsigned fs, void*& cursor, int& bytesLeft);
  // Y: echo-estimate spectrum, E: error spectrum (bins complex each).
  virtual void Process(const Ipp32fc* Y, const Ipp32fc* E, float unused1, float unused2, float refPow,
                       LtSysPara* para);
  virtual void Reset();
  virtual void Reset_ByFilterDiverge() { Reset(); }
  virtual int GetAdaptedState() { return adapted_; }
  virtual void SetAdaptedState(int s) { adapted_ = s; }
  virtual float GetLeakEst() { return leak_; }
  virtual void SetLeakEst(float v) { leak_ = v; }
  // dst[i] = src[i] * sqrt(scale * min(leakage, 1)); ref is not read.
  virtual void GetReEchoEs(const float* src, const float* ref, float* dst, int n);

  void UnInit();
  void SetReePar(ReEchoEs_v4_Par* p);
  void SetAecPar(ReEchoEs_v4_Par* p) { SetReePar(p); }
  float Scale() const { return scale_; }
  float Covariance() const { return n1_; }
  float Variance() const { return n2_; }

 private:
  int N_ = 0, hop_ = 0, bins_ = 0, fs_ = 0;
  float* pe_ = nullptr;
  float* py_ = nullptr;
  float* de_ = nullptr;
  float* dy_ = nullptr;
  float* meanE_ = nullptr;
  float* meanY_ = nullptr;
  float n1_ = 1e-16f, n2_ = 1e-16f, leak_ = 0.0f;
  int32_t adapted_ = 0, counter_ = 0;
  float mu_ = 0.0f, rateBase_ = 0.0f, rateCap_ = 0.0f;
  float scale_ = 1.0f;
};

// Null when a carve or an allocation fails.
ReEchoEs_v4* CreateReEchoEs_v4(unsigned N, unsigned hop, unsigned fs, void*& cursor, int& bytesLeft);
