// Noise and residual-echo postfilter of a beam: per block it takes the beam
// spectrum and a noise-reference spectrum (257 bins of a 512-point FFT at
// 16000 Hz), derives one real gain per bin from the two powers, the residual
// echo spectrum and its own long-term estimates, and writes the cleaned beam
// spectrum to both outputs. Operations return 1 for success.
#pragma once
#include <cstddef>

#include "ipp_types.h"
#include "myMalloc.h"
#include "qvd_types.h"

// Parameter record of identifier 21: 80 little-endian float words, indexed
// by BssNrLtWord. Words without a name are carried and read by nothing.
struct BssNrLtPara {
  float w[80];
};

enum BssNrLtWord : int {
  // Spatial (two-channel) gain.
  kNrRawGainLevel = 0,       // gain above which the raw gain may replace the smoothed one
  kNrFloorTrackerMin = 1,    // lower limit of the gain floor tracker, bins 0 to 63
  kNrRefWeight = 2,          // weight of the noise reference, rise limit of the noise ratio
  kNrSpatialNoiseScale = 3,  // scale of the spatial noise estimate
  kNrEchoScale = 6,          // scale of the residual-echo spectrum
  kNrNoiseBoost = 27,        // noise-presence boost (while the raw-coherence setting is 0)
  kNrRatioUpdateRate = 28,   // update rate of the noise ratio and the echo ratio
  kNrExcessWeight = 29,      // weight of the excess-over-floor accumulation
  kNrTrackerFallRate = 30,   // gain floor tracker: fall rate
  kNrTrackerRiseRate = 31,   // gain floor tracker: rise rate
  kNrTrackerRiseLimit = 32,  // gain floor tracker: rise limit factor
  kNrRatioClamp = 33,        // upper clamp of the beam to noise-reference ratio
  kNrExcessThreshold = 34,   // accumulated excess that restores the raw gain
  kNrPresenceOffset = 35,    // noise-presence sigmoid: ratio offset
  kNrPresenceScale = 36,     // noise-presence sigmoid: ratio scale (slope 8 / scale)
  kNrLowBandTracking = 38,   // exactly 1: low-band ratio tracking, raised reference weight
  // Stationary (single-channel) gain.
  kNrOverSubtraction = 4,     // over-subtraction target
  kNrNoiseUpdateRate = 8,     // noise spectrum update rate
  kNrFloorFallRate = 10,      // fall rate of the frequency floor and the noise spectrum
  kNrFloorRiseRate = 11,      // rise rate of the frequency floor at local minima
  kNrFloorSpectrumRate = 12,  // update rate of the per-bin floor spectrum
  kNrSpeechMargin = 13,       // speech margin over the floor, rise limit
  kNrNoiseOverestimate = 14,  // overestimate ratio of the noise spectrum
  kNrLowPeakRatio = 15,       // low-frequency peak ratio
  kNrHistoryLength = 16,      // band-minimum history length (truncated, 5..30)
  kNrLowBandDivisor = 21,     // band-presence statistic: divisor of the low-band term
  kNrHighBandDivisor = 22,    // band-presence statistic: divisor of the high-band term
  kNrBandPresenceOn = 23,     // non-zero allows the band-presence weighting
  kNrLowOverSubRate = 24,     // rate of the over-subtraction curve, bins 0 to 4
  kNrFreqSmoothRate = 25,     // frequency smoothing rate; relaxation rate of curves
  kNrTimeSmoothRate = 26,     // time smoothing of the spatial gain and the a-priori SNR
  kNrSnrMin = 40,             // lower clamp of the SNR minus 1
  kNrSnrMax = 41,             // upper clamp of the SNR minus 1; noise-to-speech clamp
  kNrSnrSmoothRate = 42,      // frequency smoothing rate of the SNR
  kNrStationaryOffset = 43,   // sigmoid offset of the stationary gain
  kNrPeakFallRate = 44,       // fall rate of the SNR peak tracker
  kNrRelaxStart = 45,         // SNR peak where relaxing the over-subtraction starts
  kNrRelaxFull = 46,          // SNR peak of full relaxation
  kNrRelaxSlope = 47,         // slope of that relaxation
  kNrPeakRelaxOn = 55,        // non-zero enables the SNR-peak relaxation
  // Final gain.
  kNrGainFloorDb = 5,         // gain floor in dB below 0 dB
  kNrCapFloor = 48,           // floor of gain mode 0's noise-bin cap
  kNrEchoLimitLevel = 49,     // gain below which the echo limit applies
  kNrStationaryShaping = 54,  // shaping of the stationary gain: 0 plain, 1 mean-weighted, 2 band-shaped
  // Coherence bias and weight.
  kNrCohBandLowHz = 50,    // lower edge of the coherence bias band
  kNrCohBandHighHz = 51,   // upper edge (exclusive bin)
  kNrCohWeightScale = 52,  // sigmoid scale of the coherence weight
  // Near-end speech estimate.
  kNrNearEndSlope = 7,       // slope numerator (two bands), offset (single band)
  kNrNoiseToEchoRatio = 37,  // total noise over total echo that forces the estimate to 1
  kNrNearRiseWeight = 72,    // rate weight for rising ratios
  kNrNearSlowRateLow = 73,   // slow rate, low band
  kNrEchoRatioClamp = 74,    // upper clamp of the beam to echo ratio
  kNrSingleBandScale = 75,   // single-band sigmoid scale
  kNrNearSlowRateHigh = 76,  // slow rate, high band
  kNrTwoBandRange = 77,      // ratio range of the two-band sigmoid
  kNrHighFloorStepOn = 78,   // non-zero enables the high-band floor ratio step
  kNrTotalTestOn = 79,       // non-zero enables the total-spectrum test
};
static_assert(sizeof(BssNrLtPara) == 320, "BssNrLtPara is 320 bytes");
static_assert(offsetof(BssNrLtPara, w) == 0, "BssNrLtPara layout");

