// The run that Go would start on the main screen, with nobody there: no
// screen is drawn and no key is read; the schedule decides the kind of
// back-up; no dialog waits; the report says what happened.
#pragma once
#include <string>
#include <vector>

#include "base/exit_code.h"
#include "model/run_state.h"
#include "model/unattended_options.h"
#include "base/ssh_connections.h"
#include "console/console.h"

namespace zob {

struct UnattendedResult {
  ExitCode exitCode = ExitCode::kNoSetWritten;
  std::string report;
};

// Runs once, in the current folder (whose lock the caller holds).
UnattendedResult RunUnattended(Console& con, SshConnections& ssh, RunState& rs,
                               const UnattendedOptions& options);

// The whole program for "zob --unattended ...": options, the folder lock,
// the run, the report on standard output and in the log. args are the
// arguments after "--unattended".
ExitCode UnattendedMain(Console& con, SshConnections& ssh, RunState& rs,
                        const std::vector<std::string>& args);

}  // namespace zob
