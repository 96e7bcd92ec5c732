/*
 * When zob runs as root, looks for a reason not to trust the paths it is about to use. RootRefusal
 * gathers them, each with the role it plays, and NotRootsAlone resolves a path and walks from it
 * up to the root folder. Owner judges each step by its uid and mode bits. An empty optional means
 * no objection, and the first objection found ends the search and becomes the message.
 */
#include "base/root_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/command_file_search.h"
#include "base/drive_map.h"

namespace zob {
namespace {

// Why one file or folder is not root's alone; nothing when it is.
std::optional<std::string> Owner(const std::string& path, const struct stat& st, bool isFolder) {
  const char* what = isFolder ? "the folder " : "";
  if (st.st_uid != 0) return std::string(what) + path + " belongs to uid " + std::to_string(st.st_uid);
  const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  // The sticky bit keeps others from renaming or removing root's entries in a folder. So a
  // root-owned folder of mode 1777 passes, while one of 0777 or a file of 0664 does not.
  if (othersWrite && !(isFolder && (st.st_mode & S_ISVTX)))
    return std::string(what) + path + " may be written by others";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> NotRootsAlone(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  const std::string real = resolved;
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0) return std::nullopt;
  if (auto why = Owner(real, st, S_ISDIR(st.st_mode))) return why;
  // Every folder above it, up to the root.
  for (std::filesystem::path p = std::filesystem::path(real).parent_path();; p = p.parent_path()) {
    if (::stat(p.c_str(), &st) != 0) return "the folder " + p.string() + " cannot be examined";
    if (auto why = Owner(p.string(), st, true)) return why;
    // The parent of "/" is "/" again, so without this the loop would not end.
    if (p == p.root_path()) break;
  }
  return std::nullopt;
}

std::optional<std::string> RootRefusal() {
  // The effective uid counts, since it decides what the process may do.
  if (::geteuid() != 0) return std::nullopt;
  struct Source {
    std::string path, role;
  };
  std::vector<Source> sources;
  const CommandFilePlaces places = CommandFilePlacesFromEnvironment();
  if (auto cmd = FindCommandFile(places)) sources.push_back({*cmd, "its command lines run through sh"});
  // The folder is checked, not the file, because whoever can write there could put a command file
  // in place.
  if (const std::string user = UserCommandFile(places); !user.empty())
    sources.push_back({std::filesystem::path(user).parent_path().string(), "it may hold the command file"});
  sources.push_back({DriveMapPath(), "it names the folders backed up"});
  for (const Source& s : sources)
    if (auto why = NotRootsAlone(s.path))
      return "running as root, zob refuses " + s.path + ": " + *why + " (" + s.role +
             "). Make it root's, writable by root alone.";
  return std::nullopt;
}

}  // namespace zob
