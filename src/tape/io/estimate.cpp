/*
 * Walks a folder tree on a low-priority thread and adds up the bytes a tar archive of it would
 * take, for a screen that shows progress. Walk records the root's device and counts its header,
 * Dir then adds the entries below and descends, and the sum is published through two atomics. The
 * plain total_ belongs to the walking thread alone.
 */
#include "tape/io/estimate.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "base/unique_fd.h"

namespace zobtape {

void Estimate::Walk(const std::stop_token& stop) {
  // Only for the time left on the screen: it gives way to tar and to the
  // compressing workers whenever the cores are busy.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
  struct stat st {};
  if (::lstat(dir_.c_str(), &st) == 0) {
    dev_ = st.st_dev;
    total_ = 512;
    Dir(dir_, stop);
  }
  // Two closing blocks of 512 bytes are added. bytes_ is stored before done_, so whoever sees Done
  // reads the final figure.
  bytes_ = total_ + 1024;
  done_ = true;
}
void Estimate::Dir(const std::string& path, const std::stop_token& stop) {
  zob::UniqueFd opened(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened) return;
  DIR* d = ::fdopendir(opened.Get());
  if (!d) return;
  const int fd = opened.Release();  // the stream's now, closed with it
  std::vector<std::string> subdirs;
  while (dirent* e = ::readdir(d)) {
    if (stop.stop_requested()) break;
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st {};
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    std::string child = path == "/" ? "/" + std::string(n) : path + "/" + std::string(n);
    if (S_ISDIR(st.st_mode)) {
      if (st.st_dev != dev_) continue;
      bool skipped = false;
      for (const auto& s : skip_) skipped = skipped || s == child;
      if (skipped) continue;
      total_ += 512;
      subdirs.push_back(child);
    } else if (S_ISREG(st.st_mode)) {
      long long changed = std::max<long long>(st.st_mtime, st.st_ctime);
      if (newerThan_ >= 0 && changed < newerThan_) continue;
      // A header block plus the contents rounded up to whole blocks: 1000 bytes count as 512 +
      // 1024 = 1536.
      total_ += 512 + (static_cast<uint64_t>(st.st_size) + 511) / 512 * 512;
    } else {
      total_ += 512;
    }
  }
  ::closedir(d);
  // Descending only after closedir keeps one folder open at a time, however deep the tree.
  for (const auto& s : subdirs) {
    if (stop.stop_requested()) return;
    Dir(s, stop);
  }
}

}  // namespace zobtape
