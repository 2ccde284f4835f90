// SHA-256 as FIPS 180-4 lays it out: big-endian message words and digest,
// 64-bit message length kept as two 32-bit words.
#include "sha256.h"

#include <cstring>

namespace {

// Hashes a byte stream into a 32-byte digest, one 64-byte block at a time. sha256_starts loads the
// initial state, sha256_update counts the bytes and hands each full block to sha256_process, and
// sha256_finish pads through sha256_update before writing the state out. All progress lives in the
// context, so the calls must come in that order on the same one; sha256sum makes them for data
// already in memory.
const uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit value.
// The callers pass constants from 2 to 25.
inline uint32_t Rotr(uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t GetBe32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void PutBe32(uint32_t v, unsigned char* p) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

}  // namespace

extern "C" {

void sha256_starts(sha256_context* ctx) {
  ctx->total[0] = 0;
  ctx->total[1] = 0;
  ctx->state[0] = 0x6a09e667;
  ctx->state[1] = 0xbb67ae85;
  ctx->state[2] = 0x3c6ef372;
  ctx->state[3] = 0xa54ff53a;
  ctx->state[4] = 0x510e527f;
  ctx->state[5] = 0x9b05688c;
  ctx->state[6] = 0x1f83d9ab;
  ctx->state[7] = 0x5be0cd19;
}

void sha256_process(sha256_context* ctx, const unsigned char block[64]) {
  uint32_t w[64];
  for (int t = 0; t < 16; ++t) w[t] = GetBe32(block + 4 * t);
  for (int t = 16; t < 64; ++t) {
    uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
    uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  uint32_t a = ctx->state[0], b = ctx->state[1], c = ctx->state[2], d = ctx->state[3];
  uint32_t e = ctx->state[4], f = ctx->state[5], g = ctx->state[6], h = ctx->state[7];
  for (int t = 0; t < 64; ++t) {
    uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kK[t] + w[t];
    uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  ctx->state[0] += a;
  ctx->state[1] += b;
  ctx->state[2] += c;
  ctx->state[3] += d;
  ctx->state[4] += e;
  ctx->state[5] += f;
  ctx->state[6] += g;
  ctx->state[7] += h;
}

void sha256_update(sha256_context* ctx, const unsigned char* input, unsigned length) {
  if (length == 0) return;
  // Bytes still waiting in the buffer from earlier calls: after 70 bytes in total, 70 & 63 = 6
  // wait and fill is 58.
  unsigned left = ctx->total[0] & 0x3F;
  unsigned fill = 64 - left;
  ctx->total[0] += length;
  // An unsigned sum smaller than what was added has wrapped, so the carry goes to the high word.
  if (ctx->total[0] < length) ctx->total[1]++;
  if (left && length >= fill) {
    std::memcpy(ctx->buffer + left, input, fill);
    sha256_process(ctx, ctx->buffer);
    input += fill;
    length -= fill;
    left = 0;
  }
  while (length >= 64) {
    sha256_process(ctx, input);
    input += 64;
    length -= 64;
  }
  if (length) std::memcpy(ctx->buffer + left, input, length);
}

void sha256_finish(sha256_context* ctx, unsigned char digest[32]) {
  static const unsigned char kPadding[64] = {0x80};
  // Bytes to bits is a shift by 3; the three bits that leave the low word enter the high one.
  uint32_t high = (ctx->total[0] >> 29) | (ctx->total[1] << 3);
  uint32_t low = ctx->total[0] << 3;
  unsigned char msglen[8];
  PutBe32(high, msglen);
  PutBe32(low, msglen + 4);
  unsigned last = ctx->total[0] & 0x3F;
  // Leaves room for the 8 length bytes at a block's end: last = 3 gives 53 (3 + 53 + 8 = 64), last
  // = 60 gives 60 (128, two blocks). padn is 1 to 64, so kPadding suffices.
  unsigned padn = last < 56 ? 56 - last : 120 - last;
  // This call advances total, so the length had to be taken before it.
  sha256_update(ctx, kPadding, padn);
  sha256_update(ctx, msglen, 8);
  for (int i = 0; i < 8; ++i) PutBe32(ctx->state[i], digest + 4 * i);
}

int sha256sum(const unsigned char* input, int length, unsigned char digest[32]) {
  // A null input is accepted only with length 0, which hashes the empty message.
  if (length < 0 || (length > 0 && !input) || !digest) return -1;
  sha256_context ctx;
  std::memset(&ctx, 0, sizeof(ctx));
  sha256_starts(&ctx);
  sha256_update(&ctx, input, static_cast<unsigned>(length));
  sha256_finish(&ctx, digest);
  return 0;
}

}  // extern "C"
