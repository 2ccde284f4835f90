// Dereverberator of the microphone spectra: per channel and bin it predicts
// the current STFT value (257 bins of a 512-point FFT at 16000 Hz) from the
// last frames of the reference channels, taken a few frames back, and
// subtracts the prediction; the prediction filters follow a recursive
// least-squares update weighted by the prediction-error power. Results are
// 0 for success and 0xC0000001 for failure.
#pragma once
#include <cstddef>

#include "ipp_types.h"
#include "myMalloc.h"
#include "qvd_types.h"

// Dereverberation properties (124 bytes), carried inside the preset's first
// record and handed to Lock unchanged (little-endian 32-bit words).
struct DERVBCLt_PROP {
  INT Set_Derevb_nCh;      // channels to dereverberate, 1 to 6
  INT Set_SpVarMed;        // must be 0
  INT Set_PredictDelay;    // prediction delay D in frames, at least 1
  INT Set_BlkLenInFrm;     // warm-up blocks before predictions are applied
  INT Set_BlkShfInFrm;     // bin groups S, 1 to 20, one updated per block
  INT Set_SubbandFreq[5];  // upper band edges in Hz, [4] exactly 8000
  INT Set_SubbandTap[5];   // frames per band including the delay
  INT Set_MinFreqCh;       // lowest processed frequency in Hz
  INT Set_MaxFreqCh;       // highest processed frequency in Hz
  float Set_CM_Delta;      // initial diagonal of the inverse correlation
  INT Set_DelNum;          // reference channels, 1 to 6
  INT Set_CirMode;         // 1 history ring; 0 passes the spectra through
  INT Set_CorMatType;      // 1 block-diagonal (L 2 or 4), 0 one full matrix
  float Set_Rev1[10];      // carried, not read
};
static_assert(sizeof(DERVBCLt_PROP) == 124, "DERVBCLt_PROP is 124 bytes");
static_assert(offsetof(DERVBCLt_PROP, Set_SubbandFreq) == 20, "DERVBCLt_PROP layout");
static_assert(offsetof(DERVBCLt_PROP, Set_SubbandTap) == 40, "DERVBCLt_PROP layout");
static_assert(offsetof(DERVBCLt_PROP, Set_MinFreqCh) == 60, "DERVBCLt_PROP layout");
static_assert(offsetof(DERVBCLt_PROP, Set_CM_Delta) == 68, "DERVBCLt_PROP layout");
static_assert(offsetof(DERVBCLt_PROP, Set_DelNum) == 72, "DERVBCLt_PROP layout");
static_assert(offsetof(DERVBCLt_PROP, Set_CorMatType) == 80, "DERVBCLt_PROP layout");
static_assert(offsetof(DERVBCLt_PROP, Set_Rev1) == 84, "DERVBCLt_PROP layout");

extern const DERVBCLt_PROP DefaultDERVBCLtProp;

// Largest |Set_CM_Delta| taken: a larger initial diagonal overflows the
// update's products within a few blocks.
constexpr float kDervbMaxCMDelta = 1000.0f;
// The float words of a property record, checked as Lock checks the others:
// Set_CM_Delta finite and within kDervbMaxCMDelta, the carried Set_Rev1 words
// finite. Null when they hold, else the name of the first word that does not
// (its value in *value when value is not null). A host may call it to say
// why a record was refused.
const char* DERVBCLtFloatWordRefused(const DERVBCLt_PROP& p, float* value);

// Property record of identifier 110000 (92 bytes, 23 little-endian words).
struct DERVBCLt_PROP_Ind {
  INT DivergenceGuard;  // word 0: non-zero guards the update
  INT Rev0;             // word 1: stored, not read
  float Rev1;           // word 2: stored, not read
  INT Rev2;             // word 3: not read
  INT NoErrorPower;     // word 4: non-zero keeps the error power of the last block that computed it
  INT ChIndex[8];       // words 5-12: channel of reference i, 0 to M - 1
  INT Rev3[10];         // words 13-22: stored, not read
};
static_assert(sizeof(DERVBCLt_PROP_Ind) == 92, "DERVBCLt_PROP_Ind is 92 bytes");
static_assert(offsetof(DERVBCLt_PROP_Ind, Rev1) == 8, "DERVBCLt_PROP_Ind layout");
static_assert(offsetof(DERVBCLt_PROP_Ind, NoErrorPower) == 16, "DERVBCLt_PROP_Ind layout");
static_assert(offsetof(DERVBCLt_PROP_Ind, ChIndex) == 20, "DERVBCLt_PROP_Ind layout");
static_assert(offsetof(DERVBCLt_PROP_Ind, Rev3) == 52, "DERVBCLt_PROP_Ind layout");

extern const DERVBCLt_PROP_Ind DefaultDERVBCLtProp_Ind;
// The same for the index record's float word (Rev1 finite).
const char* DERVBCLtFloatWordRefused(const DERVBCLt_PROP_Ind& r, float* value);

class DERVBCLtAPI : public alignAllocator {
 public:
  virtual ~DERVBCLtAPI() {}
  // Keeps the work block (borrowed, at least 22880 bytes; nothing in it
  // survives between blocks).
  virtual NTSTATUS Init(void* workMem, int workBytes) = 0;
  // fs 16000, 1 to 6 channels, prop a DERVBCLt_PROP; allocates everything.
  virtual NTSTATUS Lock(int fs, int channels, void* prop) = 0;
  // record: a DERVBCLt_PROP_Ind. Until it arrives the spectra pass through.
  virtual NTSTATUS SetProperty(void* record) = 0;
  // in[c], out[c]: 257 bins per channel of Lock; in and out may be the same.
  virtual void ProcessOneBlock(Ipp32fc** in, Ipp32fc** out) = 0;
  virtual void Reset() = 0;  // does nothing
};

// Null when the allocation or Init fails (nothing is then kept).
DERVBCLtAPI* CreateDERVBCLt(void* workMem, int workBytes);
