// The plain texts of zob --help and zob --version.
#pragma once
#include <optional>
#include <string>

#include "base/command_file_search.h"

namespace zob {

std::string UsageText();
std::string VersionText();
// Where ZOB.CMD is looked for, which one is in use (inUse; nothing when
// there is none) and how to make one's own.
std::string CommandFileHelp(const CommandFilePlaces& places, const std::optional<std::string>& inUse);

}  // namespace zob
