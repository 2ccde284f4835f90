/*
 * Decides for each block whether the far end and the near end are active. Both sides compare a
 * mean spectral power with a tracked floor times a factor, then smooth the yes or no through the
 * shared vote window rule. Init must succeed before the FreqProcess methods run, as it sizes the
 * histories they shift. Far and near keep separate floors, votes and decisions, so neither call
 * depends on the other having run in the same block.
 */
#include "VoiceActDet_v6.h"

#include <cmath>
#include <cstring>
#include <new>

#include "AecReduce.h"
#include "QvdIppRules.h"
#include "VoteWindow.h"

namespace {

const ULONG kTag = QvdTag('D', 'E', 'D', 'C');

float* AllocFloats(int n, ULONG tag) {
  return static_cast<float*>(iRTAlignCalloc(sizeof(float) * (n > 0 ? n : 1), NonPagedPool, tag));
}

}  // namespace

NTSTATUS VoiceActDet_v6::Init(unsigned hop, unsigned P, unsigned N, unsigned fs, int /*flag*/) {
  UnInit();
  if (hop == 0 || P == 0 || N < 2 || P > 4096 || N > 65536) return STATUS_UNSUCCESSFUL;
  hop_ = static_cast<int>(hop);
  P_ = static_cast<int>(P);
  N_ = static_cast<int>(N);
  bins_ = N_ / 2 + 1;
  fs_ = static_cast<int>(fs);
  l_ = static_cast<float>(hop_) * 0.00390625f;
  floorValue_ = l_ * 1e-9f;
  absFar_ = l_ * 2.4964e-6f;
  // A tenth of a second in blocks, which bounds the vote window: 16000 Hz with a hop of 256 gives
  // 6.25, so 6 votes.
  len_ = qvd::ClampTrunc32s(static_cast<float>(fs_) * 0.1f / static_cast<float>(hop_));
  if (len_ < 1) len_ = 1;
  VoiceActDet_v6_Par def = DefaultLiteAecPar.Vad;
  // Has to follow len_, because SetVadPar clamps the window and onset against it.
  SetVadPar(&def);
  means_ = AllocFloats(P_, kTag + 1);
  farFloors_ = AllocFloats(kFloorLen, kTag + 2);
  nearFloors_ = AllocFloats(kFloorLen, kTag + 3);
  farVotes_ = static_cast<int32_t*>(iRTAlignCalloc(sizeof(int32_t) * len_, NonPagedPool, kTag + 4));
  nearVotes_ = static_cast<int32_t*>(iRTAlignCalloc(sizeof(int32_t) * len_, NonPagedPool, kTag + 5));
  if (!means_ || !farFloors_ || !nearFloors_ || !farVotes_ || !nearVotes_) {
    UnInit();
    return STATUS_UNSUCCESSFUL;
  }
  // The seeds equal the lowest possible candidate, so the tracked minimum stays at floorValue_
  // until kFloorLen pushes have moved them all out.
  for (int i = 0; i < kFloorLen; ++i) farFloors_[i] = nearFloors_[i] = floorValue_;
  nfFar_ = nfNear_ = floorValue_;
  noiseAvg_ = 0.0f;
  noiseCount_ = 0;
  gain_ = 1.0f;
  farDecision_ = nearDecision_ = 0;
  return STATUS_SUCCESS;
}

void VoiceActDet_v6::UnInit() {
  iRTAlignFree(means_);
  iRTAlignFree(farFloors_);
  iRTAlignFree(nearFloors_);
  iRTAlignFree(farVotes_);
  iRTAlignFree(nearVotes_);
  means_ = farFloors_ = nearFloors_ = nullptr;
  farVotes_ = nearVotes_ = nullptr;
}

void VoiceActDet_v6::SetVadPar(VoiceActDet_v6_Par* p) {
  VoiceActDet_v6_Par r = LoadRecord<VoiceActDet_v6_Par>(p);
  farFactor_ = qvd::MaxNum(r.FarEndFactor, 0.0f);
  nearFactor_ = qvd::MaxNum(r.NearEndFactor, 0.0f);
  aec::ClampVotes(r.VoteWindow, r.OnsetVotes, len_, &W_, &K_);
  useNearEstimate_ = r.UseNearEndEstimate;
}

