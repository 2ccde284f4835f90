#include "qvd_heap.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace qvd {
namespace {
HeapStats g_stats{0, 0};
uint64_t g_failAt = 0;  // request number that is refused; 0: none

bool Refuse() {
  ++g_stats.requests;
  if (g_failAt != 0 && g_stats.requests == g_failAt) {
    g_failAt = 0;
    return true;
  }
  return false;
}
}  // namespace

void* HeapCalloc(size_t num, size_t size) {
  if (Refuse()) return nullptr;
  // A product that wraps is refused here rather than left to calloc, which
  // the sanitizer builds turn into an abort.
  if (size != 0 && num > SIZE_MAX / size) return nullptr;
  void* p = std::calloc(num, size);
  if (p) ++g_stats.live;
  return p;
}

void* HeapMalloc(size_t size) {
  if (Refuse()) return nullptr;
  void* p = std::malloc(size);
  if (p) ++g_stats.live;
  return p;
}

void HeapFree(void* p) {
  if (!p) return;
  --g_stats.live;
  std::free(p);
}

void* HeapNewRaw(size_t size) {
  if (Refuse()) return nullptr;
  return ::operator new(size, std::nothrow);
}

HeapStats GetHeapStats() { return g_stats; }

void FailHeapRequestAt(uint64_t k) { g_failAt = k == 0 ? 0 : g_stats.requests + k; }

}  // namespace qvd
