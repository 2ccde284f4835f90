// The ring class against a plain byte-array model of the ring: modular
// pointer arithmetic over a copy of the data area, independent of the class's
// split-copy and wrap code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "service_test_kit.h"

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
  const uint32_t sizes[] = {3072 * 3 + 7, 4096, 3079};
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
        // An advance past the other side's pointer is not made.
        const uint32_t rd_before = h->fw.PeekRing(SimRingId::kUp, kRd);
        ring.AddRingReadBytes(static_cast<int>(n));
        if (n <= m.Valid()) {
          m.r = (m.r + n) % size;
          EXPECT_EQ(h->fw.PeekRing(SimRingId::kUp, kRd), (base + m.r) | 0xA0000000u);
        } else {
          EXPECT_EQ(h->fw.PeekRing(SimRingId::kUp, kRd), rd_before);
        }
      } else if (op == 5) {
        const uint32_t wr_before = h->fw.PeekRing(SimRingId::kUp, kWr);
        ring.AddRingWriteBytes(static_cast<int>(n));
        if (n <= m.Free()) {
          m.w = (m.w + n) % size;
          EXPECT_EQ(h->fw.PeekRing(SimRingId::kUp, kWr), (base + m.w) | 0xA0000000u);
        } else {
          EXPECT_EQ(h->fw.PeekRing(SimRingId::kUp, kWr), wr_before);
        }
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
    ring.RefreshReadWritePtr();
    ring.AddRingReadBytes(100);
    EXPECT_EQ(h->fw.PeekRing(SimRingId::kUp, kRd), base | 0xA0000000u);
    EXPECT_EQ(ring.ring_phy.rp, base);
    SetPtr(*h, kRd, base + 100, top != 0);
    SetPtr(*h, kWr, base + size - 1, top != 0);
    ring.RefreshReadWritePtr();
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
  EXPECT_EQ(ring_to_buf(back, ring, ring + 10, ring + 4, 6), ring);  // ends exactly on the limit
  EXPECT_EQ(0, std::memcmp(back, ring + 4, 6));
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

namespace {
std::string Fmt(const char* f, unsigned a, unsigned b = 0, unsigned c = 0) {
  char s[160];
  std::snprintf(s, sizeof s, f, a, b, c);
  return s;
}
unsigned Lo(uintptr_t v) { return static_cast<unsigned>(v); }
}  // namespace

// Every message of the link, byte for byte, from queue set-up to a ring's
// release; mapping lengths follow the offset-plus-size rule, at least a page.
TEST(ServiceLinkLog, MessagesAndThePacketArrayWord) {
  Harness h;
  ASSERT_TRUE(h.fw.Start());
  const uint32_t q = h.fw.layout().queue;  // 0x100F40: offset 0xF40 in its page
  // A command waits already: the indices differ when the queue is mapped.
  ASSERT_TRUE(h.fw.IssueInitUp());
  const unsigned user0 = h.fw.mem().Read32(q + 20), kernel0 = h.fw.mem().Read32(q + 16);
  const unsigned r0 = h.fw.mem().Read32(q), w0 = h.fw.mem().Read32(q + 4);
  ASSERT_EQ(w0, (r0 + 1) % 16);
  ASSERT_EQ(h.link->cmd_queue_init(q), 0);
  const uintptr_t cq1 = reinterpret_cast<uintptr_t>(h.link->cq);
  EXPECT_EQ(h.fw.mem().Read32(q + 20), Lo(cq1 + 768));
  const SimRing up = h.fw.layout().up;  // header 0x200A04, data 0x300123, 62440 bytes
  // Pointers off the ring start: the base is what is logged.
  SetPtr(h, kWr, up.base + 100, true);
  SetPtr(h, kRd, up.base + 40, true);
  // The first packet taken needs the 16 packets mapped: 768 + 512 bytes from
  // the queue start, past the first mapping of 344 + 0xF40 bytes.
  TakeCommand(h.link.get(), &h.up, &h.down);
  ASSERT_TRUE(h.up);
  const uintptr_t cq2 = reinterpret_cast<uintptr_t>(h.link->cq);
  EXPECT_EQ(h.fw.mem().Read32(q + 20), Lo(cq2 + 768));
  const uintptr_t hv = h.up->_vir_header_addr, dv = h.up->ring_vir.base;
  h.up.reset();
  const unsigned r1 = (r0 + 1) % 16;
  const std::string want =
      Fmt("mmap() addr =  0x%08x\n", Lo(cq1 - 0xF40)) +
      Fmt("info phy_addr %x, user %x, kernel %x\n", q, user0, kernel0) +
      Fmt("cq header %x, cq pkt %x\n", Lo(cq1), Lo(cq1 + 768)) + Fmt("cq ri %d, wi %d\n", r0, w0) +
      Fmt("mmap() addr =  0x%08x\n", Lo(cq2 - 0xF40)) +
      Fmt("munmap() addr = 0x%08x, size = 0x%08x\n", Lo(cq1 - 0xF40), 344 + 0xF40) + "[cmd_queue_empty] " +
      Fmt("cq ri %d, wi %d\n", r0, w0) + Fmt("queue_read ri %d, wi %d\n", r1, w0) +
      Fmt("[up_ring]ring ptr addr phy %x\n", up.header) + Fmt("mmap() addr =  0x%08x\n", Lo(hv - 0xA04)) +
      Fmt("[up_ring]ring ptr addr vir %x\n", Lo(hv)) + Fmt("ring addr phy in murend:%x\n", up.base) +
      Fmt("mmap() addr =  0x%08x\n", Lo(dv - 0x123)) + Fmt("ring addr vir in murend:%x\n", Lo(dv)) +
      "[up_ring]create class end\n\n" +
      Fmt("munmap() addr = 0x%08x, size = 0x%08x\n", Lo(dv - 0x123), up.size + 0x123) +
      Fmt("munmap() addr = 0x%08x, size = 0x%08x\n", Lo(hv - 0xA04), 4096) + "[up_ring]release class end\n";
  EXPECT_EQ(servicetest::Unstamped(h.Log()), want);
}

// The memory device is opened once, read-write and synchronous: the firmware
// on the other processor sees every word as it is written.
TEST(ServiceLinkLog, MemoryDeviceOpenedReadWriteSynchronous) {
  Harness h;
  ASSERT_TRUE(h.Attach());
  ASSERT_GT(h.link->mem_fd, 0);
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(h.link->mem_fd));
  std::string key;
  unsigned long flags = 0;
  while (info >> key) {
    if (key == "flags:") {
      info >> std::oct >> flags;
      break;
    }
  }
  EXPECT_EQ(flags & O_ACCMODE, static_cast<unsigned long>(O_RDWR));
  EXPECT_EQ(flags & O_SYNC, static_cast<unsigned long>(O_SYNC));
  const int fd = h.link->mem_fd;
  ASSERT_TRUE(h.fw.IssueInitUp());
  TakeCommand(h.link.get(), &h.up, &h.down);
  ASSERT_TRUE(h.up);
  EXPECT_EQ(h.link->mem_fd, fd);
}
