// Drives measured: whether a drive is there and ready, and the sizes of its
// file system.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/drive_map.h"
#include "base/ssh_connections.h"

namespace zob {

// The state of a drive as its probe found it; the number is the one the
// disk window shows after "Drive Fault".
enum class DriveStatus : int {
  kSizeUnknown = -1,  // the probe was good but the size query failed
  kReady = 0,
  kProbeFailed = 1,  // a missing directory, or any other failure of the probe
  kNotReady = 2,     // no medium in the device, or not a directory
  kNoSuchDrive = 3,  // not mapped to a directory
};

// What one drive measured.
struct DriveSpace {
  DriveStatus status = DriveStatus::kSizeUnknown;
  int64_t totalBytes = 0;
  int64_t freeBytes = 0;  // what an ordinary user may still write
  int64_t usedBytes = 0;  // what the file system holds: its blocks less its free blocks,
                          // reserved ones included
};

// The state and sizes of a drive of the map (its letter first; an empty
// text is the current directory); no sizes unless it is ready.
DriveSpace MeasureDrive(const DriveMap& map, std::string_view drive, SshConnections& ssh);
DriveStatus ProbeDrive(const DriveMap& map, std::string_view drive, SshConnections& ssh);

}  // namespace zob
