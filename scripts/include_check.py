#!/usr/bin/env python3
"""Every source and header of the tree compiles on its own.

The unity batches put up to sixteen sources in one unit, so a source that forgets an include
still builds when an earlier source of its batch brought the header in. This pass checks each
unit alone, syntax only (no code generated, so it costs a fraction of a build):
  - every source in BUILD/compile_commands.json (a tree configured with VELMARCH_UNITY=OFF),
    without its precompiled header, with its own flags;
  - every header under src/ that no source includes first (a source's own header, included
    before anything else, is checked by that source) as a unit of its own.
Usage: include_check.py SOURCE_ROOT BUILD_DIR JOBS. Exits 1 when a unit fails, naming each.
"""
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def source_command(entry):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out = []
    i = 0
    while i < len(args):
        a = args[i]
        if a == "-o":
            i += 2
            continue
        # The precompiled header would bring in what the source itself must include.
        if a == "-Xclang" and i + 1 < len(args) and args[i + 1] in ("-include-pch", "-include"):
            i += 4
            continue
        if a == "-Winvalid-pch" or a.startswith("-fsanitize") or a.startswith("-g") or a.startswith("-O"):
            i += 1
            continue
        out.append("-fsyntax-only" if a == "-c" else a)
        i += 1
    return out, entry["directory"]


def main():
    root, build, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    build_abs = os.path.abspath(build) + os.sep
    units = []
    for e in entries:
        path = e["file"]
        # Generated units are made by the build and checked by it.
        if not os.path.exists(path) or os.path.abspath(path).startswith(build_abs):
            continue
        units.append((path,) + source_command(e))
    src = os.path.join(root, "src")
    # A source whose first include is its own header checks that header alone already.
    first_included = set()
    for path, _, _ in units:
        try:
            with open(path, errors="replace") as f:
                for line in f:
                    if line.startswith("#include"):
                        if line.startswith('#include "'):
                            first_included.add(os.path.normpath(os.path.join(src, line.split('"')[1])))
                        break
        except OSError:
            pass
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            if name.endswith(".h") and os.path.normpath(os.path.join(folder, name)) not in first_included:
                header = os.path.join(folder, name)
                # Included by a unit of its own, as a source includes it (its constants are for
                # its includers, so the unit does not warn of them unused).
                units.append((header, ["clang++", "-std=c++20", "-x", "c++", "-fsyntax-only", "-Wall", "-Wextra",
                                       "-Werror", "-I" + src, "-I/usr/include/SDL2", "-"], root,
                              f'#include "{os.path.relpath(header, src)}"\n'))

    def run(unit):
        path, command, cwd = unit[:3]
        given = unit[3] if len(unit) > 3 else None
        if given is None:
            r = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                               errors="replace")
        else:
            r = subprocess.run(command, cwd=cwd, input=given, capture_output=True, text=True, errors="replace")
        return path, r.returncode, r.stderr

    failed = 0
    with ThreadPoolExecutor(jobs) as pool:
        for path, status, err in pool.map(run, units):
            if status != 0:
                failed += 1
                print(f"include_check: {os.path.relpath(path, root)} does not compile on its own")
                print("\n".join(err.splitlines()[:20]))
    print(f"include_check: {len(units)} units, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
