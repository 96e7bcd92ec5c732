#!/usr/bin/env python3
"""zob-tape beside the back-up programs it is compared with, on the same
trees and disk, in the same run, taking turns: restic (a local repository)
and borg (zstd; `-e none` and `-e repokey`), with tar compressing through
`zstd -T0` as the floor.

    bench/peers_bench.py [BUILD-DIR] [--quick]

A round gives each tool, in an order that turns round every round, the same
steps on one tree, each timed as a whole process tree: a full back-up onto
something new (a new cartridge, repository or archive: made outside the
timing), the verification, one file restored by name, the whole tree
restored, the listing; then 1 % of the files change (every hundredth file
gains a line) and a second back-up runs; the files are put back after it.
Every step starts with the tree and what the tool stored read into the page
cache. The stored size is the bytes on disk after the full back-up; the
peak memory is the largest process of any step. Figures are medians of
ZOB_BENCH_PEER_RUNS rounds (default 3) with [min-max].

Trees (bench/trees.py): A, the benchmark tree (30,000 small files and four
of 150 MiB); B, 300,000 text files (text-300000); --quick takes 30,000
text files for B. Prints markdown, the exact command lines under the table.
"""
import os
import shutil
import subprocess
import sys

import benchlib as B
import trees

ROUNDS = int(os.environ.get("ZOB_BENCH_PEER_RUNS", "3"))
AHEAD = 3.0  # zob-tape's goal: at least this many times faster than each peer
PASSWORD = "bench-password"
STEPS = ("full", "verify", "one", "restore", "list", "second")


def du_bytes(path):
    out = subprocess.run(["du", "-sb", path], capture_output=True, text=True, check=True).stdout
    return int(out.split()[0])


class Tool:
    """One program's way of doing each step: argv, env and folder per step."""

    name = ""

    def __init__(self, tree, one, into):
        self.tree, self.one, self.into = tree, one, into
        self.samples = {s: [] for s in STEPS}
        self.sizes = []
        self.shown = {}

    def fresh(self):
        """A new, empty store, outside the timing."""

    def stored(self):
        """The paths whose files hold what was stored (read into the cache
        before each step)."""
        return []

    def store_bytes(self):
        return sum(du_bytes(p) for p in self.stored())

    def step(self, what):
        """(argv, env, cwd, ok statuses) of a step; cwd None: anywhere."""
        raise NotImplementedError

    def run(self, what):
        argv, env, cwd, ok = self.step(what)
        self.shown[what] = ("cd %s && " % cwd.replace(B.WORK, "$W") if cwd else "") + B.shown(argv)
        if what in ("one", "restore"):
            B.fresh_dir(self.into)
        B.warm(self.tree, *self.stored())
        self.samples[what].append(B.measure(argv, env, ok=ok, cwd=cwd))


class ZobTape(Tool):
    name = "zob-tape"

    def __init__(self, build, tree, one, into):
        super().__init__(tree, one, into)
        self.drive = B.TapeDrive(build, "peers", {"C": tree})

    def fresh(self):
        self.drive.start_afresh()
        self.drive.new_cartridge("peers", 1)
        self.drive.run("check")

    def stored(self):
        return [os.path.join(self.drive.dir, "cartridges", "peers")]

    def step(self, what):
        args = {"full": ["backup", "C", "1"], "second": ["backup", "--append", "--modified", "C", "1"],
                "verify": ["verify", "C"], "one": ["restore", "--drive", "C", "--to", self.into, "--", self.one],
                "restore": ["restore", "--drive", "C", "--to", self.into], "list": ["list", "1"]}[what]
        if what == "second":
            self.drive.run("check")
        return self.drive.argv(*args), self.drive.env(), None, (0,)


