#!/usr/bin/env python3
"""zob's own screen: idle CPU, start-up, bytes per change, memory, each
against a reference program run the same way (less on a file).

    bench/screen_bench.py [BUILD-DIR]

Prints markdown rows.
"""
import os
import shutil
import signal
import sys
import tempfile
import time

import benchlib as B

ROOT = B.ROOT
ZOB = None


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


def idle_cpu():
    """CPU of zob waiting on its main screen, against less waiting on a file."""
    zob, ref = [], []
    for _ in range(max(1, B.RUNS // 2)):
        d = demo_dir()
        t = B.Term([ZOB], d)
        t.wait_for("Tape Window")
        t.settle()
        c0 = t.cpu_seconds()
        r = B.Term(["less", os.path.join(ROOT, "README.md")], d)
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
    return B.median(zob), B.median(ref)


def startup():
    """Time to the first full main screen with 12 drives, against less."""
    zob, ref = [], []
    for _ in range(B.RUNS):
        d = demo_dir(12)
        t = B.Term([ZOB], d)
        t.wait_for("Tape Window")
        t.wait_for("ancel")  # the hot key letter has its own colour
        t.settle(0.05)
        zob.append((time.monotonic() - t.t0 - 0.05) * 1000)
        t.close()
        r = B.Term(["less", os.path.join(ROOT, "README.md")], d)
        r.wait_for("Spoolwise")
        ref.append((time.monotonic() - r.t0) * 1000)
        r.close()
        shutil.rmtree(d, ignore_errors=True)
    return B.median(zob), B.median(ref)


def highlight_bytes():
    """Bytes sent when the highlight moves, against a whole-screen repaint."""
    move, full = [], []
    for _ in range(B.RUNS):
        d = demo_dir()
        t = B.Term([ZOB], d)
        t.wait_for("Tape Window")
        t.settle()
        n = len(t.out)
        t.send(b"\x1b[C")  # Right: the highlight moves to Verify
        t.settle()
        move.append(len(t.out) - n)
        n = len(t.out)
        t.resize(26, 81)
        os.kill(t.pid, signal.SIGWINCH)
        t.settle()
        full.append(len(t.out) - n)
        t.close()
        shutil.rmtree(d, ignore_errors=True)
    return B.median(move), B.median(full)


def peak_memory():
    """Peak resident memory of zob on its main screen, against less."""
    zob, ref = [], []
    for _ in range(B.RUNS):
        d = demo_dir(12)
        t = B.Term([ZOB], d)
        t.wait_for("Tape Window")
        t.settle()
        zob.append(t.peak_rss_kb() / 1024)
        t.close()
        r = B.Term(["less", os.path.join(ROOT, "README.md")], d)
        r.settle()
        ref.append(r.peak_rss_kb() / 1024)
        r.close()
        shutil.rmtree(d, ignore_errors=True)
    return B.median(zob), B.median(ref)


def rows(build):
    global ZOB
    ZOB = os.path.join(build, "zob")
    out = ["| figure | zob | reference | goal |", "|---|---|---|---|"]
    B.progress("screen: idle CPU")
    z, r = idle_cpu()
    out.append("| idle CPU on the main screen, 10 s | %.3f %% of a core | less: %.3f %% | under 0.5 %% |" % (z, r))
    B.progress("screen: start-up")
    z, r = startup()
    out.append("| start-up to the full main screen, 12 drives | %.1f ms | less: %.1f ms | under 50 ms |" % (z, r))
    B.progress("screen: bytes sent")
    z, r = highlight_bytes()
    out.append("| bytes sent when the highlight moves | %d | whole-screen repaint: %d | |" % (z, r))
    B.progress("screen: memory")
    z, r = peak_memory()
    out.append("| peak resident memory | %.1f MB | less: %.1f MB | under 10 MB |" % (z, r))
    return out


def main():
    print("\n".join(rows(B.build_dir(sys.argv[1] if len(sys.argv) > 1 else None))))


if __name__ == "__main__":
    main()
