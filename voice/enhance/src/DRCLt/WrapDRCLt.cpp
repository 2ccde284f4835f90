/*
 * Applies one gain, computed from the loudest enabled channel, to up to eight channels of float or
 * integer audio. Process cuts the input into steps of at most 160 frames and brings them to planar
 * float; ProcessBlock then writes each enabled channel into its delay line, turns the largest
 * magnitudes into gains through drc_, and multiplies the delayed samples by them. Init has to
 * succeed before Lock, and Lock before an enabled Process; with no channel enabled the audio is
 * copied through. ApplyDRCLtPar feeds a whole-dB parameter record into the same object.
 */
#include "WrapDRCLt.h"

#include <cmath>
#include <cstring>

#include "JwInit.h"
#include "QvdIppChannel.h"
#include "QvdIppConvert.h"
#include "QvdIppRules.h"
#include "myMalloc.h"

namespace {
constexpr int64_t kThreeDB16 = 3 * 65536;

inline ULONG Tag(char last) { return QvdTag('L', 'D', 'R', last); }
float* AllocFloats(int n, char tagLast) {
  return static_cast<float*>(RTCallocWithTag(static_cast<size_t>(n), sizeof(float), NonPagedPool, Tag(tagLast)));
}

// Samples keep their integer units as floats, 1000 becoming 1000.0, so the controller's full scale
// has to match the sample type in use.
inline void ToFloat(const int16_t* s, float* d, int n) { ARM_qvdConvert_16s32f(s, d, n); }
inline void ToFloat(const int32_t* s, float* d, int n) { ARM_qvdConvert_32s32f(s, d, n); }
inline void FromFloat(const float* s, int16_t* d, int n) { ARM_qvdConvert_32f16s_Sfs(s, d, n, ippRndNear, 0); }
inline void FromFloat(const float* s, int32_t* d, int n) { ARM_qvdConvert_32f32s_Sfs(s, d, n, ippRndNear, 0); }
}  // namespace

WrapDRCLt::WrapDRCLt() {}

WrapDRCLt::~WrapDRCLt() { Release(); }

// chanPtr_ points into chanBuf_, so both go together; Ready() tests chanBuf_ and is false from
// here until Lock allocates again.
void WrapDRCLt::FreeChannelBuffers() {
  chanBuf_.reset();
  for (int i = 0; i < kMaxChannels; ++i) chanPtr_[i] = nullptr;
}

// The lines go before delayStore_ because they work on its memory.
void WrapDRCLt::Release() {
  for (int i = 0; i < kMaxChannels; ++i) {
    lines_[i].reset();
  }
  conv_.reset();
  delayStore_.reset();
  mag_.reset();
  side_.reset();
  FreeChannelBuffers();
  drc_.Release();
}

// Starts from an empty object, so it can be repeated. Each failure releases everything, and the
// null lines_[0] it leaves makes Lock return 0.
int WrapDRCLt::Init() {
  JwInit();
  Release();
  conv_.reset(AllocFloats(kMaxChannels * kBlock, '1'));
  delayStore_.reset(AllocFloats(kMaxChannels * kLineSize, '2'));
  mag_.reset(AllocFloats(kBlock, '3'));
  side_.reset(AllocFloats(kBlock, '4'));
  if (conv_ == nullptr || delayStore_ == nullptr || mag_ == nullptr || side_ == nullptr) {
    Release();
    return 0;
  }
  for (int i = 0; i < kMaxChannels; ++i) {
    // Each channel owns a slice of kLineSize floats: channel 2 starts at float 448.
    lines_[i].reset(CreateDelayLineManager(delayStore_.get() + i * kLineSize, kLineSize, kMaxDelay, kBlock));
    if (lines_[i] == nullptr) {
      Release();
      return 0;
    }
  }
  if (drc_.Init() != 1) {
    Release();
    return 0;
  }
  std::memset(delayStore_.get(), 0, sizeof(float) * kMaxChannels * kLineSize);
  return 1;
}

