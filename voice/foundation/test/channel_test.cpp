/*
 * Checks the multi-channel layout, strided-access and channel-gain primitives against plain scalar
 * loops. Templates drive the 16-bit, float and double variants through one body: planar data is
 * filled with known values, interleaved, inspected frame by frame and split back, while strided
 * reads and writes are compared with index arithmetic. Other tests combine several bad arguments,
 * so that the returned status shows which check runs first, and use poisoned or marked
 * destinations to show that a refused call stores nothing.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "QvdIppChannel.h"
#include "testkit.h"

// The sample-down functions keep C++ linkage (their symbols carry the
// argument types); the members are exported under undecorated names.
extern "C++" void ARM_SampleDown_16s(Ipp16s* pDst, const Ipp16s* pSrc, int Len, int Factor);
extern "C++" void ARM_SampleDown_32f(Ipp32f* pDst, const Ipp32f* pSrc, int Len, int Factor);
extern "C++" void ARM_SampleDown_64f(Ipp64f* pDst, const Ipp64f* pSrc, int Len, int Factor);
extern "C" IppStatus ARM_qvdInterleave_16s(const Ipp16s* const* ppSrc, int ChannelNum, int Len, Ipp16s* pDst);

namespace {

// Distinct values for channel c, frame n.
template <typename T>
T Sample(int c, int n) {
  // Channel 2, frame 5 gives 206. The added 1 keeps the value 0 out of the pattern, so an element
  // left at its zero initialisation cannot pass for a copied one.
  return static_cast<T>(100 * c + n + 1);
}

template <typename T>
struct Planar {
  // The outer vectors get their final size first, so no inner vector moves later and the stored
  // pointers stay valid. A copied Planar would still point at the buffers of its source, so use it
  // where it was built.
  Planar(int channels, int len) : data(static_cast<size_t>(channels)), ptrs(static_cast<size_t>(channels)) {
    for (int c = 0; c < channels; ++c) {
      data[static_cast<size_t>(c)].resize(static_cast<size_t>(len));
      ptrs[static_cast<size_t>(c)] = data[static_cast<size_t>(c)].data();
    }
  }
  std::vector<std::vector<T>> data;
  std::vector<T*> ptrs;
};

// Interleaves planar data, checks the frames, then deinterleaves them into a second planar set.
// The check in the middle matters: two functions that agreed on a wrong layout would still
// round-trip.
template <typename T, typename Inter, typename Deinter>
void ExpectRoundTrips(Inter interleave, Deinter deinterleave) {
  for (int channels = 1; channels <= 8; ++channels) {
    for (int len : testkit::Lengths()) {
      Planar<T> in(channels, len), back(channels, len);
      for (int c = 0; c < channels; ++c)
        for (int n = 0; n < len; ++n) in.data[static_cast<size_t>(c)][static_cast<size_t>(n)] = Sample<T>(c, n);
      std::vector<T> frames(static_cast<size_t>(channels * len));
      ASSERT_EQ(interleave(in.ptrs.data(), channels, len, frames.data()), ippStsNoErr);
      // With 3 channels, frame 2 of channel 1 sits at 2 * 3 + 1 = 7 and must hold 100 + 2 + 1 =
      // 103.
      for (int n = 0; n < len; ++n)
        for (int c = 0; c < channels; ++c)
          ASSERT_EQ(frames[static_cast<size_t>(n * channels + c)], Sample<T>(c, n)) << channels << " ch, len " << len;
      ASSERT_EQ(deinterleave(frames.data(), channels, len, back.ptrs.data()), ippStsNoErr);
      EXPECT_EQ(back.data, in.data) << channels << " ch, len " << len;
    }
  }
}

TEST(ChannelLayout, InterleaveRoundTripsForOneToEightChannels) {
  ExpectRoundTrips<Ipp16s>(
      [](Ipp16s** p, int c, int l, Ipp16s* d) { return ARM_qvdInterleave_16s(p, c, l, d); }, ARM_qvdDeinterleave_16s);
  ExpectRoundTrips<Ipp32f>(
      [](Ipp32f** p, int c, int l, Ipp32f* d) { return ARM_qvdInterleave_32f(p, c, l, d); }, ARM_qvdDeinterleave_32f);
  ExpectRoundTrips<Ipp64f>(
      [](Ipp64f** p, int c, int l, Ipp64f* d) { return ARM_qvdInterleave_64f(p, c, l, d); }, ARM_qvdDeinterleave_64f);
}

// Where two arguments are bad at once, the status tells which check comes first: pointers, then
// length, then the channel count. A count of zero or less is not an error and makes the call a
// no-op.
TEST(ChannelLayout, ChecksInOrderAndNoChannelsWritesNothing) {
  Planar<Ipp32f> planar(3, 8);
  const Ipp32f* const* pp = planar.ptrs.data();
  testkit::Poisoned<Ipp32f> frames(24);
  EXPECT_EQ(ARM_qvdInterleave_32f(nullptr, 3, 8, frames.data()), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdInterleave_32f(pp, 3, 8, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdInterleave_32f(nullptr, 0, 0, frames.data()), ippStsNullPtrErr);
  // Both counts are 0, and the size error shows that the length is judged before the early return
  // for no channels.
  EXPECT_EQ(ARM_qvdInterleave_32f(pp, 0, 0, frames.data()), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdInterleave_16s(nullptr, 2, 8, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdInterleave_64f(nullptr, 2, 8, nullptr), ippStsNullPtrErr);
  for (int channels : {0, -1}) EXPECT_EQ(ARM_qvdInterleave_32f(pp, channels, 8, frames.data()), ippStsNoErr);
  EXPECT_TRUE(frames.Untouched());

  std::vector<Ipp32f> src(24, 1.0f);
  // -5 marks the destination channels and differs from the 1.0 in the source, so a single stored
  // element would show in the final comparison.
  for (auto& ch : planar.data) std::fill(ch.begin(), ch.end(), -5.0f);
  EXPECT_EQ(ARM_qvdDeinterleave_32f(nullptr, 3, 8, planar.ptrs.data()), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdDeinterleave_32f(src.data(), 3, 8, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdDeinterleave_32f(nullptr, 3, -1, planar.ptrs.data()), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdDeinterleave_32f(src.data(), 0, -1, planar.ptrs.data()), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdDeinterleave_16s(nullptr, 2, 8, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdDeinterleave_64f(nullptr, 2, 8, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdDeinterleave_32f(src.data(), 0, 8, planar.ptrs.data()), ippStsNoErr);
  for (auto& ch : planar.data) EXPECT_EQ(ch, std::vector<Ipp32f>(8, -5.0f));
}

// Overloads so that one template drives the three element types.
IppStatus Extract(const Ipp16s* s, Ipp16s* d, int l, int f, int p) { return ARM_qvdExtract_16s(s, d, l, f, p); }
IppStatus Extract(const Ipp32f* s, Ipp32f* d, int l, int f, int p) { return ARM_qvdExtract_32f(s, d, l, f, p); }
IppStatus Extract(const Ipp64f* s, Ipp64f* d, int l, int f, int p) { return ARM_qvdExtract_64f(s, d, l, f, p); }
IppStatus Insert(const Ipp16s* s, Ipp16s* d, int l, int f, int p) { return ARM_qvdInsert_16s(s, d, l, f, p); }
IppStatus Insert(const Ipp32f* s, Ipp32f* d, int l, int f, int p) { return ARM_qvdInsert_32f(s, d, l, f, p); }
IppStatus Insert(const Ipp64f* s, Ipp64f* d, int l, int f, int p) { return ARM_qvdInsert_64f(s, d, l, f, p); }
void Down(Ipp16s* d, const Ipp16s* s, int l, int f) { ARM_SampleDown_16s(d, s, l, f); }
void Down(Ipp32f* d, const Ipp32f* s, int l, int f) { ARM_SampleDown_32f(d, s, l, f); }
void Down(Ipp64f* d, const Ipp64f* s, int l, int f) { ARM_SampleDown_64f(d, s, l, f); }

// Compares extract, insert and sample-down with direct indexing for factors 1 to 4 and the phases
// below each factor. The extracted elements become the input of the insert, so the extract has to
// be checked first.
template <typename T>
void ExpectStridedMatchesPlainLoop() {
  // Length 257 at factor 4 and phase 3 reads up to 3 + 256 * 4 = 1027, inside the 1032 elements.
  // Longer entries in testkit::Lengths() may need a larger buffer.
  std::vector<T> full(4 * 257 + 4);
  std::iota(full.begin(), full.end(), T(1));
  for (int factor = 1; factor <= 4; ++factor) {
    for (int phase = 0; phase < factor; ++phase) {
      for (int len : testkit::Lengths()) {
        std::vector<T> out(static_cast<size_t>(len), T(0));
        ASSERT_EQ(Extract(full.data(), out.data(), len, factor, phase), ippStsNoErr);
        for (int n = 0; n < len; ++n) ASSERT_EQ(out[static_cast<size_t>(n)], full[static_cast<size_t>(phase + n * factor)]);

        // -7 does not occur in the source. Comparing whole vectors also catches writes into the
        // gaps between strides and past the last inserted element.
        std::vector<T> dst(full.size(), T(-7)), expected = dst;
        for (int n = 0; n < len; ++n) expected[static_cast<size_t>(phase + n * factor)] = out[static_cast<size_t>(n)];
        ASSERT_EQ(Insert(out.data(), dst.data(), len, factor, phase), ippStsNoErr);
        ASSERT_EQ(dst, expected) << factor << " " << phase << " " << len;

        // Sample-down has no phase argument, so it is compared with phase 0 whatever the loop's
        // phase is.
        std::vector<T> down(static_cast<size_t>(len));
        Down(down.data(), full.data(), len, factor);
        for (int n = 0; n < len; ++n) ASSERT_EQ(down[static_cast<size_t>(n)], full[static_cast<size_t>(n * factor)]);
      }
    }
  }
}

TEST(StridedAccess, ExtractInsertAndSampleDownMatchPlainLoop) {
  ExpectStridedMatchesPlainLoop<Ipp16s>();
  ExpectStridedMatchesPlainLoop<Ipp32f>();
  ExpectStridedMatchesPlainLoop<Ipp64f>();
}

TEST(StridedAccess, DocumentedCasesAndCheckOrder) {
  std::vector<Ipp32f> full(20);
  std::iota(full.begin(), full.end(), 0.0f);
  Ipp32f out[5];
  ASSERT_EQ(ARM_qvdExtract_32f(full.data(), out, 5, 3, 2), ippStsNoErr);
  EXPECT_EQ(std::vector<Ipp32f>(out, out + 5), (std::vector<Ipp32f>{2, 5, 8, 11, 14}));

  // Null pointers, then the length, then the factor, then the phase.
  testkit::Poisoned<Ipp32f> dst(20);
  EXPECT_EQ(ARM_qvdExtract_32f(nullptr, dst.data(), 0, 0, 5), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdExtract_32f(full.data(), nullptr, 5, 3, 2), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdExtract_32f(full.data(), dst.data(), 0, 0, 5), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdExtract_32f(full.data(), dst.data(), 5, 0, 5), ippStsSampleFactorErr);
  // A valid phase lies in 0 to factor - 1, so 3 is just too large for factor 3.
  EXPECT_EQ(ARM_qvdExtract_32f(full.data(), dst.data(), 5, 3, 3), ippStsSamplePhaseErr);
  EXPECT_EQ(ARM_qvdExtract_32f(full.data(), dst.data(), 5, 3, -1), ippStsSamplePhaseErr);
  EXPECT_EQ(ARM_qvdInsert_32f(full.data(), dst.data(), -2, 0, 0), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdInsert_32f(full.data(), dst.data(), 5, -1, 0), ippStsSampleFactorErr);
  EXPECT_EQ(ARM_qvdInsert_32f(full.data(), dst.data(), 5, 2, 2), ippStsSamplePhaseErr);
  EXPECT_TRUE(dst.Untouched());

  std::vector<Ipp16s> v = {1, 2, 3, 4, 5, 6};
  const std::vector<Ipp16s> before = v;
  // Spreading 3 elements over every second slot of their own buffer is refused with ippStsErr and
  // leaves the values alone. With factor 1 the insert maps the buffer onto itself, which is
  // accepted and changes nothing.
  EXPECT_EQ(ARM_qvdInsert_16s(v.data(), v.data(), 3, 2, 0), ippStsErr);
  EXPECT_EQ(ARM_qvdInsert_16s(v.data(), v.data(), 6, 1, 0), ippStsNoErr);
  EXPECT_EQ(ARM_qvdExtract_16s(v.data(), v.data(), 6, 1, 0), ippStsNoErr);
  EXPECT_EQ(v, before);
  EXPECT_EQ(ARM_qvdInsert_16s(v.data(), v.data(), 3, 2, 5), ippStsSamplePhaseErr);  // phase before overlap

  testkit::Poisoned<Ipp16s> down(8);
  // No status comes back, so the untouched poison is the only evidence that lengths of 0 and below
  // store nothing.
  ARM_SampleDown_16s(down.data(), v.data(), 0, 2);
  ARM_SampleDown_16s(down.data(), v.data(), -4, 2);
  EXPECT_TRUE(down.Untouched());
}

// MulCh takes one gain for a whole frame, MulCCh one gain for a channel across the frames. Both
// work in place, so the products are compared with the unmodified values kept in frames.
TEST(ChannelGains, MulChAndMulCChMatchPlainLoopForOneToEightChannels) {
  for (int channels = 1; channels <= 8; ++channels) {
    for (int len : testkit::Lengths()) {
      const size_t total = static_cast<size_t>(channels * len);
      auto frames = testkit::RandomFloats(total, static_cast<uint32_t>(channels * 1000 + len));
      auto perFrame = testkit::RandomFloats(static_cast<size_t>(len), 3, -2.0f, 2.0f);
      auto perChannel = testkit::RandomFloats(static_cast<size_t>(channels), 4, -2.0f, 2.0f);
      std::vector<Ipp32f> a = frames, b = frames;
      ASSERT_EQ(ARM_qvdMulCh_32f_I(perFrame.data(), a.data(), channels, len), ippStsNoErr);
      ASSERT_EQ(ARM_qvdMulCCh_32f_I(perChannel.data(), b.data(), channels, len), ippStsNoErr);
      for (int n = 0; n < len; ++n) {
        for (int c = 0; c < channels; ++c) {
          const size_t i = static_cast<size_t>(n * channels + c);
          ASSERT_TRUE(testkit::SameFloat(a[i], frames[i] * perFrame[static_cast<size_t>(n)])) << channels << " " << len;
          ASSERT_TRUE(testkit::SameFloat(b[i], frames[i] * perChannel[static_cast<size_t>(c)])) << channels << " " << len;
        }
      }
    }
  }
}

TEST(ChannelGains, ChecksAndOneChannelShortcuts) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<Ipp32f> gains(8, 2.0f);
  testkit::Poisoned<Ipp32f> data(16);
  EXPECT_EQ(ARM_qvdMulCh_32f_I(nullptr, data.data(), 2, 8), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdMulCh_32f_I(gains.data(), nullptr, 0, 0), ippStsNullPtrErr);
  // Unlike the layout functions, which accept zero channels as a no-op, the gain functions report
  // a size error for them.
  EXPECT_EQ(ARM_qvdMulCh_32f_I(gains.data(), data.data(), 0, 8), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdMulCh_32f_I(gains.data(), data.data(), 2, 0), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdMulCCh_32f_I(nullptr, data.data(), 2, 8), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdMulCCh_32f_I(gains.data(), nullptr, 0, 0), ippStsNullPtrErr);
  EXPECT_EQ(ARM_qvdMulCCh_32f_I(gains.data(), data.data(), -1, 8), ippStsSizeErr);
  EXPECT_EQ(ARM_qvdMulCCh_32f_I(gains.data(), data.data(), 2, -1), ippStsSizeErr);
  EXPECT_TRUE(data.Untouched());

  const std::vector<Ipp32f> special = {nan, inf, -inf, 1.5f, -0.0f};
  std::vector<Ipp32f> v = special;
  const float one = 1.0f, zero = -0.0f;
  ASSERT_EQ(ARM_qvdMulCCh_32f_I(&one, v.data(), 1, 5), ippStsNoErr);
  for (size_t i = 0; i < v.size(); ++i) EXPECT_TRUE(testkit::SameFloat(v[i], special[i]));
  // With one channel a zero gain, here -0, gives 0 throughout. A real multiplication would turn
  // the NaN and infinite entries into NaN.
  ASSERT_EQ(ARM_qvdMulCCh_32f_I(&zero, v.data(), 1, 5), ippStsNoErr);
  for (float x : v) EXPECT_TRUE(testkit::SameFloat(x, 0.0f));
  // With more channels a zero gain is applied as it is.
  std::vector<Ipp32f> two = {nan, 1.0f, 2.0f, 3.0f};
  const float g[2] = {0.0f, 1.0f};
  // The first channel has gain 0: NaN * 0 stays NaN and 2 * 0 gives 0, so the zero fill of the
  // one-channel case must not happen here.
  ASSERT_EQ(ARM_qvdMulCCh_32f_I(g, two.data(), 2, 2), ippStsNoErr);
  EXPECT_TRUE(std::isnan(two[0]));
  EXPECT_EQ(two[2], 0.0f);
}

}  // namespace
