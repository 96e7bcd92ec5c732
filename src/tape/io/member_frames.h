// The members of a list file kept in independent zstd frames of a few
// hundred KiB of member lines each, with a table of the frames after the
// header: each frame's length, member count and SHA-256, and a filter of
// the names it holds. A lookup by name reads the table and then only the
// frames whose filter may hold the name; a damaged frame shows by its
// digest, and is named by where it is in the list.
//
// The file: the header lines ("format 3", "frames F", "frame-table T",
// "members N" last), then the table (T bytes), then the F frames one after
// the other. The digest the catalogue records of such a file is the SHA-256
// of its header and table, which hold the digest of every frame.
//
// Each record of the table, little-endian:
//   u32 record length (all of it, this field too)
//   u32 members, u32 member-line bytes, u32 frame bytes
//   64 bytes: the SHA-256 of the frame's bytes, in hex
//   u32 filter bytes, then the filter
// A later writer may add fields after the filter; a reader skips what it
// does not know by the record's length.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zobtape {

// Member lines gathered into one frame, at least.
inline constexpr size_t kFrameLineBytes = 256 << 10;
// More than any frame holds: a frame's lines end at the first line past
// kFrameLineBytes, and no member's line is longer than 1 MiB.
inline constexpr size_t kMaxFrameLineBytes = 4 << 20;

// Which names a frame may hold: a Bloom filter of about ten bits a name,
// which is wrong about one name in a hundred that is not there, never about
// one that is.
class NameFilter {
 public:
  // Room for the names of members members.
  static size_t BytesFor(uint64_t members);
  explicit NameFilter(std::string bits) : bits_(std::move(bits)) {}
  explicit NameFilter(size_t bytes) : bits_(bytes, '\0') {}
  void Add(std::string_view name);
  bool MayHold(std::string_view name) const;
  const std::string& Bits() const { return bits_; }

 private:
  std::string bits_;
};

struct FrameRecord {
  uint32_t members = 0;
  uint32_t lineBytes = 0;   // of its member lines, decompressed
  uint32_t frameBytes = 0;  // of the zstd frame in the file
  std::string sha256;       // hex, 64 digits
  std::string filter;       // the NameFilter's bits
  bool operator==(const FrameRecord&) const = default;
};

std::string FormatFrameTable(const std::vector<FrameRecord>& frames);
// Nothing when the table does not hold exactly `frames` records, or one of
// them is damaged (a length out of bounds, an empty filter).
std::optional<std::vector<FrameRecord>> ParseFrameTable(std::string_view table, uint64_t frames);

// "frame 3 of 12 (members 1,025 to 1,536)", numbered from 1 for people.
std::string DescribeFrame(const std::vector<FrameRecord>& frames, size_t k);

// The member lines of one frame, checked against its record: its digest,
// its length when decompressed, and that it holds exactly its count of
// whole lines. Nothing when the frame is damaged.
std::optional<std::string> OpenFrame(const FrameRecord& record, std::string_view frame);

}  // namespace zobtape
