#include "console/idle_marks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace zob {

IdleMarks IdleMarks::FromEnvironment() {
  IdleMarks marks;
  const char* v = std::getenv("ZOB_TEST_IDLE_FD");
  if (v == nullptr) return marks;
  char* end = nullptr;
  const long fd = std::strtol(v, &end, 10);
  ::unsetenv("ZOB_TEST_IDLE_FD");
  // A terminal (the user's screen) is never written to this way.
  if (end == v || *end != '\0' || fd < 3 || fd > 1024 || ::isatty(static_cast<int>(fd))) return marks;
  const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
  if (flags < 0 || ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC) != 0) return marks;
  // A watcher that does not read holds nothing up.
  ::fcntl(static_cast<int>(fd), F_SETFL, ::fcntl(static_cast<int>(fd), F_GETFL) | O_NONBLOCK);
  marks.fd_ = static_cast<int>(fd);
  return marks;
}

void IdleMarks::Idle(uint64_t inputBytes) { Write("idle " + std::to_string(inputBytes) + "\n"); }

void IdleMarks::Child() { Write("child\n"); }

void IdleMarks::Write(const std::string& mark) {
  if (fd_ < 0 || mark == last_) return;
  last_ = mark;
  ssize_t n;
  do {
    n = ::write(fd_, mark.data(), mark.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno == EAGAIN)
    last_.clear();  // written again next time
  else if (n < 0)
    fd_ = -1;  // the watcher has gone
}

}  // namespace zob
