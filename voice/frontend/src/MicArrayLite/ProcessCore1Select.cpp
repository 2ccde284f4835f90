// The fixed beams of the tracked sources, the keyword candidates and the
// selection of the talker's source.
#include <cmath>
#include <cstring>

#include "ProcessCore1.h"
#include "QvdIpp.h"

namespace {
constexpr float kScoreMargin = 400.0f;
constexpr double kMeanFactor = 1.3;
constexpr float kDirectionChange = 15.0f;
constexpr int kHoldOffBlocks = 200;
constexpr int kCollectBlocks = 11;
constexpr int kHistMeanLen = 15;
}  // namespace

// Each source is filtered into out, noise-reduced in place and synthesized into its own pSourceOut
// channel before the next source overwrites out. SelSpatialGain still holds the previous block's
// value, as SourceSelection runs later.
void ProcessCore1::ProcessMultiFixBf(Ipp32fc** in, Ipp32fc** out, float* az, float* el) {
  for (int s = 0; s < SourceNum; ++s) {
    int count = 0, length = 0;
    Ipp32fc* v = pSteer->SteerVectorGen(1, az[s], el[s], &count, &length);
    pKwsSf[s]->SetValue(kSfEvenMicsOnly, &FarEndActive);
    pKwsSf[s]->SetValue(kSfSteerVectors, &v);
    pKwsSf[s]->SetValue(kSfSteerReset, &SrcBeamState[s]);
    pKwsSf[s]->SetValue(kSfNoiseHint, &SrcInterfFlag[s]);
    pKwsSf[s]->ProcessOneBlock(in, out);
    pKwsNr[s]->SetValue(kBssNrGlobalFactor, &SelSpatialGain);
    pKwsNr[s]->SetValue(kBssNrEchoSpectrum, pResEchoPwr);
    pKwsNr[s]->SetValue(kBssNrEchoState, &AecState);
    pKwsNr[s]->ProcessOneBlock(out, out);
    pKwsSyn[s]->Synthesis(out[0], pSourceOut[s]);
    float* h = pBeamHist[s];
    // Index 0 is the oldest measure, and ProcessKWS starts its 15-entry mean there; the newest
    // goes last.
    std::memmove(h, h + 1, (kBeamHistLen - 1) * sizeof(float));
    h[kBeamHistLen - 1] = SrcBeamMeasure[s];
  }
  if (SourceNum > 0) pKwsDrc->Process(pSourceOut, pSourceOut, 256);
}

// The first accepted keyword opens a collection window and sets CollectBlocks to 0. The next 10
// blocks may still add sources; at 11, which is 176 ms after opening, SourceSelection closes the
// window.
void ProcessCore1::ProcessKWS() {
  BlocksSinceSelect += 1;
  if (Collecting == 1) CollectBlocks += 1;
  SelectState = 0;
  for (int s = 0; s < SourceNum; ++s) {
    if (KwsDetected[s] == 0) continue;
    ARM_qvdMean_32f(pBeamHist[s], kHistMeanLen, &HistMean[s], ippAlgHintNone);
    // A selection sets the count back to 0, so keywords are ignored for the next 200 blocks, about
    // 3.2 s.
    if (!(KwsScore[s] > SensoryScoreThr) || BlocksSinceSelect < kHoldOffBlocks + 1) continue;
    bool add = false;
    if (Collecting == 0) {
      CollectBlocks = 0;
      Collecting = 1;
      add = true;
    } else if (CollectBlocks <= kCollectBlocks - 1) {
      add = true;
    }
    // A source enters the table once per window and the table never holds
    // more than its size.
    for (int k = 0; k < CandNum && add; ++k)
      if (CandSource[k] == s) add = false;
    if (add && CandNum < kMaxSources) {
      CandSource[CandNum] = s;
      CandScore[CandNum] = KwsScore[s];
      CandMean[CandNum] = HistMean[s];
      CandNum += 1;
    }
  }
}

void ProcessCore1::SourceSelection() {
  int changed = 0;
  if (Collecting == 1 && CollectBlocks >= kCollectBlocks) {
    if (CandNum >= 2) {
      float mx = 0.0f;
      int f = 0;
      ARM_qvdMaxIndx_32f(CandScore, CandNum, &mx, &f);
      int b = f;
      for (int k = 0; k < CandNum; ++k) {
        if (k == f) continue;
        // A somewhat lower score wins if its beam measure is clearly higher: with scores 1000 and
        // 700 and means 2.0 and 3.0, the gap of 300 is under 400 and 3.0 exceeds 2.6, so the
        // second is taken. Later candidates are compared with the new pick.
        if (CandScore[b] - CandScore[k] < kScoreMargin &&
            static_cast<double>(CandMean[k]) > kMeanFactor * static_cast<double>(CandMean[b]))
          b = k;
      }
      SelSource = CandSource[b];
    } else if (CandNum == 1) {
      SelSource = CandSource[0];
    }
    Collecting = 0;
    float d = std::fabs(SrcAzimuth[SelSource] - SteerAz);
    // Takes the shorter way round the circle: 350 against 10 degrees gives 340, then 20, which is
    // above 15 and counts as a change.
    if (d > 180.0f) d = 360.0f - d;
    if (d > kDirectionChange || std::fabs(SrcElevation[SelSource] - SteerEl) > kDirectionChange) changed = 1;
    SteerAz = SrcAzimuth[SelSource];
    SteerEl = SrcElevation[SelSource];
    BlocksSinceSelect = 0;
    SelectState = 1;
    CandNum = 0;
  }
  // A changed direction forces 1 for the selecting block, and the talker's filter receives it as
  // its steering reset.
  SelBeamState = changed ? 1 : SrcBeamState[SelSource];
  SelSpatialGain = SpatialGain;
  SelInterfFlag = SrcInterfFlag[SelSource];
}

void ProcessCore1::SetKWSInfo(void* record) {
  KWSInfo info;
  std::memcpy(&info, record, sizeof(info));
  const int n = SourceNum < 3 ? SourceNum : 3;
  for (int s = 0; s < n; ++s) {
    KwsDetected[s] = info.Detected[s];
    KwsScore[s] = info.Score[s];
  }
  std::memcpy(KwsRev, info.Rev0, sizeof(KwsRev));
}

void ProcessCore1::GetSensoryStream(int* size, void* out) {
  std::memcpy(out, &pSourceOut, sizeof(pSourceOut));
  *size = SourceNum * 256 * 4;
}

// The state is 1 just for the block that made a selection, since ProcessKWS clears it on the next,
// so it has to be read after each block.
void ProcessCore1::GetSensoryState(int* size, void* out) {
  std::memcpy(out, &SelectState, sizeof(int));
  *size = 4;
}

void ProcessCore1::GetMicAzimuth(int* size, void* out) {
  std::memcpy(out, &SteerAz, sizeof(float));
  *size = 4;
}

// The caller's record is read first so that fields not filled here survive the copy back.
void ProcessCore1::GetProcessInfo(int* size, void* out) {
  ProcessedInfo info;
  std::memcpy(&info, out, sizeof(info));
  info.AzimuthKW = SteerAz;
  info.ElevationKW = SteerEl;
  info.KWSIndex = SelSource;
  const int n = SourceNum < 3 ? SourceNum : 3;
  for (int s = 0; s < n; ++s) {
    info.pMicProcessInfo[s].Azimuth = SrcAzimuth[s];
    info.pMicProcessInfo[s].Elevation = SrcElevation[s];
  }
  std::memcpy(out, &info, sizeof(info));
  *size = 36;
}
