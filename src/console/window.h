// Framed windows: fill, six frame styles, six title positions, four shadows,
// growth from the centre with pacing, and the chirp, click and bell.
#pragma once
#include <string>

namespace zob {

void DrawWindow(const std::string& title, int titlePos, int top, int left, int bottom, int right,
                int attr, int frame, int shadow, int sound);

// The rising chirp of an exploding window, the click and the falling chirp of
// a restored one.
void PlayChirp();
void PlayClick();
void PlayFallingChirp();

}  // namespace zob
