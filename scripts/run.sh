#!/usr/bin/env bash
# The main job: sets up and builds, then runs murend against the simulated
# audio DSP firmware on the bundled preset and capture (scripts/run_murend.sh).
set -euo pipefail
# It takes the job's arguments (scripts/run_murend.sh --help).
exec bash "$(dirname "$0")"/run_murend.sh "$@"
