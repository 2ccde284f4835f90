/*
 * Holds constant lookup tables: channel pairs by array type, channel count and pair type, and the
 * translation of record indexes to module-local numbers. The returned pair lists lie in static
 * storage, so callers must not free them.
 */
#include "MicArrayTables.h"

namespace {

struct PairRow {
  int type, array, channels;  // type -1: the base list of the layout
  MicArrayPairList list;
};

const PairRow kPairRows[] = {
    {-1, 0, 2, {1, {0, 1}}},
    {-1, 0, 4, {3, {0, 1, 0, 2, 0, 3}}},
    {-1, 0, 6, {5, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5}}},
    {-1, 1, 2, {1, {0, 1}}},
    {-1, 1, 3, {3, {0, 1, 0, 2, 1, 2}}},
    {-1, 1, 4, {4, {0, 1, 0, 2, 0, 3, 1, 3}}},
    {-1, 1, 6, {3, {0, 2, 0, 4, 2, 4}}},
    {-1, 2, 4, {3, {0, 1, 0, 2, 1, 2}}},
    {-1, 2, 7, {3, {0, 2, 0, 4, 2, 4}}},
    {0, 1, 6, {3, {0, 2, 0, 4, 2, 4}}},
    {0, 2, 4, {3, {0, 1, 0, 2, 1, 2}}},
    {0, 2, 7, {3, {0, 2, 0, 4, 2, 4}}},
    {1, 1, 6, {3, {0, 3, 1, 4, 2, 5}}},
    {1, 2, 7, {3, {0, 3, 1, 4, 2, 5}}},
    {2, 2, 4, {3, {0, 3, 1, 3, 2, 3}}},
    {2, 2, 7, {3, {0, 6, 2, 6, 4, 6}}},
    {3, 1, 6, {6, {0, 2, 2, 4, 0, 4, 1, 3, 3, 5, 5, 1}}},
    {3, 2, 7, {6, {0, 2, 2, 4, 0, 4, 1, 3, 3, 5, 5, 1}}},
};

const int kNrLocalId[16] = {0, 1, 4, 6, 3, 8, 12, 9, 10, 21, 13, 7, 14, 11, 2, 5};
const int kSfLocalId[5] = {0, 1, 2, 3, 6};

}  // namespace

const MicArrayPairList* FindMicArrayPairs(int arrayType, int channels, int pairType) {
  // Base rows come first, so an override of the layout wins over its base.
  const MicArrayPairList* hit = nullptr;
  for (const PairRow& r : kPairRows) {
    if (r.array != arrayType || r.channels != channels) continue;
    // The scan runs on after a hit: array 2 with 4 channels and type 2 first matches 0-1, 0-2,
    // 1-2, then settles on 0-3, 1-3, 2-3.
    if (r.type == -1 || r.type == pairType) hit = &r.list;
  }
  // Null when the layout has no row, such as array 1 with 5 channels.
  return hit;
}

// Index 9 gives 21; an index outside the table gives -1.
int MicArrayNrLocalId(int k) { return k >= 0 && k < 16 ? kNrLocalId[k] : -1; }
int MicArraySfLocalId(int k) { return k >= 0 && k < 5 ? kSfLocalId[k] : -1; }
