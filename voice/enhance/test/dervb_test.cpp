/*
 * Checks a multichannel prediction filter from its set-up rules to its output samples. The object
 * is built in a work block supplied by the caller, locked with a rate, a channel count and a
 * property record, and given a second record before it processes blocks; until then the output
 * equals the input. The set-up tests probe limits, derived bins and failing allocations. The block
 * tests feed random spectra, mostly in place, and compare the result bit for bit with the input,
 * or within a tolerance with a double-precision recursion fed the same samples.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "DERVBCLt.h"
#include "DERVBCLtAPI.h"
#include "testkit.h"

namespace {

constexpr int kBins = 257;
using cd = std::complex<double>;

// Owns the work block and the object built in it. The destructor body deletes the object while
// work still exists, because members are destroyed only after that body has run. If the factory
// refuses, api and dv are both null and the delete does nothing.
struct Dv {
  // The vector is 16 bytes longer than the size passed on, so the factory has to judge by the
  // stated size: Dv(22879) has 22895 bytes behind it and must still be refused.
  explicit Dv(int bytes = 22880) : work(bytes + 16) {
    api = CreateDERVBCLt(work.data(), bytes);
    dv = static_cast<DERVBCLt*>(api);
  }
  ~Dv() { delete api; }
  std::vector<unsigned char> work;
  DERVBCLtAPI* api = nullptr;
  DERVBCLt* dv = nullptr;
};

// Channels x bins of random spectra.
struct Block {
  // Equal seeds give equal spectra. The scale is the standard deviation of the real and the
  // imaginary part separately.
  Block(int ch, uint32_t seed, float scale = 1.0f) : x(ch) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.0f, scale);
    for (auto& c : x) {
      c.resize(kBins);
      for (auto& v : c) v = {g(rng), g(rng)};
    }
  }
  // The pointers lead into x, so they hold only while this Block lives and its channels keep their
  // size. A copied Block has storage of its own, which is why a copy taken before in-place
  // processing keeps the input.
  std::vector<Ipp32fc*> Ptrs() {
    std::vector<Ipp32fc*> p;
    for (auto& c : x) p.push_back(c.data());
    return p;
  }
  std::vector<std::vector<Ipp32fc>> x;
};

// Compares bytes and not values, so +0 and -0 differ and a pass-through has to hand on the exact
// bits. The length is taken from a; b must hold at least as many bins.
bool Same(const std::vector<Ipp32fc>& a, const std::vector<Ipp32fc>& b) {
  return std::memcmp(a.data(), b.data(), sizeof(Ipp32fc) * a.size()) == 0;
}

TEST(DervbObject, InitNeedsTheWholeWorkBlock) {
  Dv small(22879);
  EXPECT_EQ(small.api, nullptr);
  Dv ok;
  ASSERT_NE(ok.api, nullptr);
  EXPECT_EQ(CreateDERVBCLt(nullptr, 22880), nullptr);
}

TEST(DervbObject, DefaultRecordsAndDerivedBins) {
  EXPECT_EQ(DefaultDERVBCLtProp.Set_Derevb_nCh, 4);
  EXPECT_EQ(DefaultDERVBCLtProp.Set_CorMatType, 0);
  EXPECT_EQ(DefaultDERVBCLtProp_Ind.ChIndex[3], 3);
  EXPECT_EQ(DefaultDERVBCLtProp_Ind.Rev1, 40000.0f);
  Dv d;
  DERVBCLt_PROP p = DefaultDERVBCLtProp;
  ASSERT_EQ(d.api->Lock(16000, 4, &p), 0);
  // Bins lie 16000 / 512 = 31.25 Hz apart, so a lower limit of 30 Hz rounds to bin 1 and 8000 Hz
  // is bin 256.
  EXPECT_EQ(d.dv->MinBin(), 1);
  EXPECT_EQ(d.dv->MaxBin(), 256);
  // An edge belongs to the band below it: bin 32 is exactly 1000 Hz and stays in band 0, while bin
  // 33 at 1031.25 Hz is in band 1.
  EXPECT_EQ(d.dv->BandOf(32), 0);   // 1000 Hz
  EXPECT_EQ(d.dv->BandOf(33), 1);
  EXPECT_EQ(d.dv->BandOf(160), 3);  // 5000 Hz
  EXPECT_EQ(d.dv->BandOf(161), 4);
  EXPECT_EQ(d.dv->Frames(0), 5);
  EXPECT_EQ(d.dv->Frames(4), 1);
  // Four groups of 64 bins; the last ends at the top bin.
  EXPECT_EQ(d.dv->GroupLow(0), 1);
  EXPECT_EQ(d.dv->GroupHigh(0), 64);
  EXPECT_EQ(d.dv->GroupLow(3), 193);
  EXPECT_EQ(d.dv->GroupHigh(3), 256);
}

TEST(DervbObject, LockRuleTable) {
  // Each row edits a copy of the default record, so what the edit changes decides the expected
  // result.
  struct Case {
    const char* name;
    std::function<void(DERVBCLt_PROP&)> edit;
    int fs, ch;
    bool ok;
  };
  // Some rows change two fields so that only one rule is broken: 21 groups come with a warm-up of
  // 210, a multiple of 21, which leaves the group count as the cause. With a delay of 2 and four
  // references, a first tap of 12 gives 10 frames and N = 40, above 36. Three references over 5
  // frames give the odd N = 15, and one reference with tap 40 gives K = 38.
  const Case cases[] = {
      {"defaults", [](DERVBCLt_PROP&) {}, 16000, 4, true},
      {"two channels", [](DERVBCLt_PROP&) {}, 16000, 2, true},
      {"rate", [](DERVBCLt_PROP&) {}, 48000, 4, false},
      {"seven channels", [](DERVBCLt_PROP&) {}, 16000, 7, false},
      {"no channel", [](DERVBCLt_PROP&) {}, 16000, 0, false},
      {"nCh 0", [](DERVBCLt_PROP& p) { p.Set_Derevb_nCh = 0; }, 16000, 4, false},
      {"nCh 7", [](DERVBCLt_PROP& p) { p.Set_Derevb_nCh = 7; }, 16000, 4, false},
      {"SpVarMed", [](DERVBCLt_PROP& p) { p.Set_SpVarMed = 1; }, 16000, 4, false},
      {"delay 0", [](DERVBCLt_PROP& p) { p.Set_PredictDelay = 0; }, 16000, 4, false},
      {"groups 0", [](DERVBCLt_PROP& p) { p.Set_BlkShfInFrm = 0; }, 16000, 4, false},
      {"groups 21", [](DERVBCLt_PROP& p) { p.Set_BlkShfInFrm = 21; p.Set_BlkLenInFrm = 210; }, 16000, 4, false},
      {"groups 20", [](DERVBCLt_PROP& p) { p.Set_BlkShfInFrm = 20; p.Set_BlkLenInFrm = 200; }, 16000, 4, true},
      {"warm-up not a multiple", [](DERVBCLt_PROP& p) { p.Set_BlkLenInFrm = 241; }, 16000, 4, false},
      {"warm-up too long", [](DERVBCLt_PROP& p) { p.Set_BlkLenInFrm = 80000; }, 16000, 4, false},
      {"warm-up 0", [](DERVBCLt_PROP& p) { p.Set_BlkLenInFrm = 0; }, 16000, 4, true},
      {"negative warm-up", [](DERVBCLt_PROP& p) { p.Set_BlkLenInFrm = -4; }, 16000, 4, false},
      {"edge 0 below 80", [](DERVBCLt_PROP& p) { p.Set_SubbandFreq[0] = 79; }, 16000, 4, false},
      {"edges decreasing", [](DERVBCLt_PROP& p) { p.Set_SubbandFreq[2] = 1500; }, 16000, 4, false},
      {"edge 4 not 8000", [](DERVBCLt_PROP& p) { p.Set_SubbandFreq[4] = 7999; }, 16000, 4, false},
      {"tap not above delay", [](DERVBCLt_PROP& p) { p.Set_SubbandTap[2] = 2; }, 16000, 4, false},
      {"N above 36", [](DERVBCLt_PROP& p) { p.Set_SubbandTap[0] = 12; }, 16000, 4, false},
      {"odd N", [](DERVBCLt_PROP& p) { p.Set_DelNum = 3; }, 16000, 4, false},
      {"K above 36", [](DERVBCLt_PROP& p) { p.Set_DelNum = 1; p.Set_SubbandTap[0] = 40; }, 16000, 4, false},
      {"no bins", [](DERVBCLt_PROP& p) { p.Set_MinFreqCh = 8000; }, 16000, 4, false},
      {"above Nyquist", [](DERVBCLt_PROP& p) { p.Set_MaxFreqCh = 8100; }, 16000, 4, false},
      {"negative frequency", [](DERVBCLt_PROP& p) { p.Set_MinFreqCh = -100; }, 16000, 4, false},
      {"DelNum 0", [](DERVBCLt_PROP& p) { p.Set_DelNum = 0; }, 16000, 4, false},
      {"DelNum 7", [](DERVBCLt_PROP& p) { p.Set_DelNum = 7; }, 16000, 4, false},
      {"delta NaN", [](DERVBCLt_PROP& p) { p.Set_CM_Delta = std::nanf(""); }, 16000, 4, false},
      {"delta infinite", [](DERVBCLt_PROP& p) { p.Set_CM_Delta = -INFINITY; }, 16000, 4, false},
      {"delta huge", [](DERVBCLt_PROP& p) { p.Set_CM_Delta = 1e30f; }, 16000, 4, false},
      {"delta 1000", [](DERVBCLt_PROP& p) { p.Set_CM_Delta = -1000.0f; }, 16000, 4, true},
      {"carried word NaN", [](DERVBCLt_PROP& p) { p.Set_Rev1[9] = std::nanf(""); }, 16000, 4, false},
      {"CirMode 0", [](DERVBCLt_PROP& p) { p.Set_CirMode = 0; }, 16000, 4, true},
      {"CirMode 2", [](DERVBCLt_PROP& p) { p.Set_CirMode = 2; }, 16000, 4, false},
      {"CorMatType 1, L 4", [](DERVBCLt_PROP& p) { p.Set_CorMatType = 1; }, 16000, 4, true},
      {"CorMatType 1, L 2", [](DERVBCLt_PROP& p) { p.Set_CorMatType = 1; }, 16000, 2, true},
      {"CorMatType 1, L 6",
       [](DERVBCLt_PROP& p) {
         // Six references over 5 frames give N = 30, which is even and not above 36, so the
         // refusal comes from combining this type with L = 6.
         p.Set_CorMatType = 1;
         p.Set_Derevb_nCh = p.Set_DelNum = 6;
       },
       16000, 6, false},
      {"CorMatType 2", [](DERVBCLt_PROP& p) { p.Set_CorMatType = 2; }, 16000, 4, false},
      {"huge delay",
       [](DERVBCLt_PROP& p) {
         // Taps two above the delay leave K = 2 and N = 8, so the frame and size limits are kept
         // and the delay itself must cause the refusal.
         p.Set_PredictDelay = 1 << 28;
         for (int& t : p.Set_SubbandTap) t = (1 << 28) + 2;
       },
       16000, 4, false},
  };
  for (const Case& c : cases) {
    // A new object per row keeps an earlier Lock from influencing the next. Locked() has to agree
    // with the returned status, so a refused set-up must not count as locked.
    Dv d;
    DERVBCLt_PROP p = DefaultDERVBCLtProp;
    c.edit(p);
    const NTSTATUS r = d.api->Lock(c.fs, c.ch, &p);
    EXPECT_EQ(r, c.ok ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL) << c.name;
    EXPECT_EQ(d.dv->Locked(), c.ok) << c.name;
  }
}

TEST(DervbObject, ChannelIndicesOutsideTheProcessedChannelsAreRefused) {
  DERVBCLt_PROP p = DefaultDERVBCLtProp;
  DERVBCLt_PROP_Ind ind = DefaultDERVBCLtProp_Ind;
  {
    Dv d;
    ASSERT_EQ(d.api->Lock(16000, 4, &p), 0);
    // Four channels are processed, so valid indices run from 0 to 3 and 4 is the first one too
    // high.
    ind.ChIndex[2] = 4;
    EXPECT_EQ(d.api->SetProperty(&ind), STATUS_UNSUCCESSFUL);
    ind.ChIndex[2] = -1;
    EXPECT_EQ(d.api->SetProperty(&ind), STATUS_UNSUCCESSFUL);
    // A valid record is still accepted after two refusals. This also repairs index 2, so that
    // ChIndex[1] is the only bad entry in the next case.
    ind.ChIndex[2] = 2;
    EXPECT_EQ(d.api->SetProperty(&ind), 0);
  }
  {
    // Set before Lock: Lock checks what was set.
    Dv d;
    ind.ChIndex[1] = 5;
    EXPECT_EQ(d.api->SetProperty(&ind), 0);
    EXPECT_EQ(d.api->Lock(16000, 4, &p), STATUS_UNSUCCESSFUL);
  }
  {
    // Two channels read only the first two indices.
    Dv d;
    // The default record names channel 3 in its last used entry, which does not exist here;
    // checking more than two entries would refuse it.
    DERVBCLt_PROP_Ind def = DefaultDERVBCLtProp_Ind;
    ASSERT_EQ(d.api->Lock(16000, 2, &p), 0);
    EXPECT_EQ(d.api->SetProperty(&def), 0);
  }
}

TEST(DervbObject, FactoryAndLockFailCleanlyAtEveryAllocation) {
  const int64_t live = qvd::GetHeapStats().live;
  for (int type = 0; type < 2; ++type) {
    int done = 0;
    // Fails the k-th heap request for k = 1, 2, and so on until creation and Lock both succeed.
    // The bound of 40 ends the search if that never happens; done then stays 0 and the last check
    // fails.
    for (uint64_t k = 1; k < 40 && done == 0; ++k) {
      std::vector<unsigned char> work(22880);
      // Armed after the work vector exists, so the vector's own allocation cannot be the one that
      // fails.
      testkit::HeapFailure fail(k);
      DERVBCLtAPI* d = CreateDERVBCLt(work.data(), 22880);
      if (d != nullptr) {
        DERVBCLt_PROP p = DefaultDERVBCLtProp;
        p.Set_CorMatType = type;
        if (d->Lock(16000, 4, &p) == 0) done = static_cast<int>(k);
        // Also runs after a failed Lock, so the destructor has to release whatever Lock had
        // obtained before the failure.
        delete d;
      }
      EXPECT_EQ(qvd::GetHeapStats().live, live) << "k = " << k;
    }
    EXPECT_GT(done, 7);
  }
}

TEST(DervbBlocks, PassThroughBeforeSetPropertyDuringWarmUpAndBeyondM) {
  Dv d;
  DERVBCLt_PROP p = DefaultDERVBCLtProp;  // 240 warm-up blocks
  ASSERT_EQ(d.api->Lock(16000, 6, &p), 0);
  for (int b = 0; b < 5; ++b) {
    // The output starts with spectra from another seed, so a channel that is never written cannot
    // pass as a copy of the input.
    Block in(6, 100 + b), out(6, 1);
    auto pi = in.Ptrs(), po = out.Ptrs();
    d.api->ProcessOneBlock(pi.data(), po.data());
    for (int c = 0; c < 6; ++c) ASSERT_TRUE(Same(out.x[c], in.x[c]));
  }
  DERVBCLt_PROP_Ind ind = DefaultDERVBCLtProp_Ind;
  ASSERT_EQ(d.api->SetProperty(&ind), 0);
  testkit::HeapRequestCounter heap;
  // The warm-up counts from SetProperty. If the five earlier blocks counted too, the last five of
  // these 240 would already be filtered and the comparison would fail.
  for (int b = 0; b < 240; ++b) {
    Block in(6, 200 + b), keep = in;
    auto pi = in.Ptrs();
    d.api->ProcessOneBlock(pi.data(), pi.data());
    for (int c = 0; c < 6; ++c) ASSERT_TRUE(Same(in.x[c], keep.x[c])) << b;
  }
  // The filters adapt from block D + 1 on.
  double g = 0;
  // Bin 5 is 156.25 Hz, in band 0, where 5 frames of 4 references make a filter of 20
  // coefficients.
  for (int n = 0; n < 20; ++n) g += std::abs(d.dv->Filter(0, 5)[n].re);
  EXPECT_GT(g, 0.0);
  // Block 241 after SetProperty is the first one past the warm-up. Only the four processed
  // channels may change, so channels 4 and 5 must still match their input.
  Block in(6, 999), keep = in;
  auto pi = in.Ptrs();
  d.api->ProcessOneBlock(pi.data(), pi.data());
  EXPECT_FALSE(Same(in.x[0], keep.x[0]));
  EXPECT_TRUE(Same(in.x[4], keep.x[4]));
  EXPECT_TRUE(Same(in.x[5], keep.x[5]));
  EXPECT_EQ(heap.Count(), 0u);
}

TEST(DervbBlocks, CirMode0PassesThrough) {
  Dv d;
  DERVBCLt_PROP p = DefaultDERVBCLtProp;
  p.Set_CirMode = 0;
  // Without a warm-up, unchanged output must come from the mode and not from filtering that has
  // yet to begin.
  p.Set_BlkLenInFrm = 0;
  ASSERT_EQ(d.api->Lock(16000, 4, &p), 0);
  DERVBCLt_PROP_Ind ind = DefaultDERVBCLtProp_Ind;
  ASSERT_EQ(d.api->SetProperty(&ind), 0);
  for (int b = 0; b < 20; ++b) {
    Block in(4, b), keep = in;
    auto pi = in.Ptrs();
    d.api->ProcessOneBlock(pi.data(), pi.data());
    for (int c = 0; c < 4; ++c) ASSERT_TRUE(Same(in.x[c], keep.x[c]));
  }
}

// A negative initial diagonal makes h^H P h negative: the guard then skips
// every update and the filtering, so the output stays the input.
TEST(DervbBlocks, DivergenceGuardSkipsUpdateAndFiltering) {
  for (int guard = 0; guard < 2; ++guard) {
    Dv d;
    DERVBCLt_PROP p = DefaultDERVBCLtProp;
    p.Set_CM_Delta = -1.0f;
    p.Set_BlkLenInFrm = 0;
    ASSERT_EQ(d.api->Lock(16000, 4, &p), 0);
    DERVBCLt_PROP_Ind ind = DefaultDERVBCLtProp_Ind;
    ind.DivergenceGuard = guard;
    ASSERT_EQ(d.api->SetProperty(&ind), 0);
    bool changed = false;
    // Bin 5 lies in group 0, whose turns are blocks 1, 5 and 9. Block 1 has no history behind the
    // delay of 2, so twelve blocks leave this bin two chances to adapt.
    for (int b = 0; b < 12; ++b) {
      Block in(4, 40 + b), keep = in;
      auto pi = in.Ptrs();
      d.api->ProcessOneBlock(pi.data(), pi.data());
      for (int c = 0; c < 4; ++c) changed = changed || !Same(in.x[c], keep.x[c]);
    }
    EXPECT_EQ(changed, guard == 0);
    // Filters start at zero, so an exact zero here shows that no update reached this coefficient.
    EXPECT_EQ(d.dv->Filter(0, 5)[0].re == 0.0f, guard == 1);
  }
}

// The same recursion in double precision with plain matrices: block-diagonal
// (one L x L block per frame) or one full N x N matrix per bin.
class Reference {
 public:
  // L_ is computed from M_, which works because M_ is declared first and members are initialised
  // in declaration order. Six channels with Set_Derevb_nCh = 4 give M = 4, and Set_DelNum = 2 then
  // gives L = 2.
  Reference(const DERVBCLt_PROP& p, int channels, const DERVBCLt_PROP_Ind& ind)
      : p_(p), M_(std::min(p.Set_Derevb_nCh, channels)), L_(std::min(p.Set_DelNum, M_)), ind_(ind) {
    D_ = p.Set_PredictDelay;
    S_ = p.Set_BlkShfInFrm;
    // Rounds to the nearest bin: 300 Hz is 9.6 bins and becomes bin 10.
    lo_ = static_cast<int>(std::floor(p.Set_MinFreqCh * 512.0 / 16000.0 + 0.5));
    hi_ = static_cast<int>(std::floor(p.Set_MaxFreqCh * 512.0 / 16000.0 + 0.5));
    bins_.resize(kBins);
    for (int j = lo_; j <= hi_; ++j) {
      Bin& b = bins_[j];
      const double f = j * 16000.0 / 512.0;
      // Takes the first edge at or above the bin's frequency; bins above the first four edges keep
      // band 4.
      int band = 4;
      for (int e = 0; e < 4; ++e) {
        if (f <= p.Set_SubbandFreq[e]) {
          band = e;
          break;
        }
      }
      b.K = p.Set_SubbandTap[band] - D_;
      b.N = b.K * L_;
      b.P.assign(b.N * b.N, 0.0);
      // P starts as a multiple of the identity, so it is zero outside the L x L blocks. The
      // block-diagonal update never writes there, which lets the full N x N products below serve
      // both matrix types.
      for (int a = 0; a < b.N; ++a) b.P[a * b.N + a] = p.Set_CM_Delta;
      b.G.assign(M_, std::vector<cd>(b.N, 0.0));
    }
    // The group width is rounded up and the last group is placed from the top, so groups may
    // overlap. Bins 10 to 224 in three groups give W = 72 and the ranges 10-81, 82-153 and
    // 153-224; bin 153 is adapted in two of every three blocks.
    const int n = hi_ - lo_ + 1, W = (n + S_ - 1) / S_;
    for (int g = 0; g < S_; ++g) {
      if (g < S_ - 1) {
        glo_.push_back(lo_ + g * W);
        ghi_.push_back(std::min(lo_ + (g + 1) * W - 1, hi_));
      } else {
        glo_.push_back(hi_ - W + 1);
        ghi_.push_back(hi_);
      }
    }
  }

  // The order matters: the reference frame is stored before X is overwritten, then the one group
  // whose turn it is adapts, and finally all bins in the band are filtered with the filters just
  // updated.
  void Process(std::vector<std::vector<cd>>& X) {
    frames_.push_back(std::vector<std::vector<cd>>(L_));
    for (int i = 0; i < L_; ++i) frames_.back()[i] = X[ind_.ChIndex[i]];
    // Blocks count from 1, so a warm-up of 8 makes block 9 the first one filtered.
    const bool predicting = t_ > p_.Set_BlkLenInFrm;
    const int g = (t_ - 1) % S_;
    for (int j = glo_[g]; j <= ghi_[g]; ++j) {
      Bin& b = bins_[j];
      std::vector<cd> h = History(j, b);
      double s = 0;
      for (int c = 0; c < M_; ++c) {
        const cd e = X[c][j] - (predicting ? Dot(b.G[c], h) : 0.0);
        // The floor keeps sigma above zero in a silent bin. With an empty history alpha is zero as
        // well, and q would otherwise be a zero divisor.
        s += std::max(std::norm(e), 1e-6);
      }
      const double sigma = s / M_;
      // Up to block D no frame is old enough, the history is all zero, and an update would only
      // scale P up by 1 / 0.998.
      if (t_ <= D_) continue;
      std::vector<cd> k(b.N, 0.0);
      for (int a = 0; a < b.N; ++a) {
        for (int c = 0; c < b.N; ++c) k[a] += b.P[a * b.N + c] * h[c];
      }
      cd alpha = 0;
      for (int a = 0; a < b.N; ++a) alpha += std::conj(h[a]) * k[a];
      const double q = 0.998 * sigma + alpha.real();
      for (int a = 0; a < b.N; ++a) {
        for (int c = 0; c < b.N; ++c) {
          // Dividing an index by L gives its frame: with L = 4, elements 5 and 7 share frame 1,
          // while 8 belongs to frame 2, so the pair 5, 8 is skipped.
          if (!full() && a / L_ != c / L_) continue;
          b.P[a * b.N + c] = (b.P[a * b.N + c] - k[a] * std::conj(k[c]) / q) / 0.998;
        }
      }
      for (int c = 0; c < M_; ++c) {
        // This error uses the filter from before the update, in the warm-up too, where sigma is
        // taken from the plain input. Both k and q date from before P changed, so P and G advance
        // by the same step.
        const cd eps = std::conj(X[c][j]) - std::conj(Dot(b.G[c], h));
        for (int a = 0; a < b.N; ++a) b.G[c][a] += k[a] * eps / q;
      }
    }
    for (int c = 0; c < M_; ++c) {
      for (int j = lo_; j <= hi_; ++j) {
        // Overwriting X in place is harmless to the prediction because History reads the copies in
        // frames_.
        if (predicting) X[c][j] -= Dot(bins_[j].G[c], History(j, bins_[j]));
      }
    }
    ++t_;
  }

 private:
  struct Bin {
    int K = 0, N = 0;
    std::vector<cd> P;
    std::vector<std::vector<cd>> G;
  };
  bool full() const { return p_.Set_CorMatType == 0; }
  // h[k L + i] = reference i at frame t - D - k (0 before the first frame).
  std::vector<cd> History(int j, const Bin& b) const {
    // With t = 5 and D = 2, k = 0, 1, 2 read frames 3, 2, 1; from k = 3 on the entries stay zero.
    std::vector<cd> h(b.N, 0.0);
    for (int k = 0; k < b.K; ++k) {
      const long f = static_cast<long>(t_) - D_ - k;  // 1-based frame
      if (f < 1) continue;
      for (int i = 0; i < L_; ++i) h[k * L_ + i] = frames_[f - 1][i][j];
    }
    return h;
  }
  // The filter is the conjugated side, which is why the update in Process adds k times the
  // conjugate of the error.
  static cd Dot(const std::vector<cd>& g, const std::vector<cd>& h) {
    cd s = 0;
    for (size_t n = 0; n < g.size(); ++n) s += std::conj(g[n]) * h[n];
    return s;
  }
  DERVBCLt_PROP p_;
  int M_, L_;
  DERVBCLt_PROP_Ind ind_;
  int D_, S_, lo_, hi_;
  int t_ = 1;
  std::vector<Bin> bins_;
  std::vector<int> glo_, ghi_;
  // Indexed by frame, reference and bin. It gains one frame per Process call and drops none.
  std::vector<std::vector<std::vector<cd>>> frames_;
};

TEST(DervbBlocks, MatchesDoublePrecisionReferenceOver500Blocks) {
  // Block-diagonal and full inverse correlation with the default set-up, and
  // two references of four processed channels out of six with another delay,
  // group count and band range.
  struct Case {
    // In each row the warm-up is a multiple of the group count, 8 with 4 and 9 with 3, as Lock
    // requires.
    int type, delNum, groups, delay, warmUp, channels, minHz, maxHz;
  } cases[] = {
      {1, 4, 4, 2, 8, 4, 30, 8000},
      {0, 4, 4, 2, 8, 4, 30, 8000},
      {1, 2, 3, 1, 9, 6, 300, 7000},
  };
  for (const Case& cs : cases) {
    DERVBCLt_PROP p = DefaultDERVBCLtProp;
    p.Set_CorMatType = cs.type;
    p.Set_DelNum = cs.delNum;
    p.Set_BlkShfInFrm = cs.groups;
    p.Set_PredictDelay = cs.delay;
    p.Set_BlkLenInFrm = cs.warmUp;
    p.Set_MinFreqCh = cs.minHz;
    p.Set_MaxFreqCh = cs.maxHz;
    const int ch = cs.channels, M = std::min(p.Set_Derevb_nCh, ch);
    DERVBCLt_PROP_Ind ind = DefaultDERVBCLtProp_Ind;
    ind.ChIndex[0] = 2;  // a permuted reference order
    ind.ChIndex[2] = 0;
    if (cs.delNum == 2) ind.ChIndex[1] = 3;
    Dv d;
    ASSERT_EQ(d.api->Lock(16000, ch, &p), 0);
    ASSERT_EQ(d.api->SetProperty(&ind), 0);
    Reference ref(p, ch, ind);
    std::mt19937 rng(7 + cs.type + cs.delNum);
    std::normal_distribution<double> gauss(0.0, 1.0);
    // A source through short per-channel recursions, so that the past
    // predicts part of the present.
    std::vector<std::vector<cd>> state(ch, std::vector<cd>(kBins, 0.0));
    // The ratio of err to energy covers the whole run, where loud blocks dominate; worst measures
    // each block against its own level, so quiet blocks count as well.
    double worst = 0.0, energy = 0.0, err = 0.0;
    for (int blk = 0; blk < 500; ++blk) {
      const double level = std::exp(1.5 * gauss(rng));
      std::vector<cd> s(kBins);
      for (auto& v : s) v = level * cd(gauss(rng), gauss(rng));
      std::vector<std::vector<cd>> X(ch, std::vector<cd>(kBins));
      Block in(ch, 1);
      for (int c = 0; c < ch; ++c) {
        for (int j = 0; j < kBins; ++j) {
          state[c][j] = 0.6 * state[c][j] + s[j] * cd(1.0 + 0.1 * c, 0.2 * c);
          // Samples are rounded to float before both sides receive them, so input rounding does
          // not enter the comparison.
          const Ipp32fc f = {static_cast<float>(state[c][j].real()), static_cast<float>(state[c][j].imag())};
          in.x[c][j] = f;
          X[c][j] = cd(f.re, f.im);
        }
      }
      const Block keep = in;
      ref.Process(X);
      auto pi = in.Ptrs();
      d.api->ProcessOneBlock(pi.data(), pi.data());
      // Channels from M on, and bins outside the band, leave unchanged.
      for (int c = M; c < ch; ++c) ASSERT_TRUE(Same(in.x[c], keep.x[c])) << "channel " << c;
      double be = 0.0, bd = 0.0;
      for (int c = 0; c < M; ++c) {
        for (int j = 0; j < kBins; ++j) {
          const cd y(in.x[c][j].re, in.x[c][j].im);
          be += std::norm(X[c][j]);
          // The reference leaves bins outside the band at their input, so a change there by the
          // object shows up as a deviation.
          bd = std::max(bd, std::norm(y - X[c][j]));
        }
      }
      // Largest deviation of the block against the block's RMS level.
      worst = std::max(worst, std::sqrt(bd / (be / (M * kBins))));
      energy += be;
      for (int c = 0; c < M; ++c) {
        for (int j = 0; j < kBins; ++j) err += std::norm(cd(in.x[c][j].re, in.x[c][j].im) - X[c][j]);
      }
    }
    EXPECT_LT(std::sqrt(err / energy), 2e-4) << "type " << cs.type << " references " << cs.delNum;
    // Float against double through 500 updates of the inverse correlation:
    // about 4e-5 of the signal in RMS, the worst bin about 1% of its block.
    EXPECT_LT(worst, 3e-2) << "type " << cs.type << " references " << cs.delNum;
  }
}

}  // namespace
