// The ring class against a plain byte-array model of the ring: modular
// pointer arithmetic over a copy of the data area, independent of the class's
// split-copy and wrap code.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ServiceTestKit.h"

using servicetest::Harness;

namespace {
constexpr uint32_t kWr = 16, kRd = 32;

struct Model {
  uint32_t base, size;
  std::vector<uint8_t> data;
  uint32_t w = 0, r = 0;  // offsets
  uint32_t Valid() const { return (w + size - r) % size; }
  uint32_t Free() const { return (r + size - w - 1) % size; }
};

// Builds a harness whose up ring is `size` bytes at `base`, created by command.
std::unique_ptr<Harness> RingHarness(uint32_t base, uint32_t size, uint32_t top_bits) {
  SimLayout l;
  l.up = {0x00200A04, base, size};
  l.top_bits = top_bits;
  std::unique_ptr<Harness> h(new Harness(l));
  if (!h->Attach() || !h->fw.IssueInitUp()) return nullptr;
  TakeCommand(h->link.get(), &h->up, &h->down);
  if (!h->up) return nullptr;
  return h;
}

// The firmware side sets a pointer with either top-bit form.
void SetPtr(Harness& h, uint32_t off, uint32_t phys, bool top) {
  h.fw.PokeRing(SimRingId::kUp, off, phys | (top ? 0xA0000000u : 0u));
}
}  // namespace

TEST(ServiceRingBuf, RandomOperationsMatchTheByteArrayModel) {
  const uint32_t sizes[] = {3072 * 3 + 7, 4096, 1031};
  uint32_t seed = 1;
  for (uint32_t size : sizes) {
    const uint32_t base = 0x00300FF1;  // crosses pages, odd address
    auto h = RingHarness(base, size, 0xA0000000u);
    ASSERT_TRUE(h);
    RingBuf& ring = *h->up;
    Model m{base, size, std::vector<uint8_t>(size, 0)};
    std::mt19937 rng(seed++);
    h->fw.mem().Write(base, m.data.data(), size);
    for (int step = 0; step < 3000; ++step) {
      const int op = static_cast<int>(rng() % 6);
      // Lengths that hit the limit exactly, one past it, and random ones.
      uint32_t n;
      switch (rng() % 4) {
        case 0: n = (size - m.w) % size; break;
        case 1: n = (size - m.r) % size + 1; break;
        default: n = rng() % size; break;
      }
      if (op == 0) {  // firmware moves the pointers (any top-bit form)
        m.w = rng() % size;
        m.r = rng() % size;
        SetPtr(*h, kWr, base + m.w, rng() & 1);
        SetPtr(*h, kRd, base + m.r, rng() & 1);
      } else if (op == 1) {  // firmware writes data
        for (uint32_t i = 0; i < size; i += 97) m.data[i] = static_cast<uint8_t>(rng());
        h->fw.mem().Write(base, m.data.data(), size);
      }
      ring.RefreshReadWritePtr();
      ASSERT_EQ(static_cast<uint32_t>(ring.ValidBytesToRead()), m.Valid()) << "step " << step;
      ASSERT_EQ(static_cast<uint32_t>(ring.FreeBytesForWrite()), m.Free()) << "step " << step;
      if (op == 2) {
        std::vector<uint8_t> got(n + 1, 0xEE), want(n + 1, 0xEE);
        for (uint32_t i = 0; i < n; ++i) want[i] = m.data[(m.r + i) % size];
        ASSERT_EQ(ring.ReadToBuffer(got.data(), static_cast<int>(n)), 0);
        ASSERT_EQ(got, want) << "read " << n << " at " << m.r;
      } else if (op == 3) {
        std::vector<uint8_t> src(n);
        for (auto& b : src) b = static_cast<uint8_t>(rng());
        ASSERT_EQ(ring.WriteFromBuffer(src.data(), static_cast<int>(n)), 0);
        for (uint32_t i = 0; i < n; ++i) m.data[(m.w + i) % size] = src[i];
        std::vector<uint8_t> shm(size);
        h->fw.mem().Read(base, shm.data(), size);
        ASSERT_EQ(shm, m.data) << "write " << n << " at " << m.w;
      } else if (op == 4) {
        ring.AddRingReadBytes(static_cast<int>(n));
        m.r = (m.r + n) % size;
        EXPECT_EQ(h->fw.PeekRing(SimRingId::kUp, kRd), (base + m.r) | 0xA0000000u);
      } else if (op == 5) {
        ring.AddRingWriteBytes(static_cast<int>(n));
        m.w = (m.w + n) % size;
        EXPECT_EQ(h->fw.PeekRing(SimRingId::kUp, kWr), (base + m.w) | 0xA0000000u);
      }
    }
  }
}

