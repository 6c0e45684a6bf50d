#!/usr/bin/env bash
# Installs what is needed, builds everything once with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (the libraries also carry the fuzzer's coverage, so the same tree
# holds the tests and the fuzz targets) and runs the whole suite; then builds everything again
# as the README's run command builds velmarch (gcc, Release, no sanitizer), benchmarks included,
# with warnings as errors, and runs the whole suite there too (before it, every source and
# header is compiled on its own, syntax only, as a build without unity batches would:
# scripts/include_check.py); then builds the thread-heavy areas' tests with ThreadSanitizer and runs them again; then checks in the gcc tree that a long
# headless run holds its memory (scripts/memcheck.sh) and that a small set of damaged data files is
# named (scripts/damage_sweep.py --ci); checks that fuzz.sh's own tree configures with every target's
# libraries; last, runs every fuzz target within a total time
# (scripts/fuzz.sh: FUZZ_BUDGET seconds, 200 by default here (300 for fuzz.sh alone), shared out over the targets and the
# processors; FUZZ_SECONDS sets the seconds of each target instead). It ends with a table of
# the seconds each stage took.
#   VELMARCH_SKIP_SETUP=1  skips the package install
#   VELMARCH_JOBS          parallel compiles and tests (default: the processors)
#   VELMARCH_CCACHE_DIR    the compiler cache (default: velmarch-ccache in the user's cache
#                          folder, outside the clone, so that another clone of the same commit
#                          finds what this one compiled)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

jobs=${VELMARCH_JOBS:-$(nproc)}
start=$(date +%s)
stage_names=()
stage_seconds=()
stage_name=""
stage_start=$start

# Closes the running stage and opens the next; the table is printed however the run ends.
stage() {
  local now
  now=$(date +%s)
  if [ -n "$stage_name" ]; then
    stage_names+=("$stage_name")
    stage_seconds+=($((now - stage_start)))
  fi
  stage_name=${1:-}
  stage_start=$now
  [ -n "$stage_name" ] && echo "== $stage_name ($((now - start)) s)"
  return 0
}
table() {
  local status=$?
  [ -n "$stage_name" ] && stage
  echo "== stages ($(nproc) processors, $jobs jobs)"
  local i
  for i in "${!stage_names[@]}"; do
    printf '%6d s  %s\n' "${stage_seconds[$i]}" "${stage_names[$i]}"
  done
  printf '%6d s  %s\n' $(($(date +%s) - start)) "in all"
  if command -v ccache >/dev/null 2>&1 && [ -n "${CCACHE_DIR:-}" ]; then
    ccache --show-stats 2>/dev/null | grep -E '^(Cacheable|  Hits|  Misses|Hits|Misses)' || true
  fi
  [ "$status" -eq 0 ] || echo "== FAILED in the stage above (exit $status)"
}
trap table EXIT

if [ "${VELMARCH_SKIP_SETUP:-0}" != 1 ]; then
  stage "packages"
  scripts/setup.sh
fi

# The compiler cache: paths under the clone are hashed relative to it and the build folder is
# not hashed, so a fresh clone elsewhere hits what an earlier build of the same sources stored.
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR=${VELMARCH_CCACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/velmarch-ccache}
  export CCACHE_BASEDIR=$root
  export CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-12G}
  # The compiler's own dependency list instead of a preprocessor run on every miss.
  export CCACHE_DEPEND=1
  mkdir -p "$CCACHE_DIR"
  ccache --zero-stats >/dev/null
fi

# Mesa's llvmpipe is installed: the OpenGL device's tests must run, not skip.
export VELMARCH_REQUIRE_GL=1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELMARCH_WERROR=ON)
gcc=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DVELMARCH_WERROR=ON)

stage "sanitizer build (clang, address + undefined, fuzzer coverage)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${clang[@]}" \
  -DVELMARCH_SANITIZE=address,undefined -DVELMARCH_FUZZ=ON -DVELMARCH_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs"

stage "tests"
ctest --test-dir build/asan --output-on-failure -j "$jobs"

# The build that ships: what scripts/run.sh compiles (gcc, Release) with the tests and the
# benchmarks, so a fault that only its optimiser shows fails here; the benchmarks are compiled,
# not run (scripts/bench.sh runs them).
# Every source and header compiles on its own: the unity batches would hide a missing include.
stage "every source and header on its own (clang, syntax only)"
cmake -S . -B build/single -G Ninja -DCMAKE_BUILD_TYPE=Release "${clang[@]}" -DVELMARCH_UNITY=OFF \
  -DVELMARCH_BENCH=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
scripts/include_check.py "$root" build/single "$jobs"

stage "gcc build (Release, as the run command builds; tests and benchmarks)"
cmake -S . -B build/gcc -G Ninja -DCMAKE_BUILD_TYPE=Release "${gcc[@]}" -DVELMARCH_BENCH=ON >/dev/null
cmake --build build/gcc -j "$jobs"

stage "gcc tests"
ctest --test-dir build/gcc --output-on-failure -j "$jobs"

stage "thread-sanitizer build of the thread-heavy areas' tests"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${clang[@]}" \
  -DVELMARCH_SANITIZE=thread -DVELMARCH_THREAD_TESTS_ONLY=ON -DVELMARCH_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target velmarch_tests

stage "thread-sanitizer tests"
ctest --test-dir build/tsan --output-on-failure -j "$jobs"

# Damaged data files, a small set (scripts/damage_sweep.py --ci): a run that plays differently from
# the undamaged one without a line naming the file, or names a refused file and still ends 0, fails.
stage "damaged data files, a small set (the gcc Release tree's velmarch)"
scripts/damage_sweep.py build/gcc --ci --check --jobs "$jobs"

stage "memory of a long headless run (the gcc Release tree's velmarch)"
MEMCHECK_BUILD=build/gcc MEMCHECK_JOBS=$jobs scripts/memcheck.sh

# fuzz.sh alone builds a tree of its own without the tests, as on a fresh clone: configured here
# and its targets' libraries checked (the fuzz stage below runs the targets of the asan tree).
stage "fuzz.sh's own tree, configured as on a fresh clone"
rm -rf build/fuzz-fresh
FUZZ_BUILD="$root/build/fuzz-fresh" FUZZ_CONFIGURE_ONLY=1 scripts/fuzz.sh

stage "fuzz targets"
FUZZ_BUILD="$root/build/asan" FUZZ_JOBS="${FUZZ_JOBS:-$jobs}" FUZZ_BUDGET="${FUZZ_BUDGET:-200}" scripts/fuzz.sh
stage ""
