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
  std::string date;                // "2026-12-22 14:05:09"
  uint64_t bytes = 0;              // archive bytes
  uint64_t files = 0;              // members that are not directories
  bool complete = true;            // false: the back-up was ended early
  std::optional<BaseRecord> base;  // of a modified back-up
  // Of a back-up that spans cartridges, one for each part in order (the
  // first on the cartridge of this index); empty for a back-up of one part.
  std::vector<ArchivePart> parts;
  std::string backup;  // the back-up's id, which names its later parts' files
  // Of a back-up in one part on a tape: the hex SHA-256 of its archive's
  // bytes as they went onto the tape; empty when none was recorded (tapes
  // written before, and other cartridges, whose catalogue keeps digests).
  std::string digest;
  std::vector<Member> members;
};
std::string FormatIndex(const Index& index);
std::optional<Index> ParseIndex(std::string_view text);

// The parts of an index, for writing and reading it a member at a time.
// Format 2 keeps each member's block; format 1 (no "format" line) did not.
// Format 3, the list file of a directory cartridge, has format 2's member
// lines in compressed frames after a table of them (io/member_frames.h);
// the index of a tape, written whole, stays in format 2.
inline constexpr int kIndexFormat = 2;
inline constexpr int kFramedIndexFormat = 3;
// How a member list is written: in frames (format 3), for a list that is
// read from a file by parts, or in plain lines (format 2), for one that is
// only ever read whole (a tape's).
enum class ListLayout { Frames, Lines };
// Where the frames of a format 3 list are: how many, and the length of
// their table, which follows the header.
struct FramedList {
  uint64_t frames = 0;
  uint64_t tableBytes = 0;
  bool operator==(const FramedList&) const = default;
};
// Everything before the members, "members N" last; in format 3 when framed
// is given.
std::string FormatIndexHeader(const Index& header, uint64_t memberCount,
                              const std::optional<FramedList>& framed = std::nullopt);
std::string FormatIndexMember(const Member& m);  // one line, with its end
inline constexpr std::string_view kIndexEnd = "end";
struct IndexHead {
  Index header;  // members empty
  uint64_t count = 0;
  int format = 1;
  std::optional<FramedList> framed;  // always in format 3, never before
};
// From an index's lines, starting at its first: the header, and in next
// the line of its first member; nothing when the header is damaged.
std::optional<IndexHead> ParseIndexHead(const std::vector<std::string_view>& lines, size_t& next);
std::optional<Member> ParseIndexMember(std::string_view line, int format);

}  // namespace zobtape
