// A child program fed its standard input piece by piece (tar reading an
// archive that zob-tape takes from the medium), its output collected as
// RunToEnd collects it. One thread: poll waits for whichever of the
// child's pipes is ready.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tape/io/process.h"

namespace zobtape {

// One piece of what a child is fed: bytes, or a range of an open file,
// which goes into the pipe by splice (the page cache's pages lent to the
// pipe, not copied through this process).
struct FeedPiece {
  std::string bytes;
  int fd = -1;  // not owned
  uint64_t offset = 0, length = 0;
  bool Empty() const { return fd < 0 ? bytes.empty() : length == 0; }
};

// next gives the pieces, an empty one at the end. A child that stops
// reading before the end is no error of feeding: its exit status tells.
// What next throws ends the child and goes on to the caller; a file that
// ends inside its range is a TapeError.
Result RunFeeding(const std::vector<std::string>& argv, const std::function<std::string()>& next);
Result RunFeeding(const std::vector<std::string>& argv, const std::function<FeedPiece()>& next);

}  // namespace zobtape
