#!/bin/sh
# Builds the libFuzzer targets in a separate clang tree (build/fuzz) and runs each for a bounded
# time. FUZZ_SECONDS overrides the time per target (default 30). A crash fails the script.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
seconds="${FUZZ_SECONDS:-30}"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMARCH_FUZZ=ON -DVELMARCH_TESTS=OFF -DVELMARCH_BENCH=OFF \
  -DVELMARCH_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_itp fuzz_font fuzz_formatted_text

for target in fuzz_itp fuzz_font fuzz_formatted_text; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "fuzzing $target for ${seconds}s"
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    "$build/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$build/" "$corpus" 2>"$build/$target.log" || {
    tail -n 60 "$build/$target.log"
    echo "$target: crash (log in $build/$target.log)"
    exit 1
  }
  tail -n 12 "$build/$target.log"
done
