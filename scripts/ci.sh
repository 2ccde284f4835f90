#!/usr/bin/env bash
# Every test, as CI runs them: host release, host with ASan+UBSan, the
# threaded programs under ThreadSanitizer (their tests labelled tsan), and the
# 32-bit ARM build under qemu (there without the tests labelled slow), plus
# the fuzzers and a build of the benchmarks (in the host build: it shares the
# host's voice libraries). Ends with the wall time of each step.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
mkdir -p build
steps=()
step_start=0
begin() { step_start=$(date +%s); echo "=== $1"; }
finish() { steps+=("$(printf '%-28s %6d s' "$1" $(( $(date +%s) - step_start )))"); }
ci_start=$(date +%s)

begin "set-up"
bash scripts/setup.sh libbenchmark-dev libfftw3-dev libkissfft-dev pkg-config python3 \
  clang libclang-rt-14-dev
finish "set-up"

build() {  # preset, extra configure arguments...
  local preset=$1; shift
  begin "${preset}: configure and build"
  cmake --preset "$preset" "$@" >"build/${preset}-configure.log" 2>&1 \
    || { cat "build/${preset}-configure.log"; exit 1; }
  cmake --build "build/$preset" -j "$jobs" >"build/${preset}-build.log" 2>&1 \
    || { grep -v '^\[' "build/${preset}-build.log" | tail -n 200; exit 1; }
  if grep -q 'warning:' "build/${preset}-build.log"; then
    grep 'warning:' "build/${preset}-build.log" | sort -u | head -n 50
  fi
  finish "${preset} build"
}
# The benchmarks are built (not timed) so they stay current.
build host -DCORVANE_BENCH=ON
build asan
build tsan
build arm

status=0
begin "fuzzing (FUZZ_SECONDS, default 60 s a target on 5 cores or more, less on fewer)"
if ! bash scripts/fuzz.sh >build/fuzz.log 2>&1; then
  grep -E "ERROR|SUMMARY|==[0-9]+==|Done [0-9]+ runs|error:" build/fuzz.log | tail -n 40 || true
  echo "fuzzing failed (build/fuzz.log)"
  status=1
else
  grep -E "^=== |Done [0-9]+ runs" build/fuzz.log || true
fi
finish "fuzz build and runs"

passed=0
failed=0
count() {  # test log: adds its ctest summary ("N% tests passed, F tests failed out of T")
  local summary
  summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)
  if [ -z "$summary" ]; then
    status=1
    return
  fi
  local f t
  f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
  t=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
  passed=$(( passed + t - f ))
  failed=$(( failed + f ))
  [ "$f" -eq 0 ] || status=1
}
# The tests labelled wait spend their time waiting (real-time runs, link
# deadlines): they run in a second ctest beside the rest, so the cores are
# not left idle while they wait.
run_tests() {  # preset, beside (yes: the wait tests apart), ctest arguments...
  local preset=$1 beside=$2; shift 2
  begin "${preset}: tests"
  local log="build/${preset}-tests.log" wait_log="build/${preset}-wait-tests.log"
  local ctest=(ctest --test-dir "build/$preset" --output-on-failure -j "$jobs")
  if [ "$beside" = yes ]; then
    # Lists the tests first: the two runs then find them discovered.
    "${ctest[@]}" -N "$@" >/dev/null 2>&1 || true
    "${ctest[@]}" --no-tests=error "$@" -L '^wait$' >"$wait_log" 2>&1 &
    local waiting=$!
    "${ctest[@]}" --no-tests=error "$@" -LE '^wait$' 2>&1 | tee "$log" || status=1
    wait "$waiting" || status=1
    echo "=== ${preset}: tests labelled wait"
    cat "$wait_log"
    count "$log"
    count "$wait_log"
    cat "$wait_log" >>"$log"
  else
    "${ctest[@]}" --no-tests=error "$@" 2>&1 | tee "$log" || status=1
    count "$log"
  fi
  finish "${preset} tests"
}
run_tests tsan yes -L tsan
run_tests host yes
run_tests asan yes
run_tests arm no -LE slow

echo "=== wall time by step ($jobs cores)"
printf '%s\n' "${steps[@]}"
printf '%-28s %6d s\n' "total" $(( $(date +%s) - ci_start ))
# The failed tests again, last, where a cut log still shows them.
for preset in tsan host asan arm; do
  log="build/${preset}-tests.log"
  [ -f "$log" ] || continue
  if grep -q 'The following tests FAILED:' "$log"; then
    echo "=== ${preset}: failed"
    sed -n '/The following tests FAILED:/,/^Errors while running/p' "$log" | grep -E '^\s+[0-9]+ - ' || true
  fi
done
echo "ci: ${passed} passed, ${failed} failed"
exit $status
