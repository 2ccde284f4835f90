// The host's processing object: forwards every call to the inner object its
// version selects and reads the keyword stream and talker direction after
// each block.
#pragma once
#include "MicArrayLtAPI.h"
#include "myMalloc.h"
#include "QvdOwned.h"

// Wraps one MicArrayLtAPI object behind the host's interface and keeps the per-block read-outs
// beside it. The inner object is held by an owning pointer, so copying is deleted and Inner lends
// a pointer that the caller must not free or keep beyond the owner's life. GetLastInfo returns a
// reference to the member itself, zeroed at construction, so a caller that needs a stable value
// has to copy it. GetKeyWordBuf is deliberately empty and leaves both the buffer and the size
// untouched.
class MicArrayLtMerge : public MicArrayLtMergeAPI, public alignAllocator {
 public:
  MicArrayLtMerge() = default;
  ~MicArrayLtMerge() override;
  MicArrayLtMerge(const MicArrayLtMerge&) = delete;
  MicArrayLtMerge& operator=(const MicArrayLtMerge&) = delete;

  int Init(LtMicArrayVer version, UINT MicNum, UINT SpkNum, PUINT ProcessMicNum, UINT ProcessSpkNum,
           PULONG SampleRateIn, PULONG SampleRateOut, PULONG SampleRateWork, PULONG OutBlockSize, PULONG InBlockSize,
           PINT Configuration, PVOID DervbCPara, PCHAR name) override;
  void ProcessOneBlock(PSHORT in, PSHORT out, PSHORT ref) override;
  void ProcessOneBlock(float* in, float* out, float* ref) override;
  void ProcessOneBlock(float** in, float** out, float** ref) override;
  void StartDump(PCHAR a, PCHAR b) override;
  void StopDump() override;
  void DumpBabNsParams() override;
  int QueryParameterSize() override;
  void GetParameters(UCHAR* dst) override;
  void SetParameters(UCHAR* src) override;
  void SetValue(INT id, PVOID data, PINT size) override;
  void GetValue(INT id, PVOID out, PINT size) override;
  void Reset() override;
  void GetKeyWordBuf(PVOID, PINT) override {}
  void UnInit();
  void ProcessKWS();

  MicArrayLtAPI* Inner() { return pMicArrayLt.get(); }
  const ProcessedInfo& GetLastInfo() const { return LastInfo; }

 private:
  qvd::Owned<MicArrayLtAPI> pMicArrayLt;
  INT InfoSize = 0;
  ProcessedInfo LastInfo = {};
  INT SkipReadOut = 0;
  INT SourceNum = 0;
  ULONG InBlockLen = 0;
};
