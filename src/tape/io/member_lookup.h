// Finding one member in an index file by its exact name without parsing
// the others: the index is searched as text for the line that ends with
// the name, and only that line is read as a member; in a list in frames
// only the frames whose filter may hold the name are read. A restore of
// one file from an archive of hundreds of thousands spends its time here
// otherwise.
#pragma once
#include <optional>
#include <string>

#include "tape/format/listing.h"

namespace zobtape {

// The first member listed as name (as list shows it) in the index file,
// when the index keeps places (format 2 on); nothing when it is not listed
// by exactly that name, or the file cannot be read or is damaged there.
std::optional<Member> FindListedMember(const std::string& indexFile, const std::string& name);

}  // namespace zobtape