class Tar(Tool):
    """The floor: tar through `zstd -T0`, incremental as zob-tape is."""

    name = "tar -I 'zstd -T0'"

    def __init__(self, tree, one, into):
        super().__init__(tree, one, into)
        self.dir = os.path.join(B.WORK, "peers-tar")
        self.archive = os.path.join(self.dir, "full.tar.zst")
        self.snap = os.path.join(self.dir, "full.snar")
        self.second_snap = os.path.join(self.dir, "second.snar")

    def fresh(self):
        B.fresh_dir(self.dir)

    def stored(self):
        return [self.archive] if os.path.exists(self.archive) else []

    def store_bytes(self):
        return os.path.getsize(self.archive)

    def step(self, what):
        z = ["-I", "zstd -T0", "-b", B.BLOCKING]
        if what == "second":
            shutil.copyfile(self.snap, self.second_snap)
            argv = ["tar", "-c", "-f", os.path.join(self.dir, "second.tar.zst"), "--listed-incremental="
                    + self.second_snap] + z + ["-C", self.tree, "."]
        else:
            argv = {"full": ["tar", "-c", "-f", self.archive, "--listed-incremental=" + self.snap] + z
                    + ["-C", self.tree, "."],
                    "verify": ["tar", "-d", "-f", self.archive] + z + ["-C", self.tree],
                    "one": ["tar", "-x", "-f", self.archive] + z + ["-C", self.into, self.one],
                    "restore": ["tar", "-x", "-f", self.archive] + z + ["-C", self.into],
                    "list": ["tar", "-t", "-f", self.archive] + z}[what]
        return argv, B.tar_env(), None, (0, 1)


class Restic(Tool):
    name = "restic"

    def __init__(self, tree, one, into):
        super().__init__(tree, one, into)
        self.repo = os.path.join(B.WORK, "peers-restic")
        self.cache = os.path.join(B.WORK, "peers-restic-cache")

    def env(self):
        return B.tar_env({"RESTIC_REPOSITORY": self.repo, "RESTIC_PASSWORD": PASSWORD,
                          "RESTIC_CACHE_DIR": self.cache})

    def fresh(self):
        for d in (self.repo, self.cache):
            subprocess.run(["rm", "-rf", "--", d], check=True)
        subprocess.run(["restic", "init"], env=self.env(), check=True, capture_output=True)

    def stored(self):
        return [self.repo]

    def step(self, what):
        member = os.path.join(self.tree, self.one[2:])
        argv = {"full": ["restic", "backup", "--quiet", self.tree],
                "second": ["restic", "backup", "--quiet", self.tree],
                "verify": ["restic", "check", "--read-data"],
                "one": ["restic", "restore", "latest", "--target", self.into, "--include", member],
                "restore": ["restic", "restore", "latest", "--target", self.into],
                "list": ["restic", "ls", "latest"]}[what]
        return argv, self.env(), None, (0,)


class Borg(Tool):
    def __init__(self, tree, one, into, encryption):
        super().__init__(tree, one, into)
        self.encryption = encryption
        self.name = "borg %s" % encryption
        self.repo = os.path.join(B.WORK, "peers-borg-" + encryption)
        self.home = os.path.join(B.WORK, "peers-borg-home-" + encryption)

    def env(self):
        return B.tar_env({"BORG_REPO": self.repo, "BORG_PASSPHRASE": PASSWORD, "BORG_BASE_DIR": self.home,
                          "BORG_UNKNOWN_UNENCRYPTED_REPO_ACCESS_IS_OK": "yes",
                          "BORG_RELOCATED_REPO_ACCESS_IS_OK": "yes"})

    def fresh(self):
        for d in (self.repo, self.home):
            subprocess.run(["rm", "-rf", "--", d], check=True)
        subprocess.run(["borg", "init", "-e", self.encryption], env=self.env(), check=True, capture_output=True)

    def stored(self):
        return [self.repo]

    def step(self, what):
        member = os.path.join(self.tree, self.one[2:]).lstrip("/")
        argv = {"full": ["borg", "create", "--compression", "zstd", "::full", self.tree],
                "second": ["borg", "create", "--compression", "zstd", "::second", self.tree],
                "verify": ["borg", "check", "--verify-data"],
                "one": ["borg", "extract", "::full", member],
                "restore": ["borg", "extract", "::full"],
                "list": ["borg", "list", "::full"]}[what]
        return argv, self.env(), self.into if what in ("one", "restore") else None, (0,)


def every_hundredth(tree):
    files = []
    for d, dirs, names in os.walk(tree):
        dirs.sort()
        files += [os.path.join(d, n) for n in sorted(names) if n != trees.MARKER]
    return files[::100]


def change_one_percent(tree):
    """Every hundredth file gains a line; the sizes it had, to put back."""
    was = {}
    for path in every_hundredth(tree):
        was[path] = os.path.getsize(path)
        with open(path, "ab") as f:
            f.write(b"changed for the second back-up\n")
    return was


