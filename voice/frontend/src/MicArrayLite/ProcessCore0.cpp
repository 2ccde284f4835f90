/*
 * Runs the first stage of the microphone array on one block of 256 samples: it aligns and picks
 * channels, cancels the loudspeaker echo, turns the microphones into spectra, tracks the sources
 * and reduces reverberation. ProcessOneBlockCore0 drives these steps and leaves the results in
 * members; GetValue then gathers them into the record that ProcessCore1::SetValue reads, so it has
 * to be called after the block and used before the next one. The processing modules share one
 * scratch buffer, which is allocated before them and released after them.
 */
#include "ProcessCore0.h"

#include <cstring>
#include <new>

#include "DelayFunc.h"
#include "JwInit.h"
#include "MicArrayChannelSet.h"
#include "MicArrayLtAPI.h"
#include "QvdIpp.h"

namespace {
constexpr int kBlock = 256;   // samples per block
constexpr int kBins = 257;    // bins of the 512-point spectra
constexpr int kTrkBins = 129; // bins of the 256-point spectra the tracker takes
constexpr int kFftLen = 512;
constexpr int kSpecDelayLen = 3 * kBins;    // three blocks of spectra
constexpr float kFarEndEnergy = 1e-05f;
// At 16 kHz a block lasts 16 ms, so 126 quiet blocks are about 2 s before the far end counts as
// silent.
constexpr int kFarEndQuietBlocks = 126;
}  // namespace

ProcessCore0::~ProcessCore0() {
  UnInit();
  // The dump files stay open as long as the stage; they are closed with it.
  if (DumpIn != nullptr) std::fclose(DumpIn);
  if (DumpSpk != nullptr) std::fclose(DumpSpk);
}

// Init calls this before it builds anything and after a failed step, so it has to cope with an
// empty or half-built object. The modules go before pScratch because they were handed that buffer.
void ProcessCore0::UnInit() {
  pAec.reset();
  pPrePost.reset();
  pDervb.reset();
  pTracker.reset();
  for (int i = 0; i < 8; ++i) {
    AnaWin512[i].reset();
    AnaWin256[i].reset();
  }
  pScratch.reset();
  for (int i = 0; i < 8; ++i) {
    pTmp[i] = nullptr;
    pDelayedSpec[i] = nullptr;
  }
  pSpec512.Free();
  pSpec256.Free();
  pSpecDelayState.Free();
  Align.Free();
  pSixKeep.reset();
}

