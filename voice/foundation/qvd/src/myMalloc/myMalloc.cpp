/*
 * Supplies the allocation calls and class-level new and delete used with pool types and tags, all
 * of them drawing on the counted heap in qvd_heap. The plain families pass straight through and
 * differ in name, while the aligned ones ask for extra bytes, move the caller's area up to a
 * boundary and keep the heap start in the word just below it. Their release functions read that
 * word back, so an aligned block must go to an aligned release and a plain block to a plain one.
 */
#include "myMalloc.h"

#include <cstring>

#include "qvd_heap.h"

namespace qvd {
void* HeapNewRaw(size_t size);  // qvd_heap.cpp: the ordinary allocation, counted
}

void* myCallocWithTag(size_t num, size_t size, POOL_TYPE, ULONG) { return qvd::HeapCalloc(num, size); }
void* myCalloc(size_t num, size_t size) { return qvd::HeapCalloc(num, size); }
void* myCallocTag(size_t num, size_t size, ULONG) { return qvd::HeapCalloc(num, size); }
void myFree(void* memblock) { qvd::HeapFree(memblock); }

void* RTCallocWithTag(size_t num, size_t size, POOL_TYPE, ULONG) {
  // A non-null result also proves that num * size did not wrap, since HeapCalloc refuses such
  // products, so the clear covers the true length.
  void* p = qvd::HeapCalloc(num, size);
  // The real-time form clears the block once more, whatever the heap did.
  if (p) std::memset(p, 0, num * size);
  return p;
}
void* RTCalloc(size_t num, size_t size) { return RTCallocWithTag(num, size, NonPagedPool, 0); }
void RTFree(void* memblock) { qvd::HeapFree(memblock); }

void* NonRTCallocWithTag(size_t num, size_t size, POOL_TYPE poolType, ULONG tag) {
  return RTCallocWithTag(num, size, poolType, tag);
}
void* NonRTCalloc(size_t num, size_t size) { return RTCallocWithTag(num, size, NonPagedPool, 0); }
void NonRTFree(void* memblock) { qvd::HeapFree(memblock); }

namespace qvd {

// Valid only for a non-null pointer made by PlaceAligned, because it reads memory below its
// argument; callers test for null first.
void* StoredHeapStart(const void* alignP) {
  void* ori;
  std::memcpy(&ori, static_cast<const char*>(alignP) - sizeof(void*), sizeof(void*));
  return ori;
}

namespace {
// Places the caller's area on the first boundary strictly above the heap start
// and records that start in the word just below it.
void* PlaceAligned(void* ori, size_t alignBytes) {
  if (!ori) return nullptr;
  uintptr_t alignP = AlignStrictlyAbove(reinterpret_cast<uintptr_t>(ori), alignBytes);
  // With a start of 0x1000 and alignment 8 the area begins at 0x1008, and the 8 padding bytes hold
  // the stored start. The shift is at most alignBytes, so iSize bytes still fit behind it.
  char* p = reinterpret_cast<char*>(ori) + (alignP - reinterpret_cast<uintptr_t>(ori));
  std::memcpy(p - sizeof(void*), &ori, sizeof(void*));
  return p;
}

// An extra alignBytes beyond iSize, refusing sizes that would wrap.
bool PaddedSize(size_t iSize, size_t alignBytes, size_t* total) {
  if (iSize > SIZE_MAX - alignBytes) return false;
  *total = iSize + alignBytes;
  return true;
}

void* AlignedNew(size_t iSize, POOL_TYPE poolType, ULONG tag, int alignBytes, bool realTime) {
  size_t align = static_cast<size_t>(alignBytes);
  size_t total;
  // The signed comparison also rejects zero and negative alignments before the mask test. 12 fails
  // that test because 12 & 11 is 8, while 16 & 15 is 0.
  if (alignBytes < static_cast<int>(sizeof(void*)) || (align & (align - 1)) != 0) return nullptr;
  if (!PaddedSize(iSize, align, &total)) return nullptr;
  void* ori = realTime ? RTCallocWithTag(total, 1, poolType, tag) : NonRTCallocWithTag(total, 1, poolType, tag);
  if (!ori) return nullptr;
  std::memset(ori, 0, total);
  return PlaceAligned(ori, align);
}
}  // namespace
}  // namespace qvd

// Being noexcept makes a new expression check for null and skip the constructor when the heap
// refuses.
void* alignAllocator::operator new(size_t iSize, POOL_TYPE poolType, ULONG tag, int alignBytes) noexcept {
  return qvd::AlignedNew(iSize, poolType, tag, alignBytes, true);
}
void alignAllocator::operator delete(void* p) noexcept {
  if (p) RTFree(qvd::StoredHeapStart(p));
}
// Called by the new expression itself when a constructor throws; the pool, tag and alignment are
// not needed to find the block.
void alignAllocator::operator delete(void* p, POOL_TYPE, ULONG, int) noexcept { operator delete(p); }

void* alignAllocator2::operator new(size_t iSize, POOL_TYPE poolType, ULONG tag, int alignBytes) noexcept {
  return qvd::AlignedNew(iSize, poolType, tag, alignBytes, false);
}
void alignAllocator2::operator delete(void* p) noexcept {
  if (p) NonRTFree(qvd::StoredHeapStart(p));
}
void alignAllocator2::operator delete(void* p, POOL_TYPE, ULONG, int) noexcept { operator delete(p); }

// No start word is stored here, so the pointer is the heap block itself and ordinary delete
// releases it.
void* operator new(size_t iSize, POOL_TYPE, ULONG) noexcept { return qvd::HeapNewRaw(iSize); }
void operator delete(void* pVoid, POOL_TYPE, ULONG) noexcept {
  if (pVoid) ::operator delete(pVoid);
}

// The 8-byte aligned family: 8 extra bytes, caller's area on the first multiple
// of 8 strictly above the heap start.
static_assert(sizeof(void*) <= 8, "the stored start must fit below an 8-byte aligned block");

void* iAlignCalloc(size_t len) {
  // Keeps len + 8 from wrapping to a tiny block that the caller would overrun.
  if (len > SIZE_MAX - 8) return nullptr;
  return qvd::PlaceAligned(myCalloc(len + 8, 1), 8);
}
void* iAlignCallocTag(size_t len, ULONG tag) {
  if (len > SIZE_MAX - 8) return nullptr;
  return qvd::PlaceAligned(myCallocTag(len + 8, 1, tag), 8);
}
void iAlignFree(void* p) {
  if (p) myFree(qvd::StoredHeapStart(p));
}
void* iRTAlignCalloc(size_t len, POOL_TYPE poolType, ULONG tag) {
  if (len > SIZE_MAX - 8) return nullptr;
  return qvd::PlaceAligned(RTCallocWithTag(len + 8, 1, poolType, tag), 8);
}
void iRTAlignFree(void* p) {
  if (p) RTFree(qvd::StoredHeapStart(p));
}
