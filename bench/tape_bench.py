#!/usr/bin/env python3
"""zob-tape against the tar it drives, in the same run, taking turns.

    bench/tape_bench.py [BUILD-DIR]

Rows (medians of ZOB_BENCH_RUNS rounds, each side timed as a whole process
tree: wall, CPU = user + system of zob-tape and its tar, peak resident
memory of the largest process):
  back-up        `zob-tape backup C 1` onto an uncompressed cartridge, against
                 tar with the very argument vector zob-tape gives it (read from
                 a logging `tar` first on PATH in a round that is not timed),
                 then fsync and rename over the last archive, as zob-tape keeps
                 its last archive until the new one is on disk; and against
                 plain `tar -b128 -cf` then fsync
  compression    `zob-tape backup C 1` onto a cartridge labelled as new ones
                 are, against `tar --zstd` and `tar -I 'zstd -T0'` with
                 zob-tape's options: the ratio (archive / tree bytes) and
                 the times, on the benchmark tree and on random bytes
  verification   `zob-tape verify C` against tar -d with zob-tape's options on
                 the same archive (uncompressed, and compressed with --zstd)
  restore        `zob-tape restore --drive C --to DIR` against tar -x with
                 zob-tape's options
  one large file `zob-tape restore --drive C --to DIR -- NAME` of one 150 MiB
                 file, against tar -x with zob-tape's options and the name,
                 which seeks over the members before it

The trees come from bench/trees.py (BENCH_DIR, default /tmp/zob-bench).
Prints markdown.
"""
import os
import sys

import benchlib as B
import trees

GOAL_WALL, GOAL_CPU, GOAL_VERIFY = 1.05, 1.2, 1.1
# On an uncompressed cartridge: verification and the whole restore as quick
# as tar's own, one large file within 1.2x of tar seeking to it.
GOAL_PLAIN, GOAL_ONE_FILE = 1.05, 1.2
LARGE_MEMBER = "./large/random003.bin"


def table_head():
    return ["| what | zob-tape wall / CPU | reference | reference wall / CPU | ratio wall / CPU | goal |",
            "|---|---|---|---|---|---|"]


def pair_row(what, zob, ref, goal=""):
    return "| %s | %s / %s | `%s`%s | %s / %s | %s / %s | %s |" % (
        what, B.seconds(zob.wall()), B.seconds(zob.cpu()), ref.label, ref.note, B.seconds(ref.wall()),
        B.seconds(ref.cpu()), B.ratio(zob.wall(), ref.wall()), B.ratio(zob.cpu(), ref.cpu()), goal)


def missing_row(what, why):
    return "| %s | %s | | | | |" % (what, why)


class Backups:
    """One tree backed up onto one cartridge of a drive directory of its own."""

    def __init__(self, build, name, tree, compression):
        self.tree = tree
        self.drive = B.TapeDrive(build, name, {"C": tree})
        self.cartridge = name
        self.compression = compression
        self.ref_dir = os.path.join(B.WORK, name + "-ref")

    def prepare(self):
        """A new cartridge and one back-up not timed, whose tar is logged."""
        self.drive.start_afresh()
        B.fresh_dir(self.ref_dir)
        self.drive.new_cartridge(self.cartridge, 1, self.compression)
        log = B.TarLog(self.cartridge)
        env = self.drive.env()
        env["PATH"] = log.path(env)
        for args in (["check"], ["backup", "C", "1"]):
            B.measure(self.drive.argv(*args), env)
        self.create_argv = log.call("-c")
        B.measure(self.drive.argv("verify", "C"), env)
        self.compare_argv = log.call("-d")
        restored = B.fresh_dir(os.path.join(self.ref_dir, "probe"))
        B.measure(self.drive.argv("restore", "--drive", "C", "--to", restored), env)
        self.extract_argv = log.call("-x")
        B.fresh_dir(restored)
        self.archive = self.drive.archive(self.cartridge, 1)

    def zob(self, *args):
        return B.Side("zob-tape " + " ".join(args), lambda: B.measure(self.drive.argv(*args), self.drive.env()))

    def zob_backup(self):
        def run():
            B.measure(self.drive.argv("check"), self.drive.env())
            return B.measure(self.drive.argv("backup", "C", "1"), self.drive.env())
        return B.Side("zob-tape backup C 1", run)

    def tar_backup(self, argv, archive, committed=None):
        """tar writing archive, then fsync (and a rename over committed)."""
        def then():
            B.fsync_file(archive)
            if committed:
                os.rename(archive, committed)

        def run():
            for f in (archive, os.path.join(self.ref_dir, "snap")):
                if os.path.exists(f):
                    os.unlink(f)
            return B.measure(argv, B.tar_env(), ok=(0, 1), then=then)
        return B.Side(B.shown(argv), run)

    def own_create(self, archive, compress=()):
        return B.with_archive(self.create_argv, archive, os.path.join(self.ref_dir, "snap"), compress)


