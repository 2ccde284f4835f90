#!/usr/bin/env bash
# The main job: sets up and builds, then runs murend against the simulated
# audio DSP firmware on the bundled preset and capture (scripts/run_murend.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash scripts/run_murend.sh
