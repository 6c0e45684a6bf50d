#!/usr/bin/env python3
"""Runs velmarch on copies of its data folder with one file damaged per run and counts the runs
whose damage goes wrong in silence, as compared with an undamaged run of the same frames.

    scripts/damage_sweep.py BUILD [--jobs 4] [--frames 60] [--only SUBSTRING] [--damages a,b] [--all]
                                  [--ci] [--check] [--cases FILE] [--replays 2]

BUILD holds velmarch and its demo data (the whole data folder is copied: every entry of BUILD
but the build system's own). The files damaged are those an undamaged run of the same frames
opens (strace tells), or with --all every file of the data folder. Each run gets a fresh copy
(hard links, the damaged file a real copy) and a fresh home whose settings file asks for a
640 x 360 picture (the frame's passes at the default size would cost most of each run; the same
files are read at any size); as root, the runs drop to the user
nobody so that a file without read rights is unreadable to them. Every run writes its trace,
screenshot and sound capture, compared with those of the undamaged run; a run that ends 0 and
differs is played again (--replays times), and counts as the same when a replay is, since on a
machine loaded past its processors a sound pass can come late. The damages: missing, empty, one
(its first byte), half, short (cut by one byte), zero, flip, flip2 and flip3 (three bytes each,
from three seeds), garbage, sparse (its bytes, then a hole up to 3 GB), folder, fifo, loop (a
link to itself) and unreadable. --cases FILE runs the lines "FILE DAMAGE" of a file (or the
table lines of an earlier sweep) alone. Verdicts:
  told     a line names the file, and the run ends 1 (or the line calls the file optional)
  same     no line names it, the run ends 0 and plays as the undamaged one (the damage did not matter)
  told0    a line names the file as refused, yet the run ends 0 (a needed file counts into the status)
  unnamed  the run ends 1 or plays differently, and no line names the file
  hang     longer than --timeout seconds
  crash    ended by a signal
told0, unnamed, hang and crash are faults. --ci runs the small set CI runs (CI_CASES, well under
two minutes on four processors), --later the damages still to be named (CI_LATER); --check ends 1
when any run is a fault. The table and the counts go
to standard output.
"""
import argparse
import concurrent.futures
import filecmp
import os
import random
import re
import stat
import subprocess
import sys
import tempfile
import zlib

# What a build tree holds besides the data folder: the build system's own files and folders,
# and velmarch itself (linked into each copy on its own).
BUILD_ENTRIES = {"CMakeFiles", "src", "tests", "tools", "bench", "fuzz", "settings_home", "Testing", "velmarch",
                 "CMakeCache.txt", "build.ninja", "cmake_install.cmake", "CTestTestfile.cmake",
                 "compile_commands.json", "areas.txt", "DartConfiguration.tcl"}
