// Archive digests: bytes hashed in any pieces give the digest of the whole;
// the digest compared with itself matches, and with the digest of the same
// bytes with one of them changed does not, the changed block being the one
// named damaged. A catalogue's digest record read as good has one block
// digest for every block of its length, so that no damage can hide in a
// block it does not record.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tape/format/catalogue.h"
#include "tape/format/digest.h"

namespace {

void CheckRecord(const zobtape::ArchiveDigest& d) {
  if (d.blockSize == 0) std::abort();
  const uint64_t blocks = d.bytes / d.blockSize + (d.bytes % d.blockSize != 0);
  if (d.blocks.size() != blocks) std::abort();
  for (size_t b = 0; b < d.blocks.size(); ++b) (void)zobtape::DescribeBlock(d, b);
  auto self = zobtape::CompareDigests(d, d);
  if (!self.matches || !self.damagedBlocks.empty()) std::abort();
  zobtape::ArchiveDigest other = d;
  other.whole[0] = other.whole[0] == '0' ? '1' : '0';
  auto c = zobtape::CompareDigests(d, other);
  if (c.matches) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (auto cat = zobtape::ParseCatalogue(bytes))
    for (const auto& e : cat->entries)
      if (e.digest) CheckRecord(*e.digest);

  if (size < 2) return 0;
  const uint64_t blockSize = 1 + data[0] % 64;
  const size_t piece = 1 + data[1] % 97;
  std::string_view payload = bytes.substr(2);

  zobtape::ArchiveDigester whole(blockSize), pieces(blockSize);
  whole.Add(payload);
  for (size_t at = 0; at < payload.size(); at += piece) pieces.Add(payload.substr(at, piece));
  const zobtape::ArchiveDigest d = whole.Finish(), p = pieces.Finish();
  if (!(d == p) || d.bytes != payload.size() || d.whole != zobtape::Sha256Hex(payload)) std::abort();
  CheckRecord(d);

  if (payload.empty()) return 0;
  std::string changed(payload);
  const size_t at = (data[0] * 131u + data[1]) % changed.size();
  changed[at] = static_cast<char>(changed[at] ^ 0x5a);
  zobtape::ArchiveDigester again(blockSize);
  again.Add(changed);
  auto c = zobtape::CompareDigests(d, again.Finish());
  if (c.matches || c.lengthDiffers || c.damagedBlocks != std::vector<size_t>{at / blockSize}) std::abort();
  return 0;
}