def backup_rows(build, tree):
    b = Backups(build, "plain", tree, "none")
    b.prepare()
    if B.is_zstd(b.archive):
        return [missing_row("back-up onto an uncompressed cartridge",
                            "ZOB_TAPE_COMPRESSION=none: " + B.NOT_AVAILABLE)], None
    incoming = os.path.join(b.ref_dir, "incoming.tar")
    last = os.path.join(b.ref_dir, "last.tar")
    zob = b.zob_backup()
    own = b.tar_backup(b.own_create(incoming), incoming, last)
    own.note = ", then fsync and rename over the last archive"
    plain_archive = os.path.join(b.ref_dir, "plain.tar")
    plain = b.tar_backup(["tar", "-b" + B.BLOCKING, "-cf", plain_archive, "-C", tree, "."], plain_archive)
    plain.note = ", then fsync"
    B.in_turns([zob, own, plain], B.RUNS, what="back-up", warm_paths=[tree])
    B.sum_up("back-up, wall", B.seconds(zob.wall()), "tar with zob-tape's options %s" % B.seconds(own.wall()),
             B.ratio(zob.wall(), own.wall()), "at most %.2f" % GOAL_WALL)
    B.sum_up("back-up, CPU", B.seconds(zob.cpu()), "tar with zob-tape's options %s" % B.seconds(own.cpu()),
             B.ratio(zob.cpu(), own.cpu()), "at most %.1f" % GOAL_CPU)
    B.sum_up("back-up, wall", B.seconds(zob.wall()), "plain `tar -b128 -cf` %s" % B.seconds(plain.wall()),
             B.ratio(zob.wall(), plain.wall()))
    return [pair_row("back-up, uncompressed cartridge", zob, own, "at most %.2f / %.1f" % (GOAL_WALL, GOAL_CPU)),
            pair_row("back-up, uncompressed cartridge", zob, plain)], b


def compression_rows(build, tree, what):
    b = Backups(build, "zstd", tree, None)
    b.prepare()
    if not B.is_zstd(b.archive):
        return [missing_row("compressed back-up, " + what, "compression: " + B.NOT_AVAILABLE)], None
    size = B.tree_bytes(tree)
    zob = b.zob_backup()
    refs = []
    for name, compress in (("zstd.tar.zst", ["--zstd"]), ("zstd-T0.tar.zst", ["-I", "zstd -T0"])):
        archive = os.path.join(b.ref_dir, name)
        refs.append((b.tar_backup(b.own_create(archive, compress), archive), archive))
    B.in_turns([zob] + [r for r, _ in refs], B.RUNS, what="compressed back-up, " + what, warm_paths=[tree])
    rows = []
    mine = os.path.getsize(b.drive.archive("zstd", 1)) / size
    for (ref, archive), name in zip(refs, ("`tar --zstd`", "`tar -I 'zstd -T0'`")):
        theirs = os.path.getsize(archive) / size
        rows.append(pair_row("compressed back-up, %s; ratio %.3f, reference %.3f" % (what, mine, theirs), zob, ref))
        B.sum_up("compressed back-up, %s: wall (ratio)" % what, "%s (%.3f)" % (B.seconds(zob.wall()), mine),
                 "%s %s (%.3f)" % (name, B.seconds(ref.wall()), theirs), B.ratio(zob.wall(), ref.wall()))
    return rows, b