// The old channel buffers go before the controller is locked, so a failure from there on leaves
// Ready() false and enabled processing refused. By then channels_ and fs_ already hold the new
// values.
int WrapDRCLt::Lock(int32_t channels, int32_t fs) {
  JwInit();
  // Fewer than one channel would size the channel buffers from a count the
  // block loops never reach (or a negative one).
  if (channels >= kMaxChannels + 1 || fs >= kMaxRate + 1 || channels < 1) return 0;
  if (lines_[0] == nullptr) return 0;  // Init failed or never ran
  channels_ = channels;
  fs_ = fs;
  FreeChannelBuffers();
  const int r = drc_.Lock(fs);
  if (r != 1) return r;
  // Read only after drc_ has the new rate, since the look-ahead is set in ms but the lines count
  // samples.
  for (int i = 0; i < channels_; ++i) lines_[i]->setDelay(static_cast<UINT>(drc_.Get_LookAheadSample()));
  chanBuf_.reset(AllocFloats(channels_ * kBlock, '5'));
  if (chanBuf_ == nullptr) return 0;
  for (int i = 0; i < channels_; ++i) chanPtr_[i] = chanBuf_.get() + i * kBlock;
  ClearBuffer();
  return 1;
}

// Zeroes the slices of all eight channels, not just the locked ones, together with the
// controller's own buffers.
void WrapDRCLt::ClearBuffer() {
  if (delayStore_ != nullptr) std::memset(delayStore_.get(), 0, sizeof(float) * kMaxChannels * kLineSize);
  drc_.ClearBuffer();
}

// -1 sets the flags below channels_ and drops the signal history; a single index sets its flag
// alone and keeps the history. Before the first Lock channels_ is 8, so -1 reaches every flag.
void WrapDRCLt::Enable(int on, int ch) {
  if (ch == -1) {
    for (int i = 0; i < channels_; ++i) enable_[i] = on;
    ClearBuffer();
  } else if (ch >= 0 && ch < kMaxChannels) {
    enable_[ch] = on;
  }
}

// -1 asks whether at least one channel below channels_ is on; an index outside the array reads as
// off.
int WrapDRCLt::IsEnable(int ch) {
  if (ch == -1) {
    for (int i = 0; i < channels_; ++i) {
      if (enable_[i] != 0) return 1;
    }
    return 0;
  }
  if (ch >= 0 && ch < kMaxChannels) return enable_[ch];
  return 0;
}

int WrapDRCLt::setStaticCurve(int32_t lim, int32_t comp, int32_t exp, int32_t th4, int32_t ratioC, int32_t ratioE,
                              int) {
  // Limiter and compressor are compared as given, before the 3 dB shift. A compressor threshold of
  // -20 dB (-1310720) passes this test as it is and reaches the controller as -23 dB (-1507328).
  if (lim < comp) return 0;
  // The controller takes RMS thresholds, 3 dB under the sine peaks; shifted in
  // 64 bits and refused when the result leaves the 16.16 range.
  const int64_t c = static_cast<int64_t>(comp) - kThreeDB16;
  const int64_t e = static_cast<int64_t>(exp) - kThreeDB16;
  const int64_t t = static_cast<int64_t>(th4) - kThreeDB16;
  if (c < INT32_MIN || e < INT32_MIN || t < INT32_MIN) return 0;
  return drc_.setStaticCurve(lim, static_cast<int32_t>(c), static_cast<int32_t>(e), static_cast<int32_t>(t), ratioC,
                             ratioE) == 1
             ? 1
             : 0;
}

// The delay lines must follow the controller's look-ahead, or the gain would meet the wrong
// samples. Lines are null before Init and are skipped.
float WrapDRCLt::Set_LookAheadTime(float ms, int) {
  const float t = drc_.Set_LookAheadTime(ms);
  for (int i = 0; i < channels_; ++i) {
    if (lines_[i] != nullptr) lines_[i]->setDelay(static_cast<UINT>(drc_.Get_LookAheadSample()));
  }
  return t;
}

int WrapDRCLt::ProcessBlock(float** in, float** out, int n) {
  if (in == nullptr || out == nullptr || n < 0 || n > kBlock || !Ready()) return 0;
  if (n == 0) return 1;
  for (int k = 0; k < n; ++k) side_[k] = 0.0f;
  for (int i = 0; i < channels_; ++i) {
    // Everything after this works on out alone. Disabled channels are finished here: they get
    // neither gain nor delay.
    if (in[i] != out[i]) std::memmove(out[i], in[i], sizeof(float) * static_cast<size_t>(n));
  }
  const float gIn = drc_.Get_InputGain_lin();
  for (int i = 0; i < channels_; ++i) {
    if (enable_[i] == 0) continue;
    DelayLineManagerAPI* line = lines_[i].get();
    line->prepareDelayLine(static_cast<UINT>(n));
    float* d = line->getDelayIn();
    for (int k = 0; k < n; ++k) d[k] = out[i][k] * gIn;
    for (int k = 0; k < n; ++k) mag_[k] = std::fabs(d[k]);
    // With magnitudes 0.2 and 0.5 the side chain takes 0.5. As all enabled channels share the
    // resulting gain, their balance is kept.
    for (int k = 0; k < n; ++k) side_[k] = qvd::MaxNum(side_[k], mag_[k]);
  }
  // The gains replace the side chain in place. The controller carries state from sample to sample,
  // so it must run once per sample, in time order, and not once per channel.
  for (int k = 0; k < n; ++k) side_[k] = drc_.genGainFactor(side_[k]);
  for (int i = 0; i < channels_; ++i) {
    if (enable_[i] == 0) continue;
    DelayLineManagerAPI* line = lines_[i].get();
    const float* d = line->getDelayOut();
    for (int k = 0; k < n; ++k) out[i][k] = d[k] * side_[k];
    // The cursor moves only after the delayed samples have been read, and by the same n that was
    // prepared above.
    line->updateDelayCursor(static_cast<UINT>(n));
  }
  return 1;
}

