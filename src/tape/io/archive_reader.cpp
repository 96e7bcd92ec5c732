#include "tape/io/archive_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tape/io/checked_folder.h"
#include "tape/format/error.h"

namespace zobtape {
namespace {

zob::UniqueFd OpenForReading(const std::string& path) {
  zob::UniqueFd fd = OpenMediaFile(path);
  if (!fd) throw TapeError(zob::ErrnoMessage("cannot read " + path));
  return fd;
}

// Everything up to the current end of the file.
void ReadToEnd(int fd, const std::string& path, ArchiveDigester& into) {
  // Small enough to stay in the cache between the copy and the two hashes.
  static thread_local std::vector<char> buf(1 << 17);
  while (true) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw TapeError(zob::ErrnoMessage("cannot read " + path));
    if (n == 0) return;
    into.Add(std::string_view(buf.data(), static_cast<size_t>(n)));
  }
}

}  // namespace

// Each byte hashed once: the whole digest is made of the blocks'.
GrowingFileDigest::GrowingFileDigest(const std::string& path)
    : fd_(OpenForReading(path)), path_(path), digester_(kDigestBlockSize, WholeForm::OfBlocks) {
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

// Going, it stops the thread: nothing more is wanted of it.
GrowingFileDigest::~GrowingFileDigest() = default;

void GrowingFileDigest::Run(const std::stop_token& stop) {
  while (true) {
    bool last = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!wake_.wait(lock, stop, [this] { return poked_; }) || stop.stop_requested()) return;
      poked_ = false;
      last = last_;
    }
    try {
      if (error_.empty()) {
        ReadToEnd(fd_.Get(), path_, digester_);
        // The disk is set to work on what tar wrote, hashed now, so that
        // the flush before the commit has little left to wait for.
        (void)::sync_file_range(fd_.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
      }
    } catch (const TapeError& e) {
      error_ = e.what();
    }
    if (last) {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
      wake_.notify_all();
      return;
    }
  }
}

void GrowingFileDigest::TakeNew() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    poked_ = true;
  }
  wake_.notify_one();
}

ArchiveDigest GrowingFileDigest::Finish() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    last_ = poked_ = true;
    wake_.notify_all();
    wake_.wait(lock, [this] { return done_; });
  }
  if (!error_.empty()) throw TapeError(error_);
  return digester_.Finish();
}

ArchiveDigest DigestOfFile(const std::string& path, uint64_t blockSize) {
  const zob::UniqueFd fd = OpenForReading(path);
  ArchiveDigester d(blockSize);
  ReadToEnd(fd.Get(), path, d);
  return d.Finish();
}

}  // namespace zobtape
