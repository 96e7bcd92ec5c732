#!/usr/bin/env python3
"""Measures zob and zob-tape and writes docs/benchmarks.md.

Usage: bench/report.py [--only S,...] [--skip S,...|slow] [--quick] [--out FILE] [BUILD_DIR]

BUILD_DIR defaults to build/. Sections (in the order of the report):
  tape     zob-tape's back-up, compression, verification and restore against tar
  restore  one file from a 10 GB archive and from one of 1,000,000 files, and
           the size of their member lists (slow: the cartridges are made once)
  memory   peak memory at 30,000 and 1,000,000 files (slow)
  peers    zob-tape beside restic and borg on two trees (slow; --quick: a
           smaller second tree)
  remote   a drive on another machine over the loopback against ssh running
           the same tar there into a file (an sshd of its own)
  zob      a back-up started with Go in zob against zob-tape alone
  screen   zob's own screen: idle CPU, start-up, bytes, memory
  exe      the benchmark executables of the build (Google Benchmark)
  digest   what zob-tape's digests cost (bench/backup_bench.sh)
`--skip slow` leaves out the sections marked slow. docs/benchmarks.md is
written only when every section ran (else the report goes to standard output
only, or to --out FILE). Each figure is a median over ZOB_BENCH_RUNS runs
(default 5), beside a reference measured in the same run, taking turns.
Progress goes to standard error. The trees and fixtures are kept in
BENCH_DIR (default /tmp/zob-bench) between runs. bench/setup runs first and
installs what the benchmarks need (time, zstd, restic, borg).
"""
import argparse
import json
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib as B  # noqa: E402
import memory_bench  # noqa: E402
import peers_bench  # noqa: E402
import remote_bench  # noqa: E402
import restore_bench  # noqa: E402
import screen_bench  # noqa: E402
import tape_bench  # noqa: E402
import zob_bench  # noqa: E402


def google_bench(build, name, extra=()):
    exe = os.path.join(build, name)
    if not os.path.exists(exe):
        return None
    out = subprocess.run([exe, "--benchmark_format=json", "--benchmark_repetitions=%d" % B.RUNS,
                          "--benchmark_report_aggregates_only=true"] + list(extra),
                         capture_output=True, text=True, timeout=3600)
    if out.returncode != 0:
        return None
    data = json.loads(out.stdout)
    return {b["name"]: b for b in data["benchmarks"] if b.get("aggregate_name") == "median"}


NOT_COUNTERS = ("name", "run_name", "run_type", "repetitions", "threads", "iterations", "real_time",
                "cpu_time", "time_unit", "aggregate_name", "aggregate_unit", "family_index",
                "per_family_instance_index", "repetition_index")


def bench_rows(build, name, note):
    B.progress("exe: %s" % name)
    res = google_bench(build, name)
    if not res:
        return ["| %s | not built or failed | | |" % note]
    rows = []
    for key, b in res.items():
        counters = ", ".join("%s=%.4g" % (k, v) for k, v in b.items()
                             if k not in NOT_COUNTERS and isinstance(v, (int, float)))
        rows.append("| %s | %s | %.3f %s | %s |" % (note, key, b["real_time"], b["time_unit"], counters))
    return rows


def exe_rows(build):
    return (["| what | benchmark | median time | counters |", "|---|---|---|---|"]
            + bench_rows(build, "presenter_bench", "presenter")
            + bench_rows(build, "child_throughput_bench", "child output through the emulator, against tmux")
            + bench_rows(build, "config_search_bench", "configuration block search, against grep -c -F"))


def digest_rows(build):
    """bench/backup_bench.sh prints its own medians."""
    script = os.path.join(B.ROOT, "bench", "backup_bench.sh")
    out = subprocess.run([script, build, str(B.RUNS)], capture_output=True, text=True, timeout=7200)
    lines = ["`bench/backup_bench.sh %s %d`: `zob-tape backup C 1` (default cartridge) against plain "
             "`tar -cf` then sync, and against itself with ZOB_TAPE_NO_DIGEST=1." % ("BUILD", B.RUNS), ""]
    lines += ["    " + line for line in out.stdout.splitlines() if line.startswith(("tree:", "median:", "best:"))]
    if out.returncode != 0:
        lines.append("failed: %s" % out.stderr.strip()[-300:])
    return lines


class Section:
    def __init__(self, name, title, rows, slow=False):
        self.name, self.title, self.rows, self.slow = name, title, rows, slow


SECTIONS = [
    Section("tape", "zob-tape against the tar it drives", tape_bench.rows),
    Section("restore", "One file restored by name from 10 GB and from 1,000,000 files; the member lists",
            restore_bench.rows, slow=True),
    Section("memory", "Peak resident memory at 30,000 and 1,000,000 files", memory_bench.rows, slow=True),
    Section("peers", "zob-tape beside restic and borg", lambda build: peers_bench.rows(build, QUICK), slow=True),
    Section("remote", "A drive on another machine, over ssh", remote_bench.rows),
    Section("zob", "A back-up through zob", zob_bench.rows),
    Section("screen", "zob's screen", screen_bench.rows),
    Section("exe", "Benchmark executables", exe_rows),
    Section("digest", "What the digests cost", digest_rows),
]