extern const BssNrLtPara DefaultBssNrLtPara;

// SetValue identifiers 0 to 14: the settings words (32-bit integers).
enum BssNrLtSetting : int {
  kBssNrEnable = 0,           // 0 passes the spectra through untouched
  kBssNrGainMode1 = 1,        // non-zero: gain mode 1; zero: gain mode 0 and the near-end estimate
  kBssNrRawCoherence = 2,     // the coherence value is the weight as it is; no noise boost
  kBssNrStoredOnly = 3,       // stored, read by nothing
  kBssNrTwoChannel = 4,       // the spatial (two-channel) stage
  kBssNrPresenceMode = 5,     // 2: per-bin noise presence; non-zero: floor tracking and restore
  kBssNrStationary = 6,       // the stationary stage
  kBssNrBandFloor = 7,        // noise floor from band statistics (0: per-bin floor spectrum)
  kBssNrEchoHandling = 8,     // 1 scaled echo, 2 ratio-weighted echo in the spatial noise estimate
  kBssNrNearEndMethod = 9,    // 1 single band, 2 or 3 two bands
  kBssNrGlobalRule = 10,      // global factor rule of gain mode 0 (0, 1 or 2)
  kBssNrCapOnly = 11,         // 1: global factor only on bins above the noise-bin cap
  kBssNrGlobalFromInput = 12, // gain mode 0 starts its global factor from the input factor
  kBssNrCohWeightOn = 13,     // the coherence weight in band presence and gain mix
  kBssNrCohGainOn = 14,       // 1 minus the coherence gain in the gain mix
  kBssNrSettingCount = 15,
};

// SetValue identifiers beyond the settings words.
enum BssNrLtValueId {
  kBssNrEchoState = 15,     // int: echo canceller state
  kBssNrEchoSpectrum = 16,  // 257 floats: residual echo power, this block only
  kBssNrGlobalFactor = 17,  // float
  kBssNrCoherence = 18,     // float
  kBssNrCoherenceGain = 19, // float
  kBssNrMicSpacing = 20,    // int, millimetres
  kBssNrParaRecord = 21,    // BssNrLtPara
};

class BSSNRLTAPI : public alignAllocator {
 public:
  virtual ~BSSNRLTAPI() {}
  virtual int Init() = 0;
  // fs must be 16000, channels 2, and the work block (borrowed, not owned)
  // at least 6240 bytes; nothing in it survives between blocks.
  virtual int Lock(int fs, int channels, void* workMem, int workBytes) = 0;
  virtual int GetIOBlockLength() = 0;
  virtual int GetEnable() = 0;
  // in[0]: beam, in[1]: noise reference; out[0] and out[1] receive the
  // cleaned beam. in and out may be the same pointer array.
  virtual void ProcessOneBlock(Ipp32fc** in, Ipp32fc** out) = 0;
  virtual void ProcessOneBlock(float** in, float** out) = 0;  // does nothing
  // Unknown identifiers and null data are ignored.
  virtual void SetValue(int id, void* data) = 0;
  // Identifier 0 copies the default record (320 bytes) to data.
  virtual void GetValue(int id, void* data) = 0;
};

// Null when the allocation or Init fails (nothing is then kept).
BSSNRLTAPI* CreateBssNrLt();
