// A stand-in processing object for the host's tests and for running the
// service before the real object is linked: each output sample is its input
// sample with the channel's tag in the low bits, so the output is known bit
// for bit and a swapped channel shows. It records what the host hands it.
#pragma once
#include <vector>

#include "NullMerge.h"

// Output channel c of frame i = input (4i + c) XOR FakeTag(c).
inline SHORT FakeTag(int c) { return static_cast<SHORT>(c + 1); }

class FakeMicArray : public NullMerge {
 public:
  void ProcessOneBlock(PSHORT in, PSHORT out, PSHORT ref) override;
  using NullMerge::ProcessOneBlock;
  void SetValue(INT id, PVOID data, PINT size) override;

  int blocks = 0;
  int blocks_with_ref = 0;
  SHORT last_ref[512] = {};  // the last reference block handed in
  std::vector<INT> set_ids;  // SetValue identifiers in call order
  // Called after each block (tests change the world between passes with it).
  static void (*on_block)(FakeMicArray* self);
};

// The factory's signature; checks the host's arguments as the real factory
// would for the values the host passes, and sets both block sizes to 256.
MicArrayLtMergeAPI* FakeMicArrayLtMerge(LtMicArrayVer ver, UINT mic, UINT spk, PUINT pmic, UINT pspk,
                                        PULONG rateIn, PULONG rateOut, PULONG rateWork, PULONG pOutBlockSize,
                                        PULONG pInBlockSize, PINT cfg, PVOID dervb, PCHAR name);
// The last object the factory built (tests look into it).
FakeMicArray* LastFakeMicArray();
