// Far-end single-talk detector: decides per block who is talking (0 nobody,
// 1 far end alone, 2 double talk, 3 near end alone, 4 far end after double
// talk or near-end talk, not yet confirmed) from two activity detectors, an
// echo-return-loss-enhancement score against its recent peak and the
// coherence of microphone and echo estimate. Its state is what the echo
// canceller reports to the front end.
#pragma once
#include <cstdint>

#include "AecShared.h"
#include "LiteAecPar.h"
#include "QvdFFT.h"
#include "myMalloc.h"
#include "qvd_types.h"

class VoiceActDet_v6;
class Vad_NearEndLowFreq_v1;

// The talk-state machine's own state.
struct FestdMachine {
  int32_t S;        // talk state 0 ... 4
  int32_t pending;  // state a hangover is heading for, -1 none
  int32_t counter;  // hangover counter
  int32_t C4;       // confirmation counter of state 4
};

// One block's inputs to the state machine.
struct FestdInputs {
  int fe;         // far-end activity (0/1)
  int ne;         // near-end activity (0/1)
  int L;          // coherence level -1 ... 4
  float R;        // score
  float rho;      // coherence of this block
  float prevRho;  // of the previous block
  float prevR;    // score of the previous block
  float D;        // DtdMeasure of this block
};

// One step of the state machine: pure, so every rule can be checked alone.
// p supplies the five threshold tables and the hangover.
void FestdDecide(FestdMachine* m, const FestdInputs& in, const FarEndSTDet_v6_Par& p);

// Coherence level from the five thresholds th0 ... th4.
int FestdCoherenceLevel(float rho, const float th[5]);

// Peak tracking of the enhancement (dB); only called on far-end blocks whose
// band levels are above -160 dB.
float FestdTrackPeak(float peak, float erle, float D, int S);

// Score from enhancement, peak and the far-end block counter (0 ... 100).
float FestdScore(float erle, float peak, int farBlocks);

// Coherence threshold update; raiseCount is the threshold raise counter.
void FestdUpdateThresholds(float th[5], int32_t* raiseCount, float rho, int fevad, float D);

// Band edges in bins as the detector uses them.
struct FestdBands {
  int e1s, e1e, e2s, e2e;  // level bands, inclusive; band 2 empty when e2n is 0
  int e2n;
  int c1s, nA, c2s, nB;    // coherence bands: start and bin count
};

class FarEndSTDet_v6 : public alignAllocator {
 public:
  virtual ~FarEndSTDet_v6();
  virtual NTSTATUS Init(unsigned hop, unsigned N, unsigned P, unsigned fs, void*& cursor, int& bytesLeft);
  // Xpart[0]: newest spectrum of the first modelled reference; D, Y, E: the
  // microphone, echo-estimate and error spectra (bins complex each).
  virtual void Process(Ipp32fc** Xpart, const Ipp32fc* D, const Ipp32fc* Y, const Ipp32fc* E, LtPows* pows,
                       LtSysPara* para);
  // bins * 12 + 36 bytes.
  virtual int QueryParameterSize();
  virtual int GetParameters(unsigned char* dst);
  virtual int SetParameters(unsigned char* src);
  virtual int GetStateOfAec();
  virtual int GetFevad() { return fevad_; }
  virtual int GetNevad() { return nevad_; }
  virtual void SetNoisePowerSpectrum(float* psd) { noise_ = psd; }
  virtual void SetFestdAggresive(float*, int) {}
  virtual void ResetCoh(Ipp32fc**) {}
  virtual void resetCohTH();

  void UnInit();
  // Validates *p (any alignment); the coherence windows and the smoothing
  // factors are written back clamped.
  void SetFestdPar(FarEndSTDet_v6_Par* p);
  void SetAecPar(FarEndSTDet_v6_Par* p, VoiceActDet_v6_Par* vad, Vad_NearEndLowFreq_v1_Par* vnelf);
  void ResetErl() { peak_ = 0.0f; }

  // Read-outs.
  const FestdBands& Bands() const { return bands_; }
  const FestdMachine& Machine() const { return machine_; }
  float ShortCoherence() const { return rhoS_; }
  float LongCoherence() const { return rhoL_; }
  float Coherence() const { return rho_; }
  float Score() const { return R_; }
  float Peak() const { return peak_; }
  float Erle() const { return erle_; }
  int Level() const { return L_; }
  const float* Thresholds() const { return th_; }
  const FarEndSTDet_v6_Par& Par() const { return par_; }
  VoiceActDet_v6* Vad() { return vad_; }
  Vad_NearEndLowFreq_v1* LowFreqVad() { return vnelf_; }

 private:
  static constexpr int kH = 25;
  void Coherence(const Ipp32fc* D, const Ipp32fc* Y);
  void Decide(LtSysPara* para);
  int Bin(int32_t hz) const;

  int hop_ = 0, N_ = 0, P_ = 0, fs_ = 0, bins_ = 0, order_ = 0;
  float bw_ = 0.0f;
  FarEndSTDet_v6_Par par_ = {};
  FestdBands bands_ = {};
  VoiceActDet_v6* vad_ = nullptr;
  Vad_NearEndLowFreq_v1* vnelf_ = nullptr;
  IppsFFTSpec_R_32f* fft_ = nullptr;
  // Heap arrays.
  float* magD_ = nullptr;
  float* magY_ = nullptr;
  float* syy_ = nullptr;
  float* sdd_ = nullptr;
  float* see_ = nullptr;
  float* nearEst_ = nullptr;
  float* histC_ = nullptr;
  float* histVD_ = nullptr;
  float* histVY_ = nullptr;
  int16_t* histS_ = nullptr;
  // Carved.
  float* gD_ = nullptr;
  float* gY_ = nullptr;
  float* pwA_ = nullptr;
  float* pwB_ = nullptr;
  Ipp32fc* spare_ = nullptr;
  // Levels.
  float bandDD_ = 0, bandEE_ = 0, allDD_ = 0, allEE_ = 0;
  float erle_ = 0, peak_ = 0, R_ = 0, prevR_ = 0, rho_ = 0, prevRho_ = 0, rhoS_ = 0, rhoL_ = 0;
  float th_[5] = {};
  int32_t raiseCount_ = 0, farBlocks_ = 0, levelReady_ = 0;
  FestdMachine machine_ = {0, -1, 0, 0};
  int L_ = 0, fevad_ = 0, nevad_ = 0;
  float D_ = 0, epc_ = 0;
  float* noise_ = nullptr;
};

// Null when an allocation, carve, transform set-up or detector fails.
FarEndSTDet_v6* CreateFarEndSTDet_v6(unsigned hop, unsigned N, unsigned P, unsigned fs, void*& cursor,
                                     int& bytesLeft);
