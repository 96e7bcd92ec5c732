// The one loop that runs tar for zob-tape's screen commands: it hands over
// tar's output line by line (read in batches, whatever the number of
// lines), watches the keys that cancel, and calls back at each refresh so
// the screen can be redrawn. Waiting is done in poll, never by spinning.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tape/io/process.h"
#include "tape/cmd/screen.h"

namespace zobtape {

struct TarCallbacks {
  std::function<void(const std::string&)> outLine, errLine;
  std::function<void()> tick;   // about four times a second
  std::function<void()> round;  // after each look at tar's output: at most a few dozen times a second
};

struct TarOutcome {
  int status = 0;          // tar's exit status; 127 when it could not be started
  bool cancelled = false;  // Esc, Ctrl-C or a signal: tar was stopped
  std::string startError;  // why tar could not be started
};

// io: the child's stdin and descriptor 3, when tar reads or writes the
// archive through a pipe of zob-tape's (see ChildIo).
TarOutcome RunTarLoop(const std::vector<std::string>& argv, CancelKeys& keys, const TarCallbacks& cb,
                      const ChildIo& io = {});

// Lines complete so far; the rest stays in buffer.
std::vector<std::string> TakeLines(std::string& buffer);

}  // namespace zobtape
