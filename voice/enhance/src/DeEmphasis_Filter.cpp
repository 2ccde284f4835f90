/*
 * Undoes first-order pre-emphasis by adding the scaled previous output to each input sample,
 * carrying that output across calls.
 */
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

DeEmphasis_Filter* CreateDeEmphasis_Filter(float a) {
  return new (NonPagedPool, QvdTag('D', 'E', 'D', 'C'), 8) DeEmphasis_Filter(a);
}
