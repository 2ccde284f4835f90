/*
 * Splits complex arrays into parts, conjugates, powers, magnitudes and phases, and builds them
 * from separate parts or from a packed half spectrum. Several members hand a per-index lambda to
 * ForEach, which does the checks; the others check and loop themselves. Arguments are checked
 * before anything is written, and no state is kept between calls.
 */
#include "QvdIppSpectrum.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "ARM_Sqrt.h"

namespace {

// Each square is rounded to float before the addition (no fused multiply-add).
inline Ipp32f Power(Ipp32f re, Ipp32f im) {
  const Ipp32f rr = re * re;
  const Ipp32f ii = im * im;
  return rr + ii;
}

// Unary minus is the IEEE negate: it flips the sign bit only, so 0 becomes -0
// and a NaN keeps its payload.
inline Ipp32fc Conj(Ipp32fc v) { return Ipp32fc{v.re, -v.im}; }

// The pointers are void because they are only tested for null here; f captures the typed ones.
template <typename F>
IppStatus ForEach(const void* pSrc, const void* pDst, int Len, F f) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  for (int n = 0; n < Len; ++n) f(n);
  return ippStsNoErr;
}

}  // namespace

extern "C" {

// One null source stands for a part of zeros; two are an error. With both null and Len 0 the
// length is tested first, so the result is ippStsSizeErr.
IppStatus ARM_qvdRealToCplx_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32fc* pDst, int Len) {
  if (!pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  if (!pSrcRe && !pSrcIm) return ippStsNullPtrErr;
  for (int n = 0; n < Len; ++n) {
    const Ipp32f re = pSrcRe ? pSrcRe[n] : 0.0f;
    const Ipp32f im = pSrcIm ? pSrcIm[n] : 0.0f;
    pDst[n] = Ipp32fc{re, im};
  }
  return ippStsNoErr;
}

IppStatus ARM_qvdCplxToReal_32fc(const Ipp32fc* pSrc, Ipp32f* pDstRe, Ipp32f* pDstIm, int Len) {
  if (!pSrc || !pDstRe || !pDstIm) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  for (int n = 0; n < Len; ++n) {
    // Both parts are read before either store, so writing pDstRe[n] cannot change the imaginary
    // part still to be stored.
    const Ipp32fc v = pSrc[n];
    pDstRe[n] = v.re;
    pDstIm[n] = v.im;
  }
  return ippStsNoErr;
}

IppStatus ARM_qvdReal_32fc(const Ipp32fc* pSrc, Ipp32f* pDstRe, int Len) {
  return ForEach(pSrc, pDstRe, Len, [=](int n) { pDstRe[n] = pSrc[n].re; });
}
IppStatus ARM_qvdImag_32fc(const Ipp32fc* pSrc, Ipp32f* pDstIm, int Len) {
  return ForEach(pSrc, pDstIm, Len, [=](int n) { pDstIm[n] = pSrc[n].im; });
}

IppStatus ARM_qvdConj_32fc_I(Ipp32fc* pSrcDst, int Len) {
  return ForEach(pSrcDst, pSrcDst, Len, [=](int n) { pSrcDst[n] = Conj(pSrcDst[n]); });
}
IppStatus ARM_qvdConj_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int Len) {
  return ForEach(pSrc, pDst, Len, [=](int n) { pDst[n] = Conj(pSrc[n]); });
}
// The arrays must not overlap: with Len 4, element 0 is written to pDst[3] before pSrc[3] has been
// read.
IppStatus ARM_qvdConjFlip_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int Len) {
  return ForEach(pSrc, pDst, Len, [=](int n) { pDst[Len - 1 - n] = Conj(pSrc[n]); });
}

IppStatus ARM_qvdConjPack_32fc(const Ipp32f* pSrc, Ipp32fc* pDst, int LenDst) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (LenDst < 1) return ippStsSizeErr;
  const int N = LenDst;
  // Saved first, because the move below may overwrite pSrc[0] when the arrays overlap.
  const Ipp32f r0 = pSrc[0];
  Ipp32f* d = &pDst[0].re;
  // R1, I1, R2, ... follow bin 0's two floats; a source that already sits
  // there (one float after pDst) is left where it is.
  if (N > 1 && d + 2 != pSrc + 1) std::memmove(d + 2, pSrc + 1, sizeof(Ipp32f) * static_cast<size_t>(N - 1));
  // Written only after the move: when pSrc and pDst start at the same address, this imaginary slot
  // held R1.
  pDst[0] = Ipp32fc{r0, 0.0f};
  // An even N packs no imaginary part for the middle bin. For N = 4 the source is R0, R1, I1, R2,
  // so pDst[2].im has to be set here.
  if (N % 2 == 0 && N > 1) pDst[N / 2].im = 0.0f;
  // Fills the upper half from the lower: N = 5 sets bin 4 from bin 1 and bin 3 from bin 2.
  for (int k = 1; k <= (N - 1) / 2; ++k) pDst[N - k] = Conj(pDst[k]);
  return ippStsNoErr;
}

IppStatus ARM_qvdPowerSpectr_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int Len) {
  return ForEach(pSrc, pDst, Len, [=](int n) { pDst[n] = Power(pSrc[n].re, pSrc[n].im); });
}
IppStatus ARM_qvdPowerSpectr_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDst, int Len) {
  if (!pSrcRe || !pSrcIm || !pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  for (int n = 0; n < Len; ++n) pDst[n] = Power(pSrcRe[n], pSrcIm[n]);
  return ippStsNoErr;
}

IppStatus ARM_qvdMagnitude_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int Len) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  // Whole groups of four: powers first, then their roots in place.
  const int groups = Len / 4;
  const int head = groups * 4;
  for (int n = 0; n < head; ++n) pDst[n] = Power(pSrc[n].re, pSrc[n].im);
  // The count is in groups of four, not elements: Len 10 passes 2 and leaves elements 8 and 9 to
  // the scalar loop.
  if (groups > 0) ARM_Sqrt_32fx4n_asm(pDst, pDst, groups);
  for (int n = head; n < Len; ++n) pDst[n] = ARM_Sqrt_32f_asm(Power(pSrc[n].re, pSrc[n].im));
  return ippStsNoErr;
}

IppStatus ARM_qvdPhase_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int Len) {
  return ForEach(pSrc, pDst, Len, [=](int n) { pDst[n] = std::atan2(pSrc[n].im, pSrc[n].re); });
}

}  // extern "C"
