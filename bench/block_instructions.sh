#!/usr/bin/env bash
# Instructions per block of the processing objects, counted by callgrind
# inside MicArrayLtMerge::ProcessOneBlock only, so that the figure holds on a
# busy machine: murend_offline on the bundled preset and capture (with the
# tracker's share), then each processing-object benchmark of voice_bench
# over 200 of its blocks.
# usage: bench/block_instructions.sh [BUILD_DIR]   (default build/bench; any
# host build with the benchmarks, e.g. build/host configured with
# -DCORVANE_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
bash scripts/setup.sh valgrind
offline=$build/voice/service/murend_offline
bench=$build/bench/voice_bench
for f in "$offline" "$bench"; do
  [ -x "$f" ] || { echo "block_instructions: $f is not built" >&2; exit 1; }
done
work=$(mktemp -d /tmp/block-instructions-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Instructions collected and calls of the processing object's block, from a
# callgrind output file; with a second argument, also the inclusive count of
# that function.
count() {
  python3 - "$@" <<'PY'
import re, sys
names, calls, total, fn, cfn = {}, 0, 0, "", ""
def name(ref):
    m = re.match(r"\((\d+)\)(?: (.*))?", ref)
    if m.group(2):
        names[m.group(1)] = m.group(2)
    return names.get(m.group(1), "")
for line in open(sys.argv[1]):
    if line.startswith("fn="):
        fn = name(line[3:].strip())
    elif line.startswith("cfn="):
        cfn = name(line[4:].strip())
    elif line.startswith("calls=") and cfn.startswith("MicArrayLtMerge::ProcessOneBlock"):
        if not fn.startswith("MicArrayLtMerge::ProcessOneBlock"):
            calls += int(line.split("=")[1].split()[0])
    elif line.startswith("summary:"):
        total = int(line.split()[1])
print(total, calls)
PY
}
inclusive() {  # file function-prefix
  callgrind_annotate --inclusive=yes "$1" 2>/dev/null | awk -v f="$2" 'index($0, f) { gsub(",", "", $1); print $1; exit }'
}
run() {  # label out-file command...
  local label=$1 out=$2
  shift 2
  valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='MicArrayLtMerge::ProcessOneBlock*' \
    "$@" >/dev/null 2>"$work/valgrind.txt" || { cat "$work/valgrind.txt" >&2; exit 1; }
  read -r total calls < <(count "$out")
  [ "$calls" -gt 0 ] || { echo "block_instructions: no block counted for $label" >&2; exit 1; }
  printf '%-44s %8d %12.0f' "$label" "$calls" "$(python3 -c "print($total / $calls)")"
}

# The benchmark objects run this many of their noise blocks
# (bench/merge_block_bench.h), the same on every build.
export CORVANE_BENCH_BLOCKS=200
printf '%-44s %8s %12s\n' "processing object (callgrind, $build)" blocks "instr/block"
assets=voice/service/assets
run "murend_offline, bundled preset and capture" "$work/offline.out" \
  "$offline" "$assets/murend.dat" "$assets/murend_capture.wav" "$work/out.wav"
tracker=$(inclusive "$work/offline.out" "RTSourceTracker::LocalizeOneBlock(Ipp32fc**)")
read -r _ calls < <(count "$work/offline.out")
printf '   tracker %10.0f\n' "$(python3 -c "print(${tracker:-0} / $calls)")"
for b in "BM_MicArrayLtMerge_Version0_Block/sources:1" "BM_MicArrayLtMerge_Version0_Block/sources:3" \
         "BM_MicArrayLtMerge_Version1_Block/4" "BM_MicArrayLtMerge_Version1_Block/6"; do
  run "$b" "$work/bench.out" "$bench" --benchmark_filter="^$b\$" --benchmark_min_time=0
  echo
done
