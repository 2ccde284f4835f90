// Synthesis window: transforms each spectrum of N/2+1 CCS bins back (inverse
// divided by N), weights it with the sine window (AnaSynWin.h) and
// overlap-adds it into 256 output samples (N = 512 or 1024; for 1024 the
// fourfold overlap is halved). After the matching analysis window, an
// unchanged spectrum stream gives back the input delayed by N - 256 samples.
// Created by CreateSynWin; released with delete.
//
// All memory is taken by Init. Saved state (Get/SetParameters) is the
// overlap-add accumulator's last N-256 floats, QueryParameterSize() bytes.
#pragma once
#include "AnaSynWin.h"
#include "ipp_types.h"
#include "myMalloc.h"
#include "qvd_types.h"

class SynWinAPI : public alignAllocator {
 public:
  virtual ~SynWinAPI() {}
  // 0; STATUS_UNSUCCESSFUL for N not in {512, 1024} or M not 256 (nothing
  // changed) or a failed allocation (everything released).
  virtual NTSTATUS Init(INT N, INT M, INT SampleRate, WinType winType) = 0;
  virtual NTSTATUS SetWinType(WinType winType) = 0;  // 0, no effect
  // N/2+1 bins in (not changed), M samples out.
  virtual void Synthesis(Ipp32fc* Y, Ipp32f* y) = 0;
  virtual void Reset() = 0;
  virtual INT QueryParameterSize() = 0;  // 4 * (N - 256) bytes
  virtual void GetParameters(PBYTE pParameters) = 0;
  virtual void SetParameters(PBYTE pParameters) = 0;
};

// Null when the object cannot be allocated or Init fails.
SynWinAPI* CreateSynWin(int N, int M, int SampleRate, WinType winType);
