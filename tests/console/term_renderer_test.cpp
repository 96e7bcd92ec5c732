// The renderer's byte economy and colour mapping. That its output gives back
// the same cells in a terminal is shown through libvterm in the e2e tests.
#include "console/term_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace zob {
namespace {

// A screen of blue on cyan blanks, rendered once so that later frames are
// differences.
class Renderer : public ::testing::Test {
 protected:
  void SetUp() override { Start(RenderCaps{}); }
  void Start(RenderCaps caps) {
    r = TermRenderer(caps);
    for (auto& c : screen.cells) c = Cell{' ', 0x31};
    Frame();
  }
  std::string Frame() {
    std::string out;
    r.Render(screen, cursor, out);
    return out;
  }
  TermRenderer r;
  Screen screen;
  CursorState cursor;
};

TEST_F(Renderer, UnchangedFrameSendsNothing) { EXPECT_EQ(Frame(), ""); }

TEST_F(Renderer, OneCellChangeIsOneMoveAndOneCharacter) {
  screen.at(10, 20).ch = 'X';
  EXPECT_EQ(Frame(), "\x1b[10;20HX");  // the colours did not change
  screen.at(10, 21).ch = 'Y';          // follows on: no move at all
  EXPECT_EQ(Frame(), "Y");
  screen.at(1, 1).ch = 'A';
  EXPECT_EQ(Frame(), "\x1b[HA");
  screen.at(3, 1).ch = 'B';
  EXPECT_EQ(Frame(), "\x1b[3HB");
}

TEST_F(Renderer, ShortGapsAreRewrittenAndLongOnesSkipped) {
  screen.at(5, 10).ch = 'a';
  screen.at(5, 12).ch = 'b';  // one unchanged blank between: cheaper to write it
  EXPECT_EQ(Frame(), "\x1b[5;10Ha b");
  screen.at(5, 20).ch = 'c';
  screen.at(5, 60).ch = 'd';  // further on: relative moves
  EXPECT_EQ(Frame(), "\x1b[7Cc\x1b[39Cd");
  screen.at(6, 1).ch = 'e';  // start of the next row
  screen.at(6, 3).ch = 'f';
  EXPECT_EQ(Frame(), "\r\ne f");
}

TEST_F(Renderer, OnlyTheAttributesThatChangeAreSent) {
  screen.at(2, 5) = Cell{'h', 0x3F};  // bright white on cyan
  screen.at(2, 6) = Cell{'i', 0x3F};
  screen.at(2, 7) = Cell{'!', 0x34};  // red on cyan
  EXPECT_EQ(Frame(), "\x1b[2;5H\x1b[97mhi\x1b[31m!");
  // Back to the old colours: one parameter, not the whole set.
  screen.at(2, 8) = Cell{'.', 0x31};
  EXPECT_EQ(Frame(), "\x1b[34m.");
}

TEST_F(Renderer, MovingAHighlightRepaintsOnlyItsCells) {
  for (int c = 10; c < 30; ++c) screen.at(8, c).attr = 0x70;
  const size_t first = Frame().size();
  for (int c = 10; c < 30; ++c) {
    screen.at(8, c).attr = 0x31;
    screen.at(9, c).attr = 0x70;
  }
  const std::string moved = Frame();
  EXPECT_LT(moved.size(), 100u) << moved;
  EXPECT_LT(first, 40u);
}

TEST_F(Renderer, FullRepaintAfterInvalidate) {
  r.Invalidate();
  const std::string out = Frame();
  EXPECT_EQ(out.substr(0, 10), "\x1b[m\x1b[H\x1b[2J");
  // Every cell is written; a row's end flows on to the next without moves.
  EXPECT_EQ(std::count(out.begin(), out.end(), ' '), kCells);
  EXPECT_EQ(out.find("\x1b[2H"), std::string::npos);
  EXPECT_EQ(Frame(), "");
}

TEST_F(Renderer, WiderTerminalGetsMovesAtRowEnds) {
  Start(RenderCaps{16, true, 100, {}, {}});
  screen.at(4, 80).ch = 'x';
  screen.at(5, 1).ch = 'y';
  EXPECT_EQ(Frame(), "\x1b[4;80Hx\r\ny");
}

TEST_F(Renderer, GlyphsAreUtf8) {
  screen.at(1, 1).ch = 0xC4;
  screen.at(1, 2).ch = 0x10;
  EXPECT_EQ(Frame(), "\x1b[H\xe2\x94\x80\xe2\x96\xba");
}

TEST_F(Renderer, CursorShownPlacedAndShaped) {
  cursor.visible = true;
  cursor.row = 12;
  cursor.col = 40;
  EXPECT_EQ(Frame(), "\x1b[12;40H\x1b[4 q\x1b[?25h");
  EXPECT_EQ(Frame(), "");
  cursor.shape = CursorState::Block;
  EXPECT_EQ(Frame(), "\x1b[2 q");
  cursor.col = 41;
  EXPECT_EQ(Frame(), "\x1b[C");
  cursor.visible = false;
  EXPECT_EQ(Frame(), "\x1b[?25l");
}

TEST_F(Renderer, NoShapeWhereTheTerminalHasNone) {
  Start(RenderCaps{16, false, 80, {}, {}});
  cursor.visible = true;
  cursor.shape = CursorState::Block;
  EXPECT_EQ(Frame().find(" q"), std::string::npos);
}

TEST_F(Renderer, ColourMapping) {
  struct Case {
    int colours;
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      // red and blue trade places; bright foregrounds 90-97 with 16 colours
      {16, 0x01, "\x1b[34;40m"},
      {16, 0x04, "\x1b[31;40m"},
      {16, 0x03, "\x1b[36;40m"},
      {16, 0x06, "\x1b[33;40m"},
      {16, 0x1E, "\x1b[93;44m"},
      {16, 0x4F, "\x1b[97;41m"},
      {16, 0x87, "\x1b[5;37;40m"},
      {16, 0x30, "\x1b[30;46m"},
      // bold for bright with 8
      {8, 0x1E, "\x1b[1;33;44m"},
      {8, 0x07, "\x1b[37;40m"},
      // the PC's own colours: bright white on light grey (the disk window's
      // Used figures), yellow on light grey, blue on cyan
      {256, 0x7F, "\x1b[38;5;231;48;5;248m"},
      {256, 0x7E, "\x1b[38;5;227;48;5;248m"},
      {256, 0x31, "\x1b[38;5;19;48;5;37m"},
      {256, 0x86, "\x1b[5;38;5;130;48;5;16m"},
      {1 << 24, 0x7F, "\x1b[38;2;255;255;255;48;2;170;170;170m"},
      {1 << 24, 0x08, "\x1b[38;2;85;85;85;48;2;0;0;0m"},
      // monochrome: bold, reverse for a light grey background only (the
      // desktop's cyan stays apart from the title bar's grey), underline for
      // blue on black
      {0, 0x07, ""},
      {0, 0x0F, "\x1b[1m"},
      {0, 0x70, "\x1b[7m"},
      {0, 0x01, "\x1b[4m"},
      {0, 0x8F, "\x1b[1;5m"},
      {0, 0x31, ""},
      {0, 0x7F, "\x1b[1;7m"},
      // dark grey, the shadow, is no brighter than light grey
      {0, 0x08, ""},
      {0, 0x78, "\x1b[7m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colours << " colours, attr " << int(c.attr));
    Start(RenderCaps{c.colours, true, 80, {}, {}});
    r.Invalidate();
    for (auto& cell : screen.cells) cell = Cell{' ', c.attr};
    std::string out = Frame();
    // After the clear and the hidden cursor: the colours, then the first blank.
    const std::string want = std::string("\x1b[?25l") + c.sgr + " ";
    EXPECT_EQ(out.substr(10, want.size()), want) << testing::PrintToString(out.substr(0, 40));
  }
}

TEST(RendererRows, PlainRowsEndEachRowWithAReset) {
  Screen s;
  for (auto& c : s.cells) c = Cell{' ', 0x31};
  s.at(1, 1) = Cell{'T', 0x30};
  const std::string rows = TermRenderer::PlainRows(s, 1, 2, 16);
  EXPECT_EQ(rows.substr(0, 11), "\x1b[0;30;46mT");
  EXPECT_EQ(rows.substr(rows.size() - 5), "\x1b[m\r\n");
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 2);
}

}  // namespace
}  // namespace zob
