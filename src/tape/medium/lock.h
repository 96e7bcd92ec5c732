// One process uses a drive at a time. A command that reads or writes a
// drive holds an exclusive flock for its whole life: on the drive directory
// itself, or for a tape device on a lock file in the state folder (opening
// the device would keep tar and mt from it). The holder's process id is
// kept beside the lock so that a second command can say who has the drive.
#pragma once
#include <string>

#include "base/unique_fd.h"
#include "tape/medium/medium.h"

namespace zobtape {

class DriveLock {
 public:
  // Throws TapeError "the tape drive is in use (process N)" when another
  // process holds the drive. A drive directory that does not exist yet is
  // not locked (there is nothing in it to use).
  explicit DriveLock(const DriveSpec& drive);
  ~DriveLock();
  DriveLock(const DriveLock&) = delete;
  DriveLock& operator=(const DriveLock&) = delete;

 private:
  zob::UniqueFd fd_;
  std::string pidFile_;
};

// The text of a refusal for a drive held by process pid (0: not known).
std::string InUseMessage(long pid);

}  // namespace zobtape
