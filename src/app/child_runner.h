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
// (or could not be started). A command ended by the time limit counts as
// ended by the signal that was sent to it, however it then ended.
int LastCommandSignal();

// A limit on how long one command may run, in seconds (0: none, the
// default). When it has passed, the command's process group gets SIGTERM,
// and SIGKILL a few seconds later if it is still there.
void SetCommandTimeLimit(double seconds);
// The last command run was ended by the time limit.
bool LastCommandTimedOut();

}  // namespace zob
