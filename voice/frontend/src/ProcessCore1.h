// Stage 1 of the two-stage processing object: one fixed beam with noise
// reduction per tracked source, the keyword-driven source selection, and the
// talker path (spatial filter, noise reduction, resynthesis, high-pass filter,
// level control) whose mono result goes into every output channel.
#pragma once
#include <cstdio>

#include "BSSNRLTAPI.h"
#include "DRCLtAPI.h"
#include "MicArrayChannelSet.h"
#include "MicArrayCoreHandover.h"
#include "MicArrayLiteSetup.h"
#include "MicArrayLtAPI.h"
#include "MicIIRFilterAPI.h"
#include "QvdOwned.h"
#include "RTSpatialFilterAPI.h"
#include "RTSteerVectorAPI.h"
#include "SynWinAPI.h"

class ProcessCore1 {
 public:
  // Lent to the steering vectors, spatial filters and noise reductions: the
  // most the spatial filter needs here (six microphones, six pairs with
  // blocking buffers of their own; four microphones need 32016).
  static constexpr int kScratchSize = 44400;
  static constexpr int kBeamHistLen = 30;
  static constexpr int kMaxPairs = 6;

  ProcessCore1() = default;
  ~ProcessCore1();
  ProcessCore1(const ProcessCore1&) = delete;
  ProcessCore1& operator=(const ProcessCore1&) = delete;

  // 1 on success; 0xC000009A when the high-pass filter cannot be made; 0 on
  // any other refusal. Everything is released on failure.
  int Init(const MicArraySetupArgs& args);
  void UnInit();
  // Takes a CoreHandover (stage 0's results of the block).
  void SetValue(void* record);
  // out: MicNum channels of 256 floats.
  void ProcessOneBlockCore1(float** out);
  int SourceTrackerCreate(int arrayType);
  void SetBfPairType(int type);
  void SetDRCLtPar(void* record);

  // Fixed beams, keyword candidates and source selection of one block.
  void ProcessMultiFixBf(Ipp32fc** in, Ipp32fc** out, float* az, float* el);
  void ProcessKWS();
  void SourceSelection();

  // Settings; the caller has checked the records.
  void EnableBF(int v) { EnableBf = v; }
  void SetBfMethod(int v) { BfMethod = v; }
  void SetNrMethod(int v) { NrMethod = v; }
  void SetSensoryScoreThr(float v) { SensoryScoreThr = v; }
  void EnableAECRear(int v) { EnableAecRear = v; }
  void EnableStereo(int v) { EnableStereoOn = v; }
  void SetStValue(int id, void* data);
  void SetBypassMicArrayLt(int v) { BypassMicArrayLt = v; }
  void SetBypassAll(int v) { BypassAll = v; }
  void SetBssNrValue(int id, void* data);
  void SetBssNrKWSValue(int id, void* data);
  void SetSfValue(int id, void* data);
  void SetSfKWSValue(int id, void* data);
  void SetNonUniformMicDist(int* d, int n);
  void SetKWSInfo(void* record);
  void SetDumpID(int v) { Dump.On = v; }
  void SetDumpPath(const char* text) { DumpStateSetPath(&Dump, text); }
  void GetFullScale(int* size, void* out);
  void GetBypassMicArrayLt(int* size, void* out);
  void GetBypassAll(int* size, void* out);
  void GetMicAzimuth(int* size, void* out);
  void GetSensoryState(int* size, void* out);
  void GetSensoryStream(int* size, void* out);
  void GetProcessInfo(int* size, void* out);

