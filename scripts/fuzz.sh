#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build/fuzz and runs each for a bounded time
# from its committed seed corpus. FUZZ_SECONDS (default 60) sets the time;
# the binder frame and parcel decoder runs for half of it, the processing
# object built from a fuzzed preset (first record and float words of the
# later records) for FUZZ_OBJECT_SECONDS (default 45). FUZZ_JOBS (default:
# the core count) fuzzers run at once. With fewer cores than fuzzers the
# defaults shrink in proportion, so the step's wall time stays that of five
# cores (on 2 cores: 24 s, the processing object 18 s). The same build then
# runs the bridge service's test over request words outside their
# enumerations: clang's sanitizer is the one that checks enumeration values.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh clang libclang-rt-14-dev cmake ninja-build libgtest-dev
cores=$(nproc)
share=$(( cores < 5 ? cores : 5 ))
seconds=${FUZZ_SECONDS:-$(( 60 * share / 5 ))}
object_seconds=${FUZZ_OBJECT_SECONDS:-$(( 45 * share / 5 ))}
mkdir -p build
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer"
# -O1 with line tables: libFuzzer's usual build, and a fraction of -O2's
# compile time under both sanitizers.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCORVANE_FUZZ=ON \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >build/fuzz-configure.log
cmake --build build/fuzz -j "$(nproc)" --target fuzz_preset fuzz_link fuzz_micarray fuzz_frame fuzz_object \
  ymx_ginga ymx_ginga_client ymx_ginga_service_tests gingastack_full
# Each fuzzer is single-threaded: they run side by side, one a core.
fuzz_jobs=${FUZZ_JOBS:-$(nproc)}
frame_seconds=$(( seconds / 2 > 0 ? seconds / 2 : 1 ))
run() {  # name, program, seconds, seed corpus
  local name=$1 program=$2 t=$3 seeds=$4
  mkdir -p "build/fuzz/corpus-${name}"
  # New inputs go to the work corpus; the committed seeds stay as they are.
  (cd build/fuzz && "./${program}" -max_total_time="$t" -timeout=10 -rss_limit_mb=2048 \
     -print_final_stats=1 "corpus-${name}" "../../${seeds}") >"build/fuzz/${name}.log" 2>&1
}
names=(preset link object micarray frame)
programs=(voice/service/fuzz/fuzz_preset voice/service/fuzz/fuzz_link voice/service/fuzz/fuzz_object
          voice/frontend/fuzz/fuzz_micarray platform/povatv/fuzz_frame)
times=("$seconds" "$seconds" "$object_seconds" "$seconds" "$frame_seconds")
seeds=(voice/service/fuzz/corpus/preset voice/service/fuzz/corpus/link voice/service/fuzz/corpus/object
       voice/frontend/fuzz/corpus/micarray platform/povatv/fuzz/corpus/frame)
pids=()
for i in "${!names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$fuzz_jobs" ]; do wait -n || true; done
  run "${names[$i]}" "${programs[$i]}" "${times[$i]}" "${seeds[$i]}" &
  pids[$i]=$!
done
status=0
for i in "${!names[@]}"; do
  rc=0
  wait "${pids[$i]}" || rc=$?
  echo "=== fuzz_${names[$i]}: ${times[$i]} s"
  cat "build/fuzz/${names[$i]}.log"
  [ "$rc" -eq 0 ] || { echo "fuzz_${names[$i]} failed ($rc)"; status=1; }
done
echo "=== ymx_ginga request words"
if ! build/fuzz/ymx_ginga/ymx_ginga_service_tests --gtest_filter=ServiceProtocol.RequestWordsOutsideTheirEnumerations \
     >build/fuzz/ymx_ginga_words.log 2>&1; then
  cat build/fuzz/ymx_ginga_words.log
  echo "ymx_ginga request words failed"
  status=1
fi
tail -n 1 build/fuzz/ymx_ginga_words.log
exit $status
