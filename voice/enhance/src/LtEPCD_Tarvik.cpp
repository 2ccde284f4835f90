/*
 * Tracks how strongly the echo estimate still correlates with the error, relative to the
 * microphone level, and publishes the result every block.
 */
#include "LtEPCD_Tarvik.h"

#include <cmath>
#include <cstring>
#include <new>

NTSTATUS LtEPCD_Tarvik::Init(unsigned hop, unsigned fs) {
  hop_ = static_cast<int>(hop);
  fs_ = static_cast<int>(fs);
  // A time constant of 150 ms: a hop of 256 at 16 kHz gives exp(-256 / 2400), about 0.90.
  lambda3_ = expf(-static_cast<float>(hop_) / (static_cast<float>(fs_) * 0.15f));
  return STATUS_SUCCESS;
}

void LtEPCD_Tarvik::Reset() { std::memset(words_, 0, sizeof(words_)); }

// Only the cross power depends on the filters, so the microphone power carries on.
void LtEPCD_Tarvik::Reset_ByFilterDiverge() { words_[4] = 0.0f; }

void LtEPCD_Tarvik::Process(LtPows* pows, LtSysPara* para) {
  float& sd = words_[3];
  float& sc = words_[4];
  sd = pows->MicPow + lambda3_ * (sd - pows->MicPow);
  sc = pows->CrossPow + lambda3_ * (sc - pows->CrossPow);
  para->EpcRatio = (sd != 0.0f && sc != 0.0f) ? std::fabs(sc / sd) : 0.0f;
}

int LtEPCD_Tarvik::GetParameters(unsigned char* dst) {
  std::memcpy(dst, words_, sizeof(words_));
  return 36;
}

int LtEPCD_Tarvik::SetParameters(unsigned char* src) {
  std::memcpy(words_, src, sizeof(words_));
  return 36;
}

LtEPCD_Tarvik* CreateLtEPCD_Tarvik(unsigned hop, unsigned fs) {
  LtEPCD_Tarvik* e = new (NonPagedPool, QvdTag('D', 'E', 'D', 'C'), 8) LtEPCD_Tarvik();
  if (e == nullptr) return nullptr;
  e->Init(hop, fs);
  return e;
}
