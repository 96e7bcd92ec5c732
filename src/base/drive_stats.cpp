#include "base/drive_stats.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "base/drive_map.h"
#include "base/remote_figures.h"
#include "base/remote_folder.h"

namespace zob {
namespace {

// The directory a drive text names: its first character is the letter; an
// empty text is the current drive, here the current directory.
std::optional<std::string> DirectoryOf(const DriveMap& map, std::string_view drive) {
  if (drive.empty()) return std::string(".");
  return DriveDirectory(map, drive[0]);
}

// Sizes of the file system that holds dir: total is its size, free what an
// ordinary user may still write, used what it holds (the blocks reserved
// for the superuser are not used). Nothing when the query fails.
std::optional<DriveSpace> SizesOf(const std::string& dir) {
  struct statvfs vfs {};
  if (statvfs(dir.c_str(), &vfs) != 0) return std::nullopt;
  const auto unit = static_cast<int64_t>(vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize);
  const auto freeBlocks = std::min(vfs.f_bfree, vfs.f_blocks);
  return DriveSpace{DriveStatus::kReady, static_cast<int64_t>(vfs.f_blocks) * unit,
                    static_cast<int64_t>(vfs.f_bavail) * unit,
                    static_cast<int64_t>(vfs.f_blocks - freeBlocks) * unit};
}

}  // namespace

DriveStatus ProbeDrive(const DriveMap& map, std::string_view drive, SshConnections& ssh) {
  std::optional<std::string> dir = DirectoryOf(map, drive);
  if (!dir) return DriveStatus::kNoSuchDrive;
  if (auto remote = ParseRemoteFolder(*dir)) return MeasureRemoteDrive(*remote, ssh).status;
  struct stat st {};
  if (stat(dir->c_str(), &st) != 0) {
    // Only a device without its medium is a drive fault; a directory that is
    // missing (a disk not mounted yet, a folder not made) is a drive that is
    // not ready, as any other failure of the probe.
    return errno == ENOMEDIUM ? DriveStatus::kNotReady : DriveStatus::kProbeFailed;
  }
  if (!S_ISDIR(st.st_mode)) return DriveStatus::kNotReady;
  DIR* d = opendir(dir->c_str());
  if (d == nullptr) return errno == ENOMEDIUM ? DriveStatus::kNotReady : DriveStatus::kProbeFailed;
  closedir(d);
  return DriveStatus::kReady;
}

DriveSpace MeasureDrive(const DriveMap& map, std::string_view drive, SshConnections& ssh) {
  // A folder of another machine: one question there for both.
  if (auto dir = DirectoryOf(map, drive); dir && IsRemoteUrl(*dir)) {
    auto remote = ParseRemoteFolder(*dir);
    return remote ? MeasureRemoteDrive(*remote, ssh) : DriveSpace{DriveStatus::kProbeFailed, 0, 0, 0};
  }
  const DriveStatus status = ProbeDrive(map, drive, ssh);
  if (status != DriveStatus::kReady) return DriveSpace{status, 0, 0, 0};
  return SizesOf(*DirectoryOf(map, drive)).value_or(DriveSpace{DriveStatus::kSizeUnknown, 0, 0, 0});
}

}  // namespace zob
