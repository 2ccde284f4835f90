/*
 * Fills the sine windows and shares them: the 256 and 512 point ones are static and filled once,
 * while the 1024 point one is allocated at the first hold and freed when the count is back at 0.
 */
#include <cmath>

#include "AnaSynWinShared.h"
#include "myMalloc.h"

float WinBuf256[256];
float WinBuf512[512];
float* WinBuf1024 = nullptr;
INT NumWinBuf1024 = 0;

static BYTE InitWinBuf = 0;

namespace qvd {

void FillSineWindowPow2(float* w, int N) {
  const float invN = 1.0f / static_cast<float>(N);
  for (int i = 0; i < N; ++i) w[i] = std::sin(static_cast<float>(i) * 3.1415927f * invN);
}

float* HoldWinBuf1024(ULONG tag) {
  if (!WinBuf1024) {
    WinBuf1024 = static_cast<float*>(iAlignCallocTag(1024 * sizeof(float), tag));
    if (!WinBuf1024) return nullptr;
    FillSineWindowPow2(WinBuf1024, 1024);
  }
  // Counted only once the window exists, so a failed allocation leaves no hold to drop.
  ++NumWinBuf1024;
  return WinBuf1024;
}

void ReleaseWinBuf1024(bool held) {
  if (held && NumWinBuf1024 > 0) --NumWinBuf1024;
  if (NumWinBuf1024 == 0 && WinBuf1024) {
    iAlignFree(WinBuf1024);
    WinBuf1024 = nullptr;
  }
}

}  // namespace qvd

void Init_WinBuf() {
  if (InitWinBuf) return;
  qvd::FillSineWindowPow2(WinBuf256, 256);
  qvd::FillSineWindowPow2(WinBuf512, 512);
  InitWinBuf = 1;
}

void GenSineWindow(float* w, int N) {
  for (int i = 0; i < N; ++i) w[i] = std::sin(static_cast<float>(i) * 3.1415927f / static_cast<float>(N));
}
