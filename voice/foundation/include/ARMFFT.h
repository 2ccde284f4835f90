// The radix-4 FFT engine behind the CCS real transforms of QvdFFT.h.
//
// Sizes are powers of two; twdstep must be 1024/N for the routine's own N.
// y and x must not overlap. All four routines overwrite x (ARM_fft_real
// leaves it unchanged for N <= 8).
#pragma once
#include "ipp_types.h"

extern "C" {

// 256 triples k = 0..255 of W^k, W^2k, W^3k (W = e^(-2πi/1024)) as cos, -sin
// pairs: element 6k + 2(j-1) is cos(2π·j·k/1024), the next -sin(2π·j·k/1024).
// A transform of M complex points reads the triples at multiples of 1024/M.
extern const Ipp32f Twiddle[1536];

// y (N+2 floats) = CCS spectrum of the N reals in x, unscaled. N = 2..1024.
void ARM_fft_real(float* y, float* x, int twdstep, int N);
// y (N floats) = inverse of the CCS spectrum in x (N+2 floats), divided by N.
// Only the real parts of bins 0 and N/2 are read. N = 2..1024.
void ARM_ifft_real(float* y, float* x, int twdstep, int N);
// y = DFT of the N interleaved complex values in x, unscaled. N = 8..1024.
void ARM_fft_cplx(float* y, float* x, int twdstep, int N);
// y = inverse DFT (exponent +) of x, divided by N. N = 8..1024.
void ARM_ifft_cplx(float* y, float* x, int twdstep, int N);

}  // extern "C"

namespace qvd {
// The real transforms with the work copy folded in: src (N reals, or N+2
// floats CCS) is read once and left unchanged unless it is work, which (N+2
// floats) is overwritten; y may equal src for N >= 16. Same results as
// copying src into work and calling ARM_fft_real / ARM_ifft_real on it.
void RealFftForward(float* y, const float* src, float* work, int twdstep, int N);
void RealFftInverse(float* y, const float* src, float* work, int twdstep, int N);
}  // namespace qvd
