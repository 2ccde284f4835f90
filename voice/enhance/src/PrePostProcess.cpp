/*
 * Runs each reference and microphone block through DC removal and pre-emphasis, and the processed
 * microphone blocks through de-emphasis. Each channel has its own filter objects, because their
 * states carry over from block to block, while one hop-long buffer serves all channels in turn.
 * Init must succeed before any processing, since the filter pointers are used there unchecked.
 * PreProcess and PostProcess overwrite the caller's blocks, and the parameter calls save and
 * restore the emphasis states.
 */
#include <cmath>
#include <cstring>
#include <new>

#include "ARM_Sqrt.h"
#include "AecShared.h"
#include "DeDC_Filter.h"
#include "EmphasisFilter.h"
#include "GeneralPrePostProcess.h"
#include "JwInit.h"
#include "LiteAecPar.h"

// Filters around the echo canceller. The canceller adapts better on signals
// without DC and with their low band tilted down (first-order pre-emphasis,
// 0.9), so every reference and microphone goes through a DC removal and the
// pre-emphasis before it; de-emphasis undoes the tilt on the processed
// microphones after the front end. References and microphones get their own
// DC corners (the loudspeaker feed carries more low-frequency energy than the
// speech the microphones must keep).
const PrePostProcessPar DefaultPrePostProcessPar = {100, 39};

namespace {

constexpr int kMaxMics = 6;
constexpr int kMaxRefs = 4;

class PrePostProcess : public GeneralPrePostProcess {
 public:
  PrePostProcess() {}
  ~PrePostProcess() override { ReleaseFilters(); }

  NTSTATUS Init(unsigned hop, unsigned mics, unsigned refs, unsigned fs, void* scratch, int scratchSize) override;
  int QueryParameterSize() override { return 28 * (mics_ + refs_) + 8 * mics_; }
  int GetParameters(unsigned char* dst) override;
  int SetParameters(unsigned char* src) override;
  void Reset() override;
  void SetPrePostProcessPar(PrePostProcessPar* par) override;
  void PreProcess(float** ref, float** mic) override;
  void PostProcess(float** out, float** second) override;

 private:
  void ReleaseFilters();

