/*
 * Exercises helpers that work on arrays of channel pointers: interleaving and deinterleaving with
 * a sample shift, copying and zeroing a run of channels, and reordering pointers by an index list.
 * Channels owns the samples and supplies the raw pointer array, and its numbering lets a result
 * show which channel and sample it came from. Besides the expected output, the tests look at
 * neighbouring samples and channels that must keep their values. Counts above what a helper can
 * hold are expected to change nothing.
 */
#include <vector>

#include "PtrArrayHelpers.h"
#include "testkit.h"

namespace {

// Channel c holds 100 c + n at sample n.
template <typename T>
struct Channels {
  // The pointers in ptrs refer to the inner vectors of data, so those must not be reallocated
  // afterwards. A copied object would still point at the samples of the source object.
  explicit Channels(int count, int len = 16) : data(count, std::vector<T>(len)) {
    for (int c = 0; c < count; ++c) {
      for (int n = 0; n < len; ++n) data[c][n] = static_cast<T>(100 * c + n);
      ptrs.push_back(data[c].data());
    }
  }
  std::vector<std::vector<T>> data;
  std::vector<T*> ptrs;
};

TEST(PtrArrays, ShiftInterleaveTakesSamplesFromTheShift) {
  Channels<float> ch(2);
  std::vector<float> out(9, -1.0f);
  // Frame n takes sample n + 3 of each channel. Four frames of two channels fill eight values, and
  // the ninth keeps its -1.
  ShiftInterleave_32f(ch.ptrs.data(), 2, 4, out.data(), 3);
  EXPECT_EQ(out, (std::vector<float>{3, 103, 4, 104, 5, 105, 6, 106, -1}));
  Channels<SHORT> sh(4);
  std::vector<SHORT> out16(4 * 5 + 1, -1);
  ShiftInterleave_16s(sh.ptrs.data(), 4, 5, out16.data(), 2);
  for (int n = 0; n < 5; ++n)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out16[n * 4 + c], 100 * c + n + 2);
  EXPECT_EQ(out16[20], -1);
}

TEST(PtrArrays, ShiftDeinterleaveWritesFromTheShift) {
  for (int channels : {1, 2, 3, 6, 8}) {
    SCOPED_TRACE(channels);
    std::vector<float> frames(channels * 5);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<float>(i);
    // Nine samples are the 3 before the shift, the 5 written and one behind them that must
    // survive.
    Channels<float> ch(channels, 9);
    ShiftDeinterleave_32f(frames.data(), channels, 5, ch.ptrs.data(), 3);
    for (int c = 0; c < channels; ++c) {
      for (int n = 0; n < 3; ++n) EXPECT_EQ(ch.data[c][n], 100 * c + n);  // before the shift
      // Each input value is its own index, so with 3 channels, frame 4 of channel 1 must be 4 * 3
      // + 1 = 13.
      for (int n = 0; n < 5; ++n) EXPECT_EQ(ch.data[c][3 + n], n * channels + c);
      EXPECT_EQ(ch.data[c][8], 100 * c + 8);
    }
    std::vector<SHORT> f16(channels * 5);
    for (size_t i = 0; i < f16.size(); ++i) f16[i] = static_cast<SHORT>(i);
    Channels<SHORT> sh(channels, 9);
    ShiftDeinterleave_16s(f16.data(), channels, 5, sh.ptrs.data(), 1);
    for (int c = 0; c < channels; ++c) EXPECT_EQ(sh.data[c][1 + 4], 4 * channels + c);
  }
}

TEST(PtrArrays, ThreeChannelsAreServedLikeTheInterleavingPrimitive) {
  Channels<float> ch(3);
  std::vector<float> out(6);
  ShiftInterleave_32f(ch.ptrs.data(), 3, 2, out.data(), 1);
  EXPECT_EQ(out, (std::vector<float>{1, 101, 201, 2, 102, 202}));
}

TEST(PtrArrays, ShiftHelpersRefuseCountsBeyondTheirPointerArray) {
  // Nine real channels are supplied, so a refusal comes from the count and not from bad pointers.
  Channels<float> ch(9);
  Channels<SHORT> sh(9);
  testkit::Poisoned<float> out(9 * 4);
  testkit::Poisoned<SHORT> out16(9 * 4);
  ShiftInterleave_32f(ch.ptrs.data(), 9, 4, out.data(), 0);
  ShiftInterleave_16s(sh.ptrs.data(), 9, 4, out16.data(), 0);
  ShiftInterleave_32f(ch.ptrs.data(), 0, 4, out.data(), 0);
  ShiftInterleave_32f(ch.ptrs.data(), -3, 4, out.data(), 0);
  EXPECT_TRUE(out.Untouched());
  EXPECT_TRUE(out16.Untouched());
  std::vector<float> frames(9 * 4, 7.0f);
  std::vector<SHORT> f16(9 * 4, 7);
  ShiftDeinterleave_32f(frames.data(), 9, 4, ch.ptrs.data(), 0);
  ShiftDeinterleave_16s(f16.data(), 9, 4, sh.ptrs.data(), 0);
  for (int c = 0; c < 9; ++c) {
    // A write from the input would have put 7 in sample 0 of each channel.
    EXPECT_EQ(ch.data[c][0], 100 * c);
    EXPECT_EQ(sh.data[c][0], 100 * c);
  }
  // Eight channels, the most the helpers hold, still work.
  std::vector<float> out8(8 * 2);
  ShiftInterleave_32f(ch.ptrs.data(), 8, 2, out8.data(), 0);
  // Index 15 is frame 1, channel 7: 100 * 7 + 1 = 701.
  EXPECT_EQ(out8[15], 701.0f);
}

