#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../src/BSSNrLt/BSSNrLt.h"
#include "BSSNRLTAPI.h"
#include "testkit.h"

namespace {

constexpr int kBins = 257;

struct Nr {
  Nr() : work(6240 + 64, 0) {
    api = CreateBssNrLt();
    nr = static_cast<BSSNrLt*>(api);
  }
  ~Nr() { delete api; }
  bool Lock() { return api->Lock(16000, 2, work.data(), 6240) == 1; }
  void Set(int id, int v) { api->SetValue(id, &v); }
  void SetF(int id, float v) { api->SetValue(id, &v); }
  BSSNRLTAPI* api = nullptr;
  BSSNrLt* nr = nullptr;
  std::vector<unsigned char> work;
};

std::vector<Ipp32fc> RandomSpectrum(uint32_t seed, float scale) {
  std::vector<float> v = testkit::RandomFloats(2 * kBins, seed, -scale, scale);
  std::vector<Ipp32fc> s(kBins);
  for (int k = 0; k < kBins; ++k) s[k] = {v[2 * k], v[2 * k + 1]};
  return s;
}

bool SameSpectrum(const std::vector<Ipp32fc>& a, const std::vector<Ipp32fc>& b) {
  for (int k = 0; k < kBins; ++k) {
    if (!testkit::SameFloat(a[k].re, b[k].re) || !testkit::SameFloat(a[k].im, b[k].im)) return false;
  }
  return true;
}

TEST(NrObject, FactoryFailsCleanlyAtEveryAllocation) {
  const int64_t live = qvd::GetHeapStats().live;
  int created = 0;
  for (uint64_t k = 1; k < 40 && created == 0; ++k) {
    testkit::HeapFailure fail(k);
    BSSNRLTAPI* p = CreateBssNrLt();
    if (p != nullptr) {
      created = static_cast<int>(k);
      delete p;
    }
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
  EXPECT_FLOAT_EQ(n.nr->GainFloor(), 0.002f);
  EXPECT_FLOAT_EQ(n.nr->CoherenceBias(), 0.02f);
  EXPECT_EQ(n.nr->HistoryLength(), 5);
  EXPECT_EQ(std::memcmp(&n.nr->Para(), &DefaultBssNrLtPara, sizeof(BssNrLtPara)), 0);
  const float* w = DefaultBssNrLtPara.w;
  EXPECT_EQ(w[16], 5.0f);
  EXPECT_EQ(w[57], 0.3f);
  EXPECT_EQ(w[59], 10000.0f);
  EXPECT_EQ(w[63], 0.3f);
  EXPECT_EQ(w[79], 1.0f);
}

TEST(NrObject, DisabledPassesThroughAndCopies) {
  Nr n;
  ASSERT_TRUE(n.Lock());
  std::vector<Ipp32fc> a = RandomSpectrum(1, 1.0f), b = RandomSpectrum(2, 1.0f);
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
  r.w[5] = 12.0f;
  r.w[0] = 0.9f;
  n.api->SetValue(21, &r);
  EXPECT_EQ(n.nr->Para().w[0], 0.9f);
  BssNrLtPara got{};
  n.api->GetValue(0, &got);
  EXPECT_EQ(std::memcmp(&got, &DefaultBssNrLtPara, sizeof(got)), 0);
  n.api->GetValue(1, nullptr);  // other identifiers do nothing
}

// Coherence bias of a diffuse field in double precision.
double Bias(double w50, double w51, int d) {
  const int lo = static_cast<int>(std::floor(w50 / 16000.0 * 512.0 + 0.5));
  const int hi = static_cast<int>(std::floor(w51 / 16000.0 * 512.0 + 0.5));
  double s = 0.0;
  for (int k = lo; k < hi; ++k) {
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
    n.Set(20, c.spacing);
    BssNrLtPara r = DefaultBssNrLtPara;
    r.w[16] = c.w16;
    n.api->SetValue(21, &r);
    EXPECT_EQ(n.nr->HistoryLength(), c.H) << c.w16;
    EXPECT_NEAR(n.nr->GainFloor(), std::pow(10.0, -24.0 / 20.0), 1e-6);
    EXPECT_NEAR(n.nr->CoherenceBias(), Bias(3000, 7500, c.spacing), 1e-5) << c.spacing;
  }
}

TEST(NrRecord, SpacingTakesEffectWithTheNextRecord) {
  Nr n;
  n.api->SetValue(21, const_cast<BssNrLtPara*>(&DefaultBssNrLtPara));
  const float before = n.nr->CoherenceBias();
  n.Set(20, 100);
  EXPECT_EQ(n.nr->CoherenceBias(), before);
  n.api->SetValue(21, const_cast<BssNrLtPara*>(&DefaultBssNrLtPara));
  EXPECT_NEAR(n.nr->CoherenceBias(), Bias(3000, 7500, 100), 1e-5);
}

TEST(NrRecord, OutsideValuesAreRefused) {
  Nr n;
  // Spacing of zero or below: 0/0 in the bias sum.
  n.Set(20, 0);
  EXPECT_EQ(n.nr->MicSpacing(), 50);
  n.Set(20, -5);
  EXPECT_EQ(n.nr->MicSpacing(), 50);
  // Bias band starting at bin 0 or running past bin 256: the record is ignored.
  BssNrLtPara r = DefaultBssNrLtPara;
  r.w[5] = 6.0f;
  r.w[50] = 0.0f;
  n.api->SetValue(21, &r);
  EXPECT_EQ(n.nr->Para().w[5], 24.0f);
  EXPECT_FLOAT_EQ(n.nr->GainFloor(), 0.002f);
  r.w[50] = 3000.0f;
  r.w[51] = 9000.0f;
  n.api->SetValue(21, &r);
  EXPECT_EQ(n.nr->Para().w[5], 24.0f);
  r.w[51] = 1e30f;
  n.api->SetValue(21, &r);
  EXPECT_EQ(n.nr->Para().w[5], 24.0f);
  // The top of the band may reach 8000 Hz (exclusive bin 256).
  r.w[51] = 8000.0f;
  n.api->SetValue(21, &r);
  EXPECT_EQ(n.nr->Para().w[5], 6.0f);
}

TEST(NrRecord, EmptyBiasBandGivesNoFiniteBias) {
  Nr n;
  BssNrLtPara r = DefaultBssNrLtPara;
  r.w[51] = r.w[50];
  n.api->SetValue(21, &r);
  const float cb = n.nr->CoherenceBias();
  EXPECT_TRUE(std::isnan(cb) || cb == 0.0f);
  float c = 0.5f;
  n.api->SetValue(18, &c);
  const float wc = n.nr->CoherenceWeight();
  EXPECT_TRUE(wc >= 0.0f && wc <= 1.0f);
}

TEST(NrSettings, SideEffects) {
  Nr n;
  // 12 is ignored while gain mode 1 is selected.
  n.Set(12, 0);
  EXPECT_EQ(n.nr->Setting(12), 1);
  n.Set(1, 0);
  n.Set(12, 0);
  EXPECT_EQ(n.nr->Setting(12), 0);
  // 7 refills F: zeros for the band statistics, 1e-9 for the floor spectrum.
  n.Set(7, 0);
  for (int k = 0; k < kBins; ++k) ASSERT_EQ(n.nr->F()[k], 1e-9f);
  n.Set(7, 3);
  for (int k = 0; k < kBins; ++k) ASSERT_EQ(n.nr->F()[k], 0.0f);
  // 18 with 2 set stores the value; 13 with 0 clears it; 14 resets 19.
  n.Set(2, 1);
  n.SetF(18, 0.7f);
  EXPECT_EQ(n.nr->CoherenceWeight(), 0.7f);
  n.Set(13, 0);
  EXPECT_EQ(n.nr->CoherenceWeight(), 0.0f);
  n.SetF(19, 0.3f);
  EXPECT_EQ(n.nr->CoherenceGain(), 0.3f);
  n.Set(14, 0);
  EXPECT_EQ(n.nr->CoherenceGain(), 1.0f);
  // Unknown identifiers and null data are ignored.
  n.Set(22, 5);
  n.Set(-1, 5);
  n.api->SetValue(3, nullptr);
  EXPECT_EQ(n.nr->Setting(3), 0);
}

TEST(NrSettings, CoherenceFollowerMatchesItsRecursion) {
  Nr n;
  const float cs[] = {0.5f, 0.2f, 0.4f, 0.1f, 0.6f, 0.9f, 0.3f, 0.35f};
  double m = 0, l = 0, l2 = 0;
  for (float c : cs) {
    n.SetF(18, c);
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
  n.Set(0, 1);
  std::vector<Ipp32fc> a = RandomSpectrum(3, 1.0f), b = RandomSpectrum(4, 1.0f);
  for (int i = 0; i < 5; ++i) {
    std::vector<Ipp32fc> x = a, y = b;
    x[0] = {0.0f, 0.5f};
    Ipp32fc* io[2] = {x.data(), y.data()};
    n.api->ProcessOneBlock(io, io);
  }
  EXPECT_EQ(n.nr->Counter(), 0);
  for (int i = 0; i < 40; ++i) {
    std::vector<Ipp32fc> x = a, y = b;
    Ipp32fc* io[2] = {x.data(), y.data()};
    n.api->ProcessOneBlock(io, io);
  }
  EXPECT_EQ(n.nr->Counter(), 30);
}

TEST(NrBlocks, OutputIsTheGainTimesTheBeamAndAboveTheFloor) {
  Nr n;
  ASSERT_TRUE(n.Lock());
  n.Set(0, 1);
  n.api->SetValue(21, const_cast<BssNrLtPara*>(&DefaultBssNrLtPara));
  for (int i = 0; i < 60; ++i) {
    std::vector<Ipp32fc> a = RandomSpectrum(10 + i, 0.1f), b = RandomSpectrum(500 + i, 0.1f);
    std::vector<Ipp32fc> oa(kBins), ob(kBins);
    Ipp32fc* in[2] = {a.data(), b.data()};
    Ipp32fc* out[2] = {oa.data(), ob.data()};
    n.api->ProcessOneBlock(in, out);
    const float* G = n.nr->Gain();
    for (int k = 0; k < kBins; ++k) {
      ASSERT_GE(G[k], n.nr->GainFloor());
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
  float w54;
};
const Mode kModes[] = {
    {"defaults", {}, 2.0f},
    {"gain mode 0", {{1, 0}}, 2.0f},
    {"gain mode 0, floor spectrum, shaping 1", {{1, 0}, {7, 0}, {11, 1}, {10, 1}}, 1.0f},
    {"gain mode 0, unshaped", {{1, 0}, {10, 0}, {13, 1}}, 3.0f},
    {"two-channel stage off", {{4, 0}}, 2.0f},
    {"stationary stage off", {{6, 0}, {1, 0}}, 2.0f},
    {"echo 1, single band", {{8, 1}, {9, 1}, {1, 0}, {5, 1}}, 0.0f},
    {"coherence mix", {{13, 1}, {14, 1}, {2, 1}}, 1.0f},
};

TEST(NrBlocks, FiniteAfterTwoThousandZeroBlocksInEveryMode) {
  for (const Mode& m : kModes) {
    Nr n;
    ASSERT_TRUE(n.Lock());
    n.Set(0, 1);
    BssNrLtPara r = DefaultBssNrLtPara;
    r.w[54] = m.w54;
    n.api->SetValue(21, &r);
    for (auto& s : m.settings) n.Set(s.first, s.second);
    std::vector<Ipp32fc> a(kBins), b(kBins);
    std::vector<float> echo(kBins, 0.0f);
    testkit::HeapRequestCounter heap;
    for (int i = 0; i < 2000; ++i) {
      for (int k = 0; k < kBins; ++k) a[k] = b[k] = {0.0f, 0.0f};
      if (i % 3 == 0) n.api->SetValue(16, echo.data());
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
      n->Set(0, 1);
      BssNrLtPara r = DefaultBssNrLtPara;
      r.w[54] = m.w54;
      n->api->SetValue(21, &r);
      for (auto& s : m.settings) n->Set(s.first, s.second);
    }
    for (int i = 0; i < 80; ++i) {
      std::vector<Ipp32fc> a = RandomSpectrum(50 + i, 0.2f), b = RandomSpectrum(3000 + i, 0.1f);
      std::vector<Ipp32fc> a2 = a, b2 = b;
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
  sequenceMulAdd1(p, 2.0f, 0.5f, 1.0f, 8);
  double x = 2.0;
  for (int i = 0; i < 8; ++i) {
    x = 1.0 + 0.5 * x;
    EXPECT_NEAR(p[i], x, 1e-6);
  }
  float a[4] = {1, 1, 1, 1}, b[4] = {0, 0, 0, 0}, d[4];
  sequenceMulAdd2(d, a, b, 0.25f, 4);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(d[i], 0.25f * i);
}

}  // namespace
