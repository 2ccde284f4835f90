// Scene generator of RoomScene.h: image-source room responses, fast
// convolution, speech from files, seeded noise.
#include "RoomScene.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

#include "WavFile.h"

namespace roomscene {

// The spans touch and each end is exclusive, so 8.0 s is near end only. Near-end speech fills 12 s
// in all and far-end speech 16 s; MakeScene's speech offsets rely on those sums.
const StretchSpan kStretches[5] = {{0.0, 8.0, Stretch::kFarEnd},
                                   {8.0, 12.0, Stretch::kNearEnd},
                                   {12.0, 16.0, Stretch::kDoubleTalk},
                                   {16.0, 20.0, Stretch::kFarEnd},
                                   {20.0, 24.0, Stretch::kNearEnd}};

const std::vector<RoomSpec>& Rooms() {
  static const std::vector<RoomSpec> kRooms = {
      {"circular T60 0.25", Array::kCircular35, {4.5, 4.0, 2.6}, 0.25, 20.0, 1.5, 1.15, 11},
      {"circular T60 0.40", Array::kCircular35, {5.5, 4.5, 2.7}, 0.40, -40.0, 2.0, 1.20, 12},
      {"circular T60 0.60", Array::kCircular35, {5.5, 5.5, 2.8}, 0.60, -60.0, 2.5, 1.15, 13},
      {"linear T60 0.30", Array::kLinear50, {4.5, 4.0, 2.6}, 0.30, 35.0, 1.0, 1.60, 14},
      {"linear T60 0.45", Array::kLinear50, {6.0, 4.5, 2.7}, 0.45, -25.0, 2.2, 1.15, 15},
      {"linear T60 0.60", Array::kLinear50, {6.5, 5.5, 2.8}, 0.60, 50.0, 3.0, 1.20, 16},
  };
  return kRooms;
}

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kSoundSpeed = 343.0;
// Taps on each side of a fractional arrival time; RoomResponse also keeps this margin free at the
// end of the response.
constexpr int kSincHalf = 8;
constexpr int kFftSize = 16384;
// Half the transform holds signal and half holds response: 8192 + 8192 - 1 samples fit in 16384,
// so the circular product never wraps onto itself.
constexpr int kMaxTaps = kFftSize / 2;

// The array sits at the middle of the television's lower edge, 0.1 m from the
// wall y = 0; the loudspeakers 0.3 m to either side and 0.17 m below it.
constexpr double kArrayY = 0.10, kArrayZ = 0.95;
constexpr double kSpeakerDx = 0.30, kSpeakerY = 0.08, kSpeakerZ = 0.78;

// Levels (16-bit scale): loudspeaker feeds and their echo at microphone 0,
// the talker's direct sound at 1 m, room noise.
constexpr double kRefLevel = 0.1 * 32768.0;   // -20 dBFS active
constexpr double kEchoLevel = 0.125 * 32768.0;  // -18 dBFS active at microphone 0
constexpr double kTalkerAt1m = 0.0316 * 32768.0;  // -30 dBFS active, direct sound
constexpr double kHissLevel = 0.0008 * 32768.0;
constexpr double kRumbleLevel = 0.0012 * 32768.0;

// Xorshift generator: the same seed gives the same draws, so the order of calls is part of a
// scene's definition. A state of zero would stay zero for good; the added constant keeps small
// seeds, 0 included, away from it.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x6D7572656E64ull) {}
  double Uniform() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    // The top 53 bits times 2^-53 fill a double exactly, giving values from 0 up to but not
    // including 1.
    return static_cast<double>(s_ >> 11) * (1.0 / 9007199254740992.0);
  }
  // Box-Muller, cosine half only: each call uses two uniform draws and keeps nothing for the next
  // call.
  double Gauss() {
    double u1 = Uniform(), u2 = Uniform();
    // log(0) would be infinite; this floor also limits a draw to about 7.4 in size.
    if (u1 < 1e-12) u1 = 1e-12;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
  }

 private:
  uint64_t s_;
};

