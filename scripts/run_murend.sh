#!/usr/bin/env bash
# murend's main job on the host: sets up, builds, starts the simulated audio
# DSP firmware and the service on a temporary board root with the bundled
# preset and capture, and reports when the capture has been played:
# blocks processed, blocks dropped, the real-time factor of the processing,
# the echo reduction on the output, what the processing leaves of the talker,
# and where the output WAV and the log are.
#
# The service runs as `murend_sim` (murend's library with every path below the
# root and the audio control stand-in) with the real processing object.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MUREND_BUILD:-build/host}
bash scripts/setup.sh
# Every option this job relies on is set here, whatever the directory held.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_VOICE=ON >/dev/null
service=murend_sim offline=murend_offline object="the real processing object"
cmake --build "$build" -j "$(nproc)" --target simfw "$service" "$offline" murend_score >/dev/null

bin=$build/voice/service
assets=voice/service/assets
root=$(mktemp -d /tmp/murend-run-XXXXXX)
mkdir -p "$root"/dev "$root"/vendor/corvane "$root"/tmp/var/log "$root"/data/vendor
cp "$assets"/murend.dat "$root"/vendor/corvane/murend.dat
out=$root/murend_out.wav

"$build"/platform/simfw/simfw "$root" --wav "$assets"/murend_capture.wav --down-wav "$out" \
  --mode realtime --seconds 30 --wait-attach --until-end >"$root"/simfw.txt &
fw=$!
for _ in $(seq 100); do [ -s "$root"/dev/qvdaudio ] && break; sleep 0.05; done
"$bin/$service" "$root" &
svc=$!
wait "$fw"
kill "$svc" 2>/dev/null || true
wait "$svc" 2>/dev/null || true

read -r sent dropped received < <(sed -n 's/^simfw: \([0-9]*\) frames sent, \([0-9]*\) frames dropped, \([0-9]*\) frames received$/\1 \2 \3/p' "$root"/simfw.txt)
rtf=$("$bin/$offline" "$assets"/murend.dat "$assets"/murend_capture.wav "$root"/offline.wav | sed -n 's/^real-time factor: //p')
score=$("$bin"/murend_score "$assets"/murend_capture.wav "$out" "$assets"/murend_talker.wav)
erle=$(sed -n 's/^echo reduction: //p' <<<"$score")
talker=$(sed -n 's/^talker level: //p' <<<"$score")

echo "murend main job, with $object"
echo "  capture:           $assets/murend_capture.wav ($((sent / 256)) blocks sent by the firmware)"
echo "  blocks processed:  $((received / 256))"
echo "  blocks dropped:    $((dropped / 256)) (up ring full), $(( (sent - received) / 256 )) not returned"
echo "  real-time factor:  $rtf"
echo "  echo reduction:    $erle (microphone 0 in, output channel 0 out, far-end-only stretches)"
echo "  talker level:      $talker (talker alone at microphone 0 in, output channel 0 out, near-end-only stretches)"
echo "  output WAV:        $out"
echo "  log:               $root/tmp/var/log/voice.log"
