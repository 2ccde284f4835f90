// Reductions of the echo canceller's parts, through the library's vector
// members (four-lane order of additions). A length below 1 gives 0.
#pragma once
#include "QvdIppSpectrum.h"
#include "QvdIppStats.h"
#include "ipp_types.h"

namespace aec {

inline float LaneSum(const float* x, int n) {
  float s = 0.0f;
  ARM_qvdSum_32f(x, n, &s, ippAlgHintNone);
  return s;
}

inline float LaneMean(const float* x, int n) {
  float m = 0.0f;
  ARM_qvdMean_32f(x, n, &m, ippAlgHintNone);
  return m;
}

inline float LaneDot(const float* x, const float* y, int n) {
  float d = 0.0f;
  ARM_qvdDotProd_32f(x, y, n, &d);
  return d;
}

// |X|^2 per bin.
inline void PowerSpectrum(const Ipp32fc* x, float* p, int n) { ARM_qvdPowerSpectr_32fc(x, p, n); }

}  // namespace aec
