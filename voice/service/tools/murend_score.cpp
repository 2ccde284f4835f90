// murend_score CAPTURE.wav OUTPUT.wav [TALKER.wav]: scores a run on murend's
// bundled capture (room_capture's scene) as voice_eval scores the processing
// object: the echo reduction, microphone 0's power over output channel 0's in
// the far-end-only stretches (all of them, and from 8 s on), and, with the
// talker image of microphone 0 (room_capture's second file), the talker's
// level in the near-end-only stretches: what the talker alone brings to
// microphone 0, and what output channel 0 carries then. The output is lined
// up with the input first (the processing delays it by a block or so). The
// microphone's own level cannot stand in for the talker's: in the other
// stretches it is mostly the loudspeakers'.
#include <cstdio>

#include "RoomScene.h"
#include "VoiceScore.h"
#include "WavFile.h"
#include "toolargs/ToolArgs.h"
#include "toolargs/ToolFiles.h"

int main(int argc, char** argv) {
  static const char kUsage[] = "usage: murend_score CAPTURE.wav OUTPUT.wav [TALKER.wav]\n";
  if (!toolargs::StartTool("murend_score")) return 1;
  if (const int status = toolargs::PositionalOnly(argc, argv, kUsage, 2, 3); status >= 0) return status;
  Wav in, out, talker;
  const size_t frames = roomscene::kFrames;
  // A missing or cut file is said by the reader, with the reason.
  for (int i = 1; i < argc; ++i) {
    Wav& w = i == 1 ? in : i == 2 ? out : talker;
    if (ReadWav("murend_score", argv[i], &w) == WavRead::kSaid) return 1;
  }
  if (in.channels != 6 || in.Frames() < frames || out.channels < 1) {
    std::fprintf(stderr, "murend_score: need a 6-channel capture of %.0f s and an output WAV\n", roomscene::kSeconds);
    return 1;
  }
  if (argc == 4 && (talker.channels != 1 || talker.rate != in.rate ||
                    talker.Frames() != in.Frames())) {
    std::fprintf(stderr, "murend_score: %s is not the capture's one-channel talker image\n", argv[3]);
    return 1;
  }
  roomscene::Scene sc;
  sc.mic[0].resize(frames);
  sc.talker0.assign(frames, 0.0f);
  for (size_t i = 0; i < frames; ++i) {
    sc.mic[0][i] = in.samples[i * 6];
    if (argc == 4) sc.talker0[i] = talker.samples[i];
  }
  std::vector<float> y(frames, 0.0f);
  for (size_t i = 0; i < frames && i < out.Frames(); ++i) y[i] = out.samples[i * out.channels];
  const roomscene::Score s = roomscene::ScoreRun(sc, y, {});
  if (argc == 4) {
    const double lin = roomscene::NearEndLevel(sc.talker0);
    std::printf("talker level: %.1f dBFS in, %.1f dBFS out (%+.1f dB)\n", lin, lin + s.ne_level, s.ne_level);
  }
  std::printf("echo reduction: %.1f dB (%.1f dB from 8 s on)\n", s.fe_erle, s.fe_erle_late);
  return toolargs::EndStdout("murend_score", 0);
}
