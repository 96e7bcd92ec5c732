#!/usr/bin/env python3
"""Measures zob and writes docs/benchmarks.md.

Usage: bench/report.py [BUILD_DIR]   (default: build)

Each figure is the median over several runs, beside a reference measured in
the same run. The benchmark executables of the build (Google Benchmark) are
run for the figures they own.
"""
import json
import os
import pty
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
ZOB = os.path.join(BUILD, "zob")
RUNS = int(os.environ.get("ZOB_BENCH_RUNS", "5"))
CLK = os.sysconf("SC_CLK_TCK")


class Term:
    """A program in an 80 x 25 pseudo-terminal; output is counted, not drawn."""

    def __init__(self, argv, cwd, env=None, rows=25, cols=80):
        self.t0 = time.monotonic()
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(cwd)
            e = dict(os.environ)
            e.update({"TERM": "xterm-256color", "ZOB_QUIET": "1"})
            e.update(env or {})
            os.execvpe(argv[0], argv, e)
        self.pid, self.fd = pid, fd
        import fcntl, struct, termios
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.out = b""
        self.status = None

    def pump(self, timeout):
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return False
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return False
        self.out += data
        return bool(data)

    def wait_for(self, text, timeout=10):
        end = time.monotonic() + timeout
        while text.encode() not in self.out:
            if time.monotonic() > end:
                raise RuntimeError("timed out waiting for %r" % text)
            self.pump(0.05)
        return time.monotonic() - self.t0

    def settle(self, quiet=0.3, timeout=10):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if not self.pump(quiet):
                return

    def send(self, data):
        os.write(self.fd, data)

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLK

    def peak_rss_kb(self):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def close(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass
        os.close(self.fd)


def demo_dir(drives=2):
    d = tempfile.mkdtemp(prefix="zob-bench-")
    lines = []
    for i in range(drives):
        letter = chr(ord("C") + i)
        sub = os.path.join(d, "drive-" + letter)
        os.makedirs(sub)
        with open(os.path.join(sub, "file.txt"), "w") as f:
            f.write("x" * 1000)
        lines.append("%s: %s" % (letter, sub))
    with open(os.path.join(d, "ZOB.DRV"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return d


def median(xs):
    return statistics.median(xs)


def idle_cpu():
    """CPU of zob waiting on its main screen, against less waiting on a file."""
    zob, ref = [], []
    for _ in range(max(1, RUNS // 2)):
        d = demo_dir()
        t = Term([ZOB], d)
        t.wait_for("Tape Window")
        t.settle()
        c0 = t.cpu_seconds()
        r = Term(["less", os.path.join(ROOT, "README.md")], d)
        r.settle()
        r0 = r.cpu_seconds()
        end = time.monotonic() + 10
        while time.monotonic() < end:
            t.pump(0.2)
            r.pump(0.01)
        zob.append((t.cpu_seconds() - c0) / 10 * 100)
        ref.append((r.cpu_seconds() - r0) / 10 * 100)
        t.close()
        r.close()
        shutil.rmtree(d, ignore_errors=True)
    return median(zob), median(ref)


def startup():
    """Time to the first full main screen with 12 drives, against less."""
    zob, ref = [], []
    for _ in range(RUNS):
        d = demo_dir(12)
        t = Term([ZOB], d)
        t.wait_for("Tape Window")
        t.wait_for("ancel")  # the hot key letter has its own colour
        t.settle(0.05)
        zob.append((time.monotonic() - t.t0 - 0.05) * 1000)
        t.close()
        r = Term(["less", os.path.join(ROOT, "README.md")], d)
        r.wait_for("Spoolwise")
        ref.append((time.monotonic() - r.t0) * 1000)
        r.close()
        shutil.rmtree(d, ignore_errors=True)
    return median(zob), median(ref)


def highlight_bytes():
    """Bytes sent when the highlight moves, against a whole-screen repaint."""
    move, full = [], []
    for _ in range(RUNS):
        d = demo_dir()
        t = Term([ZOB], d)
        t.wait_for("Tape Window")
        t.settle()
        n = len(t.out)
        t.send(b"\x1b[C")  # Right: the highlight moves to Verify
        t.settle()
        move.append(len(t.out) - n)
        n = len(t.out)
        import fcntl, struct, termios
        fcntl.ioctl(t.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 26, 81, 0, 0))
        os.kill(t.pid, signal.SIGWINCH)
        t.settle()
        full.append(len(t.out) - n)
        t.close()
        shutil.rmtree(d, ignore_errors=True)
    return median(move), median(full)


def peak_memory():
    """Peak resident memory of zob on its main screen, against less."""
    zob, ref = [], []
    for _ in range(RUNS):
        d = demo_dir(12)
        t = Term([ZOB], d)
        t.wait_for("Tape Window")
        t.settle()
        zob.append(t.peak_rss_kb() / 1024)
        t.close()
        r = Term(["less", os.path.join(ROOT, "README.md")], d)
        r.settle()
        ref.append(r.peak_rss_kb() / 1024)
        r.close()
        shutil.rmtree(d, ignore_errors=True)
    return median(zob), median(ref)


def google_bench(name, extra=()):
    exe = os.path.join(BUILD, name)
    if not os.path.exists(exe):
        return None
    out = subprocess.run([exe, "--benchmark_format=json", "--benchmark_repetitions=%d" % RUNS,
                          "--benchmark_report_aggregates_only=true"] + list(extra),
                         capture_output=True, text=True, timeout=3600)
    if out.returncode != 0:
        return None
    data = json.loads(out.stdout)
    return {b["name"]: b for b in data["benchmarks"] if b.get("aggregate_name") == "median"}


def bench_rows(name, note):
    res = google_bench(name)
    if not res:
        return ["| %s | not built or failed | | |" % note]
    rows = []
    for key, b in res.items():
        counters = ", ".join("%s=%.4g" % (k, v) for k, v in b.items()
                             if k not in ("name", "run_name", "run_type", "repetitions",
                                          "threads", "iterations", "real_time", "cpu_time",
                                          "time_unit", "aggregate_name", "aggregate_unit",
                                          "family_index", "per_family_instance_index",
                                          "repetition_index") and isinstance(v, (int, float)))
        rows.append("| %s | %s | %.3f %s | %s |" % (note, key, b["real_time"], b["time_unit"], counters))
    return rows


def backup_rows():
    """The 1 GB back-up: bench/backup_bench.sh prints its own medians."""
    script = os.path.join(ROOT, "bench", "backup_bench.sh")
    out = subprocess.run([script, BUILD, str(RUNS)], capture_output=True, text=True, timeout=7200)
    rows = []
    for line in out.stdout.splitlines():
        if line.startswith(("tree:", "median:", "best:")):
            rows.append("| 1 GB back-up through zob-tape, against tar -c | %s | | |" % line)
    return rows or ["| 1 GB back-up | failed: %s | | |" % out.stderr.strip()[-200:]]


def tape_rows():
    """zob-tape's back-up, verification and restore against the tar it drives:
    bench/tape_bench.py prints its own table, on the tree backup_bench.sh made."""
    script = os.path.join(ROOT, "bench", "tape_bench.py")
    out = subprocess.run([sys.executable, script, BUILD, str(RUNS)], capture_output=True, text=True,
                         timeout=7200)
    if out.returncode != 0:
        return ["", "zob-tape against tar: failed: %s" % out.stderr.strip()[-200:]]
    return ["", "## zob-tape against the tar it drives", ""] + out.stdout.splitlines()


def main():
    if not os.path.exists(ZOB):
        sys.exit("build zob first: cmake --build %s" % BUILD)
    lines = ["# Benchmarks", "",
             "Made by `bench/report.py` on %s (%d cores); medians of %d runs. Rerun it to refresh."
             % (time.strftime("%Y-%m-%d"), os.cpu_count(), RUNS), ""]
    lines += ["| figure | zob | reference | goal |", "|---|---|---|---|"]
    z, r = idle_cpu()
    lines.append("| idle CPU on the main screen, 10 s | %.3f %% of a core | less: %.3f %% | under 0.5 %% |" % (z, r))
    z, r = startup()
    lines.append("| start-up to the full main screen, 12 drives | %.1f ms | less: %.1f ms | under 50 ms |" % (z, r))
    z, r = highlight_bytes()
    lines.append("| bytes sent when the highlight moves | %d | whole-screen repaint: %d | |" % (z, r))
    z, r = peak_memory()
    lines.append("| peak resident memory | %.1f MB | less: %.1f MB | under 10 MB |" % (z, r))
    lines += ["", "## Benchmark executables", "", "| what | benchmark | median time | counters |",
              "|---|---|---|---|"]
    lines += bench_rows("presenter_bench", "presenter")
    lines += bench_rows("child_throughput_bench", "child output through the emulator, against tmux")
    lines += bench_rows("config_search_bench", "configuration block search, against grep -c -F")
    lines += backup_rows()
    lines += tape_rows()
    os.makedirs(os.path.join(ROOT, "docs"), exist_ok=True)
    with open(os.path.join(ROOT, "docs", "benchmarks.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
