// The single-object processing variant: set-up and its refusals, the block
// path (transparent delay, keyword hold, read-outs), the identifier dispatch,
// and whole-object properties (allocation, failure, determinism).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "MicArrayLiteSBObject.h"
#include "MicArrayLiteSB.h"
#include "array_scene.h"
#include "micarray_test_util.h"
#include "micarraysb_setup.h"
#include "testkit.h"

namespace {

MicArrayLiteSBState* Sb(MicArrayLtAPI* p) { return MicArrayLiteSBTestPeer::State(p); }

void Set(MicArrayLtAPI* p, int id, int v) {
  int size = 4;
  p->SetValue(id, &v, &size);
}

// Planar blocks of a fixed set of channels.
struct Planar {
  Planar(int ch, int len = 256) : data(ch, std::vector<float>(len, 0.0f)), ptr(ch) {
    for (int c = 0; c < ch; ++c) ptr[c] = data[c].data();
  }
  std::vector<std::vector<float>> data;
  std::vector<float*> ptr;
};

TEST(MicArraySbSetup, AcceptsTheBaseConfigurationAndWritesBlockSizes) {
  SbSetup s;
  std::unique_ptr<MicArrayLtAPI> p(s.Create());
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(256u, s.outSize);
  EXPECT_EQ(256u, s.inSize);
  EXPECT_EQ(42320, Sb(p.get())->ScratchSize);
  EXPECT_EQ(4, Sb(p.get())->AecMicNum);
  EXPECT_EQ(4, Sb(p.get())->NumPairs);  // circular, four microphones
  EXPECT_EQ(200, Sb(p.get())->BlocksSinceTrigger);
  EXPECT_EQ(nullptr, Sb(p.get())->pVad);
}

TEST(MicArraySbSetup, SixProcessedMicrophonesGoAllToTheCanceller) {
  SbSetup s;
  s.ProcessedMics(6);
  std::unique_ptr<MicArrayLtAPI> p(s.Create());
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(6, Sb(p.get())->AecMicNum);
  EXPECT_EQ(47000, Sb(p.get())->ScratchSize);
  EXPECT_EQ(6u, Sb(p.get())->pAec->GetInputChannelNum());
  EXPECT_EQ(3, Sb(p.get())->NumPairs);  // circular, six microphones
}

struct Refusal {
  const char* what;
  void (*change)(SbSetup&);
  bool sizesUntouched;  // refused before the block-size words are written
};

const Refusal kRefusals[] = {
    {"spk 3", [](SbSetup& s) { s.spk = 3; }, true},
    {"no reference", [](SbSetup& s) { s.spk = 0; s.pspk = 0; }, false},
    {"method 1", [](SbSetup& s) { s.cfg[kCfgTrackerMethod] = 1; }, true},
    {"method 3", [](SbSetup& s) { s.cfg[kCfgTrackerMethod] = 3; }, true},
    {"mic 3", [](SbSetup& s) { s.mic = 3; }, true},
    {"mic 5", [](SbSetup& s) { s.mic = 5; }, true},
    {"rate out 48000", [](SbSetup& s) { s.rateOut = 48000; }, true},
    {"rate work 8000", [](SbSetup& s) { s.rateWork = 8000; }, true},
    {"process spk above spk", [](SbSetup& s) { s.spk = 1; }, true},
    {"process mic above mic", [](SbSetup& s) { s.pmic[0] = 6; }, true},
    {"seven processed mics", [](SbSetup& s) { s.mic = 8; s.pmic[0] = 7; }, true},
    {"dereverberated channels above mic", [](SbSetup& s) { s.pmic[1] = 6; }, true},
    {"mic delay -1", [](SbSetup& s) { s.cfg[kCfgMicDelayMs] = -1; }, true},
    {"ref delay -1", [](SbSetup& s) { s.cfg[kCfgRefDelayMs] = -1; }, true},
    {"spectral delay -1", [](SbSetup& s) { s.cfg[kCfgSpecDelayBlocks] = -1; }, true},
    {"spectral delay 65", [](SbSetup& s) { s.cfg[kCfgSpecDelayBlocks] = 65; }, true},
    {"canceller type 8", [](SbSetup& s) { s.cfg[kCfgAecType] = 8; }, false},
};

TEST(MicArraySbSetup, RefusalTable) {
  for (const Refusal& r : kRefusals) {
    SbSetup s;
    r.change(s);
    s.outSize = 77;
    s.inSize = 78;
    MicArrayLtAPI* p = s.Create();
    EXPECT_EQ(nullptr, p) << r.what;
    delete p;
    if (r.sizesUntouched) {
      EXPECT_EQ(77u, s.outSize) << r.what;
      EXPECT_EQ(78u, s.inSize) << r.what;
    }
  }
}

TEST(MicArraySbSetup, VoiceActivityCreatesTheDetectorAndFiveSlots) {
  SbSetup s;
  s.cfg[kCfgVadOn] = 1;
  std::unique_ptr<MicArrayLtAPI> p(s.Create());
  ASSERT_NE(nullptr, p);
  MicArrayLiteSBState* o = Sb(p.get());
  ASSERT_NE(nullptr, o->pVad);
  ASSERT_NE(nullptr, o->Regions.pSlots);
  EXPECT_EQ((o->pSf->QueryParameterSize() + 7) / 8 * 8, o->Regions.SlotBytes);
}

TEST(MicArraySbSetup, EveryFailedAllocationGivesNullAndLeaksNothing) {
  SbSetup s;
  s.cfg[kCfgMicDelayMs] = 10;
  s.cfg[kCfgRefDelayMs] = 10;
  s.cfg[kCfgVadOn] = 1;
  s.cfg[kCfgSpecDelayBlocks] = 2;
  uint64_t k = 1;
  for (; k < 2000; ++k) {
    MicArrayLtAPI* p = nullptr;
    {
      testkit::HeapFailure fail(k);
      p = s.Create();
    }
    if (p != nullptr) {
      delete p;
      break;
    }
  }
  EXPECT_LT(k, 2000u);
  RecordProperty("requests", static_cast<int>(k));
  EXPECT_GT(k, 30u);  // the object takes far more than a handful of blocks
}

// Runs n blocks of the same random input through the 16-bit slot.
std::vector<int16_t> Run16(MicArrayLtAPI* p, int mics, int spk, int blocks, uint32_t seed) {
  std::vector<int16_t> all;
  std::vector<int16_t> in(256 * mics), out(256 * mics), ref(256 * spk);
  for (int b = 0; b < blocks; ++b) {
    const std::vector<float> r = testkit::RandomFloats(256 * (mics + spk), seed + b, -8000.0f, 8000.0f);
    for (int i = 0; i < 256 * mics; ++i) in[i] = static_cast<int16_t>(r[i]);
    for (int i = 0; i < 256 * spk; ++i) ref[i] = static_cast<int16_t>(r[256 * mics + i]);
    p->ProcessOneBlock(in.data(), out.data(), ref.data());
    all.insert(all.end(), out.begin(), out.end());
  }
  return all;
}

using matest::FullPath;

TEST(MicArraySbBlock, NoAllocationPerBlockAndDeterministic) {
  SbSetup s;
  s.cfg[kCfgMicDelayMs] = 5;
  s.cfg[kCfgRefDelayMs] = 3;
  s.cfg[kCfgDrcOn] = 1;
  s.cfg[kCfgVadOn] = 1;
  s.cfg[kCfgSpecDelayBlocks] = 2;
  std::unique_ptr<MicArrayLtAPI> a, b;
  ASSERT_TRUE(matest::FullPathTwins(s, &a, &b));
  std::vector<int16_t> ra;
  {
    testkit::HeapRequestCounter count;
    ra = Run16(a.get(), 4, 2, 300, 11);
    EXPECT_EQ(0u, count.Count());
  }
  const std::vector<int16_t> rb = Run16(b.get(), 4, 2, 300, 11);
  EXPECT_EQ(ra, rb);
}

// The path without canceller, tracker, beam, dereverberation and level
// control: analysis, optional spectral delay and synthesis, so the output is
// the input delayed by 256 samples per block of delay plus the window's 256.
int TransparentLag(int specDelayBlocks, int micDelayMs = 0) {
  SbSetup s;
  s.cfg[kCfgSpecDelayBlocks] = specDelayBlocks;
  s.cfg[kCfgMicDelayMs] = micDelayMs;
  std::unique_ptr<MicArrayLtAPI> p(s.Create());
  if (!p) return -1;
  Set(p.get(), 8, 0);  // no dereverberation
  const int blocks = 40;
  std::vector<float> x = testkit::RandomFloats(256 * blocks, 5);
  std::vector<float> y(256 * blocks);
  Planar mic(4), ref(2);
  for (int b = 0; b < blocks; ++b) {
    for (int c = 0; c < 4; ++c) std::memcpy(mic.ptr[c], &x[256 * b], 256 * sizeof(float));
    p->ProcessOneBlock(mic.ptr.data(), mic.ptr.data(), ref.ptr.data());
    std::memcpy(&y[256 * b], mic.ptr[0], 256 * sizeof(float));
  }
  int best = -1;
  double bestCorr = 0.0;
  for (int lag = 0; lag < 2200; ++lag) {
    double c = 0.0;
    for (int n = 2304; n < 256 * blocks; ++n) c += static_cast<double>(y[n]) * x[n - lag];
    if (c > bestCorr) {
      bestCorr = c;
      best = lag;
    }
  }
  return best;
}

TEST(MicArraySbBlock, TransparentPathDelayFollowsTheSpectralDelay) {
  EXPECT_EQ(256, TransparentLag(0));
  EXPECT_EQ(768, TransparentLag(2));
}

TEST(MicArraySbBlock, TransparentPathDelayFollowsTheMicrophoneDelay) {
  // 16 samples per millisecond, limited to 112 ms.
  EXPECT_EQ(256 + 80, TransparentLag(0, 5));
  EXPECT_EQ(256 + 256 + 16 * 33, TransparentLag(1, 33));
  EXPECT_EQ(256 + 16 * 112, TransparentLag(0, 500));
}

// Whether two bins are the same to the bit.
bool SameBin(const Ipp32fc& x, const Ipp32fc& y) {
  return testkit::SameFloat(x.re, y.re) && testkit::SameFloat(x.im, y.im);
}

// Feeds the same random four-channel blocks to objects a and b (b's
// channels permuted as perm[c] = the input channel that b's channel c gets)
// and hands both objects to check after every block.
template <typename Check>
void RunPair(MicArrayLtAPI* a, MicArrayLtAPI* b, const int (&perm)[4], int blocks, Check check) {
  Planar ma(4), mb(4), ref(2);
  for (int blk = 0; blk < blocks; ++blk) {
    const std::vector<float> x = testkit::RandomFloats(1536, 400 + blk, -0.2f, 0.2f);
    for (int n = 0; n < 256; ++n) {
      for (int c = 0; c < 4; ++c) {
        ma.data[c][n] = x[4 * n + c];
        mb.data[c][n] = x[4 * n + perm[c]];
      }
      for (int c = 0; c < 2; ++c) ref.data[c][n] = x[1024 + 2 * n + c];
    }
    a->ProcessOneBlock(ma.ptr.data(), ma.ptr.data(), ref.ptr.data());
    b->ProcessOneBlock(mb.ptr.data(), mb.ptr.data(), ref.ptr.data());
    check(blk);
  }
}

TEST(MicArraySbBlock, SpectralDelayDelaysEveryProcessedChannel) {
  // Against the same object without delay: the spectra handed on in block b
  // are those of block b - 2, on every channel.
  SbSetup s0, s2;
  s2.cfg[kCfgSpecDelayBlocks] = 2;
  std::unique_ptr<MicArrayLtAPI> a, b;
  ASSERT_TRUE(matest::MakePair(s2, s0, &a, &b));
  Set(a.get(), 8, 0);
  Set(b.get(), 8, 0);
  std::vector<std::vector<Ipp32fc>> history;  // b's spectra, block by block
  const int ident[4] = {0, 1, 2, 3};
  RunPair(a.get(), b.get(), ident, 8, [&](int blk) {
    std::vector<Ipp32fc> now;
    for (int c = 0; c < 4; ++c) now.insert(now.end(), Sb(b.get())->pSpec512[c], Sb(b.get())->pSpec512[c] + 257);
    history.push_back(now);
    if (blk < 2) return;
    for (int c = 0; c < 4; ++c) {
      for (int k = 0; k < 257; ++k) {
        const Ipp32fc want = history[blk - 2][257 * c + k];
        const Ipp32fc got = Sb(a.get())->pSpec512[c][k];
        ASSERT_TRUE(SameBin(want, got)) << "block " << blk << " channel " << c << " bin " << k;
      }
    }
  });
}

TEST(MicArraySbBlock, ChannelOrderMovesInputIToPositionOrderI) {
  // Against an object without reordering that is fed the channels already
  // moved: input i goes to position order[i].
  SbSetup s;
  std::unique_ptr<MicArrayLtAPI> a, b;
  ASSERT_TRUE(matest::MakePair(s, s, &a, &b));
  int order[8] = {1, 2, 3, 0, 4, 5, 6, 7};
  int size = sizeof order;
  a->SetValue(7, order, &size);
  ASSERT_EQ(1, Sb(a.get())->Align.ChannelOrderOn);
  int perm[4];
  for (int i = 0; i < 4; ++i) perm[order[i]] = i;
  RunPair(a.get(), b.get(), perm, 4, [&](int blk) {
    for (int c = 0; c < 4; ++c) {
      for (int k = 0; k < 257; ++k) {
        const Ipp32fc want = Sb(b.get())->pSpec512[c][k];
        const Ipp32fc got = Sb(a.get())->pSpec512[c][k];
        ASSERT_TRUE(SameBin(want, got)) << "block " << blk << " channel " << c << " bin " << k;
      }
    }
  });
}

TEST(MicArraySbBlock, ReferenceDelayDelaysEveryReference) {
  // 3 ms are 48 samples: against the same object without delay, every
  // reference channel as the filters leave it is the same stream 48 samples
  // later.
  SbSetup s0, s3;
  s3.cfg[kCfgRefDelayMs] = 3;
  std::unique_ptr<MicArrayLtAPI> a, b;
  ASSERT_TRUE(matest::MakePair(s3, s0, &a, &b));
  const int blocks = 6;
  std::vector<std::vector<float>> ya(2), yb(2);
  const int ident[4] = {0, 1, 2, 3};
  RunPair(a.get(), b.get(), ident, blocks, [&](int) {
    for (int c = 0; c < 2; ++c) {
      ya[c].insert(ya[c].end(), MicArrayLiteSBTestPeer::SpkBuf(a.get())[c], MicArrayLiteSBTestPeer::SpkBuf(a.get())[c] + 256);
      yb[c].insert(yb[c].end(), MicArrayLiteSBTestPeer::SpkBuf(b.get())[c], MicArrayLiteSBTestPeer::SpkBuf(b.get())[c] + 256);
    }
  });
  for (int c = 0; c < 2; ++c) {
    for (int n = 0; n < 48; ++n) ASSERT_EQ(0.0f, ya[c][n]) << c << " " << n;
    for (int n = 48; n < 256 * blocks; ++n) ASSERT_NEAR(yb[c][n - 48], ya[c][n], 1e-6f) << c << " " << n;
  }
}

TEST(MicArraySbBlock, DereverberatorWorksOnItsOwnChannelCount) {
  // Two of four channels dereverberated: against the same object without
  // dereverberation, channels 2 and 3 are untouched, 0 and 1 change.
  SbSetup s;
  s.pmic[1] = 2;
  s.dervb.Set_BlkLenInFrm = 8;  // predictions after eight blocks
  s.dervb.Set_DelNum = 2;
  std::unique_ptr<MicArrayLtAPI> a, b;
  ASSERT_TRUE(matest::MakePair(s, s, &a, &b));
  DERVBCLt_PROP_Ind prop = DefaultDERVBCLtProp_Ind;
  int psize = sizeof prop;
  a->SetValue(110000, &prop, &psize);
  Set(b.get(), 8, 0);
  int changed[4] = {0, 0, 0, 0};
  const int ident[4] = {0, 1, 2, 3};
  RunPair(a.get(), b.get(), ident, 30, [&](int) {
    for (int c = 0; c < 4; ++c) {
      for (int k = 0; k < 257; ++k) {
        const Ipp32fc x = Sb(a.get())->pSpec512[c][k], y = Sb(b.get())->pSpec512[c][k];
        changed[c] += !SameBin(x, y);
      }
    }
  });
  EXPECT_GT(changed[0], 0);
  EXPECT_GT(changed[1], 0);
  EXPECT_EQ(0, changed[2]);
  EXPECT_EQ(0, changed[3]);
}

// Gain of a sine through the path without beam and dereverberation, with or
// without the canceller (silent reference), output before or after the level
// controller: analysis and synthesis pass the signal, the high-pass filter
// takes the rumble out.
constexpr double kTwoPi = 6.283185307179586;

double SineGainDb(double hz, bool cancel = false, int levelOutput = 0) {
  SbSetup s;
  s.cfg[kCfgDrcOn] = levelOutput;
  std::unique_ptr<MicArrayLtAPI> p(s.Create());
  if (!p) return 1e9;
  Set(p.get(), 8, 0);
  Set(p.get(), 1, cancel ? 1 : 0);
  Planar mic(4), ref(2);
  const int blocks = 80;
  double ein = 0.0, eout = 0.0;
  for (int b = 0; b < blocks; ++b) {
    std::vector<float> x(256);
    for (int n = 0; n < 256; ++n) x[n] = static_cast<float>(0.1 * std::sin(kTwoPi * hz * (256.0 * b + n) / 16000.0));
    for (int c = 0; c < 4; ++c) mic.data[c] = x;
    p->ProcessOneBlock(mic.ptr.data(), mic.ptr.data(), ref.ptr.data());
    if (b >= blocks - 40) {
      for (int n = 0; n < 256; ++n) {
        ein += static_cast<double>(x[n]) * x[n];
        eout += static_cast<double>(mic.data[0][n]) * mic.data[0][n];
      }
    }
  }
  return 10.0 * std::log10(eout / ein);
}

// The high-pass filter's gain in dB from its transfer function.
double HighPassDb(double hz) {
  const double a1 = 2.9293036, a2 = 2.861479, a3 = 0.93211925, g = 0.9654632, c = 2.8959877;
  const double w = kTwoPi * hz / 16000.0;
  auto z = [w](int k) { return std::polar(1.0, -w * k); };
  const std::complex<double> num = g - c * z(1) + c * z(2) - g * z(3);
  const std::complex<double> den = 1.0 - a1 * z(1) + a2 * z(2) - a3 * z(3);
  return 20.0 * std::log10(std::abs(num / den));
}

TEST(MicArraySbBlock, OutputIsHighPassFiltered) {
  // Also through the level controller (disabled, so it passes the signal),
  // which takes the filtered block.
  for (int level : {0, 1}) {
    for (double hz : {50.0, 100.0, 1000.0, 3000.0}) {
      const double got = SineGainDb(hz, false, level), want = HighPassDb(hz);
      // The DC removal ahead of the canceller takes a little more off the low band.
      EXPECT_LT(got, want + 0.5) << hz << " Hz, level output " << level;
      EXPECT_GT(got, want - (hz < 200.0 ? 6.0 : 0.5)) << hz << " Hz, level output " << level;
    }
  }
}

TEST(MicArraySbBlock, CancellerOutputIsDeEmphasisedLikeTheInput) {
  // Without an echo the canceller passes the pre-emphasised microphones; the
  // de-emphasis after it must undo the tilt, so the response stays that of
  // the path without canceller.
  for (double hz : {300.0, 1000.0, 6000.0}) {
    EXPECT_NEAR(SineGainDb(hz), SineGainDb(hz, true), 0.5) << hz << " Hz";
  }
}

TEST(MicArraySbBlock, EqualInputsGiveEqualSpectraOnEveryProcessedChannel) {
  // Every processed channel passes the same chain: with the same input on
  // all six microphones, all six spectra are the same.
  for (int cancel : {0, 1}) {
    SbSetup s;
    s.mic = 6;
    s.pmic[0] = s.pmic[1] = 6;
    std::unique_ptr<MicArrayLtAPI> p(s.Create());
    ASSERT_NE(nullptr, p);
    Set(p.get(), 1, cancel);
    Set(p.get(), 8, 0);
    MicArrayLiteSBState* o = Sb(p.get());
    Planar mic(6), ref(2);
    for (int blk = 0; blk < 6; ++blk) {
      const std::vector<float> x = testkit::RandomFloats(768, 500 + blk, -0.2f, 0.2f);
      for (int n = 0; n < 256; ++n) {
        for (int c = 0; c < 6; ++c) mic.data[c][n] = x[n] + 0.05f;  // with a DC offset
        for (int c = 0; c < 2; ++c) ref.data[c][n] = x[256 + 256 * c + n];
      }
      p->ProcessOneBlock(mic.ptr.data(), mic.ptr.data(), ref.ptr.data());
      for (int c = 1; c < 6; ++c) {
        for (int k = 0; k < 129; ++k) {  // the tracker's spectra of 256 points
          ASSERT_TRUE(SameBin(o->pSpecTrk[0][k], o->pSpecTrk[c][k]))
              << "canceller " << cancel << " block " << blk << " channel " << c << " bin " << k;
        }
      }
    }
  }
}

// Every output channel carries the block's result, also the channels beyond
// the processed ones.
TEST(MicArraySbBlock, EveryOutputChannelCarriesTheResult) {
  struct Case {
    UINT mic, pmic;
  };
  const Case cases[] = {{4, 4}, {6, 4}, {8, 6}};
  for (const Case& c : cases) {
    SbSetup s;
    s.mic = c.mic;
    s.pmic[0] = s.pmic[1] = c.pmic;
    s.cfg[kCfgDrcOn] = 1;
    std::unique_ptr<MicArrayLtAPI> p(s.Create());
    ASSERT_NE(nullptr, p) << c.mic;
    FullPath(p.get());
    const int m = static_cast<int>(c.mic);
    Planar mic(m), out(m), ref(2);
    for (int blk = 0; blk < 3; ++blk) {
      const std::vector<float> x = testkit::RandomFloats(256 * m, 60 + blk, -0.2f, 0.2f);
      for (int ch = 0; ch < m; ++ch) {
        std::memcpy(mic.ptr[ch], &x[256 * ch], 256 * sizeof(float));
        for (int n = 0; n < 256; ++n) out.data[ch][n] = 7.0f;
      }
      p->ProcessOneBlock(mic.ptr.data(), out.ptr.data(), ref.ptr.data());
      const float* result = Sb(p.get())->pMonoOut.get();
      for (int ch = 0; ch < m; ++ch) {
        for (int n = 0; n < 256; ++n) {
          ASSERT_TRUE(testkit::SameFloat(result[n], out.data[ch][n])) << c.mic << " ch " << ch << " n " << n;
        }
      }
    }
  }
}

// Records every NR SetValue 16 pointer while forwarding to the real module.
class NrSpy : public ForwardingNr {
 public:
  explicit NrSpy(BSSNRLTAPI* real) : ForwardingNr(real) {}
  void SetValue(int id, void* data) override {
    calls.push_back({id, data});
    if (id == 16) {
      echoNull = echoNull || data == nullptr;
      if (data != nullptr) {
        const float* e = static_cast<const float*>(data);
        for (int k = 0; k < 257; ++k) echoNonZero = echoNonZero || e[k] != 0.0f;
      }
    }
    ForwardingNr::SetValue(id, data);
  }
  struct Call {
    int id;
    void* data;
  };
  std::vector<Call> calls;
  bool echoNull = false, echoNonZero = false;
};

TEST(MicArraySbBlock, CancellerOffBeamOnHandsZeroResidualEcho) {
  SbSetup s;
  std::unique_ptr<MicArrayLtAPI> p(s.Create());
  ASSERT_NE(nullptr, p);
  MicArrayLiteSBState* o = Sb(p.get());
  NrSpy* spy = new (NonPagedPool, 0, 8) NrSpy(o->pNr.release());
  o->pNr.reset(spy);
  Set(p.get(), 3, 1);
  Run16(p.get(), 4, 2, 20, 3);
  EXPECT_FALSE(spy->echoNull);
  EXPECT_FALSE(spy->echoNonZero);
  int n16 = 0;
  for (const auto& c : spy->calls) n16 += c.id == 16;
  EXPECT_EQ(20, n16);
}

// Records the directions the beam is steered at.
class SteerSpy : public RTSteerVectorAPI {
 public:
  explicit SteerSpy(RTSteerVectorAPI* real) : real_(real) {}
  ~SteerSpy() override { delete real_; }
  int Init(int t, int d) override { return real_->Init(t, d); }
  int Lock(int r, int n, int f, void* m, int b) override { return real_->Lock(r, n, f, m, b); }
  int SetNonUniformMicDist(int* d, int n) override { return real_->SetNonUniformMicDist(d, n); }
  Ipp32fc* SteerVectorGen(int mode, float az, float el, int* n, int* len) override {
    az_.push_back(az);
    el_.push_back(el);
    return real_->SteerVectorGen(mode, az, el, n, len);
  }
  std::vector<float> az_, el_;

