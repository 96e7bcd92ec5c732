// LastArc.dt on disk: read into the run (with the rotation worked out from
// it), created when missing or short, replaced after a recorded run.
#pragma once

#include "console/clock.h"
#include "model/run_state.h"

namespace zob {

// Reads the history (creating it when missing or short) and works out the
// rotation. Throws FatalError for a history that is there but unreadable.
void ReadHistory(RunState& rs);
// Writes the run's records as they stand. Throws FatalError when the file
// cannot be replaced.
void CreateHistory(const RunState& rs);
// Writes the history after the run (HistoryText of the run's set, today).
// Throws FatalError when the file cannot be replaced.
void WriteHistory(const RunState& rs, const Clock& clock);

}  // namespace zob
