/*
 * Delays blocks of samples by a given number of elements, carrying the tail between calls in a
 * state buffer the caller owns. The typed forms reduce to one byte-wise routine, and the
 * multichannel form runs it per channel with separate states. With a non-zero delay the output
 * must not overlap the input, which is still read after output has been written.
 */
#include "DelayFunc.h"

#include <cstddef>
#include <cstring>

namespace {
// memcpy/memmove of nothing, with a pointer that may be null (an empty state).
void CopyBytes(unsigned char* dst, const unsigned char* src, size_t n) {
  if (n) std::memmove(dst, src, n);
}

// The state holds the delay elements that precede the block, oldest first.
void DelayBytes(const unsigned char* in, unsigned char* del, unsigned char* out, size_t delay, size_t len) {
  if (delay >= len) {
    // With delay 3 and len 2, state a b c and input d e give output a b and state c d e. The
    // output goes first because the next two copies overwrite the state.
    CopyBytes(out, del, len);
    CopyBytes(del, del + len, delay - len);
    CopyBytes(del + (delay - len), in, len);
  } else {
    CopyBytes(out, del, delay);
    CopyBytes(out + delay, in, len - delay);
    CopyBytes(del, in + (len - delay), delay);
  }
}
}  // namespace

void DelayFuncWithSize(void* pInBuf, void* pDelBuf, void* pOutBuf, INT DelayNum, INT Len, INT DataSize) {
  size_t size = static_cast<size_t>(DataSize);
  DelayBytes(static_cast<const unsigned char*>(pInBuf), static_cast<unsigned char*>(pDelBuf),
             static_cast<unsigned char*>(pOutBuf), static_cast<size_t>(DelayNum) * size,
             static_cast<size_t>(Len) * size);
}

void DelayFunc(PFLOAT pInBuf, PFLOAT pDelBuf, PFLOAT pOutBuf, INT DelayNum, INT Len) {
  DelayFuncWithSize(pInBuf, pDelBuf, pOutBuf, DelayNum, Len, static_cast<INT>(sizeof(float)));
}

void DelayFunc(PFLOAT* ppInBuf, PFLOAT* ppDelBuf, PFLOAT* ppOutBuf, INT DelayNum, INT Len, INT ChannelNum) {
  for (INT ch = 0; ch < ChannelNum; ++ch) DelayFunc(ppInBuf[ch], ppDelBuf[ch], ppOutBuf[ch], DelayNum, Len);
}
