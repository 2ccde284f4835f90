// Single-object processing variant (record version 1, VER_MicArrayLite_SB):
// the whole voice path in one object with one tracked direction and one beam.
// Per block of 256 frames at 16000 Hz: microphone and reference delays,
// reordering, DC removal and emphasis, echo cancellation, 512- and 256-point
// analysis, a tracker locked to a single beam, dereverberation, optional voice
// activity detection with a memory of talker regions, a configurable spectral
// delay, a beam that an accepted keyword holds on its direction for 202
// blocks, noise reduction, resynthesis, high-pass filtering and level control.
// The mono result goes to every output channel.
//
// Memory: everything is taken by Init (through the library allocators) and
// nothing per block; the scratch block is lent to the modules and reused
// within each block.
#pragma once
#include <cstdio>

#include "BSSNRLTAPI.h"
#include "AnaWinAPI.h"
#include "DERVBCLtAPI.h"
#include "DRCLtAPI.h"
#include "GeneralPrePostProcess.h"
#include "LtGeneralAEC_v2.h"
#include "MicArrayChannelSet.h"
#include "MicArrayLiteObject.h"
#include "MicArrayLitePrologue.h"
#include "MicArrayLiteSB.h"
#include "MicIIRFilterAPI.h"
#include "QvdOwned.h"
#include "RTSourceTrackerAPI.h"
#include "RTSpatialFilterAPI.h"
#include "RTSteerVectorAPI.h"
#include "SynWinAPI.h"
#include "VAD.h"
#include "ipp_types.h"

#include "SourceRegionMemory.h"

// The single object's members, in one record of their own: the object keeps
// it private, and its tests reach it through MicArrayLiteSBTestPeer (a friend
// the tests define).
struct MicArrayLiteSBState {
  static constexpr int kMaxMics = 8;
  static constexpr int kBins = 257;

  // Counts and format (the microphone and reference counts are the object
  // base's).
  int ProcessMicNum, DervbMicNum, AecMicNum;
  int InBlockLen, OutBlockLen, BinNum;
  // Configuration words.
  int ArrayType, TrackerMethod, PairType, EchoTail, SourceWord, MicSpacingMm;
  int DrcOutput, VadOn, SpecDelayBlocks;
  // Switches and stored settings.
  int EnableAEC, EnableBF, TrackerOn, DrvMethod;
  float SensoryScoreThr;
  int BfMethod, NrMethod, BypassMicArrayLt, BypassAll, TriggerState, NrEnableWord;
  micarray::BlockAlignment Align;  // the delays and the channel order
  int DumpOn;
  char DumpDir[32];
  FILE* pDumpIn;
  FILE* pDumpSpk;
  FILE* pDumpOut;
  // The block's tracker values (single beam).
  float CurAz, CurEl, CurGain;
  int CurState;
  float CurFlag;
  // The beam's direction and values, and the keyword hold.
  float SteerAz, SteerEl, HeldGain;
  int HeldState;
  float HeldFlag;
  int TriggerHold, TriggerHoldBlocks;
  // Keyword state.
  int KwsDetected;
  float KwsScore;
  int KwsRev0, KwsRev1;
  int Trigger, BlocksSinceTrigger;
  int VadActive;
  int AecState;
  // Microphone pairs of the spatial filter.
  int NumPairs;
  int Pairs[12];

  // Modules (owned).
  qvd::Owned<LtGeneralAEC_v2> pAec;
  qvd::Owned<GeneralPrePostProcess> pPrePost;
  qvd::Owned<DERVBCLtAPI> pDervb;
  qvd::Owned<RTSourceTrackerAPI> pTracker;
  qvd::Owned<RTSteerVectorAPI> pSteer;
  qvd::Owned<RTSpatialFilterAPI> pSf;
  qvd::Owned<BSSNRLTAPI> pNr;
  qvd::Owned<DRCLtAPI> pDrc;
  qvd::Owned<MicIIRFilterAPI> pHpf;
  qvd::Owned<AnaWinAPI> pAnaWin512[kMaxMics];
  qvd::Owned<AnaWinAPI> pAnaWin256[kMaxMics];
  qvd::Owned<SynWinAPI> pSynWin;
  qvd::Owned<VAD> pVad;
  SourceRegionMemory Regions;

  // Memory.
  qvd::AlignedBlock<unsigned char> pScratch;
  int ScratchSize;
  float* pTmp[kMaxMics];               // in the scratch block
  Ipp32fc* pDelayedSpec[kMaxMics];     // in the scratch block
  qvd::AlignedBlock<float> pMonoOut;
  float* MonoTable[1];                 // read-out 504: the one output channel
  ChannelSet<Ipp32fc> pSpec512;
  ChannelSet<Ipp32fc> pSpecTrk;
  ChannelSet<Ipp32fc> pSpecDelayState;
  float* pResEchoPwr;                  // the canceller's, or ZeroEchoPwr
  float ZeroEchoPwr[kBins + 3];
};

class MicArrayLiteSB : public MicArrayLiteObject, private MicArrayLiteSBState {
 public:
  // The echo canceller and the DC and emphasis filters handle at most six
  // microphones; more processed microphones are refused at set-up.
  static constexpr int kMaxProcessMics = 6;
  static constexpr int kMaxSpk = 2;
  static constexpr int kBlock = 256;
  static constexpr int kFftLen = 512;
  static constexpr int kTrkBins = 513;
  // Longest spectral delay accepted (Configuration[kCfgSpecDelayBlocks]), in blocks.
  static constexpr int kMaxSpecDelayBlocks = 64;
  static constexpr int kScratchBytes = 42320;
  static constexpr int kScratchBytes6 = 47000;
  static constexpr int kTriggerHoldStart = 200;
  static constexpr int kTriggerGapBlocks = 200;

  MicArrayLiteSB();
  ~MicArrayLiteSB() override;

  using MicArrayLiteObject::ProcessOneBlock;
  // mic: MicNum channels (changed in place), out: MicNum channels (may be
  // mic), ref: SpkNum channels or null. Returns MicNum.
  int ProcessOneBlock(float** mic, float** out, float** ref) override;
  void SetValue(INT id, PVOID data, PINT size) override;
  void GetValue(INT id, PVOID out, PINT size) override;

 private:
  friend struct MicArrayLiteSBTestPeer;

  // 1 on success; 0 on a refusal or a failed allocation or module set-up,
  // 0xC000009A when the high-pass filter cannot be made (everything released).
  int SetUp(const MicArraySetupArgs& args) override;
  void UnInit();

  LtGeneralAEC_v2* Canceller() override { return pAec.get(); }
  bool CancellerOn() override { return EnableAEC != 0; }
  void ClearMembers();
  void OpenDump(FILE** file, const char* name);
  void WriteDump(FILE* file, float** ch, int n);
  int InitModules(PINT cfg, PVOID dervb, int processSpk);
  int SourceTrackerCreate(int method, int arrayType, int spacingMm, int);
  void SetBfPairType(int type);
  void SetDRCLtPar(void* record);
  void SRDetection(void* azimuth);
  void SourceTracker(Ipp32fc** spectra);
  void ProcessKWS(float*);
  void SetStValue(int id, void* data);
  void SetKWSInfo(void* record);
  void SetDumpPath(const char* text, int bytes);
};

// The factory is declared in the public MicArrayLiteSB.h.
