// The history's two steps as a run takes them: read into the run, and
// written from it after the run.
#pragma once
#include "app/history_file.h"
#include "console/clock.h"
#include "model/run_state.h"

namespace zob::testing {

inline void ReadHistoryInto(RunState& rs) {
  const HistoryRead read = ReadHistory(RotationSettingsOf(rs));
  rs.History = read.records;
  rs.rotation = read.rotation;
}

inline void WriteHistoryOf(const RunState& rs, const Clock& clock) {
  WriteHistory(rs.History, HistoryRunOf(rs, clock));
}

}  // namespace zob::testing
