// IIR (direct form II) and FIR (plain, up-, down- and up-down-sampling, and
// the state-free direct form) filters.
//
// The FIR kernels share one streaming scheme: the delay buffer holds the last
// H inputs (H = taps of the kernel), oldest first; up to H new inputs are
// appended behind them, every output is a dot product of a reversed tap array
// with a contiguous window of H values, and the newest H inputs move back to
// the front before the next chunk.

#include "QvdIIRFIR.h"

#include <cstdint>
#include <cstring>

#include "myMalloc.h"
#include "myMath.h"

namespace {

inline float* Align16(void* p) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<float*>((a + 15u) & ~static_cast<uintptr_t>(15u));
}

inline float Dot(const float* c, const float* w, int n) {
  float acc = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float p = c[i] * w[i];
    acc += p;
  }
  return acc;
}

// Runs onSample(window) for count inputs, window[0 .. H) = x[n-H+1 .. n].
template <class F>
void Stream(const float* src, int count, float* buf, int H, F onSample) {
  while (count > 0) {
    const int c = count < H ? count : H;
    std::memcpy(buf + H, src, sizeof(float) * static_cast<size_t>(c));
    for (int n = 0; n < c; ++n) onSample(buf + n + 1);
    std::memmove(buf, buf + c, sizeof(float) * static_cast<size_t>(H));
    src += c;
    count -= c;
  }
}

// The vector division's reciprocal: estimate refined by two Newton-Raphson steps.
inline float BlockRecip(float d) { return qvd::RecipStep(d, qvd::RecipStep(d, qvd::RecipEstimate(d))); }

// dst[0 .. n) = src / a0: blocks of four multiply by the refined reciprocal,
// the rest are divided exactly.
void Normalise(const float* src, float* dst, int n, float a0) {
  const int whole = n / 4 * 4;
  const float r = BlockRecip(a0);
  for (int i = 0; i < n; ++i) dst[i] = i < whole ? src[i] * r : src[i] / a0;
}

void Reverse(float* p, int n) {
  for (int i = 0, j = n - 1; i < j; ++i, --j) {
    const float t = p[i];
    p[i] = p[j];
    p[j] = t;
  }
}

IppStatus IirRun(const Ipp32f* pSrc, Ipp32f* pDst, int Len, IppsIIRState_32f* s) {
  const int order = s->Order_;
  float* d = s->Delay_;
  while (Len > 0) {
    const int c = Len < 8 ? Len : 8;
    // All inputs of the step are copied before any output is written, so
    // pDst may equal pSrc.
    std::memcpy(d + order, pSrc, sizeof(float) * static_cast<size_t>(c));
    for (int i = 0; i < c; ++i) ARM_IirDot_32f(d + i, pDst + i, s->CoefA_, s->CoefB_, order);
    std::memmove(d, d + c, sizeof(float) * static_cast<size_t>(order));
    pSrc += c;
    pDst += c;
    Len -= c;
  }
  return ippStsNoErr;
}

}  // namespace

