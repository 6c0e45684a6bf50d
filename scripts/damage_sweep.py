#!/usr/bin/env python3
"""Runs velmarch on copies of its data folder with one file damaged per run and counts the runs
that accept the damage in silence: exit 0 and no line naming the file.

    scripts/damage_sweep.py BUILD [--jobs 4] [--frames 60] [--only SUBSTRING] [--damages a,b] [--all]

BUILD holds velmarch and its demo data. The files damaged are those an undamaged run of the same
frames opens (strace tells), or with --all every file of the data folder. Each run gets a fresh
copy (hard links, the damaged file a real copy) and a fresh home; as root, the runs drop to the
user nobody so that a file without read rights is unreadable to them. Verdicts: "told" (a line
names the file), "unnamed" (the run failed, no line names the file), "silent" (exit 0, no line),
"hang" (longer than --timeout seconds), "crash" (ended by a signal). The table and the counts go
to standard output.
"""
import argparse
import concurrent.futures
import os
import random
import re
import stat
import subprocess
import sys
import tempfile
import zlib

DATA_ENTRIES = ["bgm", "chr", "efx_ze9", "inc", "map", "movie", "pcshader", "savefile", "script", "se",
                "system", "text", "voice", "voice_en", "subast99.xai"]
DAMAGES = ["missing", "empty", "one", "half", "short", "zero", "flip", "garbage", "folder", "fifo",
           "unreadable"]
NOBODY = 65534


def data_files(build):
    out = []
    for entry in DATA_ENTRIES:
        top = os.path.join(build, entry)
        if os.path.isfile(top):
            out.append(entry)
            continue
        for folder, _, names in os.walk(top):
            for name in names:
                out.append(os.path.relpath(os.path.join(folder, name), build))
    return sorted(out)


def used_files(build, frames, files):
    """The data files a run of the undamaged folder opens."""
    with tempfile.TemporaryDirectory() as home:
        log = os.path.join(home, "trace")
        subprocess.run(["strace", "-f", "-qq", "-e", "trace=openat", "-o", log, os.path.join(build, "velmarch"),
                        "--headless", "--new-game", "--frames", str(frames)],
                       env=dict(os.environ, XDG_DATA_HOME=home, HOME=home), capture_output=True, check=False)
        text = re.sub("/+", "/", open(log, errors="replace").read())
    return [f for f in files if '"' + os.path.join(build, f) + '"' in text]


def damage(path, kind, seed):
    rnd = random.Random(seed)
    data = open(path, "rb").read()
    os.unlink(path)  # a hard link to the pristine copy: never written through
    if kind == "missing":
        return
    if kind == "folder":
        os.mkdir(path)
        return
    if kind == "fifo":
        os.mkfifo(path)
        return
    if kind == "empty":
        data = b""
    elif kind == "one":
        data = data[:1]
    elif kind == "half":
        data = data[:len(data) // 2]
    elif kind == "short":
        data = data[:-1]
    elif kind == "zero":
        data = bytes(len(data))
    elif kind == "flip":
        b = bytearray(data)
        for _ in range(3):
            if b:
                b[rnd.randrange(len(b))] ^= rnd.randrange(1, 256)
        data = bytes(b)
    elif kind == "garbage":
        data = bytes(rnd.randrange(256) for _ in range(max(len(data), 64)))
    with open(path, "wb") as f:
        f.write(data)
    if kind == "unreadable":
        os.chmod(path, 0)


def run_one(args, build, rel, kind):
    root = tempfile.mkdtemp(prefix="sweep-", dir=args.scratch)
    try:
        data = os.path.join(root, "data")
        os.mkdir(data)
        os.link(os.path.join(build, "velmarch"), os.path.join(data, "velmarch"))
        for entry in DATA_ENTRIES:
            src = os.path.join(build, entry)
            if os.path.isdir(src):
                subprocess.run(["cp", "-al", src, os.path.join(data, entry)], check=True)
            elif os.path.exists(src):
                os.link(src, os.path.join(data, entry))
        damage(os.path.join(data, rel), kind, zlib.crc32(f"{rel}:{kind}".encode()))
        home = os.path.join(root, "home")
        os.mkdir(home)
        env = dict(os.environ, XDG_DATA_HOME=home, HOME=home)
        command = [os.path.join(data, "velmarch"), "--headless", "--new-game", "--frames", str(args.frames)]
        if os.geteuid() == 0:
            os.chown(home, NOBODY, NOBODY)
            os.chmod(root, 0o755)
            command = ["setpriv", "--reuid", str(NOBODY), "--regid", str(NOBODY), "--clear-groups"] + command
        try:
            done = subprocess.run(command, env=env, capture_output=True, timeout=args.timeout)
            code = done.returncode
            text = (done.stdout + done.stderr).decode("utf-8", "replace")
        except subprocess.TimeoutExpired as expired:
            code = None
            text = ((expired.stdout or b"") + (expired.stderr or b"")).decode("utf-8", "replace")
        base = os.path.basename(rel)
        named = [line for line in text.splitlines() if base.lower() in line.lower() and "velmarch:" not in line]
        if code is None:
            verdict = "hang"
        elif code < 0 or code > 128:
            verdict = "crash"
        elif named:
            verdict = "told"
        elif code == 0:
            verdict = "silent"
        else:
            verdict = "unnamed"
        return rel, kind, verdict, code, named[0] if named else ""
    finally:
        subprocess.run(["rm", "-rf", root])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--frames", type=int, default=60)
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--timeout", type=int, default=120)
    parser.add_argument("--only", default="")
    parser.add_argument("--damages", default=",".join(DAMAGES))
    parser.add_argument("--scratch", default=tempfile.gettempdir())
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    kinds = args.damages.split(",")
    files = [f for f in data_files(build) if args.only in f]
    if not args.all:
        files = used_files(build, args.frames, files)
    todo = [(f, k) for f in files for k in kinds]
    counts = {}
    silent = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for rel, kind, verdict, code, line in pool.map(lambda t: run_one(args, build, *t), todo):
            counts[verdict] = counts.get(verdict, 0) + 1
            if verdict == "silent":
                silent[kind] = silent.get(kind, 0) + 1
            print(f"{verdict:7} {kind:10} {rel:40} exit {code} {line[:140]}", flush=True)
    print(f"{len(files)} files, {len(todo)} runs: " + ", ".join(f"{k} {v}" for k, v in sorted(counts.items())))
    print("silent by damage: " + ", ".join(f"{k} {silent.get(k, 0)}" for k in kinds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
