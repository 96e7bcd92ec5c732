// The run's first step: the command line read into the run state.
#pragma once

#include "model/run_state.h"
#include "console/console.h"

namespace zob {

// Reads the run's CommandTail into the run state. The help switch shows the help
// and a drive switch without letters its message; both end the program
// with ExitCode::kNothingRun, leaving the screen as it is.
void ParseCommandLine(Console& con, RunState& rs);

}  // namespace zob
