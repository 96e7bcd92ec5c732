// The folder records of a modified back-up's archive, as tar lists them
// (tar -t --incremental -vv -R): for every folder, the names it held when
// the back-up was made, and the folders renamed since the back-up it
// builds on. A restore renames as they say and learns from them what was
// deleted. Pure: no I/O.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zobtape {

struct FolderRecord {
  std::string path;                // "./a/b", "." for the top
  std::vector<std::string> names;  // what it held, sorted
  // A line of its record could not be read: what it held is not known.
  bool unreadable = false;
};

struct FolderRecords {
  std::vector<FolderRecord> folders;
  std::vector<std::pair<std::string, std::string>> renames;  // from, to ("./old", "./new")
};

FolderRecords ParseFolderRecords(std::string_view listing);

// Whether a sorted record holds a name.
bool Holds(const FolderRecord& f, const std::string& name);

// tar's arguments for that listing, reading the archive from archive.
std::vector<std::string> TarListFolderRecords(const std::string& archive);

}  // namespace zobtape
