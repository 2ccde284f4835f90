// Single-gain dynamic range controller: look-ahead peak limiter, peak
// compressor above the output ceiling and, below it, an RMS-driven static
// curve (compressor, unity band, expander, gate) with region-dependent attack
// and release smoothing. genGainFactor gives the gain (output gain included)
// for one side-chain sample; the caller delays the signal by
// Get_LookAheadSample() samples.
//
// Levels are linear amplitudes relative to the sample full scale; dB values
// cross as signed 16.16 fixed point (65536 = 1 dB), times as float ms.
#pragma once
#include <cstdint>

#include "QvdOwned.h"

class DRCLt {
 public:
  static constexpr int kRingSize = 32;  // look-ahead ring, the longest look-ahead
  static constexpr int kHistory = 12;

  DRCLt();
  ~DRCLt();
  DRCLt(const DRCLt&) = delete;
  DRCLt& operator=(const DRCLt&) = delete;

  // Ring and default curve; 1, or 0 when the ring cannot be allocated.
  int Init();
  // fs from 200 Hz (the slope rule's block buffer must hold a sample);
  // 1, or 0 for a lower rate or a failed allocation.
  int Lock(int32_t fs);
  void ClearBuffer();
  void Release();

  int setStaticCurve(int32_t lim, int32_t comp, int32_t exp, int32_t th4, int32_t ratioC, int32_t ratioE);
  int32_t Get_LimiterTH_DB() const { return limDB_; }
  int32_t Get_CompressorTH_DB() const { return compDB_; }
  int32_t Get_ExpanderTH_DB() const { return expDB_; }
  int32_t Get_CompresorRatio() const { return ratioC_; }
  int32_t Get_ExpanderRatio() const { return ratioE_; }

  int32_t Set_InputGain(int32_t dB16);
  int32_t Set_OutputGain(int32_t dB16);
  int32_t Get_InputGain() const { return inDB_; }
  int32_t Get_OutputGain() const { return outDB_; }
  float Get_InputGain_lin() const { return inLin_; }
  float Get_OutputGain_lin() const { return outLin_; }

  float Set_PeakDetect_Attacktime(float ms);
  float Set_PeakDetect_Releasetime(float ms);
  float Set_RMSDetect_Averageime(float ms);
  float Set_LMGS_Attacktime(float ms);
  float Set_LMGS_Releasetime(float ms);
  float Set_CEGS_Attacktime(float ms);
  float Set_CGS_Releasetime(float ms);
  float Set_EGS_Releasetime(float ms);
  float Get_PeakDetect_Attacktime() const { return tPA_; }
  float Get_PeakDetect_Releasetime() const { return tPR_; }
  float Get_RMSDetect_Averageime() const { return tRMS_; }
  float Get_LMGS_Attacktime() const { return tLA_; }
  float Get_LMGS_Releasetime() const { return tLR_; }
  float Get_CEGS_Attacktime() const { return tCA_; }
  float Get_CGS_Releasetime() const { return tCR_; }
  float Get_EGS_Releasetime() const { return tER_; }

  float Set_LookAheadTime(float ms);
  float Get_LookAheadTime() const { return tLook_; }
  int Get_LookAheadSample() const { return las_; }

  int32_t Set_TransientMethod(int32_t m);
  int32_t Get_TransientMethod() const { return method_; }
  // Positive finite values only: a zero or non-finite full scale would turn
  // every later rescale into 0 x inf.
  void SetSampleFullScale(float fs2);
  float GetSampleFullScale() const { return fullScale_; }
  void RealPeakEnable(int on) { realPeak_ = on; }

  float genGainFactor(float x);
  int Filtering(float* buf, int n);
  int Filtering2(float* buf, int n);
  float translateTimeToSmoothCoef(float ms) const;
  // The look-ahead peak envelope, the crest onset and the crest end rule of
  // genGainFactor, on their own.
  void SLimiter_EnvEstimation(float a);
  void SetPeakDetect();
  void CrestPeakEndDetect();

  // Read-outs for tests and diagnostics.
  float Gain() const { return G_; }
  float Envelope() const { return env_; }
  float MeanSquare() const { return ms_; }
  float CrestAccumulator() const { return acc_; }
  int CalibrationCountdown() const { return ncal_; }
  float Lc() const { return Lc_; }
  float Le() const { return Le_; }
  float L4() const { return L4_; }
  float Lfloor() const { return Lfloor_; }
  float Tlim() const { return Tlim_; }
  float Tceil() const { return Tceil_; }
  float Kc() const { return Kc_; }
  float PeakAttackCoef() const { return aPA_; }
  int LimiterMoved() const { return lc_; }

 private:
  float DbToLin(float dB) const;
  void DeriveLimiter();  // limiter, ceiling and compressor level for the output gain
  void ComputeCoefficients();
  void ComputeRho();
  void PeakRmsMapping(float a);
  void SlopeRule();

  // Parameters.
  int32_t inDB_ = 0, outDB_ = 0;
  float inLin_ = 1.0f, outLin_ = 1.0f;
  int32_t limDB_ = 0, compDB_ = 0, expDB_ = 0, th4DB_ = 0, ratioC_ = 0, ratioE_ = 0;
  float tPA_ = 0.5f, tPR_ = 150.0f, tRMS_ = 50.0f, tLA_ = 0.3f, tLR_ = 300.0f, tCA_ = 7.6f, tCR_ = 5000.0f,
        tER_ = 300.0f, tLook_ = 0.3f;
  int32_t method_ = 0;
  int32_t coefMethod_ = 0;  // the last of 0 and 1 that set the coefficients
  float fullScale_ = 1.0f;
  float fs_ = 48000.0f;
  int realPeak_ = 1;

  // Coefficients.
  float aPA_ = 1, aPR_ = 1, aRMS_ = 1, a05_ = 1, a150_ = 1, aLR_ = 1, aCA_ = 1, aCR_ = 1, aER_ = 1, aTR_ = 1;
  float aLA_ = 1, dLA_ = 1, rho_ = 1;
  int las_ = 4;

  // Static curve.
  float Tlim_ = 0, Tcomp_ = 0, Tcomp3_ = 0, Tceil_ = 0, Kc_ = 1, Texp_ = 0, T4_ = 0;
  float Lc_ = 0, Le_ = 0, L4_ = 0, Lfloor_ = 0, Sc_ = 0, Se_ = 0, Rc_ = 1;
  int lc_ = 0;

  // Detector and gain state.
  float ms_ = 0, p_ = 0, pk_ = 0, c_ = 1.0f, pkr_ = 0, acc_ = 0.41f;
  int ncal_ = 0;
  qvd::RTBlock<float[]> ring_;
  int ringIdx_ = 0;
  float ringMax_ = 0, g1_ = 0, env_ = 0;
  float G_ = 1.0f, Gtar_ = 1.0f;
  int q_ = 3;
  int rel_ = 0;
  float cA_ = 0, cR_ = 0, cur_ = 0;
  float Tcgs_ = 5000.0f;
  int tr_ = 0, tr2_ = 0, h1_ = 0, h2_ = 0;
  int c1_ = 0, c2_ = 0, c3_ = 250;

  // Slope-rule inputs: cleared by Lock, read by the rule, filled by nothing.
  qvd::RTBlock<float[]> blockBuf_;
  int blockLen_ = 0;
  qvd::RTBlock<float[]> hist_;
  int histIdx_ = 0;
};
