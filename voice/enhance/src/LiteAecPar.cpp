/*
 * Builds the echo canceller's default settings as one constant record and turns a caller's record
 * into the values the processing works with. On the second path the record is loaded, milliseconds
 * become samples and out-of-range values are replaced before they reach the working structure.
 * Three corrected fields are also stored back into the caller's record, so it must be writable.
 */
#include "LiteAecPar.h"

#include "QvdIppRules.h"

namespace {

constexpr LiteAecPar MakeDefault() {
  LiteAecPar p{};
  p.DelayMsA = 0;
  p.DelayMsB = 0;
  p.RefScale = 1.0f;
  p.MicScale = 1.0f;
  p.RefMixMode = 0;
  p.RefActiveThreshold = 0.0003f;
  p.RefStereoThreshold = 0.0003f;
  // Reserved words 28 ... 395 (not read).
  p.Reserved28[0] = 8;
  for (int i = 0; i < 8; ++i) p.Reserved28[1 + i] = 1000 * i;
  for (int i = 0; i < 8; ++i) p.Reserved28[9 + i] = 1000;
  p.Reserved28[(388 - 28) / 4] = 4;
  p.Reserved28[(392 - 28) / 4] = 3;
  p.MaxActivePartitions = 8;
  p.SmoothLenFactor = 2.0f;
  p.Reserved420 = 1;
  p.RefIndex = 0;
  p.MicIndex = 0;
  p.Reserved432 = 0.1f;
  p.Reserved436 = 0.244f;
  p.Reserved440 = 0.6f;
  p.Reserved444 = 0.0001f;
  p.Reserved448 = 5.0f;
  p.Reserved452[0] = 10;
  p.Reserved452[1] = 17;
  p.Reserved452[2] = 25;
  p.Reserved452[3] = 100;
  p.Reserved452[4] = 39;
  p.Reserved452[5] = 0;
  p.Reserved476 = 1;

  p.Aco = {1, 1, 0};

  // Each table has 15 slots and a shorter initialiser leaves the rest at zero: s1 names 7 values,
  // so State1Thr[7] to State1Thr[14] become 0.
  const float s0[15] = {0.6f, 1.2f, 0.6f, 1.8f, 1.2f, 2.4f, 1.8f, 3.0f, 2.4f, 0.85f, 0.6f, 4.0f, 0, 0, 0};
  const float s1[15] = {2.4f, 2.7f, 3.0f, 3.3f, 3.6f, 4.0f, 1.0f};
  const float s2[15] = {2.7f, 3.0f, 3.3f, 3.6f, 3.9f, 4.0f, 2.0f};
  const float s3[15] = {2.4f, 2.7f, 3.0f, 3.3f, 4.0f, 4.0f};
  const float s4[15] = {3.6f, 2.4f, 4.0f, 2.7f, 4.0f, 3.0f, 4.0f, 3.3f, 4.0f, 3.6f, 15.0f, 4.0f, 4.0f, 0, 0};
  for (int i = 0; i < 15; ++i) {
    p.Festd.State0Thr[i] = s0[i];
    p.Festd.State1Thr[i] = s1[i];
    p.Festd.State2Thr[i] = s2[i];
    p.Festd.State3Thr[i] = s3[i];
    p.Festd.State4Thr[i] = s4[i];
  }
  // At 16000 Hz and N = 512 a bin is 31.25 Hz wide, so 4000 Hz is bin 128 and 4032 Hz lies just
  // past bin 129: the two bands meet without sharing a bin.
  p.Festd.ErlBand1StartHz = 0;
  p.Festd.ErlBand2StartHz = 4032;
  p.Festd.ErlBand1EndHz = 4000;
  p.Festd.ErlBand2EndHz = 8000;
  p.Festd.CohBand1StartHz = 0;
  p.Festd.CohBand2StartHz = 4032;
  p.Festd.CohBand1EndHz = 4000;
  p.Festd.CohBand2EndHz = 8000;
  p.Festd.ShortCohBlocks = 5;
  p.Festd.LongCohBlocks = 25;
  p.Festd.BandSmooth = 0.86f;
  p.Festd.SpecSmooth = 0.92f;
  p.Festd.Hangover = 4;
  p.Festd.LowFreqDtErl = 0.0f;

  p.Vad = {10.0f, 1.0f, 4, 1, 1};
  p.Vnelf = {300, 1e-8f, 0.01f, 1.1f, 10.0f, 0.875f, 0.0f, 0.9922f, 0.9922f, 1, 1, 1};
  p.Ree = {1.0f};
  p.Ufp = {0.03162f, 0.01f, 1.1f, 0.9f, 0.026f, 2.6f, 2.6e-6f, 1, 1, 0, 0, 1.0f, 0, 1};
  p.Dtd = {0.2f, -60.0f, -10.0f, 0.01f, 1e-9f};
  p.Ufc = {0.8f, 0.75f, 0.95f, 5, 5, 0, 1000};
  return p;
}

}  // namespace

