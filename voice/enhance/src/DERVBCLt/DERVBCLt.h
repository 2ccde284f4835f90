// The dereverberator behind DERVBCLtAPI. The read-only accessors serve the
// tests and the evaluation tool.
#pragma once
#include <cstdint>

#include "DERVBCLtAPI.h"

class DERVBCLt : public DERVBCLtAPI {
 public:
  static constexpr int kWorkBytes = 22880;
  static constexpr int kMaxCh = 6;
  static constexpr int kMaxTaps = 36;
  static constexpr int kBins = 257;

  DERVBCLt() {}
  ~DERVBCLt() override;
  NTSTATUS Init(void* workMem, int workBytes) override;
  NTSTATUS Lock(int fs, int channels, void* prop) override;
  NTSTATUS SetProperty(void* record) override;
  void ProcessOneBlock(Ipp32fc** in, Ipp32fc** out) override;
  void Reset() override {}

  // Derived set-up and state, for tests and tools.
  bool Locked() const { return locked_; }
  int ProcessedChannels() const { return M_; }
  int References() const { return L_; }
  int MinBin() const { return minBin_; }
  int MaxBin() const { return maxBin_; }
  int BandOf(int bin) const { return band_[bin]; }
  int Frames(int band) const { return K_[band]; }
  int Frame() const { return t_; }
  int GroupLow(int g) const { return groupLo_[g]; }
  int GroupHigh(int g) const { return groupHi_[g]; }
  // Filter of channel c at bin j (N_b values, as the history stretch).
  const Ipp32fc* Filter(int c, int j) const { return G_ + c * gStride_ + gOff_[j]; }

 private:
  void Release();
  NTSTATUS CheckRules(int channels, const DERVBCLt_PROP& p) const;
  bool IndicesValid() const;
  // Start of bin j's history stretch, the ring's first and last values.
  const Ipp32fc* History(int j, const Ipp32fc** begin, const Ipp32fc** end) const;
  void CopyHistory(int j, Ipp32fc* dst) const;
  Ipp32fc Predict(int c, int j);
  void UpdateBin(int j);

  void* work_ = nullptr;
  int workBytes_ = 0;
  DERVBCLt_PROP prop_{};
  DERVBCLt_PROP_Ind ind_{};
  bool propSet_ = false;
  bool locked_ = false;
  int channels_ = 0, M_ = 0, L_ = 0, D_ = 1, S_ = 1, blkLen_ = 0;
  int minBin_ = 0, maxBin_ = 0;
  int tap_[5] = {}, K_[5] = {}, N_[5] = {}, pos_[5] = {};
  int groupLo_[20] = {}, groupHi_[20] = {};
  int t_ = 1;
  int8_t band_[kBins] = {};
  int ringOff_[kBins] = {}, pOff_[kBins] = {}, gOff_[kBins] = {};
  int gStride_ = 0;
  bool fullMatrix_ = false;
  bool active_ = false;  // ring mode: predictions run

  // Owned blocks.
  Ipp32fc* ring_ = nullptr;    // "VC01"
  Ipp32fc* P_ = nullptr;       // "VC02"
  Ipp32fc* G_ = nullptr;       // "VC03"
  uint8_t* skipBin_ = nullptr; // "VC04", channel x bin
  float* lambda_ = nullptr;    // "VC05", channel x bin
  Ipp32fc* outer_ = nullptr;   // "VC08", outer-product blocks
  float* sigmaHeld_ = nullptr; // "VC09", error variance of the last block that computed it
  bool skipCh_[kMaxCh] = {};

  // Carved from the work block by Lock.
  Ipp32fc* X_[kMaxCh] = {};
  float* sig_[kMaxCh] = {};
  Ipp32fc* gConj_ = nullptr;
  Ipp32fc* pred_ = nullptr;
  float* errPow_ = nullptr;
  Ipp32fc* k_ = nullptr;
  Ipp32fc* kConj_ = nullptr;
  Ipp32fc* prod_ = nullptr;
};
