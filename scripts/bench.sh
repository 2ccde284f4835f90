#!/usr/bin/env bash
# Benchmark set-up and run (host only): installs the comparison libraries,
# configures the `bench` preset (build/bench), builds voice_bench, runs it and
# prints every corvane time as a ratio to FFTW and KissFFT of the same kind
# and size (benchmarks named <Kind>/<library>/<size>). Each benchmark runs
# 10 times, randomly interleaved with the others, and the best time counts,
# which keeps the ratios steady on a busy machine. Extra arguments go to the
# benchmark program, for example
#   bash scripts/bench.sh --benchmark_filter=RealFft
# Then it runs the whole voice path on the living-room scenes: murend's
# processing object through the bundled preset (voice_eval) and, on the same
# scenes, the echo cancellers of SpeexDSP and WebRTC (peer_eval), each with its
# figures per room and its processing time per 256-sample block. Last, the
# instructions per block of each processing object, counted by callgrind
# (bench/block_instructions.sh), the figure that holds on a busy machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh libbenchmark-dev libfftw3-dev libkissfft-dev pkg-config python3 \
  libspeexdsp-dev libwebrtc-audio-processing-dev
cmake --preset bench
cmake --build build/bench -j "$(nproc)" --target voice_bench peer_eval voice_eval murend_offline
out=build/bench/voice_bench.json
build/bench/bench/voice_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.05 --benchmark_display_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json "$@"
python3 - "$out" <<'PY'
import json, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
# the best of the repetitions
times = {}
for b in runs:
    times.setdefault(b["run_name"], []).append(b["real_time"])
med = {k: min(v) for k, v in times.items()}
print()
print("%-32s %10s %9s %9s" % ("benchmark (best)", "time ns", "/ fftw", "/ kissfft"))
for name in sorted(med):
    parts = name.split("/")
    if len(parts) < 3 or parts[1] != "corvane":
        continue
    def ratio(lib):
        ref = med.get("/".join([parts[0], lib] + parts[2:]))
        return "%9.2f" % (med[name] / ref) if ref else "%9s" % "-"
    print("%-32s %10.1f %s %s" % (name, med[name], ratio("fftw"), ratio("kissfft")))
PY

echo
echo "murend's processing object, bundled preset (voice_eval):"
build/bench/voice/service/voice_eval build/bench/voice_eval_speech voice/service/assets/murend.dat 2>/dev/null
echo
build/bench/bench/peer_eval build/bench/voice_eval_speech
echo
bash bench/block_instructions.sh build/bench