# The set CI runs (--ci): damages of each kind over the kinds of demo file a short new game
# reads (programs, models, textures, motions, tables, scripts, streams, fonts, literal texts,
# the asset archive), each of which the run names today.
CI_CASES = [
    ("system/fontdat/font.itf", "missing"), ("system/fontdat/font.itf", "half"),
    ("system/fontdat/sjisutf8.dat", "missing"), ("system/lit_rtxt.csv", "folder"), ("system/lit_atxt.csv", "empty"),
    ("system/title.it3", "garbage"), ("pcshader/shdlist.csv", "missing"), ("pcshader/demo_skin_v.shd", "empty"),
    ("pcshader/demo_mesh_v.shd", "zero"), ("pcshader/demo_tex_p.shd", "garbage"), ("pcshader/basic3p.shd", "one"),
    ("chr/pc_demo/pc_demo.it3", "short"), ("chr/pc_demo/pc_demo.itp", "garbage"),
    ("chr/pc_demo/pc_demo.mtd", "unreadable"), ("chr/pc_demo2/pc_demo2.it3", "zero"),
    ("chr/pc_demo3/pc_demo3.itp", "half"), ("chr/mons_demo/mons_demo.mtd", "garbage"),
    ("map/demo01/demo01.it3", "half"), ("map/demo01/demo01_sky.it3", "short"),
    ("map/demo01/demo01_ground.itp", "one"), ("map/demo01/demo01.arb", "missing"),
    ("text/pc.tbb", "missing"), ("text/status.tbb", "zero"), ("text/balance.tbb", "half"),
    ("text/soundefx.tbb", "zero"), ("text/voice.tbb", "missing"), ("text/minimap.tbb", "missing"),
    ("text/mapname.tbb", "short"), ("text/lensfl.tbb", "missing"), ("text/bgmtbl.tbb", "fifo"),
    ("text/mons_demo.sab", "empty"), ("script/system.bin", "garbage"), ("script/demo01.bin", "missing"),
    ("script/inccc.scp", "missing"), ("subast99.xai", "short"), ("efx_ze9/demo.efh", "half"),
    ("bgm/field_melody.ogg", "empty"), ("bgm/field_melody.ogg", "flip"),
    ("inc/opepunc.txt", "missing"), ("inc/scrpunc.txt", "missing"), ("inc/mtdpunc.txt", "missing"),
    ("pcshader/custom/pyrel/general_p.shd", "missing"), ("text/mapwarp.tbb", "missing"),
    ("text/mapainfo.tlb", "missing"), ("text/seinfo.dat", "missing"), ("text/tips.tbb", "missing"),
    ("map/entry/demo01.ent", "missing"), ("pcshader/basic3v.shd", "missing"),
    ("voice_en/v0001.opus", "short"), ("text/sedef.tbl", "flip"), ("text/timeatk.tbb", "garbage"),
    ("pcshader/demo_skin_v.ssf", "half"),
    # A damaged first page of sound (after a seek the decoders step over it in silence), a name
    # changed in a file that names others (the map's arguments, the shader list, the music table),
    # a stray byte or a bare character in a script text, a 3 GB sparse file, a link loop, a
    # built-in program without its layout and a symbol file cut inside a comment.
    ("bgm/title_bass.ogg", "flip"), ("map/demo01/demo01.arb", "flip"), ("map/demo01/demo01.arb", "flip2"),
    ("pcshader/shdlist.csv", "flip2"), ("chr/mons_demo/mons_demo.mtd", "flip2"),
    ("chr/pc_demo/pc_demo.it3", "sparse"), ("text/pc.tbb", "loop"), ("pcshader/basic3v.ssf", "missing"),
    ("script/inccc3.scp", "half"), ("text/bgmtbl.tbb", "flip"), ("script/voicedef.scp", "flip"),
    ("text/state.tbb", "flip"), ("text/pc.tbb", "flip"),
]
# Damages a short new game still meets without the run saying so, or names while it ends 0
# (--later runs them): each goes into CI_CASES once its file is named and counted.
CI_LATER = [
]
# flip, flip2 and flip3 flip three bytes each, at places drawn from three seeds; sparse leaves
# the file's bytes and stretches it with a hole to 3 GB; loop puts a link to itself in its place.
DAMAGES = ["missing", "empty", "one", "half", "short", "zero", "flip", "flip2", "flip3", "garbage", "sparse",
           "folder", "fifo", "loop", "unreadable"]
SPARSE_BYTES = 3 * 1024 ** 3
NOBODY = 65534


def data_entries(build):
    """The entries of the data folder: all of BUILD but the build system's own."""
    return sorted(e for e in os.listdir(build) if e not in BUILD_ENTRIES and not e.startswith(".")
                  and not e.endswith((".cmake", ".ninja", ".log")))


def data_files(build):
    out = []
    for entry in data_entries(build):
        top = os.path.join(build, entry)
        if os.path.isfile(top):
            out.append(entry)
            continue
        for folder, _, names in os.walk(top):
            for name in names:
                out.append(os.path.relpath(os.path.join(folder, name), build))
    return sorted(out)


# The settings every run's home starts with: the rest of the settings take their defaults.
SMALL_PICTURE = '<Settings><Resolution Width="640" Height="360"/></Settings>\n'


def make_home(home, owner=None):
    """The run's home with its settings file, owned by owner (a user id) when given."""
    folder = os.path.join(home, "velmarch", "Ze9")
    os.makedirs(folder)
    with open(os.path.join(folder, "settings.xml"), "w") as f:
        f.write(SMALL_PICTURE)
    if owner is not None:
        for path in (home, os.path.join(home, "velmarch"), folder, os.path.join(folder, "settings.xml")):
            os.chown(path, owner, owner)


