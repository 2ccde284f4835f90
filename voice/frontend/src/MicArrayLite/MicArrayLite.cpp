/*
 * Runs the voice path one block of 256 samples at a time: stage 0 works on the microphone channels
 * and the reference, its results pass through the hand-over buffer, and stage 1 finishes the same
 * microphone channels in place. Set-up must have succeeded before a block or a record arrives,
 * because those paths use the stages without testing for them. SetValue checks a record's size and
 * float ranges, then routes it to the stage or stages concerned, while GetValue reads from stage 1
 * alone. The factory at the end picks the object by version.
 */
#include "MicArrayLite.h"

#include <cstring>
#include <new>

#include "JwInit.h"
#include "MicArrayBlockIO.h"
#include "MicArrayChannelSet.h"
#include "MicArrayRecordChecks.h"
#include "MicArrayRecordRules.h"
#include "MicArrayLiteSB.h"
#include "MicArrayTables.h"
#include "PtrArrayHelpers.h"
#include "QvdIpp.h"


namespace {

// Reads the int at data.
int IntAt(const void* data) {
  // Copying the bytes works at any alignment, which reading through an int pointer would not
  // guarantee.
  int v;
  std::memcpy(&v, data, sizeof(v));
  return v;
}

// A dump directory the stages may take: terminated within the record and
// plain.
bool PlainPath(const char* text, int size) {
  // When no terminator is found, n stops at size and the test below fails, so the scan does not
  // run past the record.
  int n = 0;
  while (n < size && text[n] != '\0') ++n;
  return n < size && micarray::PlainDumpDirectory(text, n);
}
}  // namespace

MicArrayLite::~MicArrayLite() { UnInit(); }

void MicArrayLite::UnInit() {
  pHandover.reset();
  FreeBlockBuffers();
  pCore0.reset();
  pCore1.reset();
}

int MicArrayLite::SetUp(const MicArraySetupArgs& args) {
  JwInit();
  // The refusals up to the hand-over limit come before UnInit, so a rejected call leaves running
  // stages alone. For example, 8 microphones with 6 processed pass, while 8 with 8 processed do
  // not.
  if (*args.SampleRateIn != 16000 || *args.SampleRateOut != 16000 || *args.SampleRateWork != 16000) return 0;
  if (args.MicNum != 2 && args.MicNum != 4 && args.MicNum != 6 && args.MicNum != 8) return 0;
  if (args.SpkNum > 8 || args.ProcessSpkNum > args.SpkNum) return 0;
  if (args.ProcessMicNum[0] > args.MicNum) return 0;
  // The hand-over buffer carries at most six processed channels.
  if (args.ProcessMicNum[0] > static_cast<UINT>(kHandoverMaxChannels)) return 0;
  InBlockLen = OutBlockLen = RefBlockLen = 256;
  *args.OutBlockSize = 256;
  *args.InBlockSize = 256;
  UnInit();
  // The stages work on at least one reference; without one the object is
  // left released, as after a failed set-up.
  if (args.SpkNum < 1) return 0;
  MicNum = static_cast<int>(args.MicNum);
  SpkNum = static_cast<int>(args.SpkNum);
  pHandover.reset(static_cast<INT*>(iAlignCalloc(kHandoverBytes)));
  // Stage 1 is tried only once stage 0 exists; a failure at any step falls through to the UnInit
  // below, which drops whatever part was built.
  if (pHandover != nullptr && AllocateBlockBuffers()) {
    pCore0.reset(CreateProcessCore0(args));
    if (pCore0 != nullptr) pCore1.reset(CreateProcessCore1(args));
    if (pCore0 != nullptr && pCore1 != nullptr) return 1;
  }
  UnInit();
  return 0;
}

