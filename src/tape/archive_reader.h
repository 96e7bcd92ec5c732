// Reads an archive file for its digest: as tar writes it (taking what has
// arrived at each look, so the bytes are hashed while they are still in
// memory) or whole, afterwards.
#pragma once
#include <string>

#include "tape/digest.h"

namespace zobtape {

class GrowingFileDigest {
 public:
  // Throws TapeError when the file cannot be opened.
  explicit GrowingFileDigest(const std::string& path);
  ~GrowingFileDigest();
  GrowingFileDigest(const GrowingFileDigest&) = delete;
  GrowingFileDigest& operator=(const GrowingFileDigest&) = delete;
  // Hashes what has been written since the last look.
  void TakeNew();
  // Once the writer is done: the rest, and the digest of all of it.
  ArchiveDigest Finish();

 private:
  int fd_ = -1;
  std::string path_;
  ArchiveDigester digester_;
};

// The digest of a whole file; throws TapeError when it cannot be read.
ArchiveDigest DigestOfFile(const std::string& path, uint64_t blockSize = kDigestBlockSize);

}  // namespace zobtape
