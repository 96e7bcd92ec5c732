#include "base/drive_stats.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <optional>

#include "base/drive_map.h"

namespace zob {
namespace {

// The directory a drive text names: its first character is the letter; an
// empty text is the current drive, here the current directory.
std::optional<std::string> DirectoryOf(const std::string& drive) {
  if (drive.empty()) return std::string(".");
  return DriveDirectory(drive[0]);
}

// Sizes of the file system that holds dir: total is its size, free what an
// ordinary user may still write.
bool QueryFreeSpace(const std::string& dir, int64_t& totalBytes, int64_t& freeBytes) {
  struct statvfs vfs {};
  if (statvfs(dir.c_str(), &vfs) != 0) return false;
  const auto unit = static_cast<int64_t>(vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize);
  totalBytes = static_cast<int64_t>(vfs.f_blocks) * unit;
  freeBytes = static_cast<int64_t>(vfs.f_bavail) * unit;
  return true;
}

}  // namespace

int ProbeDrive(const std::string& drive) {
  std::optional<std::string> dir = DirectoryOf(drive);
  if (!dir) return 3;  // no such drive
  struct stat st {};
  if (stat(dir->c_str(), &st) != 0) {
    // A missing mount point is a drive without its medium.
    if (errno == ENOENT || errno == ENOTDIR || errno == ENOMEDIUM) return 2;
    return 1;
  }
  if (!S_ISDIR(st.st_mode)) return 2;
  DIR* d = opendir(dir->c_str());
  if (d == nullptr) return errno == ENOMEDIUM ? 2 : 1;
  closedir(d);
  return 0;
}

void GetDriveSpace(const std::string& drive, int64_t& totalBytes, int64_t& freeBytes, int& status) {
  status = ProbeDrive(drive);
  if (status != 0) return;
  std::optional<std::string> dir = DirectoryOf(drive);
  int64_t total = 0, free = 0;
  if (!QueryFreeSpace(*dir, total, free)) {
    totalBytes = 0;
    freeBytes = 0;
    status = -1;
    return;
  }
  totalBytes = total;
  freeBytes = free;
}

}  // namespace zob
