/*
 * Provides raised-cosine fading and rising tables for a fixed set of lengths, and an interpolated
 * logistic function. Asking for a fade table fills all of them on first use and returns a pointer
 * into shared static storage. The logistic table has no such automatic step and must be filled by
 * InitMyMath before Smf is called.
 */
#include "SmoothTables.h"

#include <math.h>

#include "QvdIppRules.h"

namespace {

constexpr float kPi = 3.1415927f;

float Fading160[160], Rising160[160];
float Fading320[320], Rising320[320];
float Fading441[441], Rising441[441];
float Fading448[448], Rising448[448];
float Fading480[480], Rising480[480];
float Fading882[882], Rising882[882];
float Fading960[960], Rising960[960];
float Fading1764[1764], Rising1764[1764];
float Fading1920[1920], Rising1920[1920];
BYTE SmNeedSetting = 0;

struct SmoothPair {
  INT PointNum;
  float* pFading;
  float* pRising;
};

// In fill order.
const SmoothPair kSmoothPairs[] = {
    {160, Fading160, Rising160},    {320, Fading320, Rising320},    {441, Fading441, Rising441},
    {448, Fading448, Rising448},    {480, Fading480, Rising480},    {882, Fading882, Rising882},
    {960, Fading960, Rising960},    {1764, Fading1764, Rising1764}, {1920, Fading1920, Rising1920},
};

// Filling comes first, so a returned pair has its values in place. A length outside the list gives
// null.
const SmoothPair* FindPair(INT PointNum) {
  InitSmoothingTable();
  for (const SmoothPair& p : kSmoothPairs)
    if (p.PointNum == PointNum) return &p;
  return nullptr;
}

constexpr int kSmfPoints = 1001;  // x = 0, 0.01, ..., 10
float SmfLookTable[kSmfPoints];
BYTE isTableSet = 0;

}  // namespace

// Either table may be null. One cosine serves n and its mirror N - n, so fading and rising add up
// to 1 within rounding. For N = 4 the fading table is 1, 0.854, 0.5, 0.146.
void GenerateSmoothTable(PFLOAT pFadingTable, PFLOAT pRisingTable, INT PointNum) {
  const INT N = PointNum;
  if (N < 1 || (!pFadingTable && !pRisingTable)) return;
  if (pFadingTable) pFadingTable[0] = 1.0f;
  if (pRisingTable) pRisingTable[0] = 0.0f;
  const float fN = static_cast<float>(N);
  for (INT n = 1; n < (N + 1) / 2; ++n) {
    const float D = 0.5f + cosf((static_cast<float>(n) * kPi) / fN) * 0.5f;
    if (pFadingTable) {
      pFadingTable[n] = D;
      pFadingTable[N - n] = 1.0f - D;
    }
    if (pRisingTable) {
      pRisingTable[n] = 1.0f - D;
      pRisingTable[N - n] = D;
    }
  }
  // An even N has a middle entry that the loop does not reach.
  if (N % 2 == 0) {
    if (pFadingTable) pFadingTable[N / 2] = 0.5f;
    if (pRisingTable) pRisingTable[N / 2] = 0.5f;
  }
}

void InitSmoothingTable() {
  if (SmNeedSetting) return;
  for (const SmoothPair& p : kSmoothPairs) GenerateSmoothTable(p.pFading, p.pRising, p.PointNum);
  SmNeedSetting = 1;
}

PFLOAT GetFadingTable(INT PointNum) {
  const SmoothPair* p = FindPair(PointNum);
  return p ? p->pFading : nullptr;
}

PFLOAT GetRisingTable(INT PointNum) {
  const SmoothPair* p = FindPair(PointNum);
  return p ? p->pRising : nullptr;
}

// Samples 1 / (1 + exp(-x)) in steps of 0.01.
void InitMyMath() {
  if (isTableSet) return;
  for (int i = 0; i < kSmfPoints; ++i) SmfLookTable[i] = 1.0f / (expf(-(static_cast<float>(i) * 0.01f)) + 1.0f);
  isTableSet = 1;
}

// Interpolates between neighbouring entries: 2.345 gives t of about 234.5, halfway between entries
// 234 and 235. Negative x uses the symmetry Smf(-x) = 1 - Smf(x), so the table covers positive x
// alone.
float Smf(float x) {
  if (!(x > -10.0f)) return 0.0f;  // also NaN
  if (x >= 10.0f) return 1.0f;
  // |x| < 10, so t < 1000 and i + 1 stays inside the table.
  const float t = fabsf(x) * 100.0f;
  const int i = qvd::ClampTrunc32s(t);
  const float f = t - static_cast<float>(i);
  const float v = SmfLookTable[i] + f * (SmfLookTable[i + 1] - SmfLookTable[i]);
  return x >= 0.0f ? v : 1.0f - v;
}
