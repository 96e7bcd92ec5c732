/*
 * Starts child programs with fork and execve. StartChild does the work that allocates, the PATH
 * search and the pointer arrays, before the fork; BecomeChild then resets signals, sets up
 * descriptors 0 to 2, closes the others and runs the program. StartCapturing adds a pipe for the
 * output. A failed fork comes back as an errno value, a failed execve only as status 127.
 */
#include "base/child_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace zob {
namespace {

// The pointers lead into strings, which must outlive the result unchanged; the null at the end is
// how execve finds the end.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// The file a name stands for: itself when it holds a slash, else the
// first executable of that name along PATH; empty when there is none.
std::string Resolve(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    const size_t sep = rest.find(':');
    // An empty entry means the current folder: ":/bin" tries "./name", then "/bin/name".
    std::string dir(rest.substr(0, sep));
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (sep == std::string_view::npos) return {};
    rest.remove_prefix(sep + 1);
  }
}

void CloseFrom(int first) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0u, 0u) == 0) return;
#endif
  // Reached when close_range is not available; a negative answer means no fixed limit.
  long max = ::sysconf(_SC_OPEN_MAX);
  if (max < 0 || max > 65536) max = 65536;
  for (int fd = first; fd < max; ++fd) ::close(fd);  // NOLINT: between fork and exec, nothing to own
}

// In the child, between fork and exec: nothing here may allocate.
[[noreturn]] void BecomeChild(const char* path, char* const argv[], char* const envp[], int terminal,
                              int outputTo) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  // This fails for SIGKILL and SIGSTOP, whose actions cannot be changed anyway.
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  // Only a session leader can take a controlling terminal, so setsid comes before TIOCSCTTY.
  if (terminal >= 0) {
    ::setsid();
    ::ioctl(terminal, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) ::dup2(terminal, fd);
  } else {
    ::setpgid(0, 0);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(outputTo >= 0 ? outputTo : null, 1);
    ::dup2(null, 2);
  }
  CloseFrom(3);
  // The signal mask survives execve, so it must be emptied here.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(path, argv, envp);
  ::_exit(127);
}

}  // namespace

StartedChild StartChild(const ChildStart& start) {
  if (start.argv.empty()) return {-1, EINVAL};
  const std::string path = start.program.empty() ? Resolve(start.argv[0]) : start.program;
  if (path.empty()) return {-1, ENOENT};
  std::vector<char*> args = Pointers(start.argv);
  std::vector<char*> env;
  if (start.environment) env = Pointers(*start.environment);
  char* const* envp = start.environment ? env.data() : environ;
  const pid_t pid = ::fork();
  if (pid == 0) BecomeChild(path.c_str(), args.data(), envp, start.terminal, start.outputTo);
  if (pid < 0) return {-1, errno};
  return {pid, 0};
}

std::optional<CapturingChild> StartCapturing(std::vector<std::string> argv) {
  // dup2 clears close-on-exec on the copy at descriptor 1, so the child keeps only that one.
  std::optional<Pipe> pipe = MakePipe(O_CLOEXEC);
  if (!pipe) return std::nullopt;
  ChildStart start;
  start.argv = std::move(argv);
  start.outputTo = pipe->write.Get();
  const StartedChild child = StartChild(start);
  if (child.pid < 0) {
    errno = child.error;
    return std::nullopt;
  }
  // The parent's write end closes on return; while it stayed open, the reader would never see the
  // end of the output.
  return CapturingChild{child.pid, std::move(pipe->read)};
}

}  // namespace zob
