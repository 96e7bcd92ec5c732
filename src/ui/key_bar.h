// The function-key hint bar on rows 23 and 24, and the mouse set-up.
#pragma once
#include <string>
#include "console/console.h"

namespace zob {

// Draws the hints of the given key letters; returns the letters that
// matched no entry.
std::string ShowKeyBar(Console& con, std::string keys);
// Resets the mouse and gives it its text pointer; true when a mouse answered.
bool MouseSet(Console& con);

}  // namespace zob
