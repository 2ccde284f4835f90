// A channel set: one zeroed block of channels x length elements and a table of
// channel pointers, channel c starting c x length elements into the block.
// The set owns both; it reads as the table (T**) where the channels are used.
#pragma once
#include <cstddef>

#include "myMalloc.h"

template <typename T>
class ChannelSet {
 public:
  ChannelSet() = default;
  ~ChannelSet() { Free(); }
  ChannelSet(const ChannelSet&) = delete;
  ChannelSet& operator=(const ChannelSet&) = delete;

  // Replaces what the set held; false (and empty) when a count is below 1 or
  // the heap refuses.
  bool Allocate(int channels, int length, ULONG tag) {
    Free();
    if (channels < 1 || length < 1) return false;
    T** t = static_cast<T**>(RTCallocWithTag(static_cast<size_t>(channels), sizeof(T*), NonPagedPool, tag));
    if (t == nullptr) return false;
    T* block = static_cast<T*>(
        iAlignCallocTag(static_cast<size_t>(channels) * static_cast<size_t>(length) * sizeof(T), tag));
    if (block == nullptr) {
      RTFree(t);
      return false;
    }
    for (int c = 0; c < channels; ++c) t[c] = block + static_cast<size_t>(c) * static_cast<size_t>(length);
    table_ = t;
    return true;
  }

  void Free() {
    if (table_ == nullptr) return;
    iAlignFree(table_[0]);  // the block starts at channel 0
    RTFree(table_);
    table_ = nullptr;
  }

  operator T**() const { return table_; }  // NOLINT: the set is used as its table
  T** get() const { return table_; }

 private:
  T** table_ = nullptr;
};
