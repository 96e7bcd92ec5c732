// Where the 80 x 25 screen stands on a terminal of another size: centred in
// a larger one, with row 1 (the title bar, which only repeats the name and
// the version) left out on a terminal of 24 rows, the size most terminals
// open with.
#pragma once
#include <optional>

#include "console/mouse.h"

namespace zob {

struct Viewport {
  int firstRow = 1;       // the screen row shown on the first terminal row used (1 or 2)
  int top = 0, left = 0;  // terminal rows above and columns left of the screen
  bool operator==(const Viewport&) const = default;
};

// The viewport for a terminal of rows x cols; nothing when the screen does
// not fit (fewer than 24 rows or 80 columns).
std::optional<Viewport> FitScreen(int rows, int cols);

// A terminal cell (1-based) as a screen cell; nothing in the margin or on a
// row that is not shown.
std::optional<CellPos> ScreenCellAt(const Viewport& view, int termRow, int termCol);

}  // namespace zob
