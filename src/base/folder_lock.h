// One zob at a time in a folder: the history and the skip lists of a folder
// belong to one run. The lock is an exclusive flock on the folder itself, so
// nothing is written to take it; the kernel drops it when the process ends,
// however it ends, and /proc/locks tells a second process who holds it.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace zob {

class FolderLock {
 public:
  bool Held() const { return static_cast<bool>(fd_); }

 private:
  friend struct FolderLockResult TakeFolderLock(const std::string& folder);
  UniqueFd fd_;
};

struct FolderLockResult {
  FolderLock lock;    // held on success
  pid_t holder = 0;   // the process that holds it, when another one does and it is known
  std::string error;  // why it was not taken (empty on success)
  // The line that tells the user why nothing was done.
  std::string Refusal() const;
};

// Takes the lock of folder without waiting.
FolderLockResult TakeFolderLock(const std::string& folder);

// The process holding a FLOCK WRITE lock on the file with this device
// (major, minor) and inode, in the text of /proc/locks; 0 when none.
pid_t FlockHolder(std::string_view procLocks, unsigned major, unsigned minor, unsigned long inode);

}  // namespace zob
