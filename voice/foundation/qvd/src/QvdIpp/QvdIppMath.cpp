// Element-wise mathematical functions: block kernel over Len / 4 groups, then
// the tail one element at a time with its scalar function.

#include "QvdIppMath.h"

#include <cmath>

#include "ARM_Sqrt.h"
#include "myMath.h"

namespace {

// The last argument counts groups of four elements, not elements.
typedef void (*BlockFn)(const float*, float*, int);
typedef float (*TailFn)(float);

// Adapts the square root kernel, which takes its destination first, to the argument order of
// BlockFn.
void SqrtBlock(const float* pSrc, float* pDst, int groups) { ARM_Sqrt_32fx4n_asm(pDst, pSrc, groups); }

// The std functions are overloaded, so these wrappers give each one a single float signature that
// can serve as a template argument.
float Sinf(float x) { return std::sin(x); }
float Cosf(float x) { return std::cos(x); }
float Tanf(float x) { return std::tan(x); }
float Atanf(float x) { return std::atan(x); }
float Expf(float x) { return std::exp(x); }
float Log2f(float x) { return std::log2(x); }
float Logf(float x) { return std::log(x); }
float Log10f(float x) { return std::log10(x); }

// Both functions are template arguments, so each pairing gets its own instance. Len = 10 gives two
// groups for Block, and Tail handles elements 8 and 9.
template <BlockFn Block, TailFn Tail>
IppStatus Unary(const Ipp32f* pSrc, Ipp32f* pDst, int Len) {
  if (pSrc == nullptr || pDst == nullptr) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  const int groups = Len / 4;
  // Below four elements the kernel is not called at all, so it never sees a zero count.
  if (groups > 0) Block(pSrc, pDst, groups);
  for (int n = 4 * groups; n < Len; ++n) pDst[n] = Tail(pSrc[n]);
  return ippStsNoErr;
}

}  // namespace

// Defines an out-of-place and an in-place function per name. The in-place one passes the same
// pointer twice, so Block must accept equal source and destination.
#define QVD_MATH_MEMBER(Name, Block, Tail)                                                                       \
  IppStatus ARM_qvd##Name##_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len) {                                   \
    return Unary<Block, Tail>(pSrc, pDst, Len);                                                                  \
  }                                                                                                              \
  IppStatus ARM_qvd##Name##_32f_I(Ipp32f* pSrcDst, int Len) { return Unary<Block, Tail>(pSrcDst, pSrcDst, Len); }

extern "C" {

QVD_MATH_MEMBER(Sqrt, SqrtBlock, ARM_Sqrt_32f_asm)
QVD_MATH_MEMBER(Sin, ARM_vec_sinf, Sinf)
QVD_MATH_MEMBER(Cos, ARM_vec_cosf, Cosf)
QVD_MATH_MEMBER(Tan, ARM_vec_tanf, Tanf)
QVD_MATH_MEMBER(Atan, ARM_vec_atanf, Atanf)
QVD_MATH_MEMBER(Pow2, ARM_vec_pow2f, ARM_pow2f)
QVD_MATH_MEMBER(Exp, ARM_vec_pownf, Expf)
QVD_MATH_MEMBER(Pow10, ARM_vec_pow10f, ARM_pow10f)
QVD_MATH_MEMBER(Log2, ARM_vec_log2f, Log2f)
QVD_MATH_MEMBER(Ln, ARM_vec_lognf, Logf)
QVD_MATH_MEMBER(Log10, ARM_vec_log10f, Log10f)

IppStatus ARM_qvdAtan2_32f(const Ipp32f* pSrcY, const Ipp32f* pSrcX, Ipp32f* pDst, int Len) {
  if (pSrcY == nullptr || pSrcX == nullptr || pDst == nullptr) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  const int groups = Len / 4;
  if (groups > 0) ARM_vec_atan2f(pSrcY, pSrcX, pDst, groups);
  // Both the kernel and the tail take y before x; the order decides the quadrant.
  for (int n = 4 * groups; n < Len; ++n) pDst[n] = std::atan2(pSrcY[n], pSrcX[n]);
  return ippStsNoErr;
}

IppStatus ARM_qvdPow_32f(const Ipp32f* pSrcA, const Ipp32f* pSrcB, Ipp32f* pDst, int Len) {
  if (pSrcA == nullptr || pSrcB == nullptr || pDst == nullptr) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  for (int n = 0; n < Len; ++n) {
    // Uses a^b = exp(b * ln a), so the base should be positive: a negative one gives NaN even for
    // a whole exponent. For a = 9 and b = 0.5 the result is about 3.
    const float p = pSrcB[n] * std::log(pSrcA[n]);
    pDst[n] = std::exp(p);
  }
  return ippStsNoErr;
}

}  // extern "C"
