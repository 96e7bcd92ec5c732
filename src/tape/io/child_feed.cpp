#include "tape/io/child_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/unique_fd.h"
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

enum class Fed { kMore, kFull, kOver };

// Splices what it can of a file's range into the pipe. A file system that
// cannot splice has the range read and written instead.
Fed SpliceSome(const zob::UniqueFd& in, FeedPiece& piece) {
  while (piece.length > 0) {
    loff_t at = static_cast<loff_t>(piece.offset);
    ssize_t n = ::splice(piece.fd, &at, in.Get(), nullptr, static_cast<size_t>(piece.length),
                         SPLICE_F_MOVE | SPLICE_F_NONBLOCK | SPLICE_F_MORE);
    if (n > 0) {
      piece.offset += static_cast<uint64_t>(n);
      piece.length -= static_cast<uint64_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return Fed::kFull;
    if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
      piece.bytes.resize(static_cast<size_t>(std::min<uint64_t>(piece.length, kFeedPipeBytes)));
      const auto got = zob::ReadFull(piece.fd, piece.bytes.data(), piece.bytes.size(), piece.offset);
      if (!got) throw TapeError(zob::ErrnoMessage("cannot read the archive"));
      if (*got < piece.bytes.size()) throw TapeError("the archive ends before the bytes it should hold");
      piece.offset += *got;
      piece.length -= *got;
      return Fed::kMore;  // the bytes are written as bytes
    }
    if (n == 0) throw TapeError("the archive ends before the bytes it should hold");
    return Fed::kOver;  // EPIPE: the child is done reading
  }
  return Fed::kMore;
}

// Writes what it can of the pieces without waiting; false once the feed
// is over (all given, or the child stopped reading).
bool FeedSome(const zob::UniqueFd& in, FeedPiece& pending, size_t& at,
              const std::function<FeedPiece()>& next) {
  while (true) {
    if (at < pending.bytes.size()) {
      ssize_t n = ::write(in.Get(), pending.bytes.data() + at, pending.bytes.size() - at);
      if (n > 0) {
        at += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return true;
      return false;  // EPIPE: the child is done reading
    }
    pending.bytes.clear();
    at = 0;
    if (pending.fd >= 0 && pending.length > 0) {
      const Fed fed = SpliceSome(in, pending);
      if (fed == Fed::kFull) return true;
      if (fed == Fed::kOver) return false;
      continue;
    }
    pending = next();
    if (pending.Empty()) return false;
  }
}

}  // namespace

Result RunFeeding(const std::vector<std::string>& argv, const std::function<std::string()>& next) {
  return RunFeeding(argv, std::function<FeedPiece()>([&] { return FeedPiece{.bytes = next()}; }));
}

Result RunFeeding(const std::vector<std::string>& argv, const std::function<FeedPiece()>& next) {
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
  FeedPiece pending;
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
