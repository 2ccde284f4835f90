/*
 * Hands out the echo canceller's per-block buffers from one lent scratch block and derives its
 * step-size constants. Sizes are compared in 64-bit arithmetic with the bytes left before the
 * cursor moves, so a request succeeds whole or changes nothing. The sample data lies in the
 * scratch block while row-pointer tables come from the heap, which is why releasing a flat buffer
 * only clears the pointer and releasing a table frees it.
 */
#include "AecShared.h"

#include <cmath>

#include "myMalloc.h"
#include "qvd_types.h"

namespace {

const ULONG kTableTag = QvdTag('A', 'C', 'E', '0');

// Takes bytes from the cursor when they are there; null otherwise.
void* Take(int64_t bytes, void*& cursor, int& bytesLeft) {
  if (bytes < 0 || cursor == nullptr || bytes > bytesLeft) return nullptr;
  void* p = cursor;
  cursor = static_cast<unsigned char*>(cursor) + bytes;
  bytesLeft -= static_cast<int>(bytes);
  return p;
}

template <typename T>
T** CarveRows(int count, int64_t rowBytes, void*& cursor, int& bytesLeft) {
  if (count < 0 || rowBytes < 0 || cursor == nullptr) return nullptr;
  int64_t total = rowBytes * count;
  if (total > bytesLeft) return nullptr;
  // At least one entry is requested, so a count of 0 still gives a valid table and null keeps
  // meaning failure.
  T** table = static_cast<T**>(iRTAlignCalloc(sizeof(T*) * (count > 0 ? count : 1), NonPagedPool, kTableTag));
  if (table == nullptr) return nullptr;
  // This cannot fail, as total was checked above. Taking the bytes only after the table exists
  // leaves the cursor untouched when the heap is exhausted.
  unsigned char* base = static_cast<unsigned char*>(Take(total, cursor, bytesLeft));
  for (int i = 0; i < count; ++i) table[i] = reinterpret_cast<T*>(base + rowBytes * i);
  return table;
}

}  // namespace

void ComputeSysStepSizes(LtSysPara* para, int P, int half, int maxActivePartitions, float smoothLenFactor) {
  int maxA = maxActivePartitions < 1 ? 1 : maxActivePartitions;
  int A = P < maxA ? P : maxA;
  int L = A * half;
  // A NaN fails the comparison and also becomes 0.1.
  float c = smoothLenFactor >= 0.1f ? smoothLenFactor : 0.1f;
  // With c = 1, A = 4 and half = 256, L is 1024 and mu = 1 - (1 - 1/1024)^256, about 0.221.
  float mu = 1.0f - powf(1.0f - 1.0f / (c * static_cast<float>(L)), static_cast<float>(half));
  para->ActivePartitions = A;
  para->ActiveLength = L;
  para->SmoothLenFactor = c;
  para->Mu = mu;
  para->Mu2 = 2.0f * mu;
}

Ipp32f* AssignBuffer_32f(int n, void*& cursor, int& bytesLeft) {
  if (n < 0) return nullptr;
  return static_cast<Ipp32f*>(Take(CarveBytes_32f(n), cursor, bytesLeft));
}

Ipp32f** AssignBuffer_32f(int count, int n, void*& cursor, int& bytesLeft) {
  if (n < 0) return nullptr;
  return CarveRows<Ipp32f>(count, CarveBytes_32f(n), cursor, bytesLeft);
}

Ipp32fc* AssignBuffer_32fc(int n, void*& cursor, int& bytesLeft) {
  if (n < 0) return nullptr;
  return static_cast<Ipp32fc*>(Take(CarveBytes_32fc(n), cursor, bytesLeft));
}

Ipp32fc** AssignBuffer_32fc(int count, int n, void*& cursor, int& bytesLeft) {
  if (n < 0) return nullptr;
  return CarveRows<Ipp32fc>(count, CarveBytes_32fc(n), cursor, bytesLeft);
}

Ipp32fc*** AssignBuffer_32fc(int count, int n, int b, void*& cursor, int& bytesLeft) {
  if (count < 0 || n < 0 || b < 0 || cursor == nullptr) return nullptr;
  int64_t rowBytes = CarveBytes_32fc(b);
  int64_t total = rowBytes * n * count;
  if (total > bytesLeft) return nullptr;
  Ipp32fc*** outer =
      static_cast<Ipp32fc***>(iRTAlignCalloc(sizeof(Ipp32fc**) * (count > 0 ? count : 1), NonPagedPool, kTableTag));
  if (outer == nullptr) return nullptr;
  for (int i = 0; i < count; ++i) {
    outer[i] = static_cast<Ipp32fc**>(iRTAlignCalloc(sizeof(Ipp32fc*) * (n > 0 ? n : 1), NonPagedPool, kTableTag));
    if (outer[i] == nullptr) {
      // Frees the i row tables made so far and the outer table; no scratch bytes have been taken
      // yet.
      FreeBuffer_32fc(outer, i);
      return nullptr;
    }
  }
  unsigned char* base = static_cast<unsigned char*>(Take(total, cursor, bytesLeft));
  // Rows are numbered i * n + k through one block: with n = 3, outer[1][2] is row 5.
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < n; ++k) outer[i][k] = reinterpret_cast<Ipp32fc*>(base + rowBytes * (static_cast<int64_t>(i) * n + k));
  return outer;
}

void FreeBuffer_32f(Ipp32f*& p) { p = nullptr; }
void FreeBuffer_32fc(Ipp32fc*& p) { p = nullptr; }

void FreeBuffer_32f(Ipp32f**& p) {
  if (p != nullptr) iRTAlignFree(p);
  p = nullptr;
}

void FreeBuffer_32fc(Ipp32fc**& p) {
  if (p != nullptr) iRTAlignFree(p);
  p = nullptr;
}

// count has to be the value the table was carved with, since the table does not store it.
void FreeBuffer_32fc(Ipp32fc***& p, int count) {
  if (p == nullptr) return;
  for (int i = 0; i < count; ++i)
    if (p[i] != nullptr) iRTAlignFree(p[i]);
  iRTAlignFree(p);
  p = nullptr;
}
