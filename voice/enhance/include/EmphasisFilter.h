// First-order emphasis filters: pre-emphasis y[n] = x[n] - a x[n-1] and its
// inverse, de-emphasis y[n] = x[n] + a y[n-1]. src may equal dst.
#pragma once
#include "myMalloc.h"

class PreEmphasis_Filter : public alignAllocator {
 public:
  explicit PreEmphasis_Filter(float a) : state_(0.0f), coef_(a) {}
  void process(const float* src, float* dst, int n);
  void Reset() { state_ = 0.0f; }
  int QueryParameterSize() const { return 4; }
  void GetParameters(unsigned char* dst) const;
  void SetParameters(const unsigned char* src);

 private:
  float state_;  // last input sample
  float coef_;
};

class DeEmphasis_Filter : public alignAllocator {
 public:
  explicit DeEmphasis_Filter(float a) : state_(0.0f), coef_(a) {}
  void process(const float* src, float* dst, int n);
  void Reset() { state_ = 0.0f; }
  int QueryParameterSize() const { return 4; }
  void GetParameters(unsigned char* dst) const;
  void SetParameters(const unsigned char* src);

 private:
  float state_;  // last output sample
  float coef_;
};

// Null when the allocation fails.
PreEmphasis_Filter* CreatePreEmphasis_Filter(float a);
DeEmphasis_Filter* CreateDeEmphasis_Filter(float a);
