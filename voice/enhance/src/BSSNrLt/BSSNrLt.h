// The postfilter behind BSSNRLTAPI. The read-only accessors serve the tests
// and the evaluation tool.
#pragma once
#include "BSSNRLTAPI.h"

class BSSNrLt : public BSSNRLTAPI {
 public:
  static constexpr int kBins = 257;
  static constexpr int kSlot = 260;        // floats per work-block slot
  static constexpr int kWorkBytes = 6240;  // six slots

  BSSNrLt();
  ~BSSNrLt() override;
  int Init() override;
  int Lock(int fs, int channels, void* workMem, int workBytes) override;
  int GetIOBlockLength() override { return 256; }
  int GetEnable() override { return settings_[kBssNrEnable]; }
  void ProcessOneBlock(Ipp32fc** in, Ipp32fc** out) override;
  void ProcessOneBlock(float**, float**) override {}
  void SetValue(int id, void* data) override;
  void GetValue(int id, void* data) override;

  // Steps of one block, exposed for tests.
  void SpatialGain2ch(float* P0, float* P1);
  void GlobalNes(float* P0, float* P1);
  void StationaryGain1ch(float* P0);
  void Postfiltering(float* P0, Ipp32fc* Y);

  int Setting(int id) const { return settings_[id]; }
  float GainFloor() const { return gFloor_; }
  float CoherenceBias() const { return cb_; }
  float CoherenceWeight() const { return wc_; }
  float CoherenceGain() const { return gc_; }
  float NearEnd() const { return gnes_; }
  int HistoryLength() const { return histLen_; }
  int Counter() const { return n_; }
  int MicSpacing() const { return d_; }
  const BssNrLtPara& Para() const { return para_; }
  const float* Gs() const { return gs_; }
  const float* Gp() const { return gp_; }
  const float* Ns() const { return ns_; }
  const float* F() const { return f_; }
  const float* Gain() const { return C_; }  // final gain of the last block

 private:
  struct Floor {  // floor follower with its two-value history
    float f, h1, h2;
    void Follow(float x);
  };
  // Coherence bias of a diffuse field for the given spacing (mm), not stored.
  float CohBiasInit(int spacing) const;
  // Updates the coherence follower and returns the weight, not stored.
  float GscCohGain(float c);
  void ReleaseInitResources();
  void RefillF();
  void ApplyRecord(const BssNrLtPara& r);
  // Steps of the final gain.
  void ShapeStationaryMode1(float shape);
  void EchoLimitMode1(const float* P0);
  float ShapeStationaryMode0(const float* P0, float shape);
  void GlobalFactorMode0(float mu);
  // Steps of the stationary gain.
  void SmoothFromTop(float* P0);
  void TrackFloorSpectrum(const float* P0);
  void NoiseWeightedSignal(const float* P0);
  void UpdateNoiseFromBands(const float* P0);
  void UpdateNoiseFromFloor(const float* P0);
  void APrioriSnr();
  void BandPresenceWeight();
  void OverSubtractionCurve();

  int settings_[kBssNrSettingCount];
  int sA_ = 0;
  bool eSupplied_ = false;
  bool locked_ = false;
  float gE_ = 1.0f, wc_ = 0.0f, gc_ = 1.0f;
  int d_ = 50;
  BssNrLtPara para_;

  // Owned rows.
  float* er_ = nullptr;
  float** gsgpTable_ = nullptr;
  float* gsgpBlock_ = nullptr;
  float* gs_ = nullptr;
  float* gp_ = nullptr;
  float* f_ = nullptr;
  float* ns_ = nullptr;
  float* xi_ = nullptr;
  float* nr_ = nullptr;
  float* gt_ = nullptr;
  // Borrowed from the work block.
  float* E_ = nullptr;
  float* A_ = nullptr;
  float* B_ = nullptr;
  float* C_ = nullptr;
  float* P0_ = nullptr;
  float* P1_ = nullptr;

  int n_ = 0;
  float gFloor_ = 0.002f, cb_ = 0.02f;
  float cohL_ = 0, cohL2_ = 0, cohM_ = 0;
  float gnes_ = 1.0f;
  float T0_ = 0, T1_ = 0, wDom_ = 0;
  int j_ = 0;
  float qEa_ = 0, qEb_ = 0, aE_ = 0, qSa_ = 0, qSb_ = 0, aS_ = 0;
  Floor Q0_{1, 1, 1}, Q1_{1, 1, 1};
  float Mg_ = 0;
  float Rlo_ = 1, Rhi_ = 1;
  Floor Flo_{1, 1, 1}, Fhi_{1, 1, 1};
  float Pk_ = 0.25f;
  float Llo_ = 1, Lhi_ = 1;
  float bandLast_[3] = {0, 0, 0}, bandPrev_[3] = {0, 0, 0};
  int histLen_ = 5;
  float Gmin_ = 0.03125f, Rns_ = 1.0f, Gcap_ = 0.2f;
  float Sq_ = 0, Sp_ = 0, Lt_ = 0;
};

// The recursion x(i+1) = c + a x(i) from x0: p[i] = x(i+1), i = 0..n-1.
void sequenceMulAdd1(float* p, float x0, float a, float c, int n);
// dst[i] = (i step) a[i] + (1 - i step) b[i].
void sequenceMulAdd2(float* dst, float* a, float* b, float step, int n);
