// SHA-256 digests of archives: one over all of an archive's bytes, and one
// per block of a few MiB so that damage can be placed. Bytes go in as they
// come (from a file tar is still writing, or from a file being checked);
// the digester itself does no I/O.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zobtape {

inline constexpr uint64_t kDigestBlockSize = 4 * 1048576;

// How an archive's whole digest was made. Archives recorded before the
// back-up hashed each byte once have the SHA-256 of all their bytes; newer
// ones the SHA-256 of their block digests (WholeOfBlocks), which one pass
// over the bytes gives together with the blocks and which ties the blocks
// to each other and to their order just as well.
enum class WholeForm { OfBytes, OfBlocks };

struct ArchiveDigest {
  uint64_t bytes = 0;
  uint64_t blockSize = kDigestBlockSize;
  std::string whole;                // hex SHA-256, made as wholeForm says
  std::vector<std::string> blocks;  // hex SHA-256 of each block, in order
  WholeForm wholeForm = WholeForm::OfBytes;
  bool operator==(const ArchiveDigest&) const = default;
};

// The whole digest of the OfBlocks form: the hex SHA-256 of the blocks' hex
// digests (lower case), each followed by a line feed, in order; the same as
// `sha256sum` of the catalogue's block values written one per line.
std::string WholeOfBlocks(const std::vector<std::string>& blocks);

// Streaming SHA-256 (OpenSSL's libcrypto).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Add(std::string_view bytes);
  std::string FinishHex();  // and starts afresh

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::string Sha256Hex(std::string_view bytes);

// OfBlocks hashes each byte once (the blocks only); OfBytes twice.
class ArchiveDigester {
 public:
  explicit ArchiveDigester(uint64_t blockSize = kDigestBlockSize, WholeForm form = WholeForm::OfBytes);
  void Add(std::string_view bytes);
  ArchiveDigest Finish();

 private:
  uint64_t blockSize_;
  WholeForm form_;
  uint64_t inBlock_ = 0;
  ArchiveDigest result_;
  Sha256 whole_, block_;
};

// Where a found digest departs from the recorded one: the blocks (0-based)
// whose bytes differ, and whether the length differs. A recorded OfBlocks
// digest is checked against the found blocks, whatever form found has.
struct DigestComparison {
  bool matches = true;
  bool lengthDiffers = false;
  std::vector<size_t> damagedBlocks;
  // The bytes match the whole digest recorded but not its blocks: the
  // record is damaged, not the bytes (damagedBlocks is then empty).
  bool recordDamaged = false;
};
DigestComparison CompareDigests(const ArchiveDigest& recorded, const ArchiveDigest& found);

// "block 3 (bytes 12,582,912 to 16,777,215)"
std::string DescribeBlock(const ArchiveDigest& recorded, size_t block);

// A stretch of the tar stream, from byte `from` up to `to`.
struct TarRange {
  uint64_t from = 0, to = 0;
  bool operator==(const TarRange&) const = default;
};
// What the blocks of the file (0-based) hold of the tar stream: the same
// bytes in a plain archive; in a compressed one (its frames given) every
// frame they touch, whole.
struct FrameSizes;
std::vector<TarRange> TarRangesOf(const ArchiveDigest& recorded, const std::vector<size_t>& blocks,
                                  const std::vector<FrameSizes>* frames = nullptr);
// Whether a member's header or data lie in one of the ranges (a member as
// tar -R lists it, with where it starts).
struct Member;
bool MemberIn(const std::vector<TarRange>& ranges, const Member& m);

// The names of the listed members whose header or data lie in one of the
// blocks of a plain archive.
std::set<std::string> MembersIn(const ArchiveDigest& recorded, const std::vector<size_t>& blocks,
                                const std::vector<Member>& listed);

}  // namespace zobtape
