// Runs a few foundation members on a test signal and prints what they gave.
#include <cstdio>

#include "ARM_Sqrt.h"
#include "QvdIpp.h"

int main() {
  Ipp32f buf[8];
  ARM_qvdSet_32f(4.0f, buf, 8);
  ARM_Sqrt_32fx4n_asm(buf, buf, 2);
  Ipp32f rev[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  ARM_qvdFlip_32f_I(rev, 8);
  std::printf("sqrt(4) x8 -> %g .. %g; flip -> %g .. %g\n", buf[0], buf[7], rev[0], rev[7]);
  return (buf[0] == 2.0f && rev[0] == 7.0f) ? 0 : 1;
}
