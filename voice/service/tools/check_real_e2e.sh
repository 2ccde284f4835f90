#!/usr/bin/env bash
# The service with the real processing object, in its own process against the
# simulated firmware, delivers byte for byte what the same object gives when
# run directly on the same blocks.
# usage: check_real_e2e.sh SIMFW MUREND_SIM MUREND_OFFLINE ASSETS_DIR
set -euo pipefail
simfw=$1 service=$2 offline=$3 assets=$4
root=$(mktemp -d /tmp/murend-e2e-XXXXXX)
svc=
trap '[ -n "$svc" ] && kill "$svc" 2>/dev/null; rm -rf "$root"' EXIT
mkdir -p "$root"/dev "$root"/vendor/corvane "$root"/tmp/var/log "$root"/data/vendor
cp "$assets"/murend.dat "$root"/vendor/corvane/murend.dat
"$simfw" "$root" --wav "$assets"/murend_capture.wav --down-wav "$root"/service.wav --mode fast \
  --seconds 120 --wait-attach --until-end >"$root"/simfw.txt &
fw=$!
# The service starts once the firmware has published its queue (or has
# ended, and the check below fails).
while [ ! -s "$root"/dev/qvdaudio ] && kill -0 "$fw" 2>/dev/null; do sleep 0.05; done
"$service" "$root" &
svc=$!
wait "$fw"
kill "$svc"
wait "$svc" 2>/dev/null || true
svc=
grep -q "^simfw: 384000 frames sent, 0 late slots, 0 frames never sent, 384000 frames received$" "$root"/simfw.txt ||
  { cat "$root"/simfw.txt; exit 1; }
"$offline" "$assets"/murend.dat "$assets"/murend_capture.wav "$root"/direct.wav >/dev/null
cmp "$root"/service.wav "$root"/direct.wav
echo "service output identical to the object run directly (1500 blocks)"
