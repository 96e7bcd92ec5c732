// The renderer's output in a terminal (libvterm) gives back the cells, the
// attributes and the cursor it was given, frame after frame.
#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <string>

#include "console/term_renderer.h"
#include "e2e/harness.h"

namespace zobtest {
namespace {

using zob::Cell;
using zob::CursorState;
using zob::kCols;
using zob::kRows;
using zob::Screen;

// Owns the VTerm for its lifetime. The screen handle belongs to vt_, so freeing vt_ releases both.
class Terminal {
 public:
  Terminal() {
    vt_ = vterm_new(kRows, kCols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // A hard reset has to come before the first input, so that the screen starts from a known
    // blank state.
    vterm_screen_reset(screen_, 1);
  }
  ~Terminal() { vterm_free(vt_); }
  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  Cell At(int row, int col) const { return ScreenCell(screen_, row, col); }
  // Zero-based, as libvterm counts, while At and Compare take rows and columns from 1.
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  // The first cell that differs, as text for the failure message.
  std::string Compare(const Screen& want) const {
    // Stops at the first mismatch in row order; an empty string means that all cells agree.
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c) {
        const Cell got = At(r, c), w = want.at(r, c);
        if (got.ch != w.ch || got.attr != w.attr)
          return "cell " + std::to_string(r) + "," + std::to_string(c) + ": got " + std::to_string(got.ch) +
                 "/" + std::to_string(got.attr) + ", want " + std::to_string(w.ch) + "/" +
                 std::to_string(w.attr);
      }
    return "";
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

// Code 0 shows as a blank; the terminal cannot tell the two apart.
Cell Shown(Cell c) {
  // Only the character is replaced; the attribute must still match.
  if (c.ch == 0) c.ch = ' ';
  return c;
}

class RendererInTerminal : public ::testing::TestWithParam<int> {};

TEST_P(RendererInTerminal, RandomFramesComeBackCellForCell) {
  const int colours = GetParam();
  // A fixed seed for each colour count (1250 for 16) makes a failing frame repeatable.
  std::mt19937 rng(1234 + colours);
  zob::TermRenderer renderer(zob::RenderCaps{colours, true, kCols, {}, {}});
  Terminal term;
  Screen screen, shown;
  CursorState cursor;
  // Renderer, terminal and screen live through all the frames, so a cell left stale by one frame
  // shows up in a later comparison.
  for (int frame = 0; frame < 40; ++frame) {
    SCOPED_TRACE(frame);
    // Small changes mostly, now and then a large one or a full repaint.
    const int changes = frame % 10 == 0 ? zob::kCells : static_cast<int>(rng() % 200);
    // Cells are drawn with repeats, so even frames 0, 10, 20 and 30 may leave some untouched; the
    // others change 0 to 199.
    for (int i = 0; i < changes; ++i) {
      auto& c = screen.cells[rng() % zob::kCells];
      c.ch = static_cast<uint8_t>(rng() % 256);
      c.attr = static_cast<uint8_t>(rng() % 256);
    }
    // Frame 25 is a small-change frame, so here the repaint meets mostly unchanged cells.
    if (frame == 25) renderer.Invalidate();
    cursor.visible = rng() % 2 == 0;
    cursor.row = 1 + static_cast<int>(rng() % kRows);
    cursor.col = 1 + static_cast<int>(rng() % kCols);
    std::string out;
    renderer.Render(screen, cursor, out);
    term.Feed(out);
    for (size_t i = 0; i < shown.cells.size(); ++i) shown.cells[i] = Shown(screen.cells[i]);
    ASSERT_EQ(term.Compare(shown), "");
    // The position of a hidden cursor is not checked.
    if (cursor.visible) {
      EXPECT_EQ(term.Cursor().row, cursor.row - 1);
      EXPECT_EQ(term.Cursor().col, cursor.col - 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Colours, RendererInTerminal, ::testing::Values(16, 8, 256));

TEST(RendererInTerminal, EveryGlyphAndAttributeOnOneScreen) {
  zob::TermRenderer renderer(zob::RenderCaps{16, true, kCols, {}, {}});
  Terminal term;
  Screen screen;
  for (int i = 0; i < zob::kCells; ++i) {
    // The attribute moves on every 7 cells, the character every cell: cell 300 gets character 44
    // and attribute 42.
    screen.cells[static_cast<size_t>(i)] =
        Cell{static_cast<uint8_t>(i % 256), static_cast<uint8_t>((i / 7) % 256)};
  }
  std::string out;
  renderer.Render(screen, CursorState{}, out);
  term.Feed(out);
  Screen shown;
  for (size_t i = 0; i < shown.cells.size(); ++i) shown.cells[i] = Shown(screen.cells[i]);
  EXPECT_EQ(term.Compare(shown), "");
}

}  // namespace
}  // namespace zobtest
