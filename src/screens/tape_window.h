// The tape window of the main screen. It draws the rotation the run state
// holds and decides nothing.
#pragma once

namespace zob {

void ShowTapeWindow();
// The comments beside the sets: last back-up, last verified, next to verify,
// will verify.
void ShowRotationComments();
// The note that the Modified Files tape cannot be swapped for another set.
void ShowCantSwapModified();

}  // namespace zob
