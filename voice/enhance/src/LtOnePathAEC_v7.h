// The echo canceller behind LtGeneralAEC_v2: reference conditioning (scaling,
// activity, mono/stereo detection, mixing into the modelled references), the
// reference spectra history, the filters W[mic][ref][partition], the echo
// estimate and error per microphone, the block powers, the state word, a
// residual-echo signal with its power spectrum, and the saved state.
#pragma once
#include <cstdint>

#include "AecShared.h"
#include "AnaWinAPI.h"
#include "LiteAecPar.h"
#include "LtGeneralAEC_v2.h"
#include "QvdFFT.h"

class LtAdaptiveCore_One_v5;

// The saved state is raw 32-bit floats and ints of the running machine.
static_assert(sizeof(Ipp32fc) == 8 && sizeof(float) == 4 && sizeof(int32_t) == 4, "saved-state words");

class LtOnePathAEC_v7 final : public LtGeneralAEC_v2 {
 public:
  ~LtOnePathAEC_v7() override { ReleaseMem(); }

  NTSTATUS Init(unsigned tail, unsigned fft, unsigned hop, unsigned mics, unsigned refs, unsigned refsModelled,
                unsigned fs, void* scratch, int scratchSize) override;
  unsigned GetIOBlockLength() const override { return static_cast<unsigned>(hop_); }
  unsigned GetOverlapLength() const override { return static_cast<unsigned>(N_ - hop_); }
  unsigned GetInputChannelNum() const override { return static_cast<unsigned>(mics_); }
  unsigned GetReferenceChannelNum() const override { return static_cast<unsigned>(refs_); }
  unsigned GetUpdateDataLength() const override { return static_cast<unsigned>(hop_); }
  void EnableDeResidualEcho(int) override {}
  unsigned ReadOutputBuffer(short* dst, unsigned maxLen, unsigned ch, int scaleFactor) override;
  unsigned ReadOutputBuffer(float* dst, unsigned maxLen, unsigned ch) override;
  float* GetOutputBuffer(unsigned* len, unsigned ch) override;
  float** GetOutputBuffer(unsigned* chans, unsigned* len) override;
  float* GetReEchoBuffer(unsigned* len, unsigned ch) override;
  float** GetReEchoBuffer(unsigned* chans, unsigned* len) override;
  void Process_32f(float** ref, float** mic) override;
  void ResetDelayBufs() override;
  NTSTATUS SetNsHopLen(int hop) override;
  int QueryParameterSize() override;
  int GetParameters(unsigned char* dst) override;
  int SetParameters(unsigned char* src) override;
  void Reset() override;
  void SetFestdAggresive(float* p, int n) override;

  int GetStateOfAEC() override;
  int GetFevad() override { return fevad_; }
  int GetNevad() override { return nevad_; }
  float* GetFilterCoeff(int) override { return nullptr; }
  int GetStepSize(int) override;
  float* GetResEchoPwr(int, int k) override;
  int GetRefType() override { return refType_; }

  void SetNoisePowerSpectrum(float* psd) override;
  void SetEchoSuppressType(int t) override { echoSuppressType_ = t; }
  int SetAecPar(LiteAecPar* p) override;

  // Packaged steps of set-up and reset.
  void ResetOpaec();
  void SetSp();
  void ResetSp();
  void InitD();
  void RotateD();
  void ResetFilterCoeff(int i);
  NTSTATUS AllocateMem_Ns();
  void ReleaseMem_Ns();
  void ModifyResEchoPwr(float*, int) {}
  // The divergence reset of the adaptive core.
  void Reset_ByFilterDiverge();

  // Read-outs.
  int Partitions() const { return P_; }
  int Bins() const { return bins_; }
  int ModelledRefs() const { return M_; }
  const LtSysPara& SysPara() const { return sys_; }
  const LtPows& Pows() const { return pows_; }
  const OpaecWorking& Working() const { return work_; }
  const LiteAecPar& Par() const { return par_; }
  int RefActive() const { return refActive_; }
  int ConvergedLatch() const { return latch_; }
  int NsHop() const { return nsHop_; }
  bool Ready() const { return ready_; }
  // Partition k of microphone i and modelled reference j (bins complex).
  Ipp32fc* Filter(int i, int j, int k) { return W_[i][j][k]; }
  // The newest-first spectra history of modelled reference j.
  Ipp32fc* RefSpectrum(int j, int age) { return X_[j][age]; }
  LtAdaptiveCore_One_v5* Core() { return core_; }

 private:
  NTSTATUS AllocRefSide(void*& cursor, int& bytesLeft);
  NTSTATUS AllocMicSide(void*& cursor, int& bytesLeft);
  void ReleaseMem();
  void MixReferences();
  void BlockCore();
  // Y[c] = the echo spectrum of microphone i + c (c < count <= 2) from the
  // A newest partitions.
  void EchoSpectrum(int i, int count, int A, Ipp32fc** Y) const;

  // Dimensions.
  int N_ = 0, half_ = 0, bins_ = 0, hop_ = 0, q_ = 1, P_ = 0, filterLen_ = 0, M_ = 0, mics_ = 0, refs_ = 0,
      fs_ = 0, order_ = 0, maxDelay_ = 0;
  bool ready_ = false;
  // Parameters.
  LiteAecPar par_ = {};
  OpaecWorking work_ = {};
  LtSysPara sys_ = {};
  LtPows pows_ = {};
  // Heap.
  Ipp32fc*** X_ = nullptr;      // [M][P q]
  Ipp32fc* xData_[4] = {};      // one block per modelled reference
  Ipp32fc**** W_ = nullptr;     // [mics][M][P]
  Ipp32fc* wData_[6][4] = {};   // one block per microphone and reference
  float** refHist_ = nullptr;   // [M][N]
  float** micHist_ = nullptr;   // [mics][half]
  float** outPtr_ = nullptr;    // [mics]: newest hop samples of each error
  float* resEchoPwr_ = nullptr; // bins
  IppsFFTSpec_R_32f* fft_ = nullptr;
  AnaWinAPI* anaWin_ = nullptr;
  LtAdaptiveCore_One_v5* core_ = nullptr;
  // Carved from the caller's scratch.
  float** refIn_ = nullptr;     // [refs][bins]
  float** echo_ = nullptr;      // [mics][half]
  float** err_ = nullptr;       // [mics][half]
  float** reEcho_ = nullptr;    // [1][hop]
  float* mixedRef_ = nullptr;   // N + 2
  float* avgEcho_ = nullptr;    // bins
  float* avgMic_ = nullptr;     // hop
  Ipp32fc* spec0_ = nullptr;    // bins
  Ipp32fc* spec1_ = nullptr;    // bins
  // Flags and counters.
  int refActive_ = 0, releaseCount_ = 0, refType_ = 1, coreState_ = 0, fevad_ = 0, nevad_ = 0, latch_ = 0;
  int echoSuppressType_ = 3, nsHop_ = 0;
  float* noisePsd_ = nullptr;
};
