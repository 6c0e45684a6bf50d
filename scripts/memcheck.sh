#!/usr/bin/env bash
# Checks that a long headless run holds its memory: the resident peak of a 10,000-frame run
# (VmHWM, read from /proc while it runs) may exceed that of a 100-frame run by at most 5 %.
# A headless run steps a fixed frame time, so both runs do the same first 100 frames. Uses a
# plain Release tree: sanitizer builds make the resident size meaningless. MEMCHECK_BUILD names
# an existing plain tree to use as it is configured (the test command passes its gcc tree);
# without it the check configures build/memcheck itself. MEMCHECK_FRAMES overrides the 10,000
# frames.
set -euo pipefail
cd "$(dirname "$0")/.."

frames="${MEMCHECK_FRAMES:-10000}"
build=${MEMCHECK_BUILD:-build/memcheck}
if [ -z "${MEMCHECK_BUILD:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARCH_TESTS=OFF -DVELMARCH_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "${MEMCHECK_JOBS:-$(nproc)}" --target velmarch >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs velmarch for $1 frames in its build folder; prints the last VmHWM seen, in kB.
peak_kb() {
  (cd "$build" && exec ./velmarch --headless --frames "$1") >"$work/out" 2>&1 &
  local pid=$! hwm=0 line
  while kill -0 "$pid" 2>/dev/null; do
    line=$(grep -s '^VmHWM:' "/proc/$pid/status" || true)
    [ -n "$line" ] && hwm=$(echo "$line" | awk '{print $2}')
    sleep 0.05
  done
  if ! wait "$pid"; then
    echo "memcheck: velmarch --frames $1 failed" >&2
    cat "$work/out" >&2
    exit 1
  fi
  echo "$hwm"
}

early=$(peak_kb 100)
late=$(peak_kb "$frames")
echo "memcheck: resident peak $early kB after 100 frames, $late kB after $frames frames"
if [ "$early" -le 0 ] || [ $((late * 100)) -gt $((early * 105)) ]; then
  echo "memcheck: FAILED: the resident memory grew more than 5 %" >&2
  exit 1
fi
echo "memcheck: ok"
