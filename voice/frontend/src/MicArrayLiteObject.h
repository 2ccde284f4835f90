// What the processing objects (the two-stage MicArrayLite and the single
// MicArrayLiteSB) share around their planar block: the interleaved entry
// points, the reference the block works on, the echo canceller's parameter
// records and the dump entry points, which do nothing.
#pragma once
#include "BSSNRLTAPI.h"
#include "LtGeneralAEC_v2.h"
#include "MicArrayBlockIO.h"
#include "MicArrayChannelSet.h"
#include "MicArrayLiteSetup.h"
#include "MicArrayLtAPI.h"
#include "PtrArrayHelpers.h"
#include "QvdIppChannel.h"
#include "RTSourceTrackerAPI.h"
#include "RTSpatialFilterAPI.h"

namespace micarray {

// The module records that come in identifier ranges: the tracker's
// (kMaStValue + 0..3), the spatial filters' (kMaSfValue, kMaSfKWSValue +
// 0..4) and the noise reductions' (kMaBssNrValue, kMaBssNrKWSValue + 0..15).
enum class ModuleRecord { kNone, kTracker, kSf, kSfKws, kNr, kNrKws };
struct RangedRecord {
  ModuleRecord module;
  int k;  // the place in the range
};

// The range id falls in and its place there; kNone outside the ranges and
// when the record of sz bytes does not fit: a word, except for the parameter
// blocks (StPara at 1, SfPara at 1, BssNrLtPara at 9), which take exactly
// their size.
inline RangedRecord FindModuleRecord(int id, int sz) {
  struct Range {
    ModuleRecord module;
    int first, count, blockAt, blockSize;
  };
  static constexpr Range kRanges[] = {
      {ModuleRecord::kTracker, kMaStValue, 4, 1, static_cast<int>(sizeof(StPara))},
      {ModuleRecord::kSf, kMaSfValue, 5, 1, static_cast<int>(sizeof(SfPara))},
      {ModuleRecord::kSfKws, kMaSfKWSValue, 5, 1, static_cast<int>(sizeof(SfPara))},
      {ModuleRecord::kNr, kMaBssNrValue, 16, 9, static_cast<int>(sizeof(BssNrLtPara))},
      {ModuleRecord::kNrKws, kMaBssNrKWSValue, 16, 9, static_cast<int>(sizeof(BssNrLtPara))},
  };
  for (const Range& r : kRanges) {
    if (id < r.first || id >= r.first + r.count) continue;
    const int k = id - r.first;
    const bool fits = k == r.blockAt ? sz == r.blockSize : sz >= 4;
    return fits ? RangedRecord{r.module, k} : RangedRecord{ModuleRecord::kNone, k};
  }
  return {ModuleRecord::kNone, 0};
}

}  // namespace micarray

class MicArrayLiteObject : public MicArrayLtAPI {
 public:
  static constexpr int kObjectBlock = 256;

  MicArrayLiteObject(const MicArrayLiteObject&) = delete;
  MicArrayLiteObject& operator=(const MicArrayLiteObject&) = delete;

  int Init(UINT micNum, UINT spkNum, PUINT processMicNum, UINT processSpkNum, PULONG rateIn, PULONG rateOut,
           PULONG rateWork, PULONG outBlockSize, PULONG inBlockSize, PINT cfg, PVOID dervb) final {
    const MicArraySetupArgs args = {micNum,   spkNum,       processMicNum, processSpkNum, rateIn, rateOut,
                                    rateWork, outBlockSize, inBlockSize,   cfg,           dervb};
    return SetUp(args);
  }

