// LastArc.dt on disk: read into the run (with the rotation worked out from
// it), created when missing or short, replaced after a recorded run.
#pragma once

#include "console/clock.h"
#include "model/history.h"
#include "model/rotation.h"
#include "model/run_state.h"

namespace zob {

// What the rotation is worked out with besides the records.
struct RotationSettings {
  int highestSet = 0;  // as configured (0 to 6); 0 counts the sets from the records
  int maxHighestSet = 0;
  bool modifiedOnly = false;  // /M
};
RotationSettings RotationSettingsOf(const RunState& rs);

// The history as it was read, and the rotation it gives.
struct HistoryRead {
  HistoryRecords records;
  Rotation rotation;
};
// Reads the history (creating it when missing or short) and works out the
// rotation. Throws FatalError for a history that is there but unreadable.
HistoryRead ReadHistory(const RotationSettings& settings);
// Writes the records as they stand. Throws FatalError when the file cannot
// be replaced.
void CreateHistory(const HistoryRecords& records);

// What a recorded run adds to the history: its set, today.
HistoryRun HistoryRunOf(const RunState& rs, const Clock& clock);
// Writes the history after the run (HistoryText). Throws FatalError when
// the file cannot be replaced.
void WriteHistory(const HistoryRecords& records, const HistoryRun& run);

}  // namespace zob
