#include "base/child_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace zob {
namespace {

std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

// Whether sig is in the mask /proc/PID/status shows on the line that
// starts with field.
bool SignalIn(const std::string& status, const std::string& field, int sig) {
  const auto at = status.find(field);
  if (at == std::string::npos) return true;
  const unsigned long long mask = std::stoull(status.substr(at + field.size()), nullptr, 16);
  return (mask >> (sig - 1)) & 1u;
}

int Reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The child starts as a new program would, whatever this process holds:
// a blocked or ignored signal, a descriptor left open without close-on-exec.
TEST(StartCapturing, TheChildGetsNoneOfOurSignalsOrDescriptors) {
  sigset_t usr1, old;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, &old), 0);
  struct sigaction ignore {
  }, was{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGUSR2, &ignore, &was), 0);
  const int leaked = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC
  ASSERT_GE(leaked, 3);

  auto child = StartCapturing({"sh", "-c",
                               "read line || echo no-input; grep -E '^Sig(Blk|Ign)' /proc/self/status; "
                               "ls /proc/self/fd | sort -n | tr '\\n' ' '; echo; echo to-stderr >&2; "
                               "echo pgrp $(cut -d' ' -f5 /proc/$$/stat) pid $$"});
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::sigaction(SIGUSR2, &was, nullptr);
  ::close(leaked);
  ASSERT_TRUE(child.has_value());
  const std::string out = ReadAll(child->output.Get());
  EXPECT_EQ(Reap(child->pid), 0);

  EXPECT_NE(out.find("no-input"), std::string::npos) << out;
  EXPECT_FALSE(SignalIn(out, "SigBlk:", SIGUSR1)) << out;
  EXPECT_FALSE(SignalIn(out, "SigIgn:", SIGUSR2)) << out;
  // 0, 1, 2 and the one ls opens to read the folder, nothing of ours
  EXPECT_NE(out.find("\n0 1 2 3 \n"), std::string::npos) << out;
  EXPECT_EQ(out.find("to-stderr"), std::string::npos) << out;
  const auto pgrp = out.find("pgrp ");
  ASSERT_NE(pgrp, std::string::npos) << out;
  std::string ids = out.substr(pgrp + 5);
  const std::string group = ids.substr(0, ids.find(' '));
  EXPECT_NE(ids.find("pid " + group), std::string::npos) << "a process group of its own: " << out;
}

TEST(StartChild, AProgramThatIsNotThereIsNotStartedAndSaysWhy) {
  ChildStart start;
  start.argv = {"zob-no-such-program-anywhere"};
  const StartedChild child = StartChild(start);
  EXPECT_EQ(child.pid, -1);
  EXPECT_EQ(child.error, ENOENT);
}

}  // namespace
}  // namespace zob
