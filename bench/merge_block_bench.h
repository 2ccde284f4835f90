// One block of the processing object through the merge object as the service
// host drives it: 16-bit interleaved microphones and references, the given
// record version and configuration, the identifiers 1, 3, 30000, 40000, 50000
// and 60000 switched on, the dereverberator's channel record (110000) and an
// enabled level-control record (130000) applied, seeded noise blocks; reports
// the share of the block's 16 ms of audio that one block takes under
// counterName. With CORVANE_BENCH_BLOCKS=N in the environment the object
// processes exactly N blocks before an empty timing loop, so that an
// instruction count (bench/block_instructions.sh) covers the same blocks on
// every build.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "DERVBCLtAPI.h"
#include "DRCLtAPI.h"
#include "MicArrayLtMergeAPI.h"

namespace benchkit {

inline void MergeBlock(benchmark::State& state, LtMicArrayVer version, UINT mics, INT (&cfg)[15],
                       DERVBCLt_PROP dervb, unsigned seed, const char* counterName) {
  const UINT spk = 2;
  UINT pmic[2] = {mics, mics};
  ULONG rateIn = 16000, rateOut = 16000, rateWork = 16000, outSize = 0, inSize = 0;
  std::unique_ptr<MicArrayLtMergeAPI> p(CreateMicArrayLtMerge(version, mics, spk, pmic, spk, &rateIn, &rateOut,
                                                              &rateWork, &outSize, &inSize, cfg, &dervb, nullptr));
  if (!p) {
    state.SkipWithError("set-up refused");
    return;
  }
  for (int id : {1, 3, 30000, 40000, 50000, 60000}) {
    int one = 1, size = 4;
    p->SetValue(id, &one, &size);
  }
  DERVBCLt_PROP_Ind ind = DefaultDERVBCLtProp_Ind;
  int size = static_cast<int>(sizeof ind);
  p->SetValue(110000, &ind, &size);
  const DRCLtPar drc = {1, 0, 0, -1, -12, -60, -80, 3.0f, 1.0f, 0.5f, 150.0f, 0.3f, 300.0f, 50.0f, 7.6f, 5000.0f, 300.0f};
  size = static_cast<int>(sizeof drc);
  p->SetValue(130000, const_cast<DRCLtPar*>(&drc), &size);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-6000, 6000);
  std::vector<int16_t> in(256 * mics), out(256 * mics), ref(256 * spk);
  for (auto& v : in) v = static_cast<int16_t>(d(rng));
  for (auto& v : ref) v = static_cast<int16_t>(d(rng));
  if (const char* blocks = std::getenv("CORVANE_BENCH_BLOCKS")) {
    for (long n = std::strtol(blocks, nullptr, 10); n > 0; --n) p->ProcessOneBlock(in.data(), out.data(), ref.data());
    for (auto _ : state) benchmark::DoNotOptimize(out.data());
    return;
  }
  for (auto _ : state) {
    p->ProcessOneBlock(in.data(), out.data(), ref.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters[counterName] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.016,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace benchkit
