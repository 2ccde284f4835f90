/*
 * Estimates how much echo is left in the error signal and scales the echo estimate by it. Process
 * turns both spectra into powers, takes their deviations from slow per-bin means, and smooths the
 * covariance and variance whose quotient is the leakage. GetReEchoEs applies the latest leakage as
 * a gain, so Process has to run first for that gain to be current.
 */
#include "ReEchoEs_v4.h"

#include <cstring>
#include <new>

#include "ARM_Sqrt.h"
#include "AecReduce.h"
#include "QvdIppRules.h"

namespace {
const ULONG kTag = QvdTag('U', 'P', 'F', 'T');
// Reference power above which a block counts toward adaptation (1000 * 2^-30).
const float kCountRefPow = 9.3132e-7f;
}  // namespace

ReEchoEs_v4::~ReEchoEs_v4() { UnInit(); }

// Only the two means are owned; the other four vectors are carved from the caller's memory, so
// their pointers are just dropped.
void ReEchoEs_v4::UnInit() {
  iRTAlignFree(meanE_);
  iRTAlignFree(meanY_);
  meanE_ = meanY_ = nullptr;
  pe_ = py_ = de_ = dy_ = nullptr;
}

NTSTATUS ReEchoEs_v4::Init(unsigned N, unsigned hop, unsigned fs, void*& cursor, int& bytesLeft) {
  UnInit();
  if (N < 2 || N > 65536 || fs == 0) return STATUS_UNSUCCESSFUL;
  N_ = static_cast<int>(N);
  hop_ = static_cast<int>(hop);
  fs_ = static_cast<int>(fs);
  bins_ = N_ / 2 + 1;
  pe_ = AssignBuffer_32f(bins_, cursor, bytesLeft);
  py_ = AssignBuffer_32f(bins_, cursor, bytesLeft);
  if (pe_ == nullptr || py_ == nullptr) return STATUS_UNSUCCESSFUL;
  meanE_ = static_cast<float*>(iRTAlignCalloc(sizeof(float) * bins_, NonPagedPool, kTag + 1));
  meanY_ = static_cast<float*>(iRTAlignCalloc(sizeof(float) * bins_, NonPagedPool, kTag + 2));
  if (meanE_ == nullptr || meanY_ == nullptr) {
    UnInit();
    return STATUS_UNSUCCESSFUL;
  }
  de_ = AssignBuffer_32f(bins_, cursor, bytesLeft);
  dy_ = AssignBuffer_32f(bins_, cursor, bytesLeft);
  if (de_ == nullptr || dy_ == nullptr) {
    UnInit();
    return STATUS_UNSUCCESSFUL;
  }
  const float h = static_cast<float>(hop_), f = static_cast<float>(fs_);
  // With hop 160 at 16000 Hz, mu_ is 0.01, rateBase_ 0.02 and rateCap_ 0.005.
  mu_ = h / f;
  rateBase_ = 2.0f * h / f;
  rateCap_ = 0.5f * h / f;
  Reset();
  ReEchoEs_v4_Par def = DefaultLiteAecPar.Ree;
  SetReePar(&def);
  return STATUS_SUCCESS;
}

void ReEchoEs_v4::SetReePar(ReEchoEs_v4_Par* p) {
  ReEchoEs_v4_Par r = LoadRecord<ReEchoEs_v4_Par>(p);
  // A negative scale would put a negative number under the square root in GetReEchoEs.
  scale_ = qvd::MaxNum(r.ReEchoScale, 0.0f);
}

void ReEchoEs_v4::Reset() {
  if (meanE_ != nullptr) std::memset(meanE_, 0, sizeof(float) * bins_);
  if (meanY_ != nullptr) std::memset(meanY_, 0, sizeof(float) * bins_);
  n1_ = n2_ = 1e-16f;
  leak_ = 0.0f;
  adapted_ = 0;
  counter_ = 0;
}

void ReEchoEs_v4::Process(const Ipp32fc* Y, const Ipp32fc* E, float, float, float refPow, LtSysPara* para) {
  aec::PowerSpectrum(E, pe_, bins_);
  aec::PowerSpectrum(Y, py_, bins_);
  for (int k = 0; k < bins_; ++k) {
    // The deviations use the means from before this block; updating the means first would shrink
    // them by a factor of 1 - mu_.
    de_[k] = pe_[k] - meanE_[k];
    dy_[k] = py_[k] - meanY_[k];
  }
  const float cov = aec::LaneDot(de_, dy_, bins_) + 1e-16f;
  const float var = aec::LaneDot(dy_, dy_, bins_) + 1e-16f;
  for (int k = 0; k < bins_; ++k) {
    meanE_[k] += mu_ * de_[k];
    meanY_[k] += mu_ * dy_[k];
  }
  // The cap is reached at a DtdMeasure of 0.25, whatever the hop and sample rate.
  const float alpha = qvd::MinNum(rateBase_ * para->DtdMeasure, rateCap_);
  n1_ = (1.0f - alpha) * n1_ + alpha * cov;
  n2_ = qvd::MaxNum(alpha * var + (1.0f - alpha) * n2_, 1e-16f);
  // n1_ can go negative when the two powers move in opposite directions, and the lower bound then
  // holds the leakage at 0.005. The floor on n2_ above keeps the divisor from being zero.
  leak_ = qvd::MinNum(qvd::MaxNum(n1_ / n2_, 0.005f), 1.0f);
  if (adapted_ == 0) {
    // Once set here, the flag is not cleared by later blocks. The count is tested before it is
    // raised, so the block that brings it to 34 cannot set the flag itself.
    if (leak_ > 0.03f && counter_ >= 34) {
      adapted_ = 1;
    } else if (refPow > kCountRefPow && counter_ < 34) {  // 34 is all the flag needs
      ++counter_;
    }
  }
}

void ReEchoEs_v4::GetReEchoEs(const float* src, const float*, float* dst, int n) {
  // SetLeakEst stores its value unchecked, so the upper bound is applied again; scale 1 and
  // leakage 0.25 give a gain of 0.5.
  const float g = ARM_Sqrt_32f_asm(scale_ * qvd::MinNum(leak_, 1.0f));
  for (int i = 0; i < n; ++i) dst[i] = src[i] * g;
}

ReEchoEs_v4* CreateReEchoEs_v4(unsigned N, unsigned hop, unsigned fs, void*& cursor, int& bytesLeft) {
  return qvd::KeepIfSetUp(new (NonPagedPool, kTag, 8) ReEchoEs_v4(), [&](ReEchoEs_v4& r) {
    return r.Init(N, hop, fs, cursor, bytesLeft) == STATUS_SUCCESS;
  });
}
