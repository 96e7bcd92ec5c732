#include "tape/io/child_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "tape/format/error.h"

namespace zobtape {
namespace {

constexpr int kFeedPipeBytes = 1 << 20;

// While a child reads a pipe of ours, a child that ends early must give
// EPIPE, not end zob-tape: SIGPIPE is held for this thread and the one a
// write raised is taken back before the mask is restored.
class HeldSigpipe {
 public:
  HeldSigpipe() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old_);
  }
  ~HeldSigpipe() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const timespec none{0, 0};
    while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  HeldSigpipe(const HeldSigpipe&) = delete;
  HeldSigpipe& operator=(const HeldSigpipe&) = delete;

 private:
  sigset_t old_;
};

// Writes what it can of the pieces without waiting; false once the feed
// is over (all given, or the child stopped reading).
bool FeedSome(const zob::UniqueFd& in, std::string& pending, size_t& at,
              const std::function<std::string()>& next) {
  while (true) {
    if (at == pending.size()) {
      pending = next();
      at = 0;
      if (pending.empty()) return false;
    }
    ssize_t n = ::write(in.Get(), pending.data() + at, pending.size() - at);
    if (n > 0) {
      at += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;  // EPIPE: the child is done reading
  }
}

}  // namespace

Result RunFeeding(const std::vector<std::string>& argv, const std::function<std::string()>& next) {
  HeldSigpipe held;
  auto pipe = zob::MakePipe(O_CLOEXEC);
  if (!pipe) throw TapeError(zob::ErrnoMessage("cannot make a pipe"));
  zob::UniqueFd& in = pipe->write;
  // A pipe of a MiB rather than 64 KiB: tar reads a record while the next
  // ones are written, instead of the two taking turns at every record.
  (void)fcntl(in.Get(), F_SETPIPE_SZ, kFeedPipeBytes);  // the default size is kept when refused
  Child child(argv, ChildIo{.stdoutFile = {}, .stdinFd = pipe->read.Release(), .fd3 = -1});
  fcntl(in.Get(), F_SETFL, fcntl(in.Get(), F_GETFL) | O_NONBLOCK);
  Result r;
  std::string pending;
  size_t at = 0;
  while (child.OutFd() >= 0 || child.ErrFd() >= 0 || in) {
    pollfd fds[3];
    nfds_t n = 0;
    if (child.OutFd() >= 0) fds[n++] = pollfd{child.OutFd(), POLLIN, 0};
    if (child.ErrFd() >= 0) fds[n++] = pollfd{child.ErrFd(), POLLIN, 0};
    if (in) fds[n++] = pollfd{in.Get(), POLLOUT, 0};
    if (poll(fds, n, -1) < 0 && errno != EINTR) break;
    child.ReadOut(r.out);
    child.ReadErr(r.err);
    if (in && (fds[n - 1].revents & (POLLOUT | POLLERR | POLLHUP)) && !FeedSome(in, pending, at, next))
      in.Reset();
  }
  r.status = child.Wait();
  return r;
}

}  // namespace zobtape
