/*
 * Decides for each block whether the low band of a power spectrum stands out from its background.
 * FreqProcess_NearEnd averages the band, smooths the mean into level_, tracks the background in
 * floor_, and compares the level with a multiple of the floor; the outcome passes through a vote.
 * Setting parameters restarts both level and floor.
 */
#include "Vad_NearEndLowFreq_v1.h"

#include <new>

#include "AecReduce.h"
#include "QvdIppRules.h"
#include "VoteWindow.h"

namespace {
const ULONG kTag = QvdTag('D', 'E', 'D', 'C');
}

NTSTATUS Vad_NearEndLowFreq_v1::Init(unsigned hop, unsigned N, unsigned fs) {
  UnInit();
  if (hop == 0 || N < 2 || N > 65536) return STATUS_UNSUCCESSFUL;
  hop_ = static_cast<int>(hop);
  N_ = static_cast<int>(N);
  fs_ = static_cast<int>(fs);
  bw_ = static_cast<float>(fs_ / N_);
  // The whole blocks in 0.1 s: hop 160 at 16000 Hz gives 10.
  len_ = qvd::ClampTrunc32s(static_cast<float>(fs_) * 0.1f / static_cast<float>(hop_));
  if (len_ < 1) len_ = 1;
  Vad_NearEndLowFreq_v1_Par def = DefaultLiteAecPar.Vnelf;
  // Needs N_, bw_ and len_, so it stays below their assignments.
  SetVnelfPar(&def);
  votes_ = static_cast<int32_t*>(iRTAlignCalloc(sizeof(int32_t) * len_, NonPagedPool, kTag + 1));
  if (votes_ == nullptr) return STATUS_UNSUCCESSFUL;
  decision_ = 0;
  return STATUS_SUCCESS;
}

void Vad_NearEndLowFreq_v1::UnInit() {
  iRTAlignFree(votes_);
  votes_ = nullptr;
}

void Vad_NearEndLowFreq_v1::SetVnelfPar(Vad_NearEndLowFreq_v1_Par* p) {
  Vad_NearEndLowFreq_v1_Par r = LoadRecord<Vad_NearEndLowFreq_v1_Par>(p);
  const int bins = N_ / 2 + 1;
  int nb = bw_ > 0.0f ? qvd::ClampTrunc32s(static_cast<float>(r.BandTopHz) / bw_) : 0;
  // Bin 0 is counted too: 300 Hz at a spacing of 50 Hz gives 6 + 1 = 7 bins.
  if (nb > 0) nb += 1;
  nb_ = ClampPar(nb, 0, bins);
  r.MinLevel = ClampPar(r.MinLevel, 0.0f, 0.01f);
  r.MaxLevel = ClampPar(r.MaxLevel, r.MinLevel, 0.01f);
  lo_ = r.MinLevel;
  hi_ = r.MaxLevel;
  riseCap_ = r.FloorRiseCap >= 1.0f ? r.FloorRiseCap : 1.0f;
  thrFactor_ = r.ThresholdFactor >= 1.0f ? r.ThresholdFactor : 1.0f;
  r.LevelAttack = ClampPar(r.LevelAttack, 0.0f, 1.0f);
  r.LevelRelease = ClampPar(r.LevelRelease, 0.0f, 1.0f);
  r.FloorRise = ClampPar(r.FloorRise, 0.0f, 1.0f);
  r.FloorFall = ClampPar(r.FloorFall, 0.0f, 1.0f);
  attack_ = r.LevelAttack;
  release_ = r.LevelRelease;
  floorRise_ = r.FloorRise;
  floorFall_ = r.FloorFall;
  enableFloor_ = r.EnableFloor;
  const float n = static_cast<float>(N_);
  level_ = lo_ * n;
  // Starts at the top of the permitted range, so the floor comes down to the background.
  floor_ = hi_ * n;
  aec::ClampVotes(r.VoteWindow, r.OnsetVotes, len_, &W_, &K_);
  StoreRecord(p, r);
}

void Vad_NearEndLowFreq_v1::FreqProcess_NearEnd(const float* Pe) {
  // An empty band has no energy (rather than a mean of 0/0).
  float m = nb_ > 0 ? aec::LaneMean(Pe, nb_) : 0.0f;
  float a = m > level_ ? attack_ : release_;
  // a is the share of the old distance that stays: 0 follows m at once, 1 freezes the level.
  level_ = m + a * (level_ - m);
  const float n = static_cast<float>(N_);
  // A mean outside this range leaves the floor as it was.
  if (enableFloor_ == 1 && lo_ * n <= m && m <= hi_ * n) {
    if (m > floor_) {
      // Limits how far one loud block can pull the floor up: floor 1, cap 2, m 5 and floorRise_
      // 0.9 give mc 2 and a new floor of 1.1.
      float mc = qvd::MinNum(m, floor_ * riseCap_);
      floor_ = mc + floorRise_ * (floor_ - mc);
    } else {
      floor_ = m + floorFall_ * (floor_ - m);
    }
  }
  thr_ = floor_ * thrFactor_;
  decision_ = aec::VoteStep(votes_, W_, K_, decision_, level_ > thr_ ? 1 : 0);
}

Vad_NearEndLowFreq_v1* CreateVad_NearEndLowFreq_v1(unsigned hop, unsigned N, unsigned fs) {
  return qvd::KeepIfSetUp(new (NonPagedPool, kTag, 8) Vad_NearEndLowFreq_v1(), [&](Vad_NearEndLowFreq_v1& v) {
    return v.Init(hop, N, fs) == STATUS_SUCCESS;
  });
}
