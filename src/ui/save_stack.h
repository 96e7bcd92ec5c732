// The window save stack: rectangles of screen cells saved under the windows
// that the menus open, restored in reverse order.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "console/window.h"
#include "console/console.h"

namespace zob {

// Word 0 holds the bytes stored after it; records follow from word 1.
using SaveStack = std::array<uint16_t, 2001>;

// Saves what the window and its shadow will cover, then draws it. A window
// that grew with a chirp chirps downwards when it is restored.
void SaveAndDrawWindow(Console& con, const WindowSpec& window, SaveStack& stack);
void SaveArea(Console& con, int top, int left, int bottom, int right, bool closingChirp, SaveStack& stack);
void RestoreArea(Console& con, SaveStack& stack);

}  // namespace zob
