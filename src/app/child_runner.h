// Runs a command line as a child program in an 80 x 25 pseudo-terminal whose
// screen starts as the program's own; the child's screen is shown live and
// becomes the program's cells when it ends.
#pragma once
#include <string>

namespace zob {

// Waits until the child has ended and its output is drained. A command that
// cannot be started leaves the screen as it was.
void RunCommand(const std::string& command);

// The signal that ended the last command run, or 0 when it ended by itself
// (or could not be started).
int LastCommandSignal();

}  // namespace zob
