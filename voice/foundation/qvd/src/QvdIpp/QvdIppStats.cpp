/*
 * Computes sums, dot products, extremes, polar conversions and convolutions over float and complex
 * arrays. The extern "C" functions either check their arguments and call a summing helper, or
 * forward to a template that checks for them; template parameters select max or min, conjugation,
 * and clearing of the output. Much of the work runs in blocks of four with a scalar tail. Float
 * addition is not associative, so the order in which lanes and tail are combined is part of the
 * result and must be kept.
 */
#include "QvdIppStats.h"

#include <math.h>

#include <cstddef>
#include <cstring>

#include "ARM_Sqrt.h"
#include "QvdIppRealArith.h"
#include "QvdIppRules.h"
#include "myMath.h"

namespace {

// Four lane sums over the whole blocks, combined (0 + 2) + (1 + 3), then the
// tail one by one. kSeedFirstBlock starts the lanes with the first block's
// terms instead of adding them to 0 (they differ for -0 inputs).
template <bool kSeedFirstBlock, typename Term>
inline float FourLaneSum(int Len, Term term) {
  // Len 6 gives one block: for the values 1 to 6 the lanes hold 1, 2, 3, 4, combine as (1 + 3) +
  // (2 + 4) = 10, and the tail adds 5 and 6 to reach 21.
  const int blocks = Len / 4;
  float sum = 0.0f;
  if (blocks >= 1) {
    float l0, l1, l2, l3;
    int j = 0;
    if (kSeedFirstBlock) {
      l0 = term(0);
      l1 = term(1);
      l2 = term(2);
      l3 = term(3);
      // The first block is already in the lanes, so the loop must start at the second or it would
      // be counted twice.
      j = 1;
    } else {
      l0 = l1 = l2 = l3 = 0.0f;
    }
    for (; j < blocks; ++j) {
      const int n = 4 * j;
      l0 += term(n);
      l1 += term(n + 1);
      l2 += term(n + 2);
      l3 += term(n + 3);
    }
    sum = (l0 + l2) + (l1 + l3);
  }
  // With Len below 4 there is no block and the sum starts at +0 even in the seeded form, so three
  // inputs of -0 give +0 while four give -0.
  for (int n = 4 * blocks; n < Len; ++n) sum += term(n);
  return sum;
}

// Complex dot product without checks; 0 for Len <= 0. kConj conjugates b.
template <bool kConj>
Ipp32fc ComplexDot(const Ipp32fc* a, const Ipp32fc* b, int Len) {
  // A zero or negative Len gives no blocks and skips the tail as well; CircularDot relies on this
  // when its first run is empty.
  const int blocks = Len > 0 ? Len / 4 : 0;
  float re[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float im[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int j = 0; j < blocks; ++j) {
    for (int k = 0; k < 4; ++k) {
      const Ipp32fc x = a[4 * j + k], y = b[4 * j + k];
      // For x = 1+2i and y = 3+4i the conjugated form gives 11+2i and the plain one -5+10i. Each
      // partial product is added to its lane separately, so every step rounds on its own.
      if (kConj) {
        re[k] += x.re * y.re;
        re[k] += x.im * y.im;
        im[k] += x.im * y.re;
        im[k] -= x.re * y.im;
      } else {
        re[k] += x.re * y.re;
        re[k] -= x.im * y.im;
        im[k] += x.im * y.re;
        im[k] += x.re * y.im;
      }
    }
  }
  Ipp32fc sum = {0.0f, 0.0f};
  if (blocks >= 1) {
    sum.re = (re[0] + re[2]) + (re[1] + re[3]);
    sum.im = (im[0] + im[2]) + (im[1] + im[3]);
  }
  for (int n = 4 * blocks; n < Len; ++n) {
    const Ipp32fc x = a[n], y = b[n];
    float pr, pi;
    // Unlike in the blocks, the two partial products are combined first and then added to the sum,
    // which rounds differently; merging the two forms could change result bits.
    if (kConj) {
      pr = x.im * y.im + x.re * y.re;
      pi = x.im * y.re - x.re * y.im;
    } else {
      pr = x.re * y.re - x.im * y.im;
      pi = x.re * y.im + x.im * y.re;
    }
    sum.re += pr;
    sum.im += pi;
  }
  return sum;
}

// "x beats best": strictly greater (Max) or strictly less (Min). A number also
// beats a NaN, so the index never stays on a NaN once a number is seen; for
// inputs without NaN this is exactly the strict comparison.
struct MaxRule {
  static bool Beats(float x, float best) { return x > best || (best != best && x == x); }
  static float Pick(float a, float b) { return qvd::MaxNum(a, b); }
};
struct MinRule {
  static bool Beats(float x, float best) { return x < best || (best != best && x == x); }
  static float Pick(float a, float b) { return qvd::MinNum(a, b); }
};

// Finds the extreme value and its index; pIndx may be null, pVal may not. From Len 4 on, four
// lanes each track their own best value and index, and the lanes are then merged and the tail
// scanned. Within a lane and in the tail a tie keeps the earlier index, but the merge prefers
// lanes 2 and 3, so the maximum of {5, 1, 5, 1} is reported at index 2, not 0.
template <typename Rule>
IppStatus ExtremeIndex(const Ipp32f* pSrc, int Len, Ipp32f* pVal, int* pIndx) {
  if (!pSrc || !pVal) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  float best;
  int index;
  int n;
  if (Len < 4) {
    best = pSrc[0];
    index = 0;
    n = 1;
  } else {
    float v[4] = {pSrc[0], pSrc[1], pSrc[2], pSrc[3]};
    int ix[4] = {0, 1, 2, 3};
    const int blocks = Len / 4;
    for (int j = 1; j < blocks; ++j) {
      for (int k = 0; k < 4; ++k) {
        const int i = 4 * j + k;
        if (Rule::Beats(pSrc[i], v[k])) {
          v[k] = pSrc[i];
          ix[k] = i;
        }
      }
    }
    // Lane 0 (1) wins over lane 2 (3) only when strictly better.
    const int w02 = Rule::Beats(v[0], v[2]) ? 0 : 2;
    const int w13 = Rule::Beats(v[1], v[3]) ? 1 : 3;
    const float v02 = Rule::Pick(v[0], v[2]);
    const float v13 = Rule::Pick(v[1], v[3]);
    // The odd pair wins only when it is strictly better, so a tie between the pairs goes to lane 0
    // or 2.
    index = Rule::Beats(v[w13], v[w02]) ? ix[w13] : ix[w02];
    best = Rule::Pick(v02, v13);
    n = 4 * blocks;
  }
  for (; n < Len; ++n) {
    // The index test must come before best is updated; afterwards the element would be compared
    // with a value that already includes it.
    if (Rule::Beats(pSrc[n], best)) index = n;
    best = Rule::Pick(best, pSrc[n]);
  }
  *pVal = best;
  if (pIndx) *pIndx = index;
  return ippStsNoErr;
}

template <typename Rule>
IppStatus Extreme(const Ipp32f* pSrc, int Len, Ipp32f* pVal) {
  if (!pSrc || !pVal) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  float best = pSrc[0];
  for (int n = 1; n < Len; ++n) best = Rule::Pick(best, pSrc[n]);
  *pVal = best;
  return ippStsNoErr;
}

// Each index reads both sources before its store, so pDst may be the same array as either source,
// as the in-place forms below require.
template <typename Rule>
IppStatus Every(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int Len) {
  if (!pSrc1 || !pSrc2 || !pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  for (int n = 0; n < Len; ++n) pDst[n] = Rule::Pick(pSrc1[n], pSrc2[n]);
  return ippStsNoErr;
}

// Dot product of a linear array with a ring that starts at pSrcC and continues at pSrcCBegin. In a
// ring of 8 starting at element 5 with Len 6, len0 is 3 and len1 is 3, so pSrcL[3..5] meets ring
// elements 0 to 2. The walk wraps only once, so len1 must not exceed the ring's length. Len 0
// succeeds with a zero result.
template <bool kConj>
IppStatus CircularDot(const Ipp32fc* pSrcL, const Ipp32fc* pSrcC, Ipp32fc* pDp, const Ipp32fc* pSrcCBegin,
                      const Ipp32fc* pSrcCEnd, int Len) {
  if (!pSrcL || !pSrcC || !pDp || !pSrcCBegin || !pSrcCEnd) return ippStsNullPtrErr;
  // Cleared before the size check, so a size error leaves zero in the output. For the same reason
  // pDp must not point into either input.
  pDp->re = 0.0f;
  pDp->im = 0.0f;
  // Elements from pSrcC to the ring's last element, cut down to Len. A start
  // past the ring's end is refused before Len - len0 is formed, which could
  // otherwise overflow.
  const std::ptrdiff_t toEnd = (pSrcCEnd - pSrcC) + 1;
  if (Len < 0 || toEnd < 0) return ippStsSizeErr;
  // Compared at pointer width; toEnd is narrowed to int only when it is below Len and therefore
  // fits.
  const int len0 = toEnd < static_cast<std::ptrdiff_t>(Len) ? static_cast<int>(toEnd) : Len;
  const int len1 = Len - len0;
  const Ipp32fc first = ComplexDot<kConj>(pSrcL, pSrcC, len0);
  *pDp = first;
  if (len1 >= 1) {
    const Ipp32fc second = ComplexDot<kConj>(pSrcL + len0, pSrcCBegin, len1);
    pDp->re = second.re + first.re;
    pDp->im = second.im + first.im;
  }
  return ippStsNoErr;
}

// Adds one scaled copy of the longer input per element of the shorter, each shifted by one. For
// {1, 2} and {3, 4, 5} the passes add 3, 4, 5 at offset 0 and 6, 8, 10 at offset 1, giving 3, 10,
// 13, 10. pDst needs LenSrc1 + LenSrc2 - 1 elements and must not overlap the inputs, which are
// still read while it is written.
template <bool kClear>
IppStatus Convolve(const Ipp32f* pSrc1, int LenSrc1, const Ipp32f* pSrc2, int LenSrc2, Ipp32f* pDst) {
  if (!pSrc1 || !pSrc2 || !pDst) return ippStsNullPtrErr;
  if (LenSrc1 < 1 || LenSrc2 < 1) return ippStsSizeErr;
  if (kClear) {
    // Summed as size_t because the two lengths together may exceed the int range.
    const size_t outLen = static_cast<size_t>(LenSrc1) + static_cast<size_t>(LenSrc2) - 1u;
    std::memset(pDst, 0, outLen * sizeof(Ipp32f));
  }
  const bool src1Shorter = LenSrc1 < LenSrc2;
  const Ipp32f* coef = src1Shorter ? pSrc1 : pSrc2;
  const int coefLen = src1Shorter ? LenSrc1 : LenSrc2;
  const Ipp32f* data = src1Shorter ? pSrc2 : pSrc1;
  const int dataLen = src1Shorter ? LenSrc2 : LenSrc1;
  for (int i = 0; i < coefLen; ++i) ARM_qvdAddProductC_32f(data, coef[i], pDst + i, dataLen);
  return ippStsNoErr;
}

}  // namespace

extern "C" {

IppStatus ARM_qvdSum_32f(const Ipp32f* pSrc, int Len, Ipp32f* pSum, IppHintAlgorithm) {
  if (!pSrc || !pSum) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  *pSum = FourLaneSum<true>(Len, [pSrc](int n) { return pSrc[n]; });
  return ippStsNoErr;
}

IppStatus ARM_qvdMean_32f(const Ipp32f* pSrc, int Len, Ipp32f* pMean, IppHintAlgorithm) {
  if (!pSrc || !pMean) return ippStsNullPtrErr;
  // This check also keeps the division below from dividing by zero.
  if (Len < 1) return ippStsSizeErr;
  *pMean = FourLaneSum<true>(Len, [pSrc](int n) { return pSrc[n]; }) / static_cast<float>(Len);
  return ippStsNoErr;
}

IppStatus ARM_qvdSqrSum_32f(const Ipp32f* pSrc, int Len, Ipp32f* pSqrSum) {
  if (!pSrc || !pSqrSum) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  *pSqrSum = FourLaneSum<false>(Len, [pSrc](int n) { return pSrc[n] * pSrc[n]; });
  return ippStsNoErr;
}

// The lanes start from +0 here, so products that are all -0 still sum to +0.
IppStatus ARM_qvdDotProd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, int Len, Ipp32f* pDp) {
  if (!pSrc1 || !pSrc2 || !pDp) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  *pDp = FourLaneSum<false>(Len, [pSrc1, pSrc2](int n) { return pSrc1[n] * pSrc2[n]; });
  return ippStsNoErr;
}

IppStatus ARM_qvdSqr_32f_I(Ipp32f* pSrcDst, int Len) {
  if (!pSrcDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  for (int n = 0; n < Len; ++n) pSrcDst[n] = pSrcDst[n] * pSrcDst[n];
  return ippStsNoErr;
}

IppStatus ARM_qvdSqr_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  for (int n = 0; n < Len; ++n) pDst[n] = pSrc[n] * pSrc[n];
  return ippStsNoErr;
}

IppStatus ARM_qvdMax_32f(const Ipp32f* pSrc, int Len, Ipp32f* pMax) { return Extreme<MaxRule>(pSrc, Len, pMax); }
IppStatus ARM_qvdMin_32f(const Ipp32f* pSrc, int Len, Ipp32f* pMin) { return Extreme<MinRule>(pSrc, Len, pMin); }

IppStatus ARM_qvdMaxIndx_32f(const Ipp32f* pSrc, int Len, Ipp32f* pMax, int* pIndx) {
  return ExtremeIndex<MaxRule>(pSrc, Len, pMax, pIndx);
}
IppStatus ARM_qvdMinIndx_32f(const Ipp32f* pSrc, int Len, Ipp32f* pMin, int* pIndx) {
  return ExtremeIndex<MinRule>(pSrc, Len, pMin, pIndx);
}

IppStatus ARM_qvdMaxEvery_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int Len) {
  return Every<MaxRule>(pSrc, pSrcDst, pSrcDst, Len);
}
IppStatus ARM_qvdMinEvery_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int Len) {
  return Every<MinRule>(pSrc, pSrcDst, pSrcDst, Len);
}
IppStatus ARM_qvdMaxEvery_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int Len) {
  return Every<MaxRule>(pSrc1, pSrc2, pDst, Len);
}
IppStatus ARM_qvdMinEvery_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int Len) {
  return Every<MinRule>(pSrc1, pSrc2, pDst, Len);
}

