// One block of the two-stage processing object (record version 0) as the
// service host drives it: 16-bit interleaved microphones and references
// through the merge object with the canceller, the tracker, beamforming with
// the spatial filter and noise reduction, the dereverberator and level
// control on; one tracked source (method 2) or three (method 3).
#include <benchmark/benchmark.h>

#include "merge_block_bench.h"

namespace {

void BM_MicArrayLtMerge_Version0_Block(benchmark::State& state) {
  const int sources = static_cast<int>(state.range(0));
  INT cfg[kCfgWordCount] = {9, 0, 1, sources > 1 ? 3 : 2, 0, 2048, 0, sources, 35, 0, 0, 1, 0, 0, 0};
  // budget_share: the share of the block's 16 ms one block takes.
  benchkit::MergeBlock(state, VER_MicArrayLite, 4, cfg, DefaultDERVBCLtProp, 7, "budget_share");
}
BENCHMARK(BM_MicArrayLtMerge_Version0_Block)->ArgName("sources")->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
