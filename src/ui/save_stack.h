// The window save stack: rectangles of screen cells saved under the windows
// that the menus open, restored in reverse order.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace zob {

// Word 0 holds the bytes stored after it; records follow from word 1.
using SaveStack = std::array<uint16_t, 2001>;

void SaveAndDrawWindow(const std::string& title, int titlePos, int top, int left, int bottom,
                       int right, int attr, int frame, int shadow, int sound, SaveStack& stack);
void SaveArea(int top, int left, int bottom, int right, int soundFlag, SaveStack& stack);
void RestoreArea(SaveStack& stack);

}  // namespace zob
