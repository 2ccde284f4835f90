// One block of the single-object processing variant (record version 1) as
// the service host drives it: 16-bit interleaved microphones and references
// through the merge object, every module of the talker path switched on.
#include <benchmark/benchmark.h>

#include "merge_block_bench.h"

namespace {

void BM_MicArrayLtMerge_Version1_Block(benchmark::State& state) {
  const UINT mics = static_cast<UINT>(state.range(0));
  INT cfg[kCfgWordCount] = {9, 0, 1, 2, 0, 2048, 0, 1, 35, 0, 0, 1, 0, 1, 0};
  DERVBCLt_PROP dervb = DefaultDERVBCLtProp;
  dervb.Set_Derevb_nCh = static_cast<INT>(mics);
  dervb.Set_DelNum = static_cast<INT>(mics);
  benchkit::MergeBlock(state, VER_MicArrayLite_SB, mics, cfg, dervb, 5, "realtime_share");
}
BENCHMARK(BM_MicArrayLtMerge_Version1_Block)->Arg(4)->Arg(6)->Unit(benchmark::kMicrosecond);

}  // namespace
