/*
 * Limits, replaces or inverts float samples against one or two levels, and shapes buffers in place
 * with symmetric windows. The extern "C" entry points pass their arguments to shared helpers, and
 * the in-place threshold forms hand over one pointer as both source and destination. This works
 * because each output element depends on the input element of the same index, which is read before
 * it is written. Arguments are checked before the first write, so a call that returns a null, size
 * or level error leaves the data unchanged.
 */
#include "QvdIppThreshold.h"

#include <math.h>

#include <cmath>
#include <limits>

#include "QvdIppRules.h"
#include "myMath.h"

namespace {

constexpr float kPi = 3.1415927f;

// Each result is stored before the next element is read, so pSrc may equal pDst. The caller must
// have checked the pointers and Len.
template <typename Op>
IppStatus Map(const Ipp32f* pSrc, Ipp32f* pDst, int Len, Op op) {
  for (int n = 0; n < Len; ++n) pDst[n] = op(pSrc[n]);
  return ippStsNoErr;
}

// The order of the tests decides which error is reported when several apply. Equal levels pass,
// and so does a NaN level, because the comparison is then false.
IppStatus CheckLevels(const void* pSrc, const void* pDst, int Len, Ipp32f LevelLT, Ipp32f LevelGT) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  if (LevelLT > LevelGT) return ippStsThresholdErr;
  return ippStsNoErr;
}

// 1/d of the blocks of four: the estimate refined by two steps.
inline float BlockRecip(float d) { return qvd::RecipStep(d, qvd::RecipStep(d, qvd::RecipEstimate(d))); }

// Inverts each element but bounds the result: a magnitude up to Level gives 1/Level with the sign
// of x. With Level 0.5, an input of 0.25 becomes 2, -0.25 becomes -2 and 4 becomes about 0.25.
IppStatus ThresholdLTInv(const Ipp32f* pSrc, Ipp32f* pDst, int Len, Ipp32f Level) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  if (Level < 0.0f) return ippStsThreshNegLevelErr;
  // Elements below this index use the refined estimate, the last Len % 4 a true division, so equal
  // inputs may differ in their last bits by position. Len 10 gives 8, which leaves elements 8 and
  // 9 to the division.
  const int whole = Len - Len % 4;
  if (Level == 0.0f) {
    bool metZero = false;
    for (int n = 0; n < Len; ++n) {
      const float x = pSrc[n];
      // Negative zero also matches and gives positive infinity. The loop carries on after a zero,
      // so the output is complete even when the status is ippStsInvZero.
      if (x == 0.0f) {
        pDst[n] = std::numeric_limits<float>::infinity();
        metZero = true;
      } else {
        pDst[n] = n < whole ? BlockRecip(x) : 1.0f / x;
      }
    }
    return metZero ? ippStsInvZero : ippStsNoErr;
  }
  // Level above 0 (a NaN level matches no floor and inverts every element).
  const float rcp = 1.0f / Level;
  for (int n = 0; n < Len; ++n) {
    const float x = pSrc[n];
    if (x >= 0.0f && x <= Level)
      pDst[n] = rcp;
    else if (x < 0.0f && x >= -Level)
      pDst[n] = -rcp;
    else
      pDst[n] = n < whole ? BlockRecip(x) : 1.0f / x;
  }
  return ippStsNoErr;
}

enum class Win { kBartlett, kHann, kHamming, kBlackmanOpt };

// Computes weights for the first half and applies each to sample n and its mirror Len - 1 - n.
// With an odd Len the middle sample is left alone, since its weight is 1 in all four shapes.
template <Win kWin>
IppStatus Window(Ipp32f* pSrcDst, int Len) {
  if (!pSrcDst) return ippStsNullPtrErr;
  // With Len 3, theta would be pi/2 and its cosine about 0, so the division that gives alpha needs
  // at least 4 samples.
  if (Len < (kWin == Win::kBlackmanOpt ? 4 : 3)) return ippStsSizeErr;
  const float theta = kPi / static_cast<float>(Len - 1);
  const float gain = 2.0f / static_cast<float>(Len - 1);
  float alpha = 0.0f;
  if (kWin == Win::kBlackmanOpt) {
    const float c = cosf(theta);
    // This alpha brings the weight at n = 1 down to about 0, because 1 - s2 is cos(theta) squared
    // there. For Len 5, theta is pi/4, alpha is -2, s2 is 0.5 and the weight is 0.5 - 2 * 0.25 =
    // 0.
    alpha = -1.0f / (c * c);
  }
  const int half = Len / 2;
  // A group covers four front samples and their four mirrors. Len 20 gives two groups and a half
  // of 10, so the second loop handles n = 8 and 9.
  const int groups = Len / 8;
  auto scale = [pSrcDst, Len](int n, float w) {
    pSrcDst[n] *= w;
    pSrcDst[Len - 1 - n] *= w;
  };
  for (int g = 0; g < groups; ++g) {
    const int n0 = 4 * g;
    float w[4];
    if (kWin == Win::kBartlett) {
      for (int k = 0; k < 4; ++k) w[k] = static_cast<float>(n0 + k) * gain;
    } else {
      float arg[4], s[4];
      for (int k = 0; k < 4; ++k) arg[k] = theta * static_cast<float>(n0 + k);
      ARM_vec_sinf(arg, s, 1);
      for (int k = 0; k < 4; ++k) {
        const float s2 = s[k] * s[k];
        // s2 equals 0.5 - 0.5 * cos(2 * theta * n), so one sine per weight is enough for the
        // cosine-shaped windows.
        if (kWin == Win::kHann) w[k] = s2;
        if (kWin == Win::kHamming) w[k] = 0.08f + s2 * 0.92f;
        if (kWin == Win::kBlackmanOpt) w[k] = s2 + alpha * (s2 * (1.0f - s2));
      }
    }
    for (int k = 0; k < 4; ++k) scale(n0 + k, w[k]);
  }
  for (int n = 4 * groups; n < half; ++n) {
    float w;
    if (kWin == Win::kBartlett) {
      w = static_cast<float>(n) * gain;
    } else {
      const float s = sinf(theta * static_cast<float>(n));
      const float s2 = s * s;
      if (kWin == Win::kHann) w = s2;
      if (kWin == Win::kHamming) w = 0.08f + s2 * 0.92f;
      // The products are grouped differently from the block loop, so merging the two loops may
      // change the last bits.
      if (kWin == Win::kBlackmanOpt) w = s2 + (alpha * s2) * (1.0f - s2);
    }
    scale(n, w);
  }
  return ippStsNoErr;
}

}  // namespace

