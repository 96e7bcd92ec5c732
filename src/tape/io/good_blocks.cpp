/*
 * Judges whether a stretch of an archive can be relied on while the archive is still being read.
 * Hashed marks each block good or damaged and wakes a poller through an eventfd; Of looks those
 * marks up, first turning tar stream positions into file positions when Compressed gave a frame
 * table. The mutex guards only the marks, so Compressed must not run beside Of.
 */
#include "tape/io/good_blocks.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

namespace zobtape {

GoodBlocks::GoodBlocks(const ArchiveDigest& recorded)
    : recorded_(recorded.blocks),
      blockSize_(recorded.blockSize ? recorded.blockSize : kDigestBlockSize),
      bytes_(recorded.bytes),
      state_(recorded.blocks.size(), 0),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void GoodBlocks::Hashed(uint64_t block, const std::string& hex) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (block >= state_.size()) return;
    state_[block] = hex == recorded_[block] ? 'g' : 'd';
  }
  const uint64_t one = 1;
  if (wake_) (void)!::write(wake_.Get(), &one, sizeof one);
}

void GoodBlocks::Compressed(const std::vector<FrameSizes>& frames) {
  compressed_ = true;
  tarStarts_ = {0};
  fileStarts_ = {0};
  // Frames of 100 and 50 decompressed bytes give tar starts 0, 100, 150.
  for (const FrameSizes& f : frames) {
    tarStarts_.push_back(tarStarts_.back() + f.decompressed);
    fileStarts_.push_back(fileStarts_.back() + f.compressed);
  }
}

GoodBlocks::Verdict GoodBlocks::Of(uint64_t from, uint64_t to) {
  if (!compressed_) return OfFile(from, to);
  if (from > to || to > tarStarts_.back()) return Verdict::kDamaged;
  if (from == to) return Verdict::kGood;
  // The frames from the one holding from to the one holding to - 1.
  const size_t first =
      static_cast<size_t>(std::upper_bound(tarStarts_.begin(), tarStarts_.end(), from) - tarStarts_.begin()) -
      1;
  // Looking up to - 1 keeps a stretch that ends on a frame boundary out of the next frame. With
  // starts 0, 100, 150, the stretch [100, 150) has first and last both 1; looking up 150 itself
  // would give 2, and last + 1 would lie past the list.
  const size_t last = static_cast<size_t>(std::upper_bound(tarStarts_.begin(), tarStarts_.end(), to - 1) -
                                          tarStarts_.begin()) -
                      1;
  return OfFile(fileStarts_[first], fileStarts_[last + 1]);
}

GoodBlocks::Verdict GoodBlocks::OfFile(uint64_t from, uint64_t to) {
  if (to > bytes_ || from > to) return Verdict::kDamaged;
  if (from == to) return Verdict::kGood;
  std::lock_guard<std::mutex> lock(mutex_);
  Verdict v = Verdict::kGood;
  for (uint64_t b = from / blockSize_; b * blockSize_ < to; ++b) {
    if (b >= state_.size() || state_[b] == 'd') return Verdict::kDamaged;
    // The loop goes on, since a damaged block further along outweighs one not yet hashed.
    if (state_[b] == 0) v = Verdict::kNotYet;
  }
  return v;
}

void GoodBlocks::Drain() {
  uint64_t n = 0;
  if (wake_) (void)!::read(wake_.Get(), &n, sizeof n);
}

}  // namespace zobtape