def put_back(was):
    for path, size in was.items():
        os.truncate(path, size)


def one_round(tool):
    B.progress("peers: %s on %s" % (tool.name, tool.tree.replace(B.WORK, "$W")))
    tool.fresh()
    tool.run("full")
    tool.sizes.append(tool.store_bytes())
    for what in ("verify", "one", "restore", "list"):
        tool.run(what)
    was = change_one_percent(tool.tree)
    try:
        tool.run("second")
    finally:
        put_back(was)
    B.fresh_dir(tool.into)


def spread(samples):
    walls = [s.wall for s in samples]
    return "%s [%s-%s]" % (B.seconds(B.median(walls)), B.seconds(min(walls)).replace(" s", ""),
                           B.seconds(max(walls)))


def tools_for(build, tree, one):
    into = os.path.join(B.WORK, "peers-into")
    return [ZobTape(build, tree, one, into), Tar(tree, one, into), Restic(tree, one, into),
            Borg(tree, one, into, "none"), Borg(tree, one, into, "repokey")]


def measure_tree(build, tree, one):
    tools = tools_for(build, tree, one)
    for r in range(ROUNDS):
        B.progress("peers: %s, round %d of %d" % (tree.replace(B.WORK, "$W"), r + 1, ROUNDS))
        order = tools[r % len(tools):] + tools[:r % len(tools)]
        for tool in (order if r % 2 == 0 else list(reversed(order))):
            one_round(tool)
    return tools


STEP_NAMES = {"full": "full back-up", "second": "second back-up, 1 % of the files changed",
              "verify": "verification", "one": "one file by name", "restore": "full restore",
              "list": "listing"}


def ahead(zob, peers, of):
    """The least of the peers' figures over zob-tape's."""
    z = of(zob)
    return min(of(p) for p in peers) / z if z > 0 else 0


# What bounds each step for zob-tape, for the rows that fall short of the
# goal: the work it cannot leave out, which the floor (tar) does too.
BOUND_BY = {
    "full": "reading and compressing every byte of the tree, as tar through `zstd -T0` does (the tape "
            "section sets it beside tar with zob-tape's own options)",
    "second": "walking the whole tree to find the changed files, as tar's --listed-incremental does",
    "verify": "tar -d reading the whole archive and comparing each member with the disk (restic check "
              "--read-data and borg check --verify-data read only their repository, not the tree), "
              "beside the digest of every block",
    "one": "reading and writing the file's bytes once, with its digest blocks checked",
    "restore": "tar -x writing every file of the tree, then each one moved into place without following "
               "a link",
    "list": "reading the member list",
}


def why_behind(label, tools, what):
    """A row short of the goal: how far zob-tape and the quicker peer are
    from tar doing the same step, and what bounds zob-tape there."""
    zob, floor = tools[0], next((t for t in tools if isinstance(t, Tar)), None)
    peers = [t for t in tools if isinstance(t, (Restic, Borg))]
    med = lambda t: B.median(s.wall for s in t.samples[what])  # noqa: E731
    quick = min(peers, key=med)
    text = "- %s, %s: %.1fx. " % (label, STEP_NAMES[what], med(quick) / med(zob))
    if floor and med(floor) > 0:
        z, q = med(zob) / med(floor), med(quick) / med(floor)
        text += ("Against the floor (%s; tar without zob-tape's own options: extended attributes, ACLs, SELinux "
                 "labels, the listing with block numbers), zob-tape takes %.2fx and %s %.1fx: to be %.0fx ahead, "
                 "zob-tape would have to take at most %.2fx of tar's time%s. "
                 % (B.seconds(med(floor)), z, quick.name, q, AHEAD, q / AHEAD,
                    ", quicker than tar itself" if q / AHEAD < 1 else ""))
    return text + "zob-tape's time is bound by %s." % BOUND_BY[what]


def behind_rows(results):
    """The rows where zob-tape is not at least AHEAD times quicker than both
    peers, each with why."""
    lines = []
    for label, tools, _ in results:
        zob, peers = tools[0], [t for t in tools if isinstance(t, (Restic, Borg))]
        for what in STEPS:
            if ahead(zob, peers, lambda t: B.median(s.wall for s in t.samples[what])) < AHEAD:
                lines.append(why_behind(label, tools, what))
    if not lines:
        return ["", "zob-tape is at least %.0fx quicker than both peers on every row." % AHEAD]
    return ["", "Rows where zob-tape is less than %.0fx quicker than the quicker peer, and why:" % AHEAD, ""] + lines