// Each block is copied to locals before its results are stored. For 3+4i, sq is 25, the magnitude
// 5 and the phase about 0.927 radians. Tail phases come from atan2f rather than the vector
// routine, so equal inputs in block and tail need not give identical bits.
IppStatus ARM_qvdCartToPolar_32fc(const Ipp32fc* pSrc, Ipp32f* pDstMagn, Ipp32f* pDstPhase, int Len) {
  if (!pSrc || !pDstMagn || !pDstPhase) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  const int whole = Len - Len % 4;
  for (int n = 0; n < whole; n += 4) {
    float re[4], im[4], sq[4];
    for (int k = 0; k < 4; ++k) {
      re[k] = pSrc[n + k].re;
      im[k] = pSrc[n + k].im;
      sq[k] = re[k] * re[k] + im[k] * im[k];
    }
    ARM_Sqrt_32fx4_asm(pDstMagn + n, sq);
    ARM_vec_atan2f(im, re, pDstPhase + n, 1);
  }
  for (int n = whole; n < Len; ++n) {
    const float re = pSrc[n].re, im = pSrc[n].im;
    pDstMagn[n] = ARM_Sqrt_32f_asm(re * re + im * im);
    pDstPhase[n] = atan2f(im, re);
  }
  return ippStsNoErr;
}

