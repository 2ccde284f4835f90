// Holder of the coefficient-use parameters: validated and kept, read by no
// processing of this system.
#pragma once
#include <cstdint>

#include "LiteAecPar.h"
#include "qvd_types.h"

class LtUsingFilterCoeff_v1 {
 public:
  NTSTATUS Init(unsigned filterLen, unsigned fs);
  // Both validate *p (any alignment) and write the three clamped ratios back.
  void SetUfcPar(UsingFilterCoeff_v1_Par* p);
  void SetAecPar(UsingFilterCoeff_v1_Par* p) { SetUfcPar(p); }
  void Reset() {}
  void UnInit() {}

  float Ratio(int i) const { return ratio_[i]; }
  int32_t Samples(int i) const { return samples_[i]; }
  int32_t CountMin() const { return countMin_; }
  int32_t CountMax() const { return countMax_; }

 private:
  uint32_t filterLen_ = 0;
  uint32_t fs_ = 0;
  float ratio_[3] = {};
  int32_t samples_[2] = {};
  int32_t countMin_ = 0;
  int32_t countMax_ = 0;
};

// Null when the allocation fails.
LtUsingFilterCoeff_v1* CreateUsingFilterCoeff_v1(unsigned filterLen, unsigned fs);
