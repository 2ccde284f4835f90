// Second-order DC removal: a double zero at z = 1 over the poles of
// 1 - 2r z^-1 + c z^-2, with c = 0.7(1 - r)^2 + r^2. Filter state runs on
// across calls; src may equal dst.
#pragma once
#include "myMalloc.h"

class DeDC_Filter : public alignAllocator {
 public:
  void SetRadius(float r);
  void Reset();
  void Process(const float* src, float* dst, int n);
  // Inverse recursion; nothing in the signal path uses it.
  void InvProcess(const float* src, float* dst, int n);
  int QueryParameterSize() const { return 24; }
  // The six state words w1, w2, x1, x2, y1, y2.
  void GetParameters(unsigned char* dst) const;
  void SetParameters(const unsigned char* src);

  float Radius() const { return r_; }
  float PoleTerm() const { return c_; }

 private:
  float w1_, w2_, r_, c_, x1_, x2_, y1_, y2_;
};

// Null when the allocation fails.
DeDC_Filter* CreateDeDC_Filter(float r);
// Radius by sample rate: 0.9 below 12 kHz, 0.982 below 24 kHz, else 0.992.
DeDC_Filter* CreateDeDC_Filter(int fs);
