/*
 * Runs the second stage of the microphone array: from the spectra and source directions of
 * ProcessCore0 it makes one output beam for the talker and one noise-reduced stream per tracked
 * source for keyword detection. SetValue has to take in the handover record before
 * ProcessOneBlockCore1 runs; that method forms the fixed beams, lets ProcessKWS and
 * SourceSelection choose a source, then steers, filters and resynthesizes the talker beam. The
 * modules, the temporary channels and the dump share one scratch buffer, so their uses must not
 * overlap within a block.
 */
#include "ProcessCore1.h"

#include <cstring>
#include <new>

#include "JwInit.h"
#include "MicArrayChannelSet.h"
#include "MicArrayTables.h"
#include "QvdIpp.h"

namespace {
// Init can return this nonzero status on failure, so its result must be compared with 1 and not
// merely tested for nonzero.
constexpr NTSTATUS kNoMemory = static_cast<NTSTATUS>(0xC000009Au);
}  // namespace

ProcessCore1::~ProcessCore1() {
  UnInit();
  if (DumpOut != nullptr) std::fclose(DumpOut);
}

void ProcessCore1::UnInit() {
  pSteer.reset();
  pSf.reset();
  pNr.reset();
  for (int s = 0; s < kMaxSources; ++s) {
    pKwsSf[s].reset();
    pKwsNr[s].reset();
    pKwsSyn[s].reset();
  }
  pSyn.reset();
  pHpf.reset();
  pDrc.reset();
  pKwsDrc.reset();
  pScratch.reset();
  for (int i = 0; i < 8; ++i) pTmp[i] = nullptr;
  pSpecIn.Free();
  pSpecOut.Free();
  pSourceOut.Free();
  pBeamHist.Free();
}