// Phases are in radians. A block's cosines and sines are both taken before any of its outputs are
// stored. A negative magnitude is not rejected; it yields the point on the opposite side of the
// origin.
IppStatus ARM_qvdPolarToCart_32fc(const Ipp32f* pSrcMagn, const Ipp32f* pSrcPhase, Ipp32fc* pDst, int Len) {
  if (!pSrcMagn || !pSrcPhase || !pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  const int whole = Len - Len % 4;
  for (int n = 0; n < whole; n += 4) {
    float c[4], s[4];
    ARM_vec_cosf(pSrcPhase + n, c, 1);
    ARM_vec_sinf(pSrcPhase + n, s, 1);
    for (int k = 0; k < 4; ++k) {
      const float m = pSrcMagn[n + k];
      pDst[n + k].re = m * c[k];
      pDst[n + k].im = m * s[k];
    }
  }
  for (int n = whole; n < Len; ++n) {
    const float m = pSrcMagn[n], ph = pSrcPhase[n];
    pDst[n].re = m * cosf(ph);
    pDst[n].im = m * sinf(ph);
  }
  return ippStsNoErr;
}

IppStatus ARM_qvdDotProd_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, int Len, Ipp32fc* pDp) {
  if (!pSrc1 || !pSrc2 || !pDp) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  *pDp = ComplexDot<false>(pSrc1, pSrc2, Len);
  return ippStsNoErr;
}