def used_files(build, frames, files):
    """The data files a run of the undamaged folder opens."""
    with tempfile.TemporaryDirectory() as home:
        make_home(home)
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
    if kind == "loop":
        os.symlink(os.path.basename(path), path)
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
    elif kind.startswith("flip"):
        b = bytearray(data)
        for _ in range(3):
            if b:
                b[rnd.randrange(len(b))] ^= rnd.randrange(1, 256)
        data = bytes(b)
    elif kind == "garbage":
        data = bytes(rnd.randrange(256) for _ in range(max(len(data), 64)))
    with open(path, "wb") as f:
        f.write(data)
        if kind == "sparse":
            f.truncate(SPARSE_BYTES)
    if kind == "unreadable":
        os.chmod(path, 0)


OUTPUTS = ("trace.txt", "shot.png", "sound.wav")


def play(args, build, rel, kind, keep=None):
    """One run on a fresh copy of the data folder, rel damaged by kind (none when rel is None):
    its exit status (None: a hang), its output, and whether it played as the run kept in keep."""
    root = tempfile.mkdtemp(prefix="sweep-", dir=args.scratch)
    try:
        data = os.path.join(root, "data")
        os.mkdir(data)
        os.link(os.path.join(build, "velmarch"), os.path.join(data, "velmarch"))
        for entry in data_entries(build):
            src = os.path.join(build, entry)
            if os.path.isdir(src):
                subprocess.run(["cp", "-al", src, os.path.join(data, entry)], check=True)
            elif os.path.exists(src):
                os.link(src, os.path.join(data, entry))
        if rel is not None:
            damage(os.path.join(data, rel), kind, zlib.crc32(f"{rel}:{kind}".encode()))
        home = os.path.join(root, "home")
        out = os.path.join(root, "out")
        os.mkdir(home)
        os.mkdir(out)
        make_home(home, NOBODY if os.geteuid() == 0 else None)
        env = dict(os.environ, XDG_DATA_HOME=home, HOME=home)
        command = [os.path.join(data, "velmarch"), "--headless", "--new-game", "--frames", str(args.frames),
                   "--trace", os.path.join(out, OUTPUTS[0]), "--screenshot", os.path.join(out, OUTPUTS[1]),
                   "--audio-capture", os.path.join(out, OUTPUTS[2])]
        if os.geteuid() == 0:
            os.chown(out, NOBODY, NOBODY)
            os.chmod(root, 0o755)
            command = ["setpriv", "--reuid", str(NOBODY), "--regid", str(NOBODY), "--clear-groups"] + command
        try:
            done = subprocess.run(command, env=env, capture_output=True, timeout=args.timeout)
            code = done.returncode
            text = (done.stdout + done.stderr).decode("utf-8", "replace")
        except subprocess.TimeoutExpired as expired:
            code = None
            text = ((expired.stdout or b"") + (expired.stderr or b"")).decode("utf-8", "replace")
        if keep is not None:
            os.makedirs(keep, exist_ok=True)
            for name in OUTPUTS:
                if os.path.exists(os.path.join(out, name)):
                    subprocess.run(["cp", os.path.join(out, name), os.path.join(keep, name)], check=True)
            return code, text, []
        differ = [n for n in OUTPUTS
                  if os.path.exists(os.path.join(out, n)) != os.path.exists(os.path.join(args.baseline, n)) or
                  (os.path.exists(os.path.join(out, n)) and
                   not filecmp.cmp(os.path.join(out, n), os.path.join(args.baseline, n), shallow=False))]
        return code, text, differ
    finally:
        subprocess.run(["rm", "-rf", root])


