// The sound-source tracker in a reverberant shoebox room (image-source
// responses): one talker speaks (speech-like signal) to a 4-microphone
// circular (35 mm radius) or linear (50 mm spacing) array. Prints, per half
// second, the tracker's beam, its feature peak and a plain SRP-PHAT over the
// same spectra, beside the talker's true azimuth.
//
//   tracker_room [--t60 S] [--az DEG] [--dist M] [--linear] [--seconds S]
//                [--x M --y M]   (talker position in the room instead of az/dist)
//                [--far S --far-db DB]  (loudspeakers first)  [--word N V] (StPara word)
//                [--wav CAPTURE --true DEG]  (microphones 0-3 of a capture instead)
#include <cmath>
#include <cstdint>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "EvalSignals.h"
#include "RTSourceTracker.h"
#include "RoomImpulse.h"
#include "toolargs/ToolArgs.h"
#include "toolargs/ToolFiles.h"
#include "toolargs/WavChunks.h"

namespace {
constexpr int kFs = 16000, kHop = 256, kN = 256, kBins = 129, kMics = 4;
constexpr double kPi = 3.14159265358979323846;

// 16-bit PCM WAV: channel count and interleaved samples; false after saying
// why. A missing, unreadable or cut file is said as such, not as a file of
// another format.
bool ReadPcmWav(const char* path, int* channels, std::vector<int16_t>* samples) {
  std::vector<unsigned char> b;
  if (!toolargs::ReadWhole("tracker_room", path, &b)) return false;
  toolargs::WavChunks c;
  uint64_t have = 0, want = 0;
  const toolargs::WavWalk walk = toolargs::WalkWav(b.data(), b.size(), &c, &have, &want);
  if (walk == toolargs::WavWalk::kCut) {
    toolargs::SayCut("tracker_room", path, have, want);
    return false;
  }
  if (walk != toolargs::WavWalk::kWhole || c.format != 1 || c.bits != 16 || c.channels < kMics) {
    std::fprintf(stderr, "cannot read %s as 16-bit PCM with %d or more channels\n", path, kMics);
    return false;
  }
  *channels = c.channels;
  samples->resize(c.data_len / 2);
  for (size_t k = 0; k < samples->size(); ++k) {
    const size_t at = c.data_at + 2 * k;
    (*samples)[k] = static_cast<int16_t>(b[at] | (b[at + 1] << 8));
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  double t60 = 0.6, az = -50, dist = 2.5, seconds = 9.0, px = -1, py = -1, farSec = 0.0, farDb = 0.0;
  bool linear = false;
  std::vector<std::pair<int, float>> words;
  const char* wavPath = nullptr;  // --wav FILE --true DEG: microphones 0-3 of a capture instead of the room
  double wavTrue = 0;  // --word N V: StPara float word N = V
  static const char kUsage[] =
      "usage: tracker_room [--t60 S] [--az DEG] [--dist M] [--linear] [--seconds S] [--x M --y M]\n"
      "                    [--far S] [--far-db DB] [--wav FILE --true DEG] [--word N V]...\n";
  for (int i = 1; i < argc; ++i) {
    auto num = [&]() {
      if (i + 1 >= argc) std::exit(toolargs::Usage(kUsage, argv[i]));
      double v = 0;
      if (!toolargs::ParseNumber(argv[i + 1], -1e6, 1e6, &v)) {
        std::exit(toolargs::BadValue("tracker_room", argv[i], argv[i + 1], "a number"));
      }
      ++i;
      return v;
    };
    if (toolargs::IsHelp(argv[i])) return toolargs::Usage(kUsage);
    if (!std::strcmp(argv[i], "--t60")) t60 = num();
    else if (!std::strcmp(argv[i], "--az")) az = num();
    else if (!std::strcmp(argv[i], "--dist")) dist = num();
    else if (!std::strcmp(argv[i], "--seconds")) seconds = num();
    else if (!std::strcmp(argv[i], "--x")) px = num();
    else if (!std::strcmp(argv[i], "--y")) py = num();
    else if (!std::strcmp(argv[i], "--far")) farSec = num();
    else if (!std::strcmp(argv[i], "--far-db")) farDb = num();
    else if (!std::strcmp(argv[i], "--linear")) linear = true;
    else if (!std::strcmp(argv[i], "--wav") && i + 1 < argc) wavPath = argv[++i];
    else if (!std::strcmp(argv[i], "--true")) wavTrue = num();
    else if (!std::strcmp(argv[i], "--word") && i + 2 < argc) {
      unsigned long long w = 0;
      double v = 0;
      if (!toolargs::ParseUnsigned(argv[i + 1], 85, &w)) return toolargs::BadValue("tracker_room", "--word", argv[i + 1], "a word 0 to 85");
      if (!toolargs::ParseNumber(argv[i + 2], -1e30, 1e30, &v)) return toolargs::BadValue("tracker_room", "--word value", argv[i + 2], "a number");
      i += 2;
      words.emplace_back(static_cast<int>(w), static_cast<float>(v));
    }
    else {
      return toolargs::Usage(kUsage, argv[i]);
    }
  }
  roomir::Room room;
  room.t60 = t60;
  // Array frame: x toward the room (room +y), y toward room -x, z up.
  const roomir::Vec3 c{2.75, 0.15, 1.0};
  auto toRoom = [&](double ax, double ay, double az3) { return roomir::Vec3{c.x - ay, c.y + ax, c.z + az3}; };
  std::vector<roomir::Vec3> mic;
  std::vector<double> mx, my;
  for (int i = 0; i < kMics; ++i) {
    double ax, ay;
    if (linear) {
      ax = 0.0;
      ay = -0.05 * i;
    } else {
      ax = 0.035 * std::cos(2 * kPi * i / kMics);
      ay = 0.035 * std::sin(2 * kPi * i / kMics);
    }
    mx.push_back(ax);
    my.push_back(ay);
    mic.push_back(toRoom(ax, ay, 0.0));
  }
  roomir::Vec3 talker;
  if (px >= 0 && py >= 0) {
    talker = {px, py, 1.2};
  } else {
    const double a = az * kPi / 180;
    talker = toRoom(dist * std::cos(a), dist * std::sin(a), 0.2);
  }
  // True azimuth in the array frame (linear: relative to the array centre).
  const double tax = talker.y - c.y, tay = c.x - talker.x;
  double cy = 0;
  for (double v : my) cy += v / kMics;
  const double trueAz = std::atan2(tay - (linear ? cy : 0.0), tax) * 180 / kPi;

  // Optional far-end stretch first: the two loudspeakers below the array
  // play speech for farSec seconds (farDb: their level against the talker's
  // at the array), then the talker speaks alone for the given seconds.
  const size_t nf = static_cast<size_t>(farSec * kFs);
  const size_t n = nf + static_cast<size_t>(seconds * kFs);
  std::vector<double> s = evalsig::SpeechLike(n - nf, 7, nullptr);
  s.insert(s.begin(), nf, 0.0);
  const roomir::Vec3 spk[2] = {{2.35, 0.10, 0.80}, {3.15, 0.10, 0.80}};
  const int len = static_cast<int>(t60 * kFs);
  std::vector<std::vector<double>> x(kMics);
  std::vector<double> noise = evalsig::ColouredNoise(n, 99, 0.0);
  for (int i = 0; i < kMics; ++i) {
    x[i] = evalsig::Convolve(s, roomir::Impulse(room, talker, mic[i], len));
    std::vector<double> w = evalsig::ColouredNoise(n, 100 + i, 0.0);
    for (size_t t = 0; t < n; ++t) x[i][t] = 0.02 * x[i][t] + 3e-5 * w[t];
  }
  if (nf > 0) {
    for (int j = 0; j < 2; ++j) {
      std::vector<double> f = evalsig::SpeechLike(nf, 31 + 5 * j, nullptr);
      for (int i = 0; i < kMics; ++i) {
        std::vector<double> e = evalsig::Convolve(f, roomir::Impulse(room, spk[j], mic[i], len));
        // The loudspeakers' distance is about a fifth of the talker's:
        // bring their level to farDb against the talker's.
        const double g = 0.02 * std::pow(10.0, farDb / 20.0) / 5.0;
        for (size_t t = 0; t < nf && t < e.size(); ++t) x[i][t] += g * e[t];
      }
    }
  }

  double shownAz = trueAz;
  if (wavPath != nullptr) {
    int ch = 0;
    std::vector<int16_t> pcm;
    if (!ReadPcmWav(wavPath, &ch, &pcm)) return 1;
    const size_t frames = pcm.size() / static_cast<size_t>(ch);
    for (int i = 0; i < kMics; ++i) {
      x[i].assign(frames, 0.0);
      for (size_t t = 0; t < frames; ++t) x[i][t] = pcm[t * static_cast<size_t>(ch) + static_cast<size_t>(i)] / 32768.0;
    }
    shownAz = wavTrue;
  }
  const size_t total = x[0].size();
  const int method = linear ? 4 : 2;
  RTSourceTracker* tr = static_cast<RTSourceTracker*>(CreateRTSourceTracker(method, linear ? 0 : 1, linear ? 50 : 35));
  std::vector<float> scratch(4096);
  if (tr == nullptr || tr->Lock(16000, kMics, scratch.data(), 4096 * 4, 1, 5.0f) != 1) return 1;
  const RTSourceTrackerState& st = tr->State();
  int one = 1;
  tr->SetValue(0, &one);
  if (!words.empty()) {
    unsigned char rec[344];
    tr->GetValue(0, rec);
    for (auto& w : words) {
      if (w.first <= 2) {  // the three integer words
        const int32_t v = static_cast<int32_t>(w.second);
        std::memcpy(rec + 4 * w.first, &v, 4);
      } else {
        std::memcpy(rec + 4 * w.first, &w.second, 4);
      }
    }
    tr->SetValue(1, rec);
  }

  const int G = linear ? 19 : 36;
  std::vector<double> srp(static_cast<size_t>(G), 0.0), srpAll(static_cast<size_t>(G), 0.0);
  std::vector<std::vector<std::complex<double>>> X(kMics, std::vector<std::complex<double>>(kBins));
  std::vector<std::vector<Ipp32fc>> Xf(kMics, std::vector<Ipp32fc>(kBins));
  std::vector<Ipp32fc*> ptr(kMics);
  const int blocks = static_cast<int>(total / kHop) - 1;
  std::printf("t60 %.2f  %s  talker at (%.2f, %.2f) m, true azimuth %.1f deg\n", t60, linear ? "linear" : "circular",
              talker.x, talker.y, shownAz);
  std::printf("   t(s)  beam  featPeak  srp(0.5s)  srp(all)  slots(az:strength)\n");
  float maxExcess = -1e9f, featAt = 0, floorAt = 0;
  for (int b = 0; b < blocks; ++b) {
    for (int i = 0; i < kMics; ++i) {
      std::vector<std::complex<double>> a(kN);
      for (int k = 0; k < kN; ++k) {
        const long t = static_cast<long>(b) * kHop + k;
        a[static_cast<size_t>(k)] = std::sin(kPi * (k + 0.5) / kN) * x[i][static_cast<size_t>(t)];
      }
      evalsig::Fft(a, -1);
      for (int k = 0; k < kBins; ++k) {
        X[i][k] = a[static_cast<size_t>(k)];
        Xf[i][k].re = static_cast<float>(a[k].real());
        Xf[i][k].im = static_cast<float>(a[k].imag());
      }
      ptr[i] = Xf[i].data();
    }
    tr->LocalizeOneBlock(ptr.data());
    {
      const int ti = static_cast<int>(std::lround((shownAz - (linear ? -90 : -180)) / 10.0)) % G;
      const float ex = st.AzFeature[ti] - st.AzFeatureFloor[ti];
      if (ex > maxExcess) maxExcess = ex;
      featAt = st.AzFeature[ti];
      floorAt = st.AzFeatureFloor[ti];
    }
    // SRP-PHAT over 200 Hz .. 4 kHz, in the array's plane.
    for (int g = 0; g < G; ++g) {
      const double th = (linear ? -90 + 10 * g : -180 + 10 * g) * kPi / 180;
      double acc = 0;
      for (int p = 0; p < kMics; ++p)
        for (int q = p + 1; q < kMics; ++q) {
          const double tau = ((mx[p] - mx[q]) * std::cos(th) + (my[p] - my[q]) * std::sin(th)) / roomir::kSoundSpeed;
          for (int k = 4; k < 64; ++k) {
            std::complex<double> cr = X[p][k] * std::conj(X[q][k]);
            const double m = std::abs(cr);
            if (m <= 0) continue;
            const double w = 2 * kPi * k * kFs / kN;
            acc += std::real(cr / m * std::exp(std::complex<double>(0, -w * tau)));
          }
        }
      srp[g] += acc;
      srpAll[g] += acc;
    }
    if ((b + 1) % 31 == 0) {
      int best = 0, bestAll = 0;
      for (int g = 1; g < G; ++g) {
        if (srp[g] > srp[best]) best = g;
        if (srpAll[g] > srpAll[bestAll]) bestAll = g;
      }
      float beam;
      tr->GetValue(1, &beam);
      const int off = linear ? -90 : -180;
      std::printf("  %5.2f %6.0f %8d %9d %9d   ", (b + 1) * kHop / double(kFs), beam, off + 10 * st.AzPeakIdx,
                  off + 10 * best, off + 10 * bestAll);
      for (int k = 0; k < 8; ++k)
        if (st.SlotActive[k]) std::printf(" %.0f:%.1f", off + 10 * st.SlotAz[k], st.SlotStrength[k]);
      std::printf("  vp %.2f | at talker: max F-Ff %.1f, F %.1f Ff %.1f, FloorRange %.2f\n", st.VoiceProb, maxExcess,
                  featAt, floorAt, st.FloorRange);
      maxExcess = -1e9f;
      std::fill(srp.begin(), srp.end(), 0.0);
    }
  }
  delete tr;
  return 0;
}
