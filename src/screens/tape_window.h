// The tape window of the main screen. It draws the rotation the run state
// holds and decides nothing.
#pragma once

namespace zob {

void ShowTapeWindow();
// After the number of sets has changed from oldHighestSet: the old window is
// taken off the desktop and the window drawn for the run state's sets.
void RedrawTapeWindow(int oldHighestSet);
// The comments beside the sets: last back-up, last verified, next to verify,
// will verify.
void ShowRotationComments();
// The note that the Modified Files tape cannot be swapped for another set.
void ShowCantSwapModified();

}  // namespace zob
