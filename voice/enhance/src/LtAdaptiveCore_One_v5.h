// Adaptive core of the echo canceller. Every block, after the frame has formed
// each microphone's echo estimate and error, it checks the filters for
// divergence, runs the double-talk and echo-path-change detectors, estimates
// the residual echo per bin from the two dominant partitions, turns the ratio
// of residual echo to error power per band into a step ratio per bin, runs
// the far-end single-talk detector and finally the filter update.
#pragma once
#include <cstdint>

#include "AecShared.h"
#include "FarEndSTDet_v6.h"
#include "LiteAecPar.h"
#include "LtDTD_Tarvik.h"
#include "LtEPCD_Tarvik.h"
#include "LtUpdateFilter_prop_v3.h"
#include "QvdFFT.h"
#include "QvdOwned.h"
#include "ReEchoEs_v4.h"
#include "myMalloc.h"
#include "qvd_types.h"

// Divergence check on the block powers: 0 sound, 1 suspicious, 2 diverged.
class LtSoundnessCheck2 : public alignAllocator {
 public:
  NTSTATUS Init(unsigned hop);
  void UnInit() {}
  int Process(LtPows* pows, LtSysPara* para);
  int QueryParameterSize() { return 0; }
  int GetParameters(unsigned char*) { return 0; }
  int SetParameters(unsigned char*) { return 0; }

  int32_t ErrorCount() const { return errCount_; }
  int32_t EpcCount() const { return epcCount_; }

 private:
  int hop_ = 0;
  float powLimit_ = 0.0f;   // 1.86 hop: louder than full scale
  float allowance_ = 0.0f;  // hop 0.0043^2: error may exceed the microphone by this
  int32_t errCount_ = 0;
  int32_t epcCount_ = 0;
};
LtSoundnessCheck2* CreateLtSoundnessCheck2(unsigned hop);

// Step ratio of one band from its residual-echo and error powers.
class LtREBSSC_v2 : public alignAllocator {
 public:
  NTSTATUS Init(unsigned filterLen, unsigned hop, unsigned N);
  void UnInit() {}
  // Writes StepRatio = ratio * Mu2.
  void Process(const float* see, const float* ree, int len, LtSysPara* para);

 private:
  int filterLen_ = 0, half_ = 0, hop_ = 0, N_ = 0, bins_ = 0;
};
LtREBSSC_v2* CreateLtREBSSC_v2(unsigned filterLen, unsigned hop, unsigned N);

class LtAdaptiveCore_One_v5 : public alignAllocator {
 public:
  ~LtAdaptiveCore_One_v5() { UnInit(); }
  // 0, or 0xC0000001 on a bad dimension or any failed allocation, carve or
  // sub-object (everything taken is released).
  NTSTATUS Init(unsigned filterLen, unsigned N, unsigned hop, unsigned fs, unsigned P, unsigned M, unsigned mics,
                void*& cursor, int& bytesLeft, SharedTmpBuf tmp);
  void UnInit();
  // One block. avgErr is also the residual-echo block (reEcho[0]) that this
  // call overwrites; echo, micHist and err hold half samples per microphone.
  void Process(float* mixedRef, float* avgErr, float* avgEcho, float* avgMic, float** echo, float** micHist,
               float** err, float** reEcho, Ipp32fc*** X, Ipp32fc**** W, LtPows* pows, LtSysPara* para);
  // Residual-echo power per bin into the shared float array.
  void REE(int d, LtSysPara* para);
  void Reset();
  void ResetAco();
  void Reset_ByFilterDiverge();
  void SetAecPar(AdaptiveCore_One_v5_Par* aco, FarEndSTDet_v6_Par* festd, VoiceActDet_v6_Par* vad,
                 Vad_NearEndLowFreq_v1_Par* vnelf, ReEchoEs_v4_Par* ree, UpdateFilter_prop_v3_Par* ufp,
                 DTD_Tarvik_Par* dtd, UsingFilterCoeff_v1_Par* ufc);
  // ReEchoMic clamped to 0 ... mics - 1 and written back (any alignment).
  void SetAcoPar(AdaptiveCore_One_v5_Par* p);
  int GetStateOfAec();
  int GetFevad();
  int GetNevad();
  void SetFestdAggresive(float* p, int n);
  void SetNoisePowerSpectrum(float* psd);
  void GetReEchoEs(float* src, float* ref, float* dst, int n);
  int QueryParameterSize();
  int GetParameters(unsigned char* dst);
  int SetParameters(unsigned char* src);

