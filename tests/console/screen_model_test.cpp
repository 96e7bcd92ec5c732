#include <gtest/gtest.h>

#include "console/console.h"
#include "console/scripted_backend.h"

namespace zob {
namespace {

class ScreenModel : public ::testing::Test {
 protected:
  void SetUp() override { backend = InstallScriptedBackend(); }
  std::shared_ptr<ScriptedBackend> backend;
};

TEST_F(ScreenModel, FastPrintWrapsToNextRowAndUsesLowByte) {
  Locate(3, 4);
  FastPrint("0123456789", 1, 75, 256 + 31);
  for (int c = 75; c <= 80; ++c) EXPECT_EQ(ReadCell(1, c, true), 31);
  EXPECT_EQ(ReadCell(1, 80, false), '5');
  EXPECT_EQ(ReadCell(2, 4, false), '9');
  EXPECT_EQ(ReadCell(2, 5, false), ' ');
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(CursorCol(), 4);
}

TEST_F(ScreenModel, FastPrintStopsAtTheEndOfTheScreen) {
  FastPrint("abcdef", 25, 78, 7);
  EXPECT_EQ(ReadCell(25, 80, false), 'c');
}

TEST_F(ScreenModel, ControlCodesAreGlyphs) {
  FastPrint(std::string(1, '\x07'), 1, 1, 7);
  EXPECT_EQ(ReadCell(1, 1, false), 7);
  EXPECT_EQ(backend->bells, 0);
}

TEST_F(ScreenModel, CalcAttrAndColour) {
  EXPECT_EQ(CalcAttr(7, 1), 23);
  EXPECT_EQ(CalcAttr(15, 4), 79);
  EXPECT_TRUE(IsColour());
  backend->colours = 2;
  EXPECT_FALSE(IsColour());
  EXPECT_EQ(GetVideoAdapter(), 0);
}

TEST_F(ScreenModel, SetColorKeepsOmittedValuesAndBlinks) {
  SetColor(1, 3);
  EXPECT_EQ(CurrentAttr(), 49);
  SetColor(15);
  EXPECT_EQ(CurrentAttr(), 15 + 48);
  SetColor(20, 1);
  EXPECT_EQ(CurrentAttr(), 4 + 16 + 128);
}

TEST_F(ScreenModel, PrintTextWrapsAndScrollsRows1To24) {
  SetColor(7, 0);
  ClearScreen();
  FastPrint("keep", 25, 1, 0x1E);
  Locate(24, 79);
  FastPrint("top", 1, 1, 7);
  PrintText("xyz");
  EXPECT_EQ(ReadCell(23, 79, false), 'x');
  EXPECT_EQ(ReadCell(23, 80, false), 'y');
  EXPECT_EQ(ReadCell(24, 1, false), 'z');
  EXPECT_EQ(ReadCell(25, 1, false), 'k');
  EXPECT_NE(ReadCell(1, 1, false), 't');
  EXPECT_EQ(CursorRow(), 24);
  EXPECT_EQ(CursorCol(), 2);
}

TEST_F(ScreenModel, PrintLineOfExactlyEightyAdvancesOnce) {
  ClearScreen();
  PrintLine(std::string(80, 'a'));
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(CursorCol(), 1);
}

TEST_F(ScreenModel, ClearScreenLeavesRow25) {
  FastPrint("x", 25, 1, 7);
  SetColor(1, 3);
  ClearScreen();
  EXPECT_EQ(ReadCell(24, 80, true), 49);
  EXPECT_EQ(ReadCell(25, 1, false), 'x');
  EXPECT_EQ(CursorRow(), 1);
}

struct ScrollCase {
  bool up;
  int lines;
  const char* row1;
  const char* row2;
  const char* row3;
};

class Scrolling : public ScreenModel, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(Scrolling, MovesAndFillsWithTopLeftAttribute) {
  const ScrollCase& c = GetParam();
  FastPrint("aaa", 2, 2, 0x1F);
  FastPrint("bbb", 3, 2, 0x2F);
  FastPrint("ccc", 4, 2, 0x3F);
  Locate(10, 10);
  if (c.up)
    ScrollUp(2, 2, 4, 4, c.lines);
  else
    ScrollDown(2, 2, 4, 4, c.lines);
  auto row = [](int r) {
    std::string s;
    for (int col = 2; col <= 4; ++col) s += static_cast<char>(ReadCell(r, col, false));
    return s;
  };
  EXPECT_EQ(row(2), c.row1);
  EXPECT_EQ(row(3), c.row2);
  EXPECT_EQ(row(4), c.row3);
  EXPECT_EQ(CursorRow(), 10);
  EXPECT_EQ(CursorCol(), 10);
  // freed rows take the top-left cell's attribute from before the scroll
  EXPECT_EQ(ReadCell(c.up ? 4 : 2, 2, true), 0x1F);
}

INSTANTIATE_TEST_SUITE_P(Cases, Scrolling,
                         ::testing::Values(ScrollCase{true, 1, "bbb", "ccc", "   "},
                                           ScrollCase{false, 1, "   ", "aaa", "bbb"},
                                           ScrollCase{true, 3, "   ", "   ", "   "},
                                           ScrollCase{true, 0, "   ", "   ", "   "},
                                           ScrollCase{false, 256 + 2, "   ", "   ", "aaa"}));

TEST_F(ScreenModel, OneRowScrollClears) {
  FastPrint("abc", 5, 1, 0x4F);
  ScrollUp(5, 1, 5, 3, 1);
  EXPECT_EQ(ReadCell(5, 1, false), ' ');
  EXPECT_EQ(ReadCell(5, 1, true), 0x4F);
}

TEST_F(ScreenModel, SaveAndRestoreRoundTrip) {
  for (int i = 0; i < kCells; ++i)
    TheScreen().cells[static_cast<size_t>(i)] = Cell{static_cast<uint8_t>(i), static_cast<uint8_t>(i / 7)};
  Screen before = TheScreen();
  ScreenBuffer buf{};
  ScrSave(buf, 0, 0);
  EXPECT_EQ(buf[1], 1 + 256 * 0);
  SetColor(7, 0);
  ClearScreen();
  FastPrint("junk", 25, 1, 0x70);
  ScrRest(buf, 0, 1);
  EXPECT_EQ(TheScreen().cells, before.cells);
}

TEST_F(ScreenModel, MouseCallWithPresentZeroChangesNothing) {
  int ax = 3, bx = 11, cx = 22, dx = 33;
  MouseCall(ax, bx, cx, dx, 0);
  EXPECT_EQ(ax, 3);
  EXPECT_EQ(bx, 11);
  EXPECT_EQ(cx, 22);
  EXPECT_EQ(dx, 33);
}

TEST_F(ScreenModel, MouseResetWithoutDriverGivesZero) {
  backend->mouse = false;
  int ax = 0, bx = 0, cx = 0, dx = 0;
  MouseCall(ax, bx, cx, dx, 1);
  EXPECT_EQ(ax, 0);
  backend->mouse = true;
  MouseCall(ax, bx, cx, dx, 1);
  EXPECT_EQ(ax, -1);
}

TEST_F(ScreenModel, MousePressAndReleaseCountsPerButton) {
  int ax = 0, bx = 0, cx = 0, dx = 0;
  MouseCall(ax, bx, cx, dx, 1);
  backend->Click(12, 40).Click(12, 41).Press(3, 5, 1);
  for (int i = 0; i < 3; ++i) {
    int a = 3, b = 0, c = 0, d = 0;
    MouseCall(a, b, c, d, -1);
  }
  int a = 6, b = 0, c = 0, d = 0;
  MouseCall(a, b, c, d, -1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 40 * 8);
  EXPECT_EQ(d, 11 * 8);
  a = 5;
  b = 1;
  MouseCall(a, b, c, d, -1);
  EXPECT_EQ(a, 2);  // right button held
  EXPECT_EQ(b, 1);
  a = 6;
  b = 0;
  MouseCall(a, b, c, d, -1);
  EXPECT_EQ(b, 0);  // counts were taken
  a = 4;
  c = 8 * 39;
  d = 8 * 15;
  MouseCall(a, b, c, d, -1);
  a = 3;
  MouseCall(a, b, c, d, -1);
  EXPECT_EQ(c, 8 * 39);
  EXPECT_EQ(d, 8 * 15);
}

TEST_F(ScreenModel, ReadKeyDoesNotWaitForever) {
  backend->Idle(2).Key("a");
  EXPECT_EQ(ReadKey(), "");
  EXPECT_EQ(ReadKey(), "");
  EXPECT_EQ(ReadKey(), "a");
  EXPECT_EQ(ReadKey(), "");
}

}  // namespace
}  // namespace zob
