// Runs a command line as a child program in an 80 x 25 pseudo-terminal whose
// screen starts as the program's own; the child's screen is shown live and
// becomes the program's cells when it ends.
#pragma once
#include <string>

#include "app/child_emulation.h"
#include "base/drive_map.h"
#include "console/console.h"

namespace zob {

// How a command ended.
struct CommandEnd {
  bool started = true;    // false: no child (the reason in error); a blank command
                          // starts nothing and is no error
  int signal = 0;         // the signal that ended it, 0 when it ended by itself; a
                          // command ended by the time limit counts as ended by
                          // the signal sent to it, however it then ended
  bool timedOut = false;  // ended by the time limit
  int exitStatus = -1;    // its own exit status (127: the shell found no such
                          // program); -1 when a signal ended it
  // The terminal emulation could not get through the command's output (it
  // worked on it past the stall limit): the command was ended and its
  // screen is not known.
  bool screenStuck = false;
  std::string error;
  // Whether the command ran to its own end, with its screen known.
  bool Finished() const { return started && signal == 0 && !screenStuck; }
};

// What bounds a command's run.
struct CommandLimits {
  // How long the command may run, in seconds (0: no limit). When it has
  // passed, the command's process group gets SIGTERM, and SIGKILL killGrace
  // seconds later if it is still there.
  double timeLimit = 0;
  double killGrace = 5;
  // The emulation of its screen: how long it may be stuck on some output.
  EmulationOptions emulation;
};

// Waits until the child has ended and its output is drained. A command that
// cannot be started leaves the screen as it was and says why. The child's
// environment names the folders of the drives (ZOB_DRIVE_C=/ ...).
CommandEnd RunCommand(Console& con, const std::string& command, const CommandLimits& limits = {},
                      const DriveMap& drives = {});

}  // namespace zob
