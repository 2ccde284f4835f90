/*
 * Runs the whole voice path for one tracked direction and one beam, a block of 256 samples per
 * call. SetUp checks the arguments, releases what an earlier set-up left, allocates the buffers
 * and lets InitModules build the modules, several of which borrow the one scratch block.
 * ProcessOneBlock needs a successful set-up; SetValue and GetValue change settings and read
 * results between blocks. The tracker's values (Cur...) are kept apart from those the beam uses
 * (Steer... and Held...), so a keyword can freeze the beam while tracking goes on. The keyword
 * decision falls at the end of a block and therefore steers the next one.
 */
#include <climits>
#include <cstddef>
#include <cmath>
#include <cstring>

#include "DelayFunc.h"
#include "JwInit.h"
#include "MicArrayBlockIO.h"
#include "MicArrayChannelSet.h"
#include "MicArrayRecordChecks.h"
#include "MicArrayRecordRules.h"
#include "MicArrayLiteSBObject.h"
#include "MicArrayTables.h"
#include "PtrArrayHelpers.h"
#include "QvdIppChannel.h"
#include "QvdIppConvert.h"
#include "QvdIppFill.h"
#include "myMalloc.h"

namespace {

// In degrees. When a keyword hold ends, a move of more than this in azimuth or elevation raises
// HeldState; a move of exactly 15 does not.
constexpr float kHoldChangeDeg = 15.0f;

// Copies the bytes, so the record needs no particular alignment. The caller must know that four
// bytes are there; SetValue checks its size word first.
int ReadInt(const void* data) {
  int v = 0;
  std::memcpy(&v, data, sizeof v);
  return v;
}

float ReadFloat(const void* data) {
  float v = 0.0f;
  std::memcpy(&v, data, sizeof v);
  return v;
}

template <typename T>
void WriteOut(void* out, PINT size, const T& v) {
  std::memcpy(out, &v, sizeof v);
  if (size != nullptr) *size = static_cast<INT>(sizeof v);
}

}  // namespace

MicArrayLiteSB::MicArrayLiteSB() {
  ClearMembers();
}

// UnInit leaves the dump files alone because SetUp calls it too, so closing them is left to the
// destructor.
MicArrayLiteSB::~MicArrayLiteSB() {
  UnInit();
  // The dump files stay open for the object's life; they close with it.
  if (pDumpIn != nullptr) std::fclose(pDumpIn);
  if (pDumpSpk != nullptr) std::fclose(pDumpSpk);
  if (pDumpOut != nullptr) std::fclose(pDumpOut);
}

// The object comes from the non-zeroing pool allocation: the plain-value
// members get their starting values here (members with a constructor start
// there).
void MicArrayLiteSB::ClearMembers() {
  ProcessMicNum = DervbMicNum = AecMicNum = 0;
  InBlockLen = OutBlockLen = kBlock;
  BinNum = kBins;
  ArrayType = TrackerMethod = PairType = EchoTail = SourceWord = MicSpacingMm = 0;
  DrcOutput = VadOn = SpecDelayBlocks = 0;
  EnableAEC = EnableBF = TrackerOn = 0;
  // ProcessOneBlock runs the dereverberator at the value 2, so it is on by default, unlike the
  // canceller, beam and tracker, which wait for SetValue.
  DrvMethod = 2;
  SensoryScoreThr = 0.0f;
  BfMethod = NrMethod = 2;
  BypassMicArrayLt = BypassAll = TriggerState = NrEnableWord = 0;
  DumpOn = 0;
  InitStringBuf(DumpDir, sizeof DumpDir);
  AddString(DumpDir, "./data/", 128);
  pDumpIn = pDumpSpk = pDumpOut = nullptr;
  // Until the tracker is switched on, these starting values are what the beam is steered with:
  // azimuth 0, elevation 50.
  CurAz = 0.0f;
  CurEl = 50.0f;
  CurGain = 0.0f;
  CurState = 0;
  CurFlag = 0.0f;
  SteerAz = 0.0f;
  SteerEl = 50.0f;
  HeldGain = 0.0f;
  HeldState = 0;
  HeldFlag = 0.0f;
  TriggerHold = 0;
  TriggerHoldBlocks = kTriggerHoldStart;
  KwsDetected = 0;
  KwsScore = 0.0f;
  KwsRev0 = KwsRev1 = 0;
  Trigger = 0;
  // Starts with the gap already elapsed, so the first keyword can be accepted in the first block.
  BlocksSinceTrigger = kTriggerGapBlocks;
  VadActive = 0;
  AecState = 0;
  NumPairs = 0;
  for (int& p : Pairs) p = 0;
  for (int i = 0; i < kMaxMics; ++i) {
    pTmp[i] = nullptr;
    pDelayedSpec[i] = nullptr;
  }
  Regions.Clear();
  ScratchSize = 0;
  MonoTable[0] = nullptr;
  for (float& z : ZeroEchoPwr) z = 0.0f;
  pResEchoPwr = ZeroEchoPwr;
}

