#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them. Arguments go to every benchmark binary.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARCH_TESTS=OFF
cmake --build build/release
for b in build/release/bench/bench_*; do
  [ -x "$b" ] && "$b" "$@"
done
