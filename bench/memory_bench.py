#!/usr/bin/env python3
"""Peak resident memory of zob-tape's back-up, verification and restore at
30,000 and at 1,000,000 small files, against tar's own peak with zob-tape's
options.

    bench/memory_bench.py [BUILD-DIR] [SIZES]   (SIZES: default 30000,1000000)

zob-tape's own peak is its VmHWM, read from /proc every 20 ms until it ends;
the largest process of its tree (tar included) and tar's peak come from
time(1). The cartridge is uncompressed. The trees come from bench/trees.py
(files-N); restores go over the last one, into BENCH_DIR/memory-into-N, kept
between runs. Medians of ZOB_BENCH_RUNS rounds at 30,000 files, one round at
1,000,000 (peak memory hardly varies; a round there takes minutes).
Prints markdown.
"""
import os
import sys

import benchlib as B
import trees

GOAL_MB = 32
BIG = 1_000_000


class Steps:
    """zob-tape's three steps on one tree and tar's, with zob-tape's options."""

    def __init__(self, build, files):
        self.tree = trees.ensure("files-%d" % files)
        self.files = files
        self.drive = B.TapeDrive(build, "memory-%d" % files, {"C": self.tree})
        self.log = B.TarLog("memory-%d" % files)
        # Restored over the last restore, and kept: emptying a folder of a
        # million files takes minutes.
        self.into = os.path.join(B.WORK, "memory-into-%d" % files)
        self.ref = os.path.join(B.WORK, "memory-ref.tar")
        self.zob = {k: [] for k in ("backup", "verify", "restore")}
        self.tar = {k: [] for k in ("backup", "verify", "restore")}
        self.argv = {}

    def run_zob(self, step, *args):
        B.progress("memory, %d files: zob-tape %s" % (self.files, " ".join(args)))
        env = self.drive.env()
        env["PATH"] = self.log.path(env)
        self.zob[step].append(B.measure(self.drive.argv(*args), env, watch_own=True))

    def zob_round(self):
        self.drive.run("check")
        self.run_zob("backup", "backup", "C", "1")
        self.argv["-c"] = self.log.call("-c")
        self.run_zob("verify", "verify", "C")
        self.argv["-d"] = self.log.call("-d")
        os.makedirs(self.into, exist_ok=True)
        self.run_zob("restore", "restore", "--drive", "C", "--to", self.into)
        self.argv["-x"] = self.log.call("-x")

    def tar_round(self):
        B.progress("memory, %d files: tar -c, -d and -x" % self.files)
        archive = self.drive.archive("memory-%d" % self.files, 1)
        snap = os.path.join(B.WORK, "memory-ref.snar")
        for f in (self.ref, snap):
            if os.path.exists(f):
                os.unlink(f)
        self.tar["backup"].append(B.measure(B.with_archive(self.argv["-c"], self.ref, snap), B.tar_env(), ok=(0, 1)))
        self.tar["verify"].append(B.measure(B.with_archive(self.argv["-d"], archive), B.tar_env(), ok=(0, 1)))
        os.makedirs(self.into, exist_ok=True)
        extract = B.with_archive(self.argv["-x"], archive)
        extract[extract.index("-C") + 1] = self.into
        self.tar["restore"].append(B.measure(extract, B.tar_env(), ok=(0, 1)))

    def measure(self, rounds):
        self.drive.start_afresh()
        self.drive.new_cartridge("memory-%d" % self.files, 1, "none")
        for r in range(rounds):
            B.progress("memory, %d files: round %d of %d" % (self.files, r + 1, rounds))
            for step in ((self.zob_round, self.tar_round) if r % 2 == 0 else (self.tar_round, self.zob_round)):
                step()
        os.unlink(self.ref)

    def rows(self):
        out = []
        for step, zob_args in (("backup", "backup C 1"), ("verify", "verify C"), ("restore", "restore --drive C --to DIR")):
            z, t = self.zob[step], self.tar[step]
            B.sum_up("peak memory, `zob-tape %s`, %s files" % (zob_args, "{:,}".format(self.files)),
                     "%.1f MB" % B.median(s.own_mb for s in z), "tar %.1f MB" % B.median(s.peak_mb for s in t),
                     "", "under %d MB" % GOAL_MB)
            out.append("| %s | `zob-tape %s` | %.1f MB | %.1f MB | %.1f MB | %s / %s | under %d MB |" % (
                "{:,}".format(self.files), zob_args, B.median(s.own_mb for s in z), B.median(s.peak_mb for s in z),
                B.median(s.peak_mb for s in t), B.seconds(B.median(s.wall for s in z)),
                B.seconds(B.median(s.wall for s in t)), GOAL_MB))
        return out


def rows(build, sizes=(30_000, BIG)):
    out = ["tar runs with zob-tape's own options for each step (`tar -c`, `tar -d`, `tar -x`, "
           "read from zob-tape's calls); uncompressed cartridge; medians of %d rounds at 30,000 files, "
           "one round at 1,000,000." % B.RUNS, "",
           "| files | step | zob-tape's own peak | largest process of zob-tape's tree | tar's own peak "
           "| wall zob-tape / tar | goal |", "|---|---|---|---|---|---|---|"]
    for files in sizes:
        steps = Steps(build, files)
        try:
            steps.measure(1 if files >= BIG else B.RUNS)
            out += steps.rows()
        except B.BenchError as e:
            B.progress("memory, %d files: %s" % (files, e))
            out.append("| %s | failed: %s | | | | | |" % ("{:,}".format(files), str(e).replace("|", "/")))
    return out


def main():
    sizes = tuple(int(s) for s in sys.argv[2].split(",")) if len(sys.argv) > 2 else (30_000, BIG)
    print("\n".join(rows(B.build_dir(sys.argv[1] if len(sys.argv) > 1 else None), sizes)))


if __name__ == "__main__":
    main()
