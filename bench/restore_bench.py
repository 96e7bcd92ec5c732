#!/usr/bin/env python3
"""One file restored by name, against tar reading the archive whole, in the
same run, taking turns; and how large the member lists are.

    bench/restore_bench.py [BUILD-DIR]

Two cartridges (uncompressed). "many" holds three archives: drive D (30,000
small files), drive E (about 10 GB in 300,000 files, bench/trees.py big) and
drive F (the small files again); `zob-tape restore --drive E --to DIR --
NAME` brings back the last member of archive 2, against `tar -xf` of that
archive file for the same member. "million" holds one archive of drive G,
1,000,000 small files in folders of 1,000 (files-1000000), and its last
member is restored the same way. A cartridge is made once into BENCH_DIR and
made again when zob-tape changes (its digest is kept with it).

The member list of each archive (NNNN.idx, in frames) is set beside the
same members in the plain lines that lists were written in before (its
header and, from the table of frames, the length of each frame's lines).
Prints markdown.
"""
import hashlib
import os
import subprocess
import sys

import benchlib as B
import trees

import struct

GOAL_SECONDS = {"many": 0.030, "million": 0.050}
GOAL_LIST_SHARE = 0.25  # of the same list in plain lines


class Fixture:
    def __init__(self, cartridge, drives, archive, letter, about):
        self.cartridge, self.drives, self.number, self.letter, self.about = cartridge, drives, archive, letter, about


FIXTURES = [Fixture("many", {"D": "files-30000", "E": "big", "F": "files-30000"}, 2, "E",
                    "a 10 GB, 300,000-file archive"),
            Fixture("million", {"G": "files-1000000"}, 1, "G", "a 1,000,000-file archive")]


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


def write_cartridge(drive, fx):
    drive.start_afresh()
    drive.new_cartridge(fx.cartridge, 1, "none")
    drive.run("check")
    for letter in fx.drives:
        B.progress("restore: backing up drive %s (%s)" % (letter, drive.drives[letter]))
        drive.run("backup", letter, "1")


def fixture(build, fx):
    """The drive with the cartridge, and the member to restore."""
    drive = B.TapeDrive(build, "restore-" + fx.cartridge if fx.cartridge != "many" else "restore",
                        {k: trees.ensure(v) for k, v in fx.drives.items()})
    stamp = os.path.join(B.WORK, "restore-fixture" + ("" if fx.cartridge == "many" else "-" + fx.cartridge))
    key = digest_of(drive.zt)
    if os.path.exists(stamp):
        with open(stamp) as f:
            kept = f.read().splitlines()
        if len(kept) == 2 and kept[0] == key and os.path.isdir(drive.dir):
            return drive, kept[1]
    write_cartridge(drive, fx)
    member = last_member(drive.archive(fx.cartridge, fx.number))
    with open(stamp, "w") as f:
        f.write("%s\n%s\n" % (key, member))
    return drive, member


def list_sizes(path):
    """(bytes of the list file, bytes of the same list in plain lines)."""
    with open(path, "rb") as f:
        data = f.read()
    at, fields = 0, {}
    while True:
        nl = data.index(b"\n", at)
        line = data[at:nl].decode("utf-8", "replace")
        at = nl + 1
        key, _, val = line.partition(" ")
        fields[key] = val
        if key == "members":
            break
    if "frame-table" not in fields:
        return len(data), len(data)
    table, lines = data[at:at + int(fields["frame-table"])], 0
    while table:
        length, _members, line_bytes = struct.unpack_from("<III", table)
        lines += line_bytes
        table = table[length:]
    # The header without its two lines about the frames, the lines, "end".
    extra = len("frames %s\nframe-table %s\n" % (fields["frames"], fields["frame-table"]))
    return len(data), at - extra + lines + len(b"end\n")


def restored(into, member):
    path = os.path.join(into, member)
    if not os.path.isfile(path):
        raise B.BenchError("%s not restored into %s" % (member, into))


def one_file(build, fx):
    drive, member = fixture(build, fx)
    archive = drive.archive(fx.cartridge, fx.number)
    into = os.path.join(B.WORK, "restore-into")
    zob_argv = drive.argv("restore", "--drive", fx.letter, "--to", into, "--", member)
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
    goal = GOAL_SECONDS[fx.cartridge]
    B.sum_up("one file restored by name, the last of %s" % fx.about, B.seconds(z.wall()),
             "`tar -xf ARCHIVE MEMBER` %s" % B.seconds(t.wall()), B.ratio(z.wall(), t.wall()),
             "under %d ms" % (goal * 1000))
    idx = archive[:archive.rindex(".tar")] + ".idx"
    framed, plain = list_sizes(idx)
    B.sum_up("member list of %s: in frames (in plain lines)" % fx.about, "%.1f MB" % (framed / 1e6),
             "the same in plain lines %.1f MB" % (plain / 1e6), B.ratio(framed, plain),
             "at most %.2f" % GOAL_LIST_SHARE)
    about = ("archive %d of cartridge %s is %s: %d files, %.1f GiB; the member is its last file, `%s`"
             % (fx.number, fx.cartridge, drive.drives[fx.letter].replace(B.WORK, "$W"),
                B.tree_files(drive.drives[fx.letter]), os.path.getsize(archive) / 2**30, member))
    row = ("| one file restored by name from %s, `%s` | %s / %s | `%s` | %s / %s | %s | under %d ms |"
           % (fx.about, z.label, B.seconds(z.wall()), B.seconds(z.cpu()), t.label, B.seconds(t.wall()),
              B.seconds(t.cpu()), B.ratio(z.wall(), t.wall()), goal * 1000))
    size_row = ("| member list of %s (`%s`) | %.1f MB | the same members in plain lines | %.1f MB | %s "
                "| at most %.2f |" % (fx.about, os.path.basename(idx), framed / 1e6, plain / 1e6,
                                      B.ratio(framed, plain), GOAL_LIST_SHARE))
    return about, row, size_row


def rows(build):
    got = [one_file(build, fx) for fx in FIXTURES]
    return (["Cartridge \"many\" holds three archives, cartridge \"million\" one; %s; medians of %d rounds "
             "taken in turns." % ("; ".join(a for a, _, _ in got), B.RUNS), "",
             "| what | zob-tape wall / CPU | reference | reference wall / CPU | ratio wall | goal |",
             "|---|---|---|---|---|---|"] + [r for _, r, _ in got] +
            ["", "| list | size | reference | reference size | ratio | goal |", "|---|---|---|---|---|---|"] +
            [s for _, _, s in got])


def main():
    print("\n".join(rows(B.build_dir(sys.argv[1] if len(sys.argv) > 1 else None))))


if __name__ == "__main__":
    main()