// Returns 1 on success and 0 on failure. A call rejected by the argument checks has cleared the
// far-end state but keeps the existing modules; a failure after UnInit leaves the stage empty.
int ProcessCore0::Init(const MicArraySetupArgs& args) {
  JwInit();
  FarEndActive = 0;
  QuietBlocks = 0;
  // The counts size every channel set and index every channel table: the
  // processing object accepts at most 8 microphones and 8 references.
  if (args.MicNum < 1 || args.MicNum > 8 || args.SpkNum > 8) return 0;
  if (args.ProcessSpkNum > args.SpkNum || args.ProcessMicNum[0] > args.MicNum) return 0;
  // The dereverberator works in place on the microphone spectra.
  if (args.ProcessMicNum[1] > args.MicNum) return 0;
  if (args.Configuration[kCfgMicDelayMs] < 0 || args.Configuration[kCfgRefDelayMs] < 0) return 0;
  if (args.Configuration[kCfgSourceNum] < 0 || args.Configuration[kCfgSourceNum] > kMaxSources) return 0;
  // Scales the 256-sample block to the outer rate: 48000 gives 768 samples, 16000 gives 256.
  InBlockLen = static_cast<int>(*args.SampleRateIn * 256u / 16000u);
  OutBlockLen = static_cast<int>(*args.SampleRateOut * 256u / 16000u);
  *args.InBlockSize = static_cast<ULONG>(InBlockLen);
  *args.OutBlockSize = static_cast<ULONG>(OutBlockLen);

  UnInit();
  MicNum = static_cast<int>(args.MicNum);
  SpkNum = static_cast<int>(args.SpkNum);
  ProcessMicNum = static_cast<int>(args.ProcessMicNum[0]);
  DervbMicNum = static_cast<int>(args.ProcessMicNum[1]);
  ProcessSpkNum = static_cast<int>(args.ProcessSpkNum);
  AecMicNum = ProcessMicNum < 4 ? ProcessMicNum : 4;
  MicSpacingMm = args.Configuration[kCfgMicSpacingMm];
  Align.SetDelays(args.Configuration[kCfgMicDelayMs], args.Configuration[kCfgRefDelayMs]);
  SourceNum = args.Configuration[kCfgSourceNum];
  DumpStateInit(&Dump);

  pScratch = qvd::AllocAligned<unsigned char>(kScratchSize, MicArrayTag('P', 'C', 'A', '2'));
  if (pScratch == nullptr) return UnInit(), 0;
  micarray::LayOutScratch(pScratch.get(), MicNum, ProcessMicNum, pTmp, pDelayedSpec);
  if (!pSpec512.Allocate(MicNum, kBins, MicArrayTag('P', 'C', 'A', '4')) ||
      !pSpec256.Allocate(MicNum, kTrkBins, MicArrayTag('P', 'C', 'A', '6')) ||
      !pSpecDelayState.Allocate(MicNum, kSpecDelayLen, MicArrayTag('P', 'C', 'A', '9')))
    return UnInit(), 0;
  if (!Align.Allocate(MicNum, SpkNum, MicArrayTag('P', 'C', 'A', '0'), MicArrayTag('P', 'C', 'A', '1')))
    return UnInit(), 0;
  if (ProcessMicNum == 6) {
    pSixKeep = qvd::AllocAligned<float>(2 * kBlock, MicArrayTag('P', 'C', 'A', '3'));
    if (pSixKeep == nullptr) return UnInit(), 0;
  }

  if (args.Configuration[kCfgAecType] != kMicArrayAecType) return UnInit(), 0;
  pAec.reset(CreateLtGeneralAEC_v2(LtOnePathAEC_v7_Type, static_cast<unsigned>(args.Configuration[kCfgEchoTail]), kFftLen, kBlock,
                               static_cast<unsigned>(AecMicNum), static_cast<unsigned>(SpkNum),
                               static_cast<unsigned>(ProcessSpkNum), 16000, pScratch.get(), kScratchSize));
  if (pAec == nullptr) return UnInit(), 0;
  pPrePost.reset(CreateGeneralPrePostProcess(kBlock, static_cast<unsigned>(ProcessMicNum), static_cast<unsigned>(SpkNum),
                                         16000, pScratch.get(), kScratchSize));
  if (pPrePost == nullptr) return UnInit(), 0;
  pDervb.reset(CreateDERVBCLt(pScratch.get(), kScratchSize));
  // Return conventions differ between the modules: this Lock reports success with 0, while the
  // tracker's Lock reports failure with 0.
  if (pDervb == nullptr || pDervb->Lock(16000, DervbMicNum, args.DervbCPara) != 0) return UnInit(), 0;
  if (SourceTrackerCreate(args.Configuration[kCfgTrackerMethod], args.Configuration[kCfgArrayType], MicSpacingMm, SourceNum) != 1) return UnInit(), 0;
  for (int i = 0; i < ProcessMicNum; ++i) {
    AnaWin512[i].reset(CreateAnaWin(kFftLen, kBlock, 16000, SineWindow));
    AnaWin256[i].reset(CreateAnaWin(kBlock, kBlock, 16000, SineWindow));
    if (AnaWin512[i] == nullptr || AnaWin256[i] == nullptr) return UnInit(), 0;
  }
  return 1;
}

// Uses ProcessMicNum and pScratch, so Init must set both before the call. When Lock fails the
// tracker object stays behind, and Init's UnInit releases it.
int ProcessCore0::SourceTrackerCreate(int method, int arrayType, int spacingMm, int sources) {
  pTracker.reset();
  // The stage hands the tracker 129-bin spectra: a method that reads more
  // bins would read past them.
  if (RTSourceTrackerSpectrumBins(method) != BinNum256) return 0;
  pTracker.reset(CreateRTSourceTracker(method, arrayType, spacingMm));
  if (pTracker == nullptr) return 0;
  // The tracker may take fewer channels than are processed: array type 2 with 4 microphones locks
  // it for 3, and type 1 or 2 with 8 locks it for 6.
  int t = ProcessMicNum;
  if (arrayType == 1 && ProcessMicNum == 8) t = 6;
  if (arrayType == 2 && ProcessMicNum == 4) t = 3;
  if (arrayType == 2 && ProcessMicNum == 8) t = 6;
  if (pTracker->Lock(16000, t, pScratch.get(), kScratchSize, sources, 5.0f) == 0) return 0;
  return 1;
}