// Releases everything SetUp takes, and may run on a half-built or already empty object. The
// modules go before pScratch because several of them were given its address. Switches and settings
// such as EnableAEC survive, so they carry over to a further set-up.
void MicArrayLiteSB::UnInit() {
  pAec.reset();
  pPrePost.reset();
  pDervb.reset();
  pTracker.reset();
  pSteer.reset();
  pSf.reset();
  pNr.reset();
  pDrc.reset();
  pHpf.reset();
  // Goes over all eight slots rather than ProcessMicNum, so the result does not depend on the
  // counts in force.
  for (int i = 0; i < kMaxMics; ++i) {
    pAnaWin512[i].reset();
    pAnaWin256[i].reset();
    pTmp[i] = nullptr;
    pDelayedSpec[i] = nullptr;
  }
  pSynWin.reset();
  pVad.reset();
  Regions.Release();
  pScratch.reset();
  ScratchSize = 0;
  FreeBlockBuffers();
  pMonoOut.reset();
  MonoTable[0] = nullptr;
  pSpec512.Free();
  pSpecTrk.Free();
  pSpecDelayState.Free();
  Align.Free();
  // The pointer may still refer to a buffer obtained from the canceller released above.
  pResEchoPwr = ZeroEchoPwr;
}

// Returns 1 only with everything built. The argument checks come before UnInit, so a refusal there
// leaves the existing buffers and modules in place; a failure after it ends with the object
// emptied.
int MicArrayLiteSB::SetUp(const MicArraySetupArgs& args) {
  PINT cfg = args.Configuration;
  BlocksSinceTrigger = kTriggerGapBlocks;
  JwInit();
  if (args.ProcessMicNum == nullptr || args.SampleRateIn == nullptr || args.SampleRateOut == nullptr ||
      args.SampleRateWork == nullptr || args.OutBlockSize == nullptr || args.InBlockSize == nullptr || cfg == nullptr ||
      args.DervbCPara == nullptr) {
    return 0;
  }
  if (*args.SampleRateIn != 16000 || *args.SampleRateOut != 16000 || *args.SampleRateWork != 16000) return 0;
  if (args.MicNum != 2 && args.MicNum != 4 && args.MicNum != 6 && args.MicNum != 8) return 0;
  if (args.SpkNum > kMaxSpk || args.ProcessSpkNum > args.SpkNum || args.ProcessMicNum[0] > args.MicNum) return 0;
  if (cfg[kCfgTrackerMethod] != 0 && cfg[kCfgTrackerMethod] != 2 && cfg[kCfgTrackerMethod] != 4) return 0;
  if (cfg[kCfgMicDelayMs] < 0 || cfg[kCfgRefDelayMs] < 0) return 0;
  // Values that size buffers or index channel tables: the echo canceller and
  // filters take at most six microphones, the dereverberator works on the
  // microphone spectra, and the spectral delay sizes its state.
  if (args.ProcessMicNum[0] > static_cast<UINT>(kMaxProcessMics)) return 0;
  if (args.ProcessMicNum[1] > args.MicNum) return 0;
  if (cfg[kCfgSpecDelayBlocks] < 0 || cfg[kCfgSpecDelayBlocks] > kMaxSpecDelayBlocks) return 0;

  *args.OutBlockSize = kBlock;
  *args.InBlockSize = kBlock;
  // Makes a repeated set-up start from an empty object. The block sizes have been reported by now,
  // so they are written even if an allocation below fails.
  UnInit();
  MicNum = static_cast<int>(args.MicNum);
  SpkNum = static_cast<int>(args.SpkNum);
  ProcessMicNum = static_cast<int>(args.ProcessMicNum[0]);
  DervbMicNum = static_cast<int>(args.ProcessMicNum[1]);
  AecMicNum = ProcessMicNum < 6 ? ProcessMicNum : 6;
  const int processSpk = static_cast<int>(args.ProcessSpkNum);
  ArrayType = cfg[kCfgArrayType];
  TrackerMethod = cfg[kCfgTrackerMethod];
  PairType = cfg[kCfgPairType];
  EchoTail = cfg[kCfgEchoTail];
  SourceWord = cfg[kCfgSourceNum];
  MicSpacingMm = cfg[kCfgMicSpacingMm];
  // Must come before Align.Allocate, which sizes the delay lines from these values. For example, 5
  // ms gives 80 samples, and 200 ms is cut to 112 ms, or 1792 samples.
  Align.SetDelays(cfg[kCfgMicDelayMs], cfg[kCfgRefDelayMs]);
  DrcOutput = cfg[kCfgDrcOn];
  VadOn = cfg[kCfgVadOn];
  SpecDelayBlocks = cfg[kCfgSpecDelayBlocks];
  // A dump directory set before this call is replaced by the default; DumpOn keeps its value.
  InitStringBuf(DumpDir, sizeof DumpDir);
  AddString(DumpDir, "./data/", 128);

  // Memory.
  ScratchSize = ProcessMicNum == 6 ? kScratchBytes6 : kScratchBytes;
  // Has to exist before InitModules, which hands its address and size to the modules.
  pScratch = qvd::AllocAligned<unsigned char>(static_cast<size_t>(ScratchSize), MicArrayTag('P', 'C', 'A', '2'));
  if (pScratch == nullptr) {
    UnInit();
    return 0;
  }
  // With four microphones, all processed, the temporary channels start at bytes 0, 1024, 2048 and
  // 3072 and the delayed spectra at 4096, 6176, 8256 and 10336. The modules write over the same
  // bytes, so nothing here lasts from one block to the next.
  micarray::LayOutScratch(pScratch.get(), MicNum, ProcessMicNum, pTmp, pDelayedSpec);
  pSpec512.Allocate(MicNum, kBins, MicArrayTag('P', 'C', 'A', '4'));
  pSpecTrk.Allocate(MicNum, kTrkBins, MicArrayTag('P', 'C', 'A', '6'));
  const bool blockBuffers = AllocateBlockBuffers();
  pMonoOut = qvd::AllocAligned<float>(kBlock, MicArrayTag('M', 'A', 'R', '3'));
  MonoTable[0] = pMonoOut.get();
  if (pSpec512 == nullptr || pSpecTrk == nullptr || !blockBuffers || pMonoOut == nullptr) {
    UnInit();
    return 0;
  }
  // Each channel keeps 257 bins per block of delay, so a delay of 3 blocks takes 771 complex
  // values. With no delay there is no state, and ProcessOneBlock skips the step on the same test.
  if (SpecDelayBlocks >= 1) {
    pSpecDelayState.Allocate(MicNum, kBins * SpecDelayBlocks, MicArrayTag('P', 'C', 'A', '9'));
    if (pSpecDelayState == nullptr) {
      UnInit();
      return 0;
    }
  }
  if (!Align.Allocate(MicNum, SpkNum, MicArrayTag('P', 'C', 'A', '0'), MicArrayTag('P', 'C', 'A', '1'))) {
    UnInit();
    return 0;
  }
  // The code is passed on unchanged: it may be 0 or STATUS_NO_MEMORY, and anything but 1 releases
  // what was built so far.
  const int r = InitModules(cfg, args.DervbCPara, processSpk);
  if (r != 1) UnInit();
  return r;
}

