// The run's first step: the command line read into the run state.
#pragma once

namespace zob {

// Reads RS().CommandTail into the run state. The help switch shows the help
// and a drive switch without letters its message; both end the program
// with 99, leaving the screen as it is.
void ParseCommandLine();

}  // namespace zob
