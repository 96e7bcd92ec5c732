"""What the benchmark scripts share: where things are, timing a whole process
tree, the medians of pairs taken in turns, zob-tape's drive directories and
the argument vectors zob-tape gives tar."""
import fcntl
import glob
import os
import pty
import select
import signal
import statistics
import struct
import subprocess
import sys
import termios
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.environ.get("BENCH_DIR", "/tmp/zob-bench")
RUNS = int(os.environ.get("ZOB_BENCH_RUNS", "5"))
BLOCKING = "128"  # zob-tape's records: 64 KiB
NOT_AVAILABLE = "not available in this build"


# The figures the report puts first, one markdown row each: what, measured,
# reference, ratio, goal.
SUMMARY = []


def sum_up(what, measured, reference, ratio_text="", goal=""):
    SUMMARY.append("| %s | %s | %s | %s | %s |" % (what, measured, reference, ratio_text, goal))


class BenchError(Exception):
    """A measurement that could not be made; its row says why."""


def build_dir(path=None):
    return os.path.abspath(path or os.path.join(ROOT, "build"))


def progress(text):
    print("[%s] %s" % (time.strftime("%H:%M:%S"), text), file=sys.stderr, flush=True)


def tar_env(extra=None):
    """The C locale and no TAR_OPTIONS, as zob-tape runs tar."""
    e = {k: v for k, v in os.environ.items()
         if not (k.startswith("LC_") or k.startswith("ZOB_") or k in ("LANG", "LANGUAGE", "TAR_OPTIONS", "TAPE"))}
    e["LC_ALL"] = "C"
    e.update(extra or {})
    return e


def tree_bytes(root):
    total = 0
    for d, _, files in os.walk(root):
        for f in files:
            total += os.lstat(os.path.join(d, f)).st_size
    return total


def tree_files(root):
    return sum(len(f) for _, _, f in os.walk(root))


def fresh_dir(path):
    """An empty folder at path (rm is much quicker than shutil on a
    million files)."""
    subprocess.run(["rm", "-rf", "--", path], check=True)
    os.makedirs(path)
    return path


def fsync_file(path):
    fd = os.open(path, os.O_RDONLY)
    os.fsync(fd)
    os.close(fd)


class Sample:
    """One timed run: wall and CPU seconds (user + system of the whole tree),
    the peak resident MB of its largest process and, when watched, of the
    first process alone."""

    def __init__(self, wall, cpu, peak_mb, own_mb=None):
        self.wall, self.cpu, self.peak_mb, self.own_mb = wall, cpu, peak_mb, own_mb


def own_hwm_kb(time_pid):
    """VmHWM of the process /usr/bin/time started, 0 before it is there."""
    try:
        with open("/proc/%d/task/%d/children" % (time_pid, time_pid)) as f:
            kids = f.read().split()
        if not kids:
            return 0
        with open("/proc/%s/status" % kids[0]) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return 0


def wait_watching(pid, every=0.02):
    """Waits for pid while reading its program's own peak memory; a pidfd
    wakes the wait at once when it ends."""
    fd = os.pidfd_open(pid)
    poller = select.poll()
    poller.register(fd, select.POLLIN)
    own = 0
    while not poller.poll(every * 1000):
        own = max(own, own_hwm_kb(pid))
    os.close(fd)
    _, status, ru = os.wait4(pid, 0)
    return status, ru, own


def measure(argv, env, stdout=None, ok=(0,), then=None, watch_own=False, cwd=None):
    """Runs argv to its end through time(1) (a child forked from this
    interpreter would count the interpreter's memory as its own peak).
    then: done after the process and still timed (an fsync, a rename)."""
    peak = os.path.join(WORK, "peak")
    out = open(stdout, "wb") if stdout else subprocess.DEVNULL
    t0 = time.monotonic()
    p = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak] + argv, stdin=subprocess.DEVNULL,
                         stdout=out, stderr=subprocess.DEVNULL, env=env, cwd=cwd)
    if watch_own:
        status, ru, own = wait_watching(p.pid)
    else:
        _, status, ru = os.wait4(p.pid, 0)
        own = None
    if then:
        then()
    wall = time.monotonic() - t0
    if stdout:
        out.close()
    code = os.waitstatus_to_exitcode(status)
    p.returncode = code
    if code not in ok:
        raise BenchError("exit status %d: %s" % (code, shown(argv)))
    with open(peak) as f:
        peak_kb = int(f.read().split()[-1])
    return Sample(wall, ru.ru_utime + ru.ru_stime, peak_kb / 1024, own / 1024 if own is not None else None)


