#include "tape/format/folder_records.h"

#include <algorithm>

#include "tape/format/asked_name.h"
#include "tape/format/fields.h"
#include "tape/format/listing.h"
#include "tape/format/listing.h"

namespace zobtape {

FolderRecords ParseFolderRecords(std::string_view listing) {
  FolderRecords out;
  FolderRecord* open = nullptr;
  std::string renamedFrom;
  for (std::string_view line : SplitLines(listing)) {
    if (line.starts_with("block ")) {
      open = nullptr;
      auto m = ParseListingLine(WithoutBlockNumber(line));
      if (!m || !IsDirectory(*m)) continue;
      std::string path = WithoutTrailingSlashes(MemberPath(*m));
      if (path.empty() || path == "./") path = ".";
      out.folders.push_back({path, {}, false});
      open = &out.folders.back();
      continue;
    }
    if (!open) continue;
    if (line.empty()) {
      open = nullptr;
      continue;
    }
    if (line.size() < 3 || line[1] != ' ') {
      open->unreadable = true;
      continue;
    }
    const std::string name(line.substr(2));
    switch (line[0]) {
      case 'Y':
      case 'N':
      case 'D': open->names.push_back(name); break;
      case 'R': renamedFrom = name; break;
      case 'T':
        if (!renamedFrom.empty()) out.renames.emplace_back(renamedFrom, name);
        renamedFrom.clear();
        break;
      case 'X': break;
      default: open->unreadable = true;
    }
  }
  for (FolderRecord& f : out.folders) std::sort(f.names.begin(), f.names.end());
  return out;
}

bool Holds(const FolderRecord& f, const std::string& name) {
  return std::binary_search(f.names.begin(), f.names.end(), name);
}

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
