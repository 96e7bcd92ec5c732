/*
 * Finds which file system a drive's directory lies on, and adds up the regular files under a
 * folder. FolderMeter runs these sums on one worker thread: Measure queues a job and starts the
 * thread when there is none, Work takes the jobs in order, and TakeResults hands over what is
 * finished. The threads share queue_, done_ and current_ under mutex_, and changed_ wakes both the
 * worker and WaitUntilIdle. The sum itself runs unlocked, so callers do not wait for it.
 */
#include "base/folder_usage.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <set>
#include <utility>

#include "base/drive_map.h"
#include "base/remote_figures.h"
#include "base/remote_folder.h"

namespace zob {

std::optional<FileSystemPlace> PlaceOf(const std::string& dir) {
  struct stat self {
  }, parent{};
  if (::stat(dir.c_str(), &self) != 0) return std::nullopt;
  FileSystemPlace place;
  place.device = self.st_dev;
  // With no answer for the parent, isRoot keeps its default of true.
  if (::stat((dir + "/..").c_str(), &parent) != 0) return place;
  // "/" is its own parent; a mount point's parent is on another device.
  place.isRoot = parent.st_dev != self.st_dev || parent.st_ino == self.st_ino;
  return place;
}

DrivePlace PlaceOfDrive(const DriveMap& map, char letter) {
  DrivePlace out;
  const std::optional<std::string> dir = DriveDirectory(map, letter);
  if (!dir) return out;
  if (IsRemoteUrl(*dir)) {  // a folder of its own, on no file system of this machine's
    out.folder = *dir;
    // The same URL gives the same number, and the top bit is set to keep it apart from local
    // device numbers.
    out.fileSystem = std::hash<std::string>{}(*dir) | (uint64_t{1} << 63);
    return out;
  }
  const std::optional<FileSystemPlace> place = PlaceOf(*dir);
  if (!place) return out;
  if (!place->isRoot) out.folder = *dir;
  out.fileSystem = static_cast<uint64_t>(place->device);
  return out;
}

int64_t MeasureFolderData(const std::string& dir, SshConnections& ssh, std::stop_token stop) {
  if (auto remote = ParseRemoteFolder(dir)) return MeasureRemoteFolderData(*remote, ssh, stop);
  struct stat top {};
  if (::stat(dir.c_str(), &top) != 0 || !S_ISDIR(top.st_mode)) return 0;
  int64_t bytes = 0;
  std::set<std::pair<dev_t, ino_t>> linked;  // files with more than one name
  std::vector<std::string> folders{dir};
  while (!folders.empty() && !stop.stop_requested()) {
    const std::string path = std::move(folders.back());
    folders.pop_back();
    DIR* d = ::opendir(path.c_str());
    if (d == nullptr) continue;
    const int fd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (st.st_dev != top.st_dev) continue;  // another file system
      if (S_ISDIR(st.st_mode)) {
        folders.push_back(path + "/" + e->d_name);
      } else if (S_ISREG(st.st_mode)) {
        // Only files with several links are remembered. A 10-byte file with two names adds 10, as
        // the second insert finds it already there.
        if (st.st_nlink > 1 && !linked.insert({st.st_dev, st.st_ino}).second) continue;
        bytes += st.st_size;
      }
      if (stop.stop_requested()) break;
    }
    ::closedir(d);
  }
  return bytes;
}

void FolderMeter::Measure(char letter, std::string dir) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({letter, std::move(dir)});
    if (!worker_.joinable()) worker_ = std::jthread([this](std::stop_token stop) { Work(stop); });
  }
  changed_.notify_all();
}

std::vector<FolderMeter::Result> FolderMeter::TakeResults() {
  std::lock_guard lock(mutex_);
  std::vector<Result> out;
  out.swap(done_);
  return out;
}

bool FolderMeter::Busy() const {
  std::lock_guard lock(mutex_);
  return current_ != 0 || !queue_.empty();
}

void FolderMeter::WaitUntilIdle(int timeoutMs) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [this] { return current_ == 0 && queue_.empty(); });
}

void FolderMeter::Reset() {
  // This must come before the lock: the worker needs mutex_ to finish, so joining it with mutex_
  // held would deadlock. Afterwards worker_ is not joinable, and the next Measure starts a new
  // thread.
  worker_ = std::jthread();  // the running one is stopped and waited for
  std::lock_guard lock(mutex_);
  queue_.clear();
  done_.clear();
  current_ = 0;
}

void FolderMeter::Work(std::stop_token stop) {
  // Signals are for the thread that owns the terminal.
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, stop, [this] { return !queue_.empty(); });
    // A stop also ends the wait, perhaps with an empty queue, so this check comes before front().
    if (stop.stop_requested()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    // Set under the same lock as the pop, so Busy sees no gap between queued and being measured.
    current_ = job.letter;
    lock.unlock();
    const int64_t bytes = MeasureFolderData(job.dir, ssh_, stop);
    lock.lock();
    current_ = 0;
    // A stopped sum is partial, so it is dropped.
    if (!stop.stop_requested()) done_.push_back({job.letter, bytes});
    changed_.notify_all();
  }
}

}  // namespace zob
