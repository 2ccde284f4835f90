// The two-stage processing object as a whole: factory refusals, set-up
// failures, block conversions, the memory rule and robustness on odd input.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "micarray_test_util.h"
#include "qvd_heap.h"
#include "testkit.h"

namespace {
using matest::FirstRecord;

// One way to spoil a record: apply edits a fresh FirstRecord in place just before Create(). It is
// a plain function pointer, so the lambdas in the table must not capture.
struct Refusal {
  const char* what;
  void (*apply)(FirstRecord&);
};

// Each row is applied to a new default record, so it must cause the refusal on its own. A row that
// lowers a count may have to lower its dependants too: with 3 microphones, ProcessMicNum_1 also
// drops to 3, so the row does not ask for more processed microphones than given.
const Refusal kRefusals[] = {
    {"version 2", [](FirstRecord& f) { f.rec.MicArrayLtVersion = 2; }},
    {"3 microphones", [](FirstRecord& f) { f.mic = 3; f.rec.ProcessMicNum_1 = 3; }},
    {"5 microphones", [](FirstRecord& f) { f.mic = 5; }},
    {"7 microphones", [](FirstRecord& f) { f.mic = 7; }},
    {"9 references", [](FirstRecord& f) { f.spk = 9; }},
    {"rate in 48000", [](FirstRecord& f) { f.rateIn = 48000; }},
    {"rate out 48000", [](FirstRecord& f) { f.rateOut = 48000; }},
    {"work rate 8000", [](FirstRecord& f) { f.rateWork = 8000; }},
    {"more references modelled than given", [](FirstRecord& f) { f.rec.ProcessSpkNum_1 = 3; }},
    {"more microphones processed than given", [](FirstRecord& f) { f.rec.ProcessMicNum_1 = 5; }},
    {"more microphones dereverberated than given", [](FirstRecord& f) { f.rec.ProcessMicNum_2 = 5; }},
    {"canceller type 8", [](FirstRecord& f) { f.rec.Configuration[kCfgAecType] = 8; }},
    {"7 sources", [](FirstRecord& f) { f.rec.Configuration[kCfgSourceNum] = 7; }},
    {"negative sources", [](FirstRecord& f) { f.rec.Configuration[kCfgSourceNum] = -1; }},
    {"negative microphone delay", [](FirstRecord& f) { f.rec.Configuration[kCfgMicDelayMs] = -1; }},
    {"negative reference delay", [](FirstRecord& f) { f.rec.Configuration[kCfgRefDelayMs] = -1; }},
    {"tracker method 0 (513 bins)", [](FirstRecord& f) { f.rec.Configuration[kCfgTrackerMethod] = 0; f.rec.Configuration[kCfgArrayType] = 0; }},
    {"tracker method 1 (257 bins)", [](FirstRecord& f) { f.rec.Configuration[kCfgTrackerMethod] = 1; }},
    {"array type 7", [](FirstRecord& f) { f.rec.Configuration[kCfgArrayType] = 7; }},
};

// The baseline for the refusal table: its rows prove something only as long as the untouched
// record does build.
TEST(MicArrayObject, DefaultRecordBuildsWithBlocksOf256) {
  FirstRecord f;
  std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(f.outBlock, 256u);
  EXPECT_EQ(f.inBlock, 256u);
}

TEST(MicArrayObject, FactoryRefusalsGiveNullAndLeaveNothing) {
  for (const Refusal& r : kRefusals) {
    FirstRecord f;
    r.apply(f);
    f.outBlock = f.inBlock = 77;
    // Taken after the record is built and edited, so the comparison covers just what Create()
    // allocates and gives back.
    const int64_t live = qvd::GetHeapStats().live;
    MicArrayLtMergeAPI* m = f.Create();
    EXPECT_EQ(m, nullptr) << r.what;
    // Deleting null does nothing. If a row were accepted after all, this frees the object, so the
    // failure shows in the null check and later rows still start from a clean heap.
    delete m;
    EXPECT_EQ(qvd::GetHeapStats().live, live) << r.what;
  }
}

TEST(MicArrayObject, RateRefusalLeavesBlockSizeWords) {
  FirstRecord f;
  f.rateOut = 48000;
  // 77 differs from the 256 that a successful Create() stores, so a write to either word before
  // the refusal would show.
  f.outBlock = f.inBlock = 77;
  EXPECT_EQ(f.Create(), nullptr);
  EXPECT_EQ(f.outBlock, 77u);
  EXPECT_EQ(f.inBlock, 77u);
}

// Counts the heap requests of one successful Create(), then repeats the set-up once per request
// with just that request failing, so each partly built state has to be unwound.
TEST(MicArrayObject, EveryFailedAllocationGivesNullAndFreesAll) {
  // Full configuration: delays, level control, three sources on method 3.
  auto full = [](FirstRecord& f) {
    f.TrackSources(3);
    f.rec.Configuration[kCfgMicDelayMs] = 5;
    f.rec.Configuration[kCfgRefDelayMs] = 5;
    f.rec.Configuration[kCfgDrcOn] = 1;
  };
  FirstRecord probe;
  full(probe);
  uint64_t total;
  {
    // The inner scope ends both the counter and the probe object before the failing runs begin.
    testkit::HeapRequestCounter c;
    std::unique_ptr<MicArrayLtMergeAPI> m(probe.Create());
    ASSERT_NE(m, nullptr);
    total = c.Count();
  }
  // With a total of zero the loop below would run no pass and the test would succeed without
  // testing anything; the bound guards against a counter that sees few or no requests.
  ASSERT_GT(total, 20u);
  for (uint64_t k = 1; k <= total; ++k) {
    FirstRecord f;
    full(f);
    const int64_t live = qvd::GetHeapStats().live;
    MicArrayLtMergeAPI* m;
    {
      // The forced failure is confined to this scope around Create(), so the checks and the delete
      // run without it.
      testkit::HeapFailure fail(k);
      m = f.Create();
    }
    EXPECT_EQ(m, nullptr) << "request " << k;
    delete m;
    EXPECT_EQ(qvd::GetHeapStats().live, live) << "request " << k;
  }
}

// Every switch of the full voice path on, with or without level control.
using matest::FullPath;

TEST(MicArrayObject, NoAllocationOverManyBlocks) {
  FirstRecord f;
  f.TrackSources(3);
  f.rec.Configuration[kCfgMicDelayMs] = 3;
  f.rec.Configuration[kCfgDrcOn] = 1;
  std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
  ASSERT_NE(m, nullptr);
  FullPath(m.get());
  std::vector<float> r = testkit::RandomFloats(256 * 6, 5, -8000.0f, 8000.0f);
  std::vector<short> in(256 * 4), ref(256 * 2), out(256 * 4);
  // Started after Create(), FullPath() and the test's own vectors, whose allocations are allowed;
  // from here on a single request fails the test.
  testkit::HeapRequestCounter counter;
  for (int b = 0; b < 1000; ++b) {
    // The window into the 1536 random values moves on by 7 per block and wraps, for example to
    // offset 4 at block 220 (1540 - 1536). Since 7 and 1536 share no factor, no start offset
    // recurs within the 1000 blocks.
    for (int i = 0; i < 256 * 4; ++i) in[i] = static_cast<short>(r[(i + 7 * b) % r.size()]);
    for (int i = 0; i < 256 * 2; ++i) ref[i] = static_cast<short>(r[(i * 3 + b) % r.size()]);
    m->ProcessOneBlock(in.data(), out.data(), ref.data());
  }
  EXPECT_EQ(counter.Count(), 0u);
}

TEST(MicArrayObject, SilenceGivesAtMostOneLsb) {
  FirstRecord f;
  f.rec.Configuration[kCfgDrcOn] = 1;
  std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
  ASSERT_NE(m, nullptr);
  FullPath(m.get());
  // The output starts at 99, so samples the first block left unwritten would fail the limit of 1.
  std::vector<short> in(256 * 4, 0), ref(256 * 2, 0), out(256 * 4, 99);
  for (int b = 0; b < 300; ++b) {
    m->ProcessOneBlock(in.data(), out.data(), ref.data());
    for (short s : out) ASSERT_LE(std::abs(static_cast<int>(s)), 1) << "block " << b;
  }
}

// Runs two objects of f on the full path over the same interleaved float
// blocks, written by fill(blk, in, ref); a gets the reference of its first
// aRefBlocks blocks only, b on every block. Every output sample is finite and
// the two objects' outputs are the same to the bit.
template <typename Fill>
void ExpectTwinsAgree(FirstRecord& f, int blocks, int aRefBlocks, Fill fill) {
  std::unique_ptr<MicArrayLtMergeAPI> a, b;
  // A fatal assertion returns from this helper but not from the test that called it, so a caller
  // must not rely on the twins having run. Both callers make this their last step.
  ASSERT_TRUE(matest::FullPathTwins(f, &a, &b));
  std::vector<float> in(256 * 4), ref(256 * 2), outA(256 * 4), outB(256 * 4);
  for (int blk = 0; blk < blocks; ++blk) {
    fill(blk, in, ref);
    // Copied before a runs, so b sees the same input even if a's call changes the buffers it is
    // handed.
    std::vector<float> inB = in, refB = ref;
    a->ProcessOneBlock(in.data(), outA.data(), blk < aRefBlocks ? ref.data() : nullptr);
    b->ProcessOneBlock(inB.data(), outB.data(), refB.data());
    for (int i = 0; i < 256 * 4; ++i) {
      // Needed besides the bit comparison, because two identical NaNs would pass that. Checking a
      // alone is enough, as b must then match it.
      ASSERT_TRUE(std::isfinite(outA[i])) << "block " << blk;
      ASSERT_TRUE(testkit::SameFloat(outA[i], outB[i])) << "block " << blk;
    }
  }
}

TEST(MicArrayObject, FullScaleSquaresStayFiniteAndTwoObjectsAgree) {
  FirstRecord f;
  f.rec.Configuration[kCfgDrcOn] = 1;
  // Both block counts are 200, so a and b get the reference on every block and differ in nothing.
  ExpectTwinsAgree(f, 200, 200, [](int blk, std::vector<float>& in, std::vector<float>& ref) {
    for (int n = 0; n < 256; ++n) {
      // The sample index runs on across blocks, so the square waves have no phase jump at a block
      // edge.
      const int t = blk * 256 + n;
      // Channel c changes sign every 8 + c samples: channel 0 is -1 for t = 0 to 7 and +1 for t =
      // 8 to 15, channel 3 turns at 11. The channels therefore drift apart instead of being copies
      // of one another.
      for (int c = 0; c < 4; ++c) in[n * 4 + c] = ((t / (8 + c)) & 1) ? 1.0f : -1.0f;
      for (int c = 0; c < 2; ++c) ref[n * 2 + c] = ((t / (20 + c)) & 1) ? 1.0f : -1.0f;
    }
  });
}

TEST(MicArrayObject, BlockWithoutReferenceRepeatsTheLastOne) {
  // A missing reference means "the last one again": the stage must not
  // reprocess its own processed copy (that overflowed within 120 blocks).
  FirstRecord f;
  f.rec.Configuration[kCfgRefDelayMs] = 5;
  // Object a is given the reference for blocks 0 to 2 and null for the other 397, while b is given
  // it throughout.
  ExpectTwinsAgree(f, 400, 3, [](int blk, std::vector<float>& in, std::vector<float>& ref) {
    // The reference depends on n and not on blk, so each block is the same. That is what makes b's
    // explicit reference equal to a's repeated one; a reference that moved with blk would make the
    // twins differ rightly.
    for (int n = 0; n < 256; ++n)
      for (int c = 0; c < 2; ++c) ref[n * 2 + c] = 0.25f * std::sin(0.07f * static_cast<float>(n * (c + 1)));
    // The microphone signal does run on with blk, so the canceller gets new input while the
    // reference stands still.
    for (int n = 0; n < 256; ++n)
      for (int c = 0; c < 4; ++c) in[n * 4 + c] = 0.1f * std::sin(0.013f * static_cast<float>(blk * 256 + n) + c);
  });
}

TEST(MicArrayObject, SkipReadOutMakesNoReadOutCalls) {
  FirstRecord f;
  f.rec.Configuration[kCfgNoReadOuts] = 1;
  std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
  ASSERT_NE(m, nullptr);
  std::vector<short> in(256 * 4, 0), out(256 * 4);
  m->ProcessOneBlock(in.data(), out.data(), nullptr);
  // The merge object's copy of read-out 505 stays as constructed.
  const ProcessedInfo& info = static_cast<MicArrayLtMerge*>(m.get())->GetLastInfo();
  EXPECT_EQ(info.ElevationKW, 0.0f);
  // The control: the same silent block with read-outs left on gives 50, so the 0 above comes from
  // the switch and not from the input.
  FirstRecord g;
  std::unique_ptr<MicArrayLtMergeAPI> n(g.Create());
  n->ProcessOneBlock(in.data(), out.data(), nullptr);
  EXPECT_EQ(static_cast<MicArrayLtMerge*>(n.get())->GetLastInfo().ElevationKW, 50.0f);
}

}  // namespace

