#include "app/command_line_step.h"

#include "base/program_exit.h"
#include "model/command_line.h"
#include "model/run_state.h"
#include "screens/command_help.h"

namespace zob {

void ParseCommandLine(RunState& rs) {
  const CommandLineOptions options = ReadCommandLine(rs.CommandTail);
  if (!options.switchWithoutLetters.empty()) {
    ShowMissingDriveLetters(options.switchWithoutLetters);
    ExitProgram(ExitCode::kNothingRun, FinalScreen::Kept);
  }
  ApplyCommandLine(rs, options);
  if (options.help) {
    ShowCommandHelp();
    ExitProgram(ExitCode::kNothingRun, FinalScreen::Kept);
  }
}

}  // namespace zob
