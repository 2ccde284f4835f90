// Linked multichannel dynamic range controller: up to 8 channels at up to
// 16000 Hz, every enabled channel delayed by the look-ahead time and
// multiplied by one common gain computed sample by sample from the largest
// magnitude across the enabled channels (look-ahead peak limiter, peak
// compressor under the output ceiling, RMS compressor, unity band, expander
// and gate).
//
// Levels are signed 16.16 fixed-point dB in int32_t (65536 = 1 dB), times
// float milliseconds. A channel argument of -1 means all channels; every
// operation taking a channel except Enable and IsEnable acts on the one shared
// controller. Results: 1 success, anything else failure.
#pragma once
#include <cstddef>
#include <cstdint>

#include "myMalloc.h"
#include "qvd_types.h"

class DRCLtAPI : public alignAllocator {
 public:
  virtual ~DRCLtAPI() {}
  virtual int Init() = 0;
  // 1 to 8 channels, fs 200 to 16000 Hz; all channels start disabled.
  virtual int Lock(int32_t channels, int32_t fs) = 0;
  virtual void ClearBuffer() = 0;
  // Gains clamp to +-25 dB and return the value in force.
  virtual int32_t Set_InputGain(int32_t dB16, int ch) = 0;
  virtual int32_t Get_InputGain(int ch) = 0;
  virtual int32_t Set_OutputGain(int32_t dB16, int ch) = 0;
  virtual int32_t Get_OutputGain(int ch) = 0;
  // ch -1 sets every locked channel and clears the delay lines and detectors;
  // 0 to 7 sets that channel's flag; other indices are ignored.
  virtual void Enable(int on, int ch) = 0;
  virtual int IsEnable(int ch) = 0;
  // Thresholds of sine peaks (lim >= comp >= exp >= th4), compressor ratio at
  // least 1.0, expander ratio in (0, 1.0]; 0 keeps the previous curve.
  virtual int setStaticCurve(int32_t lim, int32_t comp, int32_t exp, int32_t th4, int32_t ratioC, int32_t ratioE,
                             int ch) = 0;
  virtual void SetSampleFullScale(float fullScale, int ch) = 0;
  virtual int32_t Set_TransientMethod(int32_t method) = 0;
  virtual int32_t Get_TransientMethod() = 0;
  // 0.3 to 8 ms, at most 32 samples; returns the time in force.
  virtual float Set_LookAheadTime(float ms, int ch) = 0;
  virtual float Get_LookAheadTime(int ch) = 0;
  // Time setters: 0 keeps the current value; others clamp to the setter's
  // range. Each returns the value in force.
  virtual float Set_PeakDetect_Attacktime(float ms, int ch) = 0;
  virtual float Get_PeakDetect_Attacktime(int ch) = 0;
  virtual float Set_PeakDetect_Releasetime(float ms, int ch) = 0;
  virtual float Get_PeakDetect_Releasetime(int ch) = 0;
  virtual float Set_RMSDetect_Averageime(float ms, int ch) = 0;
  virtual float Get_RMSDetect_Averageime(int ch) = 0;
  virtual float Set_CEGS_Attacktime(float ms, int ch) = 0;
  virtual float Get_CEGS_Attacktime(int ch) = 0;
  virtual float Set_CGS_Releasetime(float ms, int ch) = 0;
  virtual float Get_CGS_Releasetime(int ch) = 0;
  virtual float Set_EGS_Releasetime(float ms, int ch) = 0;
  virtual float Get_EGS_Releasetime(int ch) = 0;
  virtual float Set_LMGS_Attacktime(float ms, int ch) = 0;
  virtual float Get_LMGS_Attacktime(int ch) = 0;
  // Also sets the expander release to the same value.
  virtual float Set_LMGS_Releasetime(float ms, int ch) = 0;
  virtual float Get_LMGS_Releasetime(int ch) = 0;
  // frames per channel, any count (cut into chunks of 160); in and out may be
  // the same. Integer forms convert without scaling and back with clamping
  // and truncation toward zero. 1, or 0 (nothing written) before a
  // successful Lock or for null arrays or negative frames.
  virtual int Process(float* in, float* out, int frames) = 0;  // interleaved
  virtual int Process(float** in, float** out, int frames) = 0;
  virtual int Process(int16_t* in, int16_t* out, int frames) = 0;
  virtual int Process(int16_t** in, int16_t** out, int frames) = 0;
  virtual int Process(int32_t* in, int32_t* out, int frames) = 0;
  virtual int Process(int32_t** in, int32_t** out, int frames) = 0;
  virtual float Get_InputGain_lin(int ch) = 0;
  virtual float Get_OutputGain_lin(int ch) = 0;
};

// Null when the allocation or Init fails (nothing is then kept). Lock next.
DRCLtAPI* CreateDRCLt();

// Level-control record (identifier 130000), 17 little-endian 32-bit words.
struct DRCLtPar {
  INT Enable;                // Enable(value, -1)
  INT InputGainDB;           // whole dB
  INT OutputGainDB;          // whole dB
  INT LimiterThDB;           // whole dB (sine peak)
  INT CompressorThDB;        // whole dB
  INT ExpanderThDB;          // whole dB
  INT GateThDB;              // whole dB
  float CompressorRatio;     // truncated to a whole number
  float ExpanderRatio;       // truncated to a whole number
  float PeakAttackMs;        // Set_PeakDetect_Attacktime
  float PeakReleaseMs;       // Set_PeakDetect_Releasetime
  float LimiterAttackMs;     // Set_LMGS_Attacktime
  float LimiterReleaseMs;    // Set_LMGS_Releasetime
  float RmsAverageMs;        // Set_RMSDetect_Averageime
  float CEAttackMs;          // Set_CEGS_Attacktime
  float CompressorReleaseMs; // Set_CGS_Releasetime
  float ExpanderReleaseMs;   // Set_EGS_Releasetime
};
static_assert(sizeof(DRCLtPar) == 68, "DRCLtPar is 68 bytes");
static_assert(offsetof(DRCLtPar, InputGainDB) == 4, "DRCLtPar layout");
static_assert(offsetof(DRCLtPar, LimiterThDB) == 12, "DRCLtPar layout");
static_assert(offsetof(DRCLtPar, GateThDB) == 24, "DRCLtPar layout");
static_assert(offsetof(DRCLtPar, CompressorRatio) == 28, "DRCLtPar layout");
static_assert(offsetof(DRCLtPar, ExpanderRatio) == 32, "DRCLtPar layout");
static_assert(offsetof(DRCLtPar, PeakAttackMs) == 36, "DRCLtPar layout");
static_assert(offsetof(DRCLtPar, RmsAverageMs) == 52, "DRCLtPar layout");
static_assert(offsetof(DRCLtPar, ExpanderReleaseMs) == 64, "DRCLtPar layout");

// Applies the record in its order: enable, input and output gain, the static
// curve, then the times of words 9 to 16. Gain words clamp to +-25 dB before
// the 16.16 conversion; a threshold word outside -32768..32767 dB or a NaN
// ratio leaves the previous curve in place, as an inconsistent curve does.
// Returns 1 when the curve was taken, 0 when it was refused (the rest of the
// record is applied either way); 0 and nothing applied for a null controller.
int ApplyDRCLtPar(DRCLtAPI* drc, const DRCLtPar& par);