namespace {
// One layout and the pairs expected from it. The pairs lie flat, two channel numbers each, so 12
// entries hold at most six pairs; entries past 2 * numPairs are zero filler and are not compared.
struct PairCase {
  int array, method, mics, pairType, numPairs;
  int pairs[12];
};

TEST(MicArrayObject, SpatialFilterPairsFollowArrayAndPairType) {
  // Order counts, both of the pairs and within a pair: the last one of the six-pair row is 5, 1.
  // With array type 0 each pair starts at channel 0 and there are mics - 1 of them, so 6
  // microphones give 5 pairs whatever the pair type. With array type 1 and 6 microphones the type
  // decides: type 1 joins channels three apart, type 4 joins the even ones.
  const PairCase cases[] = {
      {1, 2, 4, 0, 4, {0, 1, 0, 2, 0, 3, 1, 3}},
      {1, 2, 4, 3, 4, {0, 1, 0, 2, 0, 3, 1, 3}},  // no override for 4 channels
      {1, 2, 6, 4, 3, {0, 2, 0, 4, 2, 4}},
      {1, 2, 6, 1, 3, {0, 3, 1, 4, 2, 5}},
      {1, 2, 6, 3, 6, {0, 2, 2, 4, 0, 4, 1, 3, 3, 5, 5, 1}},
      {0, 4, 4, 3, 3, {0, 1, 0, 2, 0, 3}},  // linear: the pair type changes nothing
      {0, 4, 2, 1, 1, {0, 1}},
      {0, 4, 6, 0, 5, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5}},
      {2, 2, 4, 2, 3, {0, 3, 1, 3, 2, 3}},
  };
  for (const PairCase& c : cases) {
    FirstRecord f;
    f.AllMics(c.mics);
    f.rec.Configuration[kCfgArrayType] = c.array;
    f.rec.Configuration[kCfgTrackerMethod] = c.method;
    f.rec.Configuration[kCfgPairType] = c.pairType;
    std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
    ASSERT_NE(m, nullptr) << c.array << "/" << c.mics << "/" << c.pairType;
    const ProcessCore1* c1 = matest::Lite(m.get())->Core1();
    // Fatal, because the loop below reads as many entries from GetPairs() as the expected count
    // says.
    ASSERT_EQ(c1->GetNumPairs(), c.numPairs);
    for (int i = 0; i < 2 * c.numPairs; ++i) EXPECT_EQ(c1->GetPairs()[i], c.pairs[i]) << i;
    // The talker beam runs on every layout the pair tables offer.
    FullPath(m.get());
    matest::SetInt(m.get(), kMaSfValue, 1);
    matest::SetInt(m.get(), kMaSfKWSValue, 1);
    const size_t mics = static_cast<size_t>(c.mics);
    std::vector<float> r = testkit::RandomFloats(256 * mics * 4, 9, -3000.0f, 3000.0f);
    std::vector<short> in(256 * mics), ref(256 * 2, 0), out(256 * mics);
    for (int b = 0; b < 40; ++b) {
      // Cycles through four different noise blocks. With 6 microphones the highest index is 1536 *
      // 3 + 1535 = 6143, the last of the 6144 values.
      for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<short>(r[(i + 256 * mics * (b % 4)) % r.size()]);
      m->ProcessOneBlock(in.data(), out.data(), ref.data());
    }
    // Each call overwrites out, so this is the power of the last block; the 39 before it serve as
    // run-in. The sum is a double because one squared sample can reach 2^30 and a few of those
    // would overflow an int.
    double power = 0.0;
    for (short v : out) power += static_cast<double>(v) * v;
    EXPECT_GT(power, 0.0) << c.array << "/" << c.mics << "/" << c.pairType;
  }
}
}  // namespace

