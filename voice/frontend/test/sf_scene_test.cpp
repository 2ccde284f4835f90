// The spatial filter on synthetic plane waves: a 4-microphone circular array
// of 50 mm radius, steered by the steering-vector object as the processing
// objects do (vectors regenerated into the shared scratch every block).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "RTSpatialFilter.h"
#include "RTSpatialFilterAPI.h"
#include "RTSteerVectorAPI.h"
#include "array_scene.h"
#include "sf_test_peer.h"

namespace {

constexpr int kN = 257;
constexpr int kV = 258;
constexpr int kMics = 4;
constexpr double kRadius = 50.0;
constexpr float kLookAz = 30.0f;
constexpr int kWarmUp = 4;  // blocks before the analysis window is full

// Takes a ratio of powers, not amplitudes, so -30 dB means one thousandth of the reference power.
double Db(double ratio) { return 10.0 * std::log10(ratio); }

// A steering-vector object and a spatial filter locked on the same scratch memory, as one
// processing chain. The filter starts out disabled after Lock, so the constructor enables it;
// ancOn = 0 leaves just the fixed beam. The channel buffers are sized once, which keeps the
// pointers in in[] valid.
struct Chain {
  explicit Chain(int ancOn = 1) : mem(32016) {
    sv = CreateSteerVector(1, static_cast<int>(kRadius));
    EXPECT_EQ(sv->Lock(16000, kMics, 512, mem.data(), 32016), 1);
    api = CreateRTSpatialFilter(1, 0);
    f = static_cast<RTSpatialFilter*>(api);
    s = std::make_unique<RTSpatialFilterTestPeer>(*f);
    int pairs[] = {0, 1, 1, 2, 2, 3, 3, 0};
    EXPECT_EQ(api->Lock(16000, 256, 512, kMics, 1, pairs, 4, mem.data(), 32016), 1);
    int on = 1;
    api->SetValue(kSfEnable, &on);
    api->SetValue(kSfAncOn, &ancOn);
    for (int m = 0; m < kMics; ++m) {
      x[m].resize(kV);
      in[m] = x[m].data();
    }
  }
  ~Chain() {
    delete api;
    delete sv;
  }
  // One block: spectra in, out[0] / out[1] left in x[0] / x[1].
  void Run(const std::vector<std::vector<Ipp32fc>>& spectra) {
    for (int m = 0; m < kMics; ++m) std::memcpy(x[m].data(), spectra[m].data(), kN * 8);
    int n, len;
    // The order matters: generate the vectors, hand them to the filter, then process. They sit in
    // scratch that the block also uses, so those of an earlier block cannot be relied on.
    Ipp32fc* v = sv->SteerVectorGen(1, kLookAz, 90.0f, &n, &len);
    api->SetValue(kSfSteerVectors, &v);
    api->ProcessOneBlock(in, in);
  }
  std::vector<unsigned char> mem;
  RTSteerVectorAPI* sv;
  RTSpatialFilterAPI* api;
  RTSpatialFilter* f;
  // Held by pointer because the peer consists of references and can only be built once the filter
  // has been created in the constructor body.
  std::unique_ptr<RTSpatialFilterTestPeer> s;  // the filter's state
  std::vector<Ipp32fc> x[kMics];
  Ipp32fc* in[kMics];
};

double Norm(Ipp32fc z) { return static_cast<double>(z.re) * z.re + static_cast<double>(z.im) * z.im; }

TEST(SpatialFilterScene, TargetPassesUndistortedAndStaysOutOfTheBlockingPath) {
  scene::Spec spec;
  spec.geom = scene::Circular(kMics, kRadius);
  spec.sources = {scene::Source{kLookAz, 90.0, 0.0, 1e9, 0.1, 5}};
  spec.seconds = 2.0;
  spec.noiseDownDb = 200.0;
  const auto sig = scene::Synthesize(spec);
  scene::Stft stft(512);
  Chain c;
  // The beam aligns every microphone to microphone 0, so microphone 0 is the
  // undistorted target.
  std::vector<std::vector<Ipp32fc>> X;
  double err = 0, target = 0, block = 0, blockRef = 0, noiseRef = 0;
  for (int j = 0; j < stft.Blocks(sig); ++j) {
    stft.Block(sig, j, X);
    c.Run(X);
    if (j < kWarmUp) continue;
    const RTSpatialFilterTestPeer& f = *c.s;
    for (int k = 0; k < kN; ++k) {
      // X still holds the original spectra because Run copies them, so the in-place output can be
      // compared with the untouched input.
      err += Norm(Ipp32fc{c.x[0][k].re - X[0][k].re, c.x[0][k].im - X[0][k].im});
      target += Norm(X[0][k]);
      noiseRef += Norm(c.x[1][k]);
      // The blocking signals before their scaling (0.5 below the split, 0.5 / P above).
      const double unscale = k < f.SplitBin ? 2.0 : 2.0 * f.NumPairs;
      for (int i = 0; i < f.NumPairs; ++i) {
        block += Norm(f.Block[i][k]) * unscale * unscale;
        blockRef += Norm(X[f.Pairs[i][0]][k]);
      }
    }
  }
  const double distortion = Db(err / target), leakage = Db(block / blockRef), leakOut = Db(noiseRef / target);
  if (getenv("SF_VERBOSE")) {
    printf("target distortion %.1f dB, blocking leakage %.1f dB, noise reference %.1f dB\n", distortion, leakage,
           leakOut);
  }
  EXPECT_LE(distortion, -30.0);
  EXPECT_LE(leakage, -30.0);
  EXPECT_LE(leakOut, -30.0);
}

// Closed form: with the steering at theta0 and a plane wave from theta, every
// band bin contributes cos of the phase that the alignment leaves between
// microphone m and microphone 0.
double ClosedFormCoherence(double theta, double theta0, int lo, int hi) {
  const scene::Geometry g = scene::Circular(kMics, kRadius);
  // The time in seconds by which microphone m leads the array centre for a wave from th, found by
  // projecting its position on the direction of arrival.
  auto lead = [&](int m, double th) {
    const double t = th * scene::kPi / 180.0;
    return (g[m].x * std::cos(t) + g[m].y * std::sin(t)) / scene::kSoundMmPerS;
  };
  double s = 0;
  for (int m = 1; m < kMics; ++m) {
    // What is left of the delay against microphone 0 once the steering has compensated for theta0.
    // With theta equal to theta0 it is 0, every cosine is 1 and the result is exactly 1.
    const double dt = (lead(m, theta) - lead(0, theta)) - (lead(m, theta0) - lead(0, theta0));
    for (int k = lo; k < hi; ++k) s += std::cos(2.0 * scene::kPi * (k * 16000.0 / 512.0) * dt);
  }
  // The mean over the bins lo to hi - 1 and the microphones other than 0. The band must not be
  // empty, or this divides by zero.
  return s / ((hi - lo) * (kMics - 1));
}

TEST(SpatialFilterScene, CoherenceReadOutMatchesItsClosedForm) {
  // The band is moved inside the sources' 200 Hz to 4 kHz.
  SfPara p = DefaultSfPara;
  p.CohBandLowHz = 1000.0f;
  p.CohBandHighHz = 3800.0f;
  for (double offset : {0.0, 15.0, 30.0, 60.0, 90.0, 135.0, 180.0}) {
    scene::Spec spec;
    spec.geom = scene::Circular(kMics, kRadius);
    spec.sources = {scene::Source{kLookAz + offset, 90.0, 0.0, 1e9, 0.1, 9}};
    spec.seconds = 0.6;
    spec.noiseDownDb = 40.0;
    const auto sig = scene::Synthesize(spec);
    scene::Stft stft(512);
    Chain c;
    c.api->SetValue(kSfPara, &p);
    // The band edges are read back from the filter after the record was set, so both sides average
    // over the same bins. The low edge of 1000 Hz, for example, is bin 32.
    const double expect = ClosedFormCoherence(kLookAz + offset, kLookAz, c.s->BandLo, c.s->BandHi);
    std::vector<std::vector<Ipp32fc>> X;
    double worst = 0;
    for (int j = 0; j < stft.Blocks(sig); ++j) {
      stft.Block(sig, j, X);
      c.Run(X);
      if (j < kWarmUp) continue;
      float coh = 0;
      c.api->GetValue(kSfCoherence, &coh);
      worst = std::max(worst, std::fabs(coh - expect));
      EXPECT_NEAR(coh, expect, 0.02) << "offset " << offset << " block " << j;
    }
    if (getenv("SF_VERBOSE")) printf("offset %5.1f: closed form %.4f, worst deviation %.4f\n", offset, expect, worst);
  }
}

TEST(SpatialFilterScene, InterfererOffTheLookDirectionIsCancelled) {
  scene::Spec spec;
  spec.geom = scene::Circular(kMics, kRadius);
  spec.sources = {scene::Source{kLookAz + 90.0, 90.0, 0.0, 1e9, 0.1, 21}};
  spec.seconds = 6.0;
  const auto sig = scene::Synthesize(spec);
  scene::Stft stft(512);
  // Two chains receive identical spectra and differ only in the canceller, so the power ratio of
  // their outputs is the canceller's gain. Each has its own scratch, since blocks overwrite it.
  Chain gsc(1), fixed(0);
  const double edges[4] = {500, 1000, 2000, 3000};
  double pg[3] = {}, pf[3] = {};
  std::vector<std::vector<Ipp32fc>> X;
  // The first two thirds of the blocks let the canceller adapt, and only the last third is
  // measured.
  const int train = stft.Blocks(sig) * 2 / 3;
  for (int j = 0; j < stft.Blocks(sig); ++j) {
    stft.Block(sig, j, X);
    gsc.Run(X);
    fixed.Run(X);
    if (j < train) continue;
    for (int k = 0; k < kN; ++k) {
      const double hz = k * 16000.0 / 512.0;
      for (int b = 0; b < 3; ++b) {
        // Bands are half open so that a shared edge counts once: 1000 Hz (bin 32) belongs to the
        // second band. The last band also includes its upper edge, 3000 Hz or bin 96.
        if (hz >= edges[b] && (hz < edges[b + 1] || (b == 2 && hz <= edges[3]))) {
          pg[b] += Norm(gsc.x[0][k]);
          pf[b] += Norm(fixed.x[0][k]);
        }
      }
    }
  }
  for (int b = 0; b < 3; ++b) {
    const double gain = Db(pf[b] / pg[b]);
    if (getenv("SF_VERBOSE")) printf("%4.0f-%4.0f Hz: %.1f dB below the fixed beam\n", edges[b], edges[b + 1], gain);
    // 6 dB means that the fixed beam leaves about four times as much interferer power as the
    // adaptive output in that band.
    EXPECT_GE(gain, 6.0) << edges[b] << " Hz band";
  }
}

}  // namespace