int MicArrayLite::ProcessOneBlock(float** mic, float** out, float** ref) {
  TakeBlock(mic, ref);
  pCore0->ProcessOneBlockCore0(mic, ppSpkBuf);
  // r0 points into stage 0's storage and r1 into pHandover, so stage 1 is given the copy, which
  // holds until the next block overwrites it.
  CoreHandover r0, r1;
  pCore0->GetValue(&r0);
  HandoverThrough(r0, pHandover.get(), &r1);
  pCore1->SetValue(&r1);
  pCore1->ProcessOneBlockCore1(mic);
  // The result stands in the mic buffers, so a caller passing the same table for out needs no
  // copy. Only the tables are compared, not the channel pointers inside them.
  if (out != mic)
    for (int c = 0; c < MicNum; ++c) ARM_qvdCopy_32f(mic[c], out[c], OutBlockLen);
  return MicNum;
}

void MicArrayLite::SetValue(INT id, PVOID data, PINT size) {
  if (data == nullptr || size == nullptr) return;
  const int sz = *size;
  // A float word outside its range refuses the whole record.
  if (MicArrayRecordFloatRefused(id, data, sz, nullptr, nullptr)) return;
  // Every record is read only as far as its size word reaches.
  const bool word = sz >= 4;
  ProcessCore0& c0 = *pCore0;
  ProcessCore1& c1 = *pCore1;
  switch (id) {
    case kMaEnableAEC:
      if (word) c0.EnableAEC(IntAt(data));
      return;
    case kMaEnableAECRear:
      if (word) c1.EnableAECRear(IntAt(data));
      return;
    case kMaEnableBF:
      if (word) c1.EnableBF(IntAt(data));
      return;
    case kMaEnableAecFarEnd:
      if (word) c0.EnableAecFarEnd(IntAt(data));
      return;
    case kMaEnableStereo:
      if (word) c1.EnableStereo(IntAt(data));
      return;
    case kMaBfChannelOrder: {
      // Eight positions, the first MicNum a permutation of the channels.
      if (sz < 8 * 4) return;
      int order[8];
      std::memcpy(order, data, sizeof(order));
      if (!micarray::ChannelOrderIsPermutation(order, MicNum)) return;
      c0.SetBfChannelOrder(order);
      return;
    }
    case kMaBfMethod:
      if (word) c1.SetBfMethod(IntAt(data));
      return;
    case kMaNrMethod:
      if (word) c1.SetNrMethod(IntAt(data));
      return;
    case kMaSensoryScoreThr:
      if (word) {
        float v;
        std::memcpy(&v, data, sizeof(v));
        c1.SetSensoryScoreThr(v);
      }
      return;
    case kMaBypassMicArrayLt:
      if (word) c1.SetBypassMicArrayLt(IntAt(data));
      return;
    case kMaBypassAll:
      if (word) c1.SetBypassAll(IntAt(data));
      return;
    case kMaNonUniformMicDist: {
      // One distance per microphone after the first.
      const int n = sz / 4;
      // Only whole words count: 28 bytes give 7 distances, 30 also give 7, and 32 give 8, which is
      // refused because d holds 7.
      if (n < 1 || n > 7) return;
      int d[7];
      std::memcpy(d, data, static_cast<size_t>(n) * sizeof(int));
      c0.SetNonUniformMicDist(d, n);
      c1.SetNonUniformMicDist(d, n);
      return;
    }
    case kMaDumpID:
      if (word) {
        c0.SetDumpID(IntAt(data));
        c1.SetDumpID(IntAt(data));
      }
      return;
    case kMaDumpPath: {
      const char* text = static_cast<const char*>(data);
      if (sz < 1 || !PlainPath(text, sz)) return;
      c0.SetDumpPath(text);
      c1.SetDumpPath(text);
      return;
    }
    case kMaKWSInfo:
      // A longer record passes here, while the structure records below need their exact size.
      if (sz >= static_cast<int>(sizeof(KWSInfo))) c1.SetKWSInfo(data);
      return;
    case kMaAecPar:
    case kMaAecPar2:
      if (sz == static_cast<int>(sizeof(LiteAecPar))) c0.SetAecPar(static_cast<LiteAecPar*>(data));
      return;
    case kMaEchoSuppressType:
      if (word) c0.SetEchoSuppressType(IntAt(data));
      return;
    case kMaAecFestdAggresive: {
      // The count and then the values inline: the record comes from a file,
      // so its pointer word would mean nothing here.
      if (!word) return;
      const int count = IntAt(data);
      // Dividing the size avoids the overflow that 4 * count could meet. A 20-byte record has room
      // for (20 - 4) / 4 = 4 values, so a count of 5 is dropped.
      if (count < 0 || count > (sz - 4) / 4) return;
      c0.SetAecFestdAggresive(reinterpret_cast<float*>(static_cast<char*>(data) + 4), count);
      return;
    }
    case kMaDrvCProperty:
      if (sz == static_cast<int>(sizeof(DERVBCLt_PROP_Ind))) c0.SetDrvCProperty(data);
      return;
    case kMaDRCLtPar:
      if (sz == static_cast<int>(sizeof(DRCLtPar))) c1.SetDRCLtPar(data);
      return;
    default:
      break;
  }
  // Identifiers without a case of their own are looked up here, which yields a module and an index
  // k. The tracker takes k as it is, in both stages; the other modules take it translated to a
  // local number.
  const micarray::RangedRecord r = micarray::FindModuleRecord(id, sz);
  switch (r.module) {
    case micarray::ModuleRecord::kTracker:
      c0.SetStValue(r.k, data);
      c1.SetStValue(r.k, data);
      return;
    case micarray::ModuleRecord::kSf:
      c1.SetSfValue(MicArraySfLocalId(r.k), data);
      return;
    case micarray::ModuleRecord::kSfKws:
      c1.SetSfKWSValue(MicArraySfLocalId(r.k), data);
      return;
    case micarray::ModuleRecord::kNr:
      c1.SetBssNrValue(MicArrayNrLocalId(r.k), data);
      return;
    case micarray::ModuleRecord::kNrKws:
      c1.SetBssNrKWSValue(MicArrayNrLocalId(r.k), data);
      return;
    case micarray::ModuleRecord::kNone:
      return;
  }
}