namespace {
// The hand-over buffer: each count followed by its values, in the record's
// order, and a rebuilt record whose pointers lead into the buffer.
TEST(MicArrayObject, HandoverBufferLayoutAndRebuiltRecord) {
  constexpr int kCh = 3, kBins = 257, kSrc = 3;
  std::vector<Ipp32fc> spec(kCh * kBins);
  // Real and imaginary parts differ at every index, so a swapped or shifted word cannot match by
  // chance.
  for (size_t i = 0; i < spec.size(); ++i) spec[i] = {static_cast<float>(i) + 0.25f, -static_cast<float>(i)};
  float az[kSrc] = {10.5f, 20.5f, 30.5f}, el[kSrc] = {41.0f, 42.0f, 43.0f};
  int state[kSrc] = {7, 8, 9};
  float flag[kSrc] = {1.0f, 0.0f, 1.0f}, measure[kSrc] = {0.5f, 1.5f, 2.5f};
  float echo[257];
  // Starts at 0.001 rather than 0, since a zero value could not be told from the zero-filled
  // buffer.
  for (int k = 0; k < 257; ++k) echo[k] = 0.001f * static_cast<float>(k + 1);
  // The record holds a value or pointer first and its count after it, while the buffer puts the
  // count first. AecState, the final 5, has no count in either.
  CoreHandover r0{spec.data(), kCh,  kBins, az,      kSrc, el, kSrc, 0.625f, 1,   state,
                  kSrc,        flag, kSrc,  measure, kSrc, 0,  1,    echo,   257, 5};

  // The expected words, written field by field.
  std::vector<uint32_t> want;
  // Copies the bits, so the later comparison is exact and also tells -0.0f, the first imaginary
  // part, from 0.
  auto word = [&](float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    want.push_back(u);
  };
  // Also used for plain integer values such as the far-end flag and the final state, which take
  // one word just like a count.
  auto count = [&](int n) { want.push_back(static_cast<uint32_t>(n)); };
  count(kCh);
  count(kBins);
  for (const Ipp32fc& c : spec) word(c.re), word(c.im);
  // A field of one value per source: its count, then the values; returns
  // the word its values start at.
  auto perSource = [&](const auto& values) {
    count(kSrc);
    const size_t at = want.size();
    for (const auto v : values) {
      // Chosen at compile time per array: beam states go in as integers, and passing them to
      // word() would store the bit pattern of a float instead.
      if constexpr (std::is_same<std::decay_t<decltype(v)>, int>::value) {
        count(v);
      } else {
        word(v);
      }
    }
    return at;
  };
  const size_t azAt = perSource(az);
  const size_t elAt = perSource(el);
  count(1);
  word(0.625f);
  const size_t stateAt = perSource(state);
  const size_t flagAt = perSource(flag);
  const size_t measureAt = perSource(measure);
  count(1);
  count(0);
  // One past the current end, to step over the count pushed next. Here that is word 1569: 2 + 1542
  // words up to the end of the spectra, then 24 for the six fields from azimuth to measure, less
  // the count included below.
  const size_t echoAt = want.size() + 1;
  count(257);
  for (float v : echo) word(v);
  count(5);

  // Zeroed so that the check of the word just past the expected ones can show a write beyond the
  // record's end.
  std::vector<INT> buf(kHandoverBytes / 4, 0);
  CoreHandover r1{};
  HandoverThrough(r0, buf.data(), &r1);
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(static_cast<uint32_t>(buf[i]), want[i]) << "word " << i;
  EXPECT_EQ(buf[want.size()], 0);
  const float* base = reinterpret_cast<const float*>(buf.data());
  // The spectra start after the two words for channel and bin count.
  EXPECT_EQ(reinterpret_cast<const float*>(r1.pSpectra), base + 2);
  EXPECT_EQ(r1.pAzimuth, base + azAt);
  EXPECT_EQ(r1.pElevation, base + elAt);
  EXPECT_EQ(reinterpret_cast<const float*>(r1.pBeamState), base + stateAt);
  EXPECT_EQ(r1.pInterfFlag, base + flagAt);
  EXPECT_EQ(r1.pBeamMeasure, base + measureAt);
  EXPECT_EQ(r1.pResEchoPwr, base + echoAt);
  EXPECT_EQ(r1.ChannelNum, kCh);
  EXPECT_EQ(r1.BinNum, kBins);
  EXPECT_EQ(r1.SpatialGain, 0.625f);
  EXPECT_EQ(r1.FarEndActive, 0);
  EXPECT_EQ(r1.AecState, 5);

  // Without a residual-echo spectrum its words keep the last block's powers.
  r0.pResEchoPwr = nullptr;
  // Both values are changed from the first pass, so the checks below prove that these words are
  // rewritten while the echo powers stay. The buffer must not be cleared between the two passes.
  r0.AecState = 0;
  r0.FarEndActive = 1;
  CoreHandover r2{};
  HandoverThrough(r0, buf.data(), &r2);
  ASSERT_EQ(r2.pResEchoPwr, base + echoAt);
  for (int k = 0; k < 257; ++k) ASSERT_EQ(r2.pResEchoPwr[k], echo[k]) << k;
  EXPECT_EQ(buf[want.size() - 1], 0);
  EXPECT_EQ(r2.AecState, 0);
  EXPECT_EQ(r2.FarEndActive, 1);
}
}  // namespace

