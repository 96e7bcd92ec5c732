// The drive a command works on: its letter and the directory that
// ZOB_DRIVE_<letter> names for it.
#pragma once
#include <optional>
#include <string>

namespace zobtape {

struct Target {
  char letter = 'C';
  std::string dir;  // absolute; empty when ZOB_DRIVE_<letter> is not set
};

std::string DriveDirFromEnv(char letter);

// Throws BadInput for a bad letter, a drive without a directory (when one is
// needed) or a directory that does not exist.
Target DriveTarget(const std::string& arg, bool needDir);

std::string Canonical(const std::string& path);
// "./rel" when inside lies under dir.
std::optional<std::string> RelativeInside(const std::string& dir, const std::string& inside);

}  // namespace zobtape
