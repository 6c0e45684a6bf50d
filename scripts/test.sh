#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the whole suite; then builds the thread-heavy areas with ThreadSanitizer and runs
# their tests again, and runs each fuzz target for a bounded time. VELMARCH_SKIP_SETUP=1 skips the
# package install.
set -euo pipefail
cd "$(dirname "$0")/.."

[ "${VELMARCH_SKIP_SETUP:-0}" = 1 ] || scripts/setup.sh

jobs=$(nproc)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMARCH_SANITIZE=address,undefined -DVELMARCH_WERROR=ON
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan --output-on-failure -j "$jobs"

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMARCH_SANITIZE=thread -DVELMARCH_THREAD_TESTS_ONLY=ON -DVELMARCH_BENCH=OFF -DVELMARCH_WERROR=ON
cmake --build build/tsan -j "$jobs"
ctest --test-dir build/tsan --output-on-failure -j "$jobs"

# Fuzz targets: a clang tree of their own, each run for a bounded time (FUZZ_SECONDS, default 30).
scripts/fuzz.sh
