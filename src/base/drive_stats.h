#pragma once
#include <cstdint>
#include <string>

namespace zob {

// The state of a drive as its probe found it; the number is the one the
// disk window shows after "Drive Fault".
enum class DriveStatus : int {
  kSizeUnknown = -1,  // the probe was good but the size query failed
  kReady = 0,
  kProbeFailed = 1,  // any other failure of the probe
  kNotReady = 2,     // no medium: a missing mount point, not a directory
  kNoSuchDrive = 3,  // not mapped to a directory
};

// What one drive measured.
struct DriveSpace {
  DriveStatus status = DriveStatus::kSizeUnknown;
  int64_t totalBytes = 0;
  int64_t freeBytes = 0;  // what an ordinary user may still write
};

DriveSpace MeasureDrive(char letter);

// status 0 measured, 1 other probe failure, 2 not ready, 3 no such drive,
// -1 probe good but the size query failed.
void GetDriveSpace(const std::string& drive, int64_t& totalBytes, int64_t& freeBytes, int& status);
int ProbeDrive(const std::string& drive);

}  // namespace zob