def tree_rows(label, tools, one):
    zob, peers = tools[0], [t for t in tools if isinstance(t, (Restic, Borg))]
    out = []
    for what in STEPS:
        x = ahead(zob, peers, lambda t: B.median(s.wall for s in t.samples[what]))
        name = STEP_NAMES[what] + (" (`%s`)" % one if what == "one" else "")
        out.append("| %s, %s | %s | %.1f%s |" % (label, name, " | ".join(spread(t.samples[what]) for t in tools),
                                              x, "" if x >= AHEAD else " (behind the goal)"))
        B.sum_up("%s, %s: the nearest peer's wall over zob-tape's" % (label, STEP_NAMES[what]), B.seconds(
            B.median(s.wall for s in zob.samples[what])), "restic and borg, the quicker: %s" % B.seconds(
            min(B.median(s.wall for s in p.samples[what]) for p in peers)), "%.1f" % x, "at least %.0f" % AHEAD)
    sizes = [B.median(t.sizes) / 1e6 for t in tools]
    out.append("| %s, stored | %s | |" % (label, " | ".join("%.0f MB" % s for s in sizes)))
    peaks = []
    for t in tools:
        per_step = [B.median(s.peak_mb for s in t.samples[w]) for w in STEPS]
        peaks.append("%.1f-%.1f MB" % (min(per_step), max(per_step)))
    out.append("| %s, peak memory (largest process, least to most over the steps) | %s | |"
               % (label, " | ".join(peaks)))
    return out


def commands(tools):
    out = []
    for t in tools:
        out.append("- %s: %s" % (t.name, "; ".join("%s `%s`" % (STEP_NAMES[w], t.shown[w]) for w in STEPS)))
    return out


def installed():
    missing = [p for p in ("restic", "borg", "zstd") if not shutil.which(p)]
    if missing:
        raise B.BenchError("not installed: %s (bench/setup installs them)" % ", ".join(missing))


def rows(build, quick=False):
    try:
        installed()
        a = trees.ensure("benchmark")
        count = 30_000 if quick else 300_000
        b = trees.ensure("text-%d" % count)
        last = count // 100 - 1
        measured = [("A", a, "./large/random003.bin"), ("B", b, "./d%03d/t%05d/note099.txt" % (last // 100, last))]
        results = [(label, measure_tree(build, tree, one), one) for label, tree, one in measured]
    except (B.BenchError, subprocess.CalledProcessError) as e:
        B.progress("peers: %s" % e)
        return ["failed: %s" % str(e).replace("|", "/")]

    def about(label, t):
        return "%s is %s, %d files, %.0f MiB" % (label, t.replace(B.WORK, "$W"), B.tree_files(t) - 1,
                                                 B.tree_bytes(t) / 2**20)
    tools = results[0][1]
    out = ["%s; %s; $W is %s. Wall times, medians of %d rounds taken in turns [min-max]; the machine was shared "
           "and loaded, so the spread is wide. The last column is the quicker of restic and borg over zob-tape "
           "(goal: at least %.0f)."
           % (about("A", measured[0][1]), about("B", measured[1][1]), B.WORK, ROUNDS, AHEAD), "",
           "| tree, step | " + " | ".join(t.name for t in tools) + " | nearest peer / zob-tape |",
           "|---" * (len(tools) + 2) + "|"]
    for label, tools, one in results:
        out += tree_rows(label, tools, one)
    out += behind_rows(results)
    out += ["", "The command lines (tree A; B's are the same with its path):", ""] + commands(results[0][1])
    out += ["", "restic's repository password and borg's passphrase come from the environment (RESTIC_PASSWORD, "
            "BORG_PASSPHRASE); restic keeps its cache in $W/peers-restic-cache, borg its own in "
            "BORG_BASE_DIR=$W/peers-borg-home-*. zob-tape's cartridge is compressed (zstd, as new ones are "
            "labelled); its second back-up is appended to the same cartridge after `zob-tape check`."]
    return out


def main():
    args = [a for a in sys.argv[1:] if a != "--quick"]
    print("\n".join(rows(B.build_dir(args[0] if args else None), "--quick" in sys.argv)))


if __name__ == "__main__":
    main()
