// Allocation with pool type and tag, in the manner of a kernel pool allocator.
// Pool type and tag carry no behaviour: every family draws from the one heap
// (qvd_heap.h). Blocks from the zeroing and aligned families are zeroed. An
// aligned block keeps the start of its heap block in the pointer-sized word
// just below the address handed out; each family is released by its own
// release function only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "qvd_types.h"

typedef enum _POOL_TYPE {
  NonPagedPool = 0,
  PagedPool = 1,
  NonPagedPoolMustSucceed = 2,
  DontUseThisType = 3,
  NonPagedPoolCacheAligned = 4,
  PagedPoolCacheAligned = 5,
  NonPagedPoolCacheAlignedMustS = 6,
  MaxPoolType = 7
} POOL_TYPE;

void* myCallocWithTag(size_t num, size_t size, POOL_TYPE poolType, ULONG tag);
void* myCalloc(size_t num, size_t size);
void* myCallocTag(size_t num, size_t size, ULONG tag);
void myFree(void* memblock);

void* RTCallocWithTag(size_t num, size_t size, POOL_TYPE poolType, ULONG tag);
void* RTCalloc(size_t num, size_t size);
void RTFree(void* memblock);

void* NonRTCallocWithTag(size_t num, size_t size, POOL_TYPE poolType, ULONG tag);
void* NonRTCalloc(size_t num, size_t size);
void NonRTFree(void* memblock);

// 8-byte aligned, zeroed blocks of len bytes.
void* iAlignCalloc(size_t len);
void* iAlignCallocTag(size_t len, ULONG tag);
void iAlignFree(void* p);
void* iRTAlignCalloc(size_t len, POOL_TYPE poolType, ULONG tag);
void iRTAlignFree(void* p);

namespace qvd {
// The first multiple of alignBytes strictly above ori (alignBytes a power of
// two). Pure, so the placement rule can be checked for any start address.
constexpr uintptr_t AlignStrictlyAbove(uintptr_t ori, uintptr_t alignBytes) {
  return ori + alignBytes - (ori & (alignBytes - 1));
}
// The heap start stored below an aligned block.
void* StoredHeapStart(const void* alignP);
}  // namespace qvd

// Class allocation: aligned, zeroed objects through the real-time functions.
// Classes derive from it and are made with new (NonPagedPool, tag, 8) T(...).
// alignBytes must be a power of two and at least the size of a pointer.
class alignAllocator {
 public:
  static void* operator new(size_t iSize, POOL_TYPE poolType, ULONG tag, int alignBytes) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, POOL_TYPE poolType, ULONG tag, int alignBytes) noexcept;
};

// The same over the non-real-time functions.
class alignAllocator2 {
 public:
  static void* operator new(size_t iSize, POOL_TYPE poolType, ULONG tag, int alignBytes) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, POOL_TYPE poolType, ULONG tag, int alignBytes) noexcept;
};

// Global form with pool type and tag: not cleared; returns null instead of
// throwing, and callers check. Objects made this way go back with plain delete.
void* operator new(size_t iSize, POOL_TYPE poolType, ULONG tag) noexcept;
void operator delete(void* pVoid, POOL_TYPE poolType, ULONG tag) noexcept;

namespace qvd {
// The tail of a factory: p is a freshly made object (null when the heap
// refused it) and setUp(*p) its set-up, true on success. Hands p out only
// when it was made and set up; a failed one is deleted, and its destructor
// gives back whatever the set-up took.
template <class T, class SetUp>
T* KeepIfSetUp(T* p, SetUp&& setUp) {
  if (p == nullptr) return nullptr;
  if (!setUp(*p)) {
    delete p;
    return nullptr;
  }
  return p;
}
}  // namespace qvd
