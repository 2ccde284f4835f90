// The steering-vector generator behind RTSteerVectorAPI. Its members are
// public so that the tests can read the geometry it derived.
#pragma once
#include "RTSteerVectorAPI.h"

class RTSteerVector : public RTSteerVectorAPI {
 public:
  static constexpr int kMaxMics = 8;

  RTSteerVector();
  ~RTSteerVector() override {}
  int Init(int type, int dist) override;
  int Lock(int rate, int numMics, int fftSize, void* mem, int memSize) override;
  int SetNonUniformMicDist(int* dist, int count) override;
  Ipp32fc* SteerVectorGen(int refMode, float azimuth, float elevation, int* numVectors, int* vectorLen) override;

  int ArrayType;
  int NumMics;
  int MicDist;  // spacing (linear) or radius (circular), mm
  int SampleRate;
  int NumBins;
  int FftSize;  // used by SetNonUniformMicDist; Lock does not change it
  float PhaseScale[kMaxMics];  // radians per bin per unit of projection
  Ipp32fc* SteerBuf[kMaxMics];
  int LockedMics;  // microphones whose buffers the last successful Lock placed

 private:
  void FillVector(Ipp32fc* dst, float projection, float scale) const;
};
