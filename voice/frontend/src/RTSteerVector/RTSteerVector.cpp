#include "RTSteerVector.h"

#include <cmath>
#include <cstdint>

#include "JwInit.h"
#include "ST_Phase.h"
#include "ScalarHelpers.h"

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kSoundMmPerS = 343000.0f;
// Beyond this magnitude a phase is reduced with fmod before the stepwise
// reduction, so that an implausible geometry (a spacing of kilometres) cannot
// stall the subtraction loop. Real arrays stay far below it (50 mm: < 16 rad).
constexpr float kStepwisePhaseLimit = kTwoPi * 1024.0f;

// Whole-degree table index. 360 becomes 0 as the rule says; anything else
// outside 0..359 (angles beyond the documented ranges) wraps instead of
// reading outside the tables.
inline int DegIndex(int k) {
  if (k >= 0 && k < 360) return k;
  int r = k % 360;
  return r < 0 ? r + 360 : r;
}

// Raises a negative angle by whole turns until it is not negative.
inline float RaiseToNonNegative(float d) {
  if (!std::isfinite(d)) return 0.0f;
  if (d < -720.0f) d = std::fmod(d, 360.0f);
  while (d < 0.0f) d += 360.0f;
  return d;
}
}  // namespace

RTSteerVector::RTSteerVector()
    : ArrayType(1), NumMics(4), MicDist(50), SampleRate(16000), NumBins(257), FftSize(512), LockedMics(0) {
  for (int m = 0; m < kMaxMics; ++m) {
    PhaseScale[m] = 0.0f;
    SteerBuf[m] = nullptr;
  }
}

int RTSteerVector::Init(int type, int dist) {
  JwInit();
  ArrayType = type;
  MicDist = dist;
  return 1;
}

int RTSteerVector::Lock(int rate, int numMics, int fftSize, void* mem, int memSize) {
  JwInit();
  // Eight buffer slots and phase scales: more microphones are refused like
  // too few.
  if (numMics < 2 || numMics > kMaxMics) return 0;
  NumMics = numMics;
  SampleRate = rate;
  NumBins = fftSize / 2 + 1;
  // The buffers of an earlier Lock no longer match the stored bin count.
  LockedMics = 0;
  const int64_t perMic = ((static_cast<int64_t>(fftSize) / 2 + 2) & ~int64_t{1}) * 8;
  const int64_t required = numMics * perMic;
  if (mem == nullptr || required > memSize) return 0;
  const int64_t stride = perMic & ~int64_t{15};
  for (int m = 0; m < numMics; ++m) SteerBuf[m] = reinterpret_cast<Ipp32fc*>(static_cast<char*>(mem) + m * stride);
  PhaseScale[0] = static_cast<float>(MicDist) * kTwoPi / kSoundMmPerS * static_cast<float>(rate) /
                  static_cast<float>(fftSize);
  LockedMics = numMics;
  return 1;
}

int RTSteerVector::SetNonUniformMicDist(int* dist, int count) {
  if (count < 1) return 1;
  if (count > kMaxMics || dist == nullptr) return 0;
  int ok = 1;
  for (int i = 0; i < count; ++i) {
    const int v = dist[i];
    if (v >= 1 && (i == 0 || v > dist[i - 1])) {
      PhaseScale[i] = static_cast<float>(v) * kTwoPi / kSoundMmPerS * static_cast<float>(SampleRate) /
                      static_cast<float>(FftSize);
    } else {
      ok = 0;
    }
  }
  return ok;
}

void RTSteerVector::FillVector(Ipp32fc* dst, float projection, float scale) const {
  // |phi| grows with the bin (rounding keeps products monotonic), so when the
  // last bin's phase is finite and within the stepwise limit every bin's is,
  // and the per-bin tests can be left out.
  const float last = projection * (scale * static_cast<float>(-(NumBins - 1)));
  const bool checked = !(std::isfinite(last) && last <= kStepwisePhaseLimit && last >= -kStepwisePhaseLimit);
  for (int j = 0; j < NumBins; ++j) {
    float phi = projection * (scale * static_cast<float>(-j));
    if (checked) {
      if (!std::isfinite(phi)) phi = 0.0f;
      if (phi > kStepwisePhaseLimit || phi < -kStepwisePhaseLimit) phi = std::fmod(phi, kTwoPi);
    }
    while (phi < 0.0f) phi += kTwoPi;
    while (phi > kTwoPi) phi -= kTwoPi;
    const int k = DegIndex(RoundToInt(phi * kRadToDeg));
    dst[j].re = ST_PhaseCos[k];
    dst[j].im = ST_PhaseSin[k];
  }
}

Ipp32fc* RTSteerVector::SteerVectorGen(int refMode, float azimuth, float elevation, int* numVectors,
                                       int* vectorLen) {
  const int M = NumMics;
  const bool relative = refMode > 1;
  const int n = relative ? M - 1 : M;
  if (LockedMics < M || SteerBuf[0] == nullptr) {
    // Not locked, or a later Lock failed after changing the microphone count.
    if (numVectors) *numVectors = 0;
    if (vectorLen) *vectorLen = 0;
    return nullptr;
  }
  if (numVectors) *numVectors = n;
  if (vectorLen) *vectorLen = (NumBins + 1) & ~1;

  const float a = azimuth < 0.0f ? azimuth + 360.0f : azimuth;
  const int A = DegIndex(RoundToInt(a));
  const bool linear = ArrayType == 0;
  const bool centre = ArrayType == 2;

  if (linear) {
    const float p = ST_PhaseSin[A];
    const bool uniform = !(PhaseScale[1] > PhaseScale[0]);
    for (int i = 0; i < n; ++i) {
      float F;
      if (uniform) {
        F = PhaseScale[0] * static_cast<float>(relative ? i + 1 : i);
      } else if (relative) {
        F = PhaseScale[i];
      } else {
        F = i == 0 ? 0.0f : PhaseScale[i - 1];
      }
      FillVector(SteerBuf[i], p, F);
    }
    return SteerBuf[0];
  }

  // Circular geometries (any code other than 0 and 2 takes the uniform one).
  const float c0 = relative ? ST_PhaseCos[A] : 0.0f;
  const float F = PhaseScale[0] * ST_PhaseSin[DegIndex(RoundToInt(elevation))];
  const int ringMics = centre ? M - 1 : M;
  const float inv = 1.0f / static_cast<float>(ringMics);
  const int first = relative ? 1 : 0;  // ring position of output 0
  for (int i = 0; i < n; ++i) {
    float p;
    if (M == 2) {
      p = ST_PhaseSin[A];
    } else if (centre && i == n - 1) {
      p = relative ? c0 : 0.0f;
    } else {
      const float psi = inv * static_cast<float>((i + first) * 360);
      const float d = RaiseToNonNegative(azimuth - psi);
      p = c0 - ST_PhaseCos[DegIndex(RoundToInt(d))];
    }
    FillVector(SteerBuf[i], p, F);
  }
  return SteerBuf[0];
}

RTSteerVectorAPI* CreateSteerVector(int type, int dist) {
  JwInit();
  RTSteerVector* p = new (NonPagedPool, QvdTag('V', 'A', '0', '0'), 8) RTSteerVector();
  if (p == nullptr) return nullptr;
  p->ArrayType = type;
  p->MicDist = dist;
  return p;
}
