// Where the screen stands on terminals of other sizes, how the renderer
// writes there, and the glyphs for terminals that do not read UTF-8.
#include "console/viewport.h"

#include <gtest/gtest.h>

#include <string>

#include "console/glyphs.h"
#include "console/term_renderer.h"

namespace zob {
namespace {

// A Viewport holds the first screen row shown, then the terminal rows above and the columns left
// of the screen. Spare space is halved and rounded down: 40 by 120 leaves 15 rows and 40 columns,
// so 7 and 20. With 24 rows the screen starts at its row 2; anything under 24 rows or 80 columns
// has no view.
TEST(Viewport, FitsAndCentres) {
  struct Case {
    int rows, cols;
    std::optional<Viewport> view;
  } cases[] = {
      {25, 80, Viewport{1, 0, 0}}, {24, 80, Viewport{2, 0, 0}}, {40, 120, Viewport{1, 7, 20}},
      {26, 81, Viewport{1, 0, 0}}, {27, 83, Viewport{1, 1, 1}}, {24, 100, Viewport{2, 0, 10}},
      {23, 80, std::nullopt},      {25, 79, std::nullopt},      {1, 1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FitScreen(c.rows, c.cols), c.view) << c.rows << "x" << c.cols;
}

// Both sides count from 1. The margin is taken off and the first shown row added: with 7 rows
// above, terminal row 8 is screen row 1, and in the 24-row view terminal row 1 is screen row 2.
// Cells in the margins or past the screen's edge give nothing.
TEST(Viewport, TerminalCellsToScreenCells) {
  const Viewport centred{1, 7, 20}, short24{2, 0, 0};
  struct Case {
    Viewport view;
    int row, col;
    std::optional<CellPos> cell;
  } cases[] = {
      {centred, 8, 21, CellPos{1, 1}}, {centred, 32, 100, CellPos{25, 80}}, {centred, 7, 21, std::nullopt},
      {centred, 8, 20, std::nullopt},  {centred, 33, 50, std::nullopt},     {centred, 10, 101, std::nullopt},
      {short24, 1, 3, CellPos{2, 3}},  {short24, 24, 80, CellPos{25, 80}},  {short24, 25, 1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ScreenCellAt(c.view, c.row, c.col), c.cell) << c.row << "," << c.col;
}

Screen Blank() {
  Screen s;
  for (auto& c : s.cells) c = Cell{' ', 0x07};
  return s;
}

TEST(ViewportRenderer, MovesAreInTerminalCells) {
  RenderCaps caps;
  caps.terminalCols = 120;
  caps.view = Viewport{1, 7, 20};
  TermRenderer r(caps);
  Screen s = Blank();
  CursorState cursor;
  std::string out;
  r.Render(s, cursor, out);
  // With position 0, rfind matches only at the very start, so this says that the output does not
  // begin with a clear.
  EXPECT_EQ(out.rfind("\x1b[2J", 0), std::string::npos);
  EXPECT_NE(out.find("\x1b[8;21H"), std::string::npos) << "the first cell";
  out.clear();
  s.at(10, 1).ch = 'A';
  s.at(11, 1).ch = 'B';
  r.Render(s, cursor, out);
  // the next row's first cell is reached by CR LF and a move past the margin
  EXPECT_EQ(out, "\x1b[17;21HA\r\n\x1b[20CB");
}

TEST(ViewportRenderer, RowOneIsNotWrittenOnTwentyFourRows) {
  RenderCaps caps;
  caps.view = Viewport{2, 0, 0};
  TermRenderer r(caps);
  Screen s = Blank();
  // "T" occurs in none of the escape sequences, so finding it in the output could only mean that
  // row 1 was written.
  s.at(1, 1).ch = 'T';
  s.at(2, 1).ch = 'G';
  CursorState cursor;
  cursor.visible = true;
  cursor.row = 1;  // on the row not shown: hidden
  std::string out;
  r.Render(s, cursor, out);
  EXPECT_EQ(out.find('T'), std::string::npos);
  EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos);
  out.clear();
  s.at(2, 5).ch = 'X';
  s.at(25, 80).ch = 'Z';
  r.Render(s, cursor, out);
  EXPECT_EQ(out, "\x1b[1;5HX\x1b[24;80HZ") << "screen rows 2 and 25 on terminal rows 1 and 24";
}

TEST(Glyphs, Utf8AsciiAndLineDrawing) {
  // With UTF-8 on, the acsc pairs and the switching strings given here are not used.
  const GlyphSet utf8 = MakeGlyphSet(true, "qqxxllkk", "\x0e", "\x0f");
  EXPECT_EQ(GlyphFor(0xC4, utf8).text, "\u2500");
  // The pairs map q, x, l and k to capitals, so a capital in the result proves that the terminal's
  // byte was taken and not the pair's name. Double lines share the single line's shape, so 0xC4
  // and 0xCD both give "Q".
  EXPECT_FALSE(GlyphFor(0xC4, utf8).lineDrawing);
  // the terminal's acsc pairs name the byte that draws each shape
  const GlyphSet acs = MakeGlyphSet(false, "qQxXlLkK", "\x0e", "\x0f");
  struct Case {
    uint8_t code;
    const char* text;
    bool line;
  } cases[] = {
      {0xC4, "Q", true},
      {0xCD, "Q", true},
      {0xB3, "X", true},
      {0xDA, "L", true},
      {0xC9, "L", true},
      {0xBF, "K", true},
      {0xD9, "+", false},  // no corner of that shape in this
                           // terminal's set
      {0xFA, ".", false},
      {0xFB, "v", false},
      {0x10, ">", false},
      {0x82, "e", false},
      {'A', "A", false},
      {0xB0, ":", false},
      {0xDB, "#", false},
      {0, " ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlyphFor(c.code, acs).text, c.text) << int(c.code);
    EXPECT_EQ(GlyphFor(c.code, acs).lineDrawing, c.line) << int(c.code);
  }
  // without a way to switch sets, the frames are ASCII too
  const GlyphSet plain = MakeGlyphSet(false, "qqxx", "", "");
  EXPECT_EQ(GlyphFor(0xC4, plain).text, "-");
  EXPECT_EQ(GlyphFor(0xCD, plain).text, "=");
  EXPECT_EQ(GlyphFor(0xB3, plain).text, "|");
  for (int code = 0; code < 256; ++code) {
    const char ch = AsciiLookAlike(static_cast<uint8_t>(code));
    EXPECT_TRUE(ch >= 32 && ch < 127) << code;
  }
}

TEST(Glyphs, RendererSwitchesTheLineSetOnlyWhenItChanges) {
  RenderCaps caps;
  caps.glyphs = MakeGlyphSet(false, "qqxx", "\x0e", "\x0f");
  TermRenderer r(caps);
  Screen s = Blank();
  CursorState cursor;
  std::string out;
  r.Render(s, cursor, out);
  out.clear();
  for (int col = 1; col <= 3; ++col) s.at(5, col).ch = 0xC4;
  s.at(5, 4).ch = 'a';
  r.Render(s, cursor, out);
  // One switch on serves all three line cells, and the switch back has to come before the "a",
  // which would otherwise be drawn from the line set. The literal is split because "\x0fa" would
  // be read as a single hex escape.
  EXPECT_EQ(out,
            "\x1b[5H\x0eqqq\x0f"
            "a");
}

}  // namespace
}  // namespace zob
