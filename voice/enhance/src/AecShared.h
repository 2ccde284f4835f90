// Records and scratch buffers that the echo canceller's parts hand each other
// within one block, and the functions that carve per-block buffers out of the
// scratch block a processing stage lends.
#pragma once
#include <cstdint>

#include "ipp_types.h"

// Powers of the current block: sums of squares or products over the hop
// newest samples.
struct LtPows {
  float RefPow;    // mixed reference frame
  float EchoPow;   // averaged echo estimate
  float MicPow;    // averaged microphone
  float ErrPow;    // averaged error
  float CrossPow;  // averaged echo estimate times averaged error
};

// Decisions and constants the parts hand each other.
struct LtSysPara {
  int32_t DtdConverged;
  int32_t DomPartition;
  float DtdMeasure;
  float EpcRatio;
  int32_t DtdState;
  float StepRatio;
  int32_t Soundness;
  int32_t ActivePartitions;  // A = min(P, MaxActivePartitions)
  int32_t ActiveLength;      // A * N/2
  float SmoothLenFactor;     // c, at least 0.1
  float Mu;                  // 1 - (1 - 1/(c*L))^(N/2)
  float Mu2;                 // 2 * Mu
};

// Buffers the frame lends to the adaptive core and its parts.
struct SharedTmpBuf {
  Ipp32fc* ErrSpec;   // bins complex: receives the error spectrum
  Ipp32fc* TmpSpec;   // bins complex: scratch for conjugate products
  Ipp32f* ReePow;     // bins floats: residual-echo power per bin
  Ipp32f* TmpFrame;   // N + 2 floats of time-domain scratch
  Ipp32f** RefRows;   // rows of bins floats (the scaled reference inputs)
};

// Sets A, L, c, Mu and Mu2 from the partition count P, N/2 and the record's
// working values. maxActivePartitions below 1 counts as 1.
void ComputeSysStepSizes(LtSysPara* para, int P, int half, int maxActivePartitions, float smoothLenFactor);

// Scratch carving. Each request takes its bytes from the cursor and lowers
// bytesLeft; when fewer bytes are left than it needs (or a count is negative,
// or a pointer table cannot be had), it returns null and leaves both
// untouched. Float buffers take n rounded up to 4 floats, complex buffers n
// rounded up to 2 values. Row-pointer tables come from the heap and are
// released with the matching FreeBuffer; carved memory is never freed.
Ipp32f* AssignBuffer_32f(int n, void*& cursor, int& bytesLeft);
Ipp32f** AssignBuffer_32f(int count, int n, void*& cursor, int& bytesLeft);
Ipp32fc* AssignBuffer_32fc(int n, void*& cursor, int& bytesLeft);
Ipp32fc** AssignBuffer_32fc(int count, int n, void*& cursor, int& bytesLeft);
// count x n rows of b complex values each; one heap table per outer row.
Ipp32fc*** AssignBuffer_32fc(int count, int n, int b, void*& cursor, int& bytesLeft);

// Forget a carved buffer (nothing to free) or free a row table; null safe.
void FreeBuffer_32f(Ipp32f*& p);
void FreeBuffer_32f(Ipp32f**& p);
void FreeBuffer_32fc(Ipp32fc*& p);
void FreeBuffer_32fc(Ipp32fc**& p);
void FreeBuffer_32fc(Ipp32fc***& p, int count);

// Bytes a carve request of each kind takes.
constexpr int64_t CarveBytes_32f(int n) { return ((static_cast<int64_t>(n) + 3) / 4) * 4 * 4; }
constexpr int64_t CarveBytes_32fc(int n) { return ((static_cast<int64_t>(n) + 1) / 2) * 2 * 8; }