extern "C" {

void ARM_IirDot_32f(float* pDelBuf, float* pOut, const float* pCoefA, const float* pCoefB, int Order) {
  // Even and odd products in their own lanes, the lanes summed at the end.
  float a0 = 0.0f, a1 = 0.0f, b0 = 0.0f, b1 = 0.0f;
  int j = 0;
  for (; j + 1 < Order; j += 2) {
    const float pa0 = pDelBuf[j] * pCoefA[j], pa1 = pDelBuf[j + 1] * pCoefA[j + 1];
    const float pb0 = pDelBuf[j] * pCoefB[j], pb1 = pDelBuf[j + 1] * pCoefB[j + 1];
    a0 += pa0;
    a1 += pa1;
    b0 += pb0;
    b1 += pb1;
  }
  if (j < Order) {
    const float pa = pDelBuf[j] * pCoefA[j], pb = pDelBuf[j] * pCoefB[j];
    a0 += pa;
    b0 += pb;
  }
  const float accA = a0 + a1, accB = b0 + b1;
  const float w = pDelBuf[Order] - accA;
  pDelBuf[Order] = w;
  const float pw = w * pCoefB[Order];
  *pOut = accB + pw;
}

void ARM_FIRDown_32f(const float* pSrc, float* pDst, float* DelayBuf, int Num, const float* pCoef, int TapLen,
                     int DownFactor) {
  int phase = 0;
  Stream(pSrc, Num * DownFactor, DelayBuf, TapLen, [&](const float* w) {
    if (phase == 0) *pDst++ = Dot(pCoef, w, TapLen);
    if (++phase == DownFactor) phase = 0;
  });
}

void ARM_FIRUp_32f(const float* pSrc, float* pDst, float* DelayBuf, int Num, float* const* ppCoef, int SubTapLen,
                   int UpFactor) {
  Stream(pSrc, Num, DelayBuf, SubTapLen, [&](const float* w) {
    for (int p = 0; p < UpFactor; ++p) *pDst++ = Dot(ppCoef[p], w, SubTapLen);
  });
}

void ARM_FIRUpDown_32f(const float* pSrc, float* pDst, float* DelayBuf, int Num, float* const* ppCoef, int SubTapLen,
                       int UpFactor, int DownFactor) {
  int phase = 0;  // position of the upsampled stream modulo DownFactor
  Stream(pSrc, Num * DownFactor, DelayBuf, SubTapLen, [&](const float* w) {
    for (int p = 0; p < UpFactor; ++p) {
      if (phase == 0) *pDst++ = Dot(ppCoef[p], w, SubTapLen);
      if (++phase == DownFactor) phase = 0;
    }
  });
}

IppStatus ARM_qvdIIRInitAlloc_32f(IppsIIRState_32f** ppState, const Ipp32f* pTaps, int Order, const Ipp32f* pDlyLine) {
  (void)pDlyLine;
  if (ppState == nullptr || pTaps == nullptr) return ippStsNullPtrErr;
  *ppState = nullptr;
  if (Order < 1) return ippStsIIROrderErr;
  const float a0 = pTaps[Order + 1];
  if (a0 == 0.0f) return ippStsDivByZeroErr;
  IppsIIRState_32f* s = static_cast<IppsIIRState_32f*>(myCalloc(1, sizeof(IppsIIRState_32f)));
  if (s == nullptr) return ippStsMemAllocErr;
  const int orR = (Order + 4) / 4 * 4;
  const size_t floats = static_cast<size_t>(2 * orR + Order + 8) + 4;  // 4 more for the 16-byte start
  s->BufAlo_ = static_cast<Ipp32f*>(myCalloc(floats, sizeof(Ipp32f)));
  if (s->BufAlo_ == nullptr) {
    myFree(s);
    return ippStsMemAllocErr;
  }
  s->CoefB_ = Align16(s->BufAlo_);
  s->CoefA_ = s->CoefB_ + orR;
  s->Delay_ = s->CoefA_ + orR;
  s->Order_ = Order;
  const int n = Order + 1;
  if (a0 == 1.0f) {
    std::memcpy(s->CoefB_, pTaps, sizeof(float) * static_cast<size_t>(n));
    std::memcpy(s->CoefA_, pTaps + n, sizeof(float) * static_cast<size_t>(n));
  } else {
    Normalise(pTaps, s->CoefB_, n, a0);
    Normalise(pTaps + n, s->CoefA_, n, a0);
  }
  s->CoefA_[0] = 1.0f;
  Reverse(s->CoefB_, n);
  Reverse(s->CoefA_, n);
  *ppState = s;
  return ippStsNoErr;
}

IppStatus ARM_qvdIIRFree_32f(IppsIIRState_32f* pState) {
  if (pState == nullptr) return ippStsNullPtrErr;
  myFree(pState->BufAlo_);
  myFree(pState);
  return ippStsNoErr;
}

IppStatus ARM_qvdIIR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int Len, IppsIIRState_32f* pState) {
  if (pSrc == nullptr || pDst == nullptr || pState == nullptr) return ippStsNullPtrErr;
  if (Len < 1) return ippStsSizeErr;
  return IirRun(pSrc, pDst, Len, pState);
}

IppStatus ARM_qvdIIR_32f_I(Ipp32f* pSrcDst, int Len, IppsIIRState_32f* pState) {
  return ARM_qvdIIR_32f(pSrcDst, pSrcDst, Len, pState);
}

IppStatus ARM_qvdFIRInitAlloc_32f(IppsFIRState_32f** ppState, const Ipp32f* pTaps, int TapsLen, const Ipp32f* pDlyLine) {
  return ARM_qvdFIRMRInitAlloc_32f(ppState, pTaps, TapsLen, 1, 0, 1, 0, pDlyLine);
}