// Builds the modules in dependency order and returns at the first failure, leaving the release to
// SetUp. It relies on the counts, configuration words and scratch block that SetUp has stored.
int MicArrayLiteSB::InitModules(PINT cfg, PVOID dervbProp, int processSpk) {
  if (cfg[kCfgAecType] != kMicArrayAecType) return 0;
  pAec.reset(CreateLtGeneralAEC_v2(LtOnePathAEC_v7_Type, static_cast<unsigned>(EchoTail), kFftLen, kBlock,
                               static_cast<unsigned>(AecMicNum), static_cast<unsigned>(SpkNum),
                               static_cast<unsigned>(processSpk), 16000, pScratch.get(), ScratchSize));
  if (pAec == nullptr) return 0;
  pPrePost.reset(CreateGeneralPrePostProcess(kBlock, static_cast<unsigned>(ProcessMicNum), static_cast<unsigned>(SpkNum),
                                         16000, pScratch.get(), ScratchSize));
  if (pPrePost == nullptr) return 0;
  pDervb.reset(CreateDERVBCLt(pScratch.get(), ScratchSize));
  // This Lock reports success with 0, whereas the tracker, steering, spatial filter, noise
  // reduction and level control report failure with 0.
  if (pDervb == nullptr || pDervb->Lock(16000, DervbMicNum, dervbProp) != 0) return 0;
  if (SourceTrackerCreate(cfg[kCfgTrackerMethod], cfg[kCfgArrayType], MicSpacingMm, 0) != 1) return 0;
  // Fills Pairs and NumPairs, which the spatial filter's Lock receives below, so it must run
  // first.
  SetBfPairType(cfg[kCfgPairType]);
  pSf.reset(CreateRTSpatialFilter(ArrayType, 0));
  if (pSf == nullptr) return 0;
  if (pSf->Lock(16000, kBlock, kFftLen, ProcessMicNum, 1, Pairs, NumPairs, pScratch.get(), ScratchSize) == 0) return 0;
  // ProcessOneBlock calls the filter once per block of 256 samples, so any other block length is
  // refused.
  if (pSf->GetIOBlockLength() != kBlock) return 0;
  pNr.reset(CreateBssNrLt());
  if (pNr == nullptr || pNr->Lock(16000, 2, pScratch.get(), ScratchSize) == 0 || pNr->GetIOBlockLength() != kBlock) return 0;
  pDrc.reset(CreateDRCLt());
  if (pDrc == nullptr || pDrc->Lock(1, 16000) == 0) return 0;
  pDrc->SetSampleFullScale(1.0f, -1);
  pDrc->Set_TransientMethod(1);
  pHpf.reset(CreateMicIIRFilter(16000, eIIR_HighPass16k));
  // This failure code is not zero, so callers must compare the result with 1 instead of testing
  // for non-zero.
  if (pHpf == nullptr) return STATUS_NO_MEMORY;
  for (int i = 0; i < ProcessMicNum; ++i) {
    pAnaWin512[i].reset(CreateAnaWin(kFftLen, kBlock, 16000, SineWindow));
    pAnaWin256[i].reset(CreateAnaWin(kBlock, kBlock, 16000, SineWindow));
    if (pAnaWin512[i] == nullptr || pAnaWin256[i] == nullptr) return 0;
  }
  pSynWin.reset(CreateSynWin(kFftLen, kBlock, 16000, SineWindow));
  if (pSynWin == nullptr) return 0;
  // The region memory takes its size from the spatial filter, which must therefore exist. From
  // here on a non-null pVad is the sign that both the voice decision and the regions are
  // available.
  if (VadOn != 0) {
    pVad.reset(CreateVAD());
    if (pVad == nullptr) return 0;
    if (Regions.Allocate(pSf->QueryParameterSize()) != 1) return 0;
  }
  return 1;
}

