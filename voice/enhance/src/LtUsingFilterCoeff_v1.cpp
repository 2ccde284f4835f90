/*
 * Clamps a parameter record into ratios, sample counts and count limits and keeps them for the
 * getters; the sample rate must be stored before the record is applied, because the times are
 * converted with it.
 */
#include "LtUsingFilterCoeff_v1.h"

#include <cstring>
#include <new>

#include "myMalloc.h"

NTSTATUS LtUsingFilterCoeff_v1::Init(unsigned filterLen, unsigned fs) {
  filterLen_ = filterLen;
  fs_ = fs;
  UsingFilterCoeff_v1_Par def = DefaultLiteAecPar.Ufc;
  SetUfcPar(&def);
  return STATUS_SUCCESS;
}

void LtUsingFilterCoeff_v1::SetUfcPar(UsingFilterCoeff_v1_Par* p) {
  UsingFilterCoeff_v1_Par r = LoadRecord<UsingFilterCoeff_v1_Par>(p);
  r.Ratio0 = ClampPar(r.Ratio0, 0.5f, 0.9f);
  r.Ratio1 = ClampPar(r.Ratio1, 0.0f, 1.0f);
  // Ratio1 is already clamped here and serves as the lower bound, so 0.6 and 0.4 become 0.6 and
  // 0.6.
  r.Ratio2 = ClampPar(r.Ratio2, r.Ratio1, 1.0f);
  ratio_[0] = r.Ratio0;
  ratio_[1] = r.Ratio1;
  ratio_[2] = r.Ratio2;
  // In 64 bits: a large time from the record must not overflow.
  const int32_t ms[2] = {r.TimeMs0, r.TimeMs1};
  for (int i = 0; i < 2; ++i) {
    // At 16000 Hz a time under 5 ms is raised to 5 ms, which gives 80 samples.
    int64_t t = ms[i] < 5 ? 5 : ms[i];
    int64_t s = static_cast<int64_t>(fs_) * t / 1000;
    samples_[i] = s > INT32_MAX ? INT32_MAX : static_cast<int32_t>(s);
  }
  countMin_ = r.CountMin < 0 ? 0 : r.CountMin;
  countMax_ = r.CountMax < countMin_ ? countMin_ : r.CountMax;
  // Only the ratios go back to the caller, bytewise because p may be unaligned.
  unsigned char* b = static_cast<unsigned char*>(static_cast<void*>(p));
  std::memcpy(b, &r.Ratio0, 4);
  std::memcpy(b + 4, &r.Ratio1, 4);
  std::memcpy(b + 8, &r.Ratio2, 4);
}

LtUsingFilterCoeff_v1* CreateUsingFilterCoeff_v1(unsigned filterLen, unsigned fs) {
  LtUsingFilterCoeff_v1* h = new (NonPagedPool, QvdTag('D', 'E', 'D', 'C')) LtUsingFilterCoeff_v1();
  if (h == nullptr) return nullptr;
  h->Init(filterLen, fs);
  return h;
}
