// murend_score CAPTURE.wav OUTPUT.wav [TALKER.wav]: the echo reduction of a
// run on the bundled capture: microphone 0's power over output channel 0's
// power in the windows where only the loudspeakers play, in dB. With the
// talker image of microphone 0 (room_capture's second file) it also gives the
// talker's level in the talk windows: what the talker alone brings to
// microphone 0, and what output channel 0 carries then. The microphone's own
// level in those windows is the loudspeakers', not the talker's, so it cannot
// stand in for the talker.
#include <cmath>
#include <cstdio>

#include "CaptureScene.h"
#include "WavFile.h"

namespace {
double Power(const Wav& w, int ch, double from, double to) {
  const size_t a = static_cast<size_t>(from * w.rate), b = static_cast<size_t>(to * w.rate);
  double p = 0;
  for (size_t i = a; i < b && i < w.Frames(); ++i) {
    const double v = w.samples[i * w.channels + ch];
    p += v * v;
  }
  return p;
}

// Mean power over the talk windows in dB re 16-bit full scale.
double TalkLevel(const Wav& w, int ch) {
  double p = 0, n = 0;
  for (const auto& t : scene::kTalk) {
    p += Power(w, ch, t[0], t[1]);
    n += (t[1] - t[0]) * w.rate;
  }
  return 10.0 * std::log10(p / n / (32768.0 * 32768.0) + 1e-30);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: murend_score CAPTURE.wav OUTPUT.wav [TALKER.wav]\n");
    return 2;
  }
  Wav in, out, talker;
  if (!ReadWav(argv[1], &in) || in.channels != 6 || !ReadWav(argv[2], &out) || out.channels < 1) {
    std::fprintf(stderr, "murend_score: need a 6-channel capture and an output WAV\n");
    return 1;
  }
  if (argc == 4 && (!ReadWav(argv[3], &talker) || talker.channels != 1 || talker.rate != in.rate ||
                    talker.Frames() != in.Frames())) {
    std::fprintf(stderr, "murend_score: %s is not the capture's one-channel talker image\n", argv[3]);
    return 1;
  }
  if (argc == 4) {
    const double lin = TalkLevel(talker, 0), lout = TalkLevel(out, 0);
    std::printf("talker level: %.1f dBFS in, %.1f dBFS out (%+.1f dB)\n", lin, lout, lout - lin);
  }
  double pin = 0, pout = 0;
  for (const auto& w : scene::kEchoOnly) {
    pin += Power(in, 0, w[0], w[1]);
    pout += Power(out, 0, w[0], w[1]);
  }
  if (pin <= 0) {
    std::printf("echo reduction: n/a (silent capture)\n");
    return 0;
  }
  if (pout <= 0) {
    std::printf("echo reduction: > 90 dB (silent output)\n");
    return 0;
  }
  std::printf("echo reduction: %.1f dB\n", 10.0 * std::log10(pin / pout));
  return 0;
}