// Makes the tracker and the steering vectors from the same array type and spacing, so that a
// tracked direction and the vector made for it refer to one geometry. On failure it may leave one
// of them built. The last argument is ignored.
int MicArrayLiteSB::SourceTrackerCreate(int method, int arrayType, int spacingMm, int) {
  pTracker.reset();
  pSteer.reset();
  pTracker.reset(CreateRTSourceTracker(method, arrayType, spacingMm));
  if (pTracker == nullptr) return 0;
  if (pTracker->Lock(16000, ProcessMicNum, pScratch.get(), ScratchSize, 1, 5.0f) == 0) return 0;
  pSteer.reset(CreateSteerVector(arrayType, spacingMm));
  if (pSteer == nullptr) return 0;
  if (pSteer->Lock(16000, ProcessMicNum, kFftLen, pScratch.get(), ScratchSize) == 0) return 0;
  return 1;
}

// Pairs are stored as two channel numbers each: three pairs fill Pairs[0] to Pairs[5], and the
// array has room for six. When the table has no entry for this array, microphone count and type,
// the previous pairs stay, although PairType already holds the new word.
void MicArrayLiteSB::SetBfPairType(int type) {
  PairType = type;
  const MicArrayPairList* hit = FindMicArrayPairs(ArrayType, ProcessMicNum, type);
  if (hit == nullptr) return;
  NumPairs = hit->num;
  for (int k = 0; k < 2 * hit->num; ++k) Pairs[k] = hit->pairs[k];
}

// Works on a local copy, so the record may be unaligned. It copies a full DRCLtPar; SetValue has
// compared the size beforehand.
void MicArrayLiteSB::SetDRCLtPar(void* record) {
  if (pDrc == nullptr || record == nullptr) return;
  DRCLtPar par;
  std::memcpy(&par, record, sizeof par);
  ApplyDRCLtPar(pDrc.get(), par);
}

// Steps the region memory with this block's azimuth and voice decision, so both must have been
// computed already. Call it only when pVad exists, since the regions are allocated only then.
void MicArrayLiteSB::SRDetection(void* azimuth) {
  float a = 0.0f;
  std::memcpy(&a, azimuth, sizeof a);
  Regions.Step(a, VadActive, pSf.get());
}

