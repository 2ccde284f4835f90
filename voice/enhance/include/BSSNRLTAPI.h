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

// Parameter record of identifier 21: 80 little-endian float words.
struct BssNrLtPara {
  float w[80];
};
static_assert(sizeof(BssNrLtPara) == 320, "BssNrLtPara is 320 bytes");
static_assert(offsetof(BssNrLtPara, w) == 0, "BssNrLtPara layout");

extern const BssNrLtPara DefaultBssNrLtPara;

// SetValue identifiers beyond the settings words 0 to 14.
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
