/*
 * Runs tar as a child process and turns its standard output into a queue of whole lines. ReadMore
 * does the waiting and reading for Next, Another and WaitUntil, which call it until they have a
 * line, a true condition or the end of the output. Messages from standard error gather in err_
 * along the way, and Finish hands them over with the exit status.
 */
#include "tape/io/tar_progress.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>

namespace zobtape {
namespace {

// Room for tar to name some thousands of members while the restore is
// busy with one: tar never waits on its own listing.
constexpr int kListingPipeBytes = 1 << 20;

}  // namespace

TarProgress::TarProgress(const std::vector<std::string>& argv, const ChildIo& io) : child_(argv, io) {
  if (child_.OutFd() >= 0) (void)::fcntl(child_.OutFd(), F_SETPIPE_SZ, kListingPipeBytes);
}

bool TarProgress::ReadMore(int wakeFd) {
  if (child_.OutFd() < 0) return false;
  pollfd fds[3];
  nfds_t n = 0;
  fds[n++] = pollfd{child_.OutFd(), POLLIN, 0};
  if (child_.ErrFd() >= 0) fds[n++] = pollfd{child_.ErrFd(), POLLIN, 0};
  if (wakeFd >= 0) fds[n++] = pollfd{wakeFd, POLLIN, 0};
  if (::poll(fds, n, -1) < 0 && errno != EINTR) {
    child_.Kill();
    return false;
  }
  const bool open = child_.ReadOut(out_);
  child_.ReadErr(err_);
  // Lines are cut even when the output has just closed, so false can come with names still queued;
  // Next and Another look at lines_ again for that reason.
  size_t start = 0;
  for (size_t nl; (nl = out_.find('\n', start)) != std::string::npos; start = nl + 1)
    lines_.emplace_back(out_, start, nl - start);
  // "a\nb" queues "a" and keeps "b" until its newline comes.
  out_.erase(0, start);
  return open;
}

std::optional<std::string> TarProgress::Next() {
  while (lines_.empty())
    if (!ReadMore()) {
      if (lines_.empty()) return std::nullopt;
    }
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

bool TarProgress::Another() {
  while (lines_.empty())
    if (!ReadMore()) return !lines_.empty();
  return true;
}

void TarProgress::WaitUntil(const std::function<bool()>& ready, int wakeFd) {
  while (!ready())
    if (!ReadMore(wakeFd)) return;
}

Result TarProgress::Finish() {
  // Both pipes are drained before Wait, since tar could block on a full one and never exit.
  while (child_.OutFd() >= 0 || child_.ErrFd() >= 0) {
    lines_.clear();
    if (child_.OutFd() >= 0) {
      ReadMore();
      continue;
    }
    pollfd fd{child_.ErrFd(), POLLIN, 0};
    if (::poll(&fd, 1, -1) < 0 && errno != EINTR) break;
    child_.ReadErr(err_);
  }
  lines_.clear();
  Result r;
  r.status = child_.Wait();
  r.err = std::move(err_);
  return r;
}

}  // namespace zobtape
