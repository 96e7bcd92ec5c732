#!/usr/bin/env python3
"""What a tape device's pipe and a back-up spanning cartridges cost, against
the same work without them, in the same run, taking turns.

    bench/span_bench.py [BUILD-DIR]

Its rows come from tape_backup_rows and spanned_rows (each returns its
markdown rows and a note naming the set-up), and each adds its figures to
benchlib's summary (B.SUMMARY), so that a report can take them as they are.

Rows (ZOB_BENCH_RUNS rounds, default 5, the order reversed every other
round; each side timed as a whole process tree: wall, and CPU = user +
system of zob-tape and its children):
  tape back-up     `zob-tape backup C 1` onto the emulated tape drive of the
                   test suite (one cartridge with no capacity: nothing
                   spans), where tar writes into a pipe and zob-tape puts
                   each 64 KiB record on the tape, against tar with the very
                   argument vector zob-tape gives it (read from a logging
                   `tar` first on PATH in a round that is not timed) writing
                   the emulated device itself, its snapshot removed and the
                   tape rewound before each run (zob-tape's run started
                   afresh by `zob-tape check`, not timed, so that each
                   back-up is written from the start of the cartridge)
  spanned verify   `zob-tape verify C` of a back-up spanning three directory
                   cartridges (the first labelled with a capacity, the
                   changer taking blank ones), against the same tree backed
                   up on one cartridge with no capacity
  spanned restore  `zob-tape restore --drive C --to DIR` of the two, the
                   target emptied before each run (not timed)

Both drive directories are uncompressed (ZOB_TAPE_COMPRESSION=none), where a
hop through a pipe weighs most. The tree (about 300 MiB: 6,000 files of 1 to
32 KiB and two random files of 100 MiB) is made once into
BENCH_DIR/tree-span; the emulated drives keep their cartridges in BENCH_DIR
too, on the same disk. Each row gives the median with [min-max] over the
rounds, and the ratio of each round's pair. Prints markdown.
"""
import os
import statistics
import subprocess
import sys

import benchlib as B
import trees

UNCOMPRESSED = {"ZOB_TAPE_COMPRESSION": "none"}
CHANGER = {"ZOB_TAPE_CHANGER": "1"}


def span_tree():
    root = os.path.join(B.WORK, "tree-span")
    if os.path.exists(os.path.join(root, trees.MARKER)):
        return root
    B.fresh_dir(root)
    trees.write_slices(root, 60, 100, 1024, 32768, 7, 1 << 20)
    trees.write_random_files(os.path.join(root, "large"), 2, 100)
    open(os.path.join(root, trees.MARKER), "w").close()
    return root


def spread(xs):
    return "%s [%s-%s]" % (B.seconds(statistics.median(xs)), B.seconds(min(xs)), B.seconds(max(xs)))


def ratios(a, b, of):
    rs = [of(x) / of(y) for x, y in zip(a.samples, b.samples) if of(y) > 0]
    return "%.3f [%.3f-%.3f]" % (statistics.median(rs), min(rs), max(rs)) if rs else "-"


def table_head():
    return ["| what | side | command | wall | CPU |", "|---|---|---|---|---|"]


def pair_rows(what, zob, ref):
    wall, cpu = (lambda s: s.wall), (lambda s: s.cpu)
    return ["| %s | measured | `%s` | %s | %s |" % (what, zob.label, spread([s.wall for s in zob.samples]),
                                                    spread([s.cpu for s in zob.samples])),
            "| | reference | `%s` | %s | %s |" % (ref.label, spread([s.wall for s in ref.samples]),
                                                  spread([s.cpu for s in ref.samples])),
            "| | ratio, pair by pair | | %s | %s |" % (ratios(zob, ref, wall), ratios(zob, ref, cpu))]


class Emulator:
    """A drive folder of the emulated tape drive, one cartridge loaded."""

    def __init__(self, build, name):
        self.lib = os.path.join(build, "libzob_tape_emulator.so")
        self.tool = os.path.join(build, "tape-emu")
        if not (os.path.exists(self.lib) and os.path.exists(self.tool)):
            raise B.BenchError("the tape emulator: " + B.NOT_AVAILABLE)
        self.dir = os.path.join(B.WORK, name + "-emulated")
        subprocess.run(["rm", "-rf", "--", self.dir], check=True)
        for args in (["init", self.dir, "1", "0", "0"], ["load", self.dir, "1"]):
            subprocess.run([self.tool] + args, check=True)
        self.device = os.path.join(self.dir, "nst0")

    def env(self):
        return {"LD_PRELOAD": self.lib, "ZOB_TAPE_EMULATOR": self.dir}

    def rewind(self):
        subprocess.run(["mt", "-f", self.device, "rewind"], env=B.tar_env(self.env()), check=True)


