// Ring helpers: a writer and a reader thread move a long stream through one
// ring; both ends hash what they saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "TestRing.h"
#include "Zlink.h"
#include "sha256.h"

namespace {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__) || defined(__arm__)
constexpr uint64_t kStreamBytes = 64ull << 20;  // instrumented or emulated: same paths, less volume
#else
constexpr uint64_t kStreamBytes = 1ull << 30;
#endif

// Linear congruential step modulo 2^32. Its low bits repeat with short periods, so the data bytes
// are taken from the top eight.
uint32_t Next(uint32_t* s) {
  *s = *s * 1664525u + 1013904223u;
  return *s;
}

TEST(Circular, TwoThreadsMoveAStreamIntact) {
  // The ring is far smaller than the stream: 64 MiB goes round it 64 times and 1 GiB 1024 times.
  Ring ring(1u << 20);
  unsigned char put_digest[32], get_digest[32];
  uint64_t got_bytes = 0;
  std::thread writer([&] {
    sha256_context ctx;
    sha256_starts(&ctx);
    std::vector<unsigned char> chunk(70000);
    uint32_t rng = 1, sizes = 7;
    for (uint64_t sent = 0; sent < kStreamBytes;) {
      int n = static_cast<int>(std::min<uint64_t>(1 + Next(&sizes) % chunk.size(), kStreamBytes - sent));
      for (int i = 0; i < n; ++i) chunk[i] = static_cast<unsigned char>(Next(&rng) >> 24);
      sha256_update(&ctx, chunk.data(), n);
      // A put may take only part of the chunk when the ring is nearly full, so the rest is offered
      // again from at; the hash already covers the whole chunk.
      for (int at = 0; at < n;) {
        int m = circular_buf_puts(ring.ctrl, chunk.data() + at, n - at);
        ASSERT_GE(m, 0);
        at += m;
        if (m == 0) std::this_thread::yield();
      }
      sent += n;
    }
    sha256_finish(&ctx, put_digest);
  });
  std::thread reader([&] {
    sha256_context ctx;
    sha256_starts(&ctx);
    // A smaller chunk and a different size seed than the writer's, so the borders of gets do not
    // simply follow those of puts.
    std::vector<unsigned char> chunk(50000);
    uint32_t sizes = 3;
    while (got_bytes < kStreamBytes) {
      int m = circular_buf_gets(ring.ctrl, chunk.data(), static_cast<int>(1 + Next(&sizes) % chunk.size()));
      ASSERT_GE(m, 0);
      if (m == 0) std::this_thread::yield();
      sha256_update(&ctx, chunk.data(), m);
      got_bytes += m;
    }
    sha256_finish(&ctx, get_digest);
  });
  writer.join();
  reader.join();
  EXPECT_EQ(kStreamBytes, got_bytes);
  EXPECT_EQ(0, std::memcmp(put_digest, get_digest, 32));
  EXPECT_EQ(0, circular_buf_size(ring.ctrl));
}

}  // namespace
