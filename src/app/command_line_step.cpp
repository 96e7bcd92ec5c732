/*
 * Reads the command tail into options, then applies them to the run state or ends the program.
 */
#include "app/command_line_step.h"

#include "base/program_exit.h"
#include "model/command_line.h"
#include "model/run_state.h"
#include "screens/command_help.h"

namespace zob {

void ParseCommandLine(Console& con, RunState& rs) {
  const CommandLineOptions options = ReadCommandLine(rs.CommandTail);
  // Tested before anything is applied, so this message wins over help.
  if (!options.switchWithoutLetters.empty()) {
    ShowMissingDriveLetters(con, options.switchWithoutLetters);
    ExitProgram(ExitCode::kNothingRun, FinalScreen::Kept);
  }
  ApplyCommandLine(rs, options);
  if (options.help) {
    ShowCommandHelp(con);
    ExitProgram(ExitCode::kNothingRun, FinalScreen::Kept);
  }
}

}  // namespace zob