using cd = std::complex<double>;

// A signal cut into blocks of kFftSize - kMaxTaps samples, each transformed
// with zero padding, ready for overlap-add with any response of up to
// kMaxTaps taps.
struct Spectra {
  std::vector<std::vector<cd>> blocks;
};

// Transforming the signal once lets Convolve reuse it for all four microphones. The upper half of
// each block stays zero as room for the response's tail.
Spectra Transform(const std::vector<double>& x) {
  Spectra s;
  const size_t hop = kFftSize - kMaxTaps;
  for (size_t at = 0; at < x.size(); at += hop) {
    std::vector<cd> b(kFftSize);
    for (size_t i = 0; i < hop && at + i < x.size(); ++i) b[i] = x[at + i];
    Fft(&b, false);
    s.blocks.push_back(std::move(b));
  }
  return s;
}

// y += x * h.
void Convolve(const Spectra& x, const std::vector<double>& h, double gain, std::vector<double>* y) {
  std::vector<cd> hf(kFftSize);
  // Putting the gain into the response applies it once for all blocks; taps beyond kMaxTaps are
  // dropped.
  for (size_t i = 0; i < h.size() && i < static_cast<size_t>(kMaxTaps); ++i) hf[i] = h[i] * gain;
  Fft(&hf, false);
  const size_t hop = kFftSize - kMaxTaps;
  std::vector<cd> b(kFftSize);
  for (size_t k = 0; k < x.blocks.size(); ++k) {
    for (int i = 0; i < kFftSize; ++i) b[i] = x.blocks[k][i] * hf[i];
    Fft(&b, true);
    for (int i = 0; i < kFftSize; ++i) {
      // Consecutive blocks start one hop apart but are two hops long, so each tail adds onto the
      // next block's start. The caller must hand in y zeroed, or holding a signal to add to; what
      // runs past its end is cut.
      const size_t at = k * hop + i;
      if (at < y->size()) (*y)[at] += b[i].real();
    }
  }
}

