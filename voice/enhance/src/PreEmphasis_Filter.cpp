/*
 * Applies first-order pre-emphasis, each sample minus coef_ times the one before, and keeps the
 * last input in state_ so that consecutive blocks join up.
 */
#include <cstring>
#include <new>

#include "EmphasisFilter.h"
#include "qvd_types.h"

void PreEmphasis_Filter::process(const float* src, float* dst, int n) {
  float prev = state_;
  for (int i = 0; i < n; ++i) {
    // Read before dst is written, so dst may be src.
    float x = src[i];
    dst[i] = x - coef_ * prev;
    prev = x;
  }
  state_ = prev;
}

void EmphasisState::GetParameters(unsigned char* dst) const { std::memcpy(dst, &state_, 4); }
void EmphasisState::SetParameters(const unsigned char* src) { std::memcpy(&state_, src, 4); }

PreEmphasis_Filter* CreatePreEmphasis_Filter(float a) {
  return new (NonPagedPool, QvdTag('D', 'E', 'D', 'C'), 8) PreEmphasis_Filter(a);
}
