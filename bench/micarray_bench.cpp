// One block of the two-stage processing object (record version 0) as the
// service host drives it: 16-bit interleaved microphones and references
// through the merge object with the canceller, the tracker, beamforming with
// the spatial filter and noise reduction, the dereverberator and level
// control on; one tracked source (method 2) or three (method 3).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "MicArrayLtMergeAPI.h"

namespace {

void BM_MicArrayLtMerge_Version0_Block(benchmark::State& state) {
  const int sources = static_cast<int>(state.range(0));
  const UINT mics = 4, spk = 2;
  UINT pmic[2] = {mics, mics};
  ULONG rateIn = 16000, rateOut = 16000, rateWork = 16000, outSize = 0, inSize = 0;
  INT cfg[15] = {9, 0, 1, sources > 1 ? 3 : 2, 0, 2048, 0, sources, 35, 0, 0, 1, 0, 0, 0};
  DERVBCLt_PROP dervb = DefaultDERVBCLtProp;
  std::unique_ptr<MicArrayLtMergeAPI> p(CreateMicArrayLtMerge(VER_MicArrayLite, mics, spk, pmic, spk, &rateIn,
                                                              &rateOut, &rateWork, &outSize, &inSize, cfg, &dervb,
                                                              nullptr));
  if (!p) {
    state.SkipWithError("set-up refused");
    return;
  }
  for (int id : {1, 3, 30000, 60000}) {
    int one = 1, size = 4;
    p->SetValue(id, &one, &size);
  }
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> d(-6000, 6000);
  std::vector<int16_t> in(256 * mics), out(256 * mics), ref(256 * spk);
  for (auto& v : in) v = static_cast<int16_t>(d(rng));
  for (auto& v : ref) v = static_cast<int16_t>(d(rng));
  for (auto _ : state) {
    p->ProcessOneBlock(in.data(), out.data(), ref.data());
    benchmark::DoNotOptimize(out.data());
  }
  // One block is 16 ms of audio: the share of that budget one block takes.
  state.counters["budget_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.016,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MicArrayLtMerge_Version0_Block)->ArgName("sources")->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
