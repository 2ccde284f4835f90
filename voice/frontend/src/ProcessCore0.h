// Stage 0 of the two-stage processing object: time alignment, channel order
// and selection, DC removal and emphasis, echo cancellation, far-end activity,
// analysis into 512- and 256-point spectra, talker tracking on the latter,
// dereverberation of the former and their delay by three blocks.
#pragma once
#include <cstdio>

#include "AnaWinAPI.h"
#include "DERVBCLtAPI.h"
#include "GeneralPrePostProcess.h"
#include "LtGeneralAEC_v2.h"
#include "MicArrayChannelSet.h"
#include "MicArrayCoreHandover.h"
#include "MicArrayLiteSetup.h"
#include "MicArrayLitePrologue.h"
#include "MicArrayLtMergeAPI.h"
#include "QvdOwned.h"
#include "RTSourceTrackerAPI.h"

class ProcessCore0 {
 public:
  static constexpr int kScratchSize = 42320;

  ProcessCore0() = default;
  ~ProcessCore0();
  ProcessCore0(const ProcessCore0&) = delete;
  ProcessCore0& operator=(const ProcessCore0&) = delete;

  // 1 on success; 0 (everything released) when a rule refuses or a module
  // cannot be built and locked.
  int Init(const MicArraySetupArgs& args);
  void UnInit();
  // mic: MicNum channels changed in place; ref: SpkNum channels, never null.
  void ProcessOneBlockCore0(float** mic, float** ref);
  // Fills a CoreHandover with pointers into this stage.
  void GetValue(void* record);
  int SourceTrackerCreate(int method, int arrayType, int spacingMm, int sources);
  void SourceTracker(Ipp32fc** spectra);

  // Settings; the caller has checked the records.
  void EnableAEC(int v) { EnableAec = v; }
  void EnableAecFarEnd(int v) { EnableAecFarEndOn = v; }
  // Eight positions; the first MicNum form a permutation of 0..MicNum-1.
  void SetBfChannelOrder(const int* order);
  void SetStValue(int id, void* data);
  void SetNonUniformMicDist(int* d, int n);
  void SetDrvCProperty(void* p);
  void SetEchoSuppressType(int t);
  void SetAecPar(LiteAecPar* p);
  void SetAecFestdAggresive(float* values, int count);
  void SetDumpID(int v) { Dump.On = v; }
  void SetDumpPath(const char* text) { DumpStateSetPath(&Dump, text); }
  // The echo canceller (its parameter records and reset go through the
  // processing object) and whether it is on.
  LtGeneralAEC_v2* Canceller() const { return pAec.get(); }
  bool CancellerOn() const { return EnableAec != 0; }

  // Read-only views for the processing object's tests.
  int GetFarEndActive() const { return FarEndActive; }
  int GetMicDelayMs() const { return Align.MicDelayMs; }
  int GetProcessMicNum() const { return ProcessMicNum; }
  int GetTrackerOn() const { return TrackerOn; }
  // Replaces a module (the stage then owns the new one) and returns the old
  // one to the caller: a seam for the dispatch tests.
  RTSourceTrackerAPI* ExchangeTracker(RTSourceTrackerAPI* t) { return ExchangeOwned(&pTracker, t); }
  DERVBCLtAPI* ExchangeDervb(DERVBCLtAPI* d) { return ExchangeOwned(&pDervb, d); }
  LtGeneralAEC_v2* ExchangeAec(LtGeneralAEC_v2* a) { return ExchangeOwned(&pAec, a); }

 private:
  // Counts and format.
  int MicNum = 0, SpkNum = 0, ProcessMicNum = 0, DervbMicNum = 0, AecMicNum = 0, ProcessSpkNum = 0;
  int InBlockLen = 256, OutBlockLen = 256, BinNum = 257, BinNum256 = 129;
  int MicSpacingMm = 0, SourceNum = 0;
  // Switches.
  int EnableAec = 0, TrackerOn = 0;
  int DrvMethod = 2, EnableAecFarEndOn = 1;
  MicArrayDumpState Dump;
  std::FILE* DumpIn = nullptr;
  std::FILE* DumpSpk = nullptr;
  // Far-end activity.
  int FarEndActive = 0, QuietBlocks = 0;
  // Tracker read-outs (room for the tracker's largest beam count) and the
  // canceller's results of the block.
  float SrcAzimuth[8] = {};
  float SrcElevation[8] = {50.0f, 50.0f, 50.0f, 50.0f, 50.0f, 50.0f, 50.0f, 50.0f};
  float SpatialGain = 0.0f, SrcInterfFlag[8] = {}, SrcBeamMeasure[8] = {};
  int SrcBeamState[8] = {};
  float* pResEchoPwr = nullptr;
  int AecState = 0;
  // Modules.
  qvd::Owned<LtGeneralAEC_v2> pAec;
  qvd::Owned<GeneralPrePostProcess> pPrePost;
  qvd::Owned<DERVBCLtAPI> pDervb;
  qvd::Owned<RTSourceTrackerAPI> pTracker;
  qvd::Owned<AnaWinAPI> AnaWin512[8];
  qvd::Owned<AnaWinAPI> AnaWin256[8];
  // Memory.
  qvd::AlignedBlock<unsigned char> pScratch;
  float* pTmp[8] = {};
  Ipp32fc* pDelayedSpec[8] = {};
  ChannelSet<Ipp32fc> pSpec512;
  ChannelSet<Ipp32fc> pSpec256;
  ChannelSet<Ipp32fc> pSpecDelayState;
  micarray::BlockAlignment Align;  // the delays and the channel order
  qvd::AlignedBlock<float> pSixKeep;  // microphones 1 and 3 kept across the canceller (six channels)
};

// Null (everything released) unless Init succeeds.
ProcessCore0* CreateProcessCore0(const MicArraySetupArgs& args);
