/*
 * Tests a noise-reduction postfilter that takes two 257-bin spectra, a beam and a noise reference,
 * and writes one gain-weighted beam spectrum to both outputs. The first tests cover creation,
 * locking, parameter records and settings. The block tests then check finite results, the start-up
 * counter and independence from old work-block contents. RefNr repeats the gain rules in double
 * precision with its own state, and the last test feeds it and the object the same scenes and
 * compares their stages after each block. Order matters throughout: the work block must be locked
 * and the enable setting made before gains apply, and both sides must get the same record and
 * settings before the first block.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "BSSNrLt.h"
#include "BSSNRLTAPI.h"
#include "testkit.h"

namespace {

// Bins 0 to 256 of a 512-point transform at 16000 Hz, 31.25 Hz apart, so bin 256 lies at 8000 Hz.
constexpr int kBins = 257;

struct Nr {
  // The vector holds 64 bytes more than the 6240 that Lock() reports to the object.
  Nr() : work(6240 + 64, 0) {
    api = CreateBssNrLt();
    // This is a second view of the object behind api, used for reading internal state. Only api is
    // deleted.
    nr = static_cast<BSSNrLt*>(api);
  }
  // The destructor body runs before the members are destroyed, so the work block outlives the
  // object that was given a pointer to it.
  ~Nr() { delete api; }
  bool Lock() { return api->Lock(16000, 2, work.data(), 6240) == 1; }
  // SetValue takes an untyped pointer, so the caller has to pick the overload that fits the
  // identifier: Set for int settings, SetF for the float ones such as kBssNrCoherence.
  void Set(int id, int v) { api->SetValue(id, &v); }
  void SetF(int id, float v) { api->SetValue(id, &v); }
  BSSNRLTAPI* api = nullptr;
  BSSNrLt* nr = nullptr;
  std::vector<unsigned char> work;
};

std::vector<Ipp32fc> RandomSpectrum(uint32_t seed, float scale) {
  std::vector<float> v = testkit::RandomFloats(2 * kBins, seed, -scale, scale);
  std::vector<Ipp32fc> s(kBins);
  // The random values are used in pairs: bin k takes its real part from v[2k] and its imaginary
  // part from v[2k + 1].
  for (int k = 0; k < kBins; ++k) s[k] = {v[2 * k], v[2 * k + 1]};
  return s;
}

// The loop reads 257 entries from both vectors without looking at their sizes, so neither may be
// shorter.
bool SameSpectrum(const std::vector<Ipp32fc>& a, const std::vector<Ipp32fc>& b) {
  for (int k = 0; k < kBins; ++k) {
    if (!testkit::SameFloat(a[k].re, b[k].re) || !testkit::SameFloat(a[k].im, b[k].im)) return false;
  }
  return true;
}

TEST(NrObject, FactoryFailsCleanlyAtEveryAllocation) {
  const int64_t live = qvd::GetHeapStats().live;
  int created = 0;
  // The loop ends at the first k for which creation succeeds. If none of the 39 values gets there,
  // created stays 0 and the check after the loop fails.
  for (uint64_t k = 1; k < 40 && created == 0; ++k) {
    testkit::HeapFailure fail(k);
    BSSNRLTAPI* p = CreateBssNrLt();
    if (p != nullptr) {
      created = static_cast<int>(k);
      delete p;
    }
    // The live count must be back at its starting value on both paths: after a failed creation,
    // which has to free the blocks it already had, and after the delete.
    EXPECT_EQ(qvd::GetHeapStats().live, live) << "k = " << k;
  }
  EXPECT_GT(created, 8);  // the object and its eight blocks
}

TEST(NrObject, LockRules) {
  struct Case {
    int fs, ch, bytes;
    bool nullBlock;
    int expect;
  } cases[] = {
      {16000, 2, 6240, false, 1}, {16000, 2, 6239, false, 0}, {16000, 2, 100000, false, 1},
      {8000, 2, 6240, false, 0},  {48000, 2, 6240, false, 0}, {16000, 1, 6240, false, 0},
      {16000, 3, 6240, false, 0}, {16000, 2, 6240, true, 0},
  };
  // Accepted is 16000 Hz with two channels and a non-null block of at least 6240 bytes; 6239 is
  // one byte short. A new object per case keeps one Lock result from affecting the next, and the
  // block length reads 256 even after a refusal.
  for (const Case& c : cases) {
    Nr n;
    std::vector<unsigned char> block(100000);
    EXPECT_EQ(n.api->Lock(c.fs, c.ch, c.nullBlock ? nullptr : block.data(), c.bytes), c.expect)
        << c.fs << " " << c.ch << " " << c.bytes;
    EXPECT_EQ(n.api->GetIOBlockLength(), 256);
  }
}

TEST(NrObject, DefaultsAfterCreation) {
  Nr n;
  const int expect[15] = {0, 1, 0, 0, 1, 2, 1, 1, 2, 3, 2, 0, 1, 0, 0};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(n.nr->Setting(i), expect[i]) << i;
  EXPECT_EQ(n.api->GetEnable(), 0);
  // Until a record is set the floor is 0.002. The 24 dB of the default record give 10^(-24/20),
  // about 0.063, only once that record has been passed in.
  EXPECT_FLOAT_EQ(n.nr->GainFloor(), 0.002f);
  EXPECT_FLOAT_EQ(n.nr->CoherenceBias(), 0.02f);
  EXPECT_EQ(n.nr->HistoryLength(), 5);
  EXPECT_EQ(std::memcmp(&n.nr->Para(), &DefaultBssNrLtPara, sizeof(BssNrLtPara)), 0);
  const float* w = DefaultBssNrLtPara.w;
  EXPECT_EQ(w[kNrHistoryLength], 5.0f);
  EXPECT_EQ(w[57], 0.3f);
  EXPECT_EQ(w[59], 10000.0f);
  EXPECT_EQ(w[63], 0.3f);
  EXPECT_EQ(w[kNrTotalTestOn], 1.0f);
}

TEST(NrObject, DisabledPassesThroughAndCopies) {
  Nr n;
  ASSERT_TRUE(n.Lock());
  std::vector<Ipp32fc> a = RandomSpectrum(1, 1.0f), b = RandomSpectrum(2, 1.0f);
  // The outputs start at 9, outside the input range of -1 to 1, so equality below proves that the
  // disabled object really copied both channels.
  std::vector<Ipp32fc> oa(kBins, Ipp32fc{9, 9}), ob(kBins, Ipp32fc{9, 9});
  Ipp32fc* in[2] = {a.data(), b.data()};
  Ipp32fc* out[2] = {oa.data(), ob.data()};
  n.api->ProcessOneBlock(in, out);
  EXPECT_TRUE(SameSpectrum(oa, a));
  EXPECT_TRUE(SameSpectrum(ob, b));
}

TEST(NrObject, GetValueReturnsTheDefaultRecord) {
  Nr n;
  BssNrLtPara r = DefaultBssNrLtPara;
  r.w[kNrGainFloorDb] = 12.0f;
  r.w[kNrRawGainLevel] = 0.9f;
  n.api->SetValue(kBssNrParaRecord, &r);
  EXPECT_EQ(n.nr->Para().w[kNrRawGainLevel], 0.9f);
  BssNrLtPara got{};
  // Identifier 0 yields the default record even after another one was set, so GetValue cannot be
  // used to read back the active parameters. Para() does that.
  n.api->GetValue(0, &got);
  EXPECT_EQ(std::memcmp(&got, &DefaultBssNrLtPara, sizeof(got)), 0);
  n.api->GetValue(1, nullptr);  // other identifiers do nothing
}

// Coherence bias of a diffuse field in double precision.
double Bias(double w50, double w51, int d) {
  // Both edges are rounded to the nearest bin and the upper one is exclusive: 3000 and 7500 Hz
  // give bins 96 and 240, an average over 144 bins.
  const int lo = static_cast<int>(std::floor(w50 / 16000.0 * 512.0 + 0.5));
  const int hi = static_cast<int>(std::floor(w51 / 16000.0 * 512.0 + 0.5));
  double s = 0.0;
  for (int k = lo; k < hi; ++k) {
    // The speed of sound is 343000 mm/s, so d is in millimetres. For d = 50 and bin 96 (3000 Hz),
    // a is about 2.75 and the squared term about 0.02. Bin 0 would make a zero and the quotient
    // 0/0, so lo must be above 0, and hi must exceed lo for the final division.
    const double a = d * 2.0 * M_PI * 16000.0 / 512.0 / 343000.0 * k;
    s += (std::sin(a) / a) * (std::sin(a) / a);
  }
  return s / (hi - lo);
}

TEST(NrRecord, FloorBiasAndHistoryLength) {
  struct Case {
    float w16;
    int spacing;
    int H;
  } cases[] = {{5.0f, 50, 5}, {40.0f, 50, 30}, {2.9f, 50, 5}, {17.9f, 35, 17}, {NAN, 80, 30}};
  for (const Case& c : cases) {
    Nr n;
    // The spacing is set before the record because the bias is worked out when a record arrives,
    // from the spacing held at that moment.
    n.Set(kBssNrMicSpacing, c.spacing);
    BssNrLtPara r = DefaultBssNrLtPara;
    r.w[kNrHistoryLength] = c.w16;
    n.api->SetValue(kBssNrParaRecord, &r);
    // The length is the record value cut to an integer and held within 5 to 30: 17.9 gives 17, 2.9
    // gives 5 and 40 gives 30. NaN ends at 30.
    EXPECT_EQ(n.nr->HistoryLength(), c.H) << c.w16;
    EXPECT_NEAR(n.nr->GainFloor(), std::pow(10.0, -24.0 / 20.0), 1e-6);
    EXPECT_NEAR(n.nr->CoherenceBias(), Bias(3000, 7500, c.spacing), 1e-5) << c.spacing;
  }
}

TEST(NrRecord, SpacingTakesEffectWithTheNextRecord) {
  Nr n;
  n.api->SetValue(kBssNrParaRecord, const_cast<BssNrLtPara*>(&DefaultBssNrLtPara));
  const float before = n.nr->CoherenceBias();
  n.Set(kBssNrMicSpacing, 100);
  EXPECT_EQ(n.nr->CoherenceBias(), before);
  n.api->SetValue(kBssNrParaRecord, const_cast<BssNrLtPara*>(&DefaultBssNrLtPara));
  EXPECT_NEAR(n.nr->CoherenceBias(), Bias(3000, 7500, 100), 1e-5);
}

TEST(NrRecord, OutsideValuesAreRefused) {
  Nr n;
  // Spacing of zero or below: 0/0 in the bias sum.
  n.Set(kBssNrMicSpacing, 0);
  EXPECT_EQ(n.nr->MicSpacing(), 50);
  n.Set(kBssNrMicSpacing, -5);
  EXPECT_EQ(n.nr->MicSpacing(), 50);
  // Bias band starting at bin 0 or running past bin 256: the record is ignored.
  BssNrLtPara r = DefaultBssNrLtPara;
  // The changed gain floor serves as a marker. While Para() still shows 24 the whole record was
  // refused, not just its band limits, and 6 shows that it was taken.
  r.w[kNrGainFloorDb] = 6.0f;
  r.w[kNrCohBandLowHz] = 0.0f;
  n.api->SetValue(kBssNrParaRecord, &r);
  EXPECT_EQ(n.nr->Para().w[kNrGainFloorDb], 24.0f);
  EXPECT_FLOAT_EQ(n.nr->GainFloor(), 0.002f);
  r.w[kNrCohBandLowHz] = 3000.0f;
  // 9000 Hz corresponds to bin 288, beyond the last bin. The 1e30 case below does not even fit an
  // int as a bin number, so it has to be refused before any conversion.
  r.w[kNrCohBandHighHz] = 9000.0f;
  n.api->SetValue(kBssNrParaRecord, &r);
  EXPECT_EQ(n.nr->Para().w[kNrGainFloorDb], 24.0f);
  r.w[kNrCohBandHighHz] = 1e30f;
  n.api->SetValue(kBssNrParaRecord, &r);
  EXPECT_EQ(n.nr->Para().w[kNrGainFloorDb], 24.0f);
  // The top of the band may reach 8000 Hz (exclusive bin 256).
  r.w[kNrCohBandHighHz] = 8000.0f;
  n.api->SetValue(kBssNrParaRecord, &r);
  EXPECT_EQ(n.nr->Para().w[kNrGainFloorDb], 6.0f);
}

TEST(NrRecord, EmptyBiasBandGivesNoFiniteBias) {
  Nr n;
  BssNrLtPara r = DefaultBssNrLtPara;
  // Equal band edges leave no bins to average, so the mean becomes 0/0. Unlike the bands refused
  // above, the test allows the resulting NaN or zero in the bias.
  r.w[kNrCohBandHighHz] = r.w[kNrCohBandLowHz];
  n.api->SetValue(kBssNrParaRecord, &r);
  const float cb = n.nr->CoherenceBias();
  EXPECT_TRUE(std::isnan(cb) || cb == 0.0f);
  float c = 0.5f;
  n.api->SetValue(kBssNrCoherence, &c);
  const float wc = n.nr->CoherenceWeight();
  // Both comparisons are false for NaN, so this also demands that a bias without a finite value
  // does not spread into the weight.
  EXPECT_TRUE(wc >= 0.0f && wc <= 1.0f);
}

TEST(NrSettings, SideEffects) {
  Nr n;
  // 12 is ignored while gain mode 1 is selected.
  n.Set(kBssNrGlobalFromInput, 0);
  EXPECT_EQ(n.nr->Setting(kBssNrGlobalFromInput), 1);
  // Gain mode 1 has to be switched off first, or the next call would be ignored as above.
  n.Set(kBssNrGainMode1, 0);
  n.Set(kBssNrGlobalFromInput, 0);
  EXPECT_EQ(n.nr->Setting(kBssNrGlobalFromInput), 0);
  // 7 refills F: zeros for the band statistics, 1e-9 for the floor spectrum.
  n.Set(kBssNrBandFloor, 0);
  for (int k = 0; k < kBins; ++k) ASSERT_EQ(n.nr->F()[k], 1e-9f);
  n.Set(kBssNrBandFloor, 3);
  for (int k = 0; k < kBins; ++k) ASSERT_EQ(n.nr->F()[k], 0.0f);
  // 18 with 2 set stores the value; 13 with 0 clears it; 14 resets 19.
  n.Set(kBssNrRawCoherence, 1);
  n.SetF(kBssNrCoherence, 0.7f);
  EXPECT_EQ(n.nr->CoherenceWeight(), 0.7f);
  n.Set(kBssNrCohWeightOn, 0);
  EXPECT_EQ(n.nr->CoherenceWeight(), 0.0f);
  n.SetF(kBssNrCoherenceGain, 0.3f);
  EXPECT_EQ(n.nr->CoherenceGain(), 0.3f);
  n.Set(kBssNrCohGainOn, 0);
  EXPECT_EQ(n.nr->CoherenceGain(), 1.0f);
  // Unknown identifiers and null data are ignored.
  n.Set(22, 5);
  n.Set(-1, 5);
  n.api->SetValue(kBssNrStoredOnly, nullptr);
  EXPECT_EQ(n.nr->Setting(kBssNrStoredOnly), 0);
}

TEST(NrSettings, CoherenceFollowerMatchesItsRecursion) {
  // No record is set here, so the bias stays at its creation value of 0.02, the number subtracted
  // below.
  Nr n;
  const float cs[] = {0.5f, 0.2f, 0.4f, 0.1f, 0.6f, 0.9f, 0.3f, 0.35f};
  double m = 0, l = 0, l2 = 0;
  for (float c : cs) {
    n.SetF(kBssNrCoherence, c);
    // The model follows the minima of the input: it falls by 1/8 of the distance to a lower value,
    // and otherwise moves 1/32 towards the previous value if that was a local minimum. The first
    // two inputs leave m at 0. The third, 0.4, confirms 0.2 as a minimum, so m becomes 0.00625.
    if (m > c) {
      m = 0.875 * m + 0.125 * c;
    } else if (l < c && l < l2) {
      m = 0.03125 * l + 0.96875 * m;
    }
    l2 = l;
    l = c;
    const double x = 8.0 * (m - 0.02) / 0.3 - 4.0;
    EXPECT_NEAR(n.nr->CoherenceWeight(), 1.0 / (1.0 + std::exp(-x)), 2e-4) << c;
  }
}

TEST(NrBlocks, CounterStopsAtThirtyAndSkipsZeroDc) {
  Nr n;
  ASSERT_TRUE(n.Lock());
  n.Set(kBssNrEnable, 1);
  std::vector<Ipp32fc> a = RandomSpectrum(3, 1.0f), b = RandomSpectrum(4, 1.0f);
  for (int i = 0; i < 5; ++i) {
    std::vector<Ipp32fc> x = a, y = b;
    // Only the real part of bin 0 is zero here, and that alone keeps the counter at 0 through five
    // blocks.
    x[0] = {0.0f, 0.5f};
    Ipp32fc* io[2] = {x.data(), y.data()};
    n.api->ProcessOneBlock(io, io);
  }
  EXPECT_EQ(n.nr->Counter(), 0);
  for (int i = 0; i < 40; ++i) {
    // Processing in place overwrites the input, so fresh copies keep the real part of bin 0 from
    // shrinking block after block under the repeated gain.
    std::vector<Ipp32fc> x = a, y = b;
    Ipp32fc* io[2] = {x.data(), y.data()};
    n.api->ProcessOneBlock(io, io);
  }
  EXPECT_EQ(n.nr->Counter(), 30);
}

TEST(NrBlocks, OutputIsTheGainTimesTheBeamAndAboveTheFloor) {
  Nr n;
  ASSERT_TRUE(n.Lock());
  n.Set(kBssNrEnable, 1);
  n.api->SetValue(kBssNrParaRecord, const_cast<BssNrLtPara*>(&DefaultBssNrLtPara));
  for (int i = 0; i < 60; ++i) {
    std::vector<Ipp32fc> a = RandomSpectrum(10 + i, 0.1f), b = RandomSpectrum(500 + i, 0.1f);
    std::vector<Ipp32fc> oa(kBins), ob(kBins);
    Ipp32fc* in[2] = {a.data(), b.data()};
    Ipp32fc* out[2] = {oa.data(), ob.data()};
    n.api->ProcessOneBlock(in, out);
    const float* G = n.nr->Gain();
    for (int k = 0; k < kBins; ++k) {
      ASSERT_GE(G[k], n.nr->GainFloor());
      // The beam is the first input. The second one shapes the gain but does not appear in the
      // output, and both outputs must match.
      ASSERT_TRUE(testkit::SameFloat(oa[k].re, G[k] * a[k].re)) << k;
      ASSERT_TRUE(testkit::SameFloat(oa[k].im, G[k] * a[k].im)) << k;
    }
    ASSERT_TRUE(SameSpectrum(oa, ob));
  }
}

// Settings combinations that reach every branch of the gains.
struct Mode {
  const char* name;
  std::vector<std::pair<int, int>> settings;
  // Copied into w[kNrStationaryShaping]. The gain rules know 0, 1 and 2; with another value, such
  // as the 3 used below, the stationary gain is not applied on its own.
  float w54;
};
const Mode kModes[] = {
    {"defaults", {}, 2.0f},
    {"gain mode 0", {{kBssNrGainMode1, 0}}, 2.0f},
    {"gain mode 0, floor spectrum, shaping 1", {{kBssNrGainMode1, 0}, {kBssNrBandFloor, 0}, {kBssNrCapOnly, 1}, {kBssNrGlobalRule, 1}}, 1.0f},
    {"gain mode 0, unshaped", {{kBssNrGainMode1, 0}, {kBssNrGlobalRule, 0}, {kBssNrCohWeightOn, 1}}, 3.0f},
    {"two-channel stage off", {{kBssNrTwoChannel, 0}}, 2.0f},
    {"stationary stage off", {{kBssNrStationary, 0}, {kBssNrGainMode1, 0}}, 2.0f},
    {"echo 1, single band", {{kBssNrEchoHandling, 1}, {kBssNrNearEndMethod, 1}, {kBssNrGainMode1, 0}, {kBssNrPresenceMode, 1}}, 0.0f},
    {"coherence mix", {{kBssNrCohWeightOn, 1}, {kBssNrCohGainOn, 1}, {kBssNrRawCoherence, 1}}, 1.0f},
};

TEST(NrBlocks, FiniteAfterTwoThousandZeroBlocksInEveryMode) {
  for (const Mode& m : kModes) {
    Nr n;
    ASSERT_TRUE(n.Lock());
    n.Set(kBssNrEnable, 1);
    BssNrLtPara r = DefaultBssNrLtPara;
    r.w[kNrStationaryShaping] = m.w54;
    n.api->SetValue(kBssNrParaRecord, &r);
    for (auto& s : m.settings) n.Set(s.first, s.second);
    std::vector<Ipp32fc> a(kBins), b(kBins);
    std::vector<float> echo(kBins, 0.0f);
    // The vectors are allocated before the counter starts, so a nonzero count after the loop means
    // that setting the echo spectrum or processing a block asked for heap memory.
    testkit::HeapRequestCounter heap;
    for (int i = 0; i < 2000; ++i) {
      // Silence is the hard input for a chain of power ratios, as numerators and denominators can
      // both reach zero. 2000 blocks give the recursive averages time to decay far down.
      for (int k = 0; k < kBins; ++k) a[k] = b[k] = {0.0f, 0.0f};
      if (i % 3 == 0) n.api->SetValue(kBssNrEchoSpectrum, echo.data());
      Ipp32fc* io[2] = {a.data(), b.data()};
      n.api->ProcessOneBlock(io, io);
    }
    EXPECT_EQ(heap.Count(), 0u) << m.name;
    for (int k = 0; k < kBins; ++k) {
      ASSERT_TRUE(std::isfinite(n.nr->Gain()[k])) << m.name << " bin " << k;
      ASSERT_TRUE(std::isfinite(a[k].re) && std::isfinite(a[k].im)) << m.name;
    }
    // Then speech-level input stays finite as well.
    for (int i = 0; i < 50; ++i) {
      a = RandomSpectrum(900 + i, 0.3f);
      b = RandomSpectrum(1900 + i, 0.1f);
      Ipp32fc* io[2] = {a.data(), b.data()};
      n.api->ProcessOneBlock(io, io);
      for (int k = 0; k < kBins; ++k) ASSERT_TRUE(std::isfinite(a[k].re) && std::isfinite(a[k].im)) << m.name;
    }
  }
}

// Work-block rows that the configuration does not fill must not leak into
// the result: a run with a poisoned work block before every block equals a
// run with a clean one.
TEST(NrBlocks, ResultDoesNotDependOnStaleWorkBlock) {
  for (const Mode& m : kModes) {
    Nr clean, dirty;
    ASSERT_TRUE(clean.Lock());
    ASSERT_TRUE(dirty.Lock());
    for (Nr* n : {&clean, &dirty}) {
      n->Set(kBssNrEnable, 1);
      BssNrLtPara r = DefaultBssNrLtPara;
      r.w[kNrStationaryShaping] = m.w54;
      n->api->SetValue(kBssNrParaRecord, &r);
      for (auto& s : m.settings) n->Set(s.first, s.second);
    }
    for (int i = 0; i < 80; ++i) {
      std::vector<Ipp32fc> a = RandomSpectrum(50 + i, 0.2f), b = RandomSpectrum(3000 + i, 0.1f);
      std::vector<Ipp32fc> a2 = a, b2 = b;
      // Both work blocks are overwritten before each call, so state that must last from one block
      // to the next has to live in the object itself.
      std::memset(clean.work.data(), 0, clean.work.size());
      for (size_t j = 0; j < dirty.work.size(); ++j) dirty.work[j] = static_cast<unsigned char>(0x7F ^ (j * 13));
      Ipp32fc* io[2] = {a.data(), b.data()};
      Ipp32fc* io2[2] = {a2.data(), b2.data()};
      clean.api->ProcessOneBlock(io, io);
      dirty.api->ProcessOneBlock(io2, io2);
      ASSERT_TRUE(SameSpectrum(a, a2)) << m.name << " block " << i;
    }
  }
}

TEST(NrHelpers, SequenceMulAddFollowsItsRecursion) {
  float p[8];
  // From a start of 2 with factor 0.5 and offset 1, the recursion gives 1 + 0.5 * 2 = 2 again, so
  // all eight outputs are 2.
  sequenceMulAdd1(p, 2.0f, 0.5f, 1.0f, 8);
  double x = 2.0;
  for (int i = 0; i < 8; ++i) {
    x = 1.0 + 0.5 * x;
    EXPECT_NEAR(p[i], x, 1e-6);
  }
  float a[4] = {1, 1, 1, 1}, b[4] = {0, 0, 0, 0}, d[4];
  // The weight of the first input grows by the step per element, from 0 at index 0. With ones and
  // zeros as inputs the outputs are 0, 0.25, 0.5 and 0.75.
  sequenceMulAdd2(d, a, b, 0.25f, 4);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(d[i], 0.25f * i);
}

// Double-precision model of the postfilter's gains, written from the rules
// of the spatial gain, the near-end estimate, the stationary gain and the
// final gain; the object must follow it block by block.
struct RefNr {
  using V = std::vector<double>;
  struct Floor {
    // A floor follower with the rule of the coherence test. From its start at 1, the inputs 3, 2,
    // 4 leave f alone until 4 confirms 2 as a local minimum, and f becomes 1.03125. The history
    // h1, h2 must shift after the test, as the test needs the two values before x.
    double f = 1, h1 = 1, h2 = 1;
    void Follow(double x) {
      if (x < f) {
        f = 0.875 * f + 0.125 * x;
      } else if (h1 < x && h1 < h2) {
        f = 0.03125 * h1 + 0.96875 * f;
      }
      h2 = h1;
      h1 = x;
    }
  };
  // Settings by identifier, equal to the creation defaults except that entry 0, the enable
  // setting, is already 1.
  int id[15] = {1, 1, 0, 0, 1, 2, 1, 1, 2, 3, 2, 0, 1, 0, 0};
  double w[80];
  // State kept from block to block. Ns starts at 1e-9 and not at zero because it is used as a
  // divisor. Within this struct the name Nr means this vector and hides the test wrapper of the
  // same name.
  V Er = V(kBins, 1.0), Gs = V(kBins, 0.0), Gp = V(kBins, 0.0), F = V(kBins, 0.0), Ns = V(kBins, 1e-9),
    Xi = V(kBins, 0.25), Nr = V(kBins, 1.0), Gt = V(kBins, 0.1);
  // Apart from E, the inputs and G, these are scratch rows that change meaning within a block: A
  // is first a threshold, then a noise estimate, then a smoothed gain.
  V E = V(kBins, 0.0), A = V(kBins), B = V(kBins), C = V(kBins), P0 = V(kBins), P1 = V(kBins), G = V(kBins);
  int n = 0, j = 0, H = 5;
  double gE = 1, wc = 0, gc = 1, Gfloor, Gnes = 1, T0 = 0, T1 = 0, wd = 0;
  double qEa = 0, qEb = 0, aE = 0, qSa = 0, qSb = 0, aS = 0, Mg = 0, Rlo = 1, Rhi = 1, Pk = 0.25;
  double Llo = 1, Lhi = 1, last[3] = {0, 0, 0}, prev[3] = {0, 0, 0}, Gmin = 0.03125, Rns = 1, Gcap = 0.2;
  double Sq = 0, Sp = 0, Lt = 0;
  int sA = 0;
  Floor Q0, Q1, Flo, Fhi;

  explicit RefNr(const BssNrLtPara& r) {
    // The parameters are widened from float, so the model starts from the same rounded values as
    // the object.
    for (int i = 0; i < 80; ++i) w[i] = r.w[i];
    Gfloor = std::pow(10.0, -w[kNrGainFloorDb] / 20.0);
  }
  void SetId(int i, int v) {
    id[i] = v;
    // F holds either band histories or a floor spectrum, depending on setting 7, so old contents
    // are meaningless after a change. The floor spectrum starts at 1e-9, the histories at zero.
    if (i == 7) std::fill(F.begin(), F.end(), v != 0 ? 0.0 : 1e-9);
    if (i == 8) Gnes = 1.0;
  }
  // A logistic curve with hard ends: at -10 and below it gives exactly 0 where the formula would
  // give about 4.5e-5, and at 10 and above exactly 1.
  static double Smf(double x) { return x <= -10 ? 0.0 : x >= 10 ? 1.0 : 1.0 / (1.0 + std::exp(-x)); }
  // Both limits are inclusive, unlike the exclusive upper edge in Bias: Mean(Gs, 0, 63) averages
  // 64 bins.
  static double Mean(const V& p, int lo, int hi) {
    double s = 0;
    for (int k = lo; k <= hi; ++k) s += p[k];
    return s / (hi - lo + 1);
  }
  static double Clamp(double x, double lo, double hi) { return std::min(std::max(x, lo), hi); }

  // Derives the spatial gain Gp from beam power P0, reference power P1 and echo E. It runs before
  // Stationary(), so the Gs and Ns it reads come from the previous block.
  void Spatial() {
    const double W = w[kNrRefWeight];
    const bool m38 = w[kNrLowBandTracking] == 1.0;
    if (m38) {
      double s0 = 0, s1 = 0;
      for (int k = 0; k < 64; ++k) s0 += std::min(P0[k] / P1[k], w[kNrRatioClamp]);
      for (int k = 64; k < 128; ++k) s1 += std::min(P0[k] / P1[k], w[kNrRatioClamp]);
      Q0.Follow(s0 / 64);
      Q1.Follow(s1 / 64);
    }
    const double mg = Mean(Gs, 0, 63);
    // Mg jumps up to a higher mean at once and sinks by 1/32 of the distance otherwise.
    Mg = std::max(0.03125 * mg + 0.96875 * Mg, mg);
    double Wp = W;
    // The reference weight rises when the tracked low-band ratio is above 26 and the next band's
    // is below it, but less than four times apart: 40 against 12 passes, 40 against 8 does not.
    // With Mg at 0.2, a ratio of 40 gives v = 32 if W is smaller. From bin 64 up the weight glides
    // back towards W, so there is no step at the band edge.
    if (m38 && Q1.f < 26 && Q0.f > 26 && Q0.f < 4 * Q1.f) {
      const double v = std::max((1 - Mg) * Q0.f, W);
      double x = v;
      for (int k = 0; k < kBins; ++k) {
        if (k >= 64) x = W / 32 + 0.96875 * x;
        A[k] = (k < 64 ? v : x) * P1[k];
      }
      Wp = v;
    } else {
      for (int k = 0; k < kBins; ++k) A[k] = W * P1[k];
    }
    for (int k = 0; k < kBins; ++k) {
      // The beam-to-reference ratio is learned only where the beam does not exceed the weighted
      // reference. Elsewhere the old ratio stays, capped at Wp if tracking is on. The test for P1
      // above zero protects the division.
      if (P0[k] <= A[k] && P1[k] > 0) {
        Nr[k] = (1 - w[kNrRatioUpdateRate]) * Nr[k] + w[kNrRatioUpdateRate] * P0[k] / P1[k];
      } else if (m38) {
        Nr[k] = std::min(Nr[k], Wp);
      }
    }
    if (id[8] == 2) {
      for (int k = 0; k < kBins; ++k) {
        // Er is the share of the echo spectrum left in the beam. It is learned only where the beam
        // is below the echo, so r stays under 1 and a zero E is skipped before the division. It
        // halves its distance to a lower r and rises at the slower update rate.
        if (!(P0[k] < E[k])) continue;
        const double r = P0[k] / E[k];
        Er[k] = r < Er[k] ? 0.5 * Er[k] + 0.5 * r : (1 - w[kNrRatioUpdateRate]) * Er[k] + w[kNrRatioUpdateRate] * r;
      }
    }
    if (id[5] == 2) {
      // Compares the beam with the larger of stationary noise and reference in two bands. The
      // higher the ratio over its tracked floor, the closer B gets to 0 and the less noise is
      // subtracted. The logistic argument is -4 at the offset and +4 one scale above it, so B
      // falls from about 0.98 to 0.02 over that range.
      for (int k = 0; k < kBins; ++k) C[k] = std::min(P0[k] / std::max(Ns[k], P1[k]), w[kNrRatioClamp]);
      const double mlo = Mean(C, 0, 127), mhi = Mean(C, 128, 256);
      Rlo = 0.03125 * mlo + 0.96875 * Rlo;
      Rhi = 0.03125 * mhi + 0.96875 * Rhi;
      Flo.Follow(Rlo);
      Fhi.Follow(Rhi);
      const double ulo = (mlo >= 1 ? Rlo : mlo) / Flo.f, uhi = (mhi >= 1 ? Rhi : mhi) / Fhi.f;
      const double glo = 1 - Smf((8 / w[kNrPresenceScale]) * (ulo - w[kNrPresenceOffset]) - 4), ghi = 1 - Smf((8 / w[kNrPresenceScale]) * (uhi - w[kNrPresenceOffset]) - 4);
      double x = glo;
      for (int k = 0; k < kBins; ++k) {
        if (k >= 128) x = ghi / 32 + 0.96875 * x;
        B[k] = k < 128 ? glo : x;
      }
    } else {
      std::fill(B.begin(), B.end(), 1.0);
    }
    for (int k = 0; k < kBins; ++k) {
      A[k] = Nr[k] * P1[k] * w[kNrSpatialNoiseScale] * (id[2] == 0 ? w[kNrNoiseBoost] * B[k] : B[k]);
      if (id[8] == 1) {
        double b = w[kNrEchoScale] * E[k];
        // The echo share drops to a hundredth from bin 129 up where the beam is over ten times the
        // noise. The test has to use A before the next line raises it.
        if (k >= 129 && P0[k] > 10 * A[k]) b *= 0.01;
        A[k] = std::max(A[k], b);
      } else if (id[8] == 2) {
        A[k] = std::max(A[k], w[kNrEchoScale] * Er[k] * E[k]);
      }
    }
    // Subtraction as a gain: noise 0.3 under a beam of 1 gives 0.7, and noise of 2 would give -1
    // and is held at 0.002. C keeps this raw gain while A becomes its smoothed form.
    for (int k = 0; k < kBins; ++k) C[k] = Clamp(1 - A[k] / P0[k], 0.002, 1.0);
    // Smoothing runs from the top bin down as if the gain above bin 256 were zero, which pulls the
    // highest bins low. The upward pass from bin 221 replaces them later.
    A[256] = w[kNrFreqSmoothRate] * C[256];
    for (int k = 255; k >= 0; --k) A[k] = w[kNrFreqSmoothRate] * C[k] + (1 - w[kNrFreqSmoothRate]) * A[k + 1];
    if (id[5] != 0) {
      for (int k = 256; k >= 0; --k) {
        // Gt tracks the usual level of the smoothed gain. It moves towards lower nonzero values,
        // rises only in limited steps, and is kept above a minimum in bins 0 to 63.
        if (0 < A[k] && A[k] < Gt[k]) {
          Gt[k] = w[kNrTrackerFallRate] * A[k] + (1 - w[kNrTrackerFallRate]) * Gt[k];
        } else {
          Gt[k] = w[kNrTrackerRiseRate] * std::min(w[kNrTrackerRiseLimit] * Gt[k], A[k]) + (1 - w[kNrTrackerRiseRate]) * Gt[k];
        }
        if (k < 64) Gt[k] = std::max(Gt[k], w[kNrFloorTrackerMin]);
      }
      for (int k = 0; k < kBins; ++k) B[k] = w[kNrExcessWeight] * std::max(A[k] - Gt[k], 0.0);
      // The excess over Gt is spread downwards, so a strong bin also lifts the sum of those below
      // it. Where that sum or the smoothed gain is large enough, the raw gain is restored if it is
      // higher. With setting 1 at 0, bins 0 to 4 are left out.
      for (int k = 255; k >= 0; --k) B[k] += (1 - w[kNrExcessWeight]) * B[k + 1];
      for (int k = 256; k >= (id[1] != 0 ? 0 : 5); --k) {
        if (B[k] > w[kNrExcessThreshold] || A[k] > w[kNrRawGainLevel]) A[k] = std::max(A[k], C[k]);
      }
    }
    // Starts from bin 220 and discards what the downward pass left above it. The raw gain is
    // restored in a separate loop afterwards, so that raised values do not feed into the smoothing
    // of the next bin.
    for (int k = 221; k <= 256; ++k) A[k] = w[kNrFreqSmoothRate] * C[k] + (1 - w[kNrFreqSmoothRate]) * A[k - 1];
    if (id[5] != 0) {
      for (int k = 221; k <= 256; ++k) {
        if (A[k] > w[kNrRawGainLevel]) A[k] = std::max(A[k], C[k]);
      }
    }
    for (int k = 0; k < kBins; ++k) Gp[k] = (1 - w[kNrTimeSmoothRate]) * Gp[k] + w[kNrTimeSmoothRate] * A[k];
  }

  // Estimates Gnes, a factor between 0 and 1 that is high when the beam stands clear of echo and
  // noise. It must run after Spatial(), which updates Er, and before Stationary(), which smooths
  // P0 in place.
  void NearEnd() {
    if (id[9] == 2 || id[9] == 3) {
      double s0 = 0, s1 = 0;
      for (int k = 0; k < 16; ++k) s0 += std::min(P0[k] / std::max(E[k], Ns[k]), w[kNrEchoRatioClamp]);
      for (int k = 128; k < 192; ++k) s1 += std::min(P0[k] / std::max(E[k], Ns[k]), w[kNrEchoRatioClamp]);
      const double m0 = s0 / 16, m1 = s1 / 64;
      // The slope and offset place a ratio of 1 at minus half the slope parameter and a ratio
      // equal to the range at plus half. With a range of 3, o is 2 and the ends lie 1 either side
      // of it.
      const double s = w[kNrNearEndSlope] / (w[kNrTwoBandRange] - 1), o = (w[kNrTwoBandRange] + 1) / 2;
      auto track = [&](double m, double& T, double slow) {
        const double p = Smf(s * (m - o));
        double a = slow;
        // Rises are faster the more clearly m lies above the midpoint. Only method 3 lets T jump
        // straight down to m once the ratio falls below 1.
        if (m > T) {
          a = p * w[kNrNearRiseWeight] + (1 - p) * slow;
        } else if (m < 1 && id[9] == 3) {
          a = 1;
        }
        T = (1 - a) * T + a * m;
      };
      track(m0, T0, w[kNrNearSlowRateLow]);
      track(m1, T1, w[kNrNearSlowRateHigh]);
      Gnes = Smf(s * (T0 - o));
      const double g1 = Smf(s * (T1 - o));
      const double u = Mean(P0, 128, 143), v = Mean(P1, 128, 143), z = Mean(P0, 0, 127);
      // wd climbs 0.5, 0.75, 0.875 from zero while the beam dominates bins 128 to 143, and decays
      // by 1/8 per block otherwise. It decides how far the high band may raise Gnes, and it cannot
      // lower it.
      wd = (u > 70 * v || (u > v && u > z)) ? 0.5 + 0.5 * wd : 0.875 * wd;
      Gnes = wd * std::max(Gnes, g1) + (1 - wd) * Gnes;
      if (w[kNrHighFloorStepOn] != 0) {
        double me = 0;
        for (int k = 128; k < 192; ++k) me += Er[k] * E[k];
        me /= 64;
        const double ms = Mean(P0, 128, 191);
        if (n < 30) {
          ++j;
          qEa = qEb = aE = me;
          qSa = qSb = aS = ms;
        } else {
          if (j == 250) {
            j = 0;
            // The assignments run left to right, so the first minimum takes over the second before
            // that restarts at the current value. An old minimum thus drops out after at most two
            // windows of about 250 blocks.
            qEa = qEb, qEb = me, qSa = qSb, qSb = ms;
          } else {
            ++j;
            qEa = std::min(qEa, me), qEb = std::min(qEb, me), qSa = std::min(qSa, ms), qSb = std::min(qSb, ms);
          }
          if (me < 3 * qEa) aE = 0.96875 * aE + 0.03125 * me;
          if (ms < 3 * qSa) aS = 0.96875 * aS + 0.03125 * ms;
        }
        // The slow averages take in only values under three times their running minimum, so they
        // describe the background. At a beam-to-echo ratio of 150, f is 0.5 and a Gnes of 0.2
        // becomes 0.6; lower ratios push it closer to 1.
        const double f = aE > 0 ? Smf((aS / aE - 150) * 0.0267) : 1.0;
        Gnes = (1 - f) + f * Gnes;
      }
    } else if (id[9] == 1) {
      double s0 = 0;
      for (int k = 0; k < 16; ++k) s0 += std::min(P0[k] / E[k], w[kNrEchoRatioClamp]);
      const double m0 = s0 / 16;
      const double a = m0 >= T0 ? w[kNrNearSlowRateLow] : w[kNrNearRiseWeight];
      T0 = (1 - a) * T0 + a * m0;
      Gnes = Smf(T0 * w[kNrSingleBandScale] - w[kNrNearEndSlope]);
    }
    double sE = 0, sN = 0;
    for (int k = 0; k < kBins; ++k) sE += E[k], sN += Ns[k];
    // Without echo, or with noise far enough above it, no near-end decision is wanted and the
    // result is overridden with 1. The trackers above have still been updated.
    if (sE == 0 || (w[kNrTotalTestOn] != 0 && sN >= w[kNrNoiseToEchoRatio] * sE)) Gnes = 1;
  }

  // Updates the noise spectrum Ns and derives the stationary gain Gs. Setting 7 selects how Ns is
  // raised: from a floor spectrum in F when it is 0, otherwise from histories of band minima.
  void Stationary() {
    double y = 0;
    // P0 is smoothed in place from the top down, so code that runs later in the block, including
    // Final(), sees the smoothed powers. Bin 256 is replaced: powers of 4 and 2 in bins 255 and
    // 254 give 2 and 2, and bin 256 becomes 1.
    for (int k = 255; k >= 0; --k) P0[k] = y = 0.5 * (P0[k] + y);
    P0[256] = 0.5 * P0[255];
    if (id[7] == 0) {
      y = std::max(P0[256], 1e-9);
      A[256] = y;
      for (int k = 255; k >= 1; --k) {
        const double x = P0[k];
        // The curve in A sinks towards lower bins and rises only at a local minimum, by a limited
        // amount, so narrow peaks do not lift it. Bin 0 has no lower neighbour and is therefore
        // handled after the loop.
        if (x < y) {
          y = (1 - w[kNrFloorFallRate]) * y + w[kNrFloorFallRate] * x;
        } else if (x < P0[k - 1] && x < P0[k + 1]) {
          y = w[kNrFloorRiseRate] * std::min(w[kNrSpeechMargin] * y, x) + (1 - w[kNrFloorRiseRate]) * y;
        }
        A[k] = y = std::max(y, 1e-9);
      }
      const double x = P0[0];
      if (x < y) {
        A[0] = std::max((1 - w[kNrFloorFallRate]) * y + w[kNrFloorFallRate] * x, 1e-9);
      } else if (x < P0[1]) {
        A[0] = w[kNrFloorRiseRate] * std::min(std::max(w[kNrSpeechMargin] * y, 1e-9), x) + (1 - w[kNrFloorRiseRate]) * y;
      } else {
        A[0] = y;
      }
      const double g4 = Mean(Gs, 4, 256), r = w[kNrFloorSpectrumRate];
      for (int k = 0; k < kBins; ++k) {
        const double a = A[k], xk = P0[k];
        // F follows the power itself during the first 30 counted blocks, or when power and curve
        // lie above it while the previous gains were low. Otherwise it follows the curve, and
        // rises are limited by the margin.
        if ((xk > w[kNrSpeechMargin] * a && a > F[k] && g4 < 0.5) || n <= 29) {
          F[k] = (1 - r) * F[k] + r * xk;
        } else if (a < F[k]) {
          F[k] = (1 - r) * F[k] + r * a;
        } else {
          F[k] = (1 - r) * F[k] + r * std::max(std::min(w[kNrSpeechMargin] * F[k], a), 1e-9);
        }
      }
    }
    for (int k = 0; k < kBins; ++k) {
      B[k] = P0[k] / Ns[k];
      const double p = B[k] > 0 ? Smf(B[k] - 1) : 0;
      // Limits how much a loud bin can push up the noise. At P0 = Ns the result is Ns; from eleven
      // times Ns on, p is 1 and only 1.2 Ns goes in.
      C[k] = p * std::min(P0[k], 1.2 * Ns[k]) + (1 - p) * P0[k];
    }
    if (id[7] != 0) {
      // F serves here as three rows of recent minima starting at 0, 80 and 160, so H must not
      // exceed 80. The lowest two bands overlap in bins 16 to 19.
      const int lo[3] = {4, 16, 128}, hi[3] = {19, 127, 256}, row[3] = {0, 80, 160};
      double S[3], N[3], mn[3], mx[3];
      for (int b = 0; b < 3; ++b) S[b] = Mean(P0, lo[b], hi[b]), N[b] = Mean(Ns, lo[b], hi[b]);
      for (int k = 0; k < kBins; ++k) {
        const double r = (n >= 30 && N[0] > w[kNrNoiseOverestimate] * S[0] && N[1] > w[kNrNoiseOverestimate] * S[1] && C[k] < Ns[k]) ? w[kNrFloorFallRate] : w[kNrNoiseUpdateRate];
        Ns[k] = r * C[k] + (1 - r) * Ns[k];
      }
      int kp = 4;
      for (int k = 5; k < kBins; ++k) {
        if (P0[k] > P0[kp]) kp = k;
      }
      for (int b = 0; b < 3; ++b) {
        double* h = F.data() + row[b];
        // A band power enters the history one block late, once it proves lower than both its
        // neighbours in time. The row shifts from the end so that no entry is overwritten before
        // it is copied.
        if (last[b] < prev[b] && last[b] < S[b]) {
          for (int i = H - 1; i > 0; --i) h[i] = h[i - 1];
          h[0] = last[b];
        }
        mn[b] = *std::min_element(h, h + H);
        mx[b] = *std::max_element(h, h + H);
      }
      const bool st = mn[2] > 4.3 * N[2] && mn[1] > 20 * N[1] && mn[0] < S[0] && S[0] < 10 * mn[0] &&
                      S[2] > mn[2] && S[1] > mn[1] && mx[0] < 11.6 * mn[0] && mx[2] < 15.3 * mn[2] &&
                      mx[1] < 13.2 * mn[1] && mn[0] / N[0] < 16.8 * (mn[2] / N[2]) && last[2] < prev[2] &&
                      (S[0] < 14.4 * N[0] || (mn[1] > 127 * N[1] && mn[2] > 31.8 * N[2]));
      const bool K = kp == 4 && S[0] > w[kNrLowPeakRatio] * S[2] && S[0] > w[kNrLowPeakRatio] * N[0];
      for (int k = 0; k < kBins; ++k) {
        if (n <= 29) {
          // After start-up Ns is raised at once to the current power when the band minima look
          // like steady noise, when bin 4 dominates, or while all three rows still contain a zero
          // from the initial fill.
          Ns[k] = (1 - w[kNrNoiseUpdateRate]) * Ns[k] + w[kNrNoiseUpdateRate] * P0[k];
        } else if (st || K || (mn[0] == 0 && mn[1] == 0 && mn[2] == 0)) {
          Ns[k] = std::max(std::max(Ns[k], P0[k]), S[2]);
        }
      }
      // Shifted last, because both the minimum search and the steady-noise test above need the two
      // previous values.
      for (int b = 0; b < 3; ++b) prev[b] = last[b], last[b] = S[b];
    } else {
      for (int k = 0; k < kBins; ++k) {
        Ns[k] = (1 - w[kNrNoiseUpdateRate]) * Ns[k] + w[kNrNoiseUpdateRate] * C[k];
        if (F[k] > Ns[k]) Ns[k] = (1 - w[kNrNoiseUpdateRate]) * Ns[k] + w[kNrNoiseUpdateRate] * F[k];
        Ns[k] = std::max(Ns[k], 1e-9);
      }
      double s1 = 0, s2 = 0, t1 = 0, t2 = 0;
      for (int k = 4; k <= 19; ++k) s1 += P0[k], t1 += F[k];
      for (int k = 128; k <= 256; ++k) s2 += P0[k], t2 += F[k];
      if (s1 > 80000 * t1 && s2 > 80000 * t2) {
        for (int k = 0; k < kBins; ++k) Ns[k] = std::max(Ns[k], A[k]);
      }
    }
    // B was formed before Ns was updated, so this signal-to-noise ratio refers to the noise known
    // at the start of the stage.
    for (int k = 0; k < kBins; ++k) B[k] = Clamp(B[k] - 1, w[kNrSnrMin], w[kNrSnrMax]);
    B[256] = w[kNrSnrSmoothRate] * B[256] + (1 - w[kNrSnrSmoothRate]) * w[kNrSnrMin];
    for (int k = 255; k >= 0; --k) B[k] = w[kNrSnrSmoothRate] * (k >= 5 ? B[k] : w[kNrSnrMin]) + (1 - w[kNrSnrSmoothRate]) * B[k + 1];
    for (int k = 0; k < kBins; ++k) Xi[k] = (1 - w[kNrTimeSmoothRate]) * Xi[k] + w[kNrTimeSmoothRate] * B[k];
    if (w[kNrBandPresenceOn] != 0 && id[13] != 0) {
      const double blo = Mean(B, 4, 19), bhi = Mean(B, 192, 256);
      auto move = [](double& L, double b) { L = (b < 1 || b > L) ? 0.875 * L + 0.125 * b : 0.96875 * L + 0.03125 * b; };
      move(Llo, blo);
      move(Lhi, bhi);
      const double t = std::max(8 * (Llo - 1) / w[kNrLowBandDivisor] - 4, 8 * (Lhi - 1) / w[kNrHighBandDivisor] - 4);
      const double g = (1 - wc) + wc * Smf(t);
      for (int k = 0; k < kBins; ++k) B[k] = g * Xi[k];
    } else {
      B = Xi;
    }
    double rho = 0;
    if (w[kNrPeakRelaxOn] != 0) {
      const double xm = *std::max_element(Xi.begin() + 16, Xi.begin() + 128);
      Pk = xm > Pk ? xm : (1 - w[kNrPeakFallRate]) * Pk + w[kNrPeakFallRate] * xm;
      rho = Pk <= w[kNrRelaxStart] ? 0.0 : Pk >= w[kNrRelaxFull] ? 1.0 : w[kNrRelaxSlope] * (Pk + w[kNrRelaxStart] - w[kNrRelaxFull]);
    }
    double x = 1;
    // A is the divisor for the ratio below: it moves from 1 towards the over-subtraction factor in
    // bins 0 to 4, returns towards 1 up to bin 63, and is the full factor from bin 64. A strong
    // peak, through rho, pulls bins 5 and up back towards 1.
    for (int k = 0; k < 5; ++k) A[k] = x = w[kNrLowOverSubRate] * w[kNrOverSubtraction] + (1 - w[kNrLowOverSubRate]) * x;
    for (int k = 5; k < 64; ++k) A[k] = x = w[kNrFreqSmoothRate] + (1 - w[kNrFreqSmoothRate]) * x;
    for (int k = 64; k < kBins; ++k) A[k] = w[kNrOverSubtraction];
    if (w[kNrPeakRelaxOn] != 0) {
      for (int k = 5; k < kBins; ++k) A[k] = rho + (1 - rho) * A[k];
    }
    for (int k = 0; k < kBins; ++k) Gs[k] = Smf(B[k] / A[k] - w[kNrStationaryOffset]);
  }

  // Combines Gs and Gp into G by one of two rule sets chosen by setting 1. The stages must have
  // run first, since it reads their gains, Ns and P0.
  void Final() {
    std::fill(G.begin(), G.end(), 1.0);
    const bool stat = id[6] != 0, spat = id[4] != 0;
    double c = id[13] != 0 ? wc : 0.0;
    if (id[14] != 0) c = std::max(c, 1 - gc);
    auto mixSpatial = [&](bool minRule) {
      for (int k = 0; k < kBins; ++k) {
        // With a coherence weight the two gains are blended and the blend multiplies G. Without
        // one, Gp either multiplies G or, under the minimum rule, only limits it.
        if (c > 0) {
          G[k] *= (1 - c) * Gp[k] + c * Gs[k];
        } else if (minRule) {
          G[k] = std::min(G[k], Gp[k]);
        } else {
          G[k] *= Gp[k];
        }
      }
    };
    if (id[1] != 0) {
      if (stat && w[kNrStationaryShaping] == 0) G = Gs;
      if (stat && w[kNrStationaryShaping] == 1) {
        const double mu = Mean(Gs, 4, 256);
        // The lower the mean gain, the less this rule attenuates: a mean of 0.25 turns a bin gain
        // of 0.2 into 0.8.
        for (int k = 0; k < kBins; ++k) G[k] = mu * Gs[k] + 1 - mu;
      }
      if (stat && w[kNrStationaryShaping] == 2) {
        const double q = std::pow(Mean(Gs, 4, 127), 2);
        Sq = q > Sp ? 0.5 * q + 0.5 * Sq : 0.03125 * q + 0.96875 * Sq;
        // Gcap grows when the squared mean gain drops below its slowly falling average, that is,
        // just after a louder passage. It then lifts the bins above 128, faded in over bins 128 to
        // 143.
        Gcap = 0.125 * std::max(Sq - q, 0.0) + 0.875 * Gcap;
        Sp = q;
        for (int k = 0; k < kBins; ++k) {
          if (k < 64) {
            G[k] = (1 - k / 64.0) * Gs[k] * Gs[k] + (k / 64.0) * Gs[k];
          } else if (k < 128) {
            G[k] = Gs[k];
          } else {
            G[k] = (1 - Gcap) * Gs[k] + Gcap;
            if (k < 144) G[k] = ((k - 128) / 16.0) * G[k] + (1 - (k - 128) / 16.0) * Gs[k];
          }
        }
      }
      if (spat) mixSpatial(false);
      if (id[8] >= 1 && id[9] >= 1) {
        const double mE = Mean(E, 4, 31), mN = Mean(Ns, 4, 31), mP = Mean(P0, 4, 31);
        const double r = mN > 0 ? mE / mN : 1.0;
        // aE, T0 and T1 are also used in NearEnd(), with another meaning. The two uses do not meet
        // because Block() calls NearEnd() only with setting 1 at 0. Here T0 and T1 are the last
        // two echo-to-noise ratios, and aE follows their minima.
        if (r < aE) aE = 0.96875 * aE + 0.03125 * r;
        if (T0 < r && T0 < T1 && mP < mN) aE = 0.96875 * aE + 0.03125 * T0;
        T1 = T0;
        T0 = r;
        // An aE of 0.5 gives about 0.02, 1 gives 0.5 and 1.5 about 0.98. When e is low, the limit
        // L comes close to the squared mean spatial gain of bins 4 to 31.
        const double e = Smf(8 * (aE - 0.5) - 4);
        double L = e + (1 - e) * std::pow(Mean(Gp, 4, 31), 2);
        for (int k = 0; k < 96; ++k) {
          if (k >= 64) L = w[kNrFreqSmoothRate] + (1 - w[kNrFreqSmoothRate]) * L;
          if (Gcap < G[k] && G[k] < w[kNrEchoLimitLevel] && E[k] > 0) G[k] = std::min(G[k], L);
        }
      }
    } else {
      double mu = Mean(Gs, 4, 127);
      if (stat && w[kNrStationaryShaping] == 0) G = Gs;
      if (stat && w[kNrStationaryShaping] == 1) {
        mu = Mean(Gs, 4, 256);
        for (int k = 0; k < kBins; ++k) G[k] = Gs[k] < 0.9 ? mu * mu * Gs[k] : Gs[k];
      }
      if (stat && w[kNrStationaryShaping] == 2) {
        const double q = mu * mu;
        double Sn = 0, Ss = 0;
        for (int k = 4; k < kBins; ++k) (Gs[k] <= 0.9 ? Sn : Ss) += P0[k];
        // The comparison comes before the division, so with Ss at zero the ratio takes the upper
        // bound and nothing is divided by zero.
        const double ratio = Sn < w[kNrSnrMax] * Ss ? Sn / Ss : w[kNrSnrMax];
        if (ratio > 0) Rns = 0.875 * Rns + 0.125 * ratio;
        const double p = Smf(0.8 * Rns - 4);
        const double Tg = w[kNrCapFloor] * (1 - p) + p * p;
        if (q > Sp) {
          Sq = 0.5 * q + 0.5 * Sq, Lt = 0.75 * Lt + 0.25 * Tg;
        } else {
          Sq = 0.03125 * q + 0.96875 * Sq, Lt = 0.9375 * Lt + 0.0625 * Tg;
        }
        Sp = q;
        const double dd = std::max(Sq - q, w[kNrCapFloor]);
        Gcap = 0.125 * (id[7] != 0 ? dd : std::max(dd, Lt)) + 0.875 * Gcap;
        // The cap may not exceed the smallest stationary gain. Bins below 0.9 are therefore all
        // brought down to the same level, while bins from 0.9 up keep their own gain.
        Gcap = std::min(Gcap, *std::min_element(Gs.begin(), Gs.end()));
        for (int k = 0; k < kBins; ++k) {
          const double h = Gs[k] < 0.9 ? std::min(Gs[k], Gcap) : Gs[k];
          G[k] = k < 64 ? (1 - k / 64.0) * Gs[k] * Gs[k] + (k / 64.0) * h : h;
        }
      }
      if (spat) {
        mixSpatial(w[kNrStationaryShaping] == 1);
        const double mG = Mean(G, 4, 256), base = id[12] != 0 ? gE : 1.0;
        double phi = base;
        if (id[8] >= 1 && id[9] >= 1) {
          if (id[10] == 0) phi = Gnes * base;
          if (id[10] == 1) phi = sA == 1 ? 0.0 : base;
          if (id[10] == 2) phi = (sA == 1 && Gnes < 1) ? 0.0 : Gnes * base;
        }
        if (id[11] == 1) {
          // Only bins above the cap take the broadband factor here; those already at or below it
          // are left as they are.
          for (int k = 0; k < kBins; ++k) {
            if (G[k] > Gcap) G[k] *= phi;
          }
        } else {
          // Gmin learns the remaining level while both mean gains are below 0.5. As a lower bound
          // for phi it keeps a factor near zero from muting the block entirely.
          if (mu < 0.5 && mG < 0.5) {
            const double x = std::min(mG, phi);
            Gmin = x < Gmin ? 0.125 * x + 0.875 * Gmin : 0.03125 * x + 0.96875 * Gmin;
          }
          for (int k = 0; k < kBins; ++k) G[k] *= std::max(phi, Gmin);
        }
      }
    }
    for (int k = 0; k < kBins; ++k) G[k] = std::max(G[k], Gfloor);
  }

  // One block: beam and noise reference spectra, the echo spectrum (or null).
  void Block(const std::vector<Ipp32fc>& y0, const std::vector<Ipp32fc>& y1, const float* echo) {
    for (int k = 0; k < kBins; ++k) {
      P0[k] = double(y0[k].re) * y0[k].re + double(y0[k].im) * y0[k].im;
      // An echo spectrum counts for one block only. Without a new one the model uses zeros, and
      // the object must do the same.
      E[k] = echo != nullptr ? echo[k] : 0.0;
    }
    if (id[4] != 0) {
      for (int k = 0; k < kBins; ++k) P1[k] = double(y1[k].re) * y1[k].re + double(y1[k].im) * y1[k].im;
      Spatial();
      if (id[1] == 0 && id[8] >= 1 && id[9] >= 1) NearEnd();
    }
    if (id[6] != 0) Stationary();
    Final();
    // The counter advances at the end, so a test for n <= 29 inside the stages holds for the first
    // 30 counted blocks. As in the object, a zero real output in bin 0 does not count.
    if (n <= 29 && G[0] * y0[0].re != 0) ++n;
  }
};

// The absolute part takes over near zero, where a relative bound would be too strict. A NaN on
// either side makes the comparison false and the check fail.
bool Close(double got, double want, double rel, double abs) { return std::fabs(got - want) <= abs + rel * std::fabs(want); }

// Blocks of varying level with a beam above the reference in some bands and
// an echo spectrum in two blocks of three.
struct Scene {
  std::vector<Ipp32fc> y0, y1;
  std::vector<float> echo;
  bool withEcho;
};
// Scene kinds: mixed levels with two strong low-frequency peaks after the
// first thirty blocks; a steady beam whose low band stays well above the
// reference, which raises the noise-reference weight; a quiet beam that
// steps up to a steady loud one, which the band statistics take for
// stationary noise.
enum SceneKind { kMixed, kSteady, kStep };
Scene MakeScene(int i, SceneKind kind) {
  Scene s;
  const bool steady = kind == kSteady;
  // Mixed scenes repeat a pattern of seven blocks: three at 0.02, two at 0.2, one at 1 and one at
  // 0.2.
  const float level = kind == kStep ? (i < 50 ? 0.02f : 0.5f)
                      : steady      ? 0.2f
                      : (i % 7 < 3) ? 0.02f
                                    : (i % 7 == 5 ? 1.0f : 0.2f);
  s.y0 = RandomSpectrum(7000 + i, level);
  s.y1 = RandomSpectrum(9000 + i, 0.05f);
  auto scale = [&](int lo, int hi, float g) {
    for (int k = lo; k < hi; ++k) s.y0[k] = {g * s.y0[k].re, g * s.y0[k].im};
  };
  if (steady) {
    // Amplitudes up to 0.6 against 0.05 in the reference are a power ratio of 144 in bins 0 to 63,
    // and 0.2 gives 16 above them. These lie either side of the 26 that Spatial() tests.
    scale(0, 64, 3.0f);
  } else if (kind == kMixed && (i == 45 || i == 52)) {
    scale(0, 5, 1500.0f);
    scale(5, kBins, 0.01f);
  } else if (kind == kMixed && i % 4 == 1) {
    scale(100, 140, 4.0f);
  }
  s.echo = testkit::RandomFloats(kBins, 11000 + i, 0.0f, i % 5 == 0 ? 0.02f : 0.0004f);
  s.withEcho = i % 3 != 2;
  return s;
}

struct GainCase {
  const char* name;
  std::vector<std::pair<int, int>> settings;
  float w54;
  SceneKind kind;
};
// Between them the cases use both gain modes, the three shaping rules, both sources of the noise
// spectrum and the three near-end methods.
const GainCase kGainCases[] = {
    {"defaults", {}, 2.0f, kMixed},
    {"mode 1, mean-weighted, echo 1", {{kBssNrEchoHandling, 1}}, 1.0f, kMixed},
    {"mode 1, plain, floor spectrum", {{kBssNrBandFloor, 0}, {kBssNrPresenceMode, 1}}, 0.0f, kMixed},
    {"mode 0, two bands", {{kBssNrGainMode1, 0}}, 2.0f, kMixed},
    {"mode 0, floor spectrum, factor 0", {{kBssNrGainMode1, 0}, {kBssNrBandFloor, 0}, {kBssNrGlobalRule, 0}}, 2.0f, kMixed},
    {"mode 0, two bands without jump, capped factor", {{kBssNrGainMode1, 0}, {kBssNrNearEndMethod, 2}, {kBssNrCapOnly, 1}}, 2.0f, kMixed},
    {"mode 0, single band, echo 1, shaping 1", {{kBssNrGainMode1, 0}, {kBssNrNearEndMethod, 1}, {kBssNrEchoHandling, 1}}, 1.0f, kMixed},
    {"mode 0, stationary stage off", {{kBssNrGainMode1, 0}, {kBssNrStationary, 0}}, 2.0f, kMixed},
    {"defaults, steady beam", {}, 2.0f, kSteady},
    {"mode 0, steady beam", {{kBssNrGainMode1, 0}}, 2.0f, kSteady},
    {"defaults, level step", {}, 2.0f, kStep},
};

TEST(NrGains, FollowTheDoublePrecisionModelBlockByBlock) {
  for (const GainCase& gc : kGainCases) {
    BssNrLtPara r = DefaultBssNrLtPara;
    r.w[kNrStationaryShaping] = gc.w54;
    Nr n;
    ASSERT_TRUE(n.Lock());
    n.Set(kBssNrEnable, 1);
    n.api->SetValue(kBssNrParaRecord, &r);
    RefNr ref(r);
    for (auto& s : gc.settings) {
      n.Set(s.first, s.second);
      ref.SetId(s.first, s.second);
    }
    float gE = 0.8f;
    n.api->SetValue(kBssNrGlobalFactor, &gE);
    // The model takes the factor 0.8 only if the object is set to use the supplied value, and 1
    // otherwise.
    ref.gE = n.nr->Setting(kBssNrGlobalFromInput) != 0 ? 0.8 : 1.0;
    // The steady and step scenes run longer because many averages move by only 1/32 per block:
    // after 60 blocks about 15% of the start value is left, after 200 about 0.2%.
    for (int i = 0; i < (gc.kind == kMixed ? 60 : 200); ++i) {
      Scene s = MakeScene(i, gc.kind);
      if (s.withEcho) n.api->SetValue(kBssNrEchoSpectrum, s.echo.data());
      // The object overwrites its input in place, so it works on copies and the model still gets
      // the original spectra.
      std::vector<Ipp32fc> a = s.y0, b = s.y1;
      Ipp32fc* io[2] = {a.data(), b.data()};
      n.api->ProcessOneBlock(io, io);
      ref.Block(s.y0, s.y1, s.withEcho ? s.echo.data() : nullptr);
      for (int k = 0; k < kBins; ++k) {
        // The stage gains are checked before the final gain, so a failure points to the stage
        // where the difference first shows.
        ASSERT_TRUE(Close(n.nr->Gp()[k], ref.Gp[k], 1e-4, 1e-6)) << gc.name << " block " << i << " Gp bin " << k
                                                                  << ": " << n.nr->Gp()[k] << " vs " << ref.Gp[k];
        ASSERT_TRUE(Close(n.nr->Gs()[k], ref.Gs[k], 1e-4, 1e-6)) << gc.name << " block " << i << " Gs bin " << k
                                                                  << ": " << n.nr->Gs()[k] << " vs " << ref.Gs[k];
        // Ns starts at 1e-9, so its absolute tolerance has to be far smaller than the 1e-6 used
        // for the gains, which would hide errors in quiet bins.
        ASSERT_TRUE(Close(n.nr->Ns()[k], ref.Ns[k], 1e-4, 1e-12)) << gc.name << " block " << i << " Ns bin " << k
                                                                   << ": " << n.nr->Ns()[k] << " vs " << ref.Ns[k];
        ASSERT_TRUE(Close(n.nr->Gain()[k], ref.G[k], 1e-4, 1e-6)) << gc.name << " block " << i << " G bin " << k
                                                                   << ": " << n.nr->Gain()[k] << " vs " << ref.G[k];
      }
      ASSERT_TRUE(Close(n.nr->NearEnd(), ref.Gnes, 1e-4, 1e-6)) << gc.name << " block " << i;
    }
  }
}

}  // namespace
