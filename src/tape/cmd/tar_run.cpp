#include "tape/cmd/tar_run.h"

#include <fcntl.h>
#include <poll.h>

#include <chrono>
#include <exception>

#include "tape/io/process.h"

namespace zobtape {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRefresh = std::chrono::milliseconds(250);
// tar lists each member in a write of its own. Letting its lines gather for
// a moment before they are read turns a poll and a read per member into a
// few per second; the larger pipe keeps tar from waiting meanwhile.
constexpr auto kGather = std::chrono::milliseconds(10);
constexpr int kPipeBytes = 1 << 20;

void WidenPipe(int fd) {
  if (fd >= 0) (void)::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);  // the default size is kept when refused
}

void WaitForWork(const Child& child, const CancelKeys& keys, int timeoutMs) {
  pollfd fds[3];
  int n = 0;
  if (child.OutFd() >= 0) fds[n++] = pollfd{child.OutFd(), POLLIN, 0};
  if (child.ErrFd() >= 0) fds[n++] = pollfd{child.ErrFd(), POLLIN, 0};
  if (keys.Fd() >= 0) fds[n++] = pollfd{keys.Fd(), POLLIN, 0};
  ::poll(fds, static_cast<nfds_t>(n), timeoutMs);
}

// Lets tar's lines gather for kGather, but wakes as soon as tar closes its
// output (it has ended): a poll for no event still reports the hang-up.
void Gather(const Child& child) {
  pollfd out{child.OutFd(), 0, 0};
  ::poll(&out, 1, static_cast<int>(kGather.count()));
}

void Deliver(std::string& buffer, const std::function<void(const std::string&)>& to) {
  for (const auto& line : TakeLines(buffer))
    if (to) to(line);
}

}  // namespace

std::vector<std::string> TakeLines(std::string& buffer) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t nl = buffer.find('\n', start);
    if (nl == std::string::npos) break;
    lines.emplace_back(buffer, start, nl - start);
    start = nl + 1;
  }
  buffer.erase(0, start);
  return lines;
}

TarOutcome RunTarLoop(const std::vector<std::string>& argv, CancelKeys& keys, const TarCallbacks& cb,
                      const ChildIo& io) {
  TarOutcome result;
  std::string outBuf, errBuf;
  try {
    Child tar(argv, io);
    WidenPipe(tar.OutFd());
    auto lastTick = Clock::now() - kRefresh;
    while (tar.OutFd() >= 0 || tar.ErrFd() >= 0) {
      WaitForWork(tar, keys, 100);
      const size_t before = outBuf.size() + errBuf.size();
      tar.ReadOut(outBuf);
      tar.ReadErr(errBuf);
      const bool got = outBuf.size() + errBuf.size() != before;
      Deliver(outBuf, cb.outLine);
      Deliver(errBuf, cb.errLine);
      if (cb.round) cb.round();
      if (keys.Cancelled()) {
        result.cancelled = true;
        tar.Kill();
        break;
      }
      if (Clock::now() - lastTick >= kRefresh) {
        if (cb.tick) cb.tick();
        lastTick = Clock::now();
      }
      if (got && tar.OutFd() >= 0 && !keys.Cancelled()) Gather(tar);
    }
    result.status = tar.Wait();
  } catch (const std::exception& e) {
    result.startError = e.what();
    result.status = 127;
  }
  outBuf += '\n';
  errBuf += '\n';
  Deliver(outBuf, cb.outLine);
  Deliver(errBuf, cb.errLine);
  return result;
}

}  // namespace zobtape
