// Sound-source tracker of the mic array: per 16 ms block it takes one
// short-time spectrum per microphone, estimates the talkers' directions on a
// fixed grid and tracks one beam (methods 0, 1, 2, 4) or two to eight beams
// (methods 3, 5) on them. Directions are read out in degrees through GetValue.
//
// Methods and the spectra they read (N-point real FFT, N/2 + 1 bins, CCS):
//   0  two microphones, near field, 19 azimuths      N = 1024 (513 bins)
//   1  circular array, 36 azimuths x 10 elevations   N = 512  (257 bins)
//   2  circular array                                N = 256  (129 bins)
//   3  circular array, multi-beam                    N = 256
//   4  linear array, 19 azimuths                     N = 256
//   5  linear array, multi-beam                      N = 256
// A caller whose spectra have fewer bins than RTSourceTrackerSpectrumBins()
// of the method must refuse the method at set-up (the tracker reads bins up
// to 479 for method 0 and 159 for method 1).
//
// Memory: the tracker owns its tables (taken in Lock); the scratch memory
// given to Lock belongs to the caller and only lives through one call.
// Results: Init, Lock and SetNonUniformMicDist return 1 for success, 0 else.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ipp_types.h"
#include "myMalloc.h"

// Parameter record of SetValue 1 / GetValue 0: 86 little-endian 4-byte words,
// the first three 32-bit integers, the rest floats.
struct StPara {
  int32_t AzimuthStart;     // degrees; equal to AzimuthEnd: whole grid
  int32_t AzimuthEnd;       // degrees
  int32_t ElevationLimit;   // degrees, elevation of the circular azimuth scan
  float CandExcessThr;
  float ElGroupFeatureThr;
  float PowerRatioThr;
  float SteerPowerCap;
  float FeatureAlpha;
  float FloorFallAlpha;
  float FloorRiseAlpha;
  float HighShareThr;        // 10
  float CountShareThr;
  float CandFeatureShare;
  float CandRatioCap;
  float GroupMatchDist;
  float GroupRiseAlpha;
  float GroupFallAlpha;
  float GroupAzAlpha;
  float GroupNewDist;
  float ElGroupHold;
  float ElGroupScale;        // 20
  float ElZenithShare;
  float UseLowCut;
  float NewSlotMargin;
  float SectorMargin;
  float StrengthShare;
  float UpdateDist;
  float HoldSeconds;
  float SecondPeakMargin;
  float RecallMargin;
  float FeatureMargin;       // 30
  float FeatWinBlocks;
  float FeatMarginCap;
  float FeatMarginShare;
  float NewTalkerPeakMargin;
  float NewTalkerFloorMargin;
  float StrictDetect;
  float ChirpRunThr;
  float FloorRiseCap2ch;
  float FeatFloorAlpha;
  float FeatDiffFallAlpha;   // 40
  float FeatDiffAlpha;
  float FeatDiffThr;
  float FeatDiffFloorRatio;
  float PeakAlpha;
  float PeakFloorAlpha;
  float PeakFloorSlowAlpha;
  float PeakFloorRiseCap;
  float PeakFloorJumpRatio;
  float VoiceProbRise;
  float VoiceProbFallLow;    // 50
  float VoiceProbFallHigh;
  float VoiceProbThr;
  float PeakFloorRatio;
  float GroupMode;
  float DetectMode;
  float ElGroupingVersion;
  float BeamPowerRise;
  float BeamPowerFall;
  float FloorResetHold2ch;
  float FloorResetRatio2ch;  // 60
  float RecallSeconds;
  float FloorResetCountB2ch;
  float FloorResetCountC2ch;
  float LowCutHz;            // must not be negative
  float MidBandHz;
  float HighBandHz;
  float AzSmoothFast;
  float AzSmoothSlow;
  float FloorRangeGate;
  float RegionLockEnable;    // 70
  float RegionRatioScale;
  float BandRatioScale;
  float BandPowerAlpha;
  float FeatContrastScale;
  float PowerContrastScale;
  float GainReleaseAlpha;
  float QuietPowerRatio;
  float LoudPowerRatio;
  float FeatFloorCap;
  float HighBandDominance;   // 80
  float PowerContrastMargin;
  float RecallMode;
  float NearDist;
  float InterfThreshold;
  float InterfSmooth;        // 85
};
static_assert(sizeof(StPara) == 344, "StPara is 344 bytes");
static_assert(offsetof(StPara, AzimuthEnd) == 4 && offsetof(StPara, ElevationLimit) == 8, "StPara layout");
static_assert(offsetof(StPara, CandExcessThr) == 12 && offsetof(StPara, HighShareThr) == 40, "StPara layout");
static_assert(offsetof(StPara, ElGroupScale) == 80 && offsetof(StPara, FeatureMargin) == 120, "StPara layout");
static_assert(offsetof(StPara, FeatDiffFallAlpha) == 160 && offsetof(StPara, VoiceProbFallLow) == 200, "StPara layout");
static_assert(offsetof(StPara, FloorResetRatio2ch) == 240 && offsetof(StPara, LowCutHz) == 256, "StPara layout");
static_assert(offsetof(StPara, RegionLockEnable) == 280 && offsetof(StPara, HighBandDominance) == 320, "StPara layout");
static_assert(offsetof(StPara, InterfSmooth) == 340, "StPara layout");

// The common default record (methods 2 and 3 use it unchanged).
extern const StPara DefaultStPara;

// Bins per microphone spectrum that a method reads (513, 257 or 129);
// 0 for a method that does not exist.
int RTSourceTrackerSpectrumBins(int method);

class RTSourceTrackerAPI : public alignAllocator {
 public:
  virtual ~RTSourceTrackerAPI() {}
  // geometry: 0 linear (methods 0, 4, 5), non-zero circular (1, 2, 3);
  // distance: spacing (linear) or radius (circular), millimetres.
  virtual int Init(int method, int geometry, int distanceMm) = 0;
  // rate 16000; scratch of at least 12 x R bytes (R = bins rounded up to a
  // multiple of 4), plus 208 for N = 256; beams 2..8 for methods 3 and 5,
  // 0 or 1 otherwise; history length in seconds (capped at 6).
  virtual int Lock(int sampleRate, int micCount, void* scratch, int scratchBytes, int beamCount,
                   float historySeconds) = 0;
  // Distances (mm) from microphone 0 for a linear array; at most 7 entries.
  virtual int SetNonUniformMicDist(int* distMm, int count) = 0;
  virtual int GetMethodType() = 0;
  virtual int GetIOBlockLength() = 0;
  virtual int GetEnable() = 0;
  // One spectrum pointer per microphone, each with the method's bins.
  virtual void LocalizeOneBlock(Ipp32fc** spectra) = 0;
  // Time-domain form: does nothing.
  virtual void LocalizeOneBlock(float** channels) = 0;
  // 0 enable (int), 1 StPara (344 bytes), 2 spatial gain on (int),
  // 3 multi-beam option (int), 4 alternate microphones (int, 6 microphones).
  virtual void SetValue(int id, void* data) = 0;
  // 0 default StPara, 1 azimuths (deg), 2 elevations (deg), 3 spatial gain,
  // 4 beam states (int32), 5 interference flags, 6 beam powers,
  // 7 beam measures; one value per beam unless stated.
  virtual void GetValue(int id, void* dst) = 0;
};

// Null when the allocation or Init fails.
RTSourceTrackerAPI* CreateRTSourceTracker(int method, int geometry, int distanceMm);
