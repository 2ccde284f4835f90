// The echo canceller's parameter record: 1024 bytes of little-endian 32-bit
// words, carried by the preset file and applied through SetAecPar. Every
// sub-record belongs to the part that validates it; the layout is pinned by
// the static_asserts below on both targets.
//
// Records come from the preset pool at any alignment: read and write them
// only through LoadRecord/StoreRecord (byte copies), never through a member
// access on the caller's pointer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qvd_types.h"

// Three words with no padding, at record offset 480. Adding a field here would move Festd and each
// record behind it.
struct AdaptiveCore_One_v5_Par {
  int32_t EnableFestd;
  int32_t EnableReEcho;
  int32_t ReEchoMic;
};

// 75 floats and 14 further words give 300 + 56 = 356 bytes, at record offset 492. All members are
// 4 bytes wide, so no padding arises and a field lies at 492 plus four times its word index.
struct FarEndSTDet_v6_Par {
  float State0Thr[15];
  // The five rows of 15 floats lie 60 bytes apart, so this one starts at 492 + 60 = 552 and
  // State4Thr at 492 + 240 = 732.
  float State1Thr[15];
  float State2Thr[15];
  float State3Thr[15];
  float State4Thr[15];
  // The bounds are grouped by kind, not by band: both starts come first, then both ends (792, 796,
  // 800, 804). An initializer written as start, end, start, end would compile and mix up the two
  // bands.
  int32_t ErlBand1StartHz;
  int32_t ErlBand2StartHz;
  int32_t ErlBand1EndHz;
  int32_t ErlBand2EndHz;
  // Same grouping as the four words above: two starts, then two ends.
  int32_t CohBand1StartHz;
  int32_t CohBand2StartHz;
  int32_t CohBand1EndHz;
  int32_t CohBand2EndHz;
  int32_t ShortCohBlocks;
  int32_t LongCohBlocks;
  float BandSmooth;
  float SpecSmooth;
  int32_t Hangover;
  float LowFreqDtErl;
};

// Record offset 848. Floats and integers mix here, so a word has to be written with its field's
// own type: the integer 1 is 0x00000001, while 1.0f is 0x3F800000.
struct VoiceActDet_v6_Par {
  float FarEndFactor;
  float NearEndFactor;
  int32_t VoteWindow;
  int32_t OnsetVotes;
  int32_t UseNearEndEstimate;
};

// Record offset 868. VoteWindow and OnsetVotes also exist in VoiceActDet_v6_Par, but they are
// separate words: 908 and 912 here, 856 and 860 there.
struct Vad_NearEndLowFreq_v1_Par {
  int32_t BandTopHz;
  float MinLevel;
  float MaxLevel;
  float FloorRiseCap;
  float ThresholdFactor;
  float LevelAttack;
  float LevelRelease;
  float FloorRise;
  float FloorFall;
  int32_t EnableFloor;
  int32_t VoteWindow;
  int32_t OnsetVotes;
};

// A single float at record offset 916. It stays a struct of its own so that it can be loaded and
// stored like the other sub-records.
struct ReEchoEs_v4_Par {
  float ReEchoScale;
};

// Record offset 920, fourteen words.
struct UpdateFilter_prop_v3_Par {
  float RegRaiseRatio;
  float RegLowerRatio;
  float RegRaiseFactor;
  float RegLowerFactor;
  float RegInit;
  float RegMax;
  float RegMin;
  // The number in a Reserved name is the offset in the whole record, not in this struct: 948 is
  // 920 + 28. The placeholders keep the fields behind them in place.
  int32_t Reserved948;
  int32_t Reserved952;
  int32_t DelayRefIndex;
  int32_t DelayMicIndex;
  float Reserved964;
  int32_t Reserved968;
  int32_t EnableDelayTrack;
};

// Record offset 976, five floats.
struct DTD_Tarvik_Par {
  float GainSlope;
  float FloorMinDb;
  float TargetDb;
  float StartRefThr;
  float PowerFloor;
};

// The last sub-record: 996 + 28 = 1024, so it ends exactly where the record ends.
struct UsingFilterCoeff_v1_Par {
  float Ratio0;    // clamped to 0.5 ... 0.9
  float Ratio1;    // clamped to 0 ... 1
  // The lower end is another field, so Ratio1 has to be settled before this one is clamped.
  float Ratio2;    // clamped to Ratio1 ... 1
  int32_t TimeMs0;
  int32_t TimeMs1;
  int32_t CountMin;
  int32_t CountMax;
};

