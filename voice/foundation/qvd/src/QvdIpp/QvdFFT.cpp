/*
 * Sets up, runs and frees real FFTs of 1 to 1024 points behind a C interface that reports errors
 * as status codes. Initialisation builds a spec holding a scratch buffer, a table stride and two
 * gains; the forward and inverse calls hand the first two to the engine, then scale its output.
 * Both directions may write the scratch buffer inside the spec, so calls sharing one spec must not
 * overlap in time.
 */
#include "QvdFFT.h"

#include <cstring>

#include "ARMFFT.h"
#include "ARM_Sqrt.h"
#include "myMalloc.h"

namespace {

constexpr int kMaxOrder = 10;  // the twiddle table serves up to 1024 points

// Gains other than exactly 1.0; 0 clears (so that 0·inf or 0·NaN gives 0).
void ApplyGain(Ipp32f* p, int len, Ipp32f gain) {
  if (gain == 1.0f) return;
  if (gain == 0.0f) {
    std::memset(p, 0, sizeof(Ipp32f) * static_cast<size_t>(len));
    return;
  }
  for (int i = 0; i < len; ++i) p[i] *= gain;
}

}  // namespace

extern "C" {

IppStatus ARM_qvdFFTInitAlloc_R_32f(IppsFFTSpec_R_32f** ppFFTSpec, int Order, int flag, IppHintAlgorithm Hint) {
  (void)Hint;
  if (!ppFFTSpec) return ippStsNullPtrErr;
  *ppFFTSpec = nullptr;
  // The unsigned cast turns a negative order into a huge value, so one comparison rejects both
  // ends.
  if (static_cast<unsigned>(Order) > 12u) return ippStsFftOrderErr;
  if (flag != IPP_FFT_DIV_FWD_BY_N && flag != IPP_FFT_DIV_INV_BY_N && flag != IPP_FFT_DIV_BY_SQRTN &&
      flag != IPP_FFT_NODIV_BY_ANY)
    return ippStsFftFlagErr;
  const int N = 1 << Order;
  IppsFFTSpec_R_32f* spec = static_cast<IppsFFTSpec_R_32f*>(myCalloc(1, sizeof(IppsFFTSpec_R_32f)));
  if (!spec) return ippStsMemAllocErr;
  // A half spectrum has N/2 + 1 complex bins, hence N + 2 floats: 10 for N = 8.
  spec->TmpBuf_ = static_cast<Ipp32f*>(myCalloc(static_cast<size_t>(N) + 2, sizeof(Ipp32f)));
  if (!spec->TmpBuf_) {
    myFree(spec);
    return ippStsMemAllocErr;
  }
  // Orders 11 and 12 pass the order check but have no table: a flag error.
  if (Order > kMaxOrder) {
    myFree(spec->TmpBuf_);
    myFree(spec);
    return ippStsFftFlagErr;
  }
  const Ipp32f n = static_cast<Ipp32f>(N);
  spec->order_ = Order;
  spec->Twiddle_ = nullptr;
  spec->Twiddle_step = 1024 >> Order;
  // The engine's forward transform is unscaled but its inverse already divides by N, so an inverse
  // gain of n cancels that division. With N = 256 and the square-root flag, the inverse gain 16
  // turns 1/256 into 1/16, matching the forward gain.
  switch (flag) {
    case IPP_FFT_DIV_FWD_BY_N:
      spec->FwdGain_ = 1.0f / n;
      spec->InvGain_ = n;
      break;
    case IPP_FFT_DIV_INV_BY_N:
      spec->FwdGain_ = 1.0f;
      spec->InvGain_ = 1.0f;
      break;
    case IPP_FFT_DIV_BY_SQRTN:
      spec->FwdGain_ = ARM_Sqrt_32f_asm(1.0f / n);
      spec->InvGain_ = ARM_Sqrt_32f_asm(n);
      break;
    default:  // IPP_FFT_NODIV_BY_ANY
      spec->FwdGain_ = 1.0f;
      spec->InvGain_ = n;
      break;
  }
  *ppFFTSpec = spec;
  return ippStsNoErr;
}

IppStatus ARM_qvdFFTFree_R_32f(IppsFFTSpec_R_32f* pFFTSpec) {
  if (!pFFTSpec) return ippStsNullPtrErr;
  if (pFFTSpec->TmpBuf_) myFree(pFFTSpec->TmpBuf_);
  myFree(pFFTSpec);
  return ippStsNoErr;
}

// Reports zero because the transforms ignore pBuffer and work in TmpBuf_.
IppStatus ARM_qvdFFTGetBufSize_R_32f(const IppsFFTSpec_R_32f* pFFTSpec, int* pSize) {
  if (!pFFTSpec || !pSize) return ippStsNullPtrErr;
  *pSize = 0;
  return ippStsNoErr;
}

IppStatus ARM_qvdFFTFwd_RToCCS_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec,
                                   Ipp8u* pBuffer) {
  (void)pBuffer;
  if (!pSrc || !pDst || !pFFTSpec) return ippStsNullPtrErr;
  if (pFFTSpec->order_ == 0) {
    pDst[0] = pSrc[0];
    pDst[1] = 0.0f;
    return ippStsNoErr;
  }
  const int N = 1 << pFFTSpec->order_;
  Ipp32f* work = pFFTSpec->TmpBuf_;
  // From 16 points on, the engine's first pass reads pSrc itself and writes
  // the work buffer: the copy costs nothing extra.
  const Ipp32f* src = pSrc;
  // Small sizes write pDst while still reading the source, so the copy lets both be the same
  // array: for N = 2, pDst[0] is stored before the source's first sample is read again.
  if (N < 16 && pSrc != work) {
    std::memcpy(work, pSrc, sizeof(Ipp32f) * static_cast<size_t>(N));
    src = work;
  }
  qvd::RealFftForward(pDst, src, work, pFFTSpec->Twiddle_step, N);
  ApplyGain(pDst, N + 2, pFFTSpec->FwdGain_);
  return ippStsNoErr;
}

IppStatus ARM_qvdFFTInv_CCSToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec,
                                   Ipp8u* pBuffer) {
  (void)pBuffer;
  if (!pSrc || !pDst || !pFFTSpec) return ippStsNullPtrErr;
  if (pFFTSpec->order_ == 0) {
    pDst[0] = pSrc[0];
    return ippStsNoErr;
  }
  const int N = 1 << pFFTSpec->order_;
  Ipp32f* work = pFFTSpec->TmpBuf_;
  const Ipp32f* src = pSrc;
  if (N < 16 && pSrc != work) {
    std::memcpy(work, pSrc, sizeof(Ipp32f) * static_cast<size_t>(N + 2));
    src = work;
  }
  qvd::RealFftInverse(pDst, src, work, pFFTSpec->Twiddle_step, N);
  // Only N real samples come out, against the N + 2 floats read.
  ApplyGain(pDst, N, pFFTSpec->InvGain_);
  return ippStsNoErr;
}

}  // extern "C"
