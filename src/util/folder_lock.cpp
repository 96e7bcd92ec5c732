/*
 * Takes a write lock on a folder's lock file without waiting and ties it to one open descriptor.
 * TakeFolderLock gives the descriptor to the result only on success and closes it otherwise. A
 * move leaves -1 behind, so one object closes it, and that close drops the lock.
 */
#include "util/folder_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace zob {

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

std::string FolderLockResult::Refusal() const {
  std::string text = "zob: " + error;
  if (holder > 0) text += " (process " + std::to_string(holder) + ")";
  return text + "; nothing was done.";
}

FolderLockResult TakeFolderLock(const std::string& folder) {
  FolderLockResult result;
  const std::string path = folder + "/" + kLockFile;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    result.error = std::string("cannot open ") + kLockFile + ": " + std::strerror(errno);
    return result;
  }
  struct flock want {};
  // The start and length stay 0 from the braces, which with SEEK_SET covers the file to its end.
  want.l_type = F_WRLCK;
  want.l_whence = SEEK_SET;
  if (::fcntl(fd, F_SETLK, &want) == 0) {
    result.lock.fd_ = fd;
    return result;
  }
  // Kept at once, because the F_GETLK call below can overwrite errno before the text is built.
  const int why = errno;
  if (why == EACCES || why == EAGAIN) {
    struct flock who = want;
    // The holder may end between the two calls: then it is unknown (0).
    if (::fcntl(fd, F_GETLK, &who) == 0 && who.l_type != F_UNLCK) result.holder = who.l_pid;
    result.error = "another zob is running in this folder";
  } else {
    result.error = std::string("cannot lock ") + kLockFile + ": " + std::strerror(why);
  }
  ::close(fd);
  return result;
}

}  // namespace zob
