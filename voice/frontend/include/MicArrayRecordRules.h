// The range each float word of a SetValue record may hold. A record comes
// from the preset file: a word that is not a number, infinite, or far outside
// what its meaning allows (a scale of 1e30, a smoothing rate of 1e30) drives
// the output into clipping or poisons it for good. Both processing objects
// refuse such a record whole (nothing of it is applied); the host asks the
// same rules to say in its log why a record was refused.
//
// Words are counted from the record's start, 32 bits each; the integer words
// of a record are not listed. Rates, smoothing factors and shares lie in
// [0, 1]; frequencies in [0, 8000] Hz (16 kHz work rate); levels in dB within
// +-200; every other float word is finite and at most kRecordFloatCap in
// magnitude. A word the objects divide by (or take the reciprocal of) is
// refused besides when that quotient is not finite: a tiny scale inside its
// range (a subnormal MicScale) would make it infinite and pin the output.
#pragma once
#include <cmath>
#include <cstring>

#include "qvd_types.h"

constexpr float kRecordFloatCap = 1e6f;

struct RecordFloatRule {
  int first, count;  // words first .. first + count - 1
  float lo, hi;
  const char* name;  // of the first word (its index names the others)
  // A word the objects divide `num` by, as (word - shift); 0: no division.
  // With zero_kept_out the value 0 is never divided by (it stands for 1).
  float num = 0.0f, shift = 0.0f;
  bool zero_kept_out = false;
};