namespace {
// The 16-bit slot is the float block path on samples / 32768, reference
// included; its output is the float output times 32768, clamped and
// truncated toward zero.
TEST(MicArrayObject, SixteenBitBlocksMatchFloatBlocksWithReference) {
  FirstRecord f;
  std::unique_ptr<MicArrayLtMergeAPI> a, b;
  ASSERT_TRUE(matest::FullPathTwins(f, &a, &b));
  constexpr int kRun = 60;
  const std::vector<float> spk = testkit::RandomFloats(kRun * 256 * 2, 91, -12000.0f, 12000.0f);
  const std::vector<float> noise = testkit::RandomFloats(kRun * 256 * 4, 92, -800.0f, 800.0f);
  std::vector<short> in16(256 * 4), ref16(256 * 2), out16(256 * 4);
  std::vector<float> inF(256 * 4), refF(256 * 2), outF(256 * 4);
  for (int blk = 0; blk < kRun; ++blk) {
    for (int n = 0; n < 256; ++n) {
      // Position in the whole run, so that the delayed echo below can reach back into the previous
      // block.
      const size_t t = static_cast<size_t>(blk) * 256 + n;
      for (int k = 0; k < 2; ++k) ref16[n * 2 + k] = static_cast<short>(spk[t * 2 + k]);
      // The microphones hear the loudspeakers, a few samples late.
      const size_t e = t >= 5 ? t - 5 : 0;
      // Each microphone gets half of loudspeaker channel 0 from five samples earlier plus its own
      // noise. The peak is about 0.5 * 12000 + 800 = 6800, so the cast to short cannot overflow.
      for (int c = 0; c < 4; ++c)
        in16[n * 4 + c] =
            static_cast<short>(0.5f * static_cast<float>(static_cast<short>(spk[e * 2])) + noise[t * 4 + c]);
    }
    // Exact, as a 16-bit value fits a float's mantissa and the divisor is a power of two; the
    // twins therefore start from equal signals.
    for (size_t i = 0; i < in16.size(); ++i) inF[i] = static_cast<float>(in16[i]) / 32768.0f;
    for (size_t i = 0; i < ref16.size(); ++i) refF[i] = static_cast<float>(ref16[i]) / 32768.0f;
    a->ProcessOneBlock(in16.data(), out16.data(), ref16.data());
    b->ProcessOneBlock(inF.data(), outF.data(), refF.data());
    for (size_t i = 0; i < out16.size(); ++i) {
      // Clamps before truncating: an output of 1.0 gives 32768, then 32767, and a scaled -1.6
      // becomes -1. The comparison below still allows a difference of one step.
      const double want = std::trunc(std::fmax(-32768.0, std::fmin(32767.0, static_cast<double>(outF[i]) * 32768.0)));
      ASSERT_LE(std::fabs(out16[i] - want), 1.0) << "block " << blk << " sample " << i;
    }
  }
}
}  // namespace

