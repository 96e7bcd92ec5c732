#include "tape/medium/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tape/io/checked_folder.h"
#include "tape/format/error.h"

namespace zobtape {
namespace {

std::string PidFileOf(const DriveSpec& drive) {
  return drive.kind == DriveSpec::Directory ? drive.path + "/lock.pid" : drive.stateDir + "/device.lock.pid";
}

long HolderPid(const std::string& pidFile) {
  auto text = ReadFile(pidFile);
  return text ? std::atol(text->c_str()) : 0;
}

}  // namespace

std::string InUseMessage(long pid) {
  if (pid > 0) return "the tape drive is in use (process " + std::to_string(pid) + ")";
  return "the tape drive is in use (by another process)";
}

DriveLock::DriveLock(const DriveSpec& drive) {
  std::string target;
  if (drive.kind == DriveSpec::Directory) {
    auto folder = CheckedFolder::OpenIfThere(drive.path);
    if (!folder) return;
    target = drive.path;
    fd_.Reset(::fcntl(folder->Fd(), F_DUPFD_CLOEXEC, 0));
    if (!fd_) throw TapeError(zob::ErrnoMessage("cannot open " + target + " to lock the drive"));
  } else {
    // The same file for every process, so never one made afresh: a lock
    // file that is there stays, and it must be zob-tape's own.
    MakeStateFolder(drive);
    target = drive.stateDir + "/device.lock";
    fd_ = CheckedFolder::Open(drive.stateDir, false).OpenOrCreate("device.lock", O_RDWR);
  }
  pidFile_ = PidFileOf(drive);
  while (::flock(fd_.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    fd_.Reset();
    if (err == EWOULDBLOCK) throw TapeError(InUseMessage(HolderPid(pidFile_)));
    throw TapeError(zob::ErrnoMessage("cannot lock " + target, err));
  }
  // Only a note for the message above: a drive directory that cannot be
  // written (a write-protected cartridge store) is still locked, its
  // holder just cannot be named.
  try {
    WriteFile(pidFile_, std::to_string(::getpid()) + "\n");
  } catch (const TapeError&) {
    pidFile_.clear();
  }
}

DriveLock::~DriveLock() {
  if (fd_ && !pidFile_.empty()) ::unlink(pidFile_.c_str());
}

}  // namespace zobtape
