#include "LtAdaptiveCore_One_v5.h"

#include <new>

#include "AecReduce.h"

NTSTATUS LtREBSSC_v2::Init(unsigned filterLen, unsigned hop, unsigned N) {
  filterLen_ = static_cast<int>(filterLen);
  hop_ = static_cast<int>(hop);
  N_ = static_cast<int>(N);
  half_ = N_ / 2;
  bins_ = half_ + 1;
  return STATUS_SUCCESS;
}

void LtREBSSC_v2::Process(const float* see, const float* ree, int len, LtSysPara* para) {
  const float sumE = aec::LaneSum(see, len);
  float r = sumE != 0.0f ? aec::LaneSum(ree, len) / sumE : 0.0f;
  // While the double-talk detector is still starting up, its measure floors
  // the ratio: the residual estimate has not formed yet and would stall the
  // first adaptation.
  const float g = para->DtdMeasure;
  if (para->DtdState == 2 && g > r) r = r * (1.0f - g) + g * g;
  para->StepRatio = r * para->Mu2;
}

LtREBSSC_v2* CreateLtREBSSC_v2(unsigned filterLen, unsigned hop, unsigned N) {
  LtREBSSC_v2* b = new (NonPagedPool, QvdTag('U', 'P', 'F', 'T'), 8) LtREBSSC_v2();
  if (b == nullptr) return nullptr;
  b->Init(filterLen, hop, N);
  return b;
}
