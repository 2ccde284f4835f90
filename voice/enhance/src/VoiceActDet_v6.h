// Far-end and near-end voice activity of the echo canceller's far-end
// single-talk detector: each compares a level with a floor that follows the
// background and smooths its per-block votes with the vote window rule.
#pragma once
#include <cstdint>

#include "LiteAecPar.h"
#include "myMalloc.h"
#include "qvd_types.h"

class VoiceActDet_v6 : public alignAllocator {
 public:
  ~VoiceActDet_v6() { UnInit(); }
  // hop, partitions, N, sample rate; flag has no effect. 0 or 0xC0000001.
  NTSTATUS Init(unsigned hop, unsigned P, unsigned N, unsigned fs, int flag);
  void UnInit();
  // Nothing is written back into *p (any alignment).
  void SetVadPar(VoiceActDet_v6_Par* p);
  void SetAecPar(VoiceActDet_v6_Par* p) { SetVadPar(p); }
  // Px: reference power spectrum (bins floats); d: dominant partition.
  void FreqProcess_FarEnd(const float* Px, int d);
  // Pe: error power spectrum, Pn: near-end estimate (bins floats each);
  // noise: the noise suppressor's power spectrum, or null.
  void FreqProcess_NearEnd(const float* Pe, const float* Pn, const float* noise);
  int GetVoiceAct_FarEnd() const { return farDecision_; }
  int GetVoiceAct_NearEnd() const { return nearDecision_; }
  // The floors' float bits in an int.
  int GetNoiseFloor_FarEnd() const;
  int GetNoiseFloor_NearEnd() const;

  // Read-outs for tests and the owner.
  float FarFloor() const { return nfFar_; }
  float NearFloor() const { return nfNear_; }
  float NearGain() const { return gain_; }
  int VoteLength() const { return len_; }
  int Window() const { return W_; }
  int Onset() const { return K_; }

 private:
  static constexpr int kFloorLen = 120;
  float FloorCandidate(const float* x, float mean) const;

  int hop_ = 0, P_ = 0, N_ = 0, bins_ = 0, fs_ = 0;
  float l_ = 0.0f;
  float floorValue_ = 0.0f;
  float absFar_ = 0.0f;
  float farFactor_ = 0.0f, nearFactor_ = 0.0f;
  int W_ = 1, K_ = 0;
  int32_t useNearEstimate_ = 0;
  int len_ = 0;
  float* means_ = nullptr;      // P, newest first
  float* farFloors_ = nullptr;  // kFloorLen, newest first
  float* nearFloors_ = nullptr;
  float nfFar_ = 0.0f, nfNear_ = 0.0f;
  float noiseAvg_ = 0.0f;
  int32_t noiseCount_ = 0;
  float gain_ = 1.0f;
  int32_t* farVotes_ = nullptr;
  int32_t* nearVotes_ = nullptr;
  int farDecision_ = 0, nearDecision_ = 0;
};

// Null when an allocation fails (nothing stays allocated).
VoiceActDet_v6* CreateVoiceActDet_v6(unsigned hop, unsigned P, unsigned N, unsigned fs, int flag);
