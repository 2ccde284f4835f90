// Precomputed tables of the foundation library, filled once and never freed:
// - raised-cosine fading and rising tables for cross-fades of 160, 320, 441,
//   448, 480, 882, 960, 1764 and 1920 samples: Fading[k] = 0.5 + 0.5 cos(k pi / N)
//   for k in 0..N-1, Rising[k] = 1 - Fading[k];
// - the logistic sigmoid table behind Smf, 1001 points from 0 to 10.
// Filling is guarded by plain once-only flags, without a lock: the library runs
// on one thread (JwInit fills both families).
#pragma once
#include "qvd_types.h"

// Fills all eighteen fading and rising tables on the first call.
void InitSmoothingTable();

// Fills PointNum points of the given tables (either may be null); the upper half
// holds the mirrored complements of the lower half. Nothing is written at index
// PointNum; PointNum < 1 or two null tables do nothing.
void GenerateSmoothTable(PFLOAT pFadingTable, PFLOAT pRisingTable, INT PointNum);

// The table of one of the nine lengths (filled first if needed), or null for
// any other length.
PFLOAT GetFadingTable(INT PointNum);
PFLOAT GetRisingTable(INT PointNum);

// Fills the sigmoid table on the first call; must have run before Smf.
void InitMyMath();

// Logistic sigmoid 1 / (1 + e^-x) by table lookup with linear interpolation in
// steps of 0.01: 0 for x <= -10 (and NaN), 1 for x >= 10, Smf(-x) = 1 - Smf(x).
float Smf(float x);
