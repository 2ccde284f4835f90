// Analysis window: frames each 256-sample block into an N-sample window over
// the most recent input (N = 256, 512 or 1024), weights it with the sine
// window (AnaSynWin.h) and transforms it into N/2+1 bins in CCS layout,
// unscaled. Created by CreateAnaWin; released with delete.
//
// All memory is taken by Init. The first blocks after creation or Reset see
// zeros as earlier input. Saved state (Get/SetParameters) is the newest N-256
// input samples as native floats, QueryParameterSize() bytes.
#pragma once
#include "AnaSynWin.h"
#include "ipp_types.h"
#include "myMalloc.h"
#include "qvd_types.h"

class AnaWinAPI : public alignAllocator {
 public:
  virtual ~AnaWinAPI() {}
  // 0; STATUS_UNSUCCESSFUL for N not in {256, 512, 1024} or M not 256 (nothing
  // changed) or a failed allocation (everything released). SampleRate and
  // winType are not read.
  virtual NTSTATUS Init(INT N, INT M, INT SampleRate, WinType winType) = 0;
  virtual NTSTATUS SetWinType(WinType winType) = 0;  // 0, no effect
  // M samples in; X receives N/2+1 bins and is also the frame buffer, so it
  // must hold N+2 floats.
  virtual void Analysis(Ipp32f* x, Ipp32fc* X) = 0;
  virtual void Reset() = 0;
  virtual INT QueryParameterSize() = 0;  // 4 * (N - 256) bytes
  virtual void GetParameters(PBYTE pParameters) = 0;
  virtual void SetParameters(PBYTE pParameters) = 0;
};

// Null when the object cannot be allocated or Init fails.
AnaWinAPI* CreateAnaWin(int N, int M, int SampleRate, WinType winType);
