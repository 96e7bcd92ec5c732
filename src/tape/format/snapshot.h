// tar's snapshot of a drive (--listed-incremental, format 2): for every
// directory, the names it held at the last back-up. zob-tape reads it to
// know that a snapshot is whole before a modified back-up builds on it, and
// to see renames and deletions, which change no file and still change the
// tree.
#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace zobtape {

// Directory name ("./photos") -> the names of its entries.
using SnapshotTree = std::map<std::string, std::set<std::string>>;

// nothing for a snapshot that is not whole (cut, damaged, another format)
std::optional<SnapshotTree> ParseSnapshot(std::string_view bytes);

}  // namespace zobtape