def verify_rows(b, what):
    compress = ["--zstd"] if B.is_zstd(b.archive) else []
    goal = "at most %.2f" % (GOAL_VERIFY if compress else GOAL_PLAIN)
    zob = b.zob("verify", "C")
    argv = B.with_archive(b.compare_argv, b.archive, compress=compress)
    ref = B.Side(B.shown(argv), lambda: B.measure(argv, B.tar_env(), ok=(0, 1)))
    B.in_turns([zob, ref], B.RUNS, what="verification, " + what, warm_paths=[b.tree, b.archive])
    B.sum_up("verification, %s, wall" % what, B.seconds(zob.wall()), "`tar %s-d` %s"
             % ("--zstd " if compress else "", B.seconds(ref.wall())), B.ratio(zob.wall(), ref.wall()), goal)
    return [pair_row("verification, " + what, zob, ref, goal)], None


def restore_rows(b):
    into = os.path.join(b.ref_dir, "restored")
    zob = b.zob("restore", "--drive", "C", "--to", into)
    argv = B.with_archive(b.extract_argv, b.archive)
    argv[argv.index("-C") + 1] = into
    ref = B.Side(B.shown(argv), lambda: B.measure(argv, B.tar_env(), ok=(0, 1)))
    B.in_turns([zob, ref], B.RUNS, before=lambda side: B.fresh_dir(into), what="restore of the drive",
               warm_paths=[b.archive])
    B.fresh_dir(into)
    goal = "at most %.2f" % GOAL_PLAIN
    B.sum_up("restore of the whole drive, uncompressed, wall", B.seconds(zob.wall()), "`tar -x` %s"
             % B.seconds(ref.wall()), B.ratio(zob.wall(), ref.wall()), goal)
    return [pair_row("restore of the whole drive", zob, ref, goal)], None


def one_file_rows(b):
    """One large file by name: zob-tape reads its blocks, tar seeks to it."""
    into = os.path.join(b.ref_dir, "restored")
    zob = b.zob("restore", "--drive", "C", "--to", into, "--", LARGE_MEMBER)
    argv = B.with_archive(b.extract_argv, b.archive) + [LARGE_MEMBER]
    argv[argv.index("-C") + 1] = into
    ref = B.Side(B.shown(argv), lambda: B.measure(argv, B.tar_env(), ok=(0, 1)))
    B.in_turns([zob, ref], B.RUNS, before=lambda side: B.fresh_dir(into), what="one large file",
               warm_paths=[b.archive])
    B.fresh_dir(into)
    goal = "at most %.1f" % GOAL_ONE_FILE
    B.sum_up("one 150 MiB file by name, uncompressed, wall", B.seconds(zob.wall()), "`tar -x ... NAME` %s"
             % B.seconds(ref.wall()), B.ratio(zob.wall(), ref.wall()), goal)
    return [pair_row("one 150 MiB file by name (`%s`)" % LARGE_MEMBER, zob, ref, goal)], None


def guarded(what, rows_of, *args):
    """rows_of(*args): its rows and what it backed up, or a row that says
    why they could not be measured."""
    try:
        return rows_of(*args)
    except B.BenchError as e:
        B.progress("%s: %s" % (what, e))
        return [missing_row(what, "failed: %s" % str(e).replace("|", "/"))], None


def heading(tree, random_tree):
    def about(t):
        return "%s, %d files, %.0f MiB" % (t.replace(B.WORK, "$W"), B.tree_files(t), B.tree_bytes(t) / 2**20)
    return ["Benchmark tree: %s; random tree: %s; $W is %s; medians of %d rounds taken in turns."
            % (about(tree), about(random_tree), B.WORK, B.RUNS), ""]


def rows(build):
    tree = trees.ensure("benchmark")
    random_tree = trees.ensure("random")
    out = heading(tree, random_tree) + table_head()
    more, plain = guarded("back-up", backup_rows, build, tree)
    out += more
    if plain:
        out += guarded("verification, uncompressed", verify_rows, plain, "uncompressed")[0]
        out += guarded("restore of the drive", restore_rows, plain)[0]
        out += guarded("one large file", one_file_rows, plain)[0]
    for t, what in ((tree, "benchmark tree"), (random_tree, "random data")):
        more, packed = guarded("compressed back-up, " + what, compression_rows, build, t, what)
        out += more
        if packed:
            out += guarded("verification, compressed, " + what, verify_rows, packed, "compressed, " + what)[0]
    return out


def main():
    print("\n".join(rows(B.build_dir(sys.argv[1] if len(sys.argv) > 1 else None))))


if __name__ == "__main__":
    main()
