/*
 * Holds a drive for one process with a non-blocking flock that lives as long as the DriveLock
 * object. The constructor picks what to lock by the kind of drive, takes the lock and then notes
 * its process id; the destructor undoes this in reverse. The lock alone decides who has the drive,
 * and the pid file only feeds the message.
 */
#include "tape/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tape/error.h"

namespace zobtape {
namespace {

std::string LockTarget(const DriveSpec& drive) {
  if (drive.kind == DriveSpec::Directory) return drive.path;
  std::error_code ec;
  std::filesystem::create_directories(drive.stateDir, ec);
  if (ec) throw TapeError("cannot create " + drive.stateDir + ": " + ec.message());
  return drive.stateDir + "/device.lock";
}

std::string PidFileOf(const DriveSpec& drive) {
  return drive.kind == DriveSpec::Directory ? drive.path + "/lock.pid"
                                            : drive.stateDir + "/device.lock.pid";
}

// A missing or unreadable note gives 0, as does text that is not a number; InUseMessage then
// leaves the process unnamed.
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
  struct stat st {};
  // Leaves fd_ at -1, which the destructor takes to mean that nothing is held.
  if (drive.kind == DriveSpec::Directory && ::stat(drive.path.c_str(), &st) != 0) return;
  std::string target = LockTarget(drive);
  int flags = drive.kind == DriveSpec::Directory ? O_RDONLY | O_DIRECTORY : O_RDWR | O_CREAT;
  fd_ = ::open(target.c_str(), flags | O_CLOEXEC, 0644);
  if (fd_ < 0) throw TapeError("cannot open " + target + " to lock the drive: " + std::strerror(errno));
  pidFile_ = PidFileOf(drive);
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Saved because close may change errno, which the choice of message below depends on.
    int err = errno;
    ::close(fd_);
    fd_ = -1;
    if (err == EWOULDBLOCK) throw TapeError(InUseMessage(HolderPid(pidFile_)));
    throw TapeError("cannot lock " + target + ": " + std::strerror(err));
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
  if (fd_ < 0) return;
  // Removed while the lock is still held. After the close another process could have taken the
  // drive, and this would delete its note.
  if (!pidFile_.empty()) ::unlink(pidFile_.c_str());
  ::close(fd_);
}

}  // namespace zobtape