// Room response from src to mic: every image source whose sound arrives
// within `taps` samples, attenuated by distance and by the walls it met,
// placed with a windowed-sinc fractional delay.
std::vector<double> RoomResponse(const double room[3], double beta, const double src[3], const double mic[3],
                                 int taps) {
  std::vector<double> h(taps, 0.0);
  // Farthest path in metres, held back by kSincHalf samples so the pulse of the last arrival still
  // fits in h. With 3200 taps: 3192 / 16000 * 343 = 68.4 m.
  const double reach = static_cast<double>(taps - kSincHalf) / kRate * kSoundSpeed;
  int lim[3];
  // Images repeat every two room lengths; the extra one covers the offsets of source and
  // microphone inside the room. A reach of 68.4 m in a 4.5 m room gives ceil(7.6) + 1 = 9.
  for (int k = 0; k < 3; ++k) lim[k] = static_cast<int>(std::ceil(reach / (2.0 * room[k]))) + 1;
  for (int mx = -lim[0]; mx <= lim[0]; ++mx)
    for (int my = -lim[1]; my <= lim[1]; ++my)
      for (int mz = -lim[2]; mz <= lim[2]; ++mz)
        for (int q = 0; q < 8; ++q) {
          const int m[3] = {mx, my, mz};
          double d2 = 0;
          int walls = 0;
          for (int k = 0; k < 3; ++k) {
            // Bit k of q mirrors the source on axis k, so q runs through the eight mirror
            // combinations.
            const int qk = (q >> k) & 1;
            const double img = (1 - 2 * qk) * src[k] + 2.0 * m[k] * room[k];
            d2 += (img - mic[k]) * (img - mic[k]);
            // Counts reflections on this axis. With m = 0 and no mirror it is the direct path, 0
            // walls; m = 0 mirrored lies at -src, 1 wall; m = 1 mirrored lies at 2 * room - src,
            // also 1; m = 1 unmirrored takes 2.
            walls += std::abs(m[k] - qk) + std::abs(m[k]);
          }
          const double r = std::sqrt(d2);
          if (r > reach) continue;
          const double delay = r / kSoundSpeed * kRate;
          const int centre = static_cast<int>(delay);
          // Spherical spreading times one factor of beta per wall; the 0.05 m floor keeps the gain
          // finite when source and microphone nearly meet.
          const double g = std::pow(beta, walls) / (4.0 * kPi * std::max(r, 0.05));
          for (int n = centre - kSincHalf + 1; n <= centre + kSincHalf; ++n) {
            if (n < 0 || n >= taps) continue;
            const double x = n - delay;
            const double sinc = std::fabs(x) < 1e-9 ? 1.0 : std::sin(kPi * x) / (kPi * x);
            // The raised cosine falls to zero at kSincHalf samples from the arrival, so the pulse
            // ends without a step.
            h[n] += g * sinc * (0.5 + 0.5 * std::cos(kPi * x / kSincHalf));
          }
        }
  // Frequency-independent walls give the response a large DC part that no
  // room has; a second-order high-pass at 80 Hz (Butterworth) takes it out.
  const double w = std::tan(kPi * 80.0 / kRate), k = 1.0 / (1.0 + std::sqrt(2.0) * w + w * w);
  // The feed-forward weights are b0 times 1, -2, 1, which sum to zero: a constant input gives no
  // output once settled.
  const double b0 = k, a1 = 2.0 * (w * w - 1.0) * k, a2 = (1.0 - std::sqrt(2.0) * w + w * w) * k;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (double& v : h) {
    const double y = b0 * (v - 2.0 * x1 + x2) - a1 * y1 - a2 * y2;
    // The histories move oldest first, and x1 must take v before the filtered value overwrites it.
    x2 = x1, x1 = v, y2 = y1, y1 = y;
    v = y;
  }
  return h;
}

// Level of the active part: RMS over the 20 ms frames within 40 dB of the
// loudest.
double ActiveRms(const std::vector<double>& x) {
  const size_t frame = kRate / 50;
  std::vector<double> p;
  double top = 0;
  for (size_t at = 0; at + frame <= x.size(); at += frame) {
    double s = 0;
    for (size_t i = 0; i < frame; ++i) s += x[at + i] * x[at + i];
    p.push_back(s / frame);
    top = std::max(top, s / frame);
  }
  double sum = 0;
  size_t n = 0;
  for (double v : p)
    if (v > top * 1e-4) sum += v, ++n;
  // Zero for silence, where no frame exceeds the threshold, and for input shorter than one 20 ms
  // frame. Callers that divide by the result need a signal that is not silent.
  return n ? std::sqrt(sum / n) : 0.0;
}

// Windowed-sinc interpolation at each output instant, with positions counted in input frames.
std::vector<float> Resample(const std::vector<int16_t>& in, int rate) {
  if (rate == kRate) return std::vector<float>(in.begin(), in.end());
  const double step = static_cast<double>(rate) / kRate;
  // Cutoff as a fraction of the input's Nyquist frequency, 6 % below the lower of the two
  // Nyquists. From 48 kHz, step is 3 and cut 0.313, or 7520 Hz; from 8 kHz, cut is 0.94, or 3760
  // Hz.
  const double cut = std::min(1.0, 1.0 / step) * 0.94;
  const int half = 24;
  std::vector<float> out(static_cast<size_t>(in.size() / step));
  for (size_t j = 0; j < out.size(); ++j) {
    const double t = j * step;
    const long c = static_cast<long>(t);
    double acc = 0;
    for (long n = c - half + 1; n <= c + half; ++n) {
      if (n < 0 || n >= static_cast<long>(in.size())) continue;
      const double x = (t - n) * cut;
      const double s = std::fabs(x) < 1e-9 ? 1.0 : std::sin(kPi * x) / (kPi * x);
      // The factor cut keeps the passband gain near 1, since a sinc widened by 1 / cut sums to 1 /
      // cut.
      acc += in[n] * cut * s * (0.5 + 0.5 * std::cos(kPi * (t - n) / half));
    }
    out[j] = static_cast<float>(acc);
  }
  return out;
}

