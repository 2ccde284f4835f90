/*
 * Stands in for the processing path with results a test can work out by hand. The factory refuses
 * bad arguments with a null result, otherwise sets the block sizes and remembers the new object in
 * a file-wide pointer. Each block is then tagged and counted before the hook runs.
 */
#include "FakeMicArray.h"

#include <cstring>
#include <new>

namespace {
FakeMicArray* g_last = nullptr;
}

void (*FakeMicArray::on_block)(FakeMicArray*) = nullptr;

void FakeMicArray::ProcessOneBlock(PSHORT in, PSHORT out, PSHORT ref) {
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 4; ++c) out[4 * i + c] = static_cast<SHORT>(in[4 * i + c] ^ FakeTag(c));
  }
  ++blocks;
  if (ref) {
    ++blocks_with_ref;
    // Copies 512 samples, so a non-null ref must hold 256 frames of two channels.
    std::memcpy(last_ref, ref, sizeof last_ref);
  }
  if (on_block) on_block(this);
}

void FakeMicArray::SetValue(INT id, PVOID, PINT) { set_ids.push_back(id); }

MicArrayLtMergeAPI* FakeMicArrayLtMerge(LtMicArrayVer ver, UINT mic, UINT spk, PUINT pmic, UINT pspk,
                                        PULONG rateIn, PULONG rateOut, PULONG rateWork, PULONG pOutBlockSize,
                                        PULONG pInBlockSize, PINT cfg, PVOID dervb, PCHAR) {
  if (ver > VER_MicArrayLite_SB || mic != 4 || spk != 2 || !pmic || *pmic > mic || pspk > spk || !cfg || !dervb ||
      *rateIn != 16000 || *rateOut != 16000 || *rateWork != 16000 ||
      DERVBCLtFloatWordRefused(*static_cast<const DERVBCLt_PROP*>(dervb), nullptr)) {
    return nullptr;
  }
  FakeMicArray* o = new (std::nothrow) FakeMicArray;
  if (!o) return nullptr;
  *pOutBlockSize = 256;
  *pInBlockSize = 256;
  // Does not own the object; a refused call leaves the previous one here.
  g_last = o;
  return o;
}

FakeMicArray* LastFakeMicArray() { return g_last; }
