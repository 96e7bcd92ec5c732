/*
 * Hashes bytes as they stream by, compares the outcome with a recorded digest and turns damaged
 * blocks into names. ArchiveDigester feeds its Sha256 objects and Finish yields an ArchiveDigest;
 * CompareDigests sets that against the recorded one and gives 0-based block numbers. TarRangesOf
 * maps such numbers to stretches of the tar stream, which MemberIn tests members against. Failures
 * of libcrypto surface as TapeError.
 */
#include "tape/format/digest.h"

#include <openssl/evp.h>

#include <algorithm>

#include "tape/format/error.h"
#include "tape/format/seek_table.h"
#include "tape/format/figures.h"
#include "tape/format/listing.h"

namespace zobtape {

struct Sha256::Impl {
  EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
  impl_->ctx = EVP_MD_CTX_new();
  if (!impl_->ctx || EVP_DigestInit_ex(impl_->ctx, EVP_sha256(), nullptr) != 1)
    throw TapeError("SHA-256 is not available from libcrypto");
}

// Defined here, where Impl is complete, because unique_ptr must see the whole type to delete it.
Sha256::~Sha256() { EVP_MD_CTX_free(impl_->ctx); }

void Sha256::Add(std::string_view bytes) {
  if (!bytes.empty() && EVP_DigestUpdate(impl_->ctx, bytes.data(), bytes.size()) != 1)
    throw TapeError("SHA-256 failed in libcrypto");
}

std::string Sha256::FinishHex() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // Starting again at once lets one object hash block after block, as ArchiveDigester's block_
  // does.
  if (EVP_DigestFinal_ex(impl_->ctx, md, &n) != 1 ||
      EVP_DigestInit_ex(impl_->ctx, EVP_sha256(), nullptr) != 1)
    throw TapeError("SHA-256 failed in libcrypto");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < n; ++i) {
    hex += kHex[md[i] >> 4];
    hex += kHex[md[i] & 15];
  }
  return hex;
}

std::string Sha256Hex(std::string_view bytes) {
  Sha256 h;
  h.Add(bytes);
  return h.FinishHex();
}

std::string WholeOfBlocks(const std::vector<std::string>& blocks) {
  Sha256 h;
  for (const std::string& b : blocks) {
    h.Add(b);
    h.Add("\n");
  }
  return h.FinishHex();
}

// blockSize must be above zero: with zero, Add would take no bytes per round and never end.
ArchiveDigester::ArchiveDigester(uint64_t blockSize, WholeForm form) : blockSize_(blockSize), form_(form) {
  result_.blockSize = blockSize;
  result_.wholeForm = form;
}

void ArchiveDigester::Add(std::string_view bytes) {
  if (form_ == WholeForm::OfBytes) whole_.Add(bytes);
  result_.bytes += bytes.size();
  while (!bytes.empty()) {
    // Takes no more than the current block still lacks. With 4 MiB blocks and 3 MiB already in, a
    // 2 MiB piece gives 1 MiB to close this block and 1 MiB to begin the next.
    size_t take = static_cast<size_t>(std::min<uint64_t>(bytes.size(), blockSize_ - inBlock_));
    block_.Add(bytes.substr(0, take));
    bytes.remove_prefix(take);
    inBlock_ += take;
    if (inBlock_ == blockSize_) {
      result_.blocks.push_back(block_.FinishHex());
      inBlock_ = 0;
    }
  }
}

// The short last block must be closed first, since the OfBlocks digest is made from the full list.
// Input that ends on a block boundary adds no further block, and empty input has none. The result
// is then reset so the digester can take another archive.
ArchiveDigest ArchiveDigester::Finish() {
  if (inBlock_ > 0) result_.blocks.push_back(block_.FinishHex());
  inBlock_ = 0;
  result_.whole = form_ == WholeForm::OfBytes ? whole_.FinishHex() : WholeOfBlocks(result_.blocks);
  ArchiveDigest out = std::move(result_);
  result_ = ArchiveDigest{};
  result_.blockSize = blockSize_;
  result_.wholeForm = form_;
  return out;
}

