#!/usr/bin/env bash
# Installs what is needed, builds velmarch and its demo data and runs it. Without arguments it
# runs 300 frames headless and saves the last one as velmarch.png; arguments replace those and
# are passed to velmarch. VELMARCH_SKIP_SETUP=1 skips the package install.
set -euo pipefail
cd "$(dirname "$0")/.."

[ "${VELMARCH_SKIP_SETUP:-0}" = 1 ] || scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARCH_TESTS=OFF
cmake --build build/release --target velmarch demo_data
[ $# -gt 0 ] || set -- --headless --frames 300 --screenshot velmarch.png
exec build/release/velmarch "$@"