// Copies len seconds of src from offset `from` (s) to dst at `at` (s), with
// 10 ms fades at both ends.
void Place(const std::vector<float>& src, double from, double at, double len, double gain, std::vector<double>* dst) {
  // Samples are added to dst, not written over it, which is how two voices mix in one feed.
  // Copying stops early when either signal ends.
  const size_t n = static_cast<size_t>(len * kRate), s0 = static_cast<size_t>(from * kRate),
               d0 = static_cast<size_t>(at * kRate), fade = kRate / 100;
  for (size_t i = 0; i < n && s0 + i < src.size() && d0 + i < dst->size(); ++i) {
    double w = 1.0;
    if (i < fade) w = static_cast<double>(i) / fade;
    if (n - i < fade) w = static_cast<double>(n - i) / fade;
    (*dst)[d0 + i] += gain * w * src[s0 + i];
  }
}

void MicPosition(const RoomSpec& spec, int i, double out[3]) {
  // Circle: microphone 0 points to +x and microphone 1 into the room. Line: x offsets run +75,
  // +25, -25, -75 mm, so microphone 0 has the largest x.
  const double cx = spec.room[0] / 2;
  if (spec.array == Array::kCircular35) {
    const double a = kPi / 2.0 * i;
    out[0] = cx + 0.035 * std::cos(a);
    out[1] = kArrayY + 0.035 * std::sin(a);
  } else {
    out[0] = cx + (1.5 - i) * 0.05;
    out[1] = kArrayY;
  }
  out[2] = kArrayZ;
}
}  // namespace

// In-place radix-2 transform; the length must be a power of two. Only the inverse divides by n, so
// forward then inverse returns the input.
void Fft(std::vector<cd>* a, bool inverse) {
  std::vector<cd>& x = *a;
  const size_t n = x.size();
  // j counts in bit-reversed order beside i: for n = 8, i = 1 meets j = 4. Swapping only when i <
  // j exchanges each pair once; a second swap would undo the first.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double ang = 2 * kPi / static_cast<double>(len) * (inverse ? 1 : -1);
    const cd wl(std::cos(ang), std::sin(ang));
    for (size_t i = 0; i < n; i += len) {
      cd w(1);
      for (size_t k = 0; k < len / 2; ++k) {
        // Both values are taken before either slot is written, since the butterfly overwrites its
        // own inputs.
        const cd u = x[i + k], v = x[i + k + len / 2] * w;
        x[i + k] = u + v;
        x[i + k + len / 2] = u - v;
        w *= wl;
      }
    }
  }
  if (inverse)
    for (cd& v : x) v /= static_cast<double>(n);
}