  // 16-bit interleaved blocks: full scale is 1.0 on the float path; the
  // result is truncated toward zero on the way out. A null ref repeats the
  // last reference received.
  int ProcessOneBlock(PSHORT mic, PSHORT out, PSHORT ref) final {
    micarray::WidenInterleaved16s(mic, MicNum, ppMicBuf);
    if (ref != nullptr && SpkNum > 0) micarray::WidenInterleaved16s(ref, SpkNum, ppSpkRaw);
    ProcessOneBlock(ppMicBuf, ppMicBuf, ref != nullptr ? ppSpkRaw.get() : nullptr);
    return micarray::NarrowInterleave16s(ppMicBuf, MicNum, out);
  }
  // Interleaved float blocks on the float path's scale.
  int ProcessOneBlock(float* mic, float* out, float* ref) final {
    ARM_qvdDeinterleave_32f(mic, MicNum, kObjectBlock, ppMicBuf);
    if (ref != nullptr && SpkNum > 0) ARM_qvdDeinterleave_32f(ref, SpkNum, kObjectBlock, ppSpkRaw);
    ProcessOneBlock(ppMicBuf, ppMicBuf, ref != nullptr ? ppSpkRaw.get() : nullptr);
    return ARM_qvdInterleave_32f(ppMicBuf, MicNum, kObjectBlock, out);
  }
  // Planar channels; mic is changed in place and out may be mic; a null ref
  // repeats the last reference received. Returns MicNum.
  int ProcessOneBlock(float** mic, float** out, float** ref) override = 0;
  void StartDump(PCHAR, PCHAR) final {}
  void StopDump() final {}
  void DumpBabNsParams() final {}
  // The canceller's parameter records, while it is on.
  int QueryParameterSize() final {
    LtGeneralAEC_v2* aec = CancellerOn() ? Canceller() : nullptr;
    return aec != nullptr ? aec->QueryParameterSize() : 0;
  }
  int GetParameters(UCHAR* dst) final {
    LtGeneralAEC_v2* aec = CancellerOn() ? Canceller() : nullptr;
    if (aec == nullptr) return 0;
    aec->GetParameters(dst);
    return aec->QueryParameterSize();
  }
  int SetParameters(UCHAR* src) final {
    LtGeneralAEC_v2* aec = CancellerOn() ? Canceller() : nullptr;
    if (aec == nullptr) return 0;
    aec->SetParameters(src);
    return aec->QueryParameterSize();
  }
  // Resets the canceller, on or not.
  void Reset() final {
    if (LtGeneralAEC_v2* aec = Canceller()) aec->Reset();
  }

 protected:
  MicArrayLiteObject() = default;

  // Init: 1 on success.
  virtual int SetUp(const MicArraySetupArgs& args) = 0;
  // The echo canceller (null before set-up) and whether it is on.
  virtual LtGeneralAEC_v2* Canceller() = 0;
  virtual bool CancellerOn() = 0;

  // The block buffers of MicNum microphones and SpkNum references (none
  // without references); false when the heap refuses.
  bool AllocateBlockBuffers() {
    if (!ppMicBuf.Allocate(MicNum, kObjectBlock, MicArrayTag('M', 'A', 'R', '1'))) return false;
    return SpkNum < 1 || (ppSpkBuf.Allocate(SpkNum, kObjectBlock, MicArrayTag('M', 'A', 'R', '2')) &&
                          ppSpkRaw.Allocate(SpkNum, kObjectBlock, MicArrayTag('M', 'A', 'R', '2')));
  }
  void FreeBlockBuffers() {
    ppMicBuf.Free();
    ppSpkBuf.Free();
    ppSpkRaw.Free();
  }
  // The start of the planar block. The delay, the filters and the canceller
  // change ppSpkBuf in place: a block without a reference works on the last
  // reference received, kept unprocessed, since reprocessing the processed
  // buffer block after block amplifies it until it overflows. The
  // interleaved entry points widen straight into that copy. The offset keeps
  // silent channels off zero.
  void TakeBlock(float** mic, float** ref) {
    for (int c = 0; c < MicNum; ++c) mic[c][0] += kSampleOffset;
    if (ref != nullptr && ref != ppSpkRaw) CopyArrays_32f(ref, ppSpkRaw, SpkNum, kObjectBlock, 0);
    CopyArrays_32f(ppSpkRaw, ppSpkBuf, SpkNum, kObjectBlock, 0);
    for (int c = 0; c < SpkNum; ++c) ppSpkBuf[c][0] += kSampleOffset;
  }

  int MicNum = 0, SpkNum = 0;
  ChannelSet<float> ppMicBuf;
  ChannelSet<float> ppSpkBuf;
  ChannelSet<float> ppSpkRaw;  // the last reference received, unprocessed

 private:
  static constexpr float kSampleOffset = 1e-12f;
};
