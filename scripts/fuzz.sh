#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build/fuzz and runs each for a bounded time
# from its committed seed corpus. FUZZ_SECONDS (default 60) sets the time;
# the binder frame and parcel decoder runs for half of it, the processing
# object built from fuzzed preset first records for FUZZ_OBJECT_SECONDS
# (default 45).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh clang libclang-rt-14-dev cmake ninja-build libgtest-dev
seconds=${FUZZ_SECONDS:-60}
object_seconds=${FUZZ_OBJECT_SECONDS:-45}
mkdir -p build
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer -g"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCORVANE_FUZZ=ON \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >build/fuzz-configure.log
cmake --build build/fuzz -j "$(nproc)" --target fuzz_preset fuzz_link fuzz_micarray fuzz_frame fuzz_object
status=0
for target in preset link object; do
  t=$seconds
  [ "$target" = object ] && t=$object_seconds
  echo "=== fuzz_${target}: ${t} s"
  work="build/fuzz/corpus-${target}"
  mkdir -p "$work"
  # New inputs go to the work corpus; the committed seeds stay as they are.
  (cd build/fuzz && ./voice/service/fuzz/fuzz_${target} -max_total_time="$t" -timeout=10 -rss_limit_mb=2048 \
     -print_final_stats=1 "corpus-${target}" "../../voice/service/fuzz/corpus/${target}") || status=1
done
echo "=== fuzz_micarray: ${seconds} s"
mkdir -p build/fuzz/corpus-micarray
(cd build/fuzz && ./voice/frontend/fuzz/fuzz_micarray -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
   -print_final_stats=1 corpus-micarray ../../voice/frontend/fuzz/corpus/micarray) || status=1
frame_seconds=$(( seconds / 2 > 0 ? seconds / 2 : 1 ))
echo "=== fuzz_frame: ${frame_seconds} s"
mkdir -p build/fuzz/corpus-frame
(cd build/fuzz && ./platform/povatv/fuzz_frame -max_total_time="$frame_seconds" -timeout=10 -rss_limit_mb=2048 \
   -print_final_stats=1 corpus-frame ../../platform/povatv/fuzz/corpus/frame) || status=1
exit $status
