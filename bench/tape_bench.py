#!/usr/bin/env python3
"""zob-tape against the tar it drives, in the same run, taking turns.

    bench/tape_bench.py [BUILD-DIR] [ROUNDS] [TREE]

Rows: a full back-up (`zob-tape backup C 1`) against tar run with the very
argument vector zob-tape passes (record size, snapshot, listing and all,
its listing read by nobody), into a new file that is then synced to disk
and renamed over the last one, as zob-tape keeps its last archive until
the new one is on disk; a
verification (`zob-tape verify C`) against `tar -d` with zob-tape's
options; a restore of the whole drive (`zob-tape restore --drive C --to
DIR`) against `tar -x` with zob-tape's options. Each is timed as a whole
process: wall, CPU (user + system, tar included) and peak resident memory
(the largest of the process and its tar). Prints one markdown row each,
medians of ROUNDS.

TREE defaults to the tree bench/backup_bench.sh makes in BENCH_DIR.
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-rel"))
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
WORK = os.environ.get("BENCH_DIR", "/tmp/zob-bench")
TREE = os.path.abspath(sys.argv[3] if len(sys.argv) > 3 else os.path.join(WORK, "tree"))
ZT = os.path.join(BUILD, "zob-tape")
DRIVE = os.path.join(WORK, "tape-drive")
STATE = os.path.join(WORK, "tape-state")
REF = os.path.join(WORK, "ref")
BLOCKING = "128"  # zob-tape's records: 64 KiB


def env():
    e = {k: v for k, v in os.environ.items()
         if not (k.startswith("LC_") or k in ("LANG", "LANGUAGE", "TAR_OPTIONS"))}
    e.update(LC_ALL="C", TAPE=DRIVE, ZOB_DRIVE_C=TREE, ZOB_TAPE_STATE=STATE)
    return e


def run(argv, stdout=subprocess.DEVNULL, sync=None, rename=None):
    """Wall seconds, CPU seconds and peak resident MB of one process."""
    # Through time(1): a child forked from here would count this
    # interpreter's memory as its own peak.
    peak = os.path.join(WORK, "peak")
    t0 = time.monotonic()
    p = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak] + argv, stdin=subprocess.DEVNULL,
                         stdout=stdout, stderr=subprocess.DEVNULL, env=env())
    _, status, ru = os.wait4(p.pid, 0)
    if sync:
        fd = os.open(sync, os.O_RDONLY)
        os.fsync(fd)
        os.close(fd)
    if rename:
        os.rename(sync, rename)
    wall = time.monotonic() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode not in (0, 1):
        sys.exit("failed (%d): %s" % (p.returncode, " ".join(argv)))
    with open(peak) as f:
        peak_kb = int(f.read().split()[-1])
    return wall, ru.ru_utime + ru.ru_stime, peak_kb / 1024


def tar_create(archive, snapshot):
    return ["tar", "-c", "-f", archive, "-b", BLOCKING, "-C", TREE, "--one-file-system",
            "--ignore-failed-read", "--warning=no-new-directory", "--warning=no-xdev",
            "--quoting-style=escape", "--full-time", "--sparse", "--xattrs", "--xattrs-include=*",
            "--acls", "--selinux", "--pax-option=delete=atime,delete=ctime,delete=mtime",
            "--listed-incremental=" + snapshot, "-vv", "--", "."]


def tar_compare(archive):
    return ["tar", "-d", "-f", archive, "-b", BLOCKING, "-C", TREE, "--quoting-style=escape",
            "--full-time", "--xattrs", "--acls", "-R", "-vv"]


def tar_extract(archive, into):
    return ["tar", "-x", "-f", archive, "-b", BLOCKING, "-C", into, "--quoting-style=escape",
            "--xattrs", "--xattrs-include=*", "--acls", "--selinux",
            "--listed-incremental=/dev/null"]


def shown(argv):
    return " ".join("'%s'" % a if "*" in a else a for a in argv).replace(WORK, "$W")


class Pair:
    def __init__(self, what, ref, then=""):
        self.what, self.ref, self.then = what, ref, then
        self.z, self.r = [], []

    def row(self):
        zw, zc, zm = (statistics.median(x[i] for x in self.z) for i in range(3))
        rw, rc, rm = (statistics.median(x[i] for x in self.r) for i in range(3))
        return ("| %s | %.2f s / %.2f s / %.1f MB | `%s`%s: %.2f s / %.2f s / %.1f MB | %.3f / %.3f |"
                % (self.what, zw, zc, zm, shown(self.ref), self.then, rw, rc, rm, zw / rw, zc / rc))


def main():
    if not os.path.exists(ZT):
        sys.exit("no zob-tape in %s" % BUILD)
    files = sum(len(f) for _, _, f in os.walk(TREE))
    for d in (DRIVE, STATE, REF):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
    subprocess.run([ZT, "insert", "bench"], env=env(), stdout=subprocess.DEVNULL, check=True)
    subprocess.run(["tar", "-cf", "/dev/null", "-C", TREE, "."], check=True)  # warm the cache
    archive = os.path.join(REF, "ref.tar")
    incoming = os.path.join(REF, "incoming.tar")
    restored = os.path.join(REF, "restored")
    zrestored = os.path.join(REF, "zrestored")
    cart = os.path.join(DRIVE, "cartridges", "bench", "0001.tar")
    backup = Pair("full back-up (`zob-tape backup C 1`)", tar_create(incoming, os.path.join(REF, "snap")),
                  ", then fsync and rename over the last archive")
    verify = Pair("verification (`zob-tape verify C`)", tar_compare(archive))
    restore = Pair("restore of the drive (`zob-tape restore --drive C --to DIR`)", tar_extract(archive, restored))
    for _ in range(ROUNDS):
        for f in (incoming, os.path.join(REF, "snap")):
            if os.path.exists(f):
                os.unlink(f)
        backup.r.append(run(backup.ref, sync=incoming, rename=archive))
        subprocess.run([ZT, "check"], env=env(), stdout=subprocess.DEVNULL)
        backup.z.append(run([ZT, "backup", "C", "1"], sync=cart))
        verify.r.append(run(verify.ref))
        verify.z.append(run([ZT, "verify", "C"]))
        for d in (restored, zrestored):
            shutil.rmtree(d, ignore_errors=True)
            os.makedirs(d)
        restore.r.append(run(restore.ref))
        restore.z.append(run([ZT, "restore", "--drive", "C", "--to", zrestored]))
    for d in (restored, zrestored):
        shutil.rmtree(d, ignore_errors=True)
    print("tree: %s, %d files, %d MiB; medians of %d rounds, taking turns; $W is %s"
          % (TREE, files, int(subprocess.run(["du", "-sm", TREE], capture_output=True, text=True)
                                  .stdout.split()[0]), ROUNDS, WORK))
    print("| what | zob-tape wall / CPU / peak RSS | reference wall / CPU / peak RSS | ratio wall / CPU |")
    print("|---|---|---|---|")
    for p in (backup, verify, restore):
        print(p.row())


if __name__ == "__main__":
    main()
