// SHA-256 against the digests FIPS 180-4 publishes and against coreutils.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sha256.h"

namespace {

// Checks the one-shot sha256sum and the streaming calls against fixed digests, the sha256sum
// command and each other. Digests are compared as hex text so that a mismatch is readable. A
// streaming context goes through sha256_starts, then any number of updates, then sha256_finish,
// which yields 32 bytes. The carry test goes beneath that interface, setting the byte count by
// hand and calling sha256_process directly.
std::string Hex(const unsigned char* d) {
  char s[65];
  for (int i = 0; i < 32; ++i) std::snprintf(s + 2 * i, 3, "%02x", d[i]);
  return s;
}

std::string Sum(const std::string& in) {
  unsigned char d[32];
  // EXPECT, not ASSERT, because ASSERT returns without a value and so cannot be used in a function
  // returning a string.
  EXPECT_EQ(0, sha256sum(reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()), d));
  return Hex(d);
}

// The product alone would repeat every 256 bytes; the shifted index breaks that. For example, i =
// 0 gives 7 while i = 256 gives 7 ^ 32 = 39.
unsigned char PatternByte(size_t i) { return static_cast<unsigned char>((i * 131 + 7) ^ (i >> 3)); }

TEST(Sha256, PublishedDigests) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.digest, Sum(c.input)) << "length " << c.input.size();
}

TEST(Sha256, EveryLengthTo300MatchesCoreutils) {
  char dir[] = "/tmp/sha256_test.XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  std::string names;
  std::vector<unsigned char> data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = PatternByte(i);
  for (int n = 0; n <= 300; ++n) {
    std::ofstream(std::string(dir) + "/" + std::to_string(n), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), n);
    names += " " + std::to_string(n);
  }
  // One run of the reference over all 301 files (names are our own digits).
  std::string cmd = std::string("cd ") + dir + " && sha256sum" + names;
  // The cd keeps the printed names bare, so each fits name[16] and atoi turns it back into the
  // input length.
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(nullptr, p);
  std::map<int, std::string> ref;
  char hex[65], name[16];
  while (std::fscanf(p, "%64s %15s", hex, name) == 2) ref[std::atoi(name)] = hex;
  pclose(p);
  // Catches a failed command or a missing file here, since ref[n] below would silently insert an
  // empty string.
  ASSERT_EQ(301u, ref.size());
  for (int n = 0; n <= 300; ++n) {
    unsigned char d[32];
    ASSERT_EQ(0, sha256sum(data.data(), n, d));
    EXPECT_EQ(ref[n], Hex(d)) << "length " << n;
    unlink((std::string(dir) + "/" + std::to_string(n)).c_str());
  }
  rmdir(dir);
}

TEST(Sha256, PiecewiseUpdatesGiveTheWholeDigest) {
  // Lengths around the padding edges (55/56 in one or two blocks, 64, 120),
  // fed in pieces that straddle the block boundary in every way.
  const int lengths[] = {55, 56, 63, 64, 65, 119, 120, 128, 200};
  const unsigned pieces[] = {1, 7, 55, 56, 63, 64, 65};
  for (int len : lengths) {
    std::vector<unsigned char> in(len);
    for (int i = 0; i < len; ++i) in[i] = PatternByte(i);
    unsigned char whole[32];
    sha256sum(in.data(), len, whole);
    for (unsigned piece : pieces) {
      sha256_context ctx;
      std::memset(&ctx, 0, sizeof(ctx));
      sha256_starts(&ctx);
      for (int at = 0; at < len; at += piece) {
        // The last piece may be shorter: 200 bytes in pieces of 63 arrive as 63, 63, 63 and 11.
        unsigned n = std::min<unsigned>(piece, len - at);
        sha256_update(&ctx, in.data() + at, n);
      }
      // An empty update after the data must leave the digest unchanged.
      sha256_update(&ctx, in.data(), 0);
      unsigned char d[32];
      sha256_finish(&ctx, d);
      EXPECT_EQ(Hex(whole), Hex(d)) << "length " << len << " in pieces of " << piece;
    }
  }
}

TEST(Sha256, ByteCountCarriesIntoTheHighWord) {
  // As if 2^32 - 64 bytes had gone before: one more block carries the count
  // to 2^32, and the closing block must encode 2^35 bits.
  const unsigned char block[64] = {'x'};
  sha256_context ctx;
  std::memset(&ctx, 0, sizeof(ctx));
  sha256_starts(&ctx);
  // total[0] is the low word of the byte count. The preset is a multiple of 64, so it implies no
  // partly filled block; adding 64 wraps it to 0 and carries 1 into total[1].
  ctx.total[0] = 0xFFFFFFC0u;
  sha256_update(&ctx, block, 64);
  EXPECT_EQ(0u, ctx.total[0]);
  EXPECT_EQ(1u, ctx.total[1]);
  unsigned char d[32];
  sha256_finish(&ctx, d);

  sha256_context ref;
  // The expected state is built by hand from the same starting state: the data block, then one
  // padding block.
  sha256_starts(&ref);
  sha256_process(&ref, block);
  unsigned char pad[64] = {0x80};
  // 2^32 bytes are 2^35 bits, or 0x0000000800000000, whose fourth byte is the 08; counted from
  // byte 56 that is index 59. The 0x80 at the front is the end marker that follows the message.
  pad[59] = 0x08;  // 2^35 big-endian in bytes 56..63
  sha256_process(&ref, pad);
  for (int i = 0; i < 8; ++i) {
    // The digest holds each state word with its high byte first, so the bytes are joined back into
    // integers before comparing.
    uint32_t w = (uint32_t(d[4 * i]) << 24) | (uint32_t(d[4 * i + 1]) << 16) | (uint32_t(d[4 * i + 2]) << 8) | d[4 * i + 3];
    EXPECT_EQ(ref.state[i], w) << "word " << i;
  }
}

TEST(Sha256, NegativeLengthIsRefused) {
  unsigned char d[32], before[32];
  // The known fill shows that a refused call leaves the output buffer untouched. A null input with
  // a positive length is refused as well.
  std::memset(d, 0xA5, sizeof(d));
  std::memcpy(before, d, sizeof(d));
  EXPECT_EQ(-1, sha256sum(nullptr, -1, d));
  EXPECT_EQ(-1, sha256sum(reinterpret_cast<const unsigned char*>("abc"), -3, d));
  EXPECT_EQ(-1, sha256sum(nullptr, 5, d));
  EXPECT_EQ(0, std::memcmp(before, d, sizeof(d)));
}

}  // namespace
