// The run at the keyboard: the main screen, the main menu, the tape
// software's screens and the results.
#pragma once
#include <string>

#include "base/exit_code.h"
#include "model/run_state.h"
#include "base/ssh_connections.h"
#include "console/console.h"

namespace zob {

// The program's main flow, from start to the exit code. The run's
// CommandTail is set; ownExecutable is the running program's file, where a
// save of the set-up goes.
ExitCode RunProgram(Console& con, SshConnections& ssh, RunState& rs, const std::string& ownExecutable);

}  // namespace zob
