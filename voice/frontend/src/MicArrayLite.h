// Version 0 of the processing object: the voice path in two stages with a
// hand-over record between them, on planar float channels of 256 samples.
#pragma once
#include "MicArrayChannelSet.h"
#include "MicArrayLtAPI.h"
#include "ProcessCore0.h"
#include "ProcessCore1.h"
#include "myMalloc.h"
#include "QvdOwned.h"

class MicArrayLite : public MicArrayLtAPI, public alignAllocator {
 public:
  MicArrayLite() = default;
  ~MicArrayLite() override;
  MicArrayLite(const MicArrayLite&) = delete;
  MicArrayLite& operator=(const MicArrayLite&) = delete;

  int Init(UINT MicNum, UINT SpkNum, PUINT ProcessMicNum, UINT ProcessSpkNum, PULONG SampleRateIn,
           PULONG SampleRateOut, PULONG SampleRateWork, PULONG OutBlockSize, PULONG InBlockSize, PINT Configuration,
           PVOID DervbCPara) override;
  // 16-bit interleaved blocks: full scale is 1.0 on the float path; the
  // result is truncated toward zero on the way out.
  int ProcessOneBlock(PSHORT mic, PSHORT out, PSHORT ref) override;
  // Interleaved float blocks on the float path's scale.
  int ProcessOneBlock(float* mic, float* out, float* ref) override;
  // Planar channels; mic is changed in place and out may be mic. Returns MicNum.
  int ProcessOneBlock(float** mic, float** out, float** ref) override;
  void StartDump(PCHAR, PCHAR) override {}
  void StopDump() override {}
  void DumpBabNsParams() override {}
  int QueryParameterSize() override;
  int GetParameters(UCHAR* dst) override;
  int SetParameters(UCHAR* src) override;
  // Records whose size does not fit, or whose values would index or size
  // past what the object holds, are ignored.
  void SetValue(INT id, PVOID data, PINT size) override;
  void GetValue(INT id, PVOID out, PINT size) override;
  void Reset() override;
  void UnInit();

  // The stages, for the processing object's tests.
  ProcessCore0* Core0() { return pCore0.get(); }
  ProcessCore1* Core1() { return pCore1.get(); }

 private:
  qvd::Owned<ProcessCore0> pCore0;
  qvd::Owned<ProcessCore1> pCore1;
  int MicNum = 0, SpkNum = 0;
  int InBlockLen = 256, OutBlockLen = 256, RefBlockLen = 256;
  ChannelSet<float> ppMicBuf;
  ChannelSet<float> ppSpkBuf;
  ChannelSet<float> ppSpkRaw;  // the last reference received, unprocessed
  qvd::AlignedBlock<INT> pHandover;
};