extern "C" {

IppStatus ARM_qvdThreshold_LT_32f_I(Ipp32f* pSrcDst, int Len, Ipp32f Level) {
  return ARM_qvdThreshold_LT_32f(pSrcDst, pSrcDst, Len, Level);
}
IppStatus ARM_qvdThreshold_LT_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len, Ipp32f Level) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  return Map(pSrc, pDst, Len, [Level](float x) { return qvd::MaxNum(x, Level); });
}
IppStatus ARM_qvdThreshold_GT_32f_I(Ipp32f* pSrcDst, int Len, Ipp32f Level) {
  return ARM_qvdThreshold_GT_32f(pSrcDst, pSrcDst, Len, Level);
}
IppStatus ARM_qvdThreshold_GT_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len, Ipp32f Level) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  return Map(pSrc, pDst, Len, [Level](float x) { return qvd::MinNum(x, Level); });
}

IppStatus ARM_qvdThreshold_LTGT_32f_I(Ipp32f* pSrcDst, int Len, Ipp32f LevelLT, Ipp32f LevelGT) {
  return ARM_qvdThreshold_LTGT_32f(pSrcDst, pSrcDst, Len, LevelLT, LevelGT);
}
IppStatus ARM_qvdThreshold_LTGT_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len, Ipp32f LevelLT, Ipp32f LevelGT) {
  const IppStatus st = CheckLevels(pSrc, pDst, Len, LevelLT, LevelGT);
  if (st != ippStsNoErr) return st;
  return Map(pSrc, pDst, Len, [LevelLT, LevelGT](float x) { return qvd::MinNum(qvd::MaxNum(x, LevelLT), LevelGT); });
}

IppStatus ARM_qvdThreshold_LTValGTVal_32f_I(Ipp32f* pSrcDst, int Len, Ipp32f LevelLT, Ipp32f ValueLT, Ipp32f LevelGT,
                                            Ipp32f ValueGT) {
  return ARM_qvdThreshold_LTValGTVal_32f(pSrcDst, pSrcDst, Len, LevelLT, ValueLT, LevelGT, ValueGT);
}
// Values outside the levels become ValueLT or ValueGT, which need not lie between the levels. A
// NaN element fails both tests and is copied as it is.
IppStatus ARM_qvdThreshold_LTValGTVal_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len, Ipp32f LevelLT, Ipp32f ValueLT,
                                          Ipp32f LevelGT, Ipp32f ValueGT) {
  const IppStatus st = CheckLevels(pSrc, pDst, Len, LevelLT, LevelGT);
  if (st != ippStsNoErr) return st;
  // Each test reads the incoming value: a replacement is never tested again.
  return Map(pSrc, pDst, Len, [=](float x) { return x < LevelLT ? ValueLT : (x > LevelGT ? ValueGT : x); });
}

IppStatus ARM_qvdThreshold_LTInv_32f_I(Ipp32f* pSrcDst, int Len, Ipp32f Level) {
  return ThresholdLTInv(pSrcDst, pSrcDst, Len, Level);
}
IppStatus ARM_qvdThreshold_LTInv_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len, Ipp32f Level) {
  return ThresholdLTInv(pSrc, pDst, Len, Level);
}

IppStatus ARM_qvdWinBartlett_32f_I(Ipp32f* pSrcDst, int Len) { return Window<Win::kBartlett>(pSrcDst, Len); }
IppStatus ARM_qvdWinHann_32f_I(Ipp32f* pSrcDst, int Len) { return Window<Win::kHann>(pSrcDst, Len); }
IppStatus ARM_qvdWinHamming_32f_I(Ipp32f* pSrcDst, int Len) { return Window<Win::kHamming>(pSrcDst, Len); }
IppStatus ARM_qvdWinBlackmanOpt_32f_I(Ipp32f* pSrcDst, int Len) { return Window<Win::kBlackmanOpt>(pSrcDst, Len); }

}  // extern "C"
