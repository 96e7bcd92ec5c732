// ZOB.CMD and the runs of the tape software.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "model/command_file.h"
#include "model/outcome.h"

namespace zob {

// What one drive's pass left, told to a listener right after the drive's
// command, while the tape software's screen is still the program's screen.
enum class PassKind { Backup, Verify };
struct DrivePassResult {
  PassKind pass = PassKind::Backup;
  char drive = 0;
  OutcomeCode outcome = kCompleted;
  int64_t bytes = 0;      // the byte count on the tape software's screen (back-up only)
  double seconds = 0;     // how long the command ran
  bool timedOut = false;  // ended by the time limit
  int exitStatus = -1;    // the command's own exit status (-1: ended by a signal)
  std::string reason;     // why it did not complete, when known beyond its outcome
};
using DrivePassListener = std::function<void(const DrivePassResult&)>;
// An empty listener (the default) hears nothing.
void SetDrivePassListener(DrivePassListener listener);

void ReadTapeSoftwareNames();
void ReadCommandSection();
void RunBackup();
void RunVerify();
OutcomeCode ReadOutcome(const std::string& drive, bool checkNoFiles);

}  // namespace zob
