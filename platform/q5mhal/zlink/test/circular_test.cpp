// Ring helpers: the readable range against a plain model of the ring, and
// the bounds of each move.
#include <gtest/gtest.h>

#include <vector>

#include "TestRing.h"
#include "Zlink.h"

namespace {

TEST(Circular, RangeForGetSplitsAtTheEnd) {
  // Each case: put a, take b, put c into a 16-byte ring; the readable range
  // must hold the bytes a plain model says, split where the area ends.
  struct Case {
    int put1, take, put2;
  } cases[] = {{0, 0, 0}, {10, 0, 0}, {16, 0, 0}, {12, 10, 8}, {16, 16, 16}, {16, 15, 15}, {9, 9, 7}};
  for (const Case& c : cases) {
    Ring ring(16);
    std::vector<unsigned char> model;  // bytes held, oldest first
    unsigned char next = 1, scratch[32];
    auto put = [&](int n) {
      std::vector<unsigned char> src(n);
      for (auto& b : src) b = next++;
      EXPECT_EQ(n, circular_buf_puts(ring.ctrl, src.data(), n));
      model.insert(model.end(), src.begin(), src.end());
    };
    put(c.put1);
    EXPECT_EQ(c.take, circular_buf_gets(ring.ctrl, scratch, c.take));
    model.erase(model.begin(), model.begin() + c.take);
    put(c.put2);
    const size_t pos = static_cast<size_t>(c.take) % 16;  // the read counter started at 0
    ZLNK_BUFFER_RANGE r{};
    ASSERT_EQ(0, circular_buf_range_for_get(ring.ctrl, &r));
    const size_t first = std::min<size_t>(model.size(), 16 - pos);
    EXPECT_EQ(ring.block.data() + pos, r.start_1);
    EXPECT_EQ(first, r.size_1);
    EXPECT_EQ(model.size() - first, r.size_2);
    EXPECT_EQ(r.size_2 ? ring.block.data() : nullptr, r.start_2);
    std::vector<unsigned char> seen(r.start_1, r.start_1 + r.size_1);
    if (r.start_2) seen.insert(seen.end(), r.start_2, r.start_2 + r.size_2);
    EXPECT_EQ(model, seen) << c.put1 << "/" << c.take << "/" << c.put2;
    EXPECT_EQ(static_cast<int>(model.size()), circular_buf_size(ring.ctrl));
  }
}

int CountOnly(void*, const void*, int length) { return length; }

TEST(Circular, MovesAtMostWhatFitsOrIsHeld) {
  Ring ring(100);
  unsigned char buf[300] = {};
  EXPECT_EQ(100, circular_buf_capacity(ring.ctrl));
  EXPECT_EQ(100, circular_buf_puts(ring.ctrl, buf, 300));
  EXPECT_EQ(0, circular_buf_puts(ring.ctrl, buf, 1));
  EXPECT_EQ(40, circular_buf_gets(ring.ctrl, buf, 40));
  EXPECT_EQ(60, circular_buf_gets(ring.ctrl, buf, 300));
  EXPECT_EQ(0, circular_buf_gets(ring.ctrl, buf, 1));
  EXPECT_EQ(-1, circular_buf_puts(ring.ctrl, buf, -1));
  EXPECT_EQ(-1, circular_buf_gets(ring.ctrl, buf, -1));
  // A get callback that copies nothing still takes the bytes out.
  circular_rec rec{ring.block.data(), 0, CountOnly, 0};
  ASSERT_EQ(0, circular_getbuf_init(ring.ctrl, &rec));
  EXPECT_EQ(50, circular_buf_puts(ring.ctrl, buf, 50));
  EXPECT_EQ(50, circular_buf_gets(ring.ctrl, buf, 50));
  EXPECT_EQ(0, circular_buf_size(ring.ctrl));
  EXPECT_EQ(-1, circular_init(ring.ctrl, 0));
  EXPECT_EQ(-1, circular_buf_size(nullptr));
}

}  // namespace
