// What a back-up wrote, kept beside its archive: the index's header and its
// member lines, as text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tape/format/archive_part.h"
#include "tape/format/base_record.h"
#include "tape/format/listing.h"

namespace zobtape {

struct Index {
  char drive = 'C';
  std::string dir;        // the drive's directory when it was backed up
  bool modified = false;  // modified files only
  int set = 0;
  std::string date;       // "2026-12-22 14:05:09"
  uint64_t bytes = 0;     // archive bytes
  uint64_t files = 0;     // members that are not directories
  bool complete = true;   // false: the back-up was ended early
  std::optional<BaseRecord> base;  // of a modified back-up
  // Of a back-up that spans cartridges, one for each part in order (the
  // first on the cartridge of this index); empty for a back-up of one part.
  std::vector<ArchivePart> parts;
  std::string backup;  // the back-up's id, which names its later parts' files
  std::vector<Member> members;
};
std::string FormatIndex(const Index& index);
std::optional<Index> ParseIndex(std::string_view text);

// The parts of an index, for writing and reading it a member at a time.
// Format 2 keeps each member's block; format 1 (no "format" line) did not.
inline constexpr int kIndexFormat = 2;
// Everything before the members, "members N" last.
std::string FormatIndexHeader(const Index& header, uint64_t memberCount);
std::string FormatIndexMember(const Member& m);  // one line, with its end
inline constexpr std::string_view kIndexEnd = "end";
struct IndexHead {
  Index header;  // members empty
  uint64_t count = 0;
  int format = 1;
};
// From an index's lines, starting at its first: the header, and in next
// the line of its first member; nothing when the header is damaged.
std::optional<IndexHead> ParseIndexHead(const std::vector<std::string_view>& lines, size_t& next);
std::optional<Member> ParseIndexMember(std::string_view line, int format);

}  // namespace zobtape
