// murend_score CAPTURE.wav OUTPUT.wav: the echo reduction of a run on the
// bundled capture: microphone 0's power over output channel 0's power in the
// windows where only the loudspeakers play, in dB.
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
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: murend_score CAPTURE.wav OUTPUT.wav\n");
    return 2;
  }
  Wav in, out;
  if (!ReadWav(argv[1], &in) || in.channels != 6 || !ReadWav(argv[2], &out) || out.channels < 1) {
    std::fprintf(stderr, "murend_score: need a 6-channel capture and an output WAV\n");
    return 1;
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
