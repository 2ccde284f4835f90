// The generalized sidelobe canceller behind RTSpatialFilterAPI. Its state is
// private; the tests reach it through RTSpatialFilterTestPeer (a test
// header). The scratch pointers are valid only within and right after a call.
#pragma once
#include <cstdint>

#include "RTSpatialFilterAPI.h"

class RTSpatialFilter : public RTSpatialFilterAPI {
 public:
  static constexpr int kMaxMics = 8;
  static constexpr int kBins = 257;      // N
  static constexpr int kPadded = 258;    // v: weight entries, steering stride in complex values
  static constexpr int kWorkFloats = 260;  // w: floats per work array
  // The only configuration Lock accepts.
  static constexpr int kRate = 16000;
  static constexpr int kBlockLen = 256;
  static constexpr int kFftSize = 512;

  RTSpatialFilter();
  ~RTSpatialFilter() override;
  int Init(int geometry, int variant) override;
  int Lock(int rate, int blockLen, int fftSize, int numMics, int refMode, int* pairs, int numPairs, void* mem,
           int memSize) override;
  int GetIOBlockLength() override { return IOBlockLength; }
  int GetEnable() override { return Enable; }
  int ProcessOneBlock(Ipp32fc** in, Ipp32fc** out) override;
  int ProcessOneBlock(float**, float**) override { return 0; }
  void SetValue(int id, void* data) override;
  void GetValue(int id, void* out) override;
  int QueryParameterSize() override;
  int GetParameters(unsigned char* dst) override;
  int SetParameters(unsigned char* src) override;

  static float myComplexMagFast(float re, float im);

  // Scratch bytes that Lock requires for this configuration (the published
  // sizes, which also hold the buffers of their own that six microphones with
  // three pairs may need in refMode 1). Also yields the byte offsets of the
  // blocking-signal buffers and of Out0 when those pointers are given. 0 for
  // a configuration that Lock refuses.
  static int64_t ScratchPlan(int numMics, int refMode, const int* pairs, int numPairs,
                             int64_t* blockOffset = nullptr, int64_t* outOffset = nullptr);

 private:
  friend struct RTSpatialFilterTestPeer;

  // The microphones aligned to microphone 0 for the beam and the coherence.
  struct BeamMics {
    int mic[kMaxMics];
    int count;
  };
  // The block's coherence as the canceller's gate sees it (before the
  // recursive smoothing when that is on), and its shortfall below the floor.
  struct BlockCoherence {
    float block;
    float deficit;
  };

  void ReleaseResources();
  void ComputeBins();
  void MultiGSC(Ipp32fc** in);
  BeamMics BeamMicrophones() const;
  float BeamGain() const;
  float AlignMicrophones(Ipp32fc** in, const BeamMics& beam, int bandLen);
  BlockCoherence FollowCoherence(float sum, int bandLen);
  void ScaleFixedBeam(const Ipp32fc* x0);
  float TargetStep() const;
  void FollowNormPower(Ipp32fc** in, const BeamMics& beam, float t, float c);
  void FormBlockingSignals(Ipp32fc** in);
  void Cancel();
  void LimitToMic0Power(const Ipp32fc* x0);
  void Adapt(float c, float deficitNow);
  void SmallRoomDetection();
  bool Refresh() const { return BlockCount < BlockLimit || SteerReset != 0; }
  bool FixedWeightGateOpen(float cg) const;
  void SteerWeight(int i, Ipp32fc* dst) const;
  void TrackFixedWeights(Ipp32fc** in, float t, float cg);
  void FixedBeam(Ipp32fc** in, const BeamMics& beam);
  void AnalyseOutput(float cg);
  void AdaptFixedWeights(Ipp32fc** in, float cg);

  int Enable;
  int SampleRate;
  int IOBlockLength;
  int FftSize;
  int NumBins;
  int BlockCount;
  int BlockLimit;
  int NumMics;
  int NumPairs;
  int Pairs[kMaxMics][2];
  int RefMode;
  int Variant;
  int BeamAverage;
  int AncOn;
  int EvenMicsOnly;
  SfPara Para;
  Ipp32fc* Steer[kMaxMics];
  int SteerReset;
  int NoiseHintOn;
  float NoiseHint;
  Ipp32fc** FixedW;
  float* TargetPow;
  Ipp32fc** TargetXs;
  Ipp32fc** AncW;
  float CohFloor;
  float* NormPow;
  int BandLo, BandHi;
  int SplitBin;
  float Coh;
  float CohOut;
  float CohDeficit;
  int SmallRoom, SmallRoomCount;
  int SmallRoomBins;
  float SmallRoomAlpha;
  // Fixed-beam weight tracking of variants 1 and 2: output band analysis.
  // The step and smoothing values are never set by any operation (0).
  float FixedStep;
  float MagMean;
  float MagSmooth;
  float MagMin1, MagMin2;
  int MinCount;
  int MinWindow;
  float MagRatio;
  float SpeechProb;
  float ProbSmooth;
  float AdaptFactor;
  float BaseSmooth;
  float HiBandSmooth, LoBandSmooth;
  float HiBandRef, LoBandRef;
  float TiltRatio;
  // Scratch (borrowed).
  Ipp32fc* Block[kMaxMics];
  Ipp32fc* Out0;
  Ipp32fc* Out1;
  float* Work1;
  float* Work2;  // Tmp spans Work1 and Work2
  float* Work3;
  Ipp32fc* Tmp;
  Ipp32fc* Rtf[kMaxMics];
  bool Locked;
};