 private:
  RTSteerVectorAPI* real_;
};

// Puts a steering-vector spy into the object (which then owns it) and
// switches the beam on.
SteerSpy* SpyOnSteering(MicArrayLtAPI* p) {
  MicArrayLiteSBState* o = Sb(p);
  SteerSpy* spy = new (NonPagedPool, 0, 8) SteerSpy(o->pSteer.release());
  o->pSteer.reset(spy);
  Set(p, 3, 1);
  return spy;
}

// A keyword record for source 0.
void SendKeyword(MicArrayLtAPI* p, int detected, float score) {
  KWSInfo kws = {};
  kws.Detected[0] = detected;
  kws.Score[0] = score;
  int size = sizeof kws;
  p->SetValue(1000, &kws, &size);
}

// The base object with the beam on and its steering vectors watched.
class MicArraySbHold : public ::testing::Test {
 protected:
  void SetUp() override {
    p.reset(s.Create());
    ASSERT_NE(nullptr, p);
    o = Sb(p.get());
    spy = SpyOnSteering(p.get());
  }
  SbSetup s;
  std::unique_ptr<MicArrayLtAPI> p;
  MicArrayLiteSBState* o = nullptr;
  SteerSpy* spy = nullptr;
};

TEST_F(MicArraySbHold, KeywordHoldsTheBeamFor202Blocks) {
  // The tracker stays off: the test sets the block's direction itself.
  o->CurAz = 30.0f;
  o->CurEl = 80.0f;
  Run16(p.get(), 4, 2, 5, 1);
  SendKeyword(p.get(), 1, 500.0f);
  Run16(p.get(), 4, 2, 1, 2);  // block t: the keyword is accepted
  int state = -1, ssize = 0;
  p->GetValue(503, &state, &ssize);
  EXPECT_EQ(1, state);
  EXPECT_EQ(4, ssize);
  SendKeyword(p.get(), 0, 500.0f);
  o->CurAz = 90.0f;
  spy->az_.clear();
  spy->el_.clear();
  for (int k = 1; k <= 205; ++k) {
    Run16(p.get(), 4, 2, 1, 100 + k);
    p->GetValue(503, &state, &ssize);
    EXPECT_EQ(0, state) << "block t+" << k;
    if (k == 203) {
      EXPECT_EQ(1, o->HeldState);
    }
  }
  ASSERT_EQ(205u, spy->az_.size());
  for (int k = 1; k <= 202; ++k) {
    EXPECT_EQ(30.0f, spy->az_[k - 1]) << "block t+" << k;
    EXPECT_EQ(80.0f, spy->el_[k - 1]) << "block t+" << k;
  }
  for (int k = 203; k <= 205; ++k) EXPECT_EQ(90.0f, spy->az_[k - 1]) << "block t+" << k;
}

TEST_F(MicArraySbHold, SecondKeywordDuringTheHoldRestartsIt) {
  o->CurAz = 30.0f;
  SendKeyword(p.get(), 1, 500.0f);
  Run16(p.get(), 4, 2, 1, 1);  // block t: accepted
  ASSERT_EQ(1, o->Trigger);
  o->CurAz = 90.0f;
  // The keyword stays detected until it is accepted again in block t + 201,
  // which holds the beam on the same direction through block t + 403.
  spy->az_.clear();
  std::vector<int> triggered;
  for (int k = 1; k <= 405; ++k) {
    Run16(p.get(), 4, 2, 1, 1);
    if (o->Trigger != 0) {
      triggered.push_back(k);
      SendKeyword(p.get(), 0, 500.0f);
    }
  }
  EXPECT_EQ((std::vector<int>{201}), triggered);
  ASSERT_EQ(405u, spy->az_.size());
  for (int k = 1; k <= 403; ++k) ASSERT_EQ(30.0f, spy->az_[k - 1]) << "block t+" << k;
  EXPECT_EQ(90.0f, spy->az_[403]);
  EXPECT_EQ(90.0f, spy->az_[404]);
}

// The block that ends a keyword hold: the beam takes the block's direction,
// and the spatial filter is told to re-adapt (held state 1) when the
// direction moved by more than 15 degrees in azimuth (the shorter way round)
// or elevation; otherwise the held state keeps its value.
TEST(MicArraySbBlock, HoldEndFlagsADirectionChangeOfMoreThan15Degrees) {
  struct Case {
    float steerAz, steerEl, curAz, curEl;
    int before, want;
  };
  const Case cases[] = {
      {10.0f, 50.0f, 350.0f, 50.0f, 0, 1},    // 340 apart, 20 the short way
      {5.0f, 50.0f, 355.0f, 50.0f, 0, 0},     // 10 the short way
      {-170.0f, 50.0f, 175.0f, 50.0f, 0, 0},  // 345 apart, exactly 15 the short way
      {100.0f, 50.0f, 280.0f, 50.0f, 0, 1},   // exactly 180: not folded
      {0.0f, 50.0f, 15.5f, 50.0f, 0, 1},
      {0.0f, 50.0f, 15.0f, 50.0f, 0, 0},
      {0.0f, 50.0f, 0.0f, 66.0f, 0, 1},       // elevation alone
      {0.0f, 50.0f, 0.0f, 35.0f, 0, 0},       // elevation exactly 15
      {0.0f, 50.0f, 3.0f, 52.0f, 1, 1},       // small move keeps a set state
  };
  SbSetup s;
  std::unique_ptr<MicArrayLtAPI> p(s.Create());
  ASSERT_NE(nullptr, p);
  MicArrayLiteSBState* o = Sb(p.get());
  for (const Case& c : cases) {
    // The tracker stays off: the block's values are the ones set here.
    o->CurAz = c.curAz;
    o->CurEl = c.curEl;
    o->CurGain = 0.25f;
    o->CurState = 7;
    o->CurFlag = 1.0f;
    o->SteerAz = c.steerAz;
    o->SteerEl = c.steerEl;
    o->HeldGain = 0.5f;
    o->HeldState = c.before;
    o->HeldFlag = 0.0f;
    o->TriggerHold = 1;
    o->TriggerHoldBlocks = 200;  // one more held block
    Run16(p.get(), 4, 2, 1, 1);
    EXPECT_EQ(1, o->TriggerHold);
    EXPECT_EQ(201, o->TriggerHoldBlocks);
    EXPECT_EQ(c.steerAz, o->SteerAz);
    EXPECT_EQ(c.before, o->HeldState);
    EXPECT_EQ(0.5f, o->HeldGain);
    Run16(p.get(), 4, 2, 1, 2);  // the hold ends
    EXPECT_EQ(0, o->TriggerHold);
    EXPECT_EQ(c.curAz, o->SteerAz);
    EXPECT_EQ(c.curEl, o->SteerEl);
    EXPECT_EQ(0.25f, o->HeldGain);
    EXPECT_EQ(1.0f, o->HeldFlag);
    EXPECT_EQ(c.want, o->HeldState) << c.steerAz << " -> " << c.curAz << ", " << c.steerEl << " -> " << c.curEl;
    o->CurAz = c.curAz + 1.0f;
    o->CurGain = 0.75f;
    o->CurFlag = 2.0f;
    Run16(p.get(), 4, 2, 1, 3);  // free again: the block's values
    EXPECT_EQ(c.curAz + 1.0f, o->SteerAz);
    EXPECT_EQ(c.curEl, o->SteerEl);
    EXPECT_EQ(0.75f, o->HeldGain);
    EXPECT_EQ(7, o->HeldState);
    EXPECT_EQ(2.0f, o->HeldFlag);
  }
}

TEST(MicArraySbBlock, KeywordNeedsScoreAboveThresholdAnd200Blocks) {
  SbSetup s;
  std::unique_ptr<MicArrayLtAPI> p(s.Create());
  ASSERT_NE(nullptr, p);
  float thr = 600.0f;
  int fsize = 4;
  p->SetValue(12, &thr, &fsize);
  KWSInfo kws = {};
  kws.Detected[0] = 1;
  kws.Score[0] = 600.0f;  // not above
  kws.Detected[1] = 1;
  kws.Score[1] = 9000.0f;  // source 1 is not read
  int size = sizeof kws;
  p->SetValue(1000, &kws, &size);
  Run16(p.get(), 4, 2, 3, 1);
  EXPECT_EQ(0, Sb(p.get())->Trigger);
  kws.Score[0] = 601.0f;
  size = 47;  // wrong size: ignored
  p->SetValue(1000, &kws, &size);
  Run16(p.get(), 4, 2, 1, 1);
  EXPECT_EQ(0, Sb(p.get())->Trigger);
  size = 48;
  p->SetValue(1000, &kws, &size);
  std::vector<int> triggered;
  for (int b = 0; b < 401; ++b) {
    Run16(p.get(), 4, 2, 1, 1);
    if (Sb(p.get())->Trigger != 0) triggered.push_back(b);
  }
  // The flag stays set; block 201 is the first with 200 blocks since block 0.
  EXPECT_EQ((std::vector<int>{0, 201}), triggered);
}

// Configuration word 11 only selects the output: the level controller runs
// and fills read-out 504 in both cases; with 0 the outputs carry the block
// before it, with 1 its output.
TEST(MicArraySbBlock, LevelControlWordSelectsTheOutputOnly) {
  SbSetup s0, s1;
  s0.cfg[kCfgDrcOn] = 0;
  s1.cfg[kCfgDrcOn] = 1;
  std::unique_ptr<MicArrayLtAPI> a, b;
  ASSERT_TRUE(matest::MakePair(s0, s1, &a, &b));
  DRCLtPar par = {};
  par.Enable = 1;
  par.OutputGainDB = 6;  // the controller's output differs from its input
  par.LimiterThDB = 0;
  par.CompressorRatio = 1.0f;
  par.ExpanderRatio = 1.0f;
  par.ExpanderThDB = -120;
  par.GateThDB = -140;
  int psize = sizeof par;
  for (MicArrayLtAPI* p : {a.get(), b.get()}) {
    FullPath(p);
    p->SetValue(130000, &par, &psize);
  }
  Planar ma(4), mb(4), ref(2);
  int differing = 0;
  for (int blk = 0; blk < 30; ++blk) {
    const std::vector<float> x = testkit::RandomFloats(1536, 900 + blk, -0.1f, 0.1f);
    for (int n = 0; n < 256; ++n) {
      for (int c = 0; c < 4; ++c) ma.data[c][n] = mb.data[c][n] = x[4 * n + c];
      for (int c = 0; c < 2; ++c) ref.data[c][n] = x[1024 + 2 * n + c];
    }
    a->ProcessOneBlock(ma.ptr.data(), ma.ptr.data(), ref.ptr.data());
    b->ProcessOneBlock(mb.ptr.data(), mb.ptr.data(), ref.ptr.data());
    float** ta = nullptr;
    float** tb = nullptr;
    int size = 0;
    a->GetValue(504, &ta, &size);
    b->GetValue(504, &tb, &size);
    for (int n = 0; n < 256; ++n) {
      ASSERT_TRUE(testkit::SameFloat(ta[0][n], tb[0][n])) << blk << " " << n;
      for (int c = 0; c < 4; ++c) {
        ASSERT_TRUE(testkit::SameFloat(tb[0][n], mb.data[c][n])) << blk << " " << n;
        ASSERT_TRUE(testkit::SameFloat(ma.data[0][n], ma.data[c][n])) << blk << " " << n;
      }
      differing += ma.data[0][n] != ta[0][n];
    }
  }
  EXPECT_GT(differing, 256);
}

// Loudspeaker noise reaching every microphone through a short echo path.
double EchoOutputEnergy(bool cancel) {
  SbSetup s;
  std::unique_ptr<MicArrayLtAPI> p(s.Create());
  if (!p) return -1.0;
  Set(p.get(), 1, cancel ? 1 : 0);
  Set(p.get(), 8, 0);
  const int blocks = 400, delay = 40;
  const std::vector<float> x = testkit::RandomFloats(256 * blocks + delay, 21, -0.3f, 0.3f);
  const std::vector<float> noise = testkit::RandomFloats(256 * blocks * 4, 22, -1e-4f, 1e-4f);
  Planar mic(4), ref(2);
  double e = 0.0;
  for (int b = 0; b < blocks; ++b) {
    for (int n = 0; n < 256; ++n) {
      const int t = 256 * b + n + delay;
      ref.data[0][n] = ref.data[1][n] = x[t];
      for (int c = 0; c < 4; ++c) {
        mic.data[c][n] = 0.5f * x[t - 20 - c] - 0.2f * x[t - 23] + noise[4 * (t - delay) + c];
      }
    }
    p->ProcessOneBlock(mic.ptr.data(), mic.ptr.data(), ref.ptr.data());
    if (b >= blocks - 100) {
      for (int n = 0; n < 256; ++n) e += static_cast<double>(mic.data[0][n]) * mic.data[0][n];
    }
  }
  return e;
}

TEST(MicArraySbWhole, CancellerReducesTheEcho) {
  const double off = EchoOutputEnergy(false), on = EchoOutputEnergy(true);
  ASSERT_GT(off, 0.0);
  const double db = 10.0 * std::log10(on / off);
  RecordProperty("echo_change_db", std::to_string(db));
  EXPECT_LT(db, -15.0) << "on " << on << " off " << off;
}

// Four microphones 50 mm apart on a circle and one talker at 60 degrees from
// the first second on.
scene::Spec TalkerAt60(double seconds) {
  scene::Spec spec;
  spec.geom = scene::Circular(4, 50);
  spec.seconds = seconds;
  scene::Source a;
  a.azimuthDeg = 60.0;
  a.startSec = 1.0;
  a.tiltHz = 500.0;
  spec.sources = {a};
  return spec;
}

// Hands the scene's four channels to p block by block, without a reference;
// after(b, blocks) runs after block b.
template <typename After>
void FeedScene(MicArrayLtAPI* p, const std::vector<std::vector<double>>& x, After after) {
  Planar mic(4);
  const int blocks = static_cast<int>(x[0].size()) / 256;
  for (int b = 0; b < blocks; ++b) {
    for (int c = 0; c < 4; ++c) {
      for (int n = 0; n < 256; ++n) mic.data[c][n] = static_cast<float>(x[c][256 * b + n]);
    }
    p->ProcessOneBlock(mic.ptr.data(), mic.ptr.data(), nullptr);
    after(b, blocks);
  }
}

TEST(MicArraySbWhole, TrackerReadOutFindsTheTalker) {
  const std::vector<std::vector<double>> x = scene::Synthesize(TalkerAt60(5.0));
  SbSetup s;
  s.cfg[kCfgMicSpacingMm] = 50;
  std::unique_ptr<MicArrayLtAPI> p(s.Create());
  ASSERT_NE(nullptr, p);
  FullPath(p.get());
  float az = 0.0f;
  int size = 0;
  int near = 0;
  FeedScene(p.get(), x, [&](int b, int blocks) {
    p->GetValue(502, &az, &size);
    if (b >= blocks - 60) near += std::fabs(az - 60.0f) <= 10.0f;
  });
  EXPECT_GE(near, 55) << "last azimuth " << az;
}

TEST(MicArraySbSetup, EveryMemberStartsDefinedOnDirtyMemory) {
  // The object comes from a non-zeroing allocation: build it on poisoned
  // memory and look at the fields the block path reads before writing.
  alignas(MicArrayLiteSB) unsigned char mem[sizeof(MicArrayLiteSB)];
  std::memset(mem, 0xA5, sizeof mem);
  MicArrayLiteSB* sb = new (mem) MicArrayLiteSB();
  const MicArrayLiteSBState* o = MicArrayLiteSBTestPeer::State(sb);
  EXPECT_EQ(0.0f, o->CurAz);
  EXPECT_EQ(50.0f, o->CurEl);
  EXPECT_EQ(0.0f, o->CurGain);
  EXPECT_EQ(0, o->CurState);
  EXPECT_EQ(0.0f, o->CurFlag);
  EXPECT_EQ(0.0f, o->SteerAz);
  EXPECT_EQ(50.0f, o->SteerEl);
  EXPECT_EQ(0, o->HeldState);
  EXPECT_EQ(0, o->KwsDetected);
  EXPECT_EQ(0.0f, o->KwsScore);
  EXPECT_EQ(0, o->Trigger);
  EXPECT_EQ(0, o->TriggerHold);
  EXPECT_EQ(200, o->TriggerHoldBlocks);
  EXPECT_EQ(0, o->TrackerOn);
  EXPECT_EQ(2, o->DrvMethod);
  EXPECT_EQ(0, o->VadActive);
  EXPECT_EQ(0, o->Align.ChannelOrderOn);
  EXPECT_EQ(0, o->Regions.RegionCount);
  EXPECT_EQ(0, o->Regions.MatchedRegion);
  EXPECT_EQ(nullptr, o->pAec);
  EXPECT_EQ(nullptr, o->pDumpIn);
  EXPECT_STREQ("./data/", o->DumpDir);
  sb->~MicArrayLiteSB();
}

TEST(MicArraySbWhole, VoiceActivityLearnsTheTalkerRegion) {
  scene::Spec spec = TalkerAt60(6.0);
  spec.noiseDownDb = 40.0;
  spec.sources[0].endSec = 4.5;
  const std::vector<std::vector<double>> x = scene::Synthesize(spec);
  SbSetup s;
  s.cfg[kCfgMicSpacingMm] = 50;
  s.cfg[kCfgVadOn] = 1;
  std::unique_ptr<MicArrayLtAPI> p(s.Create());
  ASSERT_NE(nullptr, p);
  FullPath(p.get());
  int voiced = 0;
  FeedScene(p.get(), x, [&](int, int) { voiced += Sb(p.get())->VadActive; });
  const MicArrayLiteSBState* o = Sb(p.get());
  EXPECT_GT(voiced, 126);
  ASSERT_GE(o->Regions.RegionCount, 1);
  EXPECT_NEAR(60.0f, o->Regions.RegionAz[0], 10.0f);
}

TEST(MicArraySbWhole, BlocksWithoutReferenceReuseTheLastOneAndStayFinite) {
  // Reprocessing the processed reference buffer in place on every block
  // without a reference amplified it until the canceller's output overflowed
  // (after about 110 blocks).
  SbSetup s;
  std::unique_ptr<MicArrayLtAPI> p(s.Create());
  ASSERT_NE(nullptr, p);
  FullPath(p.get());
  Planar mic(4), ref(2);
  const std::vector<float> r = testkit::RandomFloats(256, 4, -0.01f, 0.01f);
  ref.data[0] = r;
  ref.data[1] = r;
  ref.ptr[0] = ref.data[0].data();
  ref.ptr[1] = ref.data[1].data();
  p->ProcessOneBlock(mic.ptr.data(), mic.ptr.data(), ref.ptr.data());
  bool finite = true;
  for (int b = 0; b < 400; ++b) {
    const std::vector<float> x = testkit::RandomFloats(256, 50 + b, -0.05f, 0.05f);
    for (int c = 0; c < 4; ++c) mic.data[c] = x;
    for (int c = 0; c < 4; ++c) mic.ptr[c] = mic.data[c].data();
    p->ProcessOneBlock(mic.ptr.data(), mic.ptr.data(), nullptr);
    for (float v : mic.data[0]) finite = finite && std::isfinite(v);
  }
  EXPECT_TRUE(finite);
  for (int n = 0; n < 256; ++n) ASSERT_EQ(r[n], MicArrayLiteSBTestPeer::SpkRaw(p.get())[0][n]);
}

long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

TEST(MicArraySbBlock, DumpsAppendOneBlockOfFloatsPerFile) {
  char dir[] = "/tmp/sbdXXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  const std::string prefix = std::string(dir) + "/";  // 15 characters
  SbSetup s;
  std::unique_ptr<MicArrayLtAPI> p(s.Create());
  ASSERT_NE(nullptr, p);
  int size = static_cast<int>(prefix.size()) + 1;
  p->SetValue(17, const_cast<char*>(prefix.c_str()), &size);
  Set(p.get(), 16, 1);
  Run16(p.get(), 4, 2, 3, 9);
  Set(p.get(), 16, 0);
  Run16(p.get(), 4, 2, 1, 9);
  EXPECT_EQ(3L * 256 * 4 * 4, FileSize(prefix + "Dump_In_0.pcm"));
  EXPECT_EQ(3L * 256 * 2 * 4, FileSize(prefix + "Dump_Spk_0.pcm"));
  EXPECT_EQ(3L * 256 * 4 * 4, FileSize(prefix + "Dump_Out_0.pcm"));
  p.reset();
  for (const char* f : {"Dump_In_0.pcm", "Dump_Spk_0.pcm", "Dump_Out_0.pcm"}) std::remove((prefix + f).c_str());
  rmdir(dir);
}

TEST(MicArraySbBlock, InterleavedFloatSlotMatchesThePlanarSlot) {
  SbSetup s;
  std::unique_ptr<MicArrayLtAPI> a, b;
  ASSERT_TRUE(matest::FullPathTwins(s, &a, &b));
  Planar mic(4), ref(2);
  std::vector<float> in(1024), out(1024), rin(512);
  for (int blk = 0; blk < 20; ++blk) {
    const std::vector<float> x = testkit::RandomFloats(1536, 300 + blk, -0.2f, 0.2f);
    for (int n = 0; n < 256; ++n) {
      for (int c = 0; c < 4; ++c) mic.data[c][n] = in[4 * n + c] = x[4 * n + c];
      for (int c = 0; c < 2; ++c) ref.data[c][n] = rin[2 * n + c] = x[1024 + 2 * n + c];
    }
    a->ProcessOneBlock(mic.ptr.data(), mic.ptr.data(), ref.ptr.data());
    b->ProcessOneBlock(in.data(), out.data(), rin.data());
    for (int n = 0; n < 256; ++n) {
      for (int c = 0; c < 4; ++c) ASSERT_TRUE(testkit::SameFloat(mic.data[c][n], out[4 * n + c])) << blk;
    }
  }
}

TEST(MicArraySbBlock, RegionMemoryTakesChannelZerosVoiceAndTheTrackedAzimuth) {
  // Bursts on microphone 0 only; a keyword hold keeps the beam at -60 while
  // the block's azimuth is 40: the region memory follows the block's azimuth.
  SbSetup s;
  s.cfg[kCfgVadOn] = 1;
  std::unique_ptr<MicArrayLtAPI> p(s.Create());
  ASSERT_NE(nullptr, p);
  MicArrayLiteSBState* o = Sb(p.get());
  o->CurAz = 40.0f;
  o->SteerAz = -60.0f;
  o->TriggerHold = 1;
  o->TriggerHoldBlocks = 0;
  Planar mic(4), ref(2);
  int voiced = 0;
  for (int blk = 0; blk < 80; ++blk) {
    const std::vector<float> x = testkit::RandomFloats(1024, 800 + blk, -1.0f, 1.0f);
    const float loud = (blk / 20) % 2 == 1 ? 0.3f : 0.001f;
    for (int n = 0; n < 256; ++n) {
      mic.data[0][n] = loud * x[n];
      for (int c = 1; c < 4; ++c) mic.data[c][n] = 0.001f * x[256 * c + n];
    }
    p->ProcessOneBlock(mic.ptr.data(), mic.ptr.data(), ref.ptr.data());
    ASSERT_EQ(-60.0f, o->SteerAz);
    if (o->VadActive == 1) {
      ++voiced;
      EXPECT_EQ(40.0f, o->Regions.SegRef) << blk;
      EXPECT_EQ(40.0f, o->Regions.SegMean) << blk;
    }
  }
  EXPECT_GT(voiced, 10);
}

TEST(MicArraySbBlock, VoiceDecisionSeesTheCancellerOutputWhateverRunsAfterIt) {
  // The canceller's output lies in the scratch block that the tracker and
  // the dereverberator reuse: the decision must not depend on them.
  SbSetup s;
  s.cfg[kCfgVadOn] = 1;
  std::unique_ptr<MicArrayLtAPI> a, b;
  ASSERT_TRUE(matest::MakePair(s, s, &a, &b));
  Set(a.get(), 1, 1);
  Set(a.get(), 8, 0);
  Set(b.get(), 1, 1);
  Set(b.get(), 30000, 1);  // tracker on, dereverberation on (default) and running
  DERVBCLt_PROP_Ind prop = DefaultDERVBCLtProp_Ind;
  int psize = sizeof prop;
  b->SetValue(110000, &prop, &psize);
  Planar ma(4), mb(4), ref(2);
  for (int blk = 0; blk < 80; ++blk) {
    const std::vector<float> x = testkit::RandomFloats(1536, 700 + blk, -0.2f, 0.2f);
    const float gain = (blk / 20) % 2 == 0 ? 0.01f : 1.0f;
    for (int n = 0; n < 256; ++n) {
      for (int c = 0; c < 4; ++c) ma.data[c][n] = mb.data[c][n] = gain * x[4 * n + c];
      for (int c = 0; c < 2; ++c) ref.data[c][n] = 0.1f * x[1024 + 2 * n + c];
    }
    a->ProcessOneBlock(ma.ptr.data(), ma.ptr.data(), ref.ptr.data());
    b->ProcessOneBlock(mb.ptr.data(), mb.ptr.data(), ref.ptr.data());
    ASSERT_EQ(Sb(a.get())->VadActive, Sb(b.get())->VadActive) << blk;
    ASSERT_TRUE(testkit::SameFloat(Sb(a.get())->pVad->Threshold, Sb(b.get())->pVad->Threshold)) << blk;
    ASSERT_TRUE(testkit::SameFloat(Sb(a.get())->pVad->PrevAbsSum, Sb(b.get())->pVad->PrevAbsSum)) << blk;
  }
}

}  // namespace
