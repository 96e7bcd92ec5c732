// One part of a back-up that spans cartridges, as the first cartridge's
// list of members names it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zobtape {

// A slice of the back-up's tar stream, kept on one cartridge as an archive
// file of its own (compressed or not as the first cartridge's label says).
struct ArchivePart {
  int number = 1;           // 1, 2, ... in the order of the tar stream
  int place = 1;            // its cartridge's place in the set
  std::string cartridge;    // its name
  std::string cartridgeId;  // its label's id
  uint64_t tarStart = 0;    // where its slice of the tar stream starts
  uint64_t tarBytes = 0;    // the slice's length
  uint64_t bytes = 0;       // of its file
  std::string digest;       // the whole digest of its file (hex); empty: none recorded
  bool operator==(const ArchivePart&) const = default;
};
// "2 3 1048576 524288 530000 <digest or -> <id> <name>" (number, place,
// tar start, tar bytes, file bytes)
std::string FormatArchivePart(const ArchivePart& part);
std::optional<ArchivePart> ParseArchivePart(std::string_view value);
// The parts that hold some of the tar bytes [from, to).
std::vector<ArchivePart> PartsHolding(const std::vector<ArchivePart>& parts, uint64_t from, uint64_t to);

}  // namespace zobtape
