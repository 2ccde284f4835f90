// A channel set: one zeroed block of channels x length elements and a table of
// channel pointers, channel c starting c x length elements into the block.
#pragma once
#include <cstddef>

#include "myMalloc.h"

template <typename T>
bool AllocChannelSet(T*** table, int channels, int length, ULONG tag) {
  *table = nullptr;
  if (channels < 1 || length < 1) return false;
  T** t = static_cast<T**>(RTCallocWithTag(static_cast<size_t>(channels), sizeof(T*), NonPagedPool, tag));
  if (t == nullptr) return false;
  T* block =
      static_cast<T*>(iAlignCallocTag(static_cast<size_t>(channels) * static_cast<size_t>(length) * sizeof(T), tag));
  if (block == nullptr) {
    RTFree(t);
    return false;
  }
  for (int c = 0; c < channels; ++c) t[c] = block + static_cast<size_t>(c) * static_cast<size_t>(length);
  *table = t;
  return true;
}

template <typename T>
void FreeChannelSet(T*** table) {
  if (*table == nullptr) return;
  iAlignFree((*table)[0]);  // the block starts at channel 0
  RTFree(*table);
  *table = nullptr;
}
