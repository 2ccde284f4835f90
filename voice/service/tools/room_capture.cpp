// room_capture OUT.wav [TALKER.wav]: makes the bundled 6-channel test capture.
// A shoebox room (image sources) carries a synthetic talker and the
// television's two loudspeakers to a 4-microphone circular array; room noise
// is added. Channels 0 to 3 are the microphones, 4 and 5 the loudspeaker
// references. TALKER.wav, when named, gets microphone 0's talker image alone
// (one channel, on the capture's scale), so that a run's talker level can be
// scored against what the talker really brings to the microphone.
// Everything is seeded: the same build makes the same files.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "CaptureScene.h"
#include "QvdIppRules.h"
#include "WavFile.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kRirTaps = 2048;  // 128 ms of room response
constexpr int kImageOrder = 3;  // image lattice reach per dimension
constexpr int kSincHalf = 16;

class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  double Uniform() {  // [0, 1)
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return static_cast<double>(s_ >> 11) * (1.0 / 9007199254740992.0);
  }
  double Gauss() {
    double u1 = Uniform(), u2 = Uniform();
    if (u1 < 1e-12) u1 = 1e-12;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
  }

 private:
  uint64_t s_;
};

using Vec3 = double[3];

void MicPosition(int i, Vec3 out) {
  const double a = kPi / 2.0 * i;
  out[0] = scene::kArray[0] + scene::kRadius * std::cos(a);
  out[1] = scene::kArray[1] + scene::kRadius * std::sin(a);
  out[2] = scene::kArray[2];
}

// Room response from src to mic: every image source within the lattice,
// attenuated by distance and by the walls it met, placed with a windowed-sinc
// fractional delay.
std::vector<double> RoomResponse(const Vec3 src, const Vec3 mic) {
  std::vector<double> h(kRirTaps, 0.0);
  for (int mx = -kImageOrder; mx <= kImageOrder; ++mx)
    for (int my = -kImageOrder; my <= kImageOrder; ++my)
      for (int mz = -kImageOrder; mz <= kImageOrder; ++mz)
        for (int q = 0; q < 8; ++q) {
          const int m[3] = {mx, my, mz};
          double d2 = 0;
          int walls = 0;
          for (int k = 0; k < 3; ++k) {
            const int qk = (q >> k) & 1;
            const double img = (1 - 2 * qk) * src[k] + 2.0 * m[k] * scene::kRoom[k];
            d2 += (img - mic[k]) * (img - mic[k]);
            walls += std::abs(m[k] - qk) + std::abs(m[k]);
          }
          const double r = std::sqrt(d2);
          const double delay = r / scene::kSoundSpeed * scene::kRate;
          const int centre = static_cast<int>(delay);
          if (centre + kSincHalf >= kRirTaps) continue;
          const double gain = std::pow(scene::kWallReflection, walls) / std::max(r, 0.05);
          for (int n = centre - kSincHalf + 1; n <= centre + kSincHalf; ++n) {
            if (n < 0) continue;
            const double x = n - delay;
            const double sinc = std::fabs(x) < 1e-9 ? 1.0 : std::sin(kPi * x) / (kPi * x);
            const double win = 0.5 + 0.5 * std::cos(kPi * x / kSincHalf);
            h[n] += gain * sinc * win;
          }
        }
  return h;
}

void Convolve(const std::vector<double>& x, const std::vector<double>& h, std::vector<double>* y) {
  const size_t n = x.size();
  for (size_t i = 0; i < n; ++i) {
    double acc = 0;
    const size_t kmax = std::min(h.size(), i + 1);
    for (size_t k = 0; k < kmax; ++k) acc += h[k] * x[i - k];
    (*y)[i] += acc;
  }
}

bool Talking(double t) {
  for (const auto& iv : scene::kTalk)
    if (t >= iv[0] && t < iv[1]) return true;
  return false;
}

// A voice: syllables of harmonic sound shaped by three moving formants, some
// opened by a fricative, with a wandering pitch.
std::vector<double> Talker(size_t frames, Rng* rng) {
  static const double kVowels[][3] = {{730, 1090, 2440}, {270, 2290, 3010}, {530, 1840, 2480},
                                      {570, 840, 2410},  {300, 870, 2240},  {660, 1720, 2410}};
  std::vector<double> y(frames, 0.0);
  const double syl = 0.24;
  std::vector<double> phase(40, 0.0);
  double fric_lp = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / scene::kRate;
    if (!Talking(t)) continue;
    const int s = static_cast<int>(t / syl);
    const double u = t / syl - s;  // position in the syllable
    const int v = (s * 7 + 3) % 6;
    const double env = u < 0.85 ? std::pow(std::sin(kPi * u / 0.85), 2) : 0.0;
    const double f0 = 125.0 + 25.0 * std::sin(2 * kPi * 0.7 * t) + 10.0 * ((s * 5) % 3);
    double voiced = 0;
    for (int k = 1; k < 40 && k * f0 < 4000.0; ++k) {
      const double f = k * f0;
      double a = 0.02;
      for (int j = 0; j < 3; ++j) {
        const double bw = 80.0 + 40.0 * j;
        a += std::exp(-std::pow((f - kVowels[v][j]) / bw, 2)) / (1 + j);
      }
      phase[k] += 2 * kPi * f / scene::kRate;
      voiced += a * std::sin(phase[k]);
    }
    const double n = rng->Gauss();
    fric_lp = 0.3 * fric_lp + 0.7 * n;
    const double fric = (s % 3 == 0 && u < 0.15) ? 0.25 * (n - fric_lp) : 0.0;
    y[i] = 0.12 * env * voiced + fric;
  }
  return y;
}

