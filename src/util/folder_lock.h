// One zob at a time in a folder: the history and the skip lists of a folder
// belong to one run. The lock is a POSIX record lock on the file ZOB.LCK in
// the folder, which the kernel drops when the process ends however it ends,
// and which tells a second process who holds it. The file itself stays empty.
#pragma once
#include <string>
#include <sys/types.h>

namespace zob {

inline const char* kLockFile = "ZOB.LCK";

class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool Held() const { return fd_ >= 0; }

 private:
  friend struct FolderLockResult TakeFolderLock(const std::string& folder);
  int fd_ = -1;
};

struct FolderLockResult {
  FolderLock lock;     // held on success
  pid_t holder = 0;    // the process that holds it, when another one does
  std::string error;   // why it was not taken (empty on success)
  // The line that tells the user why nothing was done.
  std::string Refusal() const;
};

// Takes the lock of folder without waiting. Creates an empty ZOB.LCK there
// when there is none; an existing one is not changed.
FolderLockResult TakeFolderLock(const std::string& folder);

}  // namespace zob