// The top level takes the first 480 bytes and the eight sub-records the other 544. Their order is
// part of the file format.
struct OnePathAEC_v7_Par {
  int32_t DelayMsA;
  int32_t DelayMsB;
  float RefScale;
  float MicScale;
  int32_t RefMixMode;
  float RefActiveThreshold;
  float RefStereoThreshold;
  // 92 words are 368 bytes, which carries the layout from 28 to 396. Giving one of them a name
  // means splitting the array without changing its total.
  int32_t Reserved28[92];
  int32_t Reserved396[4];
  int32_t MaxActivePartitions;
  float SmoothLenFactor;
  int32_t Reserved420;
  int32_t RefIndex;
  int32_t MicIndex;
  float Reserved432;  // clamped to 0 ... 1 and written back
  float Reserved436;
  float Reserved440;
  float Reserved444;
  float Reserved448;
  int32_t Reserved452[6];
  int32_t Reserved476;
  AdaptiveCore_One_v5_Par Aco;
  FarEndSTDet_v6_Par Festd;
  VoiceActDet_v6_Par Vad;
  Vad_NearEndLowFreq_v1_Par Vnelf;
  ReEchoEs_v4_Par Ree;
  UpdateFilter_prop_v3_Par Ufp;
  DTD_Tarvik_Par Dtd;
  UsingFilterCoeff_v1_Par Ufc;
};
// An alias, not a second type: offsetof and overload resolution see the same struct under both
// names.
typedef OnePathAEC_v7_Par LiteAecPar;

// The layout as the preset file carries it.
static_assert(sizeof(LiteAecPar) == 1024, "LiteAecPar is 1024 bytes");
// The eight sizes add up to 12 + 356 + 20 + 48 + 4 + 56 + 20 + 28 = 544. These checks show which
// sub-record grew when the total no longer fits.
static_assert(sizeof(AdaptiveCore_One_v5_Par) == 12, "sub-record size");
static_assert(sizeof(FarEndSTDet_v6_Par) == 356, "sub-record size");
static_assert(sizeof(VoiceActDet_v6_Par) == 20, "sub-record size");
static_assert(sizeof(Vad_NearEndLowFreq_v1_Par) == 48, "sub-record size");
static_assert(sizeof(ReEchoEs_v4_Par) == 4, "sub-record size");
static_assert(sizeof(UpdateFilter_prop_v3_Par) == 56, "sub-record size");
static_assert(sizeof(DTD_Tarvik_Par) == 20, "sub-record size");
static_assert(sizeof(UsingFilterCoeff_v1_Par) == 28, "sub-record size");

// Swapping two fields of equal width leaves every sizeof unchanged, so only the offset checks
// catch it.
static_assert(offsetof(LiteAecPar, DelayMsA) == 0, "offset");
static_assert(offsetof(LiteAecPar, DelayMsB) == 4, "offset");
static_assert(offsetof(LiteAecPar, RefScale) == 8, "offset");
static_assert(offsetof(LiteAecPar, MicScale) == 12, "offset");
static_assert(offsetof(LiteAecPar, RefMixMode) == 16, "offset");
static_assert(offsetof(LiteAecPar, RefActiveThreshold) == 20, "offset");
static_assert(offsetof(LiteAecPar, RefStereoThreshold) == 24, "offset");
static_assert(offsetof(LiteAecPar, Reserved28) == 28, "offset");
static_assert(offsetof(LiteAecPar, Reserved396) == 396, "offset");
static_assert(offsetof(LiteAecPar, MaxActivePartitions) == 412, "offset");
static_assert(offsetof(LiteAecPar, SmoothLenFactor) == 416, "offset");
static_assert(offsetof(LiteAecPar, Reserved420) == 420, "offset");
static_assert(offsetof(LiteAecPar, RefIndex) == 424, "offset");
static_assert(offsetof(LiteAecPar, MicIndex) == 428, "offset");
static_assert(offsetof(LiteAecPar, Reserved432) == 432, "offset");
static_assert(offsetof(LiteAecPar, Reserved436) == 436, "offset");
static_assert(offsetof(LiteAecPar, Reserved440) == 440, "offset");
static_assert(offsetof(LiteAecPar, Reserved444) == 444, "offset");
static_assert(offsetof(LiteAecPar, Reserved448) == 448, "offset");
static_assert(offsetof(LiteAecPar, Reserved452) == 452, "offset");
static_assert(offsetof(LiteAecPar, Reserved476) == 476, "offset");
// From here each sub-record starts where the one before it ends: 480 + 12 = 492, 492 + 356 = 848,
// 848 + 20 = 868, and so on.
static_assert(offsetof(LiteAecPar, Aco) == 480, "offset");
static_assert(offsetof(LiteAecPar, Festd) == 492, "offset");
static_assert(offsetof(LiteAecPar, Vad) == 848, "offset");
static_assert(offsetof(LiteAecPar, Vnelf) == 868, "offset");
static_assert(offsetof(LiteAecPar, Ree) == 916, "offset");
static_assert(offsetof(LiteAecPar, Ufp) == 920, "offset");
static_assert(offsetof(LiteAecPar, Dtd) == 976, "offset");
static_assert(offsetof(LiteAecPar, Ufc) == 996, "offset");

