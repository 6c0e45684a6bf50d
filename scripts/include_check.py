#!/usr/bin/env python3
"""Every source and header of the tree compiles on its own.

The unity batches put up to sixteen sources in one unit, so a source that forgets an include
still builds when an earlier source of its batch brought the header in. This pass checks each
unit alone, syntax only (no code generated, so it costs a fraction of a build):
  - every source in BUILD/compile_commands.json (a tree configured with VELMARCH_UNITY=OFF),
    without its precompiled header, with its own flags;
  - every header under src/ that no source includes first (a source's own header, included
    before anything else, is checked by that source) as a unit of its own.
A unit that passed is remembered by its command and the digests of every file it read (the
compiler's dependency list), so a later run, in this clone or a fresh one, compiles only the
units whose inputs changed; INCLUDE_CHECK_CACHE names the folder (default: velmarch-include-check
in the user's cache folder; an empty value turns it off). Failures are never remembered.
Usage: include_check.py SOURCE_ROOT BUILD_DIR JOBS. Exits 1 when a unit fails, naming each.
"""
import hashlib
import json
import os
import tempfile
import threading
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


class Memory:
    """Passed units by key; each entry lists the files the unit read with their digests."""

    def __init__(self, folder, root, build):
        self.folder = folder
        self.root = os.path.abspath(root)
        self.build = os.path.abspath(build)
        self.digests = {}
        self.lock = threading.Lock()
        if folder:
            os.makedirs(folder, exist_ok=True)

    def _portable(self, text):
        # Another clone of the same commit reads the same files under another folder.
        return text.replace(self.build, "@BUILD@").replace(self.root, "@ROOT@")

    def _local(self, text):
        return text.replace("@BUILD@", self.build).replace("@ROOT@", self.root)

    def key(self, compiler, path, command, given):
        h = hashlib.sha256()
        for part in (compiler, self._portable(path), self._portable("\0".join(command)), given or ""):
            h.update(part.encode("utf-8", "replace"))
            h.update(b"\1")
        return h.hexdigest()

    def digest(self, path):
        with self.lock:
            if path in self.digests:
                return self.digests[path]
        try:
            with open(path, "rb") as f:
                value = hashlib.sha256(f.read()).hexdigest()
        except OSError:
            value = ""
        with self.lock:
            self.digests[path] = value
        return value

    def passed(self, key):
        if not self.folder:
            return False
        try:
            with open(os.path.join(self.folder, key + ".json")) as f:
                deps = json.load(f)
        except (OSError, ValueError):
            return False
        if not isinstance(deps, list) or not deps:
            return False
        for entry in deps:
            if not (isinstance(entry, list) and len(entry) == 2):
                return False
            value = self.digest(self._local(entry[0]))
            if not value or value != entry[1]:
                return False
        return True

    def remember(self, key, cwd, depfile):
        if not self.folder:
            return
        try:
            with open(depfile, errors="replace") as f:
                text = f.read()
        except OSError:
            return
        # Make syntax: "target: dep dep \\" lines continued, spaces in names escaped.
        text = text.replace("\\\n", " ")
        body = text.split(":", 1)[1] if ":" in text else ""
        names = [n.replace("\0", " ") for n in body.replace("\\ ", "\0").split()]
        deps = []
        for n in names:
            if n == "-":
                continue
            full = os.path.normpath(os.path.join(cwd, n))
            value = self.digest(full)
            if not value:
                return
            deps.append([self._portable(full), value])
        if not deps:
            return
        fd, tmp = tempfile.mkstemp(dir=self.folder, suffix=".tmp")
        with os.fdopen(fd, "w") as f:
            json.dump(deps, f)
        os.replace(tmp, os.path.join(self.folder, key + ".json"))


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

    default_cache = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache"),
                                 "velmarch-include-check")
    memory = Memory(os.environ.get("INCLUDE_CHECK_CACHE", default_cache), root, build)
    version = subprocess.run(["clang++", "--version"], capture_output=True, text=True).stdout
    skipped = [0]

    def run(unit):
        path, command, cwd = unit[:3]
        given = unit[3] if len(unit) > 3 else None
        key = memory.key(version, path, command, given)
        if memory.passed(key):
            with memory.lock:
                skipped[0] += 1
            return path, 0, ""
        fd, depfile = tempfile.mkstemp(suffix=".d")
        os.close(fd)
        try:
            full = command + ["-MD", "-MF", depfile]
            if given is None:
                r = subprocess.run(full, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                   errors="replace")
            else:
                r = subprocess.run(full, cwd=cwd, input=given, capture_output=True, text=True, errors="replace")
            if r.returncode == 0:
                memory.remember(key, cwd, depfile)
        finally:
            os.unlink(depfile)
        return path, r.returncode, r.stderr

    failed = 0
    with ThreadPoolExecutor(jobs) as pool:
        for path, status, err in pool.map(run, units):
            if status != 0:
                failed += 1
                print(f"include_check: {os.path.relpath(path, root)} does not compile on its own")
                print("\n".join(err.splitlines()[:20]))
    print(f"include_check: {len(units)} units, {failed} failed, {skipped[0]} unchanged since they last passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