def tape_backup_rows(build, tree):
    mine, theirs = Emulator(build, "span-zob"), Emulator(build, "span-tar")
    drive = B.TapeDrive(build, "span-device", {"C": tree})
    B.fresh_dir(drive.state)
    drive.dir = mine.device
    env = drive.env(mine.env())
    drive.run("label", "1", extra=mine.env())
    log = B.TarLog("span-device")
    logged = dict(env, PATH=log.path(env))
    drive.run("check", extra=mine.env())
    B.measure(drive.argv("backup", "C", "1"), logged)
    snapshot = os.path.join(B.WORK, "span-device-ref-snapshot")
    created = [c for c in log.calls() if any(a.startswith("--listed-incremental=") for a in c)]
    if not created:
        raise B.BenchError("zob-tape ran no tar -c of the drive")
    argv = B.with_archive(created[-1], theirs.device, snapshot)
    ref_env = B.tar_env(theirs.env())
    zob = B.Side("zob-tape backup C 1", lambda: B.measure(drive.argv("backup", "C", "1"), env))
    ref = B.Side(B.shown(argv), lambda: B.measure(argv, ref_env, ok=(0, 1)))

    def before(side):
        # A run of its own, as zob starts each: its first back-up is
        # written from the start of the cartridge, not after the last one.
        if side is zob:
            drive.run("check", extra=mine.env())
        if side is ref:
            if os.path.exists(snapshot):
                os.unlink(snapshot)
            theirs.rewind()
    B.in_turns([zob, ref], B.RUNS, before=before, what="tape back-up", warm_paths=[tree])
    B.sum_up("back-up onto a tape device, wall", B.seconds(zob.wall()),
             "tar onto the device %s" % B.seconds(ref.wall()), B.ratio(zob.wall(), ref.wall()))
    note = ("Tape back-up: both with `LD_PRELOAD=%s ZOB_TAPE_EMULATOR=<its drive folder>`; zob-tape with "
            "`TAPE=%s`, tar's -f the other drive's device." % (mine.lib, mine.device.replace(B.WORK, "$W")))
    return pair_rows("back-up onto a tape device, nothing spans", zob, ref), note


def part_count(drive, cartridge):
    with open(os.path.join(drive.dir, "cartridges", cartridge, "0001.idx"), "rb") as f:
        return sum(1 for line in f if line.startswith(b"part "))


def spanned_drives(build, tree):
    """The tree backed up on one cartridge, and on three."""
    one = B.TapeDrive(build, "span-one", {"C": tree})
    one.start_afresh()
    one.new_cartridge("one", 1, "none")
    one.run("backup", "C", "1", extra=UNCOMPRESSED)
    archive = os.path.getsize(one.archive("one", 1))
    three = B.TapeDrive(build, "span-three", {"C": tree})
    three.start_afresh()
    capacity = "%dM" % (archive / 2.6 / 2**20)
    three.run("insert", "first", extra=UNCOMPRESSED)
    three.run("label", "1", "--capacity", capacity, extra=UNCOMPRESSED)
    for blank in ("blank-a", "blank-b", "blank-c"):
        os.makedirs(os.path.join(three.dir, "cartridges", blank))
    three.run("backup", "C", "1", extra=dict(UNCOMPRESSED, **CHANGER))
    parts = part_count(three, "first")
    if parts != 3:
        raise B.BenchError("the back-up went on %d cartridges, not 3 (capacity %s)" % (parts, capacity))
    return one, three, capacity


def spanned_rows(build, tree):
    one, three, capacity = spanned_drives(build, tree)
    cartridges = lambda d: [os.path.join(d.dir, "cartridges")]  # noqa: E731
    out = []

    def side(drive, *args):
        return B.Side("zob-tape " + " ".join(args).replace(B.WORK, "$W"),
                      lambda: B.measure(drive.argv(*args), drive.env(CHANGER)))
    spanned, whole = side(three, "verify", "C"), side(one, "verify", "C")
    spanned.drive, whole.drive = three, one
    B.in_turns([spanned, whole], B.RUNS, what="spanned verify",
               warm_paths=lambda s: [tree] + cartridges(s.drive))
    out += pair_rows("verification, 3 cartridges against 1", spanned, whole)
    B.sum_up("verification spanning 3 directory cartridges, wall", B.seconds(spanned.wall()),
             "on one cartridge %s" % B.seconds(whole.wall()), B.ratio(spanned.wall(), whole.wall()))
    into = os.path.join(B.WORK, "span-restored")
    spanned = side(three, "restore", "--drive", "C", "--to", into)
    whole = side(one, "restore", "--drive", "C", "--to", into)
    spanned.drive, whole.drive = three, one
    B.in_turns([spanned, whole], B.RUNS, before=lambda s: B.fresh_dir(into), what="spanned restore",
               warm_paths=lambda s: cartridges(s.drive))
    subprocess.run(["rm", "-rf", "--", into], check=True)
    out += pair_rows("whole restore, 3 cartridges against 1", spanned, whole)
    B.sum_up("whole restore spanning 3 directory cartridges, wall", B.seconds(spanned.wall()),
             "on one cartridge %s" % B.seconds(whole.wall()), B.ratio(spanned.wall(), whole.wall()))
    note = ("Spanned: `TAPE=$W/span-three-drive`, its first cartridge labelled `zob-tape label 1 --capacity %s`, "
            "against `TAPE=$W/span-one-drive` with no capacity; both with ZOB_TAPE_CHANGER=1." % capacity)
    return out, note


def guarded(what, rows_of, *args):
    try:
        return rows_of(*args)
    except (B.BenchError, subprocess.CalledProcessError, OSError) as e:
        B.progress("%s: %s" % (what, e))
        return ["| %s | failed: %s | | | |" % (what, str(e).replace("|", "/"))], None


def main():
    build = B.build_dir(sys.argv[1] if len(sys.argv) > 1 else None)
    os.makedirs(B.WORK, exist_ok=True)
    tree = span_tree()
    out = ["Tree: %s, %d files, %.0f MiB; $W is %s; %d rounds taken in turns; load average before: %s."
           % (tree.replace(B.WORK, "$W"), B.tree_files(tree), B.tree_bytes(tree) / 2**20, B.WORK, B.RUNS,
              " ".join("%.2f" % x for x in os.getloadavg())), ""] + table_head()
    notes = []
    for what, rows_of in (("tape back-up", tape_backup_rows), ("spanned cartridges", spanned_rows)):
        rows, note = guarded(what, rows_of, build, tree)
        out += rows
        if note:
            notes.append(note)
    out += [""] + notes + ["", "Load average after: %s." % " ".join("%.2f" % x for x in os.getloadavg())]
    print("\n".join(out))


if __name__ == "__main__":
    main()
