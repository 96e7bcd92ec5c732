/*
 * Closes descriptors for their owner and loops over read and write, resuming after the bytes
 * already moved, until done, end of file or an error other than EINTR.
 */
#include "base/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace zob {

void UniqueFd::Reset(int fd) noexcept {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

bool UniqueFd::Close() {
  // Released first, so the destructor cannot close the same number again, even when close fails.
  const int fd = Release();
  return fd < 0 || ::close(fd) == 0;
}

std::optional<Pipe> MakePipe(int flags) {
  int ends[2];
  if (::pipe2(ends, flags) != 0) return std::nullopt;
  return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno; EIO gives the caller one to report.
      if (n == 0) errno = EIO;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::optional<size_t> ReadFull(int fd, char* into, size_t size, std::optional<uint64_t> offset) {
  size_t got = 0;
  while (got < size) {
    // With offset 4096 and 100 bytes got, the next pread starts at 4196.
    const ssize_t n = offset ? ::pread(fd, into + got, size - got, static_cast<off_t>(*offset + got))
                             : ::read(fd, into + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

std::string ErrnoMessage(std::string_view what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

}  // namespace zob