bool LoadSpeech(const std::string& dir, Speech* speech, const char* tool) {
  const char* names[3] = {"near.wav", "far_a.wav", "far_b.wav"};
  std::vector<float>* dst[3] = {&speech->near, &speech->far_a, &speech->far_b};
  for (int k = 0; k < 3; ++k) {
    Wav w;
    const std::string path = dir + "/" + names[k];
    const WavRead read = ReadWav(tool, path, &w);  // a missing or cut file is said as such
    // ReadWav has already printed the reason here, so a second message would be misleading.
    if (read == WavRead::kSaid) return false;
    if (read != WavRead::kOk || w.channels != 1) {
      std::fprintf(stderr, "%s: %s is not a one-channel 16-bit WAV file\n", tool, path.c_str());
      return false;
    }
    // Bringing a rate up to 16 kHz makes 16000 / rate frames of each one and
    // costs the resampler's taps for every frame made: below the lowest rate
    // speech is kept at, a small file would ask for minutes and gigabytes.
    if (w.rate < static_cast<uint32_t>(kLowestSpeechRate) || w.rate > static_cast<uint32_t>(kHighestSpeechRate)) {
      const bool low = w.rate < static_cast<uint32_t>(kLowestSpeechRate);
      std::fprintf(stderr, "%s: %s: a rate of %lu Hz cannot be brought to %d kHz (%d Hz at %s)\n", tool,
                   path.c_str(), static_cast<unsigned long>(w.rate), kRate / 1000,
                   low ? kLowestSpeechRate : kHighestSpeechRate, low ? "least" : "most");
      return false;
    }
    *dst[k] = Resample(w.samples, static_cast<int>(w.rate));
    const std::vector<double> d(dst[k]->begin(), dst[k]->end());
    const double a = ActiveRms(d);
    if (a <= 0) {
      std::fprintf(stderr, "%s: %s is silent\n", tool, path.c_str());
      return false;
    }
    // Unit active level makes the gains applied in MakeScene act as levels, however loud the
    // recording was. On a failed load, tracks read earlier stay filled.
    for (float& v : *dst[k]) v = static_cast<float>(v / a);
  }
  return true;
}

bool WriteCapture(const Scene& sc, const std::string& capture_path, const std::string& talker_path,
                  const char* tool) {
  Wav cap;
  cap.channels = 6;
  cap.rate = kRate;
  cap.samples.resize(static_cast<size_t>(kFrames) * 6);
  Wav tk;
  tk.channels = 1;
  tk.rate = kRate;
  tk.samples.resize(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    // MakeScene has already rounded and clamped these channels, so the cast loses nothing; talker0
    // is kept unrounded and gets both steps below.
    for (int c = 0; c < 4; ++c) cap.samples[6 * i + c] = static_cast<int16_t>(sc.mic[c][i]);
    for (int c = 0; c < 2; ++c) cap.samples[6 * i + 4 + c] = static_cast<int16_t>(sc.ref[c][i]);
    tk.samples[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, std::floor(sc.talker0[i] + 0.5))));
  }
  // The talker file is tried only after the capture was written; an empty talker path counts as
  // success.
  return WriteWav(capture_path, cap, tool) && (talker_path.empty() || WriteWav(talker_path, tk, tool));
}

double NearEndLevel(const std::vector<float>& x) {
  double p = 0;
  long n = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    if (!InStretch(static_cast<double>(i) / kRate, Stretch::kNearEnd)) continue;
    p += static_cast<double>(x[i]) * x[i];
    ++n;
  }
  // Power relative to full scale: a steady 3276.8 gives -20 dB. The small addend turns silence
  // into -300 dB instead of minus infinity, and max covers a signal with no near-end samples.
  return 10.0 * std::log10(p / std::max(n, 1L) / (32768.0 * 32768.0) + 1e-30);
}

bool InStretch(double t, Stretch kind) {
  for (const StretchSpan& s : kStretches)
    if (s.kind == kind && t >= s.from && t < s.to) return true;
  return false;
}

