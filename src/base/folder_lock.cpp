/*
 * Takes an flock on the folder without waiting and, when another process has it, looks that
 * process up in /proc/locks by the folder's device and inode. On success the open descriptor moves
 * into the result, and the lock lasts as long as it stays open. On failure the reason goes into
 * error, from which Refusal builds the user's line.
 */
#include "base/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "base/atomic_file.h"
#include "base/text.h"

namespace zob {

std::string FolderLockResult::Refusal() const {
  std::string text = "zob: " + error;
  if (holder > 0) text += " (process " + std::to_string(holder) + ")";
  return text + "; nothing was done.";
}

pid_t FlockHolder(std::string_view procLocks, unsigned major, unsigned minor, unsigned long inode) {
  for (std::string_view text : SplitLines(procLocks)) {
    const std::string line(text);
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:131090 0 EOF"; waiters carry "->".
    char kind[16], mode[16], access[16];
    int pid = 0;
    unsigned maj = 0, min = 0;
    unsigned long ino = 0;
    // Device numbers are hexadecimal here and the inode is decimal. In a waiter's line the "->"
    // shifts the words by one, so %d meets "WRITE", sscanf returns 3 and the line is skipped.
    if (std::sscanf(line.c_str(), "%*d: %15s %15s %15s %d %x:%x:%lu", kind, mode, access, &pid, &maj, &min,
                    &ino) != 7)
      continue;
    if (std::strcmp(kind, "FLOCK") == 0 && std::strcmp(access, "WRITE") == 0 && maj == major &&
        min == minor && ino == inode)
      return pid;
  }
  return 0;
}

FolderLockResult TakeFolderLock(const std::string& folder) {
  FolderLockResult result;
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) {
    result.error = ErrnoMessage("cannot open the folder " + folder);
    return result;
  }
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
    result.lock.fd_ = std::move(fd);
    return result;
  }
  // Kept at once, since the calls below may change errno.
  const int why = errno;
  if (why == EWOULDBLOCK) {
    result.error = "another zob is running in this folder";
    struct stat st {};
    if (::fstat(fd.Get(), &st) == 0) {
      if (auto locks = ReadWholeFile("/proc/locks"))
        result.holder = FlockHolder(*locks, major(st.st_dev), minor(st.st_dev), st.st_ino);
    }
  } else {
    // Without the lock the history of this folder is not safe from a
    // second run: nothing is done.
    result.error = ErrnoMessage("cannot lock the folder " + folder, why);
  }
  return result;
}

}  // namespace zob