// The far-end flag goes in before the block is localized, then the results are read into members.
// With the tracker off the members keep their last values, and GetValue still hands those on.
void ProcessCore0::SourceTracker(Ipp32fc** spectra) {
  if (!TrackerOn || pTracker == nullptr) return;
  pTracker->SetValue(4, &FarEndActive);
  pTracker->LocalizeOneBlock(spectra);
  pTracker->GetValue(1, SrcAzimuth);
  pTracker->GetValue(2, SrcElevation);
  pTracker->GetValue(3, &SpatialGain);
  pTracker->GetValue(4, SrcBeamState);
  pTracker->GetValue(5, SrcInterfFlag);
  pTracker->GetValue(7, SrcBeamMeasure);
}

void ProcessCore0::ProcessOneBlockCore0(float** mic, float** ref) {
  // Cleared on each block so that GetValue does not pass on a stale pointer when the canceller is
  // off.
  pResEchoPwr = nullptr;
  AecState = 0;

  // The interleaving scratch of the dumps is the temporary channels' room,
  // not yet in use at this point.
  DumpOpen(Dump, &DumpIn, "Dump_In_1.pcm");
  DumpOpen(Dump, &DumpSpk, "Dump_Spk_1.pcm");
  DumpAppend(Dump, &DumpIn, "Dump_In_1.pcm", mic, MicNum, reinterpret_cast<float*>(pScratch.get()));
  DumpAppend(Dump, &DumpSpk, "Dump_Spk_1.pcm", ref, SpkNum, reinterpret_cast<float*>(pScratch.get()));

  // There may be more references than microphones: all of them are
  // delayed through the first temporary channel.
  float* refTmp[8];
  for (float*& t : refTmp) t = pTmp[0];
  Align.Apply(mic, MicNum, ProcessMicNum, ref, SpkNum, pTmp, refTmp);
  if (ProcessMicNum != MicNum) {
    // Keeps every second microphone: 3 channels come from 0, 2 and 4, and 4 channels from 0, 2, 4
    // and 6. The copies must run in rising order; copying 4 into 2 first would put microphone 4
    // into channel 1 as well.
    if ((MicNum == 6 || MicNum == 8) && ProcessMicNum == 3) {
      ARM_qvdCopy_32f(mic[2], mic[1], kBlock);
      ARM_qvdCopy_32f(mic[4], mic[2], kBlock);
    } else if (MicNum == 8 && ProcessMicNum == 4) {
      ARM_qvdCopy_32f(mic[2], mic[1], kBlock);
      ARM_qvdCopy_32f(mic[4], mic[2], kBlock);
      ARM_qvdCopy_32f(mic[6], mic[3], kBlock);
    }
  }

  pPrePost->PreProcess(ref, mic);
  if (EnableAec) {
    float* work[8];
    for (int i = 0; i < 8; ++i) work[i] = i < MicNum ? mic[i] : nullptr;
    // The canceller handles the first four entries of work, so this order gives it microphones 0,
    // 2, 4 and 5. Microphones 1 and 3 are saved beforehand and written back below, whatever
    // happens to their work channels.
    if (ProcessMicNum == 6) {
      ARM_qvdCopy_32f(mic[1], pSixKeep.get(), kBlock);
      ARM_qvdCopy_32f(mic[3], pSixKeep.get() + kBlock, kBlock);
      const int six[6] = {0, 2, 4, 5, 1, 3};
      for (int i = 0; i < 6; ++i) work[i] = mic[six[i]];
    }
    pAec->Process_32f(ref, work);
    float** out = pAec->GetOutputBuffer(static_cast<unsigned*>(nullptr), static_cast<unsigned*>(nullptr));
    LtGetValueOfAEC* q = pAec.get();
    pResEchoPwr = q->GetResEchoPwr(0, 0);
    AecState = q->GetStateOfAEC();
    // The echo-cancelled channels take the place of the microphones they
    // came from; channels beyond the canceller's four keep the pre-processed
    // signal (in the six-channel arrangement microphones 1 and 3).
    if (out != nullptr) {
      if (ProcessMicNum == 6) {
        const int back[4] = {0, 2, 4, 5};
        for (int i = 0; i < 4; ++i) ARM_qvdCopy_32f(out[i], mic[back[i]], kBlock);
        ARM_qvdCopy_32f(pSixKeep.get(), mic[1], kBlock);
        ARM_qvdCopy_32f(pSixKeep.get() + kBlock, mic[3], kBlock);
      } else {
        for (int i = 0; i < AecMicNum; ++i) ARM_qvdCopy_32f(out[i], mic[i], kBlock);
      }
    }
    pPrePost->PostProcess(mic, nullptr);
    // True for more than four processed microphones; otherwise FarEndActive stays at the 0 set by
    // Init. A single reference at or above the threshold marks the far end active at once and
    // restarts the quiet count.
    if (AecMicNum != ProcessMicNum) {
      float total = 0.0f;
      for (int i = 0; i < SpkNum; ++i) {
        float e = 0.0f;
        ARM_qvdSqrSum_32f(ref[i], kBlock, &e);
        total += e;
        if (e >= kFarEndEnergy) {
          QuietBlocks = 0;
          FarEndActive = 1;
        }
      }
      if (FarEndActive == 1) {
        // Uses the sum of all references, so some blocks change nothing: two references at 6e-06
        // each stay below the threshold singly but add up to 1.2e-05, and the quiet count neither
        // restarts nor advances.
        if (total < kFarEndEnergy) QuietBlocks += 1;
        if (QuietBlocks >= kFarEndQuietBlocks) FarEndActive = 0;
      }
    }
  } else {
    pPrePost->PostProcess(mic, nullptr);
    AecState = 0;
  }

  for (int i = 0; i < ProcessMicNum; ++i) {
    AnaWin512[i]->Analysis(mic[i], pSpec512[i]);
    AnaWin256[i]->Analysis(mic[i], pSpec256[i]);
  }
  SourceTracker(pSpec256);
  // Overwrites pSpec512, while the tracker has already read its own 256-point spectra.
  // DelaySpectra comes last so that it takes in the dereverberated result.
  if (DrvMethod == 2) pDervb->ProcessOneBlock(pSpec512, pSpec512);
  micarray::DelaySpectra(pSpec512, ProcessMicNum, pSpecDelayState, pDelayedSpec, kSpecDelayLen);
}

