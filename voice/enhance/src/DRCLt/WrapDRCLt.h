// Multichannel wrapper of the single-gain controller: delay lines for the
// look-ahead, a side chain of the largest enabled magnitude per sample and one
// common gain for every enabled channel.
#pragma once
#include <cstdint>

#include "DRCLt.h"
#include "DRCLtAPI.h"
#include "DelayLineManagerAPI.h"
#include "QvdOwned.h"

class WrapDRCLt : public DRCLtAPI {
 public:
  static constexpr int kMaxChannels = 8;
  static constexpr int kMaxRate = 16000;
  static constexpr int kBlock = 160;      // frames per block step
  static constexpr int kLineSize = 224;   // block + twice the longest look-ahead
  static constexpr int kMaxDelay = 32;

  WrapDRCLt();
  ~WrapDRCLt() override;

  int Init() override;
  int Lock(int32_t channels, int32_t fs) override;
  void ClearBuffer() override;
  int32_t Set_InputGain(int32_t dB16, int) override { return drc_.Set_InputGain(dB16); }
  int32_t Get_InputGain(int) override { return drc_.Get_InputGain(); }
  int32_t Set_OutputGain(int32_t dB16, int) override { return drc_.Set_OutputGain(dB16); }
  int32_t Get_OutputGain(int) override { return drc_.Get_OutputGain(); }
  void Enable(int on, int ch) override;
  int IsEnable(int ch) override;
  int setStaticCurve(int32_t lim, int32_t comp, int32_t exp, int32_t th4, int32_t ratioC, int32_t ratioE,
                     int ch) override;
  void SetSampleFullScale(float fullScale, int) override { drc_.SetSampleFullScale(fullScale); }
  int32_t Set_TransientMethod(int32_t m) override { return drc_.Set_TransientMethod(m); }
  int32_t Get_TransientMethod() override { return drc_.Get_TransientMethod(); }
  float Set_LookAheadTime(float ms, int ch) override;
  float Get_LookAheadTime(int) override { return drc_.Get_LookAheadTime(); }
  float Set_PeakDetect_Attacktime(float ms, int) override { return drc_.Set_PeakDetect_Attacktime(ms); }
  float Get_PeakDetect_Attacktime(int) override { return drc_.Get_PeakDetect_Attacktime(); }
  float Set_PeakDetect_Releasetime(float ms, int) override { return drc_.Set_PeakDetect_Releasetime(ms); }
  float Get_PeakDetect_Releasetime(int) override { return drc_.Get_PeakDetect_Releasetime(); }
  float Set_RMSDetect_Averageime(float ms, int) override { return drc_.Set_RMSDetect_Averageime(ms); }
  float Get_RMSDetect_Averageime(int) override { return drc_.Get_RMSDetect_Averageime(); }
  float Set_CEGS_Attacktime(float ms, int) override { return drc_.Set_CEGS_Attacktime(ms); }
  float Get_CEGS_Attacktime(int) override { return drc_.Get_CEGS_Attacktime(); }
  float Set_CGS_Releasetime(float ms, int) override { return drc_.Set_CGS_Releasetime(ms); }
  float Get_CGS_Releasetime(int) override { return drc_.Get_CGS_Releasetime(); }
  float Set_EGS_Releasetime(float ms, int) override { return drc_.Set_EGS_Releasetime(ms); }
  float Get_EGS_Releasetime(int) override { return drc_.Get_EGS_Releasetime(); }
  float Set_LMGS_Attacktime(float ms, int) override { return drc_.Set_LMGS_Attacktime(ms); }
  float Get_LMGS_Attacktime(int) override { return drc_.Get_LMGS_Attacktime(); }
  float Set_LMGS_Releasetime(float ms, int) override { return drc_.Set_LMGS_Releasetime(ms); }
  float Get_LMGS_Releasetime(int) override { return drc_.Get_LMGS_Releasetime(); }
  int Process(float* in, float* out, int frames) override;
  int Process(float** in, float** out, int frames) override;
  int Process(int16_t* in, int16_t* out, int frames) override;
  int Process(int16_t** in, int16_t** out, int frames) override;
  int Process(int32_t* in, int32_t* out, int frames) override;
  int Process(int32_t** in, int32_t** out, int frames) override;
  float Get_InputGain_lin(int) override { return drc_.Get_InputGain_lin(); }
  float Get_OutputGain_lin(int) override { return drc_.Get_OutputGain_lin(); }

  // One block step of n <= 160 frames per channel; in and out may be the
  // same arrays. 0 (nothing written) for a longer block, which the delay
  // lines cannot hold, before a successful Lock, or for null arrays.
  int ProcessBlock(float** in, float** out, int n);
  int ProcessBlock(float* in, float* out, int n);  // interleaved

  DRCLt& Core() { return drc_; }
  int Channels() const { return channels_; }

 private:
  void Release();
  void FreeChannelBuffers();
  bool Ready() const { return chanBuf_ != nullptr; }
  template <typename T>
  int ProcessInterleavedInt(T* in, T* out, int frames);
  template <typename T>
  int ProcessPlanarInt(T** in, T** out, int frames);

  DRCLt drc_;
  int channels_ = kMaxChannels;
  int fs_ = 48000;
  int enable_[kMaxChannels] = {};
  qvd::Owned<DelayLineManagerAPI> lines_[kMaxChannels];
  qvd::RTBlock<float[]> conv_;        // kMaxChannels x kBlock interleaved
  qvd::RTBlock<float[]> delayStore_;  // kMaxChannels x kLineSize
  qvd::RTBlock<float[]> mag_;
  qvd::RTBlock<float[]> side_;
  qvd::RTBlock<float[]> chanBuf_;  // channels x kBlock, from Lock
  float* chanPtr_[kMaxChannels] = {};
};
