// murend_offline PRESET CAPTURE.wav OUT.wav: runs the processing object made
// from a preset directly on a 6-channel capture, block by block as the service
// does (4 microphones, 2 references while the preset switches echo
// cancellation on), writes output channels 0 and 1, and prints the real-time
// factor of the processing (processing time over audio time).
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "HostSettings.h"
#include "MurendPreset.h"
#include "PrtLog.h"
#include "WavFile.h"
#include "toolargs/ToolArgs.h"
#include "toolargs/ToolFiles.h"
#ifdef MUREND_FAKE_OBJECT
#include "FakeMicArray.h"
#endif

namespace {
double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}
}  // namespace

int main(int argc, char** argv) {
  static const char kUsage[] = "usage: murend_offline PRESET CAPTURE.wav OUT.wav\n";
  if (!toolargs::StartTool("murend_offline")) return 1;
  if (const int status = toolargs::PositionalOnly(argc, argv, kUsage, 3, 3); status >= 0) return status;
  // A preset that cannot be read is said as such, not as a refused object.
  std::vector<unsigned char> preset_bytes;
  if (!toolargs::ReadWhole("murend_offline", argv[1], &preset_bytes)) return 1;
  HostSettings settings;
  settings.preset_file = argv[1];
  settings.factory = MUREND_FACTORY;
  PRTLOG log(nullptr);
  MurendPreset preset(settings, &log);
  if (!preset.Create_File() || !preset.CreateObject()) {
    std::fprintf(stderr, "murend_offline: no processing object from %s\n", argv[1]);
    return 1;
  }
  Wav in;
  const WavRead read = ReadWav("murend_offline", argv[2], &in);
  if (read == WavRead::kSaid) return 1;
  if (read != WavRead::kOk || in.channels != 6 || in.rate != 16000) {
    std::fprintf(stderr, "murend_offline: %s is not a 6-channel 16 kHz capture\n", argv[2]);
    return 1;
  }
  const size_t blocks = in.Frames() / 256;
  Wav out;
  out.channels = 2;
  out.rate = 16000;
  out.samples.resize(blocks * 512);
  short mic[1024], ref[512], res[1024];
  double busy = 0;
  for (size_t b = 0; b < blocks; ++b) {
    const int16_t* f = &in.samples[b * 256 * 6];
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 4; ++c) mic[4 * i + c] = f[6 * i + c];
      for (int c = 0; c < 2; ++c) ref[2 * i + c] = f[6 * i + 4 + c];
    }
    const double t0 = Now();
    preset.pObj->ProcessOneBlock(mic, res, preset.Enable_Aec ? ref : nullptr);
    busy += Now() - t0;
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 2; ++c) out.samples[b * 512 + 2 * i + c] = res[4 * i + c];
    }
  }
  if (!WriteWav(argv[3], out, "murend_offline")) return 1;
  const double audio = blocks * 256 / 16000.0;
  std::printf("blocks: %zu\nreal-time factor: %.4f (%.3f s of processing for %.3f s of sound)\n", blocks,
              audio > 0 ? busy / audio : 0.0, busy, audio);
  return toolargs::EndStdout("murend_offline", 0);
}
