// A spatial filter that sets up and does nothing: the base of the test spies
// that stand in for it inside a processing object.
#pragma once
#include "RTSpatialFilterAPI.h"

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
