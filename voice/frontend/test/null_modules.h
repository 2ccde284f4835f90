// Modules that set up and do nothing: the bases of the test spies that stand
// in for them inside a processing object.
#pragma once
#include "BSSNRLTAPI.h"
#include "RTSpatialFilterAPI.h"
#include "RTSteerVectorAPI.h"

// Setup calls answer 1, the value the tests here take as success, and GetEnable reports the module
// on, so a host goes on to call it. Processing writes no output and GetValue leaves the caller's
// variable as it was; a spy must override whatever its host reads back. The block length of 256
// matches the hop the filter tests lock with.
class NullSpatialFilter : public RTSpatialFilterAPI {
 public:
  int Init(int, int) override { return 1; }
  int Lock(int, int, int, int, int, int*, int, void*, int) override { return 1; }
  int GetIOBlockLength() override { return 256; }
  int GetEnable() override { return 1; }
  int ProcessOneBlock(Ipp32fc**, Ipp32fc**) override { return 1; }
  int ProcessOneBlock(float**, float**) override { return 1; }
  void SetValue(int, void*) override {}
  void GetValue(int, void*) override {}
  int QueryParameterSize() override { return 0; }
  int GetParameters(unsigned char*) override { return 0; }
  int SetParameters(unsigned char*) override { return 0; }
};

class NullNoiseReduction : public BSSNRLTAPI {
 public:
  int Init() override { return 1; }
  int Lock(int, int, void*, int) override { return 1; }
  int GetIOBlockLength() override { return 256; }
  int GetEnable() override { return 1; }
  void ProcessOneBlock(Ipp32fc**, Ipp32fc**) override {}
  void ProcessOneBlock(float**, float**) override {}
  void SetValue(int, void*) override {}
  void GetValue(int, void*) override {}
};

class NullSteerVector : public RTSteerVectorAPI {
 public:
  int Init(int, int) override { return 1; }
  int Lock(int, int, int, void*, int) override { return 1; }
  int SetNonUniformMicDist(int*, int) override { return 1; }
  // Returns no vectors and leaves both int outputs unset, so a host that reads them needs a spy
  // that overrides this.
  Ipp32fc* SteerVectorGen(int, float, float, int*, int*) override { return nullptr; }
};
