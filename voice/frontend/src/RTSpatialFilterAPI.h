// Adaptive spatial filter of the talker path: a generalized sidelobe canceller
// over the 257 bins of a 512-point spectrum at 16000 Hz. Per block it forms a
// fixed beam towards the steered direction, blocking signals from which that
// direction cancels, and subtracts from the beam what adaptive weights predict
// from the blocking signals. Output 0 is the enhanced speech, output 1 the
// noise reference. Operations return 1 for success (ProcessOneBlock returns a
// block counter that callers ignore).
//
// Memory: the persistent buffers are allocated in Lock. The scratch memory
// passed to Lock is borrowed (shared with the other modules of the processing
// object); the steering vectors are expected in its first slots, one every
// kSfSteerStride bytes, and nothing else in it survives a call.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ipp_types.h"
#include "myMalloc.h"

// Parameter record of identifier 1 (72 bytes, 18 little-endian floats).
struct SfPara {
  float WeightBound;       // bound on each part of a canceller weight
  float CohFloorGate;      // coherence below which the coherence floor is tracked
  float CohBandLowHz;      // coherence band, lower edge (Hz)
  float CohBandHighHz;     // coherence band, upper edge (Hz, exclusive)
  float NormSmooth;        // smoothing ratio of the normalisation power
  float StepSize;          // canceller step size
  float TargetStepScale;   // target-power step scale (weight-tracking variants)
  float RtfDevLow;         // transfer-function merge threshold (variants)
  float RtfDevHigh;        // fixed-weight reset threshold (variants)
  float FloorSmooth;       // smoothing of the coherence floor and deficit
  float SmallRoomMode;     // 0 off, 1 on, 2 detected
  float UpdateRule;        // <= 0 bounded steps; > 0 also full steps; 2 also deficit tracking
  float SplitScaleOn;      // non-zero: the band below SplitHz is scaled differently
  float SplitHz;           // split frequency (Hz)
  float CohSmoothOn;       // 0: coherence is the block mean; else recursively smoothed
  float CohSmooth;         // coherence smoothing ratio
  float SmallRoomReLimit;  // small-room limit on the mean real part
  float SmallRoomImLimit;  // small-room limit on the mean imaginary part
};
static_assert(sizeof(SfPara) == 72, "SfPara is 72 bytes");
static_assert(offsetof(SfPara, WeightBound) == 0, "SfPara layout");
static_assert(offsetof(SfPara, CohBandLowHz) == 8, "SfPara layout");
static_assert(offsetof(SfPara, CohBandHighHz) == 12, "SfPara layout");
static_assert(offsetof(SfPara, StepSize) == 20, "SfPara layout");
static_assert(offsetof(SfPara, FloorSmooth) == 36, "SfPara layout");
static_assert(offsetof(SfPara, SmallRoomMode) == 40, "SfPara layout");
static_assert(offsetof(SfPara, UpdateRule) == 44, "SfPara layout");
static_assert(offsetof(SfPara, SplitHz) == 52, "SfPara layout");
static_assert(offsetof(SfPara, CohSmoothOn) == 56, "SfPara layout");
static_assert(offsetof(SfPara, SmallRoomImLimit) == 68, "SfPara layout");

extern const SfPara DefaultSfPara;

// Saved state (QueryParameterSize / GetParameters / SetParameters): this
// magic word, little-endian, then per blocking signal the canceller weights
// from kSfSavedFirstBin to the spare entry (226 entries of two floats, real
// part first): 4 + 1808 bytes per blocking signal.
constexpr uint32_t kSfStateMagic = 0x04261537u;
constexpr int kSfSavedFirstBin = 32;
constexpr int kSfSavedBytesPerPair = 1808;

// Stride of the steering vectors in the scratch memory (258 complex values).
constexpr int kSfSteerStride = 2064;

// SetValue / GetValue identifiers.
enum SfValueId {
  kSfEnable = 0,        // int
  kSfPara = 1,          // SfPara (GetValue: the defaults)
  kSfBeamAverage = 2,   // int
  kSfAncOn = 3,         // int
  kSfSteerVectors = 4,  // pointer to an Ipp32fc*: vectors copied into the scratch slots
  kSfSteerReset = 5,    // int
  kSfNoiseHintOn = 6,   // int
  kSfNoiseHint = 7,     // float, 1.0 = the block carries no target
  kSfEvenMicsOnly = 8,  // int, six microphones only
};
// GetValue: identifier 0 copies DefaultSfPara, identifier 1 the coherence of
// the last block (float).
constexpr int kSfCoherence = 1;

class RTSpatialFilterAPI : public alignAllocator {
 public:
  virtual ~RTSpatialFilterAPI() {}
  // geometry has no effect; variant 0 to 2 (fixed-beam weight tracking).
  virtual int Init(int geometry, int variant) = 0;
  // rate 16000, blockLen 256, fftSize 512, 2 to 8 microphones; refMode 1
  // (numPairs pairs (a, b) of microphone indices, 1 to numMics of them) or 2
  // (each microphone against microphone 0; the pairs are ignored). memSize:
  // 32016 bytes for four microphones in refMode 1.
  virtual int Lock(int rate, int blockLen, int fftSize, int numMics, int refMode, int* pairs, int numPairs,
                   void* mem, int memSize) = 0;
  virtual int GetIOBlockLength() = 0;
  virtual int GetEnable() = 0;
  // in, out: numMics spectra of 257 bins (may be the same array). The inputs
  // are copied to the outputs; when enabled, out[0] and out[1] then receive
  // the enhanced speech and the noise reference.
  virtual int ProcessOneBlock(Ipp32fc** in, Ipp32fc** out) = 0;
  virtual int ProcessOneBlock(float** in, float** out) = 0;  // does nothing
  // Identifiers above 8, and null data, are ignored.
  virtual void SetValue(int id, void* data) = 0;
  virtual void GetValue(int id, void* out) = 0;
  virtual int QueryParameterSize() = 0;
  // The caller provides QueryParameterSize() bytes. Both return the number of
  // blocking signals (0 before a successful Lock, nothing then copied);
  // SetParameters returns the first word and changes nothing when it is not
  // the magic word.
  virtual int GetParameters(unsigned char* dst) = 0;
  virtual int SetParameters(unsigned char* src) = 0;
};

// Null when the allocation or Init fails (nothing is then kept). Not locked.
RTSpatialFilterAPI* CreateRTSpatialFilter(int geometry, int variant);
