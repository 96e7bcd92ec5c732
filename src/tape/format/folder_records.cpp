/*
 * Reads tar's verbose listing of an incremental archive into folders, the names each one records,
 * and renames. A "block " line for a folder opens a record, the lines after it go to ReadNameLine,
 * and an empty line or the next "block " line closes it. Names are sorted at the end, which Holds
 * relies on.
 */
#include "tape/format/folder_records.h"

#include <algorithm>
#include <optional>
#include <string>

#include "tape/format/asked_name.h"
#include "tape/format/fields.h"
#include "tape/format/listing.h"

namespace zobtape {

namespace {

// The folder a member line of the listing names; nothing for a member
// that is no folder.
std::optional<std::string> FolderOf(std::string_view line) {
  auto m = ParseListingLine(WithoutBlockNumber(line));
  if (!m || !IsDirectory(*m)) return std::nullopt;
  std::string path = WithoutTrailingSlashes(MemberPath(*m));
  // Gives the top folder a single spelling, whichever way the listing wrote it.
  if (path.empty() || path == "./") path = ".";
  return path;
}

// One line of a folder's record ("Y name", "R old" then "T new", ...) into
// the folder; renamedFrom holds an "R" until its "T".
void ReadNameLine(std::string_view line, FolderRecord& folder, FolderRecords& out, std::string& renamedFrom) {
  // A usable line has a code, a blank and at least one character of name: "Y a.txt" yields
  // "a.txt". Anything else marks the folder unreadable, while reading goes on.
  if (line.size() < 3 || line[1] != ' ') {
    folder.unreadable = true;
    return;
  }
  const std::string name(line.substr(2));
  switch (line[0]) {
    case 'Y':
    case 'N':
    case 'D': folder.names.push_back(name); break;
    case 'R': renamedFrom = name; break;
    case 'T':
      // A "T" with no "R" pending adds no rename.
      if (!renamedFrom.empty()) out.renames.emplace_back(renamedFrom, name);
      renamedFrom.clear();
      break;
    case 'X': break;
    default: folder.unreadable = true;
  }
}

}  // namespace

FolderRecords ParseFolderRecords(std::string_view listing) {
  FolderRecords out;
  FolderRecord* open = nullptr;
  std::string renamedFrom;
  for (std::string_view line : SplitLines(listing)) {
    if (line.starts_with("block ")) {
      open = nullptr;
      if (auto path = FolderOf(line)) {
        out.folders.push_back({*path, {}, false});
        // push_back may move the folders already stored, so the pointer is taken afresh after each
        // one.
        open = &out.folders.back();
      }
    } else if (open && line.empty()) {
      open = nullptr;
    } else if (open) {
      ReadNameLine(line, *open, out, renamedFrom);
    }
  }
  // Only now, as the binary search in Holds needs the whole list in order.
  for (FolderRecord& f : out.folders) std::sort(f.names.begin(), f.names.end());
  return out;
}

bool Holds(const FolderRecord& f, const std::string& name) {
  return std::binary_search(f.names.begin(), f.names.end(), name);
}

// The parser depends on these options: -R puts "block N:" before each member, and the escape
// quoting keeps a name with a line feed on one line.
std::vector<std::string> TarListFolderRecords(const std::string& archive) {
  return {"tar",
          "-t",
          "-f",
          archive,
          "-b",
          std::to_string(kBlockingFactor),
          "--incremental",
          "-v",
          "-v",
          "-R",
          "--quoting-style=escape",
          "--full-time"};
}

}  // namespace zobtape
