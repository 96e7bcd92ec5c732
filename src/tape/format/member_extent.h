// Where one member of a tar stream ends, from the bytes at its start: the
// headers that belong to it (pax extended headers, GNU long names and long
// links) and the real header after them, whose size gives the end of its
// data. A restore of one file reads just these bytes, so what they say is
// checked (checksums, sizes, the member's name) before anything is taken
// from them. Pure: no I/O.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zobtape {

inline constexpr uint64_t kTarBlock = 512;

struct MemberExtent {
  uint64_t bytes = 0;  // from its first header to the end of its data, whole blocks
  std::string path;    // as the archive names it ("./a/b")
  char type = 0;       // the type letter of a listing: '-', 'l', 'h', 'd', 'c', 'b', 'p'
  uint64_t size = 0;   // the file's size (a sparse file's whole size)
};

struct ExtentParse {
  enum class Kind { kFound, kNeedMore, kNotAMember } kind = Kind::kNotAMember;
  MemberExtent extent;     // kFound
  uint64_t needBytes = 0;  // kNeedMore: the bytes from the start to read first
  std::string why;         // kNotAMember: what is wrong, for the user
};

// The member whose first header starts bytes.
ExtentParse ParseMemberExtent(std::string_view bytes);

// A tar number field: octal (blanks and NULs around it) or base-256;
// false when it is neither.
bool ParseTarNumber(std::string_view field, uint64_t& out);

}  // namespace zobtape
