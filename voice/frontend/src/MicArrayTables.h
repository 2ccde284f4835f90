// Tables both processing-object versions share: the spatial filter's
// microphone pairs per array layout, and the module-local identifiers behind
// the noise-reduction (60000 + k) and spatial-filter (40000 + k) identifiers.
#pragma once

struct MicArrayPairList {
  int num;         // pairs
  int pairs[12];   // num (first, second) microphone indices
};

// The pair list for an array type and channel count; a pair type 0..3 selects
// an override where one exists. Null when the layout has no list.
const MicArrayPairList* FindMicArrayPairs(int arrayType, int channels, int pairType);

// Module-local identifier for k, or -1 when k names none.
int MicArrayNrLocalId(int k);
int MicArraySfLocalId(int k);
