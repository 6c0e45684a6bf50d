#!/usr/bin/env bash
# Counts the mutable file-scope and function-static objects of each area library: symbols in
# the writable data sections (.data, .bss; not .data.rel.ro), thread-locals apart. Guard
# variables, type information and vtables are left out. Usage: scripts/count_globals.sh BUILD
# [-v] (with -v the names are listed).
set -euo pipefail
build=${1:?usage: scripts/count_globals.sh BUILD [-v]}
verbose=${2:-}
total=0
for lib in $(find "$build/src" -name 'libvelmarch_*.a' | sort); do
  area=$(basename "$lib" .a); area=${area#libvelmarch_}
  names=$(objdump -t "$lib" 2>/dev/null |
    awk '$0 ~ /[ \t](\.data|\.bss|\.tdata|\.tbss)(\.[^ \t]*)?[ \t]/ && $0 !~ /\.data\.rel\.ro/ {
           for (i = 1; i <= NF; ++i) if ($i ~ /^\.(data|bss|tdata|tbss)/) sec = $i;
           name = $NF; if (name ~ /^(_ZGV|_ZTI|_ZTS|_ZTV|\.L|__|DW\.ref\.)/ || name == sec) next;
           if ($0 ~ /[ \t]d[ \t]/) next;   # section symbols
           print (sec ~ /^\.t/ ? "thread " : "") name }' | sort)
  mutable=$(printf '%s\n' "$names" | grep -v '^thread ' | grep -c . || true)
  threads=$(printf '%s\n' "$names" | grep -c '^thread ' || true)
  total=$((total + mutable))
  printf '%-10s %4d mutable, %d thread-local\n' "$area" "$mutable" "$threads"
  if [ "$verbose" = -v ]; then printf '%s\n' "$names" | grep . | c++filt | sed 's/^/    /' || true; fi
done
printf '%-10s %4d mutable\n' total "$total"
