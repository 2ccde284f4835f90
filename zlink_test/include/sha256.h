// SHA-256 (FIPS 180-4) under plain C names, exported by zlink_host_test for
// other programs and compiled unchanged into halprobe.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct sha256_context {
  uint32_t total[2];   // bytes absorbed, low word first (64 bits with carry)
  uint32_t state[8];   // working hash
  uint8_t buffer[64];  // pending partial block
};

void sha256_starts(sha256_context* ctx);
void sha256_update(sha256_context* ctx, const unsigned char* input, unsigned length);
void sha256_process(sha256_context* ctx, const unsigned char block[64]);
void sha256_finish(sha256_context* ctx, unsigned char digest[32]);
// Digest of the whole input; 0, or -1 (nothing read) for a negative length or
// a null input with a positive one.
int sha256sum(const unsigned char* input, int length, unsigned char digest[32]);

}  // extern "C"

static_assert(sizeof(sha256_context) == 104, "context size");
static_assert(offsetof(sha256_context, state) == 8 && offsetof(sha256_context, buffer) == 40, "context layout");