// While the tracker is off, the Cur... members are not reset: they keep the last tracked values,
// and the beam keeps using them.
void MicArrayLiteSB::SourceTracker(Ipp32fc** spectra) {
  if (TrackerOn == 0 || pTracker == nullptr) return;
  pTracker->LocalizeOneBlock(spectra);
  pTracker->GetValue(1, &CurAz);
  pTracker->GetValue(2, &CurEl);
  pTracker->GetValue(3, &CurGain);
  pTracker->GetValue(4, &CurState);
  pTracker->GetValue(5, &CurFlag);
}

// Trigger lasts from the end of one block to the end of the next, long enough for a read-out in
// between and for the hold in the next block. The argument is unused.
void MicArrayLiteSB::ProcessKWS(float*) {
  Trigger = 0;
  const int b = BlocksSinceTrigger;
  // Saturates instead of overflowing on a run of more than a year.
  if (b < INT_MAX) BlocksSinceTrigger = b + 1;
  // The test uses the count before the increment. After a trigger in block N, block N+1 sees 0 and
  // block N+201 sees 200, the first that can trigger again. The keyword words are not cleared
  // here, so they count until SetKWSInfo replaces them. A score equal to the threshold is not
  // enough.
  if (KwsDetected != 0 && b >= kTriggerGapBlocks && KwsScore > SensoryScoreThr) {
    BlocksSinceTrigger = 0;
    Trigger = 1;
  }
}

