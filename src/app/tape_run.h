// ZOB.CMD and the runs of the tape software.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/child_runner.h"
#include "model/command_file.h"
#include "model/outcome.h"
#include "model/run_state.h"
#include "console/console.h"

namespace zob {

// What one drive's pass left, told to a listener right after the drive's
// command, while the tape software's screen is still the program's screen.
enum class PassKind { Backup, Verify };
struct DrivePassResult {
  PassKind pass = PassKind::Backup;
  char drive = 0;
  OutcomeCode outcome = kCompleted;
  int64_t bytes = 0;                    // the byte count on the tape software's screen (back-up only)
  double seconds = 0;                   // how long the command ran
  bool timedOut = false;                // ended by the time limit
  int exitStatus = -1;                  // the command's own exit status (-1: ended by a signal)
  std::string reason;                   // why it did not complete, when known beyond its outcome
  std::vector<std::string> cartridges;  // those the tape software named, in order (back-up only)
};
using DrivePassListener = std::function<void(const DrivePassResult&)>;

// How the commands of the tape software are run and heard.
struct TapeRunOptions {
  CommandLimits limits;        // for every command of the tape software
  DrivePassListener listener;  // hears each drive's pass; empty: nobody
};

// The names of the tape software in ZOB.CMD into the run (none when there is
// no readable file).
void ReadTapeSoftwareNames(RunState& rs);
// The commands of the run's tape software from ZOB.CMD into the run; a file
// that is missing or lacks them ends the program with 0 after its box.
void ReadCommandSection(Console& con, RunState& rs);
// The tape check and one back-up per drive of the range.
void RunBackup(Console& con, RunState& rs, const TapeRunOptions& options = {});
// One verification per drive backed up.
void RunVerify(Console& con, RunState& rs, const TapeRunOptions& options = {});
// The outcome of the command that just ended, from its screen and the skip
// list it left on the drive, into the run.
OutcomeCode ReadOutcome(Console& con, RunState& rs, const std::string& drive, bool checkNoFiles);

}  // namespace zob
