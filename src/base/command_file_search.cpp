#include "base/command_file_search.h"

#include <sys/stat.h>

#include <cstdlib>

// The build gives the installed file's full path (the data folder under the
// installation prefix).
#ifndef ZOB_INSTALLED_COMMAND_FILE
#error "ZOB_INSTALLED_COMMAND_FILE must name the installed ZOB.CMD"
#endif

namespace zob {
namespace {

constexpr const char* kName = "ZOB.CMD";

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

bool IsFileOrLink(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

CommandFilePlaces CommandFilePlacesFromEnvironment() {
  return {Env("XDG_CONFIG_HOME"), Env("HOME"), ZOB_INSTALLED_COMMAND_FILE};
}

std::string UserCommandFile(const CommandFilePlaces& places) {
  // A relative XDG_CONFIG_HOME is to be ignored, as if it were not set.
  if (!places.xdgConfigHome.empty() && places.xdgConfigHome.front() == '/')
    return places.xdgConfigHome + "/zob/" + kName;
  if (!places.home.empty()) return places.home + "/.config/zob/" + kName;
  return {};
}

std::vector<std::string> CommandFileCandidates(const CommandFilePlaces& places) {
  std::vector<std::string> out{kName};
  if (std::string user = UserCommandFile(places); !user.empty()) out.push_back(user);
  if (!places.installed.empty()) out.push_back(places.installed);
  return out;
}

std::optional<std::string> FindCommandFile(const CommandFilePlaces& places) {
  for (const std::string& path : CommandFileCandidates(places))
    if (IsFileOrLink(path)) return path;
  return std::nullopt;
}

std::optional<std::string> FindCommandFile() { return FindCommandFile(CommandFilePlacesFromEnvironment()); }

}  // namespace zob
