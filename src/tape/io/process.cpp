#include "tape/io/process.h"

#include "base/unique_fd.h"
#include "tape/io/checked_folder.h"
#include "tape/format/error.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace zobtape {

namespace {
mode_t g_userUmask = 022;  // as zob-tape was started with
bool g_private = false;
}  // namespace

void MakeFilesPrivate() {
  g_userUmask = ::umask(077);
  g_private = true;
}

std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view v(*e);
    auto name = v.substr(0, v.find('='));
    if (name == "LC_ALL" || name == "LANG" || name == "LANGUAGE" || name.starts_with("LC_") ||
        name == "TAR_OPTIONS")
      continue;
    env.emplace_back(v);
  }
  env.emplace_back("LC_ALL=C");
  return env;
}

namespace {

// The program's path as the shell would find it along PATH; empty when it
// is nowhere.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path && *path ? path : "/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return {};
    dirs.remove_prefix(colon + 1);
  }
}

// Forks and runs the program in its own process group, with default
// signals, and with SIGKILL should zob-tape die first (tar must not go on
// writing for a parent that is gone). Only async-signal-safe calls between
// fork and exec. Returns 0 or the errno of the failure; the exec's own
// failure comes back through a pipe.
struct StartFds {
  int in, out, err, fd3;
  int umask;  // -1: the process's own
};

// tar extracting into a folder: the user's files, not zob-tape's.
bool RestoresFiles(const std::vector<std::string>& argv) {
  if (argv.size() < 2 || argv[0] != "tar" || argv[1] != "-x") return false;
  return std::find(argv.begin(), argv.end(), "-C") != argv.end();
}

int Start(const std::string& program, char* const* argv, char* const* envp, StartFds fds, pid_t& pid) {
  auto report = zob::MakePipe(O_CLOEXEC);
  if (!report) return errno;
  const pid_t parent = getpid();
  pid = fork();
  if (pid < 0) return errno;
  if (pid == 0) {
    setpgid(0, 0);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    if (dup2(fds.in, 0) < 0 || dup2(fds.out, 1) < 0 || dup2(fds.err, 2) < 0) _exit(127);
    // dup2 onto itself would keep close-on-exec.
    if (fds.fd3 == 3 && fcntl(3, F_SETFD, 0) < 0) _exit(127);
    if (fds.fd3 >= 0 && fds.fd3 != 3 && dup2(fds.fd3, 3) < 0) _exit(127);
    if (fds.umask >= 0) umask(static_cast<mode_t>(fds.umask));
    execve(program.c_str(), argv, envp);
    int e = errno;
    (void)!write(report->write.Get(), &e, sizeof e);
    _exit(127);
  }
  report->write.Reset();
  int e = 0;
  ssize_t n;
  do {
    n = read(report->read.Get(), &e, sizeof e);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof e)) {
    waitpid(pid, nullptr, 0);
    pid = -1;
    return e;
  }
  return 0;
}

// The argument vector and the environment as execve takes them, with the
// strings they point into.
struct ExecArgs {
  std::vector<std::string> envStrings = ChildEnvironment();
  std::vector<char*> argv, envp;

  explicit ExecArgs(const std::vector<std::string>& args) {
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
};

// A child's standard output and error: its ends, closed here once it has
// them, and ours of the pipes (no pipe for an output sent to a file).
struct OutputEnds {
  zob::UniqueFd childOut, childErr;
  zob::UniqueFd out, err;
};

OutputEnds MakeOutputEnds(const std::string& stdoutFile) {
  OutputEnds ends;
  auto err = zob::MakePipe(O_CLOEXEC);
  if (!err) throw TapeError(zob::ErrnoMessage("cannot make a pipe"));
  ends.err = std::move(err->read);
  ends.childErr = std::move(err->write);
  if (!stdoutFile.empty()) {
    ends.childOut = CreateFileAt(stdoutFile, O_WRONLY);
    return ends;
  }
  auto out = zob::MakePipe(O_CLOEXEC);
  if (!out) throw TapeError(zob::ErrnoMessage("cannot make a pipe"));
  ends.out = std::move(out->read);
  ends.childOut = std::move(out->write);
  return ends;
}

void SetNonBlocking(const zob::UniqueFd& fd) {
  if (fd) fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) | O_NONBLOCK);
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const ChildIo& io) {
  // The caller's ends are the child's: closed here whether it started or not.
  const zob::UniqueFd givenIn(io.stdinFd), given3(io.fd3);
  Launch(argv, io);
}

void Child::Launch(const std::vector<std::string>& argv, const ChildIo& io) {
  OutputEnds ends = MakeOutputEnds(io.stdoutFile);
  const ExecArgs exec(argv);
  const std::string program = FindProgram(argv.at(0));
  const zob::UniqueFd devNull(io.stdinFd >= 0 ? -1 : open("/dev/null", O_RDONLY | O_CLOEXEC));
  int rc = 0;
  if (program.empty()) {
    rc = ENOENT;
  } else if (io.stdinFd < 0 && !devNull) {
    rc = errno;
  } else {
    const int mask = g_private && RestoresFiles(argv) ? static_cast<int>(g_userUmask) : -1;
    const StartFds fds{io.stdinFd >= 0 ? io.stdinFd : devNull.Get(), ends.childOut.Get(), ends.childErr.Get(),
                       io.fd3, mask};
    rc = Start(program, exec.argv.data(), exec.envp.data(), fds, pid_);
  }
  if (rc != 0) {
    pid_ = -1;
    throw TapeError(zob::ErrnoMessage("cannot start " + argv[0], rc));
  }
  out_ = std::move(ends.out);
  err_ = std::move(ends.err);
  SetNonBlocking(out_);
  SetNonBlocking(err_);
}

Child::~Child() {
  if (!reaped_ && pid_ > 0) {
    Kill();
    Wait();
  }
}

bool Child::ReadSome(zob::UniqueFd& fd, std::string& into) {
  if (!fd) return false;
  char buf[65536];
  while (true) {
    ssize_t n = read(fd.Get(), buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
      if (static_cast<size_t>(n) < sizeof buf) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    fd.Reset();
    return false;
  }
}

void Child::Kill() {
  if (pid_ > 0 && !reaped_) {
    kill(-pid_, SIGTERM);
    kill(pid_, SIGTERM);
  }
}

int Child::Wait() {
  if (reaped_) return status_;
  int st = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &st, 0);
  } while (r < 0 && errno == EINTR);
  reaped_ = true;
  if (r < 0) return status_ = 255;
  if (WIFEXITED(st)) return status_ = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) return status_ = 128 + WTERMSIG(st);
  return status_ = 255;
}

Result RunToEnd(const std::vector<std::string>& argv, const ChildIo& io) {
  Result r;
  Child c(argv, io);
  while (c.OutFd() >= 0 || c.ErrFd() >= 0) {
    pollfd fds[2];
    int n = 0;
    if (c.OutFd() >= 0) fds[n++] = pollfd{c.OutFd(), POLLIN, 0};
    if (c.ErrFd() >= 0) fds[n++] = pollfd{c.ErrFd(), POLLIN, 0};
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0 && errno != EINTR) break;
    c.ReadOut(r.out);
    c.ReadErr(r.err);
    if (io.maxOutput > 0 && r.out.size() + r.err.size() > io.maxOutput) {
      c.Kill();
      break;
    }
  }
  r.status = c.Wait();
  return r;
}

}  // namespace zobtape