// The order of the steps matters: results move through pTmp, pSpec512 and the scratch block in
// place, and each step overwrites what the one before it left.
int MicArrayLiteSB::ProcessOneBlock(float** mic, float** out, float** ref) {
  TakeBlock(mic, ref);
  // Taken before alignment and filtering, which change mic in place.
  if (DumpOn != 0) {
    OpenDump(&pDumpIn, "Dump_In_0.pcm");
    OpenDump(&pDumpSpk, "Dump_Spk_0.pcm");
    WriteDump(pDumpIn, mic, MicNum);
    WriteDump(pDumpSpk, ppSpkBuf, SpkNum);
  }

  // Time alignment of microphones and references (each through its own
  // temporary channel), then the channel order.
  Align.Apply(mic, MicNum, ProcessMicNum, ppSpkBuf, SpkNum, pTmp, pTmp);

  pPrePost->PreProcess(ppSpkBuf, mic);
  // Points at the channels that go on to analysis: the microphones themselves, or the canceller's
  // output when it is on.
  float** chans = mic;
  if (EnableAEC != 0) {
    pAec->Process_32f(ppSpkBuf, mic);
    chans = pAec->GetOutputBuffer(nullptr, nullptr);
    float* res = pAec->GetResEchoPwr(0, 0);
    pResEchoPwr = res != nullptr ? res : ZeroEchoPwr;
    AecState = pAec->GetStateOfAEC();
    pPrePost->PostProcess(chans, nullptr);
  } else {
    pPrePost->PostProcess(mic, nullptr);
    // The noise reduction reads a residual-echo spectrum on every block:
    // without the canceller it is silence.
    pResEchoPwr = ZeroEchoPwr;
    AecState = 0;
  }
  for (int i = 0; i < ProcessMicNum; ++i) {
    pAnaWin512[i]->Analysis(chans[i], pSpec512[i]);
    pAnaWin256[i]->Analysis(chans[i], pSpecTrk[i]);
  }
  // The echo canceller's output lives in the scratch block, which the tracker
  // and the dereverberator overwrite: the voice decision reads it first.
  if (pVad != nullptr) VadActive = pVad->Activity(chans[0], kBlock);
  // Sets the direction that the region memory and the steering below use in this same block.
  SourceTracker(pSpecTrk);
  // Until the beam replaces them, the outputs carry the delayed, reordered,
  // DC-removed and emphasised input.
  for (int c = 0; c < MicNum; ++c) {
    // Callers may pass the same channels as input and output; those need no copy.
    if (out[c] != mic[c]) ARM_qvdCopy_32f(mic[c], out[c], kBlock);
  }
  if (DrvMethod == 2) pDervb->ProcessOneBlock(pSpec512, pSpec512);
  if (pVad != nullptr) SRDetection(&CurAz);
  // Applied after the tracker has seen the block undelayed, so the direction runs ahead of the
  // audio it steers. A delay of 3 blocks gives the tracker a lead of 48 ms.
  if (SpecDelayBlocks >= 1)
    micarray::DelaySpectra(pSpec512, ProcessMicNum, pSpecDelayState, pDelayedSpec, kBins * SpecDelayBlocks);

  // The beam follows the tracker, except for the 202 blocks after an accepted
  // keyword, when it holds the direction of the trigger block.
  if (Trigger != 0) {
    // A trigger set at the end of block N arrives here in block N+1. The count reaches 201 in
    // block N+202, and block N+203 releases the beam, which makes 202 held blocks. A trigger
    // arriving during the hold restarts the count and keeps the direction already held.
    TriggerHoldBlocks = 0;
    TriggerHold = 1;
  } else if (TriggerHold == 1) {
    if (TriggerHoldBlocks > kTriggerHoldStart) {
      TriggerHold = 0;
      // Takes the shorter way round the circle: 350 against 5 gives 345, then 15, which is no
      // change; 350 against 10 gives 20, which is one.
      float d = std::fabs(CurAz - SteerAz);
      if (d > 180.0f) d = 360.0f - d;
      if (d > kHoldChangeDeg || std::fabs(CurEl - SteerEl) > kHoldChangeDeg) HeldState = 1;
      SteerAz = CurAz;
      SteerEl = CurEl;
      HeldGain = CurGain;
      HeldFlag = CurFlag;
    } else {
      TriggerHoldBlocks += 1;
    }
  } else {
    // Outside a hold, all five values follow the tracker. During a hold none of them is updated,
    // so the filter and noise reduction keep getting the held ones.
    SteerAz = CurAz;
    SteerEl = CurEl;
    HeldGain = CurGain;
    HeldState = CurState;
    HeldFlag = CurFlag;
  }

  // With the beam off, the first channel's spectrum goes to synthesis unchanged.
  Ipp32fc* spectrum = pSpec512[0];
  if (EnableBF != 0) {
    int count = 0, length = 0;
    Ipp32fc* v = pSteer->SteerVectorGen(1, SteerAz, SteerEl, &count, &length);
    pSf->SetValue(kSfSteerVectors, &v);
    pSf->SetValue(kSfSteerReset, &HeldState);
    pSf->SetValue(kSfNoiseHint, &HeldFlag);
    pSf->ProcessOneBlock(pSpec512, pSpec512);
    pNr->SetValue(kBssNrGlobalFactor, &HeldGain);
    pNr->SetValue(kBssNrEchoSpectrum, pResEchoPwr);
    pNr->SetValue(kBssNrEchoState, &AecState);
    // The noise reduction was locked for two channels and gets the first two spectra, which exist
    // because at least two microphones are required. Only the first result goes on.
    Ipp32fc* pair[2] = {pSpec512[0], pSpec512[1]};
    pNr->ProcessOneBlock(pair, pair);
    spectrum = pair[0];
  }
  // The first temporary channel can be reused here because the delayed spectra and the alignment
  // have been copied out of the scratch block.
  pSynWin->Synthesis(spectrum, pTmp[0]);
  pHpf->Filter(pTmp[0], kBlock, pTmp[0]);
  // Runs whatever DrcOutput says, because pMonoOut is also what GetValue hands out as the sensory
  // stream.
  pDrc->Process(pTmp[0], pMonoOut.get(), kBlock);

  // Comes after the hold logic, so a keyword accepted here cannot affect the beam of the block
  // just finished.
  ProcessKWS(nullptr);

  float* result = DrcOutput != 0 ? pMonoOut.get() : pTmp[0];
  for (int c = 0; c < MicNum; ++c) {
    // Skips the channel that already holds the result, which is the first one when DrcOutput is 0.
    if (pTmp[c] != result) ARM_qvdCopy_32f(result, pTmp[c], kBlock);
  }
  for (int c = 0; c < MicNum; ++c) ARM_qvdCopy_32f(pTmp[c], out[c], kBlock);
  // WriteDump interleaves in the scratch block and so overwrites pTmp; it must follow the copy to
  // the outputs.
  if (DumpOn != 0) {
    OpenDump(&pDumpOut, "Dump_Out_0.pcm");
    WriteDump(pDumpOut, out, MicNum);
  }
  return MicNum;
}

// Opens a file on first use and leaves an open one alone, so a later change of DumpDir does not
// move it. If opening fails, the pointer stays null and the next block tries again.
void MicArrayLiteSB::OpenDump(FILE** file, const char* name) {
  if (*file != nullptr) return;
  char path[32];
  InitStringBuf(path, sizeof path);
  AddString(path, DumpDir, 128);
  AddString(path, name, 128);
  *file = std::fopen(path, "ab");
}

// A file that could not be opened, or a count of zero such as no references, writes nothing. Eight
// channels need 8192 bytes of the scratch block, well within its smaller size. The flush puts each
// block out at once.
void MicArrayLiteSB::WriteDump(FILE* file, float** ch, int n) {
  if (file == nullptr || n < 1) return;
  // Interleaved frames in the scratch block, which is free at both points.
  float* frames = reinterpret_cast<float*>(pScratch.get());
  ARM_qvdInterleave_32f(ch, n, kBlock, frames);
  std::fwrite(frames, sizeof(float), static_cast<size_t>(kBlock) * n, file);
  std::fflush(file);
}

