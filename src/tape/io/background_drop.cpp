#include "tape/io/background_drop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace zobtape {
namespace {

// Closes every descriptor but the sorted ones given: only calls that are
// safe in a child forked from threads.
void CloseAllBut(const int* keep, size_t count) {
  unsigned from = 0;
  for (size_t i = 0; i <= count; ++i) {
    const unsigned to = i < count ? static_cast<unsigned>(keep[i]) : UINT_MAX;
    if (to > from && ::syscall(SYS_close_range, from, to - 1, 0) != 0)
      for (unsigned fd = from; fd < to && fd < 65536; ++fd) ::close(static_cast<int>(fd));
    from = to + 1;
  }
}

// The grandchild: it keeps the held files and the end of a pipe, waits for
// the pipe's other end to close (the parent has then closed its copies),
// and closes the files last.
[[noreturn]] void Holder(const int* keep, size_t count, int wait) {
  CloseAllBut(keep, count);
  char c;
  while (::read(wait, &c, 1) < 0) {
  }
  for (size_t i = 0; i < count; ++i) ::close(keep[i]);
  ::_exit(0);
}

}  // namespace

BackgroundDrop::~BackgroundDrop() { Release(); }

void BackgroundDrop::Hold(const std::string& path) {
  zob::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  held_.push_back(std::move(fd));
}

void BackgroundDrop::Release() {
  if (held_.empty()) return;
  if (auto pipe = zob::MakePipe(O_CLOEXEC)) {
    std::vector<int> keep;
    for (const zob::UniqueFd& fd : held_) keep.push_back(fd.Get());
    keep.push_back(pipe->read.Get());
    std::sort(keep.begin(), keep.end());
    const pid_t child = ::fork();
    if (child == 0) {
      // The child leaves at once so that zob-tape need not wait for the
      // holder, which the system then reaps.
      if (::fork() == 0) Holder(keep.data(), keep.size(), pipe->read.Get());
      ::_exit(0);
    }
    if (child > 0) {
      int status = 0;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pipe->read.Reset();
    held_.clear();
    pipe->write.Reset();  // the holder may close them now
  }
  held_.clear();
}

}  // namespace zobtape
