// Shared helpers of the voice-library tests.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "qvd_heap.h"

namespace testkit {

// Lengths that cover every block/tail split of the vector members.
inline const std::vector<int>& Lengths() {
  static const std::vector<int> kLengths = {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 257};
  return kLengths;
}

// Distance in units in the last place between two floats (0 for equal values,
// including +0/-0; NaN against NaN is 0, NaN against a number is huge).
int64_t UlpDistance(float a, float b);

// gtest predicate form: EXPECT_PRED_FORMAT3(testkit::UlpNear, a, b, maxUlp).
::testing::AssertionResult UlpNear(const char* ea, const char* eb, const char* eu, float a, float b, int64_t maxUlp);

// Bit-for-bit equality of floats (distinguishes -0 and NaN payloads loosely:
// any NaN equals any NaN).
inline bool SameFloat(float a, float b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  uint32_t ua, ub;
  std::memcpy(&ua, &a, 4);
  std::memcpy(&ub, &b, 4);
  return ua == ub;
}

// A destination filled with a recognisable pattern, so that a test can check
// that a failing call wrote nothing.
template <typename T>
struct Poisoned {
  explicit Poisoned(size_t n) : bytes(n * sizeof(T) + 64) {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(0xA5 ^ (i * 7));
    snapshot = bytes;
  }
  T* data() { return reinterpret_cast<T*>(bytes.data() + 32); }
  bool Untouched() const { return bytes == snapshot; }
  std::vector<unsigned char> bytes, snapshot;
};

// Random data in [lo, hi).
std::vector<float> RandomFloats(size_t n, uint32_t seed, float lo = -1.0f, float hi = 1.0f);

// Makes the k-th heap request of the voice library from now fail, for the
// scope's lifetime.
class HeapFailure {
 public:
  explicit HeapFailure(uint64_t k) { qvd::FailHeapRequestAt(k); }
  ~HeapFailure() { qvd::FailHeapRequestAt(0); }
  HeapFailure(const HeapFailure&) = delete;
  HeapFailure& operator=(const HeapFailure&) = delete;
};

// Counts the heap requests made while it lives.
class HeapRequestCounter {
 public:
  HeapRequestCounter() : start_(qvd::GetHeapStats().requests) {}
  uint64_t Count() const { return qvd::GetHeapStats().requests - start_; }

 private:
  uint64_t start_;
};

}  // namespace testkit