namespace micarray_rules {
constexpr float kCap = kRecordFloatCap;
constexpr float kHz = 8000.0f;

// Echo canceller record LiteAecPar (identifiers 10000 and 10001, 256 words).
constexpr RecordFloatRule kAecPar[] = {
    {2, 1, 0.0f, 256.0f, "RefScale"},  // 0 counts as 1
    {3, 1, 0.0f, 256.0f, "MicScale", 1.0f, 0.0f, true},  // the outputs are multiplied by 1 / MicScale
    {5, 2, -kCap, kCap, "RefActiveThreshold"},
    {104, 1, -kCap, kCap, "SmoothLenFactor"},
    {108, 5, -kCap, kCap, "Reserved432"},
    {123, 75, -kCap, kCap, "Festd.State0Thr"},
    {208, 2, 0.0f, 1.0f, "Festd.BandSmooth"},
    {211, 1, -kCap, kCap, "Festd.LowFreqDtErl"},
    {212, 2, 0.0f, kCap, "Vad.FarEndFactor"},
    {218, 4, 0.0f, kCap, "Vnelf.MinLevel"},
    {222, 4, 0.0f, 1.0f, "Vnelf.LevelAttack"},
    {229, 1, 0.0f, 1000.0f, "Ree.ReEchoScale"},
    {230, 7, 0.0f, kCap, "Ufp.RegRaiseRatio"},
    {241, 1, -kCap, kCap, "Ufp.Reserved964"},
    {244, 1, -1000.0f, 1000.0f, "Dtd.GainSlope"},
    {245, 2, -200.0f, 200.0f, "Dtd.FloorMinDb"},
    {247, 2, 0.0f, kCap, "Dtd.StartRefThr"},
    {249, 3, -kCap, kCap, "Ufc.Ratio0"},
};

// Spatial filter record SfPara (identifiers 40001 and 50001, 18 words).
constexpr RecordFloatRule kSfPara[] = {
    {0, 1, 0.0f, 1000.0f, "WeightBound"},
    {1, 1, -kCap, kCap, "CohFloorGate"},
    {2, 2, 0.0f, kHz, "CohBandLowHz"},
    {4, 1, 0.0f, 1.0f, "NormSmooth"},
    {5, 1, 0.0f, 2.0f, "StepSize"},
    {6, 3, -kCap, kCap, "TargetStepScale"},
    {9, 1, 0.0f, 1.0f, "FloorSmooth"},
    {10, 1, 0.0f, 2.0f, "SmallRoomMode"},
    {11, 2, -kCap, kCap, "UpdateRule"},
    {13, 1, 0.0f, kHz, "SplitHz"},
    {14, 1, -kCap, kCap, "CohSmoothOn"},
    {15, 1, 0.0f, 1.0f, "CohSmooth"},
    {16, 2, -kCap, kCap, "SmallRoomReLimit"},
};

// Noise reduction record BssNrLtPara (identifiers 60009 and 70009, 80 words,
// every one a float).
constexpr RecordFloatRule kBssNrPara[] = {
    {0, 5, -kCap, kCap, "w"},
    {5, 1, 0.0f, 200.0f, "w"},  // gain floor, dB below 0 dB
    {6, 2, -kCap, kCap, "w"},
    {8, 1, 0.0f, 1.0f, "w"},  // noise spectrum update rate
    {9, 1, -kCap, kCap, "w"},
    {10, 3, 0.0f, 1.0f, "w"},  // floor fall, rise and update rates
    {13, 8, -kCap, kCap, "w"},
    {21, 2, -kCap, kCap, "w", 8.0f},  // divisors of the band-presence terms
    {23, 1, -kCap, kCap, "w"},
    {24, 3, 0.0f, 1.0f, "w"},  // over-subtraction, frequency and time smoothing rates
    {27, 1, -kCap, kCap, "w"},
    {28, 4, 0.0f, 1.0f, "w"},  // noise and echo ratio, excess, floor tracker rates
    {32, 4, -kCap, kCap, "w"},
    {36, 1, -kCap, kCap, "w", 8.0f},  // noise-presence sigmoid: slope 8 / word
    {37, 5, -kCap, kCap, "w"},
    {42, 1, 0.0f, 1.0f, "w"},  // SNR frequency smoothing
    {43, 1, -kCap, kCap, "w"},
    {44, 1, 0.0f, 1.0f, "w"},  // SNR peak fall rate
    {45, 5, -kCap, kCap, "w"},
    {50, 2, 0.0f, kHz, "w"},  // coherence bias band
    {52, 1, -kCap, kCap, "w", 8.0f},  // coherence weight sigmoid scale
    {53, 19, -kCap, kCap, "w"},
    {72, 2, 0.0f, 1.0f, "w"},  // near-end rates
    {74, 2, -kCap, kCap, "w"},
    {76, 1, 0.0f, 1.0f, "w"},  // near-end slow rate, high band
    {77, 1, -kCap, kCap, "w", 1.0f, 1.0f},  // two-band range: divided by as (word - 1)
    {78, 2, -kCap, kCap, "w"},
};

// Tracker record StPara (identifier 30001, 86 words; words 0 to 2 are
// integers).
constexpr RecordFloatRule kStPara[] = {
    {3, 4, -kCap, kCap, "CandExcessThr"},
    {7, 3, 0.0f, 1.0f, "FeatureAlpha"},
    {10, 5, -kCap, kCap, "HighShareThr"},
    {15, 3, 0.0f, 1.0f, "GroupRiseAlpha"},
    {18, 21, -kCap, kCap, "GroupNewDist"},
    {39, 3, 0.0f, 1.0f, "FeatFloorAlpha"},
    {42, 2, -kCap, kCap, "FeatDiffThr"},
    {44, 3, 0.0f, 1.0f, "PeakAlpha"},
    {47, 17, -kCap, kCap, "PeakFloorRiseCap"},
    {64, 3, 0.0f, kHz, "LowCutHz"},
    {67, 2, 0.0f, 1.0f, "AzSmoothFast"},
    {69, 2, -kCap, kCap, "FloorRangeGate"},
    {71, 2, -kCap, kCap, "RegionRatioScale", 8.0f},  // sigmoid scales: divisors
    {73, 1, 0.0f, 1.0f, "BandPowerAlpha"},
    {74, 2, -kCap, kCap, "FeatContrastScale", 8.0f},
    {76, 1, 0.0f, 1.0f, "GainReleaseAlpha"},
    {77, 8, -kCap, kCap, "QuietPowerRatio"},
    {85, 1, 0.0f, 1.0f, "InterfSmooth"},
};

// Level control record DRCLtPar (identifier 130000, 17 words; words 0 to 6
// are integers).
constexpr RecordFloatRule kDrcPar[] = {
    {7, 2, -1000.0f, 1000.0f, "CompressorRatio"},
    {9, 8, -100000.0f, 100000.0f, "PeakAttackMs"},
};

// Keyword information (identifier 1000): the three scores.
constexpr RecordFloatRule kKwsInfo[] = {{3, 3, -kCap, kCap, "Score"}};
// A threshold (identifier 12).
constexpr RecordFloatRule kThreshold[] = {{0, 1, -kCap, kCap, "threshold"}};

struct RecordRules {
  const RecordFloatRule* rules;
  int count;
  int words;  // words the rules cover from the start (the record may be longer)
};

template <int N>
constexpr RecordRules Of(const RecordFloatRule (&r)[N], int words) {
  return {r, N, words};
}

// The rules of record `id` of `size` bytes; none for a record the objects do
// not take at that size.
inline RecordRules RulesOf(INT id, INT size) {
  switch (id) {
    case 10000:
    case 10001:
      if (size == 1024) return Of(kAecPar, 256);
      break;
    case 40001:
    case 50001:
      if (size == 72) return Of(kSfPara, 18);
      break;
    case 60009:
    case 70009:
      if (size == 320) return Of(kBssNrPara, 80);
      break;
    case 30001:
      if (size == 344) return Of(kStPara, 86);
      break;
    case 130000:
      if (size == 68) return Of(kDrcPar, 17);
      break;
    case 1000:
      if (size >= 48) return Of(kKwsInfo, 12);
      break;
    case 12:
      if (size >= 4) return Of(kThreshold, 1);
      break;
    default:
      break;
  }
  return {nullptr, 0, 0};
}

inline float WordAt(const void* data, int w) {
  float v;
  std::memcpy(&v, static_cast<const unsigned char*>(data) + 4 * w, sizeof v);
  return v;
}
}  // namespace micarray_rules

