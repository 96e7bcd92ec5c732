#!/usr/bin/env python3
"""A back-up of a drive on another machine, over the loopback, against ssh
running the same tar there into a file here; in the same run, taking turns.

    bench/remote_bench.py [BUILD-DIR]

An sshd of the benchmark's own listens on 127.0.0.1 (its own host key,
authorized_keys and client config, read through ZOB_SSH_CONFIG); drive E: is
ssh://benchhost/<the benchmark tree>. Rows (medians of ZOB_BENCH_RUNS rounds):
  remote back-up  `zob-tape check` + `zob-tape backup E 1` onto an
                  uncompressed cartridge, against
                  `ssh -F CONFIG benchhost '<the very command line zob-tape
                  gives ssh, read from a logging ssh first on PATH in a round
                  that is not timed>' > FILE` then fsync, its snapshot in a
                  fresh file of its own
CPU is that of the local processes (zob-tape and ssh here; tar and sshd on
the far side are not children of either). Prints markdown.
"""
import os
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import time

import benchlib as B
import trees

GOAL_WALL = 1.10
HOST = "benchhost"


class Sshd:
    """sshd -D on 127.0.0.1 at a free port; stopped with stop()."""

    def __init__(self):
        self.dir = B.fresh_dir(os.path.join(B.WORK, "remote-sshd"))
        for key in ("host_key", "client_key"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", os.path.join(self.dir, key)],
                           check=True)
        shutil.copy(os.path.join(self.dir, "client_key.pub"), os.path.join(self.dir, "authorized_keys"))
        os.chmod(os.path.join(self.dir, "authorized_keys"), 0o600)
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        config = os.path.join(self.dir, "sshd_config")
        with open(config, "w") as f:
            f.write("ListenAddress 127.0.0.1\nPort %d\nHostKey %s/host_key\nAuthorizedKeysFile %s/authorized_keys\n"
                    "PidFile none\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                    "PermitRootLogin prohibit-password\nMaxSessions 50\n" % (self.port, self.dir, self.dir))
        if os.geteuid() == 0:
            os.makedirs("/run/sshd", exist_ok=True)
        self.log = open(os.path.join(self.dir, "sshd.log"), "w")
        self.proc = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", config], stdout=self.log,
                                     stderr=self.log, stdin=subprocess.DEVNULL)
        with open(os.path.join(self.dir, "known_hosts"), "w") as f, \
                open(os.path.join(self.dir, "host_key.pub")) as k:
            f.write("[127.0.0.1]:%d %s" % (self.port, k.read()))
        self.config = os.path.join(self.dir, "ssh_config")
        with open(self.config, "w") as f:
            f.write("Host %s\n  HostName 127.0.0.1\n  Port %d\n  IdentityFile %s/client_key\n  IdentitiesOnly yes\n"
                    "  UserKnownHostsFile %s/known_hosts\n  StrictHostKeyChecking yes\n  BatchMode yes\n"
                    % (HOST, self.port, self.dir, self.dir))
        end = time.monotonic() + 10
        while subprocess.run(["ssh", "-F", self.config, HOST, "true"], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
            if time.monotonic() > end or self.proc.poll() is not None:
                self.stop()
                raise B.BenchError("the benchmark's sshd did not come up (see %s/sshd.log)" % self.dir)
            time.sleep(0.1)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(10)
        self.log.close()


class SshLog:
    """An `ssh` first on PATH that writes down every argument vector it gets
    and runs the real one."""

    def __init__(self):
        self.bin = B.fresh_dir(os.path.join(B.WORK, "remote-ssh-log"))
        self.log = os.path.join(self.bin, "calls")
        with open(os.path.join(self.bin, "ssh"), "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\0" "$@" > "%s.$$"\nexec /usr/bin/ssh "$@"\n' % self.log)
        os.chmod(os.path.join(self.bin, "ssh"), 0o755)

    def tar_create_line(self):
        """The far side's command line of the last tar -c zob-tape ran."""
        import glob
        found = None
        for name in sorted(glob.glob(self.log + ".*"), key=os.path.getmtime):
            with open(name, "rb") as f:
                args = [a.decode() for a in f.read().split(b"\0")[:-1]]
            if args and " tar -c " in " " + args[-1] + " ":
                found = args[-1]
        if not found:
            raise B.BenchError("zob-tape ran no tar -c over ssh")
        return found


def shown(config, line, archive):
    """The reference as a shell takes it: the far side's line one word (in
    double quotes when it holds nothing they would change), BENCH_DIR as $W."""
    word = '"%s"' % line if not any(c in line for c in '$"`\\!') else shlex.quote(line)
    return ("ssh -F %s %s %s > %s" % (config, HOST, word, archive)).replace(B.WORK, "$W")


def rows(build):
    tree = trees.ensure("benchmark")
    try:
        sshd = Sshd()
    except (OSError, subprocess.CalledProcessError, B.BenchError) as e:
        return ["| remote back-up over the loopback | no sshd: %s | | | | |" % str(e).replace("|", "/")]
    try:
        return measured_rows(build, tree, sshd)
    finally:
        sshd.stop()


def measured_rows(build, tree, sshd):
    drive = B.TapeDrive(build, "remote", {"E": "ssh://%s%s" % (HOST, tree)})
    extra = {"ZOB_SSH_CONFIG": sshd.config}
    ref_dir = B.fresh_dir(os.path.join(B.WORK, "remote-ref"))
    drive.start_afresh()
    drive.new_cartridge("remote", 1, "none")
    log = SshLog()
    env = drive.env(extra)
    env["PATH"] = log.bin + ":" + env.get("PATH", "/usr/bin:/bin")
    for args in (["check"], ["backup", "E", "1"]):
        B.measure(drive.argv(*args), env)
    snap = os.path.join(ref_dir, "snap")
    line = re.sub(r"--listed-incremental=\S+", "--listed-incremental=" + snap, log.tar_create_line())
    archive = os.path.join(ref_dir, "remote.tar")
    reference = ["ssh", "-F", sshd.config, HOST, line]

    def zob_run():
        B.measure(drive.argv("check"), drive.env(extra))
        return B.measure(drive.argv("backup", "E", "1"), drive.env(extra))

    def ref_run():
        for f in (archive, snap):
            if os.path.exists(f):
                os.unlink(f)
        return B.measure(reference, B.tar_env(), stdout=archive, ok=(0, 1), then=lambda: B.fsync_file(archive))

    zob = B.Side("zob-tape backup E 1", zob_run)
    ref = B.Side(shown(sshd.config, line, archive), ref_run, ", then fsync")
    B.in_turns([zob, ref], B.RUNS, what="remote back-up", warm_paths=[tree])
    B.sum_up("remote back-up over the loopback, wall", B.seconds(zob.wall()),
             "ssh running tar with zob-tape's options %s" % B.seconds(ref.wall()), B.ratio(zob.wall(), ref.wall()),
             "at most %.2f" % GOAL_WALL)
    heading = ["Tree: %s (%s files, %.0f MB); drive E: ssh://%s%s through an sshd of the benchmark's own on "
               "127.0.0.1; CPU is that of the local processes." % (
                   tree.replace(B.WORK, "$W"), "{:,}".format(B.tree_files(tree)), B.tree_bytes(tree) / 1e6, HOST,
                   tree.replace(B.WORK, "$W")), ""]
    return heading + [
        "| what | zob-tape wall / CPU | reference | reference wall / CPU | ratio wall / CPU | goal |",
        "|---|---|---|---|---|---|",
        "| remote back-up, uncompressed cartridge | %s / %s | `%s`%s | %s / %s | %s / %s | at most %.2f |" % (
            B.seconds(zob.wall()), B.seconds(zob.cpu()), ref.label, ref.note, B.seconds(ref.wall()),
            B.seconds(ref.cpu()), B.ratio(zob.wall(), ref.wall()), B.ratio(zob.cpu(), ref.cpu()), GOAL_WALL)]


def main():
    print("\n".join(rows(B.build_dir(sys.argv[1] if len(sys.argv) > 1 else None))))


if __name__ == "__main__":
    main()