  int hop_ = 0;
  int mics_ = 0;
  int refs_ = 0;
  int fs_ = 0;
  float emphasis_ = 0.0f;
  // Points into the caller's scratch memory, which must outlive this object; it is not freed here.
  float* buf_ = nullptr;
  PrePostProcessPar par_ = {0, 0};
  DeDC_Filter* refDc_[kMaxRefs] = {};
  PreEmphasis_Filter* refPre_[kMaxRefs] = {};
  DeDC_Filter* micDc_[kMaxMics] = {};
  PreEmphasis_Filter* micPre_[kMaxMics] = {};
  DeEmphasis_Filter* micDe_[kMaxMics] = {};
  // A second de-emphasis set with its own state, for the optional second output of PostProcess.
  DeEmphasis_Filter* micDe2_[kMaxMics] = {};
};

template <typename T>
void DeleteAll(T** a, int n) {
  for (int i = 0; i < n; ++i) {
    delete a[i];
    a[i] = nullptr;
  }
}

// Walks the full arrays rather than the counts in use, so it also clears a half-built set or one
// left by an earlier Init with more channels. Deleting a null entry does nothing, and the entries
// are nulled, so a repeated call is harmless.
void PrePostProcess::ReleaseFilters() {
  DeleteAll(refDc_, kMaxRefs);
  DeleteAll(refPre_, kMaxRefs);
  DeleteAll(micDc_, kMaxMics);
  DeleteAll(micPre_, kMaxMics);
  DeleteAll(micDe_, kMaxMics);
  DeleteAll(micDe2_, kMaxMics);
}

NTSTATUS PrePostProcess::Init(unsigned hop, unsigned mics, unsigned refs, unsigned fs, void* scratch,
                              int scratchSize) {
  JwInit();
  hop_ = static_cast<int>(hop);
  // The filter arrays hold 6 microphones and 4 references; larger counts would index past them.
  if (mics >= 7 || refs >= 5) return STATUS_UNSUCCESSFUL;
  mics_ = static_cast<int>(mics);
  refs_ = static_cast<int>(refs);
  fs_ = static_cast<int>(fs);
  emphasis_ = 0.9f;
  // Frees the filters of an earlier Init, whose pointers the loops below would otherwise overwrite
  // and leak.
  ReleaseFilters();
  void* cursor = scratch;
  int left = scratchSize;
  // The bound keeps hop * 4 bytes within a signed 32-bit size, and with it hop_ from turning
  // negative.
  buf_ = hop > 0x7fffffffu / 4 ? nullptr : AssignBuffer_32f(hop_, cursor, left);
  if (buf_ == nullptr) return STATUS_UNSUCCESSFUL;
  bool ok = true;
  // Testing ok in the loop condition stops at the first channel that fails; the release below then
  // frees whatever was built up to there.
  for (int i = 0; i < refs_ && ok; ++i) {
    refDc_[i] = CreateDeDC_Filter(fs_);
    refPre_[i] = CreatePreEmphasis_Filter(emphasis_);
    ok = refDc_[i] != nullptr && refPre_[i] != nullptr;
  }
  for (int i = 0; i < mics_ && ok; ++i) {
    micDc_[i] = CreateDeDC_Filter(fs_);
    micPre_[i] = CreatePreEmphasis_Filter(emphasis_);
    micDe_[i] = CreateDeEmphasis_Filter(emphasis_);
    micDe2_[i] = CreateDeEmphasis_Filter(emphasis_);
    ok = micDc_[i] != nullptr && micPre_[i] != nullptr && micDe_[i] != nullptr && micDe2_[i] != nullptr;
  }
  if (!ok) {
    ReleaseFilters();
    return STATUS_UNSUCCESSFUL;
  }
  PrePostProcessPar def = DefaultPrePostProcessPar;
  // Has to follow the loops, because the radii are written into the DC filters that exist at this
  // point.
  SetPrePostProcessPar(&def);
  return STATUS_SUCCESS;
}

// Each DC filter's radius puts its corner at the record's frequency:
// r = k / (k + tan(2 pi fc / fs)) with k = sqrt(0.7), the filter's own pole
// term.
void PrePostProcess::SetPrePostProcessPar(PrePostProcessPar* par) {
  par_ = LoadRecord<PrePostProcessPar>(par);
  const float k = ARM_Sqrt_32f_asm(0.7f);
  const float omega = 6.2831855f / static_cast<float>(fs_);
  // At 16000 Hz, with k about 0.8367, a 100 Hz corner gives a tangent of 0.0393 and a radius of
  // about 0.955, and 39 Hz gives 0.0153 and about 0.982. The lower the corner, the closer the
  // radius is to 1.
  const float rRef = k / (k + tanf(omega * static_cast<float>(par_.RefCutoffHz)));
  const float rMic = k / (k + tanf(omega * static_cast<float>(par_.MicCutoffHz)));
  for (int i = 0; i < refs_; ++i)
    if (refDc_[i] != nullptr) refDc_[i]->SetRadius(rRef);
  for (int i = 0; i < mics_; ++i)
    if (micDc_[i] != nullptr) micDc_[i]->SetRadius(rMic);
}

void PrePostProcess::Reset() {
  for (int i = 0; i < refs_; ++i) {
    refDc_[i]->Reset();
    refPre_[i]->Reset();
  }
  for (int i = 0; i < mics_; ++i) {
    micDc_[i]->Reset();
    micPre_[i]->Reset();
    micDe_[i]->Reset();
    micDe2_[i]->Reset();
  }
}

void PrePostProcess::PreProcess(float** ref, float** mic) {
  for (int i = 0; i < refs_; ++i) {
    // The DC filter writes into buf_ and the pre-emphasis brings the result back into the caller's
    // block, so buf_ is free again for the next channel.
    refDc_[i]->Process(ref[i], buf_, hop_);
    refPre_[i]->process(buf_, ref[i], hop_);
  }
  for (int i = 0; i < mics_; ++i) {
    micDc_[i]->Process(mic[i], buf_, hop_);
    micPre_[i]->process(buf_, mic[i], hop_);
  }
}

void PrePostProcess::PostProcess(float** out, float** second) {
  for (int i = 0; i < mics_; ++i) {
    micDe_[i]->process(out[i], buf_, hop_);
    std::memcpy(out[i], buf_, sizeof(float) * hop_);
    // Without a second output the micDe2_ filters are not run and keep their state.
    if (second != nullptr) {
      micDe2_[i]->process(second[i], buf_, hop_);
      std::memcpy(second[i], buf_, sizeof(float) * hop_);
    }
  }
}

int PrePostProcess::GetParameters(unsigned char* dst) {
  for (int i = 0; i < mics_; ++i) {
    micPre_[i]->GetParameters(dst);
    micDe_[i]->GetParameters(dst + 4);
    micDe2_[i]->GetParameters(dst + 8);
    dst += 12;
  }
  for (int i = 0; i < refs_; ++i, dst += 4) refPre_[i]->GetParameters(dst);
  return QueryParameterSize();
}

// Must read in the order GetParameters writes: three four-byte states per microphone, then one per
// reference. With two microphones, the second starts at byte 12 and the first reference at byte
// 24.
int PrePostProcess::SetParameters(unsigned char* src) {
  for (int i = 0; i < mics_; ++i) {
    micPre_[i]->SetParameters(src);
    micDe_[i]->SetParameters(src + 4);
    micDe2_[i]->SetParameters(src + 8);
    src += 12;
  }
  for (int i = 0; i < refs_; ++i, src += 4) refPre_[i]->SetParameters(src);
  return QueryParameterSize();
}

}  // namespace

GeneralPrePostProcess* CreateGeneralPrePostProcess(unsigned hop, unsigned mics, unsigned refs, unsigned fs,
                                                   void* scratch, int scratchSize) {
  return qvd::KeepIfSetUp(new (NonPagedPool, QvdTag('D', 'E', 'D', 'C'), 8) PrePostProcess(), [&](PrePostProcess& p) {
    return p.Init(hop, mics, refs, fs, scratch, scratchSize) == STATUS_SUCCESS;
  });
}