int ProcessCore1::Init(const MicArraySetupArgs& args) {
  JwInit();
  // Starts at the hold-off length so that a keyword is accepted from the first block: ProcessKWS
  // raises it to 201 there, the lowest count it accepts.
  BlocksSinceSelect = 200;
  Collecting = 0;
  CollectBlocks = 0;
  CandNum = 0;
  SelSource = 0;
  SelectState = 0;
  if (*args.SampleRateIn != 16000 || *args.SampleRateOut != 16000 || *args.SampleRateWork != 16000) return 0;
  if (args.Configuration[kCfgSourceNum] < 0 || args.Configuration[kCfgSourceNum] > kMaxSources) return 0;
  // The counts size the channel sets; the processing object has checked them.
  if (args.MicNum < 2 || args.MicNum > 8 || args.ProcessMicNum[0] > args.MicNum) return 0;
  InBlockLen = static_cast<int>(*args.SampleRateIn * 256u / 16000u);
  OutBlockLen = static_cast<int>(*args.SampleRateOut * 256u / 16000u);
  *args.InBlockSize = static_cast<ULONG>(InBlockLen);
  *args.OutBlockSize = static_cast<ULONG>(OutBlockLen);
  UnInit();
  MicNum = static_cast<int>(args.MicNum);
  SpkNum = static_cast<int>(args.SpkNum);
  ProcessMicNum = static_cast<int>(args.ProcessMicNum[0]);
  ArrayType = args.Configuration[kCfgArrayType];
  PairType = args.Configuration[kCfgPairType];
  MicSpacingMm = args.Configuration[kCfgMicSpacingMm];
  DrcOn = args.Configuration[kCfgDrcOn];
  SourceNum = args.Configuration[kCfgSourceNum];
  DumpStateInit(&Dump);

  const int histSources = SourceNum > 0 ? SourceNum : 1;
  if (!pBeamHist.Allocate(histSources, kBeamHistLen, MicArrayTag('P', 'C', 'B', '3'))) return UnInit(), 0;
  pScratch = qvd::AllocAligned<unsigned char>(kScratchSize, MicArrayTag('P', 'C', 'B', '2'));
  if (pScratch == nullptr) return UnInit(), 0;
  if (!pSourceOut.Allocate(histSources, 256, MicArrayTag('P', 'C', 'B', '3'))) return UnInit(), 0;
  // Each temporary channel takes 1024 bytes, which is 256 floats. They overlap the scratch given
  // to the filters and noise reductions, so they may be filled after those have run for the block.
  for (int i = 0; i < MicNum; ++i) pTmp[i] = reinterpret_cast<float*>(pScratch.get() + 1024 * i);
  if (!pSpecIn.Allocate(MicNum, 257, MicArrayTag('P', 'C', 'B', '6')) ||
      !pSpecOut.Allocate(MicNum, 257, MicArrayTag('P', 'C', 'B', '8')))
    return UnInit(), 0;

  if (args.Configuration[kCfgAecType] != kMicArrayAecType) return UnInit(), 0;
  // The order matters: SourceTrackerCreate sets SfMicNum, SetBfPairType looks up the pairs for
  // that count, and the filter locks below take both.
  if (SourceTrackerCreate(ArrayType) != 1) return UnInit(), 0;
  SetBfPairType(PairType);

  pSf.reset(CreateRTSpatialFilter(ArrayType, 0));
  if (pSf == nullptr || pSf->Lock(16000, 256, 512, SfMicNum, 1, Pairs, NumPairs, pScratch.get(), kScratchSize) == 0 ||
      pSf->GetIOBlockLength() != 256)
    return UnInit(), 0;
  pNr.reset(CreateBssNrLt());
  if (pNr == nullptr || pNr->Lock(16000, 2, pScratch.get(), kScratchSize) == 0 || pNr->GetIOBlockLength() != 256)
    return UnInit(), 0;
  for (int s = 0; s < SourceNum; ++s) {
    pKwsSf[s].reset(CreateRTSpatialFilter(ArrayType, 0));
    if (pKwsSf[s] == nullptr ||
        pKwsSf[s]->Lock(16000, 256, 512, SfMicNum, 1, Pairs, NumPairs, pScratch.get(), kScratchSize) == 0 ||
        pKwsSf[s]->GetIOBlockLength() != 256)
      return UnInit(), 0;
    pKwsNr[s].reset(CreateBssNrLt());
    if (pKwsNr[s] == nullptr || pKwsNr[s]->Lock(16000, 2, pScratch.get(), kScratchSize) == 0 ||
        pKwsNr[s]->GetIOBlockLength() != 256)
      return UnInit(), 0;
  }
  if (DrcOn) {
    pDrc.reset(CreateDRCLt());
    if (pDrc == nullptr || pDrc->Lock(1, 16000) == 0) return UnInit(), 0;
    pDrc->SetSampleFullScale(1.0f, -1);
    pDrc->Set_TransientMethod(1);
  }
  pKwsDrc.reset(CreateDRCLt());
  if (pKwsDrc == nullptr || pKwsDrc->Lock(SourceNum, 16000) == 0) return UnInit(), 0;
  pKwsDrc->SetSampleFullScale(1.0f, -1);
  pKwsDrc->Set_TransientMethod(1);
  pHpf.reset(CreateMicIIRFilter(16000, eIIR_HighPass16k));
  if (pHpf == nullptr) return UnInit(), kNoMemory;
  pSyn.reset(CreateSynWin(512, 256, 16000, SineWindow));
  if (pSyn == nullptr) return UnInit(), 0;
  for (int s = 0; s < SourceNum; ++s) {
    pKwsSyn[s].reset(CreateSynWin(512, 256, 16000, SineWindow));
    if (pKwsSyn[s] == nullptr) return UnInit(), 0;
  }
  return 1;
}

