// Window type and the shared sine windows of the analysis and synthesis
// windows (AnaWinAPI.h, SynWinAPI.h).
//
// The sine window of length N is w[i] = sinf(float(i) * 3.1415927f * (1/N)),
// i = 0 .. N-1, in single precision and in that order: w[0] = 0, peak
// w[N/2] = 1, w[N-i] = w[i] (periodic form). The windows of 256 and 512 are
// static and filled once by Init_WinBuf (through JwInit); the 1024-point one
// is allocated by the first 1024-point window object and freed with the last.
// None of this is locked: the library runs on one thread.
#pragma once
#include <cstdint>

#include "qvd_types.h"

// Accepted and not acted on: every window is the sine window. The fixed
// underlying type keeps any 32-bit value a valid WinType.
enum WinType : int32_t {
  TukeyWindow = 0,
  PeriodicTukeyWindow = 1,
  SqrtHanningWindow = 2,
  GrifLimWindow = 3,
  SineWindow = 4,
  BiorthogonalWindow = 5,
  ConjWindow = 6,
  HannWindow = 7,
  TukeyWindow_Ana = 0,
  TukeyWindow_Syn = 0,
  PeriodicTukeyWindow_Ana = 1,
  PeriodicTukeyWindow_Syn = 1,
  SqrtHanningWindow_Ana = 2,
  SqrtHanningWindow_Syn = 2,
  GrifLimWindow_Ana = 3,
  GrifLimWindow_Syn = 3,
  Biorthogonal_Ana = 5,
  Biorthogonal_Syn = 5,
  Conj_window_Ana = 6,
  Conj_window_Syn = 6,
  HannWindow_Ana = 7,
  HannWindow_Syn = 7,
};

extern float WinBuf256[256];
extern float WinBuf512[512];
extern float* WinBuf1024;    // shared by every 1024-point window object, null when none lives
extern INT NumWinBuf1024;    // window objects that hold WinBuf1024

// Fills WinBuf256 and WinBuf512, once.
void Init_WinBuf();
// w[i] = sinf(float(i) * 3.1415927f / float(N)) (a division); nothing for N < 1.
void GenSineWindow(float* w, int N);
