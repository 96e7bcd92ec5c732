// Runs a command line as a child program in an 80 x 25 pseudo-terminal whose
// screen starts as the program's own; the child's screen is shown live and
// becomes the program's cells when it ends.
#pragma once
#include <string>

namespace zob {

// How a command ended.
struct CommandEnd {
  bool started = true;  // false: no child (the reason in error); a blank command
                        // starts nothing and is no error
  int signal = 0;       // the signal that ended it, 0 when it ended by itself
  std::string error;
  // Whether the command ran to its own end.
  bool Finished() const { return started && signal == 0; }
};

// Waits until the child has ended and its output is drained. A command that
// cannot be started leaves the screen as it was and says why.
CommandEnd RunCommand(const std::string& command);

}  // namespace zob