def run_one(args, build, rel, kind):
    code, text, differ = play(args, build, rel, kind)
    # The sound of a run on a machine loaded past its processors can come a pass late: a run that
    # ends 0 and differs is played again, and counts as the same when a replay is.
    for _ in range(args.replays):
        if code != 0 or not differ:
            break
        again = play(args, build, rel, kind)
        if again[0] == 0 and not again[2]:
            code, text, differ = again
    same = not differ
    base = os.path.basename(rel)
    named = [line for line in text.splitlines() if base.lower() in line.lower() and "velmarch:" not in line]
    optional = any("optional" in line.lower() for line in named)
    if code is None:
        verdict = "hang"
    elif code < 0 or code > 128:
        verdict = "crash"
    elif named:
        verdict = "told" if code != 0 or optional else "told0"
    elif code == 0 and same:
        verdict = "same"
    else:
        verdict = "unnamed"
    return rel, kind, verdict, code, differ, named[0] if named else ""


FAULTS = ("told0", "unnamed", "hang", "crash")
VERDICTS = ("told", "same") + FAULTS


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--frames", type=int, default=60)
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--timeout", type=int, default=120)
    parser.add_argument("--replays", type=int, default=2, help="replays of a run that ends 0 and differs")
    parser.add_argument("--only", default="")
    parser.add_argument("--damages", default=",".join(DAMAGES))
    parser.add_argument("--scratch", default=tempfile.gettempdir())
    parser.add_argument("--ci", action="store_true", help="the small set CI runs")
    parser.add_argument("--later", action="store_true", help="the damages still to be named (CI_LATER)")
    parser.add_argument("--check", action="store_true", help="exit 1 when a run is a fault")
    parser.add_argument("--cases", help='a file of lines "FILE DAMAGE", or of table lines, to run alone')
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    kinds = args.damages.split(",")
    with tempfile.TemporaryDirectory(dir=args.scratch) as baseline:
        args.baseline = baseline
        # The undamaged run, twice: a game that does not play the same way twice cannot be compared
        # (a loaded machine's late sound pass is given as many tries as a damaged run's).
        for _ in range(args.replays + 2):
            code, text, _ = play(args, build, None, None, keep=baseline)
            if code != 0:
                print(f"the undamaged run ends {code}:\n{text[-2000:]}")
                return 1
            code, text, differ = play(args, build, None, None)
            if code == 0 and not differ:
                break
        else:
            print(f"two undamaged runs differ in {', '.join(differ)}: runs cannot be compared")
            return 1
        if args.cases:
            # Lines "FILE DAMAGE" (as the table prints them: the verdict first is passed over).
            todo = []
            for line in open(args.cases):
                words = line.split()
                if len(words) >= 3 and words[0] in VERDICTS:
                    words = [words[2], words[1]]
                if len(words) >= 2 and not line.startswith("#"):
                    todo.append((words[0], words[1]))
            files = sorted({f for f, _ in todo})
        elif args.ci or args.later:
            todo = [(f, k) for f, k in (CI_CASES if args.ci else []) + (CI_LATER if args.later else [])
                    if args.only in f and k in kinds]
            missing = [f for f, _ in todo if not os.path.exists(os.path.join(build, f))]
            if missing:
                print("no such data files: " + ", ".join(sorted(set(missing))))
                return 1
            files = sorted({f for f, _ in todo})
        else:
            files = [f for f in data_files(build) if args.only in f]
            if not args.all:
                files = used_files(build, args.frames, files)
            todo = [(f, k) for f in files for k in kinds]
        counts = {}
        by_kind = {}
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for rel, kind, verdict, code, differ, line in pool.map(lambda t: run_one(args, build, *t), todo):
                counts[verdict] = counts.get(verdict, 0) + 1
                if verdict in FAULTS:
                    by_kind[kind] = by_kind.get(kind, 0) + 1
                played = "same" if not differ else "differs(" + ",".join(n.split(".")[0] for n in differ) + ")"
                print(f"{verdict:7} {kind:10} {rel:40} exit {code} {played:7} {line[:140]}", flush=True)
    print(f"{len(files)} files, {len(todo)} runs: " + ", ".join(f"{k} {v}" for k, v in sorted(counts.items())))
    print("faults by damage: " + ", ".join(f"{k} {by_kind.get(k, 0)}" for k in kinds))
    faults = sum(counts.get(v, 0) for v in FAULTS)
    if args.check and faults:
        print(f"damage_sweep: {faults} run(s) went wrong without saying so (told0, unnamed, hang or crash)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
