// One owner per object. The library's modules and blocks are held by these
// owning pointers, so an object's teardown is automatic and a set-up that
// fails part-way gives back everything it took.
#pragma once
#include <memory>

#include "myMalloc.h"

namespace qvd {

// A module made with new (pool, tag[, alignment]): the pool classes'
// operator delete (alignAllocator, or the global pool form) returns the block.
template <class T>
using Owned = std::unique_ptr<T>;

// A block from one of the allocation families, given back by that family's
// release function. Use T[] for a block indexed as an array.
template <void (*Release)(void*)>
struct ReleaseWith {
  void operator()(void* p) const noexcept { Release(p); }
};
template <class T>
using AlignedBlock = std::unique_ptr<T, ReleaseWith<iAlignFree>>;  // iAlignCalloc, iAlignCallocTag
template <class T>
using RTAlignedBlock = std::unique_ptr<T, ReleaseWith<iRTAlignFree>>;  // iRTAlignCalloc
template <class T>
using RTBlock = std::unique_ptr<T, ReleaseWith<RTFree>>;  // RTCalloc, RTCallocWithTag
template <class T>
using HeapBlock = std::unique_ptr<T, ReleaseWith<myFree>>;  // myCalloc, myCallocWithTag

template <class T>
AlignedBlock<T> AllocAligned(size_t count, ULONG tag) {
  return AlignedBlock<T>(static_cast<T*>(iAlignCallocTag(count * sizeof(T), tag)));
}

}  // namespace qvd
