// The digest blocks of an archive file held, as they are hashed, to the
// digest recorded for it: which stretches of the file are known good
// before the whole file is read. A restore moves a member into place while
// tar still runs only once every block its bytes lie in is.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "tape/format/digest.h"
#include "tape/format/seek_table.h"

namespace zobtape {

class GoodBlocks {
 public:
  explicit GoodBlocks(const ArchiveDigest& recorded);
  // The archive is compressed in these frames: the stretches asked about
  // are of the tar stream, each judged by the frames it lies in. Without
  // a table of frames nothing is known good.
  void Compressed(const std::vector<FrameSizes>& frames);
  // A block as hashed (SourceOptions::blockHashed); any thread.
  void Hashed(uint64_t block, const std::string& hex);

  enum class Verdict { kGood, kDamaged, kNotYet };
  // Of the bytes [from, to) of the file (of the tar stream, when the
  // archive is compressed): good when every block they lie in was hashed to
  // its recorded digest; damaged when one was not, or they reach past the
  // bytes recorded.
  Verdict Of(uint64_t from, uint64_t to);
  // Readable once a block was hashed since the last Drain (for poll).
  int WakeFd() const { return wake_.Get(); }
  void Drain();

 private:
  std::vector<std::string> recorded_;
  uint64_t blockSize_, bytes_;
  std::mutex mutex_;
  std::vector<char> state_;  // per block: 0 not yet, 'g' good, 'd' damaged
  bool compressed_ = false;
  // Where each frame starts in the tar stream and in the file, and one
  // more entry for the end of the last.
  std::vector<uint64_t> tarStarts_, fileStarts_;
  Verdict OfFile(uint64_t from, uint64_t to);
  zob::UniqueFd wake_;
};

}  // namespace zobtape