// Null when every float word of record `id` (`size` bytes at `data`, any
// alignment) lies in its range, or the record carries no float word; else the
// name of the rule that refuses it, with the word's index in *word and its
// value in *value (either may be null). The echo canceller's aggressiveness
// record (10004: a count, then that many floats) takes finite values within
// kRecordFloatCap.
inline const char* MicArrayRecordFloatRefused(INT id, const void* data, INT size, int* word, float* value) {
  if (data == nullptr || size < 0) return nullptr;
  auto refuse = [&](const char* name, int w, float v) {
    if (word) *word = w;
    if (value) *value = v;
    return name;
  };
  if (id == 10004) {
    if (size < 4) return nullptr;
    INT count;
    std::memcpy(&count, data, sizeof count);
    if (count < 0 || count > (size - 4) / 4) return nullptr;  // ignored by the objects anyway
    for (int w = 1; w <= count; ++w) {
      const float v = micarray_rules::WordAt(data, w);
      if (!std::isfinite(v) || std::fabs(v) > kRecordFloatCap) return refuse("aggressiveness", w, v);
    }
    return nullptr;
  }
  const micarray_rules::RecordRules r = micarray_rules::RulesOf(id, size);
  for (int i = 0; i < r.count; ++i) {
    const RecordFloatRule& rule = r.rules[i];
    for (int w = rule.first; w < rule.first + rule.count && 4 * (w + 1) <= size; ++w) {
      const float v = micarray_rules::WordAt(data, w);
      // Written so that NaN fails too.
      if (!(v >= rule.lo && v <= rule.hi)) return refuse(rule.name, w, v);
      if (rule.num != 0.0f && !(rule.zero_kept_out && v == 0.0f) && !std::isfinite(rule.num / (v - rule.shift))) {
        return refuse(rule.name, w, v);
      }
    }
  }
  return nullptr;
}
