// Echo-path-change detector: the smoothed ratio of the echo-error cross power
// to the microphone power (EpcRatio). The owner deletes it after UnInit.
#pragma once
#include <cstdint>

#include "AecShared.h"
#include "myMalloc.h"
#include "qvd_types.h"

class LtEPCD_Tarvik final : public alignAllocator {
 public:
  virtual void Reset();
  virtual void Reset_ByFilterDiverge();
  virtual NTSTATUS Init(unsigned hop, unsigned fs);
  virtual void Process(LtPows* pows, LtSysPara* para);
  // Nine 32-bit words; the smoothed microphone and cross powers are the
  // fourth and fifth.
  virtual int QueryParameterSize() { return 36; }
  virtual int GetParameters(unsigned char* dst);
  virtual int SetParameters(unsigned char* src);
  void UnInit() {}

  float MicPower() const { return words_[3]; }
  float CrossPower() const { return words_[4]; }
  float Rate() const { return lambda3_; }

 private:
  int hop_ = 0, fs_ = 0;
  float lambda3_ = 0.0f;
  float words_[9] = {};  // [3] smoothed microphone power, [4] smoothed cross power
};

LtEPCD_Tarvik* CreateLtEPCD_Tarvik(unsigned hop, unsigned fs);
