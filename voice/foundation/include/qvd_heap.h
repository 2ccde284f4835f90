// The one door to the process heap for the whole voice library. Every
// allocation family of myMalloc.h ends here, so a test can count requests and
// make the k-th one fail to check the factories' clean-up paths.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qvd {

void* HeapCalloc(size_t num, size_t size);  // zeroed, null when refused or on overflow
void* HeapMalloc(size_t size);              // not cleared, null when refused
void HeapFree(void* p);                     // null ignored

// Test seam. Counters are process-wide and not thread-safe (the library runs
// on one thread).
struct HeapStats {
  uint64_t requests;  // every HeapCalloc/HeapMalloc call, refused or not
  int64_t live;       // blocks handed out and not yet freed
};
HeapStats GetHeapStats();
// The k-th request from now (1 = the next one) is refused; 0 disarms.
void FailHeapRequestAt(uint64_t k);

}  // namespace qvd
