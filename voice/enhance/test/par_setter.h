// Parameter blocks as a preset hands them over: at any byte address.
#pragma once
#include <cstddef>
#include <cstring>
#include <vector>

namespace enhancetest {

// Hands a copy of `p` to `set` at an address `offset` bytes into a byte pool
// (off the block's alignment), then reads back into `p` what the setter left
// there: the setters check the words and write the values they keep.
template <typename Par, typename Set>
void SetAtOffset(Par* p, size_t offset, Set set) {
  std::vector<unsigned char> pool(sizeof(Par) + offset);
  std::memcpy(pool.data() + offset, p, sizeof(Par));
  set(reinterpret_cast<Par*>(pool.data() + offset));
  std::memcpy(p, pool.data() + offset, sizeof(Par));
}

}  // namespace enhancetest
