#!/usr/bin/env python3
"""A back-up started with Go in zob (its live screen shown in an 80 x 25
pseudo-terminal, ZOB.CMD calling zob-tape) against the same zob-tape
commands run alone in a pseudo-terminal, in the same run, taking turns.

    bench/zob_bench.py [BUILD-DIR]

zob runs `zob-tape check`, `zob-tape backup C 1` and `zob-tape check` for a
back-up of drive C (`zob 2 /NCC`, the benchmark tree, an uncompressed
cartridge); the reference runs those three commands one after the other,
each in a pseudo-terminal of its own that this script reads. zob's side is
timed from G to its results window ("Total time:"); its CPU is zob's own
and that of everything it ran. ZOB_QUIET=1 (no window pacing, no tones), as
in the tests. Prints markdown.
"""
import os
import sys
import time

import benchlib as B
import trees

GOAL = 1.05
COMMAND_FILE = """TAPESW = zob-tape
* the project's own tape program
zob-tape verify %d
zob-tape list
zob-tape restore
zob-tape check
zob-tape backup %d %s
zob-tape backup --append %d %s
zob-tape backup --modified %d %s
zob-tape backup --modified --append %d %s
"""
FRESH_HISTORY = "Never      \r\n" * 8
COMMANDS = (["check"], ["backup", "C", "1"], ["check"])


class Setting:
    """zob's folder (ZOB.CMD, drive map, history) and the tape drive."""

    def __init__(self, build, tree):
        self.build = build
        self.folder = B.fresh_dir(os.path.join(B.WORK, "zob-run"))
        self.drive = B.TapeDrive(build, "zob", {"C": tree})
        self.drive.start_afresh()
        self.drive.new_cartridge("set-1", 1, "none")
        self.write("ZOB.CMD", COMMAND_FILE)
        self.write("drives.map", "C: %s\n" % tree)

    def write(self, name, text):
        with open(os.path.join(self.folder, name), "w") as f:
            f.write(text)

    def env(self):
        """This process's environment (a person's locale) with the tape drive,
        the drive map and zob-tape first on PATH."""
        e = {k: v for k, v in os.environ.items() if not k.startswith("ZOB_") and k != "TAPE"}
        e.update(TAPE=self.drive.dir, ZOB_TAPE_STATE=self.drive.state,
                 ZOB_DRIVES=os.path.join(self.folder, "drives.map"))
        e["PATH"] = self.build + ":" + e.get("PATH", "/usr/bin:/bin")
        return e


def through_zob(s):
    """From G to the results window; then the results and the reminder are
    taken with Enter."""
    s.write("LastArc.dt", FRESH_HISTORY)
    t = B.Term([os.path.join(s.build, "zob"), "2", "/NCC"], s.folder, s.env())
    try:
        t.wait_for("Next to verify")
        t.settle()
        own0, kids0 = t.cpu_seconds(), t.cpu_seconds(children=True)
        t0 = time.monotonic()
        t.send(b"G")
        t.wait_for("Total time:", 600)
        wall = time.monotonic() - t0
        own, kids = t.cpu_seconds() - own0, t.cpu_seconds(children=True) - kids0
        if b"Back-up Complete" not in t.out:
            t.settle()
        if b"Back-up Complete" not in t.out:
            raise B.BenchError("zob's back-up did not complete")
        t.send(b"\r")
        t.wait_for("regularly.")
        t.settle()
        t.send(b"\r")
        t.wait_exit(30)
    finally:
        t.close()
    sample = B.Sample(wall, own + kids, 0)
    sample.zob_cpu = own
    return sample


def alone(s):
    """The same three commands, each in a pseudo-terminal of its own."""
    env = s.env()
    env["ZOB_DRIVE_C"] = s.drive.drives["C"]
    wall = cpu = 0
    for args in COMMANDS:
        t0 = time.monotonic()
        t = B.Term([s.drive.zt] + args, s.folder, env)
        code = t.wait_exit()
        wall += time.monotonic() - t0
        cpu += t.rusage.ru_utime + t.rusage.ru_stime
        if code != 0:
            raise B.BenchError("zob-tape %s: exit status %d" % (" ".join(args), code))
    return B.Sample(wall, cpu, 0)


def rows(build):
    tree = trees.ensure("benchmark")
    try:
        s = Setting(build, tree)
        zob = B.Side("zob 2 /NCC, G", lambda: through_zob(s))
        ref = B.Side("zob-tape check; zob-tape backup C 1; zob-tape check", lambda: alone(s))
        B.in_turns([zob, ref], B.RUNS, what="through zob", warm_paths=[tree])
    except B.BenchError as e:
        B.progress("through zob: %s" % e)
        return ["| back-up through zob | failed: %s | | | |" % str(e).replace("|", "/")]
    zob_cpu = B.median(x.zob_cpu for x in zob.samples)
    B.sum_up("back-up started with Go in zob, wall", B.seconds(zob.wall()),
             "the same zob-tape commands alone %s" % B.seconds(ref.wall()), B.ratio(zob.wall(), ref.wall()),
             "at most %.2f" % GOAL)
    return ["zob in an 80 x 25 pseudo-terminal, ZOB.CMD calling zob-tape; drive C is %s; uncompressed "
            "cartridge; medians of %d rounds taken in turns." % (tree.replace(B.WORK, "$W"), B.RUNS), "",
            "| what | through zob: wall / CPU (zob's own CPU) | alone, each in a pseudo-terminal: wall / CPU "
            "| ratio wall / CPU | goal |", "|---|---|---|---|---|",
            "| back-up of drive C, from G to the results window (`zob 2 /NCC`) | %s / %s (%s) | `%s`: %s / %s "
            "| %s / %s | at most %.2f |"
            % (B.seconds(zob.wall()), B.seconds(zob.cpu()), B.seconds(zob_cpu), ref.label,
               B.seconds(ref.wall()), B.seconds(ref.cpu()), B.ratio(zob.wall(), ref.wall()),
               B.ratio(zob.cpu(), ref.cpu()), GOAL)]


def main():
    print("\n".join(rows(B.build_dir(sys.argv[1] if len(sys.argv) > 1 else None))))


if __name__ == "__main__":
    main()
