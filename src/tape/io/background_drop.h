// Files that are dropped without waiting for their blocks to be freed.
// Removing the last name of a large archive frees its blocks there and
// then: a quarter of a second for a gigabyte, at the end of every back-up
// that replaces one. Here each file is opened before its name goes, and a
// process of its own, left running when zob-tape ends, holds it open and
// closes it last, so that the freeing happens there. The file is gone from
// the folder at once either way; should that process be killed, the kernel
// frees the blocks as it closes what it held.
#pragma once
#include <string>
#include <vector>

#include "base/unique_fd.h"

namespace zobtape {

class BackgroundDrop {
 public:
  BackgroundDrop() = default;
  ~BackgroundDrop();  // Release()
  BackgroundDrop(const BackgroundDrop&) = delete;
  BackgroundDrop& operator=(const BackgroundDrop&) = delete;

  // Before path's name is removed or renamed over: holds the file it names
  // now (nothing when there is none, or it is not a regular file).
  void Hold(const std::string& path);
  // Hands what is held to the process that closes it, and lets go of it
  // here; with nothing held, or when no process can be started, the files
  // are closed here (their blocks freed now).
  void Release();

 private:
  std::vector<zob::UniqueFd> held_;
};

}  // namespace zobtape
