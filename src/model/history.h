// LastArc.dt: the tape-set history, and the rotation derived from it.
#pragma once
#include <string>

#include "model/rotation.h"
#include "model/run_state.h"

namespace zob {

inline const char* kHistoryFile = "LastArc.dt";

// Reads the history (creating it when missing) and works out the rotation.
void ReadHistory();
void CreateHistory();
// Throws FatalError when the file cannot be replaced.
void WriteHistory();
// Puts a rotation into the run state (the sets the run and the screens use).
void StoreRotation(RunState& rs, const Rotation& r);
// The rotation as the run state holds it now.
Rotation RotationOfRun(const RunState& rs);

}  // namespace zob