def chosen(only, skip):
    names = {s.name for s in SECTIONS}
    for n in only + skip:
        if n not in names and n != "slow":
            sys.exit("report.py: no section %r (sections: %s, or slow)" % (n, ", ".join(sorted(names))))
    return [s for s in SECTIONS
            if (not only or s.name in only) and s.name not in skip and not (s.slow and "slow" in skip)]


def arguments():
    p = argparse.ArgumentParser(description="Measures zob and zob-tape; writes docs/benchmarks.md.")
    p.add_argument("build", nargs="?", help="the build directory (default: build/)")
    p.add_argument("--only", default="", help="comma-separated sections to run")
    p.add_argument("--skip", default="", help="comma-separated sections to leave out, or slow")
    p.add_argument("--out", help="write the report here")
    p.add_argument("--quick", action="store_true", help="the peers on a smaller second tree")
    return p.parse_args()


def commit_of_build():
    p = subprocess.run(["git", "-C", B.ROOT, "log", "-1", "--format=%h %s"], capture_output=True, text=True)
    return p.stdout.strip()


QUICK = False


class LoadWatch:
    """The machine's load average (one minute), sampled every 30 s while the
    report runs: its figures are timed beside whatever else the machine does."""

    def __init__(self, every=30):
        self.every, self.samples, self.stop = every, [], threading.Event()
        self.thread = threading.Thread(target=self.watch, daemon=True)

    def sample(self):
        self.samples.append(os.getloadavg()[0])

    def watch(self):
        self.sample()
        while not self.stop.wait(self.every):
            self.sample()

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()
        self.sample()

    def text(self):
        return "load average %.1f to %.1f (median %.1f), sampled every %d s" % (
            min(self.samples), max(self.samples), B.median(self.samples), self.every)


def build_type(build):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    return line.split("=", 1)[1].strip() or "no build type"
    except OSError:
        pass
    return "unknown build type"


def run_line(args):
    """The command line of this run, with the settings that change its figures."""
    env = " ".join("%s=%s" % (k, os.environ[k]) for k in ("ZOB_BENCH_RUNS", "ZOB_BENCH_PEER_RUNS", "BENCH_DIR")
                   if k in os.environ)
    return (env + " " if env else "") + "bench/report.py " + " ".join(sys.argv[1:])


def main():
    global QUICK
    args = arguments()
    QUICK = args.quick
    subprocess.run([os.path.join(B.ROOT, "bench", "setup")], check=True)
    build = B.build_dir(args.build)
    for exe in ("zob", "zob-tape"):
        if not os.path.exists(os.path.join(build, exe)):
            sys.exit("build %s first: cmake --build %s" % (exe, build))
    sections = chosen([n for n in args.only.split(",") if n], [n for n in args.skip.split(",") if n])
    os.makedirs(B.WORK, exist_ok=True)
    started = time.monotonic()
    start_clock = time.strftime("%H:%M", time.gmtime())
    lines = ["# Benchmarks", "",
             "Made by `bench/report.py` on %s (%d cores) at commit %s; medians of %d runs unless a section "
             "says otherwise. Rerun it to refresh (see its --help)." % (time.strftime("%Y-%m-%d %H:%M"),
                                                                       os.cpu_count(), commit_of_build(), B.RUNS)]
    with LoadWatch() as load:
        for s in sections:
            B.progress("section %s: %s" % (s.name, s.title))
            t0 = time.monotonic()
            lines += ["", "## " + s.title, ""] + s.rows(build)
            B.progress("section %s done in %.0f s" % (s.name, time.monotonic() - t0))
    lines[2] += (" This run: `%s` (a %s build), from %s to %s UTC, %s: the machine was shared with other work, "
                 "so timings are noisy; ratios are of runs taken in turns."
                 % (run_line(args), build_type(build), start_clock, time.strftime("%H:%M", time.gmtime()),
                    load.text()))
    B.progress("report done in %.0f s" % (time.monotonic() - started))
    if B.SUMMARY:
        glance = ["", "## At a glance", "", "The figures with a goal, from the sections below.", "",
                  "| figure | measured | reference | ratio | goal |", "|---|---|---|---|---|"] + B.SUMMARY
        lines[3:3] = glance
    text = "\n".join(lines) + "\n"
    out = args.out or (os.path.join(B.ROOT, "docs", "benchmarks.md") if len(sections) == len(SECTIONS) else None)
    if out:
        with open(out, "w") as f:
            f.write(text)
    print(text, end="")


if __name__ == "__main__":
    main()
