#!/usr/bin/env bash
# Every test, as CI runs them: host release, host with ASan+UBSan, the
# threaded programs under ThreadSanitizer (their tests labelled tsan), and the
# 32-bit ARM build under qemu (there without the tests labelled slow).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
mkdir -p build
for preset in host asan tsan arm; do
  echo "=== ${preset}: configure and build"
  cmake --preset "$preset" >"build/${preset}-configure.log" 2>&1 \
    || { cat "build/${preset}-configure.log"; exit 1; }
  cmake --build "build/$preset" -j "$jobs" >"build/${preset}-build.log" 2>&1 \
    || { grep -v '^\[' "build/${preset}-build.log" | tail -n 200; exit 1; }
  if grep -q 'warning:' "build/${preset}-build.log"; then
    grep 'warning:' "build/${preset}-build.log" | sort -u | head -n 50
  fi
done
# The benchmarks are built (not timed) so they stay current.
echo "=== bench: build"
bash scripts/setup.sh libbenchmark-dev libfftw3-dev libkissfft-dev pkg-config python3
cmake --preset bench >build/bench-configure.log 2>&1 || { cat build/bench-configure.log; exit 1; }
cmake --build build/bench -j "$jobs" --target voice_bench >build/bench-build.log 2>&1 \
  || { grep -v '^\[' build/bench-build.log | tail -n 100; exit 1; }
status=0
echo "=== fuzzing (${FUZZ_SECONDS:-60} s a target; the object from preset first records ${FUZZ_OBJECT_SECONDS:-45} s)"
if ! bash scripts/fuzz.sh >build/fuzz.log 2>&1; then
  grep -E "ERROR|SUMMARY|==[0-9]+==|Done [0-9]+ runs|error:" build/fuzz.log | tail -n 40 || true
  echo "fuzzing failed (build/fuzz.log)"
  status=1
else
  grep -E "^=== |Done [0-9]+ runs" build/fuzz.log || true
fi
if ctest --test-dir build/tsan -N -L tsan | grep -q 'Total Tests: [1-9]'; then
  echo "=== tsan: tests"
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L tsan || status=1
fi
for preset in host asan arm; do
  echo "=== ${preset}: tests"
  extra=()
  [ "$preset" = arm ] && extra=(-LE slow)
  ctest --test-dir "build/$preset" --output-on-failure -j "$jobs" "${extra[@]}" || status=1
done
exit $status