// Creates the steering vector generator and sets SfMicNum, the channel count it shares with the
// spatial filters: 8 processed microphones give 6 for array type 1 and 7 for type 2; otherwise the
// count is ProcessMicNum.
int ProcessCore1::SourceTrackerCreate(int arrayType) {
  pSteer.reset();
  SfMicNum = ProcessMicNum;
  if (arrayType == 1 && ProcessMicNum == 8) SfMicNum = 6;
  if (arrayType == 2 && ProcessMicNum == 8) SfMicNum = 7;
  pSteer.reset(CreateSteerVector(arrayType, MicSpacingMm));
  if (pSteer == nullptr) return 0;
  if (pSteer->Lock(16000, SfMicNum, 512, pScratch.get(), kScratchSize) == 0) return 0;
  return 1;
}

// Looks up the microphone pairs by array type, filter channel count and pair type. Without a match
// the earlier pairs stay, although PairType already holds the new value.
void ProcessCore1::SetBfPairType(int type) {
  PairType = type;
  const MicArrayPairList* hit = FindMicArrayPairs(ArrayType, SfMicNum, type);
  if (hit == nullptr) return;
  NumPairs = hit->num;
  std::memcpy(Pairs, hit->pairs, sizeof(hit->pairs));
}

// The record is copied out first, so it needs no particular alignment. Both compressors get the
// same parameters; pDrc is absent when DrcOn is 0.
void ProcessCore1::SetDRCLtPar(void* record) {
  DRCLtPar par;
  std::memcpy(&par, record, sizeof(par));
  if (pDrc != nullptr) ApplyDRCLtPar(pDrc.get(), par);
  if (pKwsDrc != nullptr) ApplyDRCLtPar(pKwsDrc.get(), par);
}

void ProcessCore1::SetValue(void* record) {
  const CoreHandover* r = static_cast<const CoreHandover*>(record);
  // Counts come from stage 0 of the same object; they are bounded anyway by
  // what this stage holds.
  const int ch = r->ChannelNum < MicNum ? r->ChannelNum : MicNum;
  const int bins = r->BinNum < BinNum ? r->BinNum : BinNum;
  // The source steps by the record's own BinNum even when fewer bins are copied, so clipping
  // cannot shift the later channels.
  for (int i = 0; i < ch; ++i) ARM_qvdCopy_32fc(r->pSpectra + static_cast<size_t>(i) * r->BinNum, pSpecIn[i], bins);
  auto take = [](const float* src, int n, float* dst) {
    for (int i = 0; i < n && i < kMaxSources; ++i) dst[i] = src[i];
  };
  take(r->pAzimuth, r->AzimuthNum, SrcAzimuth);
  take(r->pElevation, r->ElevationNum, SrcElevation);
  for (int i = 0; i < r->BeamStateNum && i < kMaxSources; ++i) SrcBeamState[i] = r->pBeamState[i];
  take(r->pInterfFlag, r->InterfFlagNum, SrcInterfFlag);
  take(r->pBeamMeasure, r->BeamMeasureNum, SrcBeamMeasure);
  SpatialGain = r->SpatialGain;
  FarEndActive = r->FarEndActive;
  AecState = r->AecState;
  // Just the pointer is kept, and it comes from the first stage's canceller, so this block must be
  // finished before that stage runs again.
  pResEchoPwr = r->pResEchoPwr;
}

