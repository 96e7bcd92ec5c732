// The figures of a drive whose folder is on another machine, asked of that
// machine over ssh: its file system's sizes (df) and the data under the
// folder (du). The two go over one connection shared through the run's
// SshConnections.
#pragma once
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/drive_stats.h"
#include "base/remote_folder.h"
#include "base/ssh_connections.h"

namespace zob {

// df -P -B1's output: total, free for a user, used (reserved blocks
// counted); nothing unless it holds one file system's line.
std::optional<DriveSpace> ParseDfSizes(std::string_view text);
// du -s's output: the bytes it counted.
std::optional<int64_t> ParseDuBytes(std::string_view text);

// kReady with the sizes; kProbeFailed when the far side cannot be reached
// or the folder is not there.
DriveSpace MeasureRemoteDrive(const RemoteFolder& folder, SshConnections& ssh);
// The bytes of the files under the folder on its file system; 0 when they
// cannot be counted. Stops early once stop is set.
int64_t MeasureRemoteFolderData(const RemoteFolder& folder, SshConnections& ssh, std::stop_token stop);

}  // namespace zob