namespace {
// Every block slot of the merge object takes read-out 505 after the block.
TEST(MicArrayObject, EveryBlockSlotTakesTheReadOut) {
  // A new object per slot, so a read-out taken through one slot cannot make another one pass.
  for (int slot = 0; slot < 3; ++slot) {
    FirstRecord f;
    std::unique_ptr<MicArrayLtMergeAPI> m(f.Create());
    ASSERT_NE(m, nullptr);
    std::vector<short> in16(256 * 4, 0), out16(256 * 4);
    std::vector<float> inF(256 * 4, 0.0f), outF(256 * 4);
    std::vector<std::vector<float>> ch(4, std::vector<float>(256, 0.0f));
    // One pointer per channel for the planar slot. The argument types pick the overload: short,
    // interleaved float, or this array of pointers, which is passed as input and output alike and
    // so runs in place.
    float* planar[4] = {ch[0].data(), ch[1].data(), ch[2].data(), ch[3].data()};
    if (slot == 0) m->ProcessOneBlock(in16.data(), out16.data(), nullptr);
    if (slot == 1) m->ProcessOneBlock(inF.data(), outF.data(), nullptr);
    if (slot == 2) m->ProcessOneBlock(planar, planar, nullptr);
    EXPECT_EQ(static_cast<MicArrayLtMerge*>(m.get())->GetLastInfo().ElevationKW, 50.0f) << slot;
  }
}
}  // namespace