// Word 0 is the tracker's switch. It is kept here as well because SourceTracker tests it, and it
// is stored even when no tracker exists.
void MicArrayLiteSB::SetStValue(int id, void* data) {
  if (id == 0) TrackerOn = ReadInt(data);
  if (pTracker != nullptr) pTracker->SetValue(id, data);
}

// Takes the first entry of each field; ProcessKWS weighs them at the end of the next block. The
// caller has made sure that the whole record is there.
void MicArrayLiteSB::SetKWSInfo(void* record) {
  KWSInfo info;
  std::memcpy(&info, record, sizeof info);
  KwsDetected = info.Detected[0];
  KwsScore = info.Score[0];
  KwsRev0 = info.Rev0[0];
  KwsRev1 = info.Rev1[0];
}

void MicArrayLiteSB::SetDumpPath(const char* text, int bytes) {
  // At most 31 bytes of the record are read, up to its first zero.
  char local[32];
  // Leaves room for the terminator: a record of 40 bytes is cut to 31 characters and local[31]
  // becomes zero. The count must not be negative. A directory that the check refuses leaves
  // DumpDir as it was.
  const int n = bytes < 31 ? bytes : 31;
  std::memcpy(local, text, static_cast<size_t>(n));
  local[n] = '\0';
  if (!micarray::PlainDumpDirectory(local, static_cast<int>(std::strlen(local)))) return;
  InitStringBuf(DumpDir, sizeof DumpDir);
  AddString(DumpDir, local, 128);
}

// Handles the object's own records in the switch, then passes the module ranges on. A record that
// is too short, or of the wrong size where an exact one is required, is dropped without a report
// and the earlier setting stays.
void MicArrayLiteSB::SetValue(INT id, PVOID data, PINT size) {
  if (data == nullptr || size == nullptr) return;
  // A float word outside its range refuses the whole record.
  if (MicArrayRecordFloatRefused(id, data, *size, nullptr, nullptr)) return;
  // The records come from the preset file: each is read only as far as its
  // size word reaches.
  const int sz = *size;
  const bool word = sz >= 4;
  switch (id) {
    case kMaEnableAEC:
      if (word) EnableAEC = ReadInt(data);
      return;
    case kMaEnableBF:
      if (word) EnableBF = ReadInt(data);
      return;
    case kMaBfChannelOrder: {
      // Eight positions, the first MicNum a permutation of the block's
      // channels.
      if (sz < static_cast<int>(sizeof(int) * kMaxMics)) return;
      int order[kMaxMics];
      std::memcpy(order, data, sizeof order);
      // A refused order changes nothing. With four microphones, 1, 0, 3, 2, 4, 5, 6, 7 is accepted
      // and moves input 0 to position 1.
      if (!micarray::ChannelOrderIsPermutation(order, MicNum)) return;
      Align.SetOrder(order);
      return;
    }
    case kMaDrvMethod:
      if (word) DrvMethod = ReadInt(data);
      return;
    case kMaBfMethod:
      if (word) BfMethod = ReadInt(data);
      return;
    case kMaBfPairType:
      if (word) SetBfPairType(ReadInt(data));
      return;
    case kMaNrMethod:
      if (word) NrMethod = ReadInt(data);
      return;
    case kMaSensoryScoreThr:
      if (word) SensoryScoreThr = ReadFloat(data);
      return;
    case kMaBypassMicArrayLt:
      if (word) BypassMicArrayLt = ReadInt(data);
      return;
    case kMaBypassAll:
      if (word) BypassAll = ReadInt(data);
      return;
    case kMaNonUniformMicDist: {
      if (sz < 0) return;
      // A size of 40 bytes gives a count of 10, of which nine are copied; 12 bytes give a count of
      // 3 and leave the other entries zero.
      const int count = sz / 4;
      // Both modules refuse more than eight distances as a whole; the local
      // copy holds what they can take and the count goes on unchanged.
      int dist[kMaxMics + 1] = {};
      const int n = count < kMaxMics + 1 ? count : kMaxMics + 1;
      std::memcpy(dist, data, sizeof(int) * static_cast<size_t>(n));
      if (pTracker != nullptr) pTracker->SetNonUniformMicDist(dist, count);
      if (pSteer != nullptr) pSteer->SetNonUniformMicDist(dist, count);
      return;
    }
    case kMaDumpID:
      if (word) DumpOn = ReadInt(data);
      return;
    case kMaDumpPath:
      if (sz < 0) return;
      SetDumpPath(static_cast<const char*>(data), sz);
      return;
    case kMaKWSInfo:
      // The record has no fixed size; it is read only when it holds all of
      // the 48 bytes read here.
      if (sz >= static_cast<int>(sizeof(KWSInfo))) SetKWSInfo(data);
      return;
    case kMaTriggerState:
      if (word) TriggerState = ReadInt(data);
      return;
    case kMaAecPar:
      // The canceller receives the record itself as a LiteAecPar, so the size must match exactly.
      if (sz == static_cast<int>(sizeof(LiteAecPar)) && pAec != nullptr) {
        pAec->SetAecPar(static_cast<LiteAecPar*>(data));
      }
      return;
    case kMaDrvCProperty:
      if (sz == static_cast<int>(sizeof(DERVBCLt_PROP_Ind)) && pDervb != nullptr) pDervb->SetProperty(data);
      return;
    case kMaDRCLtPar:
      if (sz == static_cast<int>(sizeof(DRCLtPar))) SetDRCLtPar(data);
      return;
    default:
      break;
  }
  // The keyword beams' ranges have no module in the single object.
  const micarray::RangedRecord r = micarray::FindModuleRecord(id, sz);
  // The tracker takes the position within its range as its own number, while the filter and noise
  // reduction positions are first translated to local ids.
  if (r.module == micarray::ModuleRecord::kTracker) {
    SetStValue(r.k, data);
  } else if (r.module == micarray::ModuleRecord::kSf) {
    if (pSf != nullptr) pSf->SetValue(MicArraySfLocalId(r.k), data);
  } else if (r.module == micarray::ModuleRecord::kNr) {
    if (r.k == 0) NrEnableWord = ReadInt(data);
    if (pNr != nullptr) pNr->SetValue(MicArrayNrLocalId(r.k), data);
  }
}