void MicArrayLite::GetValue(INT id, PVOID out, PINT size) {
  if (out == nullptr || size == nullptr) return;
  // An identifier outside this list leaves out and size untouched, and the caller gets no other
  // sign of it.
  switch (id) {
    case kMaBypassMicArrayLt:
      pCore1->GetBypassMicArrayLt(size, out);
      return;
    case kMaBypassAll:
      pCore1->GetBypassAll(size, out);
      return;
    case kMaFullScale:
      pCore1->GetFullScale(size, out);
      return;
    case kMaMicAzimuth:
      pCore1->GetMicAzimuth(size, out);
      return;
    case kMaSensoryState:
      pCore1->GetSensoryState(size, out);
      return;
    case kMaSensoryStream:
      pCore1->GetSensoryStream(size, out);
      return;
    case kMaProcessInfo:
      pCore1->GetProcessInfo(size, out);
      return;
    default:
      return;
  }
}

// Returns null for a version it does not know. KeepIfSetUp receives the new object together with a
// test that runs Init, in which only a result of 1 counts as success.
MicArrayLtAPI* CreateMicArrayLt(LtMicArrayVer ver, UINT mic, UINT spk, PUINT pmic, UINT pspk, PULONG rateIn,
                                PULONG rateOut, PULONG rateWork, PULONG pOutBlockSize, PULONG pInBlockSize,
                                PINT cfg, PVOID dervb) {
  if (ver == VER_MicArrayLite_SB)
    return CreateMicArrayLiteSB(mic, spk, pmic, pspk, rateIn, rateOut, rateWork, pOutBlockSize, pInBlockSize, cfg,
                                dervb);
  if (ver != VER_MicArrayLite) return nullptr;
  return qvd::KeepIfSetUp(new (NonPagedPool, MicArrayTag('M', 'A', 'R', '2'), 8) MicArrayLite(), [&](MicArrayLite& p) {
    return p.Init(mic, spk, pmic, pspk, rateIn, rateOut, rateWork, pOutBlockSize, pInBlockSize, cfg, dervb) == 1;
  });
}
