/*
 * Centres the screen on the terminal and turns terminal cells back into screen cells, using one
 * Viewport for both.
 */
#include "console/viewport.h"

#include "console/cell.h"

namespace zob {

std::optional<Viewport> FitScreen(int rows, int cols) {
  if (cols < kCols || rows < kRows - 1) return std::nullopt;
  Viewport v;
  v.firstRow = rows < kRows ? 2 : 1;
  const int shown = kRows - v.firstRow + 1;
  v.top = (rows - shown) / 2;
  v.left = (cols - kCols) / 2;
  return v;
}

std::optional<CellPos> ScreenCellAt(const Viewport& view, int termRow, int termCol) {
  // On 24 rows top is 0 and firstRow 2, so terminal row 1 becomes screen row 2.
  const CellPos p{termRow - view.top + view.firstRow - 1, termCol - view.left};
  if (p.row < view.firstRow || p.row > kRows || p.col < 1 || p.col > kCols) return std::nullopt;
  return p;
}

}  // namespace zob