void ProcessCore1::ProcessOneBlockCore1(float** out) {
  // The first call updates the beam history that ProcessKWS averages, and SourceSelection then
  // sets SteerAz, SteerEl and the Sel values that steer the talker beam in this same block.
  ProcessMultiFixBf(pSpecIn, pSpecOut, SrcAzimuth, SrcElevation);
  ProcessKWS();
  SourceSelection();

  Ipp32fc* beam = pSpecIn[0];
  bool talkerBeam = false;
  if (EnableBf && BfMethod == 2) {
    int count = 0, length = 0;
    Ipp32fc* v = pSteer->SteerVectorGen(1, SteerAz, SteerEl, &count, &length);
    pSf->SetValue(kSfEvenMicsOnly, &FarEndActive);
    pSf->SetValue(kSfSteerVectors, &v);
    pSf->SetValue(kSfSteerReset, &SelBeamState);
    pSf->SetValue(kSfNoiseHint, &SelInterfFlag);
    pSf->ProcessOneBlock(pSpecIn, pSpecOut);
    beam = pSpecOut[0];
    talkerBeam = true;
  }
  if (NrMethod == 2) {
    pNr->SetValue(kBssNrGlobalFactor, &SelSpatialGain);
    pNr->SetValue(kBssNrEchoSpectrum, pResEchoPwr);
    pNr->SetValue(kBssNrEchoState, &AecState);
    // Runs when pSpecOut holds the talker beam. Without the beamformer it may still hold a fixed
    // beam from ProcessMultiFixBf, and the output is then made from pSpecIn[0] without noise
    // reduction.
    if (talkerBeam) pNr->ProcessOneBlock(pSpecOut, pSpecOut);
  }
  pSyn->Synthesis(beam, pTmp[0]);
  pHpf->Filter(pTmp[0], 256, pTmp[0]);
  if (DrcOn && pDrc != nullptr) pDrc->Process(pTmp[0], pTmp[0], 256);
  // The one processed channel is repeated on all MicNum outputs. With EnableBf off, out keeps what
  // the caller had in it.
  if (EnableBf) {
    for (int i = 1; i < MicNum; ++i) ARM_qvdCopy_32f(pTmp[0], pTmp[i], 256);
    for (int i = 0; i < MicNum; ++i) ARM_qvdCopy_32f(pTmp[i], out[i], OutBlockLen);
  }
  // Comes last because the dump interleaves into pScratch, over the temporary channels.
  DumpAppend(Dump, &DumpOut, "Dump_Out_1.pcm", out, MicNum, reinterpret_cast<float*>(pScratch.get()));
}

void ProcessCore1::SetStValue(int id, void* data) {
  if (id == 0) std::memcpy(&TrackerCopy, data, sizeof(int));
}

void ProcessCore1::SetBssNrValue(int id, void* data) {
  if (id == 0) std::memcpy(&NrEnableCopy, data, sizeof(int));
  if (pNr != nullptr) pNr->SetValue(id, data);
}

// Reaches the keyword path; the talker path's pNr is set through SetBssNrValue.
void ProcessCore1::SetBssNrKWSValue(int id, void* data) {
  for (int s = 0; s < SourceNum; ++s)
    if (pKwsNr[s] != nullptr) pKwsNr[s]->SetValue(id, data);
}

void ProcessCore1::SetSfValue(int id, void* data) {
  if (pSf != nullptr) pSf->SetValue(id, data);
}

void ProcessCore1::SetSfKWSValue(int id, void* data) {
  for (int s = 0; s < SourceNum; ++s)
    if (pKwsSf[s] != nullptr) pKwsSf[s]->SetValue(id, data);
}

void ProcessCore1::SetNonUniformMicDist(int* d, int n) {
  if (pSteer != nullptr) pSteer->SetNonUniformMicDist(d, n);
}

// The 1.0 matches the full scale that Init gives both compressors.
void ProcessCore1::GetFullScale(int* size, void* out) {
  const float one = 1.0f;
  std::memcpy(out, &one, sizeof(float));
  *size = 4;
}

void ProcessCore1::GetBypassMicArrayLt(int* size, void* out) {
  std::memcpy(out, &BypassMicArrayLt, sizeof(int));
  *size = 4;
}

void ProcessCore1::GetBypassAll(int* size, void* out) {
  std::memcpy(out, &BypassAll, sizeof(int));
  *size = 4;
}

ProcessCore1* CreateProcessCore1(const MicArraySetupArgs& args) {
  return qvd::KeepIfSetUp(new (NonPagedPool, MicArrayTag('P', 'C', 'B', '0')) ProcessCore1(),
                          [&](ProcessCore1& p) { return p.Init(args) == 1; });
}