// Order matters: speech offsets are drawn first, then rumble, then each microphone's hiss, and
// moving one draw changes all later noise. Sources are placed and levelled before convolution,
// while the echo is levelled after it.
void MakeScene(const RoomSpec& spec, const Speech& speech, Scene* scene) {
  scene->spec = spec;
  Rng rng(spec.seed);
  const double cx = spec.room[0] / 2;
  const double centre[3] = {cx, kArrayY, kArrayZ};
  const double az = spec.view_azimuth * kPi / 180.0;
  // view_azimuth is measured from the array's forward axis, +y, and grows towards +x.
  const double talker[3] = {cx + spec.distance * std::sin(az), kArrayY + spec.distance * std::cos(az), spec.height};
  const double speakers[2][3] = {{cx - kSpeakerDx, kSpeakerY, kSpeakerZ}, {cx + kSpeakerDx, kSpeakerY, kSpeakerZ}};

  // Walls for the reverberation time (Sabine), one reflection factor for all.
  const double v = spec.room[0] * spec.room[1] * spec.room[2];
  const double s = 2 * (spec.room[0] * spec.room[1] + spec.room[0] * spec.room[2] + spec.room[1] * spec.room[2]);
  // Sabine solved for absorption: a 4.5 x 4.0 x 2.6 m room has v = 46.8 and s = 80.2, so T60 0.25
  // gives alpha 0.376 and beta 0.79. The cap keeps the root's argument positive. Alpha is a share
  // of energy, hence the root for a pressure factor.
  const double alpha = std::min(0.95, 0.161 * v / (s * spec.t60));
  const double beta = std::sqrt(1.0 - alpha);
  // Responses reach down to about -40 dB.
  const int taps = std::min(kMaxTaps, static_cast<int>(spec.t60 * 0.7 * kRate) + 400);

  // Sources: the talker in the near-end stretches, the two loudspeakers in the
  // far-end ones (each mostly its own voice, a little of the other's), at
  // seeded places in the speech.
  std::vector<double> near(kFrames, 0.0), feed[2] = {std::vector<double>(kFrames, 0.0), std::vector<double>(kFrames, 0.0)};
  // The stretches use 12 s of near speech, with half a second spare; a 30 s recording can start
  // anywhere in its first 17.5 s, a short one starts at 0.
  const double near_room = std::max(0.0, speech.near.size() / static_cast<double>(kRate) - 12.5);
  const double far_room = std::max(0.0, std::min(speech.far_a.size(), speech.far_b.size()) / static_cast<double>(kRate) - 16.5);
  double near_at = rng.Uniform() * near_room, far_at = rng.Uniform() * far_room;
  for (const StretchSpan& st : kStretches) {
    const double len = st.to - st.from;
    if (st.kind != Stretch::kFarEnd) {
      Place(speech.near, near_at, st.from, len, 1.0, &near);
      near_at += len;
    }
    if (st.kind != Stretch::kNearEnd) {
      Place(speech.far_a, far_at, st.from, len, 1.0, &feed[0]);
      Place(speech.far_b, far_at, st.from, len, 0.3, &feed[0]);
      Place(speech.far_b, far_at, st.from, len, 1.0, &feed[1]);
      Place(speech.far_a, far_at, st.from, len, 0.3, &feed[1]);
      far_at += len;
    }
  }
  for (auto& f : feed) {
    // One gain per feed, after mixing, so both loudspeakers play at the same active level.
    const double g = kRefLevel / ActiveRms(f);
    for (double& x : f) x *= g;
  }
  const Spectra near_f = Transform(near), feed_f[2] = {Transform(feed[0]), Transform(feed[1])};

  std::vector<double> talk[4], echo[4];
  for (int m = 0; m < 4; ++m) {
    double pos[3];
    MicPosition(spec, m, pos);
    talk[m].assign(kFrames, 0.0);
    echo[m].assign(kFrames, 0.0);
    // The factor 4 pi cancels the one in RoomResponse, so the direct sound has gain 1 at 1 m and
    // 1/2 at 2 m.
    Convolve(near_f, RoomResponse(spec.room, beta, talker, pos, taps), kTalkerAt1m * 4.0 * kPi, &talk[m]);
    for (int k = 0; k < 2; ++k) Convolve(feed_f[k], RoomResponse(spec.room, beta, speakers[k], pos, taps), 1.0, &echo[m]);
  }
  // Taken from microphone 0 and used for all four, which keeps the level differences between
  // microphones.
  const double echo_gain = kEchoLevel / ActiveRms(echo[0]);

  std::vector<double> rumble(kFrames);
  double r1 = 0, r2 = 0;
  for (double& x : rumble) {
    // Two low-pass stages in a row leave mainly slow movement. The one rumble signal goes to all
    // microphones, whereas the hiss is drawn separately for each.
    r1 = 0.99 * r1 + 0.01 * rng.Gauss();
    r2 = 0.9 * r2 + 0.1 * r1;
    x = r2;
  }
  double rumble_rms = 0;
  for (double x : rumble) rumble_rms += x * x;
  rumble_rms = std::sqrt(rumble_rms / kFrames);
  for (int m = 0; m < 4; ++m) {
    scene->mic[m].resize(kFrames);
    double lp = 0;
    for (int i = 0; i < kFrames; ++i) {
      // This smoothing leaves an RMS of 0.5 (0.16 / (1 - 0.36) = 0.25 in power), so the hiss sits
      // at half of kHissLevel; the rumble is divided by its own RMS and meets its level exactly.
      lp = 0.6 * lp + 0.4 * rng.Gauss();
      const double x = talk[m][i] + echo_gain * echo[m][i] + kHissLevel * lp + kRumbleLevel * rumble[i] / rumble_rms;
      scene->mic[m][i] = static_cast<float>(std::max(-32768.0, std::min(32767.0, std::floor(x + 0.5))));
    }
  }
  for (int k = 0; k < 2; ++k) {
    scene->ref[k].resize(kFrames);
    for (int i = 0; i < kFrames; ++i)
      scene->ref[k][i] = static_cast<float>(std::max(-32768.0, std::min(32767.0, std::floor(feed[k][i] + 0.5))));
  }
  // The reference parts for microphone 0 stay unrounded and without noise, so mic[0] less both
  // leaves noise, rounding and clipping.
  scene->talker0.assign(talk[0].begin(), talk[0].end());
  scene->echo0.resize(kFrames);
  for (int i = 0; i < kFrames; ++i) scene->echo0[i] = static_cast<float>(echo_gain * echo[0][i]);

  // Blocks in which the talker is heard: within 30 dB of its loudest block.
  double top = 0;
  std::vector<double> bp(kFrames / 256, 0.0);
  for (int b = 0; b < kFrames / 256; ++b) {
    for (int i = 0; i < 256; ++i) bp[b] += talk[0][b * 256 + i] * talk[0][b * 256 + i];
    top = std::max(top, bp[b]);
  }
  // A power ratio of 1e-3 is 30 dB; the strict comparison marks no block when the talker is silent
  // throughout.
  for (int b = 0; b < kFrames / 256; ++b) scene->talking[b] = bp[b] > top * 1e-3;

  const double d[3] = {talker[0] - centre[0], talker[1] - centre[1], talker[2] - centre[2]};
  const double horiz = std::hypot(d[0], d[1]), r = std::sqrt(horiz * horiz + d[2] * d[2]);
  if (spec.array == Array::kCircular35) {
    // Counted from microphone 0's direction, +x, towards +y: a view azimuth of 20 degrees becomes
    // 70, and -40 becomes 130.
    scene->true_azimuth = std::atan2(d[1], d[0]) * 180.0 / kPi;
    // 90 means in the array's plane; above and below give the same figure. A talker 0.2 m higher
    // at 1.5 m gives 82.4.
    scene->true_elevation = 90.0 - std::atan2(std::fabs(d[2]), horiz) * 180.0 / kPi;
    scene->array_type = 1, scene->tracker_method = 2, scene->spacing_mm = 35;
  } else {
    // A line measures only the angle to its own axis, so height draws the figure towards 0: 35
    // degrees at 1 m, 0.65 m above the array, becomes 28.7.
    scene->true_azimuth = std::asin(d[0] / r) * 180.0 / kPi;
    scene->true_elevation = 90.0;
    scene->array_type = 0, scene->tracker_method = 4, scene->spacing_mm = 50;
  }
}

}  // namespace roomscene
