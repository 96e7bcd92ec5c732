/*
 * Feeds a file's bytes to an ArchiveDigester through one read loop, ReadToEnd. GrowingFileDigest
 * keeps its descriptor open between looks, so the file position carries over and each TakeNew goes
 * on where the last one stopped. DigestOfFile does it all in one call.
 */
#include "tape/archive_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tape/error.h"

namespace zobtape {
namespace {

int OpenForReading(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw TapeError("cannot read " + path + ": " + std::strerror(errno));
  return fd;
}

// Everything up to the current end of the file.
void ReadToEnd(int fd, const std::string& path, ArchiveDigester& into) {
  // Kept per thread between calls, so repeated looks at a growing file do not allocate 1 MiB each
  // time.
  static thread_local std::vector<char> buf(1 << 20);
  while (true) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw TapeError("cannot read " + path + ": " + std::strerror(errno));
    // For a growing file this is only the end so far: a later call reads what was appended.
    if (n == 0) return;
    into.Add(std::string_view(buf.data(), static_cast<size_t>(n)));
  }
}

}  // namespace

GrowingFileDigest::GrowingFileDigest(const std::string& path) : fd_(OpenForReading(path)), path_(path) {}

GrowingFileDigest::~GrowingFileDigest() {
  if (fd_ >= 0) ::close(fd_);
}

void GrowingFileDigest::TakeNew() { ReadToEnd(fd_, path_, digester_); }

ArchiveDigest GrowingFileDigest::Finish() {
  ReadToEnd(fd_, path_, digester_);
  return digester_.Finish();
}

ArchiveDigest DigestOfFile(const std::string& path, uint64_t blockSize) {
  int fd = OpenForReading(path);
  ArchiveDigester d(blockSize);
  try {
    ReadToEnd(fd, path, d);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return d.Finish();
}

}  // namespace zobtape
