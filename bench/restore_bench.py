#!/usr/bin/env python3
"""One file restored by name from a cartridge of several archives, against
tar reading the archive whole, in the same run, taking turns.

    bench/restore_bench.py [BUILD-DIR]

The cartridge (uncompressed) holds three archives: drive D (30,000 small
files), drive E (about 10 GB in 300,000 files, bench/trees.py big) and drive
F (the small files again). `zob-tape restore --drive E --to DIR -- NAME`
brings back the last member of archive 2, against `tar -xf` of that archive
file for the same member. The cartridge is made once into BENCH_DIR and made
again when zob-tape changes (its digest is kept with it). Prints markdown.
"""
import hashlib
import os
import subprocess
import sys

import benchlib as B
import trees

GOAL_SECONDS = 0.050
CARTRIDGE = "many"


def digest_of(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


def last_member(archive):
    """The last file of the archive, as tar lists it."""
    p = subprocess.run(["tar", "-t", "-b", B.BLOCKING, "-f", archive], env=B.tar_env(),
                       capture_output=True, text=True, check=True)
    return [n for n in p.stdout.splitlines() if not n.endswith("/")][-1]


def write_cartridge(drive):
    drive.start_afresh()
    drive.new_cartridge(CARTRIDGE, 1, "none")
    drive.run("check")
    for letter in "DEF":
        B.progress("restore: backing up drive %s (%s)" % (letter, drive.drives[letter]))
        drive.run("backup", letter, "1")


def fixture(build):
    """The drive with the cartridge, and the member to restore."""
    small, big = trees.ensure("files-30000"), trees.ensure("big")
    drive = B.TapeDrive(build, "restore", {"D": small, "E": big, "F": small})
    stamp = os.path.join(B.WORK, "restore-fixture")
    key = digest_of(drive.zt)
    if os.path.exists(stamp):
        with open(stamp) as f:
            kept = f.read().splitlines()
        if len(kept) == 2 and kept[0] == key and os.path.isdir(drive.dir):
            return drive, kept[1]
    write_cartridge(drive)
    member = last_member(drive.archive(CARTRIDGE, 2))
    with open(stamp, "w") as f:
        f.write("%s\n%s\n" % (key, member))
    return drive, member


def restored(into, member):
    path = os.path.join(into, member)
    if not os.path.isfile(path):
        raise B.BenchError("%s not restored into %s" % (member, into))


def rows(build):
    drive, member = fixture(build)
    archive = drive.archive(CARTRIDGE, 2)
    into = os.path.join(B.WORK, "restore-into")
    zob_argv = drive.argv("restore", "--drive", "E", "--to", into, "--", member)
    tar_argv = ["tar", "-xf", archive, "-b", B.BLOCKING, "-C", into, member]

    def zob():
        s = B.measure(zob_argv, drive.env())
        restored(into, member)
        return s

    def tar():
        s = B.measure(tar_argv, B.tar_env())
        restored(into, member)
        return s
    sides = [B.Side(B.shown(["zob-tape"] + zob_argv[1:]), zob), B.Side(B.shown(tar_argv), tar)]
    B.in_turns(sides, 1, before=lambda side: B.fresh_dir(into), what="restore (not timed: the cache warmed)")
    for side in sides:
        side.samples.clear()
    B.in_turns(sides, B.RUNS, before=lambda side: B.fresh_dir(into), what="restore of one file",
               warm_paths=[archive])
    B.fresh_dir(into)
    z, t = sides
    B.sum_up("one file restored by name, the last of a 10 GB, 300,000-file archive", B.seconds(z.wall()),
             "`tar -xf ARCHIVE MEMBER` %s" % B.seconds(t.wall()), B.ratio(z.wall(), t.wall()),
             "under %d ms" % (GOAL_SECONDS * 1000))
    return ["Cartridge of three archives; archive 2 is %s: %d files, %.1f GiB; the member is its last file, "
            "`%s`; medians of %d rounds taken in turns."
            % (drive.drives["E"].replace(B.WORK, "$W"), B.tree_files(drive.drives["E"]),
               os.path.getsize(archive) / 2**30, member, B.RUNS), "",
            "| what | zob-tape wall / CPU | reference | reference wall / CPU | ratio wall | goal |",
            "|---|---|---|---|---|---|",
            "| one file restored by name, `%s` | %s / %s | `%s` | %s / %s | %s | under %d ms |"
            % (z.label, B.seconds(z.wall()), B.seconds(z.cpu()), t.label, B.seconds(t.wall()),
               B.seconds(t.cpu()), B.ratio(z.wall(), t.wall()), GOAL_SECONDS * 1000)]


def main():
    print("\n".join(rows(B.build_dir(sys.argv[1] if len(sys.argv) > 1 else None))))


if __name__ == "__main__":
    main()