// Programme sound: a few notes a channel, changing every half second, over a
// shared bass line and a little noise.
std::vector<double> Programme(size_t frames, int ch, Rng* rng) {
  static const double kScale[] = {261.6, 293.7, 329.6, 349.2, 392.0, 440.0, 493.9, 523.3};
  std::vector<double> y(frames);
  double lp = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / scene::kRate;
    const int bar = static_cast<int>(t / 0.5);
    const double u = t - bar * 0.5;
    const double decay = std::exp(-u * 4.0);
    double s = 0;
    for (int n = 0; n < 3; ++n) {
      const double f = kScale[(bar * (3 + ch) + n * 2 + ch) % 8] * (n == 2 ? 2.0 : 1.0);
      for (int h = 1; h <= 4; ++h) s += decay * std::sin(2 * kPi * f * h * t) / (h * 3.0);
    }
    const double bass = 0.5 * std::sin(2 * kPi * kScale[bar % 8] / 4 * t);
    lp = 0.9 * lp + 0.1 * rng->Gauss();
    y[i] = 0.25 * s + 0.3 * bass + 0.3 * lp;
  }
  return y;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: room_capture OUT.wav [TALKER.wav]\n");
    return 2;
  }
  const size_t frames = static_cast<size_t>(scene::kSeconds * scene::kRate);
  Rng rng(0x6D7572656E64ull);
  const std::vector<double> talk = Talker(frames, &rng);
  const std::vector<double> ref[2] = {Programme(frames, 0, &rng), Programme(frames, 1, &rng)};

  const double az = scene::kTalkerAzimuthDeg * kPi / 180.0;
  const Vec3 talker = {scene::kArray[0] + scene::kTalkerDistance * std::cos(az),
                       scene::kArray[1] + scene::kTalkerDistance * std::sin(az), scene::kArray[2] + scene::kTalkerHeight};
  std::vector<double> mic[4];
  std::vector<double> talker0(frames, 0.0);  // microphone 0's talker image
  std::vector<double> rumble(frames);
  double r1 = 0;
  for (size_t i = 0; i < frames; ++i) {
    r1 = 0.995 * r1 + 0.005 * rng.Gauss();
    rumble[i] = r1;
  }
  for (int m = 0; m < 4; ++m) {
    Vec3 pos;
    MicPosition(m, pos);
    mic[m].assign(frames, 0.0);
    Convolve(talk, RoomResponse(talker, pos), &mic[m]);
    if (m == 0) talker0 = mic[0];
    for (int s = 0; s < 2; ++s) Convolve(ref[s], RoomResponse(scene::kSpeaker[s], pos), &mic[m]);
    double lp = 0;
    for (size_t i = 0; i < frames; ++i) {  // room noise: own hiss and the shared rumble
      lp = 0.6 * lp + 0.4 * rng.Gauss();
      mic[m][i] += 0.0015 * lp + 0.3 * rumble[i];
    }
  }
  double mic_peak = 0, ref_peak = 0;
  for (const auto& c : mic)
    for (double v : c) mic_peak = std::max(mic_peak, std::fabs(v));
  for (const auto& c : ref)
    for (double v : c) ref_peak = std::max(ref_peak, std::fabs(v));
  const double mic_scale = 0.7 * 32768.0 / mic_peak, ref_scale = 0.5 * 32768.0 / ref_peak;

  Wav w;
  w.channels = 6;
  w.rate = scene::kRate;
  w.samples.resize(frames * 6);
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < 6; ++c) {
      const double v = c < 4 ? mic[c][i] * mic_scale : ref[c - 4][i] * ref_scale;
      w.samples[6 * i + c] = qvd::ClampTrunc16s(static_cast<float>(std::floor(v + 0.5)));
    }
  }
  if (!WriteWav(argv[1], w)) {
    std::fprintf(stderr, "room_capture: cannot write %s\n", argv[1]);
    return 1;
  }
  if (argc == 3) {
    Wav t;
    t.channels = 1;
    t.rate = scene::kRate;
    t.samples.resize(frames);
    for (size_t i = 0; i < frames; ++i)
      t.samples[i] = qvd::ClampTrunc16s(static_cast<float>(std::floor(talker0[i] * mic_scale + 0.5)));
    if (!WriteWav(argv[2], t)) {
      std::fprintf(stderr, "room_capture: cannot write %s\n", argv[2]);
      return 1;
    }
  }
  return 0;
}
