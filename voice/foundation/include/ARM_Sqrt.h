// Single-precision square-root kernels: correctly rounded IEEE roots
// (sqrt(-0) = -0, negative or NaN gives NaN). No alignment needed; pDst may
// equal pSrc. Every square root of the library goes through them.
#pragma once

extern "C" {
float ARM_Sqrt_32f_asm(float x);
void ARM_Sqrt_32fx2_asm(float* pDst, const float* pSrc);
void ARM_Sqrt_32fx4_asm(float* pDst, const float* pSrc);
// n groups of four: exactly 4n floats; n below 1 does nothing.
void ARM_Sqrt_32fx4n_asm(float* pDst, const float* pSrc, int n);
}
