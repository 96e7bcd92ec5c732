// The window save stack. Word 0 counts the bytes of the records after it; a
// record is the rectangle's cells row by row (character | attribute << 8),
// then three trailer words: top row << 8 | left column, bottom row << 8 |
// right column (both 0-based), and the closing-sound flag.
#include "ui/save_stack.h"

#include <algorithm>

#include "console/console.h"
#include "console/window.h"

namespace zob {
namespace {

constexpr size_t kWords = std::tuple_size_v<SaveStack>;

Cell& CellAt0(Console& con, int row0, int col0) { return con.screen().at(row0 + 1, col0 + 1); }

}  // namespace

void SaveAndDrawWindow(Console& con, const WindowSpec& window, SaveStack& stack) {
  int t = window.top, l = window.left, b = window.bottom, r = window.right;
  switch (window.shadow) {
    case Shadow::UpperLeft: t -= 1, l -= 2; break;
    case Shadow::UpperRight: t -= 1, r += 2; break;
    case Shadow::LowerRight: b += 1, r += 2; break;
    case Shadow::LowerLeft: b += 1, l -= 2; break;
    case Shadow::None: break;
  }
  const bool chirp = window.sound == WindowSound::Chirp && window.explode;
  SaveArea(con, std::max(t, 1), std::max(l, 1), b, r, chirp, stack);
  DrawWindow(con, window);
}

void SaveArea(Console& con, int top, int left, int bottom, int right, bool closingChirp, SaveStack& stack) {
  // The screen ends at row 25 and column 80: a rectangle that reaches past
  // it is kept to the part that exists.
  const int t = std::clamp(top, 1, kRows) - 1, l = std::clamp(left, 1, kCols) - 1;
  const int b = std::clamp(bottom, 1, kRows) - 1, r = std::clamp(right, 1, kCols) - 1;
  if (b < t || r < l) return;
  const size_t cells = static_cast<size_t>((b - t + 1) * (r - l + 1));
  size_t w = stack[0] / 2u + 1u;
  if (w + cells + 3 > kWords) return;  // no room: nothing is saved
  for (int row = t; row <= b; ++row)
    for (int col = l; col <= r; ++col) {
      const Cell& c = CellAt0(con, row, col);
      stack[w++] = static_cast<uint16_t>(c.ch | (c.attr << 8));
    }
  stack[w++] = static_cast<uint16_t>((t << 8) | l);
  stack[w++] = static_cast<uint16_t>((b << 8) | r);
  stack[w++] = static_cast<uint16_t>(closingChirp ? 1 : 0);
  stack[0] = static_cast<uint16_t>(stack[0] + 2 * (cells + 3));
}

void RestoreArea(Console& con, SaveStack& stack) {
  if (stack[0] == 0) return;
  const size_t end = stack[0] / 2u + 1u;  // one past the last word
  if (end < 4 || end > kWords) return;
  const int t = stack[end - 3] >> 8, l = stack[end - 3] & 0xFF;
  const int b = stack[end - 2] >> 8, r = stack[end - 2] & 0xFF;
  const bool chirp = stack[end - 1] == 1;
  if (b < t || r < l || b >= kRows || r >= kCols) return;
  const size_t cells = static_cast<size_t>((b - t + 1) * (r - l + 1));
  if (cells + 4 > end) return;
  size_t w = end - 3 - cells;
  for (int row = t; row <= b; ++row)
    for (int col = l; col <= r; ++col) {
      const uint16_t v = stack[w++];
      CellAt0(con, row, col) = Cell{static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)};
    }
  stack[0] = static_cast<uint16_t>(stack[0] - 2 * (cells + 3));
  if (chirp) PlayFallingChirp(con);
}

}  // namespace zob