// Mean of the bins at or below the mean (at least the floor value).
float VoiceActDet_v6::FloorCandidate(const float* x, float mean) const {
  float s = 0.0f;
  int c = 0;
  for (int i = 0; i < bins_; ++i) {
    if (x[i] <= mean) {
      s += x[i];
      ++c;
    }
  }
  return qvd::MaxNum(s / static_cast<float>(c), floorValue_);
}

namespace {
// Pushes v to the front of a newest-first history; returns its minimum.
float PushMin(float* h, int n, float v) {
  // The ranges overlap, hence memmove. The oldest entry drops out, so the minimum can rise once a
  // quiet block is n pushes old.
  std::memmove(h + 1, h, sizeof(float) * (n - 1));
  h[0] = v;
  float m = h[0];
  for (int i = 1; i < n; ++i) m = qvd::MinNum(m, h[i]);
  return m;
}
}  // namespace

void VoiceActDet_v6::FreqProcess_FarEnd(const float* Px, int d) {
  float m = aec::LaneMean(Px, bins_);
  float cand = FloorCandidate(Px, m);
  std::memmove(means_ + 1, means_, sizeof(float) * (P_ - 1));
  means_[0] = m;
  nfFar_ = PushMin(farFloors_, kFloorLen, cand);
  float thr = nfFar_ * farFactor_;
  // The look-back covers the delay of the dominant echo partition.
  int look = d < 0 ? 1 : (d + 1 > P_ ? P_ : d + 1);
  int v = 0;
  // means_[i] is i blocks old, so d = 2 checks the last three means and a negative d just the
  // newest. One loud block in that span is enough for an active vote, but it must pass the
  // absolute level too.
  for (int i = 0; i < look; ++i)
    if (means_[i] > thr && means_[i] > absFar_) v = 1;
  farDecision_ = aec::VoteStep(farVotes_, W_, K_, farDecision_, v);
}

void VoiceActDet_v6::FreqProcess_NearEnd(const float* Pe, const float* Pn, const float* noise) {
  if (noise != nullptr) {
    // Counting before the division makes the first block set the average outright. Once the count
    // saturates at 32767, the running mean turns into a slow exponential average.
    if (noiseCount_ < 32767) ++noiseCount_;
    float a = aec::LaneMean(noise, bins_);
    noiseAvg_ += (a - noiseAvg_) / static_cast<float>(noiseCount_);
    nfNear_ = qvd::MinNum(noiseAvg_, a);
  } else {
    float m = aec::LaneMean(Pe, bins_);
    nfNear_ = PushMin(nearFloors_, kFloorLen, FloorCandidate(Pe, m));
  }
  float mE = aec::LaneMean(Pe, bins_);
  float mN = aec::LaneMean(Pn, bins_);
  // At or below the floor the gain decays by 0.2% a block and stops at 1.
  if (mE <= nfNear_) {
    gain_ = qvd::MaxNum(0.998f * gain_, 1.0f);
  } else if (nfNear_ > 0.0f) {
    float x = mE / nfNear_;
    float e = expf(-x);
    float t = x * nearFactor_;
    // The gain rises by the weight exp(-x), so a level far above the floor barely moves it. With x
    // = 2, a factor of 3 and gain 1, t is 6 and the new gain is 0.135 * 6 + 0.865 * 1 = 1.68. On
    // the way down it decays slowly and does not pass below t.
    if (t > gain_) {
      gain_ = e * t + (1.0f - e) * gain_;
    } else if (t < gain_) {
      gain_ = qvd::MaxNum(0.998f * gain_, t);
    }
  }
  float thr = nfNear_ * gain_;
  float value = useNearEstimate_ != 0 ? mN : mE;
  nearDecision_ = aec::VoteStep(nearVotes_, W_, K_, nearDecision_, value > thr ? 1 : 0);
}

int VoiceActDet_v6::GetNoiseFloor_FarEnd() const {
  int v;
  // Copies the bit pattern; a cast would convert the value and lose small floors to 0.
  std::memcpy(&v, &nfFar_, 4);
  return v;
}

int VoiceActDet_v6::GetNoiseFloor_NearEnd() const {
  int v;
  std::memcpy(&v, &nfNear_, 4);
  return v;
}

VoiceActDet_v6* CreateVoiceActDet_v6(unsigned hop, unsigned P, unsigned N, unsigned fs, int flag) {
  return qvd::KeepIfSetUp(new (NonPagedPool, kTag, 8) VoiceActDet_v6(), [&](VoiceActDet_v6& v) {
    return v.Init(hop, P, N, fs, flag) == STATUS_SUCCESS;
  });
}