  static void FirstOrderRecursion(float* s, float a, const float* x, int n);
  static void FirstOrderRecursionC(Ipp32fc* s, float a, const Ipp32fc* x, int n);

  // Read-outs.
  const AdaptiveCore_One_v5_Par& Par() const { return par_; }
  const float* StepRatios() const { return stepRatio_; }
  const float* See() const { return see_.get(); }
  const float* Sxx(int row) const { return sxx_[row].get(); }
  const float* Sxx2(int row) const { return sxx2_[row].get(); }
  const Ipp32fc* Sex(int row) const { return sex_[row].get(); }
  int BandStart(int b) const { return bandStart_[b]; }
  int BandWidth(int b) const { return bandWidth_[b]; }
  float A1() const { return a1_; }
  float LambdaE() const { return lambdaE_; }
  LtSoundnessCheck2* Soundness() { return sc_.get(); }
  LtDTD_Tarvik* Dtd() { return dtd_.get(); }
  LtEPCD_Tarvik* Epcd() { return epcd_.get(); }
  LtUpdateFilter_prop_v3* Update() { return uf_.get(); }
  ReEchoEs_v4* Leakage() { return ree_.get(); }
  FarEndSTDet_v6* Festd() { return festd_.get(); }

 private:
  static void ShiftIn(float* frame, const float* x, int keep, int hop);

  int M_ = 0, mics_ = 0, P_ = 0, q_ = 1, filterLen_ = 0, hop_ = 0, half_ = 0, overlap_ = 0, halfMinusHop_ = 0,
      N_ = 0, bins_ = 0, order_ = 0, fs_ = 0;
  AdaptiveCore_One_v5_Par par_ = {};
  float a1_ = 0.0f, a2_ = 0.0f, lambdaE_ = 0.0f;
  int bandStart_[8] = {}, bandWidth_[8] = {};
  // Heap.
  qvd::RTAlignedBlock<float[]> sxx_[2];
  qvd::RTAlignedBlock<float[]> sxx2_[2];
  qvd::RTAlignedBlock<Ipp32fc[]> sex_[2];
  qvd::RTAlignedBlock<float[]> see_;
  qvd::RTAlignedBlock<float[]> errFrame_;
  qvd::RTAlignedBlock<float[]> echoFrame_;
  qvd::RTAlignedBlock<float[]> micFrame_;
  qvd::RTAlignedBlock<Ipp32fc*[]> partTable_;
  IppsFFTSpec_R_32f* fft_ = nullptr;
  // Carved and lent.
  float* stepRatio_ = nullptr;
  Ipp32fc* Y_ = nullptr;
  Ipp32fc* D_ = nullptr;
  SharedTmpBuf tmp_ = {};
  // Sub-objects.
  qvd::Owned<LtSoundnessCheck2> sc_;
  qvd::Owned<LtREBSSC_v2> bssc_;
  qvd::Owned<LtDTD_Tarvik> dtd_;
  qvd::Owned<LtEPCD_Tarvik> epcd_;
  qvd::Owned<LtUpdateFilter_prop_v3> uf_;
  qvd::Owned<ReEchoEs_v4> ree_;
  qvd::Owned<FarEndSTDet_v6> festd_;
};

// Null when Init fails (nothing stays allocated).
LtAdaptiveCore_One_v5* CreateLtAdaptiveCore_One_v5(unsigned filterLen, unsigned N, unsigned hop, unsigned fs,
                                                    unsigned P, unsigned M, unsigned mics, void*& cursor,
                                                    int& bytesLeft, SharedTmpBuf tmp);