int WrapDRCLt::ProcessBlock(float* in, float* out, int n) {
  if (in == nullptr || out == nullptr || n < 0 || n > kBlock || !Ready()) return 0;
  if (n == 0) return 1;
  ARM_qvdDeinterleave_32f(in, channels_, n, chanPtr_);
  // The result can be ignored, as the checks above already cover what the planar version refuses.
  ProcessBlock(chanPtr_, chanPtr_, n);
  ARM_qvdInterleave_32f(chanPtr_, channels_, n, out);
  return 1;
}

int WrapDRCLt::Process(float* in, float* out, int frames) {
  if (in == nullptr || out == nullptr || frames < 0) return 0;
  const bool active = IsEnable(-1) != 0;
  if (active && !Ready()) return 0;
  // 400 frames run as steps of 160, 160 and 80. The enable state was read once, so it holds for
  // the whole call.
  for (int done = 0; done < frames; done += kBlock) {
    const int m = frames - done < kBlock ? frames - done : kBlock;
    float* pi = in + static_cast<size_t>(done) * channels_;
    float* po = out + static_cast<size_t>(done) * channels_;
    if (!active) {
      if (pi != po) std::memmove(po, pi, sizeof(float) * static_cast<size_t>(m) * channels_);
      continue;
    }
    ProcessBlock(pi, po, m);
  }
  return 1;
}

int WrapDRCLt::Process(float** in, float** out, int frames) {
  if (in == nullptr || out == nullptr || frames < 0) return 0;
  const bool active = IsEnable(-1) != 0;
  if (active && !Ready()) return 0;
  float* pi[kMaxChannels];
  float* po[kMaxChannels];
  for (int done = 0; done < frames; done += kBlock) {
    const int m = frames - done < kBlock ? frames - done : kBlock;
    // The caller's pointer arrays stay untouched; the offset pointers live in local arrays.
    for (int i = 0; i < channels_; ++i) {
      pi[i] = in[i] + done;
      po[i] = out[i] + done;
    }
    if (!active) {
      for (int i = 0; i < channels_; ++i) {
        if (pi[i] != po[i]) std::memmove(po[i], pi[i], sizeof(float) * static_cast<size_t>(m));
      }
      continue;
    }
    ProcessBlock(pi, po, m);
  }
  return 1;
}

template <typename T>
int WrapDRCLt::ProcessInterleavedInt(T* in, T* out, int frames) {
  if (in == nullptr || out == nullptr || frames < 0) return 0;
  const bool active = IsEnable(-1) != 0;
  if (active && !Ready()) return 0;
  for (int done = 0; done < frames; done += kBlock) {
    const int m = frames - done < kBlock ? frames - done : kBlock;
    T* pi = in + static_cast<size_t>(done) * channels_;
    T* po = out + static_cast<size_t>(done) * channels_;
    if (!active) {
      if (pi != po) std::memmove(po, pi, sizeof(T) * static_cast<size_t>(m) * channels_);
      continue;
    }
    // conv_ serves both directions: it holds the interleaved input here and the processed result
    // below, before rounding back to integers.
    ToFloat(pi, conv_.get(), m * channels_);
    ARM_qvdDeinterleave_32f(conv_.get(), channels_, m, chanPtr_);
    ProcessBlock(chanPtr_, chanPtr_, m);
    ARM_qvdInterleave_32f(chanPtr_, channels_, m, conv_.get());
    FromFloat(conv_.get(), po, m * channels_);
  }
  return 1;
}