const LiteAecPar DefaultLiteAecPar = MakeDefault();

void SetOpaecPar(void* p, const OpaecDims& dims, OpaecWorking* w) {
  LiteAecPar r = LoadRecord<LiteAecPar>(p);
  // The longest delay is 0.256 s less one hop: at 16000 Hz with a hop of 128, 4096 - 128 = 3968
  // samples. Should the hop be the larger, the lambda uses 0 as its upper limit.
  const int32_t maxDelay = qvd::ClampTrunc32s(static_cast<float>(dims.fs) * 0.256f) - dims.hop;
  const float fs = static_cast<float>(dims.fs);
  auto delay = [&](int32_t ms) {
    int32_t s = qvd::ClampTrunc32s(static_cast<float>(ms) * 0.001f * fs);
    return ClampPar(s, 0, maxDelay > 0 ? maxDelay : 0);
  };
  w->DelayA = delay(r.DelayMsA);
  w->DelayB = delay(r.DelayMsB);
  // A scale that is not positive (or not a number) would zero or poison
  // every block: it counts as 1.
  w->RefScale = r.RefScale > 0.0f ? r.RefScale : 1.0f;
  w->MicScale = r.MicScale > 0.0f ? r.MicScale : 1.0f;
  // Divides by the corrected scale, not the caller's, so the divisor is above zero.
  w->InvMicScale = 1.0f / w->MicScale;
  w->RefMixMode = r.RefMixMode;
  w->RefActiveThreshold = qvd::MaxNum(r.RefActiveThreshold, 0.0f);
  w->RefStereoThreshold = qvd::MaxNum(r.RefStereoThreshold, 0.0f);
  // Zero or fewer active partitions would make the step size 1/0: at least 1.
  w->MaxActivePartitions = r.MaxActivePartitions < 1 ? 1 : r.MaxActivePartitions;
  w->SmoothLenFactor = r.SmoothLenFactor >= 0.1f ? r.SmoothLenFactor : 0.1f;

  // With no references or microphones the upper limit is 0 rather than -1, which keeps the range
  // valid.
  int32_t refIndex = ClampPar(r.RefIndex, 0, dims.refsModelled > 0 ? dims.refsModelled - 1 : 0);
  int32_t micIndex = ClampPar(r.MicIndex, 0, dims.mics > 0 ? dims.mics - 1 : 0);
  float r432 = ClampPar(r.Reserved432, 0.0f, 1.0f);
  unsigned char* b = static_cast<unsigned char*>(p);
  // Copying bytes to the field offsets works at any alignment of p and leaves the other fields as
  // the caller set them.
  std::memcpy(b + offsetof(LiteAecPar, RefIndex), &refIndex, 4);
  std::memcpy(b + offsetof(LiteAecPar, MicIndex), &micIndex, 4);
  std::memcpy(b + offsetof(LiteAecPar, Reserved432), &r432, 4);
}