DigestComparison CompareDigests(const ArchiveDigest& recorded, const ArchiveDigest& found) {
  DigestComparison c;
  c.lengthDiffers = recorded.bytes != found.bytes;
  const bool sameForm = recorded.wholeForm == found.wholeForm;
  // Block digests suffice to rebuild an OfBlocks digest, but never one over the bytes themselves,
  // so for a recorded OfBytes digest found.whole is used as it is.
  const std::string foundWhole =
      sameForm || recorded.wholeForm == WholeForm::OfBytes ? found.whole : WholeOfBlocks(found.blocks);
  c.matches = !c.lengthDiffers && recorded.whole == foundWhole;
  if (c.matches) {
    // Every block is held to its own digest too: a record whose block
    // lines were changed fails here rather than at the restore of a good
    // block.
    c.recordDamaged = recorded.blocks != found.blocks && recorded.blockSize == found.blockSize;
    c.matches = !c.recordDamaged;
    return c;
  }
  // Recorded blocks that were not found, as when the archive was cut short, count as damaged;
  // found blocks beyond the recorded ones are not listed.
  for (size_t i = 0; i < recorded.blocks.size(); ++i)
    if (i >= found.blocks.size() || found.blocks[i] != recorded.blocks[i]) c.damagedBlocks.push_back(i);
  return c;
}

std::string DescribeBlock(const ArchiveDigest& recorded, size_t block) {
  uint64_t first = block * recorded.blockSize;
  // Inclusive, and capped for a short last block: of 10,000,000 bytes in 4 MiB blocks, index 2
  // spans 8,388,608 to 9,999,999.
  uint64_t last = std::min(recorded.bytes, first + recorded.blockSize) - 1;
  return "block " + std::to_string(block + 1) + " (bytes " + WithCommas(first) + " to " + WithCommas(last) +
         ")";
}

std::vector<TarRange> TarRangesOf(const ArchiveDigest& recorded, const std::vector<size_t>& blocks,
                                  const std::vector<FrameSizes>* frames) {
  std::vector<TarRange> ranges;
  for (size_t b : blocks) {
    const uint64_t from = b * recorded.blockSize, to = from + recorded.blockSize;
    if (!frames) {
      ranges.push_back({from, to});
      continue;
    }
    uint64_t fileAt = 0, tarAt = 0;
    for (const FrameSizes& f : *frames) {
      // Both ends are half-open, so a frame that merely ends where the block starts is left out.
      // With 100-byte blocks and frames of 60 compressed bytes, block 1 (100 to 200) touches the
      // frames at 60, 120 and 180. A frame touched by two blocks is listed twice.
      if (fileAt < to && fileAt + f.compressed > from) ranges.push_back({tarAt, tarAt + f.decompressed});
      fileAt += f.compressed;
      tarAt += f.decompressed;
    }
  }
  return ranges;
}

bool MemberIn(const std::vector<TarRange>& ranges, const Member& m) {
  // One 512-byte header, then the data rounded up to whole 512-byte units: block 10 with size 700
  // runs from 5120 to 6656.
  const uint64_t start = m.block * 512, end = start + 512 + (m.size + 511) / 512 * 512;
  for (const TarRange& r : ranges)
    if (start < r.to && end > r.from) return true;
  return false;
}

std::set<std::string> MembersIn(const ArchiveDigest& recorded, const std::vector<size_t>& blocks,
                                const std::vector<Member>& listed) {
  const std::vector<TarRange> ranges = TarRangesOf(recorded, blocks);
  std::set<std::string> out;
  for (const Member& m : listed)
    if (MemberIn(ranges, m)) out.insert(m.name);
  return out;
}

}  // namespace zobtape
