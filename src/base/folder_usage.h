// What a drive that is a folder holds. A drive letter may name any folder
// ("D: /home"); the sizes of the file system it lives on do not describe
// it, so its used space is the data under it that a back-up takes: the
// regular files, each one once however many links it has, without going
// into other file systems (as the tape program does not). Measuring a large
// folder takes a while, so it is done on a thread of its own while the
// screen goes on.
#pragma once
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/drive_map.h"
#include "base/ssh_connections.h"

namespace zob {

// The file system a directory lives on, and whether the directory is that
// file system's root (its parent lies on another one, or it is "/").
struct FileSystemPlace {
  dev_t device = 0;
  bool isRoot = true;
};
std::optional<FileSystemPlace> PlaceOf(const std::string& dir);

// Where a drive's directory lies: a folder inside a file system (whose used
// space is then the data under it) and the file system it is on.
struct DrivePlace {
  std::string folder;                  // the directory when it is a folder; else empty
  std::optional<uint64_t> fileSystem;  // nothing when unknown
};
DrivePlace PlaceOfDrive(const DriveMap& map, char letter);

// The bytes of the regular files under dir on dir's file system; stops
// early (with what it has) once stop is set. Folders that cannot be read
// count as empty: a back-up could not read them either.
int64_t MeasureFolderData(const std::string& dir, SshConnections& ssh, std::stop_token stop);

// Measures folders one after the other on a thread of its own.
class FolderMeter {
 public:
  struct Result {
    char letter = 0;
    int64_t bytes = 0;
  };
  // Folders of other machines are measured over ssh's shared connections.
  explicit FolderMeter(SshConnections& ssh) : ssh_(ssh) {}
  // Going, it stops the measuring and waits for the thread (worker_, the
  // last member, goes first).
  ~FolderMeter() = default;
  FolderMeter(const FolderMeter&) = delete;
  FolderMeter& operator=(const FolderMeter&) = delete;

  void Measure(char letter, std::string dir);
  // The measurements finished since the last call.
  std::vector<Result> TakeResults();
  // True while a folder is queued or being measured.
  bool Busy() const;
  // Blocks until the meter is no longer busy or timeoutMs has passed.
  void WaitUntilIdle(int timeoutMs);
  // Stops the measuring and forgets what was queued and found.
  void Reset();

 private:
  struct Job {
    char letter;
    std::string dir;
  };
  void Work(std::stop_token stop);

  SshConnections& ssh_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Job> queue_;
  std::vector<Result> done_;
  char current_ = 0;
  std::jthread worker_;
};

}  // namespace zob
