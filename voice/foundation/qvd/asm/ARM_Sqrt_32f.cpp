#include "ARM_Sqrt.h"

#include <cmath>


extern "C" {

float ARM_Sqrt_32f_asm(float x) { return std::sqrt(x); }

void ARM_Sqrt_32fx2_asm(float* pDst, const float* pSrc) {
  float a = pSrc[0], b = pSrc[1];
  pDst[0] = std::sqrt(a);
  pDst[1] = std::sqrt(b);
}

void ARM_Sqrt_32fx4_asm(float* pDst, const float* pSrc) {
  float v[4] = {pSrc[0], pSrc[1], pSrc[2], pSrc[3]};
  for (int i = 0; i < 4; ++i) pDst[i] = std::sqrt(v[i]);
}

void ARM_Sqrt_32fx4n_asm(float* pDst, const float* pSrc, int n) {
  // Element-wise, each root read before it is written: in place is safe.
  for (int g = 0; g < n; ++g) ARM_Sqrt_32fx4_asm(pDst + 4 * g, pSrc + 4 * g);
}

}  // extern "C"
