#!/usr/bin/env bash
# The main job: installs what the build needs, builds the host release and runs
# the voice library's smoke program. (The service itself is not built yet.)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset host >/dev/null
cmake --build build/host -j "$(nproc)" >/dev/null
./build/host/tests/foundation_smoke