TEST(ServiceRingBuf, EdgeCases) {
  const uint32_t base = 0x00301000, size = 4000;
  for (uint32_t top : {0u, 0xA0000000u}) {
    auto h = RingHarness(base, size, top);
    ASSERT_TRUE(h);
    RingBuf& ring = *h->up;
    // Equal pointers: nothing to read, size - 1 free.
    ring.RefreshReadWritePtr();
    EXPECT_EQ(ring.ValidBytesToRead(), 0);
    EXPECT_EQ(ring.FreeBytesForWrite(), static_cast<int>(size - 1));
    // An advance that lands exactly on the limit is stored as the base, with
    // 0xA0000000 set whatever form the firmware used.
    SetPtr(*h, kRd, base + size - 100, false);
    ring.AddRingReadBytes(100);
    EXPECT_EQ(h->fw.PeekRing(SimRingId::kUp, kRd), base | 0xA0000000u);
    EXPECT_EQ(ring.ring_phy.rp, base);
    SetPtr(*h, kWr, base + size - 1, top != 0);
    ring.AddRingWriteBytes(1);
    EXPECT_EQ(h->fw.PeekRing(SimRingId::kUp, kWr), base | 0xA0000000u);
    // A read ending exactly on the limit, and one byte past it.
    std::vector<uint8_t> pattern(size);
    for (uint32_t i = 0; i < size; ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 1);
    h->fw.mem().Write(base, pattern.data(), size);
    SetPtr(*h, kRd, base + size - 8, top != 0);
    SetPtr(*h, kWr, base + 10, top != 0);
    ring.RefreshReadWritePtr();
    EXPECT_EQ(ring.ValidBytesToRead(), 18);
    uint8_t out[9];
    ASSERT_EQ(ring.ReadToBuffer(out, 8), 0);
    EXPECT_EQ(0, std::memcmp(out, &pattern[size - 8], 8));
    ASSERT_EQ(ring.ReadToBuffer(out, 9), 0);
    EXPECT_EQ(0, std::memcmp(out, &pattern[size - 8], 8));
    EXPECT_EQ(out[8], pattern[0]);
  }
}

TEST(ServiceRingBuf, StandAloneRingHelpers) {
  char ring[10];
  std::memset(ring, 0, sizeof ring);
  const short src[4] = {0x0102, 0x0304, 0x0506, 0x0708};
  // Reaching the limit exactly returns the base; past it wraps.
  EXPECT_EQ(buf_to_ring(ring, ring + 10, ring + 2, src, 8), ring);
  EXPECT_EQ(buf_to_ring(ring, ring + 10, ring + 6, src, 6), ring + 2);
  short back[3];
  EXPECT_EQ(ring_to_buf(back, ring, ring + 10, ring + 6, 6), ring + 2);
  EXPECT_EQ(0, std::memcmp(back, src, 6));
  // Out-of-ring pointers and oversize copies are refused.
  EXPECT_EQ(buf_to_ring(ring, ring + 10, ring + 10, src, 2), ring + 10);
  EXPECT_EQ(ring_to_buf(back, ring, ring + 10, ring, 11), ring);
  EXPECT_EQ(float2fix(0.5f), 16384);
  EXPECT_EQ(float2fix(-1.0f / 65536.0f), -1);  // floor, not truncation
  EXPECT_EQ(float2fix(2.0f), 32767);
  EXPECT_EQ(float2fix(-2.0f), -32768);
  EXPECT_EQ(fix2float(-32768), -1.0f);
}

TEST(ServiceCommandQueue, IndexWrapsToPacketZero) {
  SimLayout l;
  l.packets = 4;
  Harness h(l);
  ASSERT_TRUE(h.Attach());
  cmd_packet p;
  for (int i = 0; i < 5; ++i) {  // the fifth command lands in packet 1 after wrapping
    ASSERT_TRUE(h.fw.Issue(7 + i, 0x100u + i));
    ASSERT_EQ(h.link->cmd_queue_empty(), 0);
    ASSERT_EQ(h.link->cmd_queue_read(&p), 0);
    EXPECT_EQ(p.cmd_type, 7 + i);
    EXPECT_EQ(p.cmd[0], 0x100 + i);
  }
  EXPECT_EQ(h.link->cmd_queue_empty(), 1);
  EXPECT_NE(h.Log().find("queue_read ri 0, wi 0\n"), std::string::npos);
}