  // Read-only views for the processing object's tests.
  int GetNumPairs() const { return NumPairs; }
  const int* GetPairs() const { return Pairs; }
  int GetCandNum() const { return CandNum; }
  int GetSfMicNum() const { return SfMicNum; }
  // Replaces a module (the stage then owns the new one) and returns the old
  // one to the caller: a seam for the dispatch tests. Source s < SourceNum.
  RTSpatialFilterAPI* ExchangeSf(RTSpatialFilterAPI* f) { return ExchangeOwned(&pSf, f); }
  BSSNRLTAPI* ExchangeNr(BSSNRLTAPI* n) { return ExchangeOwned(&pNr, n); }
  RTSteerVectorAPI* ExchangeSteer(RTSteerVectorAPI* v) { return ExchangeOwned(&pSteer, v); }
  RTSpatialFilterAPI* ExchangeKwsSf(int s, RTSpatialFilterAPI* f) { return ExchangeOwned(&pKwsSf[s], f); }
  BSSNRLTAPI* ExchangeKwsNr(int s, BSSNRLTAPI* n) { return ExchangeOwned(&pKwsNr[s], n); }
  // The single-channel controller exists only with Configuration[kCfgDrcOn] set.
  DRCLtAPI* ExchangeDrc(DRCLtAPI* d) { return ExchangeOwned(&pDrc, d); }
  DRCLtAPI* ExchangeKwsDrc(DRCLtAPI* d) { return ExchangeOwned(&pKwsDrc, d); }

 private:
  // Counts and format.
  int MicNum = 0, SpkNum = 0, ProcessMicNum = 0, SourceNum = 0;
  int BlockLen = 256, BinNum = 257, SampleRate = 16000, InBlockLen = 256, OutBlockLen = 256;
  int ArrayType = 0, PairType = 0, MicSpacingMm = 0, DrcOn = 0, SfMicNum = 0;
  // Switches.
  int EnableBf = 0, BfMethod = 2, NrMethod = 2;
  float SensoryScoreThr = 0.0f;
  int BypassMicArrayLt = 0, BypassAll = 0, EnableAecRear = 0, EnableStereoOn = 0, TrackerCopy = 0, NrEnableCopy = 0;
  MicArrayDumpState Dump;
  std::FILE* DumpOut = nullptr;
  // From the hand-over.
  ChannelSet<Ipp32fc> pSpecIn;
  float SrcAzimuth[kMaxSources] = {}, SrcElevation[kMaxSources] = {}, SpatialGain = 0.0f;
  int SrcBeamState[kMaxSources] = {};
  float SrcInterfFlag[kMaxSources] = {}, SrcBeamMeasure[kMaxSources] = {};
  int FarEndActive = 0, AecState = 0;
  float* pResEchoPwr = nullptr;
  // Talker direction and what the selection hands the talker path.
  float SteerAz = 0.0f, SteerEl = 50.0f, SelSpatialGain = 0.0f, SelInterfFlag = 0.0f;
  int SelBeamState = 0;
  // Microphone pairs.
  int NumPairs = 0, Pairs[2 * kMaxPairs] = {};
  // Keyword selection.
  int KwsDetected[kMaxSources] = {};
  float KwsScore[kMaxSources] = {}, HistMean[kMaxSources] = {};
  INT KwsRev[6] = {};
  int BlocksSinceSelect = 200, Collecting = 0, CollectBlocks = 0, CandNum = 0, SelSource = 0, SelectState = 0;
  int CandSource[kMaxSources] = {};
  float CandScore[kMaxSources] = {}, CandMean[kMaxSources] = {};
  // Modules.
  qvd::Owned<RTSteerVectorAPI> pSteer;
  qvd::Owned<RTSpatialFilterAPI> pSf;
  qvd::Owned<BSSNRLTAPI> pNr;
  qvd::Owned<RTSpatialFilterAPI> pKwsSf[kMaxSources];
  qvd::Owned<BSSNRLTAPI> pKwsNr[kMaxSources];
  qvd::Owned<SynWinAPI> pKwsSyn[kMaxSources];
  qvd::Owned<SynWinAPI> pSyn;
  qvd::Owned<MicIIRFilterAPI> pHpf;
  qvd::Owned<DRCLtAPI> pDrc;
  qvd::Owned<DRCLtAPI> pKwsDrc;
  // Memory.
  qvd::AlignedBlock<unsigned char> pScratch;
  float* pTmp[8] = {};
  ChannelSet<Ipp32fc> pSpecOut;
  ChannelSet<float> pSourceOut;
  ChannelSet<float> pBeamHist;
};

ProcessCore1* CreateProcessCore1(const MicArraySetupArgs& args);
