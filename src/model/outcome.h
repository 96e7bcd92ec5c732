// The outcome of a run: what the tape software's screens said, what of it
// counts in the end, whether the history records the run, and the exit code.
// Pure: the results window only draws what is decided here.
#pragma once
#include <cstdint>

#include "base/exit_code.h"

namespace zob {

enum OutcomeCode : int {
  kCompleted = 0,
  kNoFiles = 1,
  kFilesSkipped = 2,
  kCancelled = 3,
  kNoTape = 20,
};

// What the end of a run is decided from.
struct RunEnd {
  OutcomeCode outcome = kCompleted;  // as the last command of the tape software left it
  int64_t totalBytes = 0;            // the bytes of the run (measured or reported)
  bool diskStats = true;             // the drives were measured (no /N)
  bool modifiedOnly = false;         // /M
  bool anyDriveDone = false;         // at least one drive was backed up
};

// The outcome as reported and as it counts.
struct RunOutcome {
  OutcomeCode reported = kCompleted;  // the title of the results window follows it
  OutcomeCode counted = kCompleted;   // the results line, the history and the exit code
};

// With /N or /M the byte count comes from the tape software: once it has
// reported bytes, a last drive with nothing to back up or with skipped files
// still counts as a complete run. A last drive with nothing to back up
// after drives that were backed up counts as complete too. An operator's
// cancel stays one.
RunOutcome DecideOutcome(const RunEnd& end);

// Whether the history records the run: complete, or complete but for
// files skipped.
bool RecordsHistory(OutcomeCode outcome);

// The set written (1 to 8) after a complete back-up, else no set.
ExitCode ExitCodeOf(OutcomeCode outcome, int currentSet);

// Whether the run goes on to verify: a back-up that wrote everything (or had
// nothing to write on its last drive) onto the set that is to be verified,
// and wrote at least one drive. A drive with skipped files ends the pass
// before the verification.
bool VerifiesAfterBackup(OutcomeCode outcome, int currentSet, int verifySet, bool anyDriveDone);

}  // namespace zob
