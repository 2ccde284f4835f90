// First-order emphasis filters: pre-emphasis y[n] = x[n] - a x[n-1] and its
// inverse, de-emphasis y[n] = x[n] + a y[n-1]. src may equal dst.
#pragma once
#include "myMalloc.h"

// The coefficient and the one sample of state both filters keep; the state
// is their whole parameter record (4 bytes).
class EmphasisState : public alignAllocator {
 public:
  void Reset() { state_ = 0.0f; }
  int QueryParameterSize() const { return 4; }
  void GetParameters(unsigned char* dst) const;
  void SetParameters(const unsigned char* src);

 protected:
  explicit EmphasisState(float a) : state_(0.0f), coef_(a) {}
  float state_;
  float coef_;
};

class PreEmphasis_Filter : public EmphasisState {
 public:
  explicit PreEmphasis_Filter(float a) : EmphasisState(a) {}
  void process(const float* src, float* dst, int n);  // state: the last input sample
};

class DeEmphasis_Filter : public EmphasisState {
 public:
  explicit DeEmphasis_Filter(float a) : EmphasisState(a) {}
  void process(const float* src, float* dst, int n);  // state: the last output sample
};

// Null when the allocation fails.
PreEmphasis_Filter* CreatePreEmphasis_Filter(float a);
DeEmphasis_Filter* CreateDeEmphasis_Filter(float a);
