/*
 * Grades a block by its powers as 0, 1 or 2, keeping two run counters between calls; its limits
 * scale with the hop given to Init.
 */
#include "LtAdaptiveCore_One_v5.h"

#include <new>

NTSTATUS LtSoundnessCheck2::Init(unsigned hop) {
  hop_ = static_cast<int>(hop);
  const float h = static_cast<float>(hop_);
  powLimit_ = 1.86f * h;
  allowance_ = h * 0.0043f * 0.0043f;
  errCount_ = 0;
  epcCount_ = 0;
  return STATUS_SUCCESS;
}

int LtSoundnessCheck2::Process(LtPows* pows, LtSysPara* para) {
  int r = 0;
  if (pows->ErrPow > pows->MicPow + allowance_) {
    // The 50th block in a row over the allowance returns 2 and restarts the run.
    if (errCount_ > 48) {
      r = 2;
      errCount_ = 0;
    } else {
      r = 1;
      ++errCount_;
    }
  } else {
    errCount_ = 0;
  }
  if (para->EpcRatio > 10.0f) {
    // Holds at 2 from the 11th block.
    if (epcCount_ > 9) r = 2;
    if (epcCount_ < INT32_MAX) ++epcCount_;
  } else {
    epcCount_ = 0;
  }
  if (pows->ErrPow > powLimit_ || pows->EchoPow > powLimit_) return 2;
  return r;
}

LtSoundnessCheck2* CreateLtSoundnessCheck2(unsigned hop) {
  LtSoundnessCheck2* s = new (NonPagedPool, QvdTag('D', 'E', 'D', 'C'), 8) LtSoundnessCheck2();
  if (s == nullptr) return nullptr;
  s->Init(hop);
  return s;
}
