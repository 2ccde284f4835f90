// High-pass filter of the processed mono block: a fixed third-order recursive
// filter for 16000 Hz that removes low-frequency rumble (zero gain at 0 Hz,
// about -40 dB at 50 Hz, -4.3 dB at 100 Hz, flat within 0.1 dB from 200 Hz).
// The state (three floats) carries over from block to block. Results are 0
// for success and 0xC0000001 for failure.
#pragma once
#include "myMalloc.h"
#include "qvd_types.h"

enum EIIREType { eIIR_HighPass16k = 0 };

class MicIIRFilterAPI : public alignAllocator {
 public:
  virtual ~MicIIRFilterAPI() {}
  // 16000 and type 0 clear the state; anything else fails and changes nothing.
  virtual NTSTATUS Init(int sampleRate, EIIREType type) = 0;
  // n samples from in to out, which may be the same array; n < 1 does nothing.
  virtual void Filter(float* in, int n, float* out) = 0;
  virtual void Reset() = 0;
  // Saved state: the three state floats, 12 bytes.
  virtual int QueryParameterSize() = 0;
  virtual NTSTATUS GetParameters(unsigned char* dst) = 0;
  virtual NTSTATUS SetParameters(unsigned char* src) = 0;
};

// Null for any rate but 16000, any type but 0, or a failed allocation.
MicIIRFilterAPI* CreateMicIIRFilter(int sampleRate, EIIREType type);
