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

// The names of the tape software in ZOB.CMD (none when there is no
// readable file).
TapeSoftwareNames ReadTapeSoftwareNames();

// Which section of ZOB.CMD a run takes its commands from, and what its box
// needs.
struct CommandChoice {
  int softwareIndex = 0;  // 1 to 10; 0: from the top of the file
  bool appendMode = false, modifiedOnly = false;
  const TapeSoftwareNames& names;  // the name shown, as the start read it
  bool mouse = false;
};
CommandChoice CommandChoiceOf(const RunState& rs);
// The commands of a section, for the switches the choice names.
struct TapeCommands {
  std::string verify, tapeCheck, backup;
};
// The commands of the chosen tape software from ZOB.CMD, its name shown; a
// file that is missing or lacks them ends the program with 0 after its box.
TapeCommands ReadCommandSection(Console& con, const CommandChoice& choice);
// The tape check and one back-up per drive of the range.
void RunBackup(Console& con, RunState& rs, const TapeRunOptions& options = {});
// One verification per drive backed up.
void RunVerify(Console& con, RunState& rs, const TapeRunOptions& options = {});
// Where the tape software leaves its list of the files it skipped: the
// file of that name on each drive's folder.
struct SkipLists {
  const DriveMap& drives;
  const std::string& name;  // ":\name"; empty: none
};
// The outcome of the command that just ended, from its screen and the skip
// list it left on the drive (joined to C's when there is one).
OutcomeCode ReadOutcome(Console& con, const SkipLists& lists, const std::string& drive, bool checkNoFiles);

}  // namespace zob
