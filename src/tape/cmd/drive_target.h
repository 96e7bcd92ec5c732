// The drive a command works on: its letter and the directory that
// ZOB_DRIVE_<letter> names for it.
#pragma once
#include <optional>
#include <string>

#include "base/remote_folder.h"

namespace zobtape {

struct Target {
  char letter = 'C';
  std::string dir;  // absolute; empty when ZOB_DRIVE_<letter> is not set
  // A folder on another machine: dir is its ssh:// URL.
  std::optional<zob::RemoteFolder> remote;
};

std::string DriveDirFromEnv(char letter);

// Throws BadInput for a bad letter, a drive without a directory (when one is
// needed), a directory that does not exist or a remote folder's URL that
// cannot be used (whether that folder is there is for the far side to say).
Target DriveTarget(const std::string& arg, bool needDir);

std::string Canonical(const std::string& path);
// "./rel" when inside lies under dir.
std::optional<std::string> RelativeInside(const std::string& dir, const std::string& inside);

}  // namespace zobtape
