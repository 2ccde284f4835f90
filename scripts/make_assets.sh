#!/usr/bin/env bash
# Rebuilds murend's bundled assets from their sources: the default preset
# (voice/service/assets/murend.dat from murend_default.txt) and the simulated
# 6-channel room capture (voice/service/assets/murend_capture.wav, one of the
# living-room scenes, its speech rendered by espeak-ng) with its talker image
# of microphone 0 (murend_talker.wav, for scoring).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build/assets
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target murend_preset room_capture voice_eval_speech >/dev/null
assets=voice/service/assets
"$build"/voice/service/murend_preset "$assets"/murend_default.txt "$assets"/murend.dat
"$build"/voice/service/room_capture "$build"/voice_eval_speech "$assets"/murend_capture.wav "$assets"/murend_talker.wav
echo "made $assets/murend.dat ($(stat -c %s "$assets"/murend.dat) bytes), $assets/murend_capture.wav ($(stat -c %s "$assets"/murend_capture.wav) bytes) and $assets/murend_talker.wav ($(stat -c %s "$assets"/murend_talker.wav) bytes)"
