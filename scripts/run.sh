#!/usr/bin/env bash
# Installs what is needed, builds velmarch and runs it on its built-in demo data.
# Arguments are passed to velmarch. VELMARCH_SKIP_SETUP=1 skips the package install.
set -euo pipefail
cd "$(dirname "$0")/.."

[ "${VELMARCH_SKIP_SETUP:-0}" = 1 ] || scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARCH_TESTS=OFF
cmake --build build/release --target velmarch
exec build/release/velmarch "$@"
