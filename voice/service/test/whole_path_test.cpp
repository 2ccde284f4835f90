// The whole voice path, preset reader to output block, with the real
// processing object on the bundled capture: its output must stay byte for
// byte what it was when the digests below were taken. Any change to the
// arithmetic of the voice path (an operation reordered, fused, or a table
// computed differently) changes them; a speed-up must not.
//
// The digests are 64-bit FNV-1a over the output as murend_offline writes it
// (channels 0 and 1 of every frame, 16-bit little-endian), taken from that
// program's output files: the bundled preset, and the linear-array preset of
// voice_eval (the bundled preset with the first record's array type 0,
// tracker method 4 and spacing 50 mm), both on murend_capture.wav.
// The ARM build gives the same output as the host. The whole capture (1500
// blocks) runs on the optimised host build; the sanitizer build and the
// emulated target run a fixed stretch of it (a fresh object on blocks 468 to
// 627, 7.5 to 10 s: far end only, then the talker's first words) to stay
// within a few seconds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "HostSettings.h"
#include "MicArrayLtMergeAPI.h"
#include "MurendPreset.h"
#include "PrtLog.h"
#include "WavFile.h"

namespace {

constexpr size_t kBlock = 256;
constexpr size_t kStretchFrom = 468, kStretchBlocks = 160;

// The linear array's first-record words, set as voice_eval sets them.
MicArrayLtMergeAPI* LinearFactory(LtMicArrayVer ver, UINT mic, UINT spk, PUINT pmic, UINT pspk, PULONG in,
                                  PULONG out, PULONG work, PULONG ob, PULONG ib, PINT cfg, PVOID dervb,
                                  PCHAR name) {
  cfg[kCfgArrayType] = 0;
  cfg[kCfgTrackerMethod] = 4;
  cfg[kCfgMicSpacingMm] = 50;
  return CreateMicArrayLtMerge(ver, mic, spk, pmic, pspk, in, out, work, ob, ib, cfg, dervb, name);
}

struct Fnv64 {
  uint64_t h = 0xcbf29ce484222325ull;
  void Byte(unsigned char b) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  void Sample(int16_t s) {
    const uint16_t u = static_cast<uint16_t>(s);
    Byte(static_cast<unsigned char>(u & 0xFF));
    Byte(static_cast<unsigned char>(u >> 8));
  }
};

const Wav& Capture() {
  static Wav wav;
  static bool read = ReadWav(std::string(MUREND_ASSETS) + "/murend_capture.wav", &wav);
  (void)read;
  return wav;
}

// Runs a fresh object made from the bundled preset (through `factory`) on
// `blocks` blocks of the capture from block `from`; the digest of its output.
uint64_t RunDigest(MicArrayLtMergeFactory factory, size_t from, size_t blocks) {
  const Wav& in = Capture();
  EXPECT_EQ(in.channels, 6);
  EXPECT_GE(in.Frames(), (from + blocks) * kBlock);
  if (in.channels != 6 || in.Frames() < (from + blocks) * kBlock) return 0;
  HostSettings settings;
  settings.preset_file = std::string(MUREND_ASSETS) + "/murend.dat";
  settings.factory = factory;
  PRTLOG log(nullptr);
  MurendPreset preset(settings, &log);
  EXPECT_TRUE(preset.Create_File());
  EXPECT_TRUE(preset.CreateObject());
  if (preset.pObj == nullptr) return 0;
  EXPECT_TRUE(preset.Enable_Aec);
  short mic[4 * kBlock], ref[2 * kBlock], res[4 * kBlock];
  Fnv64 d;
  for (size_t b = from; b < from + blocks; ++b) {
    const int16_t* f = &in.samples[b * kBlock * 6];
    for (size_t i = 0; i < kBlock; ++i) {
      for (int c = 0; c < 4; ++c) mic[4 * i + c] = f[6 * i + c];
      for (int c = 0; c < 2; ++c) ref[2 * i + c] = f[6 * i + 4 + c];
    }
    preset.pObj->ProcessOneBlock(mic, res, ref);
    for (size_t i = 0; i < kBlock; ++i) {
      d.Sample(res[4 * i]);
      d.Sample(res[4 * i + 1]);
    }
  }
  return d.h;
}

struct Case {
  const char* name;
  MicArrayLtMergeFactory factory;
  uint64_t whole, stretch;
};
const Case kCases[] = {
    {"bundled preset", CreateMicArrayLtMerge, 0x56989c71617d35adull, 0x7ad328adf7348fb9ull},
    {"linear-array preset", LinearFactory, 0xf42478bd015ff065ull, 0xfb4a1ac6493909d5ull},
};

#if defined(__SANITIZE_ADDRESS__) || defined(__arm__)
constexpr bool kWholeCapture = false;
#else
constexpr bool kWholeCapture = true;
#endif

TEST(MurendWholePath, OutputIsByteForByteTheRecordedOne) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunDigest(c.factory, kStretchFrom, kStretchBlocks), c.stretch);
    if (kWholeCapture) {
      EXPECT_EQ(RunDigest(c.factory, 0, Capture().Frames() / kBlock), c.whole);
    }
  }
}

}  // namespace
