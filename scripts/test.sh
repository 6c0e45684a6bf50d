#!/usr/bin/env bash
# Installs what is needed, builds everything once with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (the libraries also carry the fuzzer's coverage, so the same tree
# holds the tests, the benchmarks and the fuzz targets) and runs the whole suite; then builds the
# thread-heavy areas with ThreadSanitizer and runs their tests again; then checks that a long
# headless run holds its memory (scripts/memcheck.sh); last, runs each fuzz target
# for a bounded time (FUZZ_SECONDS, default 20; FUZZ_JOBS at once, default the processors).
# VELMARCH_SKIP_SETUP=1 skips the package install.
set -euo pipefail
cd "$(dirname "$0")/.."

[ "${VELMARCH_SKIP_SETUP:-0}" = 1 ] || scripts/setup.sh

jobs=$(nproc)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
start=$(date +%s)
stage() { echo "== $1 ($(($(date +%s) - start)) s)"; }

stage "sanitizer build (clang, address + undefined, fuzzer coverage)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMARCH_SANITIZE=address,undefined -DVELMARCH_FUZZ=ON -DVELMARCH_WERROR=ON
cmake --build build/asan -j "$jobs"
stage "tests"
ctest --test-dir build/asan --output-on-failure -j "$jobs"

stage "thread-sanitizer build of the thread-heavy areas"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMARCH_SANITIZE=thread -DVELMARCH_THREAD_TESTS_ONLY=ON -DVELMARCH_BENCH=OFF -DVELMARCH_WERROR=ON
cmake --build build/tsan -j "$jobs"
stage "thread-sanitizer tests"
ctest --test-dir build/tsan --output-on-failure -j "$jobs"

stage "memory of a long headless run (plain Release build)"
scripts/memcheck.sh

stage "fuzz targets"
FUZZ_BUILD="$PWD/build/asan" FUZZ_SECONDS="${FUZZ_SECONDS:-20}" scripts/fuzz.sh
stage "done"
