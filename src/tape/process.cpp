/*
 * Starts a program with its output on pipes, or its stdout in a file, and collects what it prints
 * and its exit status. The constructor spawns the child and keeps the reading ends, which are
 * non-blocking; RunToEnd polls and drains them until both are closed, and only then waits for the
 * child. A closed descriptor is held as -1, which is what ends that loop.
 */
#include "tape/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace zobtape {

std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view v(*e);
    auto name = v.substr(0, v.find('='));
    // TAR_OPTIONS goes too, since GNU tar would add its options to the ones given here.
    if (name == "LC_ALL" || name == "LANG" || name == "LANGUAGE" || name.starts_with("LC_") ||
        name == "TAR_OPTIONS")
      continue;
    env.emplace_back(v);
  }
  env.emplace_back("LC_ALL=C");
  return env;
}

Child::Child(const std::vector<std::string>& argv, const std::string& stdoutFile) {
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error(std::strerror(errno));
  int outFile = -1;
  if (stdoutFile.empty()) {
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
      close(errPipe[0]);
      close(errPipe[1]);
      throw std::runtime_error(std::strerror(errno));
    }
  } else {
    outFile = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (outFile < 0) {
      int err = errno;
      close(errPipe[0]);
      close(errPipe[1]);
      throw std::runtime_error("cannot write " + stdoutFile + ": " + std::strerror(err));
    }
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  // The pipe ends are close-on-exec, but the copies dup2 makes at 1 and 2 are not, so the child
  // keeps just those.
  posix_spawn_file_actions_adddup2(&fa, outFile >= 0 ? outFile : outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // Blocked and ignored signals would pass through exec to the child; an empty mask and default
  // actions let SIGTERM from Kill work.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // Group 0 makes the child the leader of a new group numbered as its pid, which Kill relies on.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStrings = ChildEnvironment();
  std::vector<char*> env;
  for (auto& e : envStrings) env.push_back(e.data());
  env.push_back(nullptr);
  int rc = posix_spawnp(&pid_, args[0], &fa, &attr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // While the parent held a writing end open, reading would never come to end of file.
  close(errPipe[1]);
  if (outPipe[1] >= 0) close(outPipe[1]);
  if (outFile >= 0) close(outFile);
  if (rc != 0) {
    // The destructor does not run when a constructor throws, so the reading ends are closed here.
    close(errPipe[0]);
    if (outPipe[0] >= 0) close(outPipe[0]);
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
  out_ = outPipe[0];
  err_ = errPipe[0];
  if (out_ >= 0) fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
  fcntl(err_, F_SETFL, fcntl(err_, F_GETFL) | O_NONBLOCK);
}

Child::~Child() {
  if (!reaped_ && pid_ > 0) {
    Kill();
    Wait();
  }
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

bool Child::ReadSome(int& fd, std::string& into) {
  if (fd < 0) return false;
  char buf[65536];
  while (true) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
      // A short read means the pipe was most likely emptied; end of file is then seen on a later
      // call.
      if (static_cast<size_t>(n) < sizeof buf) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    close(fd);
    fd = -1;
    return false;
  }
}

void Child::Kill() {
  if (pid_ > 0 && !reaped_) {
    // The negative pid reaches the whole group, with any helpers the child started in it.
    kill(-pid_, SIGTERM);
    kill(pid_, SIGTERM);
  }
}

int Child::Wait() {
  // A reaped pid may be given to another process, so later calls return the kept status.
  if (reaped_) return status_;
  int st = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &st, 0);
  } while (r < 0 && errno == EINTR);
  reaped_ = true;
  if (r < 0) return status_ = 255;
  if (WIFEXITED(st)) return status_ = WEXITSTATUS(st);
  // A child ended by SIGTERM (15) gives 143.
  if (WIFSIGNALED(st)) return status_ = 128 + WTERMSIG(st);
  return status_ = 255;
}

Result RunToEnd(const std::vector<std::string>& argv, const std::string& stdoutFile) {
  Result r;
  Child c(argv, stdoutFile);
  while (c.OutFd() >= 0 || c.ErrFd() >= 0) {
    // Both pipes are watched together: a child blocked on a full stderr would never finish its
    // stdout.
    pollfd fds[2];
    int n = 0;
    if (c.OutFd() >= 0) fds[n++] = pollfd{c.OutFd(), POLLIN, 0};
    if (c.ErrFd() >= 0) fds[n++] = pollfd{c.ErrFd(), POLLIN, 0};
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0 && errno != EINTR) break;
    c.ReadOut(r.out);
    c.ReadErr(r.err);
  }
  r.status = c.Wait();
  return r;
}

}  // namespace zobtape
