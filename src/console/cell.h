// The 25 x 80 character screen: code page 437 codes and PC attribute bytes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace zob {

constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int kCells = kRows * kCols;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// One screen's worth of cells in row order, as ScrSave and ScrRest see it:
// character code + 256 * attribute.
using ScreenBuffer = std::array<uint16_t, kCells>;

struct Screen {
  std::array<Cell, kCells> cells{};
  // 1-based row and column; callers stay inside the screen.
  Cell& at(int row, int col) { return cells[static_cast<size_t>((row - 1) * kCols + (col - 1))]; }
  const Cell& at(int row, int col) const { return cells[static_cast<size_t>((row - 1) * kCols + (col - 1))]; }
};

// PC colour numbers have blue in bit 0 and red in bit 2, ANSI colour numbers
// the reverse; green is bit 1 in both. The swap of bits 0 and 2 turns one
// into the other either way; the intensity bit 3 stays.
constexpr int SwapRedBlue(int colour) {
  return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2) | (colour & 8);
}

// What the terminal has to show besides the cells.
struct CursorState {
  int row = 1;  // 1-based
  int col = 1;
  bool visible = false;
  enum Shape { Underline, Block } shape = Underline;
};

}  // namespace zob
