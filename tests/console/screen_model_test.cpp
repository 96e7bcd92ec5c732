/*
 * Drives the console's screen model, keyboard and mouse against a scripted backend instead of a
 * real terminal. A test queues input on the backend or sets its abilities, calls the console, then
 * reads back cells, the cursor, or the tones and bells the backend recorded. Rows and columns
 * count from 1, on a screen of 25 rows by 80 columns.
 */
#include <gtest/gtest.h>

#include "console/console.h"
#include "support/scripted_backend.h"

namespace zob {
namespace {

// All tests here share this one console; the fixture installs the scripted backend into it before
// each of them.
Console& con = TestConsole();

class ScreenModel : public ::testing::Test {
 protected:
  void SetUp() override { backend = InstallScriptedBackend(); }
  std::shared_ptr<ScriptedBackend> backend;
};

// Columns 75 to 80 take "012345" and the remaining "6789" goes to columns 1 to 4 of row 2. The
// attribute 256 + 31 is cut to 31, and the cursor stays where Locate put it.
TEST_F(ScreenModel, FastPrintWrapsToNextRowAndUsesLowByte) {
  con.Locate(3, 4);
  con.FastPrint("0123456789", 1, 75, 256 + 31);
  for (int c = 75; c <= 80; ++c) EXPECT_EQ(con.ReadCell(1, c, true), 31);
  EXPECT_EQ(con.ReadCell(1, 80, false), '5');
  EXPECT_EQ(con.ReadCell(2, 4, false), '9');
  EXPECT_EQ(con.ReadCell(2, 5, false), ' ');
  EXPECT_EQ(con.CursorRow(), 3);
  EXPECT_EQ(con.CursorCol(), 4);
}

// Only three cells are left from column 78 of the last row, so "def" is dropped and nothing
// scrolls.
TEST_F(ScreenModel, FastPrintStopsAtTheEndOfTheScreen) {
  con.FastPrint("abcdef", 25, 78, 7);
  EXPECT_EQ(con.ReadCell(25, 80, false), 'c');
}

TEST_F(ScreenModel, ControlCodesAreGlyphs) {
  con.FastPrint(std::string(1, '\x07'), 1, 1, 7);
  EXPECT_EQ(con.ReadCell(1, 1, false), 7);
  EXPECT_EQ(backend->bells, 0);
}

// An attribute is the foreground plus 16 times the background: 7 + 16 = 23 and 15 + 64 = 79.
TEST_F(ScreenModel, CalcAttrAndColour) {
  EXPECT_EQ(CalcAttr(7, 1), 23);
  EXPECT_EQ(CalcAttr(15, 4), 79);
  EXPECT_TRUE(con.IsColour());
  // Changed after the first answer to show that the console asks the backend again and keeps no
  // old result.
  backend->colours = 2;
  EXPECT_FALSE(con.IsColour());
  EXPECT_EQ(con.GetVideoAdapter(), 0);
}

// With the background left out, the 3 set before stays: 15 + 3 * 16. A foreground of 20 is 16 + 4,
// where the 16 asks for blinking and becomes 128 in the attribute.
TEST_F(ScreenModel, SetColorKeepsOmittedValuesAndBlinks) {
  con.SetColor(1, 3);
  EXPECT_EQ(con.CurrentAttr(), 49);
  con.SetColor(15);
  EXPECT_EQ(con.CurrentAttr(), 15 + 48);
  con.SetColor(20, 1);
  EXPECT_EQ(con.CurrentAttr(), 4 + 16 + 128);
}

// "x" and "y" fill row 24, and "z" needs a new row, so rows 1 to 24 move up by one. That pushes
// "top" off the screen and leaves row 25 alone.
TEST_F(ScreenModel, PrintTextWrapsAndScrollsRows1To24) {
  con.SetColor(7, 0);
  con.ClearScreen();
  con.FastPrint("keep", 25, 1, 0x1E);
  con.Locate(24, 79);
  con.FastPrint("top", 1, 1, 7);
  con.PrintText("xyz");
  EXPECT_EQ(con.ReadCell(23, 79, false), 'x');
  EXPECT_EQ(con.ReadCell(23, 80, false), 'y');
  EXPECT_EQ(con.ReadCell(24, 1, false), 'z');
  EXPECT_EQ(con.ReadCell(25, 1, false), 'k');
  EXPECT_NE(con.ReadCell(1, 1, false), 't');
  EXPECT_EQ(con.CursorRow(), 24);
  EXPECT_EQ(con.CursorCol(), 2);
}

// Filling the last column and ending the line must not both move down, or the cursor would stand
// on row 3.
TEST_F(ScreenModel, PrintLineOfExactlyEightyAdvancesOnce) {
  con.ClearScreen();
  con.PrintLine(std::string(80, 'a'));
  EXPECT_EQ(con.CursorRow(), 2);
  EXPECT_EQ(con.CursorCol(), 1);
}

TEST_F(ScreenModel, ClearScreenLeavesRow25) {
  con.FastPrint("x", 25, 1, 7);
  con.SetColor(1, 3);
  con.ClearScreen();
  EXPECT_EQ(con.ReadCell(24, 80, true), 49);
  EXPECT_EQ(con.ReadCell(25, 1, false), 'x');
  EXPECT_EQ(con.CursorRow(), 1);
}

// The rows are what columns 2 to 4 of screen rows 2, 3 and 4 hold after the scroll.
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
  con.FastPrint("aaa", 2, 2, 0x1F);
  con.FastPrint("bbb", 3, 2, 0x2F);
  con.FastPrint("ccc", 4, 2, 0x3F);
  con.Locate(10, 10);
  if (c.up)
    con.ScrollUp(2, 2, 4, 4, c.lines);
  else
    con.ScrollDown(2, 2, 4, 4, c.lines);
  auto row = [](int r) {
    std::string s;
    for (int col = 2; col <= 4; ++col) s += static_cast<char>(con.ReadCell(r, col, false));
    return s;
  };
  EXPECT_EQ(row(2), c.row1);
  EXPECT_EQ(row(3), c.row2);
  EXPECT_EQ(row(4), c.row3);
  EXPECT_EQ(con.CursorRow(), 10);
  EXPECT_EQ(con.CursorCol(), 10);
  // freed rows take the top-left cell's attribute from before the scroll
  EXPECT_EQ(con.ReadCell(c.up ? 4 : 2, 2, true), 0x1F);
}

// A count of 0 clears the window, as does one equal to its height of 3. Only the low byte counts:
// 256 + 2 scrolls down by 2, which takes "aaa" from row 2 to row 4.
INSTANTIATE_TEST_SUITE_P(Cases, Scrolling,
                         ::testing::Values(ScrollCase{true, 1, "bbb", "ccc", "   "},
                                           ScrollCase{false, 1, "   ", "aaa", "bbb"},
                                           ScrollCase{true, 3, "   ", "   ", "   "},
                                           ScrollCase{true, 0, "   ", "   ", "   "},
                                           ScrollCase{false, 256 + 2, "   ", "   ", "aaa"}));

TEST_F(ScreenModel, OneRowScrollClears) {
  con.FastPrint("abc", 5, 1, 0x4F);
  con.ScrollUp(5, 1, 5, 3, 1);
  EXPECT_EQ(con.ReadCell(5, 1, false), ' ');
  EXPECT_EQ(con.ReadCell(5, 1, true), 0x4F);
}

// Each saved word holds the character in its low byte and the attribute in its high byte, indexed
// from 0. Cell 1 has character 1 and attribute 1 / 7 = 0, hence 1. Row 25 is overwritten
// separately because ClearScreen does not touch it.
TEST_F(ScreenModel, SaveAndRestoreRoundTrip) {
  for (int i = 0; i < kCells; ++i)
    con.screen().cells[static_cast<size_t>(i)] = Cell{static_cast<uint8_t>(i), static_cast<uint8_t>(i / 7)};
  Screen before = con.screen();
  const ScreenBuffer buf = con.ScrSave();
  EXPECT_EQ(buf[1], 1 + 256 * 0);
  con.SetColor(7, 0);
  con.ClearScreen();
  con.FastPrint("junk", 25, 1, 0x70);
  con.ScrRest(buf);
  EXPECT_EQ(con.screen().cells, before.cells);
}

// Asking through an absent mouse must not use up the counts, which a present one then still finds.
TEST_F(ScreenModel, AbsentMouseReportsNothing) {
  backend->Click(12, 40).Press(3, 5, 1);
  for (int i = 0; i < 3; ++i) con.PumpInput(0);  // one report taken in per poll
  const Mouse absent(con, false);
  EXPECT_FALSE(absent.State().AnyDown());
  EXPECT_EQ(absent.Releases(MouseButton::Left).times, 0);
  EXPECT_EQ(absent.Presses(MouseButton::Right).times, 0);
  // The reports are still there for a mouse that is present.
  EXPECT_EQ(Mouse(con, true).Releases(MouseButton::Left).times, 1);
}

TEST_F(ScreenModel, MouseResetSaysWhetherAMouseAnswered) {
  backend->mouse = false;
  EXPECT_FALSE(con.ResetMouse());
  backend->mouse = true;
  EXPECT_TRUE(con.ResetMouse());
}

// Counts are kept per button with the place of the last event, and asking for them sets them back
// to zero. Reports have to be taken in first, so the three scripted ones need three calls to
// State.
TEST_F(ScreenModel, MousePressAndReleaseCountsPerButton) {
  const Mouse mouse(con, con.ResetMouse());
  backend->Click(12, 40).Click(12, 41).Press(3, 5, 1);
  for (int i = 0; i < 3; ++i) mouse.State();  // one report taken in per look
  const ButtonHistory left = mouse.Releases(MouseButton::Left);
  EXPECT_EQ(left.times, 2);
  EXPECT_EQ(left.last, (CellPos{12, 41}));
  const ButtonHistory right = mouse.Presses(MouseButton::Right);
  EXPECT_EQ(right.times, 1);
  EXPECT_EQ(right.last, (CellPos{3, 5}));
  EXPECT_TRUE(right.now.OnlyRightDown());
  EXPECT_EQ(mouse.Releases(MouseButton::Left).times, 0);  // counts were taken
  mouse.MoveTo(CellPos{16, 40});
  EXPECT_EQ(mouse.State().at, (CellPos{16, 40}));
  mouse.MoveTo(CellPos{90, 0});  // kept on the screen
  EXPECT_EQ(mouse.State().at, (CellPos{25, 1}));
}

// An empty key means nothing was waiting: two idle polls give two empty keys before "a" arrives.
TEST_F(ScreenModel, ReadKeyDoesNotWaitForever) {
  backend->Idle(2).Type("a");
  EXPECT_TRUE(con.ReadKey().empty());
  EXPECT_TRUE(con.ReadKey().empty());
  EXPECT_EQ(con.ReadKey(), Key::Char('a'));
  EXPECT_TRUE(con.ReadKey().empty());
}

TEST_F(ScreenModel, PeekKeyLeavesTheKeyWaiting) {
  backend->Key(Key::Extended(Scan::Up, Modifiers{.alt = true}));
  const Key peeked = con.PeekKey();
  EXPECT_EQ(peeked, keys::Up);
  EXPECT_TRUE(peeked.alt());
  const Key read = con.ReadKey();
  EXPECT_EQ(read, keys::Up);
  // Checked apart from the key itself, since the modifier must survive both the peek and the read.
  EXPECT_TRUE(read.alt());
  EXPECT_TRUE(con.PeekKey().empty());
}

// The bell stands in for the tones and is not added to them: with the speaker off, the tone list
// stays at two and one bell is counted.
TEST_F(ScreenModel, RefusalRingsTheBellWhereNoToneSounds) {
  con.RefusalSound();
  EXPECT_EQ(backend->tones, (std::vector<double>{700, 880}));
  EXPECT_EQ(backend->bells, 0);
  backend->speaker = false;
  con.RefusalSound();
  EXPECT_EQ(backend->tones.size(), 2u);
  EXPECT_EQ(backend->bells, 1);
}

}  // namespace
}  // namespace zob