// The first member of each sub-record needs no check, since it lies at offset 0 of a
// standard-layout struct.
static_assert(offsetof(AdaptiveCore_One_v5_Par, EnableReEcho) == 4, "offset");
static_assert(offsetof(AdaptiveCore_One_v5_Par, ReEchoMic) == 8, "offset");

// Written as record offset minus the sub-record's base, so the left number can be compared
// directly with the file: 552 - 492 = 60.
static_assert(offsetof(FarEndSTDet_v6_Par, State1Thr) == 552 - 492, "offset");
static_assert(offsetof(FarEndSTDet_v6_Par, State2Thr) == 612 - 492, "offset");
static_assert(offsetof(FarEndSTDet_v6_Par, State3Thr) == 672 - 492, "offset");
static_assert(offsetof(FarEndSTDet_v6_Par, State4Thr) == 732 - 492, "offset");
static_assert(offsetof(FarEndSTDet_v6_Par, ErlBand1StartHz) == 792 - 492, "offset");
static_assert(offsetof(FarEndSTDet_v6_Par, ErlBand2StartHz) == 796 - 492, "offset");
static_assert(offsetof(FarEndSTDet_v6_Par, ErlBand1EndHz) == 800 - 492, "offset");
static_assert(offsetof(FarEndSTDet_v6_Par, ErlBand2EndHz) == 804 - 492, "offset");
static_assert(offsetof(FarEndSTDet_v6_Par, CohBand1StartHz) == 808 - 492, "offset");
static_assert(offsetof(FarEndSTDet_v6_Par, CohBand2StartHz) == 812 - 492, "offset");
static_assert(offsetof(FarEndSTDet_v6_Par, CohBand1EndHz) == 816 - 492, "offset");
static_assert(offsetof(FarEndSTDet_v6_Par, CohBand2EndHz) == 820 - 492, "offset");
static_assert(offsetof(FarEndSTDet_v6_Par, ShortCohBlocks) == 824 - 492, "offset");
static_assert(offsetof(FarEndSTDet_v6_Par, LongCohBlocks) == 828 - 492, "offset");
static_assert(offsetof(FarEndSTDet_v6_Par, BandSmooth) == 832 - 492, "offset");
static_assert(offsetof(FarEndSTDet_v6_Par, SpecSmooth) == 836 - 492, "offset");
static_assert(offsetof(FarEndSTDet_v6_Par, Hangover) == 840 - 492, "offset");
static_assert(offsetof(FarEndSTDet_v6_Par, LowFreqDtErl) == 844 - 492, "offset");

static_assert(offsetof(VoiceActDet_v6_Par, NearEndFactor) == 852 - 848, "offset");
static_assert(offsetof(VoiceActDet_v6_Par, VoteWindow) == 856 - 848, "offset");
static_assert(offsetof(VoiceActDet_v6_Par, OnsetVotes) == 860 - 848, "offset");
static_assert(offsetof(VoiceActDet_v6_Par, UseNearEndEstimate) == 864 - 848, "offset");

static_assert(offsetof(Vad_NearEndLowFreq_v1_Par, MinLevel) == 872 - 868, "offset");
static_assert(offsetof(Vad_NearEndLowFreq_v1_Par, MaxLevel) == 876 - 868, "offset");
static_assert(offsetof(Vad_NearEndLowFreq_v1_Par, FloorRiseCap) == 880 - 868, "offset");
static_assert(offsetof(Vad_NearEndLowFreq_v1_Par, ThresholdFactor) == 884 - 868, "offset");
static_assert(offsetof(Vad_NearEndLowFreq_v1_Par, LevelAttack) == 888 - 868, "offset");
static_assert(offsetof(Vad_NearEndLowFreq_v1_Par, LevelRelease) == 892 - 868, "offset");
static_assert(offsetof(Vad_NearEndLowFreq_v1_Par, FloorRise) == 896 - 868, "offset");
static_assert(offsetof(Vad_NearEndLowFreq_v1_Par, FloorFall) == 900 - 868, "offset");
static_assert(offsetof(Vad_NearEndLowFreq_v1_Par, EnableFloor) == 904 - 868, "offset");
static_assert(offsetof(Vad_NearEndLowFreq_v1_Par, VoteWindow) == 908 - 868, "offset");
static_assert(offsetof(Vad_NearEndLowFreq_v1_Par, OnsetVotes) == 912 - 868, "offset");

