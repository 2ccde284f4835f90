// Internal: the shared sine windows as the window objects take them.
#pragma once
#include "AnaSynWin.h"

namespace qvd {
// w[i] = sinf(float(i) * 3.1415927f * (1/N)), N a power of two.
void FillSineWindowPow2(float* w, int N);
// A hold on WinBuf1024, allocated (with tag) and filled when no object holds
// it yet; null when that allocation fails.
float* HoldWinBuf1024(ULONG tag);
// Drops a hold (when held) and frees the window once nobody holds it.
void ReleaseWinBuf1024(bool held);
}  // namespace qvd