TEST(PtrArrays, CopyAndZeroTouchOnlyTheirChannelRun) {
  Channels<float> src(5), dst(5);
  // Assigning the same number of elements reuses the storage, so dst.ptrs stays valid.
  for (auto& d : dst.data) d.assign(16, -1.0f);
  // The arguments after the pointers are channel count, sample count and first channel, so this
  // writes channels 2 and 3.
  CopyArrays_32f(src.ptrs.data(), dst.ptrs.data(), 2, 16, 2);
  for (int c = 0; c < 5; ++c)
    for (int n = 0; n < 16; ++n) EXPECT_EQ(dst.data[c][n], (c == 2 || c == 3) ? 100 * c + n : -1.0f);
  Channels<SHORT> s16(4), d16(4);
  for (auto& d : d16.data) d.assign(16, -1);
  CopyArrays_16s(s16.ptrs.data(), d16.ptrs.data(), 3, 5, 1);
  EXPECT_EQ(d16.data[0][0], -1);
  EXPECT_EQ(d16.data[3][4], 304);
  EXPECT_EQ(d16.data[3][5], -1);
  // Two channels from channel 1 lose samples 0 to 9; sample 10 of channel 2 keeps 210.
  ZeroArrays_32f(src.ptrs.data(), 2, 10, 1);
  EXPECT_EQ(src.data[0][1], 1.0f);
  EXPECT_EQ(src.data[1][9], 0.0f);
  EXPECT_EQ(src.data[2][9], 0.0f);
  EXPECT_EQ(src.data[2][10], 210.0f);
  EXPECT_EQ(src.data[3][0], 300.0f);
  ZeroArrays_16s(s16.ptrs.data(), 1, 16, 3);
  EXPECT_EQ(s16.data[3][15], 0);
  EXPECT_EQ(s16.data[2][15], 215);
  ZeroArrays_16s(s16.ptrs.data(), 0, 16, 0);
  CopyArrays_16s(s16.ptrs.data(), d16.ptrs.data(), -1, 16, 0);
  EXPECT_EQ(s16.data[0][1], 1);
}

// Slot i receives the pointer at order[i], so {2, 0, 3, 1} gives C, A, D, B. Writing in place
// while still reading would put C in slot 0 and then copy that C to slot 1, where A belongs. An
// index may repeat, as in {0, 0, 0, 0}.
TEST(PtrArrays, ReArrangeGathersBeforeItWrites) {
  int a, b, c, d;
  void* A = &a; void* B = &b; void* C = &c; void* D = &d;
  struct Case {
    std::vector<INT> order;
    std::vector<void*> expected;
  };
  const Case cases[] = {{{2, 0, 3, 1}, {C, A, D, B}}, {{0, 0, 0, 0}, {A, A, A, A}}, {{3, 2, 1, 0}, {D, C, B, A}}};
  for (const Case& k : cases) {
    std::vector<void*> ptrs = {A, B, C, D}, dst(4, nullptr);
    std::vector<INT> order = k.order;
    ReArrange(ptrs.data(), 4, order.data());
    EXPECT_EQ(ptrs, k.expected);
    std::vector<void*> src = {A, B, C, D};
    ReArrange(src.data(), dst.data(), 4, order.data());
    EXPECT_EQ(dst, k.expected);
  }
}

TEST(PtrArrays, ReArrangeInPlaceRefusesMoreThanItHolds) {
  int x[9];
  std::vector<void*> ptrs, orig;
  std::vector<INT> order;
  for (int i = 0; i < 9; ++i) {
    ptrs.push_back(&x[i]);
    // The reversed order moves every pointer but the middle one, so even a partly done reordering
    // would show.
    order.push_back(8 - i);
  }
  orig = ptrs;
  ReArrange(ptrs.data(), 9, order.data());
  EXPECT_EQ(ptrs, orig);
  ReArrange(ptrs.data(), 0, order.data());
  EXPECT_EQ(ptrs, orig);
  // The two-array form holds nothing of its own and serves any count.
  std::vector<void*> dst(9, nullptr);
  ReArrange(ptrs.data(), dst.data(), 9, order.data());
  EXPECT_EQ(dst[0], &x[8]);
  EXPECT_EQ(dst[8], &x[0]);
  std::vector<void*> untouched(2, nullptr);
  ReArrange(ptrs.data(), untouched.data(), 0, order.data());
  EXPECT_EQ(untouched[0], nullptr);
}

}  // namespace
