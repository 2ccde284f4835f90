/*
 * Checks block-wise delays against one model, the whole stream shifted right behind zeros. The
 * DelayFunc tests cut a stream into blocks and pass the same state array to successive calls, so
 * the history has to survive from block to block. The manager tests use a caller-owned float line
 * with a read and a write cursor: after setDelay, a block goes through prepareDelayLine, a copy in
 * at getDelayIn, a copy out at getDelayOut and updateDelayCursor. Other cases cover size limits,
 * growth of the delay and failed allocation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "DelayFunc.h"
#include "DelayLineManagerAPI.h"
#include "qvd_heap.h"
#include "testkit.h"

namespace {

// The plain stream model: the whole stream preceded by `delay` zeros.
template <typename T>
std::vector<T> Delayed(const std::vector<T>& in, int delay) {
  std::vector<T> out(static_cast<size_t>(delay), T{});
  out.insert(out.end(), in.begin(), in.end());
  // Cuts the tail that the zeros pushed past the end, so the result is as long as the input: {1,
  // 2, 3} with delay 1 gives {0, 1, 2}.
  out.resize(in.size());
  return out;
}

constexpr int kLen = 16;
// Nine blocks of 16 give 144 samples, three times the longest delay of 48, so delayed input and
// not just leading zeros reaches the output in every case.
constexpr int kBlocks = 9;

class DelayFuncTest : public ::testing::TestWithParam<int> {};

TEST_P(DelayFuncTest, FloatStreamMatchesModel) {
  const int delay = GetParam();
  std::vector<float> in = testkit::RandomFloats(kLen * kBlocks, 11);
  std::vector<float> ref = Delayed(in, delay);
  std::vector<float> state(static_cast<size_t>(delay) + 1, 0.0f), out(in.size());
  state[static_cast<size_t>(delay)] = 99.0f;  // guard: nothing beyond DelayNum is touched
  for (int b = 0; b < kBlocks; ++b) DelayFunc(&in[b * kLen], state.data(), &out[b * kLen], delay, kLen);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], ref[i]) << "delay " << delay << " at " << i;
  EXPECT_EQ(state[static_cast<size_t>(delay)], 99.0f);
  // The state holds the last `delay` inputs, oldest first.
  for (int i = 0; i < delay; ++i) EXPECT_EQ(state[static_cast<size_t>(i)], in[in.size() - delay + i]);
}

TEST_P(DelayFuncTest, SixteenBitAndComplexElementsMatchModel) {
  const int delay = GetParam();
  std::vector<int16_t> in16(kLen * kBlocks);
  std::vector<uint64_t> in64(kLen * kBlocks);
  for (size_t i = 0; i < in16.size(); ++i) {
    // The products wrap modulo 2^16, yet 977 is odd, so the 144 values differ and a sample in the
    // wrong place shows up.
    in16[i] = static_cast<int16_t>(i * 977 + 3);
    in64[i] = 0x0123456789abcdefull * (i + 1);
  }
  std::vector<int16_t> st16(static_cast<size_t>(delay)), out16(in16.size());
  std::vector<uint64_t> st64(static_cast<size_t>(delay)), out64(in64.size());
  for (int b = 0; b < kBlocks; ++b) {
    DelayFuncWithSize(&in16[b * kLen], st16.data(), &out16[b * kLen], delay, kLen, 2);
    DelayFuncWithSize(&in64[b * kLen], st64.data(), &out64[b * kLen], delay, kLen, 8);
  }
  EXPECT_EQ(out16, Delayed(in16, delay));
  EXPECT_EQ(out64, Delayed(in64, delay));
}

// 0, below, equal to, just above and three times the block length.
INSTANTIATE_TEST_SUITE_P(Delays, DelayFuncTest, ::testing::Values(0, 5, kLen - 1, kLen, kLen + 1, 3 * kLen));

TEST(DelayFunc, ZeroDelayLeavesStateAlone) {
  std::vector<float> in = testkit::RandomFloats(kLen, 3), out(kLen);
  float state = 7.0f;
  DelayFunc(in.data(), &state, out.data(), 0, kLen);
  EXPECT_EQ(out, in);
  EXPECT_EQ(state, 7.0f);
}

TEST(DelayFunc, ChannelsDelayIndependently) {
  constexpr int kCh = 3, kDelay = 20;
  std::vector<std::vector<float>> in, state, out;
  for (int c = 0; c < kCh; ++c) {
    in.push_back(testkit::RandomFloats(kLen * kBlocks, 100 + c));
    state.emplace_back(kDelay, 0.0f);
    out.emplace_back(kLen * kBlocks, 0.0f);
  }
  for (int b = 0; b < kBlocks; ++b) {
    PFLOAT pi[kCh], ps[kCh], po[kCh];
    for (int c = 0; c < kCh; ++c) {
      pi[c] = &in[c][b * kLen];
      ps[c] = state[c].data();
      po[c] = &out[c][b * kLen];
    }
    DelayFunc(pi, ps, po, kDelay, kLen, kCh);
    // Repeating the block with real channels would shift its input into the histories twice and
    // spoil the final comparison.
    DelayFunc(pi, ps, po, kDelay, kLen, 0);  // no channel: nothing happens
  }
  for (int c = 0; c < kCh; ++c) EXPECT_EQ(out[c], Delayed(in[c], kDelay)) << c;
}

// ---- delay-line manager ----

struct Line {
  explicit Line(UINT size, float fill = 0.0f) : data(size, fill) {}
  float* begin() { return data.data(); }
  std::vector<float> data;
};

TEST(DelayLineManager, LineSizeRule) {
  // The line must hold one block plus twice the maximum delay: 10 + 2 * 20 = 50 is accepted and 49
  // refused.
  Line line(10 + 2 * 20);
  DelayLineManagerAPI* p = CreateDelayLineManager(line.begin(), 50, 20, 10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->getDelay(), 0u);
  EXPECT_EQ(p->getDelayIn(), line.begin());
  EXPECT_EQ(p->getDelayOut(), line.begin());
  EXPECT_EQ(CreateDelayLineManager(line.begin(), 49, 20, 10), nullptr);

  // Init on a live object: a small line fails and changes nothing.
  p->setDelay(7);
  p->prepareDelayLine(10);
  // With delay 7 the write cursor is no longer at the line start, so a failed Init that reset the
  // cursors would be noticed.
  PFLOAT in = p->getDelayIn(), out = p->getDelayOut();
  EXPECT_EQ(p->Init(line.begin(), 49, 20, 10), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(p->getDelay(), 7u);
  EXPECT_EQ(p->getDelayIn(), in);
  EXPECT_EQ(p->getDelayOut(), out);
  EXPECT_EQ(p->Init(line.begin(), 50, 20, 10), STATUS_SUCCESS);
  EXPECT_EQ(p->getDelay(), 0u);
  EXPECT_EQ(p->getDelayIn(), line.begin());
  delete p;
}

TEST(DelayLineManager, SizeSumDoesNotWrap) {
  // 16 + 2 * 2^31 wraps to 16 in 32 bits; such a line is far too small.
  Line line(64);
  EXPECT_EQ(CreateDelayLineManager(line.begin(), 64, 0x80000000u, 16), nullptr);
  // Here 80 + 2 * 0xFFFFFFF8 wraps to exactly 64, the size on offer, so a 32-bit sum would accept
  // it.
  EXPECT_EQ(CreateDelayLineManager(line.begin(), 64, 0xFFFFFFF8u, 80), nullptr);
}

TEST(DelayLineManager, SetDelayClampsToMaximum) {
  Line line(100);
  DelayLineManagerAPI* p = CreateDelayLineManager(line.begin(), 100, 30, 40);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->setDelay(12), 12u);
  EXPECT_EQ(p->setDelay(31), 30u);
  EXPECT_EQ(p->getDelay(), 30u);
  EXPECT_EQ(p->setDelay(0xFFFFFFFFu), 30u);
  delete p;
}

TEST(DelayLineManager, GrowthFillsTheGapFromTheLineEnd) {
  constexpr UINT kSize = 64;
  Line line(kSize);
  DelayLineManagerAPI* p = CreateDelayLineManager(line.begin(), kSize, 20, 10);
  ASSERT_NE(p, nullptr);
  p->setDelay(5);
  EXPECT_EQ(p->prepareDelayLine(10), 1);
  p->updateDelayCursor(10);
  ASSERT_EQ(p->getDelayOut(), line.begin() + 10);
  ASSERT_EQ(p->getDelayIn(), line.begin() + 15);

  for (UINT i = 0; i < kSize; ++i) line.data[i] = 1000.0f + static_cast<float>(i);
  EXPECT_EQ(p->setDelay(20), 20u);
  EXPECT_EQ(p->prepareDelayLine(10), 1);
  EXPECT_EQ(p->getDelayOut(), line.begin());
  EXPECT_EQ(p->getDelayIn(), line.begin() + 20);
  // The delay grows from 5 to 20. The five held samples at 10..14 end up at 15..19, just before
  // the write cursor. The older ones come from 0..9 and, cyclically, from 59..63 at the line end;
  // they land at 5..14 and 0..4.
  for (UINT i = 0; i < 5; ++i) EXPECT_EQ(line.data[i], 1000.0f + static_cast<float>(kSize - 5 + i)) << i;
  for (UINT i = 5; i < 20; ++i) EXPECT_EQ(line.data[i], 1000.0f + static_cast<float>(i - 5)) << i;
  for (UINT i = 20; i < kSize; ++i) EXPECT_EQ(line.data[i], 1000.0f + static_cast<float>(i)) << i;
  delete p;
}

// Runs a constant delay over a cleared line and compares with the model.
void RunConstantDelay(UINT len, UINT maxDelay, UINT delay, int blocks, bool expectCompaction) {
  const UINT size = len + 2 * maxDelay;
  Line line(size);
  DelayLineManagerAPI* p = CreateDelayLineManager(line.begin(), size, maxDelay, len);
  ASSERT_NE(p, nullptr);
  std::vector<float> in = testkit::RandomFloats(len * static_cast<size_t>(blocks), 21 + delay);
  std::vector<float> ref = Delayed(in, static_cast<int>(delay)), out(in.size());
  p->setDelay(delay);
  for (int b = 0; b < blocks; ++b) {
    // Has to come first: it may move both cursors, so pointers fetched earlier could be stale.
    p->prepareDelayLine(len);
    ASSERT_EQ(p->getDelayIn() - p->getDelayOut(), static_cast<ptrdiff_t>(delay));
    ASSERT_LE(p->getDelayIn() + len, line.begin() + size);
    if (expectCompaction) {
      // The first block fills the gap, every later one moves the held samples
      // to the line start: both leave the output cursor there.
      EXPECT_EQ(p->getDelayOut(), line.begin()) << "block " << b;
    }
    std::copy(&in[b * len], &in[b * len] + len, p->getDelayIn());
    // Reading after writing matters when the delay is shorter than the block: with delay 5 and
    // length 16, output samples 5..15 are input written just above.
    std::copy(p->getDelayOut(), p->getDelayOut() + len, &out[b * len]);
    p->updateDelayCursor(len);
  }
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], ref[i]) << "delay " << delay << " at " << i;
  delete p;
}

TEST(DelayLineManager, ConstantDelaysMatchModel) {
  for (UINT delay : {0u, 5u, 15u, 16u, 17u, 32u}) RunConstantDelay(16, 32, delay, 40, false);
}

// The line holds 160 + 2 * 32 = 224 floats. After a block the write cursor stands at 192, and 192
// + 160 passes the end, so the 32 held samples have to move to the start each time.
TEST(DelayLineManager, LookAheadCaseCompactsEveryBlock) { RunConstantDelay(160, 32, 32, 8, true); }

TEST(DelayLineManager, FailedAllocationGivesNull) {
  Line line(64);
  const int64_t live = qvd::GetHeapStats().live;
  {
    testkit::HeapFailure fail(1);
    EXPECT_EQ(CreateDelayLineManager(line.begin(), 64, 8, 16), nullptr);
  }
  EXPECT_EQ(qvd::GetHeapStats().live, live);
  // The same arguments now succeed, so the null above came from the forced failure and not from
  // the size: 16 + 2 * 8 = 32 fits in 64.
  DelayLineManagerAPI* p = CreateDelayLineManager(line.begin(), 64, 8, 16);
  EXPECT_NE(p, nullptr);
  delete p;
  EXPECT_EQ(qvd::GetHeapStats().live, live);
}

}  // namespace
