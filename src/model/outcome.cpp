/*
 * Decides by comparing outcome codes what a finished run counts as, and what follows for history,
 * exit code and verification.
 */
#include "model/outcome.h"

namespace zob {

RunOutcome DecideOutcome(const RunEnd& end) {
  const bool countedFromTape = !end.diskStats || end.modifiedOnly;
  const bool nearlyComplete = end.outcome == kNoFiles || end.outcome == kFilesSkipped;
  // With /M, kNoFiles and 0 bytes this test fails, and only a drive already done makes the run
  // complete.
  if (end.totalBytes > 0 && countedFromTape && nearlyComplete) return {end.outcome, kCompleted};
  if (end.outcome == kNoFiles && end.anyDriveDone) return {end.outcome, kCompleted};
  return {end.outcome, end.outcome};
}

bool RecordsHistory(OutcomeCode outcome) { return outcome == kCompleted || outcome == kFilesSkipped; }

ExitCode ExitCodeOf(OutcomeCode outcome, int currentSet) {
  // Skipped files give kNoSetWritten here, although RecordsHistory accepts them.
  return outcome == kCompleted ? SetWritten(currentSet) : ExitCode::kNoSetWritten;
}

bool VerifiesAfterBackup(OutcomeCode outcome, int currentSet, int verifySet, bool anyDriveDone) {
  return currentSet == verifySet && (outcome == kCompleted || outcome == kNoFiles) && anyDriveDone;
}

}  // namespace zob
