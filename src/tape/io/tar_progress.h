// tar extracting with --verbose, followed as it goes. It names each member
// (quoted, one a line) as it begins to extract it, and works on one member
// at a time: once it names the next one, or ends, the member before is
// wholly on disk (its data, mode and times), apart from what tar itself
// leaves to its end (the modes and times of folders, some links).
#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tape/io/process.h"

namespace zobtape {

class TarProgress {
 public:
  // Starts tar (argv with --verbose among its options). Throws TapeError.
  TarProgress(const std::vector<std::string>& argv, const ChildIo& io);
  // The next member tar has begun; nothing once it has ended.
  std::optional<std::string> Next();
  // Waits until tar names another member (true: left for Next) or ends.
  bool Another();
  // That member's line, left for Next; nothing once tar has ended.
  const std::string* Peek() { return Another() ? &lines_.front() : nullptr; }
  // Waits until ready() or tar ends (its output is read meanwhile, so it
  // never waits for us); wakeFd, when readable, has ready() asked again
  // (which empties it).
  void WaitUntil(const std::function<bool()>& ready, int wakeFd);
  // Whether tar has ended (its listing is closed).
  bool Ended() const { return child_.OutFd() < 0; }
  // Reads on, passing over the names, to tar's end: its status and messages.
  Result Finish();

 private:
  // One wait for output (or wakeFd); false once tar's output has ended.
  bool ReadMore(int wakeFd = -1);
  Child child_;
  std::string out_, err_;
  std::deque<std::string> lines_;
};

}  // namespace zobtape