// Conjugates pSrc2, so an array with itself gives its energy: 1+2i yields 5 with imaginary part 0.
// Swapping the sources flips the sign of the imaginary part.
IppStatus ARM_qvdDotProdConj_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, int Len, Ipp32fc* pDp) {
  if (!pSrc1 || !pSrc2 || !pDp) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  *pDp = ComplexDot<true>(pSrc1, pSrc2, Len);
  return ippStsNoErr;
}

IppStatus ARM_qvdCircularDotProd_32fc(const Ipp32fc* pSrcL, const Ipp32fc* pSrcC, Ipp32fc* pDp,
                                      const Ipp32fc* pSrcCBegin, const Ipp32fc* pSrcCEnd, int Len) {
  return CircularDot<false>(pSrcL, pSrcC, pDp, pSrcCBegin, pSrcCEnd, Len);
}

// The ring's elements are the conjugated ones, not those of pSrcL.
IppStatus ARM_qvdCircularDotProdC_32fc(const Ipp32fc* pSrcL, const Ipp32fc* pSrcC, Ipp32fc* pDp,
                                       const Ipp32fc* pSrcCBegin, const Ipp32fc* pSrcCEnd, int Len) {
  return CircularDot<true>(pSrcL, pSrcC, pDp, pSrcCBegin, pSrcCEnd, Len);
}

IppStatus ARM_qvdConv_32f(const Ipp32f* pSrc1, int LenSrc1, const Ipp32f* pSrc2, int LenSrc2, Ipp32f* pDst) {
  return Convolve<true>(pSrc1, LenSrc1, pSrc2, LenSrc2, pDst);
}

// Accumulates onto what pDst holds, so the caller must have set all LenSrc1 + LenSrc2 - 1 elements
// beforehand.
IppStatus ARM_qvdAddConv_32f(const Ipp32f* pSrc1, int LenSrc1, const Ipp32f* pSrc2, int LenSrc2, Ipp32f* pDst) {
  return Convolve<false>(pSrc1, LenSrc1, pSrc2, LenSrc2, pDst);
}

}  // extern "C"