template <typename T>
int WrapDRCLt::ProcessPlanarInt(T** in, T** out, int frames) {
  if (in == nullptr || out == nullptr || frames < 0) return 0;
  const bool active = IsEnable(-1) != 0;
  if (active && !Ready()) return 0;
  for (int done = 0; done < frames; done += kBlock) {
    const int m = frames - done < kBlock ? frames - done : kBlock;
    if (!active) {
      for (int i = 0; i < channels_; ++i) {
        if (in[i] != out[i]) std::memmove(out[i] + done, in[i] + done, sizeof(T) * static_cast<size_t>(m));
      }
      continue;
    }
    // While one channel is enabled, the disabled ones also pass through float, so 32-bit samples
    // that need more than 24 significant bits come back rounded.
    for (int i = 0; i < channels_; ++i) ToFloat(in[i] + done, chanPtr_[i], m);
    ProcessBlock(chanPtr_, chanPtr_, m);
    for (int i = 0; i < channels_; ++i) FromFloat(chanPtr_[i], out[i] + done, m);
  }
  return 1;
}

int WrapDRCLt::Process(int16_t* in, int16_t* out, int frames) { return ProcessInterleavedInt(in, out, frames); }
int WrapDRCLt::Process(int16_t** in, int16_t** out, int frames) { return ProcessPlanarInt(in, out, frames); }
int WrapDRCLt::Process(int32_t* in, int32_t* out, int frames) { return ProcessInterleavedInt(in, out, frames); }
int WrapDRCLt::Process(int32_t** in, int32_t** out, int frames) { return ProcessPlanarInt(in, out, frames); }

// Init has to return 1 for the object to be kept; Lock is still needed before enabled audio can
// run.
DRCLtAPI* CreateDRCLt() {
  JwInit();
  return qvd::KeepIfSetUp(new (NonPagedPool, Tag('0'), 8) WrapDRCLt(), [&](WrapDRCLt& p) {
    return p.Init() == 1;
  });
}

namespace {
// A whole-dB word in 16.16, or false when it does not fit.
bool WordToDB16(INT v, int32_t& out) {
  // The limits are those of the integer half of 16.16: 32767 gives 2147418112, which still fits in
  // 32 bits.
  if (v < -32768 || v > 32767) return false;
  out = static_cast<int32_t>(v * 65536);
  return true;
}
// Gains are limited where thresholds are refused: 30 dB becomes 25 dB, or 1638400.
inline int32_t GainWordToDB16(INT v) {
  const INT c = v > 25 ? 25 : (v < -25 ? -25 : v);
  return static_cast<int32_t>(c * 65536);
}
bool RatioToDB16(float v, int32_t& out) {
  if (v != v) return false;
  out = qvd::ClampTruncate(v, -32768.0f, 32767.0f) * 65536;
  return true;
}
}  // namespace

// The return value speaks for the static curve alone: gains, times and the enable flag are applied
// even when the curve is refused. Enabling with -1 also clears the signal history, so applying a
// record during playback restarts the delay lines.
int ApplyDRCLtPar(DRCLtAPI* drc, const DRCLtPar& par) {
  if (drc == nullptr) return 0;
  drc->Enable(par.Enable, -1);
  drc->Set_InputGain(GainWordToDB16(par.InputGainDB), -1);
  drc->Set_OutputGain(GainWordToDB16(par.OutputGainDB), -1);
  int32_t lim, comp, exp, th4, rc, re;
  int taken = 0;
  // The curve is taken as a whole: one word out of range keeps all six from being passed on.
  if (WordToDB16(par.LimiterThDB, lim) && WordToDB16(par.CompressorThDB, comp) && WordToDB16(par.ExpanderThDB, exp) &&
      WordToDB16(par.GateThDB, th4) && RatioToDB16(par.CompressorRatio, rc) && RatioToDB16(par.ExpanderRatio, re)) {
    taken = drc->setStaticCurve(lim, comp, exp, th4, rc, re, -1);
  }
  drc->Set_PeakDetect_Attacktime(par.PeakAttackMs, -1);
  drc->Set_PeakDetect_Releasetime(par.PeakReleaseMs, -1);
  drc->Set_LMGS_Attacktime(par.LimiterAttackMs, -1);
  drc->Set_LMGS_Releasetime(par.LimiterReleaseMs, -1);
  drc->Set_RMSDetect_Averageime(par.RmsAverageMs, -1);
  drc->Set_CEGS_Attacktime(par.CEAttackMs, -1);
  drc->Set_CGS_Releasetime(par.CompressorReleaseMs, -1);
  drc->Set_EGS_Releasetime(par.ExpanderReleaseMs, -1);
  return taken;
}
