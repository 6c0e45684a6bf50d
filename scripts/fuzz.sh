#!/bin/sh
# Builds the libFuzzer targets and runs every one the build lists in fuzz/targets.txt for a
# bounded time, several at once, each on its seeds and its corpus folder in the build tree.
#   FUZZ_BUILD    the build tree (default build/fuzz). A tree without CMakeCache.txt, and the
#                 default one always, is configured as a clang tree with the fuzz targets; a
#                 given tree that is configured already only gets its fuzz targets built.
#   FUZZ_BUDGET   the whole run's time in seconds (default 300): each target gets its share,
#                 the budget times FUZZ_JOBS over the number of targets, 5 seconds at least
#   FUZZ_SECONDS  time per target instead of a share of the budget
#   FUZZ_JOBS     targets run at once (default: the number of processors)
#   FUZZ_CONFIGURE_ONLY=1  configures the tree and checks that every target links only what
#                 the tree builds, then stops (CI checks a fresh clone's default tree so)
# A crash, a sanitizer report (a leak too: each input's and the target's own at exit), a hang or
# memory beyond the limit fails the script, which then prints the tail of that target's log.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)

# One target: the script runs itself once per target, FUZZ_JOBS at a time.
if [ "${1:-}" = "--one" ]; then
  target=$2
  corpus="$FUZZ_TREE/corpus/$target"
  log="$FUZZ_TREE/$target.log"
  mkdir -p "$corpus"
  # The target writes its seeds into the corpus folder (the first folder it is given).
  if ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1" \
    "$FUZZ_TREE/fuzz/$target" -max_total_time="$FUZZ_SECONDS" -max_len=65536 -rss_limit_mb=4096 -timeout=25 \
      -print_final_stats=1 -artifact_prefix="$FUZZ_TREE/$target-" "$corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    cover=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
    echo "$target: ${runs:-?} runs, ${rate:-?} exec/s, ${cover:-cov: ?}"
  else
    # One block of output, so that targets failing at the same time do not interleave.
    { tail -n 60 "$log"; echo "$target: FAILED (log in $log)"; } | cat
    exit 1
  fi
  exit 0
fi

if [ -n "${FUZZ_BUILD:-}" ]; then
  case $FUZZ_BUILD in
    /*) build=$FUZZ_BUILD ;;
    *) build="$PWD/$FUZZ_BUILD" ;;
  esac
else
  build="$root/build/fuzz"
fi
jobs="${FUZZ_JOBS:-$(nproc)}"

if [ -z "${FUZZ_BUILD:-}" ] || [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVELMARCH_FUZZ=ON -DVELMARCH_TESTS=OFF -DVELMARCH_BENCH=OFF \
    -DVELMARCH_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# A library the tree does not build reaches the linker as -l<name> and fails only at the end of
# the whole build: told here, before anything is compiled.
if [ -f "$build/build.ninja" ] && grep -o -- '-lvelmarch_[A-Za-z0-9_]*' "$build/build.ninja" | sort -u | grep .; then
  echo "fuzz.sh: targets of $build link the libraries above, which the tree does not build" >&2
  exit 1
fi
if [ "${FUZZ_CONFIGURE_ONLY:-0}" = 1 ]; then
  echo "fuzz.sh: $build configured; every target links what the tree builds"
  exit 0
fi
list="$build/fuzz/targets.txt"
if [ ! -f "$list" ]; then
  echo "fuzz.sh: $build lists no fuzz targets (configure it with clang and -DVELMARCH_FUZZ=ON)" >&2
  exit 1
fi
# shellcheck disable=SC2046  # one word per target
cmake --build "$build" --target $(cat "$list")

count=$(grep -c . "$list")
if [ -n "${FUZZ_SECONDS:-}" ]; then
  seconds=$FUZZ_SECONDS
else
  seconds=$(( ${FUZZ_BUDGET:-300} * jobs / count ))
  [ "$seconds" -ge 5 ] || seconds=5
fi
echo "fuzzing $count targets for ${seconds}s each, $jobs at a time"
start=$(date +%s)
status=0
FUZZ_TREE="$build" FUZZ_SECONDS="$seconds" \
  xargs -P "$jobs" -n 1 sh "$root/scripts/fuzz.sh" --one <"$list" || status=1
echo "fuzzing took $(($(date +%s) - start))s"
if [ "$status" -ne 0 ]; then
  echo "fuzz.sh: a target failed; its log is named above" >&2
fi
exit "$status"
