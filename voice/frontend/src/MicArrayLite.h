// Version 0 of the processing object: the voice path in two stages with a
// hand-over record between them, on planar float channels of 256 samples.
#pragma once
#include "MicArrayChannelSet.h"
#include "MicArrayLiteObject.h"
#include "ProcessCore0.h"
#include "ProcessCore1.h"
#include "myMalloc.h"
#include "QvdOwned.h"

class MicArrayLite : public MicArrayLiteObject, public alignAllocator {
 public:
  ~MicArrayLite() override;

  using MicArrayLiteObject::ProcessOneBlock;
  int ProcessOneBlock(float** mic, float** out, float** ref) override;
  // Records whose size does not fit, or whose values would index or size
  // past what the object holds, are ignored.
  void SetValue(INT id, PVOID data, PINT size) override;
  void GetValue(INT id, PVOID out, PINT size) override;

  // The stages, for the processing object's tests.
  ProcessCore0* Core0() { return pCore0.get(); }
  ProcessCore1* Core1() { return pCore1.get(); }

 private:
  // 1 on success; 0 when a rate or count is refused (the object stays as it
  // was), or with everything released when there is no reference or a stage
  // cannot be set up.
  int SetUp(const MicArraySetupArgs& args) override;
  void UnInit();
  LtGeneralAEC_v2* Canceller() override { return pCore0 != nullptr ? pCore0->Canceller() : nullptr; }
  bool CancellerOn() override { return pCore0 != nullptr && pCore0->CancellerOn(); }

  qvd::Owned<ProcessCore0> pCore0;
  qvd::Owned<ProcessCore1> pCore1;
  int InBlockLen = 256, OutBlockLen = 256, RefBlockLen = 256;
  qvd::AlignedBlock<INT> pHandover;
};