// The size is an output only and may be null. An id without a case leaves both the buffer and the
// size untouched.
void MicArrayLiteSB::GetValue(INT id, PVOID out, PINT size) {
  if (out == nullptr) return;
  switch (id) {
    case kMaFullScale:
      WriteOut(out, size, 1.0f);
      return;
    case kMaMicAzimuth:
      WriteOut(out, size, CurAz);
      return;
    case kMaSensoryState:
      WriteOut(out, size, static_cast<INT>(Trigger));
      return;
    case kMaSensoryStream: {
      // Hands out the address of the channel table, not samples, while the size reports the 1024
      // bytes of the one channel. The next block overwrites those samples, and UnInit frees them.
      float** table = MonoTable;
      std::memcpy(out, &table, sizeof table);
      if (size != nullptr) *size = static_cast<INT>(sizeof(float) * kBlock);
      return;
    }
    case kMaProcessInfo: {
      // Only the talker fields and the first source's entry are written.
      unsigned char* o = static_cast<unsigned char*>(out);
      // There is one beam, so the keyword index is 0 and the talker's direction and the first
      // source's are the same tracked values. These follow the tracker even while the beam is
      // held.
      const INT index = 0;
      std::memcpy(o + offsetof(ProcessedInfo, AzimuthKW), &CurAz, sizeof CurAz);
      std::memcpy(o + offsetof(ProcessedInfo, ElevationKW), &CurEl, sizeof CurEl);
      std::memcpy(o + offsetof(ProcessedInfo, KWSIndex), &index, sizeof index);
      std::memcpy(o + offsetof(ProcessedInfo, pMicProcessInfo), &CurAz, sizeof CurAz);
      std::memcpy(o + offsetof(ProcessedInfo, pMicProcessInfo) + sizeof(float), &CurEl, sizeof CurEl);
      if (size != nullptr) *size = static_cast<INT>(sizeof(ProcessedInfo));
      return;
    }
    default:
      return;
  }
}

MicArrayLtAPI* CreateMicArrayLiteSB(UINT mic, UINT spk, PUINT pmic, UINT pspk, PULONG rateIn, PULONG rateOut,
                                    PULONG rateWork, PULONG pOutBlockSize, PULONG pInBlockSize, PINT cfg,
                                    PVOID dervb) {
  // Accepts only 1, since a failed set-up can also return the non-zero STATUS_NO_MEMORY.
  return qvd::KeepIfSetUp(new (NonPagedPool, MicArrayTag('M', 'A', 'R', '2')) MicArrayLiteSB(), [&](MicArrayLiteSB& p) {
    return p.Init(mic, spk, pmic, pspk, rateIn, rateOut, rateWork, pOutBlockSize, pInBlockSize, cfg, dervb) == 1;
  });
}
