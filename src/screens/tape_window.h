// The tape window of the main screen. It draws the rotation the run state
// holds and decides nothing.
#pragma once

#include "model/run_state.h"
#include "console/console.h"

namespace zob {

// The left frame of the tape window.
inline constexpr int kTapeWindowLeft = 43;

void ShowTapeWindow(Console& con, const RunState& rs);
// After the number of sets has changed from oldHighestSet: the old window is
// taken off the desktop and the window drawn for the run state's sets.
void RedrawTapeWindow(Console& con, const RunState& rs, int oldHighestSet);
// The comments beside the sets: last back-up, last verified, next to verify,
// will verify.
void ShowRotationComments(Console& con, const RunState& rs);
// The note that the Modified Files tape cannot be swapped for another set.
void ShowCantSwapModified(Console& con, const RunState& rs);

}  // namespace zob
