#include <cstring>
#include <new>

#include "EmphasisFilter.h"
#include "qvd_types.h"

void DeEmphasis_Filter::process(const float* src, float* dst, int n) {
  float y = state_;
  for (int i = 0; i < n; ++i) {
    y = src[i] + coef_ * y;
    dst[i] = y;
  }
  state_ = y;
}

void DeEmphasis_Filter::GetParameters(unsigned char* dst) const { std::memcpy(dst, &state_, 4); }
void DeEmphasis_Filter::SetParameters(const unsigned char* src) { std::memcpy(&state_, src, 4); }

DeEmphasis_Filter* CreateDeEmphasis_Filter(float a) {
  return new (NonPagedPool, QvdTag('D', 'E', 'D', 'C'), 8) DeEmphasis_Filter(a);
}