// Hands out pointers into this object, not copies. ProcessCore1::SetValue looks for channel i at
// pSpectra + i * BinNum, so the channels of pSpec512 must lie back to back at that spacing: with
// 257 bins, channel 2 starts at 514.
void ProcessCore0::GetValue(void* record) {
  CoreHandover* r = static_cast<CoreHandover*>(record);
  r->pSpectra = pSpec512[0];
  r->ChannelNum = ProcessMicNum;
  r->BinNum = BinNum;
  r->pAzimuth = SrcAzimuth;
  r->AzimuthNum = SourceNum;
  r->pElevation = SrcElevation;
  r->ElevationNum = SourceNum;
  r->SpatialGain = SpatialGain;
  r->SpatialGainNum = 1;
  r->pBeamState = SrcBeamState;
  r->BeamStateNum = SourceNum;
  r->pInterfFlag = SrcInterfFlag;
  r->InterfFlagNum = SourceNum;
  r->pBeamMeasure = SrcBeamMeasure;
  r->BeamMeasureNum = SourceNum;
  r->FarEndActive = FarEndActive;
  r->FarEndActiveNum = 1;
  r->pResEchoPwr = pResEchoPwr;
  r->ResEchoPwrNum = BinNum;
  r->AecState = AecState;
}

void ProcessCore0::SetBfChannelOrder(const int* order) { Align.SetOrder(order); }

// Id 0 also switches the tracking in SourceTracker, and data must then hold a whole int. The
// switch is kept even without a tracker, whereas the forwarded value is dropped.
void ProcessCore0::SetStValue(int id, void* data) {
  if (id == 0) std::memcpy(&TrackerOn, data, sizeof(int));
  if (pTracker != nullptr) pTracker->SetValue(id, data);
}

void ProcessCore0::SetNonUniformMicDist(int* d, int n) {
  if (pTracker != nullptr) pTracker->SetNonUniformMicDist(d, n);
}

void ProcessCore0::SetDrvCProperty(void* p) {
  if (pDervb != nullptr) pDervb->SetProperty(p);
}

void ProcessCore0::SetEchoSuppressType(int t) {
  if (pAec != nullptr) static_cast<LtSetValueToAEC*>(pAec.get())->SetEchoSuppressType(t);
}

void ProcessCore0::SetAecPar(LiteAecPar* p) {
  if (pAec != nullptr) static_cast<LtSetValueToAEC*>(pAec.get())->SetAecPar(p);
}

void ProcessCore0::SetAecFestdAggresive(float* values, int count) {
  if (pAec != nullptr) pAec->SetFestdAggresive(values, count);
}

ProcessCore0* CreateProcessCore0(const MicArraySetupArgs& args) {
  return qvd::KeepIfSetUp(new (NonPagedPool, MicArrayTag('P', 'C', 'A', '0')) ProcessCore0(),
                          [&](ProcessCore0& p) { return p.Init(args) == 1; });
}
