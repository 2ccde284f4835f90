// Fast single-precision elementary functions: polynomial approximations with
// fixed constants, in a scalar form and a four-lane vector form that runs the
// same algorithm per lane. Not correctly rounded; the tests hold these maximum
// errors against double precision:
//   sin, cos (|x| <= 1000)    3 ulp, 1.5e-7 absolute
//   tan                       4 ulp (lanes 5)
//   atan, atan2               3 ulp (atan lanes above 1: 4.5e-6 absolute)
//   pow2                      2 ulp (subnormal results: 1 ulp of 2^-149)
//   pown, pow10               10 ulp for |x| <= 10 resp. 3, up to 72 resp. 85
//                             near the ends of the float range
//   log2, logn, log10         4, 3, 4 ulp
// Lanes equal the scalar results bit for bit for sin, cos, the powers and
// (positive finite inputs) the logarithms.
//
// Vector forms process len groups of four floats (4 * len values); len below 1
// does nothing. No pointer is checked; pDst may equal a source. The vector
// logarithms are defined for positive finite inputs only.
#pragma once

extern "C" {

float ARM_sinf(float x);
float ARM_cosf(float x);
float ARM_tanf(float x);
float ARM_atanf(float x);
float ARM_atan2f(float y, float x);
float ARM_pow2f(float x);   // 2^x, x clamped to [-149, 128]; NaN gives 2^-149
float ARM_pownf(float x);   // e^x
float ARM_pow10f(float x);  // 10^x
float ARM_log2f(float x);   // negative or NaN gives NaN, +-0 gives -inf
float ARM_lognf(float x);   // natural logarithm
float ARM_log10f(float x);

void ARM_vec_sinf(const float* pSrc, float* pDst, int len);
void ARM_vec_cosf(const float* pSrc, float* pDst, int len);
void ARM_vec_tanf(const float* pSrc, float* pDst, int len);
void ARM_vec_atanf(const float* pSrc, float* pDst, int len);
void ARM_vec_atan2f(const float* pSrcY, const float* pSrcX, float* pDst, int len);
void ARM_vec_pow2f(const float* pSrc, float* pDst, int len);
void ARM_vec_pownf(const float* pSrc, float* pDst, int len);
void ARM_vec_pow10f(const float* pSrc, float* pDst, int len);
void ARM_vec_log2f(const float* pSrc, float* pDst, int len);
void ARM_vec_lognf(const float* pSrc, float* pDst, int len);
void ARM_vec_log10f(const float* pSrc, float* pDst, int len);

}  // extern "C"

namespace qvd {
// The vector unit's reciprocal estimate (about 8 significant bits; denormal
// inputs count as zero, magnitudes from 2^126 give zero), bit for bit on every
// build. The lane forms start their reciprocals from it.
float RecipEstimate(float x);
// One Newton-Raphson step r (2 - d r) of the vector unit's reciprocal
// refinement. The step is 2 whenever the product is 0 times infinity (a
// denormal d counting as 0), so that 1/0 stays infinite and 1/inf stays 0.
float RecipStep(float d, float r);
}  // namespace qvd
