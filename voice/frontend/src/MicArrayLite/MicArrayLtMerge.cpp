/*
 * Wraps one inner processing object and passes calls on to it. Init creates the inner object for
 * the requested version; each block then goes through it, and unless the configuration turns them
 * off, read-outs are fetched right after the block. While there is no inner object, because Init
 * has not run or has failed, the forwarded calls do nothing and the parameter size reads as 0.
 */
#include "MicArrayLtMerge.h"

#include <new>

MicArrayLtMerge::~MicArrayLtMerge() { UnInit(); }

void MicArrayLtMerge::UnInit() {
  pMicArrayLt.reset();
}

int MicArrayLtMerge::Init(LtMicArrayVer version, UINT MicNum, UINT SpkNum, PUINT ProcessMicNum, UINT ProcessSpkNum,
                          PULONG SampleRateIn, PULONG SampleRateOut, PULONG SampleRateWork, PULONG OutBlockSize,
                          PULONG InBlockSize, PINT Configuration, PVOID DervbCPara, PCHAR) {
  // A repeated Init replaces the inner object.
  UnInit();
  // Both settings are stored before the inner object is created, so they change even when that
  // creation fails and Init returns 0.
  SkipReadOut = Configuration[kCfgNoReadOuts];
  SourceNum = Configuration[kCfgSourceNum];
  pMicArrayLt.reset(CreateMicArrayLt(version, MicNum, SpkNum, ProcessMicNum, ProcessSpkNum, SampleRateIn,
                                     SampleRateOut, SampleRateWork, OutBlockSize, InBlockSize, Configuration,
                                     DervbCPara));
  if (pMicArrayLt == nullptr) return 0;
  // Read only now because set-up writes the block size: the two-stage object stores 256 there.
  InBlockLen = *InBlockSize;
  return 1;
}

void MicArrayLtMerge::ProcessKWS() {
  if (pMicArrayLt == nullptr) return;
  // Read-out 504 yields a pointer: the local must be pointer-sized.
  void* stream = nullptr;
  // Both reads share InfoSize, so afterwards it stands for the second one, whose data lands in
  // LastInfo.
  pMicArrayLt->GetValue(504, &stream, &InfoSize);
  pMicArrayLt->GetValue(505, &LastInfo, &InfoSize);
}

void MicArrayLtMerge::ProcessOneBlock(PSHORT in, PSHORT out, PSHORT ref) {
  if (pMicArrayLt == nullptr) return;
  pMicArrayLt->ProcessOneBlock(in, out, ref);
  // The read-outs follow the block so that they describe it and not the one before.
  if (SkipReadOut == 0) ProcessKWS();
}

void MicArrayLtMerge::ProcessOneBlock(float* in, float* out, float* ref) {
  if (pMicArrayLt == nullptr) return;
  pMicArrayLt->ProcessOneBlock(in, out, ref);
  if (SkipReadOut == 0) ProcessKWS();
}

void MicArrayLtMerge::ProcessOneBlock(float** in, float** out, float** ref) {
  if (pMicArrayLt == nullptr) return;
  pMicArrayLt->ProcessOneBlock(in, out, ref);
  if (SkipReadOut == 0) ProcessKWS();
}

void MicArrayLtMerge::StartDump(PCHAR a, PCHAR b) {
  if (pMicArrayLt != nullptr) pMicArrayLt->StartDump(a, b);
}
void MicArrayLtMerge::StopDump() {
  if (pMicArrayLt != nullptr) pMicArrayLt->StopDump();
}
void MicArrayLtMerge::DumpBabNsParams() {
  if (pMicArrayLt != nullptr) pMicArrayLt->DumpBabNsParams();
}
int MicArrayLtMerge::QueryParameterSize() { return pMicArrayLt != nullptr ? pMicArrayLt->QueryParameterSize() : 0; }
void MicArrayLtMerge::GetParameters(UCHAR* dst) {
  if (pMicArrayLt != nullptr) pMicArrayLt->GetParameters(dst);
}
void MicArrayLtMerge::SetParameters(UCHAR* src) {
  if (pMicArrayLt != nullptr) pMicArrayLt->SetParameters(src);
}
void MicArrayLtMerge::SetValue(INT id, PVOID data, PINT size) {
  if (pMicArrayLt != nullptr) pMicArrayLt->SetValue(id, data, size);
}
void MicArrayLtMerge::GetValue(INT id, PVOID out, PINT size) {
  // Without an inner object, out and size keep what the caller put there.
  if (pMicArrayLt != nullptr) pMicArrayLt->GetValue(id, out, size);
}
void MicArrayLtMerge::Reset() {
  if (pMicArrayLt != nullptr) pMicArrayLt->Reset();
}

MicArrayLtMergeAPI* CreateMicArrayLtMerge(LtMicArrayVer ver, UINT mic, UINT spk, PUINT pmic, UINT pspk, PULONG rateIn,
                                          PULONG rateOut, PULONG rateWork, PULONG pOutBlockSize, PULONG pInBlockSize,
                                          PINT cfg, PVOID dervb, PCHAR) {
  // The wrapper counts as set up only when its own Init returns 1, which in turn needs the inner
  // object.
  return qvd::KeepIfSetUp(
      new (NonPagedPool, MicArrayTag('M', 'A', 'R', '2'), 8) MicArrayLtMerge(), [&](MicArrayLtMerge& m) {
        return m.Init(ver, mic, spk, pmic, pspk, rateIn, rateOut, rateWork, pOutBlockSize, pInBlockSize, cfg, dervb,
                      nullptr) == 1;
      });
}