IppStatus ARM_qvdFIRMRInitAlloc_32f(IppsFIRState_32f** ppState, const Ipp32f* pTaps, int TapsLen, int UpFactor,
                                    int UpPhase, int DownFactor, int DownPhase, const Ipp32f* pDlyLine) {
  (void)pDlyLine;
  if (ppState == nullptr || pTaps == nullptr) return ippStsNullPtrErr;
  *ppState = nullptr;
  if (TapsLen < 1) return ippStsFIRLenErr;
  if (UpFactor < 1 || DownFactor < 1) return ippStsFIRMRFactorErr;
  if (UpPhase < 0 || UpPhase >= UpFactor || DownPhase < 0 || DownPhase >= DownFactor) return ippStsFIRMRPhaseErr;
  const int U = UpFactor;
  const int S = (TapsLen + U - 1) / U;
  const int S4 = (S + 3) / 4 * 4;
  IppsFIRState_32f* s = static_cast<IppsFIRState_32f*>(myCalloc(1, sizeof(IppsFIRState_32f)));
  if (s == nullptr) return ippStsMemAllocErr;
  // Float arrays (an even count: the pointers behind them stay 8-byte aligned),
  // then the pointers, plus 16 bytes for the aligned start.
  const size_t floats = static_cast<size_t>(U) * S4 + 2 * static_cast<size_t>(TapsLen);
  const size_t bytes = 16 + floats * sizeof(float) + static_cast<size_t>(U) * sizeof(float*);
  s->BufAlo_ = static_cast<Ipp8u*>(myCalloc(bytes, 1));
  if (s->BufAlo_ == nullptr) {
    myFree(s);
    return ippStsMemAllocErr;
  }
  s->CoeBuf_ = Align16(s->BufAlo_);
  s->DelayBuf_ = s->CoeBuf_ + static_cast<size_t>(U) * S4;
  s->CoeBufs_ = reinterpret_cast<Ipp32f**>(s->DelayBuf_ + 2 * static_cast<size_t>(TapsLen));
  for (int p = 0; p < U; ++p) s->CoeBufs_[p] = s->CoeBuf_ + static_cast<size_t>(p) * S4;
  if (U == 1) {
    for (int i = 0; i < TapsLen; ++i) s->CoeBuf_[TapsLen - 1 - i] = pTaps[i];
  } else {
    for (int p = 0; p < U; ++p)
      for (int i = 0; i < S; ++i) {
        const int k = U * (S - 1 - i) + p;
        s->CoeBufs_[p][i] = k < TapsLen ? pTaps[k] : 0.0f;
      }
  }
  s->TapLen_ = TapsLen;
  s->SubTapLen_ = S;
  s->UpFactor_ = UpFactor;
  s->UpPhase_ = UpPhase;
  s->DownFactor_ = DownFactor;
  s->DownPhase_ = DownPhase;
  *ppState = s;
  return ippStsNoErr;
}

IppStatus ARM_qvdFIRFree_32f(IppsFIRState_32f* pState) {
  if (pState == nullptr) return ippStsNullPtrErr;
  myFree(pState->BufAlo_);
  myFree(pState);
  return ippStsNoErr;
}

IppStatus ARM_qvdFIRReset_32f(IppsFIRState_32f* pState) {
  if (pState == nullptr) return ippStsNullPtrErr;
  std::memset(pState->DelayBuf_, 0, sizeof(float) * 2 * static_cast<size_t>(pState->TapLen_));
  return ippStsNoErr;
}

IppStatus ARM_qvdFIRGetDlyLine_32f(const IppsFIRState_32f* pState, Ipp32f* pDlyLine) {
  (void)pState;
  (void)pDlyLine;
  return ippStsNoErr;
}

IppStatus ARM_qvdFIR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int NumIters, IppsFIRState_32f* pState) {
  IppsFIRState_32f* s = pState;
  if (s->UpFactor_ == 1)
    ARM_FIRDown_32f(pSrc, pDst, s->DelayBuf_, NumIters, s->CoeBuf_, s->TapLen_, s->DownFactor_);
  else if (s->DownFactor_ == 1)
    ARM_FIRUp_32f(pSrc, pDst, s->DelayBuf_, NumIters, s->CoeBufs_, s->SubTapLen_, s->UpFactor_);
  else
    ARM_FIRUpDown_32f(pSrc, pDst, s->DelayBuf_, NumIters, s->CoeBufs_, s->SubTapLen_, s->UpFactor_,
                      s->DownFactor_);
  return ippStsNoErr;
}

IppStatus ARM_qvdFIR_Direct_32f(const Ipp32f* pSrc, Ipp32f* pDst, int NumIters, const Ipp32f* pTaps, int TapsLen,
                                Ipp32f* pDlyLine, int* pDlyLineIndex) {
  (void)pDlyLineIndex;
  if (pSrc == nullptr || pDst == nullptr || pTaps == nullptr || pDlyLine == nullptr) return ippStsNullPtrErr;
  if (TapsLen < 1) return ippStsFIRLenErr;
  if (NumIters < 1) return ippStsSizeErr;
  // The taps are read back to front instead of being reversed in the
  // caller's (constant) array: the same products in the same order.
  Stream(pSrc, NumIters, pDlyLine, TapsLen, [&](const float* w) {
    float acc = 0.0f;
    for (int i = 0; i < TapsLen; ++i) {
      const float p = pTaps[TapsLen - 1 - i] * w[i];
      acc += p;
    }
    *pDst++ = acc;
  });
  return ippStsNoErr;
}

}  // extern "C"
