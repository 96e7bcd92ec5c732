// How a link's member line reads: its name, then " -> " and the target of
// a symbolic link, or " link to " and the member a hard link shares its
// data with. Names and targets may hold those words themselves, so such a
// line can read more than one way; what the archive or the disk holds
// decides which. Pure: no I/O.
#pragma once
#include <string>
#include <vector>

#include "tape/format/listing.h"

namespace zobtape {

struct LinkReading {
  std::string path;    // the link's own name, unquoted
  std::string target;  // unquoted; empty for a member that is no link
};

// Every way m's name reads, the longest name first (as MemberPath reads
// it); a member that is no link, or whose line has no separator, reads one
// way only.
std::vector<LinkReading> LinkReadings(const Member& m);

}  // namespace zobtape
