/*
 * Exercises one spatial filter object through its API and, by way of a test peer, through its
 * private state: creation, Lock on scratch memory from the caller, settings, saved weights and
 * block processing. A typical test builds an Sf, locks it on a byte vector, sets values, perhaps
 * runs blocks, and then reads results from the API or directly from the filter's members. The
 * scratch belongs to the test while the filter keeps pointers into it, so the vector has to stay
 * alive for as long as blocks run. Lock leaves processing disabled, so tests of real filtering
 * switch it on first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "RTSpatialFilter.h"
#include "RTSpatialFilterAPI.h"
#include "qvd_heap.h"
#include "sf_test_peer.h"
#include "testkit.h"

namespace {

constexpr int kN = 257;
// Channels are laid out kV entries apart although a spectrum has kN bins, so one slot takes 258 *
// 8 = 2064 bytes, the unit in which the layout tests count offsets.
constexpr int kV = 258;

struct Config {
  int mics;
  int refMode;
  std::vector<int> pairs;  // 2 per pair
  // The exact minimum that Lock accepts. Four microphones with pairs need 12 * 260 + 16 * 258 * 5
  // + 8 * 258 * 4 = 3120 + 20640 + 8256 = 32016. Sf::Lock does not read this field, so tests that
  // pass their own size may leave it 0.
  int required;            // scratch bytes
};

// 12 w + 16 v (M + 1) [+ 8 v M with blocking buffers of their own, except for
// six microphones with three pairs, whatever slots their pairs leave free].
const Config kConfigs[] = {
    {4, 1, {0, 1, 1, 2, 2, 3, 3, 0}, 32016},
    {4, 1, {0, 2, 1, 3}, 32016},
    {4, 2, {}, 23760},
    {2, 1, {0, 1}, 19632},
    {2, 2, {}, 15504},
    {6, 1, {0, 3, 1, 4, 2, 5}, 32016},  // no unpaired microphone: three own buffers
    {6, 1, {0, 1, 0, 2, 0, 3}, 32016},  // microphones 4 and 5 lend their slots, one own buffer
    {6, 1, {0, 1, 2, 3, 4, 0}, 32016},  // microphone 5 lends its slot, two own buffers
    {6, 1, {0, 1, 1, 2, 2, 3, 3, 4}, 44400},
    {8, 2, {}, 40272},
    {8, 1, {0, 1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7, 0}, 3120 + 16 * 258 * 9 + 8 * 258 * 8},
};

// Owns one filter and deletes it through the API pointer. The members are initialised in
// declaration order, which matters because sf is cast from api and s binds its references to *sf.
struct Sf {
  explicit Sf(int variant = 0)
      : api(CreateRTSpatialFilter(1, variant)), sf(static_cast<RTSpatialFilter*>(api)), s(*sf) {}
  ~Sf() { delete api; }
  int Lock(const Config& c, void* mem, int bytes) {
    // The configuration is const, so the pairs go into a writable copy that lasts only for the
    // call. An empty list is passed as null with a count of 0, which is the refMode 2 form.
    std::vector<int> p = c.pairs;
    return api->Lock(16000, 256, 512, c.mics, c.refMode, p.empty() ? nullptr : p.data(),
                     static_cast<int>(p.size() / 2), mem, bytes);
  }
  RTSpatialFilterAPI* api;
  RTSpatialFilter* sf;
  RTSpatialFilterTestPeer s;  // the filter's state
};

TEST(SfPara, Defaults) {
  const float expect[18] = {2.0f,    0.5f, 3000.0f, 7500.0f, 0.5f, 0.2f, 0.03125f, 0.1f,   0.6f,
                            0.0078f, 0.0f, 1.0f,    1.0f,    3000.0f, 0.0f, 0.0625f, 0.45f, 1.2f};
  // A bytewise comparison over 18 floats, so it pins the order of the fields as well as their
  // values.
  EXPECT_EQ(0, std::memcmp(&DefaultSfPara, expect, sizeof(expect)));
  Sf f;
  ASSERT_NE(f.api, nullptr);
  SfPara p = DefaultSfPara;
  p.StepSize = 0.7f;
  f.api->SetValue(kSfPara, &p);
  EXPECT_EQ(f.s.Para.StepSize, 0.7f);
  SfPara got{};
  // Para already holds the changed step size here, so reading back the untouched defaults shows
  // that identifier 0 does not return the current record.
  f.api->GetValue(0, &got);
  EXPECT_EQ(0, std::memcmp(&got, &DefaultSfPara, sizeof(SfPara))) << "identifier 0 reads the defaults";
}

TEST(SpatialFilter, LockMemoryTable) {
  for (const Config& c : kConfigs) {
    SCOPED_TRACE(testing::Message() << c.mics << " mics, refMode " << c.refMode << ", " << c.pairs.size() / 2
                                    << " pairs");
    std::vector<unsigned char> mem(c.required + 64);
    Sf a, b;
    // One byte too few has to be refused and the exact size accepted, which proves each table
    // entry to be the true minimum. Separate objects keep the failed attempt from influencing the
    // second one.
    EXPECT_EQ(a.Lock(c, mem.data(), c.required - 1), 0);
    EXPECT_EQ(b.Lock(c, mem.data(), c.required), 1);
    // In refMode 2 microphone 0 is the common reference, so the pair count is M - 1, whatever pair
    // list was given.
    EXPECT_EQ(b.s.NumPairs, c.refMode == 2 ? c.mics - 1 : static_cast<int>(c.pairs.size() / 2));
    EXPECT_EQ(b.api->GetIOBlockLength(), 256);
  }
}

// Every scratch buffer lies inside the scratch memory, and the buffers that a
// block writes do not overlap each other or the steering vectors it still reads.
TEST(SpatialFilter, ScratchLayoutFitsForEveryConfiguration) {
  struct Span {
    const char* name;
    const void* p;
    int bytes;
  };
  for (int M = 2; M <= 8; ++M) {
    for (int ref = 1; ref <= 2; ++ref) {
      // Only refMode 1 takes a pair list, so refMode 2 needs a single pass per microphone count.
      // The shift rotates the list so that different microphones end up unpaired.
      for (int P = 1; P <= (ref == 1 ? M : 1); ++P) {
        for (int shift = 0; shift < (ref == 1 ? M : 1); ++shift) {
          Config c{M, ref, {}, 0};
          if (ref == 1) {
            for (int i = 0; i < P; ++i) {
              c.pairs.push_back((i + shift) % M);
              // Odd pairs reach M / 2 further than even ones. With M = 4 and shift 0 this gives
              // the pairs 0-1, 1-0, 2-3 and 3-2.
              c.pairs.push_back((i + shift + 1 + (i % 2) * (M / 2)) % M);
            }
          }
          const int64_t req = RTSpatialFilter::ScratchPlan(M, ref, c.pairs.data(), ref == 1 ? P : 0);
          ASSERT_GT(req, 0);
          // The memory has exactly the planned size, so a buffer that ends one byte too late fails
          // the upper bound check below.
          std::vector<unsigned char> mem(req);
          Sf f;
          ASSERT_EQ(f.Lock(c, mem.data(), static_cast<int>(req)), 1) << M << " " << ref << " " << P;
          const RTSpatialFilterTestPeer& s = f.s;
          const char* lo = reinterpret_cast<const char*>(mem.data());
          std::vector<Span> spans;
          bool paired[8] = {};
          for (size_t i = 0; i < c.pairs.size(); ++i) paired[c.pairs[i]] = true;
          for (int m = 0; m < M; ++m) {
            // Only steering slots that a block still reads count here. An unpaired microphone's
            // slot may be lent to a blocking signal, and listing it would report that intended
            // sharing as an overlap. In refMode 2 there are M - 1 relative vectors.
            if (ref == 2 ? m < M - 1 : paired[m]) spans.push_back({"steer", s.Steer[m], kN * 8});
          }
          for (int i = 0; i < s.NumPairs; ++i) {
            if (ref == 1) spans.push_back({"block", s.Block[i], kN * 8});
            spans.push_back({"rtf", s.Rtf[i], kN * 8});
          }
          spans.push_back({"out0", s.Out0, kN * 8});
          spans.push_back({"out1", s.Out1, kN * 8});
          spans.push_back({"tmp", s.Tmp, 260 * 8});
          spans.push_back({"work3", s.Work3, 260 * 4});
          for (size_t i = 0; i < spans.size(); ++i) {
            const char* p = static_cast<const char*>(spans[i].p);
            ASSERT_GE(p, lo) << spans[i].name;
            ASSERT_LE(p + spans[i].bytes, lo + req) << spans[i].name << " M " << M << " ref " << ref << " P " << P;
            for (size_t j = 0; j < i; ++j) {
              const char* q = static_cast<const char*>(spans[j].p);
              // Two spans are disjoint when one ends at or before the start of the other.
              // Comparing with j < i only visits each combination once.
              EXPECT_TRUE(p + spans[i].bytes <= q || q + spans[j].bytes <= p)
                  << spans[i].name << " overlaps " << spans[j].name << " M " << M << " P " << P;
            }
          }
        }
      }
    }
  }
}

TEST(SpatialFilter, SixMicrophonesThreePairsUseFreeSlotsThenOwnBuffers) {
  std::vector<unsigned char> mem(32016);
  const char* base = reinterpret_cast<const char*>(mem.data());
  {
    Sf f;
    Config c{6, 1, {0, 1, 0, 2, 0, 3}, 32016};
    ASSERT_EQ(f.Lock(c, mem.data(), 32016), 1);
    // Microphones 0 to 3 are paired, so slots 4 and 5 are free and take the first two blocking
    // signals. The third gets slot 6, right after the six steering slots, which moves output 0 to
    // slot 7.
    EXPECT_EQ(reinterpret_cast<const char*>(f.s.Block[0]), base + 4 * 2064);
    EXPECT_EQ(reinterpret_cast<const char*>(f.s.Block[1]), base + 5 * 2064);
    EXPECT_EQ(reinterpret_cast<const char*>(f.s.Block[2]), base + 6 * 2064);
    EXPECT_EQ(reinterpret_cast<const char*>(f.s.Out0), base + 7 * 2064);
  }
  {
    Sf f;
    Config c{6, 1, {0, 3, 1, 4, 2, 5}, 32016};
    ASSERT_EQ(f.Lock(c, mem.data(), 32016), 1);
    // All six microphones are paired and no slot is free, so the three blocking signals take slots
    // 6 to 8 and output 0 follows at 9.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reinterpret_cast<const char*>(f.s.Block[i]), base + (6 + i) * 2064);
    EXPECT_EQ(reinterpret_cast<const char*>(f.s.Out0), base + 9 * 2064);
  }
}

TEST(SpatialFilter, LockRefusals) {
  std::vector<unsigned char> mem(64000);
  int pairs4[] = {0, 1, 1, 2, 2, 3, 3, 0, 0, 2};
  int bad[] = {0, 4};
  int neg[] = {-1, 2};
  // Most cases spoil one argument of an otherwise valid four-microphone call. The pair cases cover
  // a count of 0, more pairs than microphones (5 for 4), an index equal to the microphone count, a
  // negative index and a null list. The 64000 bytes passed are ample, so size is not what causes a
  // refusal.
  struct Case {
    int rate, block, fft, mics, ref;
    int* pairs;
    int n;
    void* mem;
  } cases[] = {
      {8000, 256, 512, 4, 1, pairs4, 4, mem.data()},  {16000, 128, 512, 4, 1, pairs4, 4, mem.data()},
      {16000, 256, 256, 4, 1, pairs4, 4, mem.data()}, {16000, 256, 512, 1, 1, pairs4, 4, mem.data()},
      {16000, 256, 512, 9, 2, pairs4, 4, mem.data()}, {16000, 256, 512, 4, 3, pairs4, 4, mem.data()},
      {16000, 256, 512, 4, 0, pairs4, 4, mem.data()}, {16000, 256, 512, 4, 1, pairs4, 0, mem.data()},
      {16000, 256, 512, 4, 1, pairs4, 5, mem.data()}, {16000, 256, 512, 4, 1, bad, 1, mem.data()},
      {16000, 256, 512, 4, 1, neg, 1, mem.data()},    {16000, 256, 512, 4, 1, nullptr, 1, mem.data()},
      {16000, 256, 512, 4, 1, pairs4, 4, nullptr},
  };
  for (const Case& c : cases) {
    Sf f;
    // Taken after the filter exists, so the comparison covers only what Lock itself allocates. A
    // refused Lock must leave nothing behind, even before the object is deleted.
    const int64_t live = qvd::GetHeapStats().live;
    EXPECT_EQ(f.api->Lock(c.rate, c.block, c.fft, c.mics, c.ref, c.pairs, c.n, c.mem, 64000), 0)
        << c.rate << " " << c.block << " " << c.fft << " " << c.mics << " " << c.ref << " " << c.n;
    EXPECT_EQ(qvd::GetHeapStats().live, live);
    EXPECT_EQ(f.s.AncW, nullptr);
  }
  Sf f;
  EXPECT_EQ(f.api->Lock(8000, 256, 512, 4, 1, pairs4, 4, mem.data(), 64000), 0);
  EXPECT_EQ(f.api->GetIOBlockLength(), 0) << "the rate is checked first";
  EXPECT_EQ(CreateRTSpatialFilter(1, 3), nullptr);
  EXPECT_EQ(CreateRTSpatialFilter(1, -1), nullptr);
}

TEST(SpatialFilter, AllocationFailuresLeakNothing) {
  std::vector<unsigned char> mem(32016);
  int pairs[] = {0, 1, 1, 2, 2, 3, 3, 0};
  const int64_t live0 = qvd::GetHeapStats().live;
  {
    testkit::HeapFailure fail(1);
    EXPECT_EQ(CreateRTSpatialFilter(1, 0), nullptr);
  }
  EXPECT_EQ(qvd::GetHeapStats().live, live0);
  int lockRequests = 0;
  {
    RTSpatialFilterAPI* f = CreateRTSpatialFilter(1, 0);
    // The counter starts after creation so that it sees only Lock's requests. Their number then
    // drives the loop below, which fails each of them in turn.
    testkit::HeapRequestCounter count;
    ASSERT_EQ(f->Lock(16000, 256, 512, 4, 1, pairs, 4, mem.data(), 32016), 1);
    lockRequests = static_cast<int>(count.Count());
    delete f;
  }
  EXPECT_EQ(lockRequests, 8);
  EXPECT_EQ(qvd::GetHeapStats().live, live0);
  for (int k = 1; k <= lockRequests; ++k) {
    RTSpatialFilterAPI* f = CreateRTSpatialFilter(1, 0);
    ASSERT_NE(f, nullptr);
    {
      testkit::HeapFailure fail(k);
      EXPECT_EQ(f->Lock(16000, 256, 512, 4, 1, pairs, 4, mem.data(), 32016), 0) << k;
    }
    delete f;
    // Checked after the delete, so memory obtained before the failing request may be released by
    // Lock or by the destructor, but it must be released exactly once in total.
    EXPECT_EQ(qvd::GetHeapStats().live, live0) << k;
  }
  // A second Lock starts afresh and leaks nothing.
  RTSpatialFilterAPI* f = CreateRTSpatialFilter(1, 0);
  ASSERT_EQ(f->Lock(16000, 256, 512, 4, 1, pairs, 4, mem.data(), 32016), 1);
  ASSERT_EQ(f->Lock(16000, 256, 512, 4, 2, pairs, 4, mem.data(), 32016), 1);
  delete f;
  EXPECT_EQ(qvd::GetHeapStats().live, live0);
}

TEST(SpatialFilter, LockInitialState) {
  std::vector<unsigned char> mem(32016);
  Sf f;
  ASSERT_EQ(f.Lock(kConfigs[0], mem.data(), 32016), 1);
  const RTSpatialFilterTestPeer& s = f.s;
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < kV; ++k) {
      // 0.25 does not follow the number of pairs: SavedState finds the same start value with three
      // pairs on four microphones.
      EXPECT_EQ(s.AncW[i][k].re, 0.25f);
      EXPECT_EQ(s.AncW[i][k].im, 0.0f);
      EXPECT_EQ(s.FixedW[i][k].re, 0.25f);
    }
  }
  for (int k = 0; k < kN; ++k) EXPECT_EQ(s.NormPow[k], 1e-9f);
  // Bins are 16000 / 512 = 31.25 Hz apart, so the default 3000 Hz gives bin 96 and 7500 Hz gives
  // bin 240.
  EXPECT_EQ(s.BandLo, 96);
  EXPECT_EQ(s.BandHi, 240);
  EXPECT_EQ(s.SplitBin, 96);
  EXPECT_EQ(s.CohFloor, 0.2f);
  EXPECT_EQ(f.api->GetEnable(), 0);
}

TEST(SpatialFilter, BandAndSplitFrequenciesClampToExistingBins) {
  // Results stay within 0 to 257, where 257 is one past the last bin and serves as an exclusive
  // end. 9000 Hz would be bin 288 and is held at 257, NaN also lands on 257, and 7999 Hz (255.97
  // bins) becomes 256, so the conversion does not truncate.
  struct Case {
    float lo, hi, split;
    int bLo, bHi, bSplit;
  } cases[] = {
      {3000, 7500, 3000, 96, 240, 96},    {-500, 9000, 1e9f, 0, 257, 257},
      {NAN, -1e9f, -3, 257, 0, 0},        {8000, 8000, 8000, 256, 256, 256},
      {7999, 1e30f, 0, 256, 257, 0},
  };
  std::vector<unsigned char> mem(32016);
  for (const Case& c : cases) {
    Sf f;
    ASSERT_EQ(f.Lock(kConfigs[0], mem.data(), 32016), 1);
    SfPara p = DefaultSfPara;
    p.CohBandLowHz = c.lo;
    p.CohBandHighHz = c.hi;
    p.SplitHz = c.split;
    f.api->SetValue(kSfPara, &p);
    EXPECT_EQ(f.s.BandLo, c.bLo);
    EXPECT_EQ(f.s.BandHi, c.bHi);
    EXPECT_EQ(f.s.SplitBin, c.bSplit);
    // A block with such a record stays inside its buffers and defines the
    // coherence (0 for an empty band).
    std::vector<Ipp32fc> x(4 * kV, Ipp32fc{0.5f, -0.25f});
    Ipp32fc* in[4] = {&x[0], &x[kV], &x[2 * kV], &x[3 * kV]};
    int on = 1;
    f.api->SetValue(kSfEnable, &on);
    f.api->ProcessOneBlock(in, in);
    // A value no coherence can take, so an empty band that left the result unwritten would fail
    // the check for 0.
    float coh = -7;
    f.api->GetValue(kSfCoherence, &coh);
    EXPECT_FALSE(std::isnan(coh));
    if (c.bHi <= c.bLo) {
      EXPECT_EQ(coh, 0.0f);
    }
  }
}

TEST(SpatialFilter, SavedState) {
  std::vector<unsigned char> mem(32016);
  Sf a, b, pre;
  Config c3{4, 1, {0, 1, 1, 2, 2, 3}, 32016};
  EXPECT_EQ(pre.api->GetParameters(nullptr), 0);
  std::vector<unsigned char> dummy(8000, 0xEE);
  EXPECT_EQ(pre.api->GetParameters(dummy.data()), 0) << "not locked";
  EXPECT_EQ(dummy[0], 0xEE);
  EXPECT_EQ(pre.api->SetParameters(dummy.data()), static_cast<int>(0xEEEEEEEEu)) << "the wrong magic, unlocked";
  const uint32_t good = 0x04261537u;
  std::memcpy(dummy.data(), &good, 4);
  EXPECT_EQ(pre.api->SetParameters(dummy.data()), 0) << "no weights to restore before Lock";
  ASSERT_EQ(a.Lock(c3, mem.data(), 32016), 1);
  ASSERT_EQ(b.Lock(c3, mem.data(), 32016), 1);
  ASSERT_EQ(a.api->QueryParameterSize(), 5428);
  // Each pair saves bins 32 to 257, that is 226 complex values or 1808 bytes, behind a 4-byte
  // magic.
  ASSERT_EQ(a.api->QueryParameterSize(), 4 + 1808 * 3);
  // Distinct weights in every saved entry, and in a bin below the saved range.
  for (int p = 0; p < 3; ++p) {
    for (int k = 0; k < kV; ++k) a.s.AncW[p][k] = Ipp32fc{0.001f * k + p, -0.002f * k};
  }
  std::vector<unsigned char> st(5428 + 16, 0xCC);
  EXPECT_EQ(a.api->GetParameters(st.data()), 3);
  const unsigned char magic[4] = {0x37, 0x15, 0x26, 0x04};
  EXPECT_EQ(0, std::memcmp(st.data(), magic, 4));
  EXPECT_EQ(st[5428], 0xCC) << "nothing beyond the size";
  float first[2];
  std::memcpy(first, st.data() + 4 + 1808, 8);  // pair 1, bin 32
  EXPECT_EQ(first[0], 0.001f * 32 + 1);
  EXPECT_EQ(first[1], -0.002f * 32);
  EXPECT_EQ(b.api->SetParameters(st.data()), 3);
  for (int p = 0; p < 3; ++p) {
    for (int k = 0; k < kV; ++k) {
      // Bins below 32 are not part of the saved state, so b keeps its own start weights there
      // although a holds other values.
      if (k < 32) {
        EXPECT_EQ(b.s.AncW[p][k].re, 0.25f);
      } else {
        EXPECT_EQ(0, std::memcmp(&b.s.AncW[p][k], &a.s.AncW[p][k], 8)) << p << " " << k;
      }
    }
  }
  // Changes the lowest byte of the magic. SetParameters hands back the magic it found when that
  // does not match, so callers must not take a non-zero result for a pair count.
  st[0] = 0x38;
  b.s.AncW[0][40].re = 9.0f;
  EXPECT_EQ(b.api->SetParameters(st.data()), 0x04261538);
  EXPECT_EQ(b.s.AncW[0][40].re, 9.0f) << "a wrong magic changes nothing";
}

TEST(SpatialFilter, DisabledFilterPassesItsInputsThrough) {
  std::vector<unsigned char> mem(32016);
  Sf f;
  ASSERT_EQ(f.Lock(kConfigs[0], mem.data(), 32016), 1);
  std::vector<float> r = testkit::RandomFloats(4 * kV * 2, 7);
  std::vector<Ipp32fc> x(4 * kV), y(4 * kV, Ipp32fc{9, 9});
  std::memcpy(x.data(), r.data(), x.size() * 8);
  const std::vector<Ipp32fc> x0 = x;
  Ipp32fc* in[4] = {&x[0], &x[kV], &x[2 * kV], &x[3 * kV]};
  Ipp32fc* out[4] = {&y[0], &y[kV], &y[2 * kV], &y[3 * kV]};
  EXPECT_EQ(f.api->ProcessOneBlock(in, out), 0);
  for (int m = 0; m < 4; ++m) EXPECT_EQ(0, std::memcmp(out[m], in[m], kN * 8)) << m;
  EXPECT_EQ(f.api->ProcessOneBlock(in, in), 0);
  EXPECT_EQ(0, std::memcmp(x.data(), x0.data(), x.size() * 8));
  // The array holds a single null pointer, so a disabled filter may neither index past the first
  // entry nor read through it.
  float* none = nullptr;
  EXPECT_EQ(f.api->ProcessOneBlock(&none, &none), 0);
  // Enabled before Lock: still a plain copy.
  Sf g;
  int on = 1;
  g.api->SetValue(kSfEnable, &on);
  std::vector<Ipp32fc> z(4 * kV);
  Ipp32fc* out2[4] = {&z[0], &z[kV], &z[2 * kV], &z[3 * kV]};
  EXPECT_EQ(g.api->ProcessOneBlock(in, out2), 0);
  EXPECT_EQ(0, std::memcmp(out2[1], in[1], kN * 8));
}

TEST(SpatialFilter, SetValueRules) {
  std::vector<unsigned char> mem(40000);
  Sf f;
  Config c5{5, 2, {}, 0};
  ASSERT_EQ(f.Lock(c5, mem.data(), 40000), 1);
  int one = 1;
  f.api->SetValue(kSfEvenMicsOnly, &one);
  EXPECT_EQ(f.s.EvenMicsOnly, 0) << "five microphones";
  // The hint is ignored until the hint switch is on, so the same call is made before and after
  // switching it.
  float hint = 0.7f;
  f.api->SetValue(kSfNoiseHint, &hint);
  EXPECT_EQ(f.s.NoiseHint, 0.0f);
  f.api->SetValue(kSfNoiseHintOn, &one);
  f.api->SetValue(kSfNoiseHint, &hint);
  EXPECT_EQ(f.s.NoiseHint, 0.7f);
  // An unknown identifier and a null value must simply be tolerated; surviving the two calls is
  // the test.
  f.api->SetValue(9, &one);
  f.api->SetValue(kSfEnable, nullptr);
  // Steering vectors: copied from elsewhere, nothing done for the own slots.
  std::vector<Ipp32fc> v(5 * kV);
  for (size_t i = 0; i < v.size(); ++i) v[i] = Ipp32fc{static_cast<float>(i), 1.0f};
  Ipp32fc* pv = v.data();
  f.api->SetValue(kSfSteerVectors, &pv);
  EXPECT_EQ(0, std::memcmp(mem.data(), v.data(), v.size() * 8));
  // Marks the filter's own slots with a pattern, so that any write caused by passing its own
  // pointer, or null, would show against the snapshot.
  std::memset(mem.data(), 0x5A, 100);
  const std::vector<unsigned char> snap(mem.begin(), mem.begin() + 5 * 2064);
  Ipp32fc* own = f.s.Steer[0];
  f.api->SetValue(kSfSteerVectors, &own);
  EXPECT_TRUE(std::equal(snap.begin(), snap.end(), mem.begin()));
  Ipp32fc* null = nullptr;
  f.api->SetValue(kSfSteerVectors, &null);
  EXPECT_TRUE(std::equal(snap.begin(), snap.end(), mem.begin()));

  Sf six;
  Config c6{6, 1, {0, 3, 1, 4, 2, 5}, 32016};
  ASSERT_EQ(six.Lock(c6, mem.data(), 32016), 1);
  six.api->SetValue(kSfEvenMicsOnly, &one);
  EXPECT_EQ(six.s.EvenMicsOnly, 1);
  EXPECT_EQ(RTSpatialFilter::myComplexMagFast(0.0f, 0.0f), 0.0f);
  // The estimate is the larger magnitude plus 0.414 times the smaller, for instance 4.414 for (1,
  // 4). Signs and the order of the parts do not matter.
  EXPECT_EQ(RTSpatialFilter::myComplexMagFast(-3.0f, 1.0f), 3.0f + 0.414f * 1.0f);
  EXPECT_EQ(RTSpatialFilter::myComplexMagFast(2.0f, -2.0f), 1.414f * 2.0f);
  EXPECT_EQ(RTSpatialFilter::myComplexMagFast(1.0f, 4.0f), 4.0f + 0.414f * 1.0f);
}

TEST(SpatialFilter, BlockCountSaturatesAndSkipsZeroDc) {
  std::vector<unsigned char> mem(32016);
  Sf f;
  ASSERT_EQ(f.Lock(kConfigs[0], mem.data(), 32016), 1);
  int on = 1;
  f.api->SetValue(kSfEnable, &on);
  std::vector<Ipp32fc> steer(4 * kV, Ipp32fc{1, 0});
  std::vector<Ipp32fc> x(4 * kV, Ipp32fc{0.1f, 0.05f});
  Ipp32fc* in[4] = {&x[0], &x[kV], &x[2 * kV], &x[3 * kV]};
  Ipp32fc* ps = steer.data();
  for (int i = 0; i < 2; ++i) {
    // The block runs in place and overwrites its inputs, so the DC bin is set again each time. A
    // real part of 0 keeps the count at 0 even with an imaginary part of 0.3.
    for (int m = 0; m < 4; ++m) x[m * kV] = Ipp32fc{0, 0.3f};
    f.api->SetValue(kSfSteerVectors, &ps);
    EXPECT_EQ(f.api->ProcessOneBlock(in, in), 0);
  }
  for (int i = 0; i < 40; ++i) {
    for (int m = 0; m < 4; ++m) x[m * kV] = Ipp32fc{0.2f, 0};
    f.api->SetValue(kSfSteerVectors, &ps);
    // The return value is the count after this block: 1 for i = 0, 30 for i = 29, and 30 from then
    // on.
    EXPECT_EQ(f.api->ProcessOneBlock(in, in), i < 30 ? i + 1 : 30);
  }
}

}  // namespace