static_assert(offsetof(UpdateFilter_prop_v3_Par, RegLowerRatio) == 924 - 920, "offset");
static_assert(offsetof(UpdateFilter_prop_v3_Par, RegRaiseFactor) == 928 - 920, "offset");
static_assert(offsetof(UpdateFilter_prop_v3_Par, RegLowerFactor) == 932 - 920, "offset");
static_assert(offsetof(UpdateFilter_prop_v3_Par, RegInit) == 936 - 920, "offset");
static_assert(offsetof(UpdateFilter_prop_v3_Par, RegMax) == 940 - 920, "offset");
static_assert(offsetof(UpdateFilter_prop_v3_Par, RegMin) == 944 - 920, "offset");
static_assert(offsetof(UpdateFilter_prop_v3_Par, Reserved948) == 948 - 920, "offset");
static_assert(offsetof(UpdateFilter_prop_v3_Par, Reserved952) == 952 - 920, "offset");
static_assert(offsetof(UpdateFilter_prop_v3_Par, DelayRefIndex) == 956 - 920, "offset");
static_assert(offsetof(UpdateFilter_prop_v3_Par, DelayMicIndex) == 960 - 920, "offset");
static_assert(offsetof(UpdateFilter_prop_v3_Par, Reserved964) == 964 - 920, "offset");
static_assert(offsetof(UpdateFilter_prop_v3_Par, Reserved968) == 968 - 920, "offset");
static_assert(offsetof(UpdateFilter_prop_v3_Par, EnableDelayTrack) == 972 - 920, "offset");

static_assert(offsetof(DTD_Tarvik_Par, FloorMinDb) == 980 - 976, "offset");
static_assert(offsetof(DTD_Tarvik_Par, TargetDb) == 984 - 976, "offset");
static_assert(offsetof(DTD_Tarvik_Par, StartRefThr) == 988 - 976, "offset");
static_assert(offsetof(DTD_Tarvik_Par, PowerFloor) == 992 - 976, "offset");

// These offsets are relative to the sub-record: 4 here is 996 + 4 = 1000 in the record.
static_assert(offsetof(UsingFilterCoeff_v1_Par, Ratio1) == 4, "offset");
static_assert(offsetof(UsingFilterCoeff_v1_Par, Ratio2) == 8, "offset");
static_assert(offsetof(UsingFilterCoeff_v1_Par, TimeMs0) == 12, "offset");
static_assert(offsetof(UsingFilterCoeff_v1_Par, TimeMs1) == 16, "offset");
static_assert(offsetof(UsingFilterCoeff_v1_Par, CountMin) == 20, "offset");
static_assert(offsetof(UsingFilterCoeff_v1_Par, CountMax) == 24, "offset");

// The defaults every part starts from; they all lie inside their ranges.
extern const LiteAecPar DefaultLiteAecPar;

// Byte-copy access to a record at any alignment.
template <typename T>
inline T LoadRecord(const void* src) {
  // Left uninitialized because the copy below fills every byte. T has to be trivially copyable.
  T v;
  // memcpy asks for no alignment, whereas reading through a T pointer at an odd address would be
  // undefined behaviour.
  std::memcpy(&v, src, sizeof(T));
  return v;
}
// T is deduced from v and decides both the width and the bit pattern written. To write back one
// float field, pass a float and the address of that field.
template <typename T>
inline void StoreRecord(void* dst, const T& v) {
  std::memcpy(dst, &v, sizeof(T));
}

// Clamp helpers shared by the parts' validators. A NaN takes the lower end.
inline float ClampPar(float v, float lo, float hi) {
  // The negated test is what catches a NaN, for which every comparison is false; with v < lo it
  // would pass through both lines. ClampPar(NaN, 0.5f, 0.9f) gives 0.5f.
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}
// All three arguments should have the same type: a mix such as an int value with float limits is
// ambiguous between the two overloads.
inline int32_t ClampPar(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Working values of the record's top level, as the canceller uses them.
struct OpaecWorking {
  // The working delays count samples, so a delay given in milliseconds scales with the rate: 10 ms
  // at 16000 Hz are 160 samples.
  int32_t DelayA;  // samples
  int32_t DelayB;  // samples
  float RefScale;
  float MicScale;
  float InvMicScale;
  int32_t RefMixMode;
  float RefActiveThreshold;
  float RefStereoThreshold;
  // This lower limit and the one below are the same as those ComputeSysStepSizes applies to its
  // arguments.
  int32_t MaxActivePartitions;  // at least 1
  float SmoothLenFactor;        // at least 0.1
};

// Dimensions the top-level checks depend on.
struct OpaecDims {
  int32_t fs;
  int32_t hop;
  int32_t refsModelled;  // M
  int32_t mics;
};

// Validates the top level of the record at p (any alignment), writes the
// clamped RefIndex, MicIndex and word 432 back into it, and fills *w.
void SetOpaecPar(void* p, const OpaecDims& dims, OpaecWorking* w);
