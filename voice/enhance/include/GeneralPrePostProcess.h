// DC removal and pre-emphasis of every reference and microphone before the
// echo canceller, and de-emphasis of the front end's result after it. Works
// in place on hop samples per channel; uses the first hop floats of the
// caller's scratch block during PreProcess and PostProcess only.
#pragma once
#include <cstdint>

#include "myMalloc.h"
#include "qvd_types.h"

struct PrePostProcessPar {
  int32_t RefCutoffHz;  // corner of the references' DC removal
  int32_t MicCutoffHz;  // corner of the microphones' DC removal
};
static_assert(sizeof(PrePostProcessPar) == 8, "two 32-bit words");
extern const PrePostProcessPar DefaultPrePostProcessPar;  // {100, 39}

class GeneralPrePostProcess : public alignAllocator {
 public:
  virtual ~GeneralPrePostProcess() {}
  // 0, or 0xC0000001 on more than 6 microphones, more than 4 references, a
  // scratch block below hop floats or a failed filter allocation.
  virtual NTSTATUS Init(unsigned hop, unsigned mics, unsigned refs, unsigned fs, void* scratch, int scratchSize) = 0;
  // 28 (mics + refs) + 8 mics bytes; the emphasis states fill the first
  // 12 mics + 4 refs of them.
  virtual int QueryParameterSize() = 0;
  virtual int GetParameters(unsigned char* dst) = 0;
  virtual int SetParameters(unsigned char* src) = 0;
  virtual void Reset() = 0;
  virtual void SetPrePostProcessPar(PrePostProcessPar* par) = 0;
  virtual void PreProcess(float** ref, float** mic) = 0;
  // second may be null.
  virtual void PostProcess(float** out, float** second) = 0;
};

// Null when the allocation or Init fails (nothing stays allocated).
GeneralPrePostProcess* CreateGeneralPrePostProcess(unsigned hop, unsigned mics, unsigned refs, unsigned fs,
                                                   void* scratch, int scratchSize);
