// Partitioned frequency-domain filter update: every active partition of every
// microphone's echo filter takes the normalised gradient through a raised-sine
// window; one partition per block, in turn, is constrained back to N/2 taps,
// with the part that spilled over its boundary carried into its neighbours.
// Also tracks the pair of partitions with the most energy (DomPartition).
#pragma once
#include <cstdint>

#include "AecShared.h"
#include "LiteAecPar.h"
#include "QvdFFT.h"
#include "myMalloc.h"
#include "qvd_types.h"

class LtUsingFilterCoeff_v1;

// The frequency-domain windows on a CCS spectrum of K + 1 bins (K = N/2):
// sine window 1/2 (1 + sin(2 pi n / N)) and the two spill weights of the
// constraint, cos^2 and sin^2 of pi n / N over the second half. dst may be
// src.
void SinWindow(const Ipp32fc* src, Ipp32fc* dst, int K);
void ForwardCompensate(const Ipp32fc* src, Ipp32fc* dst, int K);
void BackwardCompensate(const Ipp32fc* src, Ipp32fc* dst, int K);

class LtUpdateFilter_prop_v3 : public alignAllocator {
 public:
  ~LtUpdateFilter_prop_v3() { UnInit(); }
  NTSTATUS Init(unsigned filterLen, unsigned N, unsigned hop, unsigned fs, unsigned P, unsigned M, unsigned mics,
                void*& cursor, int& bytesLeft, SharedTmpBuf tmp);
  void UnInit();
  // Validates *p (any alignment), writes the clamped values back and restarts
  // every regulariser.
  void SetUfpPar(UpdateFilter_prop_v3_Par* p);
  void SetAecPar(UpdateFilter_prop_v3_Par* p, UsingFilterCoeff_v1_Par* ufc);
  void ResetUfp();
  void Reset();
  void Reset_ByFilterDiverge();
  // W[mic][ref][partition] and X[ref][spectrum] hold bins complex values;
  // err[mic] the half newest error samples; ratio the step ratio per bin.
  void Process(Ipp32fc**** W, Ipp32fc*** X, float** err, const float* ratio, LtSysPara* para);
  void MacMdf(Ipp32fc**** W, Ipp32fc*** X, float** err, const float* ratio, int sel, LtSysPara* para);
  // (bins * 4 + 4) * M bytes: each smoothed power spectrum, then the M
  // regularisers.
  int QueryParameterSize() const { return (bins_ * 4 + 4) * M_; }
  int GetParameters(unsigned char* dst) const;
  int SetParameters(const unsigned char* src);

  // Read-outs.
  float Regulariser(int j) const { return delta_[j]; }
  float MeanPower(int j) const { return meanS_[j]; }
  const float* SmoothedPower(int j) const { return S_[j]; }
  int32_t RoundRobin() const { return c_; }
  int32_t Dominant() const { return d_; }
  const float* PartitionEnergy() const { return eInst_; }
  const float* SmoothedEnergy() const { return eSm_; }
  float RegInit() const { return dInit_; }
  float RegMax() const { return dMax_; }
  float RegMin() const { return dMin_; }
  LtUsingFilterCoeff_v1* Holder() { return holder_; }

 private:
  int M_ = 0, mics_ = 0, P_ = 0, q_ = 1, filterLen_ = 0, hop_ = 0, half_ = 0, fs_ = 0, order_ = 0, N_ = 0,
      bins_ = 0;
  IppsFFTSpec_R_32f* fft_ = nullptr;
  float** S_ = nullptr;
  float* meanS_ = nullptr;
  float* delta_ = nullptr;
  float* eInst_ = nullptr;
  float* eSm_ = nullptr;
  float* split_ = nullptr;  // gradient products in split rows, 2 * (half + 8)
  float raiseRatio_ = 0, lowerRatio_ = 0, raiseFactor_ = 0, lowerFactor_ = 0;
  float dInit_ = 0, dMax_ = 0, dMin_ = 0;
  int32_t delayRef_ = 0, delayMic_ = 0, enableDelayTrack_ = 0;
  int32_t c_ = 0, d_ = 0;
  Ipp32fc* G_ = nullptr;
  Ipp32fc* spare_ = nullptr;
  SharedTmpBuf tmp_ = {};
  LtUsingFilterCoeff_v1* holder_ = nullptr;
};

// Null when an allocation, carve, transform set-up or the holder fails.
LtUpdateFilter_prop_v3* CreateLtUpdateFilter_v3(unsigned filterLen, unsigned N, unsigned hop, unsigned fs,
                                                unsigned P, unsigned M, unsigned mics, void*& cursor,
                                                int& bytesLeft, SharedTmpBuf tmp);