def shown(argv):
    """An argument vector as a shell would take it, BENCH_DIR as $W."""
    def quote(a):
        return "'%s'" % a if any(c in a for c in " *?$") else a
    return " ".join(quote(a) for a in argv).replace(WORK, "$W")


def median(xs):
    return statistics.median(xs)


class Side:
    """One side of a comparison: a name, how it runs, its samples."""

    def __init__(self, label, run, note=""):
        self.label, self.run, self.note, self.samples = label, run, note, []

    def wall(self):
        return median(s.wall for s in self.samples)

    def cpu(self):
        return median(s.cpu for s in self.samples)

    def peak(self):
        return median(s.peak_mb for s in self.samples)

    def own(self):
        return median(s.own_mb for s in self.samples)


def warm(*paths):
    """Reads every file under the paths (trees, archives, repositories) into
    the page cache, so that a timed run never pays for the disk and the
    first run of a round is not the slow one. `tar -cf /dev/null` would not
    do: tar reads no file data when the archive is /dev/null."""
    for path in paths:
        if os.path.isdir(path):
            subprocess.run(["sh", "-c", 'find "$1" -type f -print0 | xargs -0 -r -P4 -n 512 cat >/dev/null',
                            "warm", path], stderr=subprocess.DEVNULL)
        elif os.path.exists(path):
            subprocess.run(["cat", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def in_turns(sides, rounds, before=None, what="", warm_paths=()):
    """Each round runs every side once, the order reversed every other round
    so that neither side always goes first; before(side) prepares a run
    outside the timing, and warm_paths (or a function of the side giving
    them) are read into the page cache before each run."""
    for r in range(rounds):
        order = sides if r % 2 == 0 else list(reversed(sides))
        progress("%s: round %d of %d" % (what, r + 1, rounds))
        for side in order:
            if before:
                before(side)
            warm(*(warm_paths(side) if callable(warm_paths) else warm_paths))
            side.samples.append(side.run())


def seconds(x):
    return "%.3f s" % x if x < 1 else "%.2f s" % x


def ratio(a, b):
    return "%.2f" % (a / b) if b > 0 else "-"


class TarLog:
    """A `tar` first on PATH that writes down every argument vector it gets
    and runs the real one: zob-tape's own vectors, read rather than copied."""

    def __init__(self, name):
        self.bin = fresh_dir(os.path.join(WORK, name + "-tar-log"))
        self.log = os.path.join(self.bin, "calls")
        with open(os.path.join(self.bin, "tar"), "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\0" "$@" > "%s.$$"\nexec /usr/bin/tar "$@"\n' % self.log)
        os.chmod(os.path.join(self.bin, "tar"), 0o755)

    def path(self, env):
        return self.bin + ":" + env.get("PATH", "/usr/bin:/bin")

    def calls(self):
        out = []
        for name in sorted(glob.glob(self.log + ".*"), key=os.path.getmtime):
            with open(name, "rb") as f:
                out.append(["tar"] + [a.decode() for a in f.read().split(b"\0")[:-1]])
            os.unlink(name)
        return out

    def call(self, mode):
        """The last vector in the given mode ("-c", "-d", "-x")."""
        found = [c for c in self.calls() if mode in c]
        if not found:
            raise BenchError("zob-tape ran no tar %s" % mode)
        return found[-1]


COMPRESSION_OPTIONS = ("--zstd", "-z", "-j", "-J", "-a", "--auto-compress")


def with_archive(argv, archive, snapshot=None, compress=()):
    """argv writing or reading archive instead (and keeping its snapshot in
    snapshot), with the compression options given instead of any it had."""
    out, skip = [], False
    for i, a in enumerate(argv):
        if skip:
            skip = False
            continue
        if a in ("-I", "--use-compress-program") or a in COMPRESSION_OPTIONS:
            skip = a in ("-I", "--use-compress-program")
            continue
        if a.startswith("--use-compress-program="):
            continue
        if a == "-f":
            out += ["-f", archive]
            skip = True
        elif a.startswith("--listed-incremental=") and snapshot:
            out.append("--listed-incremental=" + snapshot)
        else:
            out.append(a)
    if "--" in out:
        at = out.index("--")
        return out[:at] + list(compress) + out[at:]
    return out + list(compress)


def is_zstd(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x28\xb5\x2f\xfd"


class TapeDrive:
    """A drive directory of cartridges with its own state folder, and
    zob-tape run on it with drive letters for trees."""

    def __init__(self, build, name, drives):
        self.zt = os.path.join(build, "zob-tape")
        self.dir = os.path.join(WORK, name + "-drive")
        self.state = os.path.join(WORK, name + "-state")
        self.drives = drives  # letter -> directory

    def env(self, extra=None):
        e = tar_env({"TAPE": self.dir, "ZOB_TAPE_STATE": self.state, "ZOB_UNATTENDED": "1"})
        for letter, d in self.drives.items():
            e["ZOB_DRIVE_" + letter] = d
        e.update(extra or {})
        return e

    def argv(self, *args):
        return [self.zt] + list(args)

    def run(self, *args, extra=None):
        p = subprocess.run(self.argv(*args), env=self.env(extra), stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if p.returncode != 0:
            raise BenchError("zob-tape %s: exit status %d: %s"
                             % (" ".join(args), p.returncode, p.stdout.strip()[-300:]))
        return p.stdout

    def start_afresh(self):
        fresh_dir(self.dir)
        fresh_dir(self.state)

    def new_cartridge(self, name, set_number, compression=None):
        """compression "none": labelled with ZOB_TAPE_COMPRESSION=none."""
        extra = {"ZOB_TAPE_COMPRESSION": compression} if compression else None
        self.run("insert", name, extra=extra)
        self.run("label", str(set_number), extra=extra)

    def archive(self, cartridge, number):
        """The archive file of archive number on the cartridge."""
        folder = os.path.join(self.dir, "cartridges", cartridge)
        found = [p for p in glob.glob(os.path.join(folder, "%04d.tar*" % number))
                 if not p.endswith((".idx", ".tmp"))]
        if len(found) != 1:
            raise BenchError("archive %d of %s: %s" % (number, cartridge, found or "none"))
        return found[0]


CLK = os.sysconf("SC_CLK_TCK")


class Term:
    """A program in a pseudo-terminal (80 x 25 unless told), in env (this
    process's environment when None); its output is kept, not drawn."""

    def __init__(self, argv, cwd, env=None, rows=25, cols=80):
        self.t0 = time.monotonic()
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(cwd)
            e = dict(os.environ if env is None else env)
            e.update({"TERM": "xterm-256color", "ZOB_QUIET": "1"})
            os.execvpe(argv[0], argv, e)
        self.pid, self.fd = pid, fd
        self.resize(rows, cols)
        self.out = b""
        self.eof = False
        self.rusage = None

    def resize(self, rows, cols):
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))

    def pump(self, timeout):
        """Reads what came within timeout; False when nothing did."""
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return False
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        self.eof = self.eof or not data
        self.out += data
        return bool(data)

    def wait_for(self, text, timeout=10):
        """Seconds since the start when text had been written."""
        end = time.monotonic() + timeout
        while text.encode() not in self.out:
            if time.monotonic() > end or self.eof:
                raise BenchError("timed out waiting for %r" % text)
            self.pump(0.05)
        return time.monotonic() - self.t0

    def settle(self, quiet=0.3, timeout=10):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if not self.pump(quiet):
                return

    def send(self, data):
        os.write(self.fd, data)

    def wait_exit(self, timeout=600):
        """Its exit status, its output read to the end; the rusage of the
        process and its children is kept."""
        end = time.monotonic() + timeout
        while not self.eof and time.monotonic() < end:
            self.pump(0.5)
        _, status, self.rusage = os.wait4(self.pid, 0)
        os.close(self.fd)
        self.fd = -1
        return os.waitstatus_to_exitcode(status)

    def cpu_seconds(self, children=False):
        """User + system seconds of the process (with children: of the
        children it has waited for)."""
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        first = 13 if children else 11
        return (int(fields[first]) + int(fields[first + 1])) / CLK

    def peak_rss_kb(self):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def close(self):
        if self.fd < 0:
            return
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass
        os.close(self.fd)
        self.fd = -1
