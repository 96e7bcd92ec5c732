// Reads an archive file for its digest: as tar writes it (on a thread of
// its own, woken at each look, so that the bytes are hashed while they are
// still in memory and beside tar rather than in its way) or whole,
// afterwards.
#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <stop_token>
#include <thread>

#include "base/unique_fd.h"
#include "tape/format/digest.h"

namespace zobtape {

class GrowingFileDigest {
 public:
  // Throws TapeError when the file cannot be opened.
  explicit GrowingFileDigest(const std::string& path);
  ~GrowingFileDigest();
  GrowingFileDigest(const GrowingFileDigest&) = delete;
  GrowingFileDigest& operator=(const GrowingFileDigest&) = delete;
  // Lets the thread hash what has been written since the last look.
  void TakeNew();
  // Once the writer is done: the rest, and the digest of all of it; throws
  // TapeError when the file could not be read.
  ArchiveDigest Finish();

 private:
  void Run(const std::stop_token& stop);
  zob::UniqueFd fd_;
  std::string path_;
  ArchiveDigester digester_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool poked_ = false, last_ = false, done_ = false;
  std::string error_;
  std::jthread thread_;  // last: stopped and joined before the rest goes
};

// The digest of a whole file; throws TapeError when it cannot be read.
ArchiveDigest DigestOfFile(const std::string& path, uint64_t blockSize = kDigestBlockSize);

}  // namespace zobtape
