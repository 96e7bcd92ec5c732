// The screen on the terminals of today: 80 x 24 (row 1 left out), larger
// windows (centred, the margin cleared), a non-UTF-8 locale (ASCII and the
// terminal's line-drawing set) and the Linux console (no alternate screen:
// cleared at the end). Clicks land on the screen's cells in each case.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/harness.h"

namespace zobtest {
namespace {

namespace fs = std::filesystem;

// The back-up command draws on rows 2 and 25 of its 80 x 25 screen and waits
// for a line typed at it.
const char* kCommandFile =
    "TAPESW   Sized Tape\r\n"
    "echo verify %d\r\necho list\r\necho restore\r\necho check\r\n"
    "printf '\\033[2;1HTAPE ROW TWO\\033[25;1HTAPE ROW 25'; read line\r\n"
    "echo append %s %d\r\necho modified %s %d\r\necho modified-append %s %d\r\n";

constexpr unsigned char kTopLeft = 0xDA, kVertical = 0xB3;

class TerminalSizes : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("zob-sizes");
    fs::create_directories(dir + "/c");
    WriteFile(dir + "/drives.map", "C: c\n");
    WriteFile(dir + "/ZOB.CMD", kCommandFile);
  }
  void TearDown() override { fs::remove_all(dir); }
  Options Opts(int rows, int cols, std::vector<std::string> args = {}, std::vector<std::string> env = {}) {
    Options o;
    o.rows = rows;
    o.cols = cols;
    o.args = std::move(args);
    o.cwd = dir;
    o.env = {"ZOB_DRIVES=" + dir + "/drives.map"};
    o.env.insert(o.env.end(), env.begin(), env.end());
    return o;
  }
  static void Start(Pty& pty) {
    ASSERT_TRUE(pty.WaitForText("Next to verify")) << pty.ScreenText();
    pty.Settle();
  }
  std::string dir;
};

// Where screen row 1, column 1 lands on the terminal (1-based), and whether
// row 1 is shown.
struct Size {
  int rows, cols;
  int top, left;  // terminal row and column of screen row 2, column 1
  bool titleShown;
};
const Size kSizes[] = {
    {24, 80, 1, 1, false},
    {25, 80, 2, 1, true},
    {40, 120, 9, 21, true},
};

TEST_F(TerminalSizes, MainScreenCellsAndClicks) {
  for (const Size& s : kSizes) {
    SCOPED_TRACE(std::to_string(s.cols) + "x" + std::to_string(s.rows));
    Pty pty(Opts(s.rows, s.cols, {"/T"}));
    Start(pty);
    auto at = [&](int row, int col) { return pty.CellAt(s.top + row - 2, s.left + col - 1); };
    auto text = [&](int row, int col, size_t n) {
      return pty.RowText(s.top + row - 2).substr(static_cast<size_t>(s.left + col - 2), n);
    };
    EXPECT_EQ(text(2, 1, 40), "  Go   Verify   Tape   Set up   Cancel  ") << pty.ScreenText();
    EXPECT_EQ(text(5, 5, 31), "Drive   Total     Used     Free");
    EXPECT_EQ(at(4, 3).ch, kTopLeft);
    EXPECT_EQ(at(20, 5).ch, 'T');  // TOTAL
    if (s.titleShown) {
      EXPECT_EQ(text(1, 36, 9), "Spoolwise");
    } else {
      EXPECT_EQ(pty.ScreenText().find("Spoolwise"), std::string::npos) << pty.ScreenText();
    }
    // the margin is blank in the terminal's own colours
    if (s.left > 1) {
      EXPECT_EQ(pty.RowText(s.top).substr(0, static_cast<size_t>(s.left - 1)),
                std::string(static_cast<size_t>(s.left - 1), ' '));
      EXPECT_EQ(pty.CellAt(s.top, 1).attr, 7);
      EXPECT_EQ(pty.CellAt(s.top, s.cols).attr, 7);
    }
    if (s.top > 2) {
      EXPECT_EQ(pty.RowText(1), std::string(static_cast<size_t>(s.cols), ' '));
    }
    // a click on "Tape" moves the marker from set 1 to set 2; one in the
    // margin does nothing
    pty.Click(s.top, s.left + 17 - 1);  // screen row 2, column 17
    ASSERT_TRUE(pty.WaitForTextAt(s.top + 8 - 2, s.left + 44 - 1, "\xCD\x10")) << pty.ScreenText();
    EXPECT_EQ(text(7, 44, 2), "  ");
    if (s.left > 1) {
      pty.Click(s.top, 1);
      pty.Settle();
      EXPECT_EQ(text(8, 44, 2), "\xCD\x10");
    }
    // a click on Go ends the user-controlled run with set 2
    pty.Click(s.top, s.left + 3 - 1);
    ASSERT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
    pty.Send("\r");
    EXPECT_EQ(pty.WaitExit(), 2);
    fs::remove(dir + "/LastArc.dt");
  }
}

TEST_F(TerminalSizes, TapeProgramScreenStandsWhereTheMainScreenDoes) {
  for (const Size& s : kSizes) {
    SCOPED_TRACE(std::to_string(s.cols) + "x" + std::to_string(s.rows));
    Pty pty(Opts(s.rows, s.cols));
    Start(pty);
    pty.Send("g");
    ASSERT_TRUE(pty.WaitForTextAt(s.top, s.left, "TAPE ROW TWO")) << pty.ScreenText();
    ASSERT_TRUE(pty.WaitForTextAt(s.top + 23, s.left, "TAPE ROW 25")) << pty.ScreenText();
    if (s.left > 1) {
      EXPECT_EQ(pty.CellAt(s.top, s.left - 1).ch, ' ');
    }
    pty.Send("\r");  // the line the tape program waits for: typed keys reach it
    ASSERT_TRUE(pty.WaitForText("Actual rate:")) << pty.ScreenText();
    pty.Settle();
    pty.Send("\r");
    ASSERT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
    pty.Send("\r");
    EXPECT_EQ(pty.WaitExit(), 1);
    fs::remove(dir + "/LastArc.dt");
  }
}

TEST_F(TerminalSizes, ResizedWindowKeepsTheScreenCentred) {
  Pty pty(Opts(40, 120));
  Start(pty);
  ASSERT_EQ(pty.RowText(8).substr(55, 9), "Spoolwise");
  pty.Resize(30, 100);
  ASSERT_TRUE(pty.WaitForTextAt(3, 46, "Spoolwise")) << pty.ScreenText();
  pty.Settle();
  // nothing is left of the screen at its old place
  for (int row : {1, 2, 28, 29, 30}) EXPECT_EQ(pty.RowText(row), std::string(100, ' ')) << row;
  for (int row = 3; row <= 27; ++row) {
    EXPECT_EQ(pty.RowText(row).substr(0, 10), std::string(10, ' ')) << row;
    EXPECT_EQ(pty.RowText(row).substr(90), std::string(10, ' ')) << row;
  }
  pty.Resize(24, 80);
  ASSERT_TRUE(pty.WaitForTextAt(1, 3, "Go   Verify")) << pty.ScreenText();
  pty.Settle();
  EXPECT_EQ(pty.ScreenText().find("Spoolwise"), std::string::npos) << pty.ScreenText();
  pty.Resize(23, 80);
  ASSERT_TRUE(pty.WaitForText("at least 80 columns and 24 rows")) << pty.ScreenText();
  pty.Resize(25, 80);
  ASSERT_TRUE(pty.WaitForTextAt(1, 36, "Spoolwise")) << pty.ScreenText();
  pty.Send("\x1b");
  EXPECT_EQ(pty.WaitExit(), 99);
}

// The tape program's live screen follows a resize as zob's own screens do:
// centred in a larger window, the notice in one too small, and whole again
// back at 80 x 25, while the tape program runs.
TEST_F(TerminalSizes, TapeProgramScreenFollowsAResize) {
  Pty pty(Opts(25, 80));
  Start(pty);
  pty.Send("g");
  ASSERT_TRUE(pty.WaitForTextAt(2, 1, "TAPE ROW TWO")) << pty.ScreenText();
  pty.Settle();
  pty.Resize(30, 100);
  ASSERT_TRUE(pty.WaitForTextAt(4, 11, "TAPE ROW TWO", 3000)) << pty.ScreenText();
  ASSERT_TRUE(pty.WaitForTextAt(27, 11, "TAPE ROW 25")) << pty.ScreenText();
  pty.Settle();
  EXPECT_EQ(pty.RowText(2), std::string(100, ' ')) << "nothing left at the old place\n" << pty.ScreenText();
  pty.Resize(23, 80);
  ASSERT_TRUE(pty.WaitForText("at least 80 columns and 24 rows", 3000)) << pty.ScreenText();
  pty.Resize(25, 80);
  ASSERT_TRUE(pty.WaitForTextAt(2, 1, "TAPE ROW TWO", 3000)) << pty.ScreenText();
  ASSERT_TRUE(pty.WaitForTextAt(25, 1, "TAPE ROW 25")) << pty.ScreenText();
  pty.Send("\r");
  ASSERT_TRUE(pty.WaitForText("Actual rate:")) << pty.ScreenText();
  pty.Settle();
  pty.Send("\r");
  ASSERT_TRUE(pty.WaitForText("back-up your information regularly.")) << pty.ScreenText();
  pty.Send("\r");
  EXPECT_EQ(pty.WaitExit(), 1);
}

// Under a locale that is not UTF-8 only ASCII is written, the frames in the
// terminal's line-drawing set; the screen reads the same.
TEST_F(TerminalSizes, NonUtf8LocaleWritesAsciiAndLineDrawing) {
  for (const char* term : {"xterm-256color", "linux"}) {
    SCOPED_TRACE(term);
    Pty pty(Opts(25, 80, {}, {"LANG=C", std::string("TERM=") + term}));
    Start(pty);
    EXPECT_EQ(pty.CellAt(4, 3).ch, kTopLeft);
    EXPECT_EQ(pty.CellAt(10, 38).ch, kVertical);
    EXPECT_EQ(pty.RowText(19).substr(44, 8), "Type....") << pty.ScreenText();
    EXPECT_EQ(pty.RowText(7).substr(43, 2), "\xC4>");  // the marker: a line and an arrowhead
    EXPECT_EQ(pty.RowText(5).substr(4, 31), "Drive   Total     Used     Free");
    for (unsigned char c : pty.Output()) ASSERT_LT(c, 0x80) << "a byte that is not ASCII";
    pty.Send("\x1b");
    EXPECT_EQ(pty.WaitExit(), 99);
  }
}

// The Linux console has no alternate screen: the main screen is cleared at
// the end, and what must stay readable is written on the cleared screen,
// the cursor below it.
TEST_F(TerminalSizes, LinuxConsoleIsClearedAtTheEnd) {
  {
    Pty pty(Opts(25, 80, {}, {"TERM=linux"}));
    Start(pty);
    pty.Send("\x1b");
    EXPECT_EQ(pty.WaitExit(), 99);
    pty.Pump(50);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(pty.RowText(row), std::string(80, ' ')) << row;
    EXPECT_EQ(pty.CursorRow(), 1);
  }
  {
    Pty pty(Opts(25, 80, {"/?"}, {"TERM=linux"}));
    ASSERT_TRUE(pty.WaitForText("Command   Meaning")) << pty.ScreenText();
    EXPECT_EQ(pty.WaitExit(), 99);
    pty.Pump(50);
    int last = 0;
    for (int row = 1; row <= 25; ++row)
      if (pty.RowText(row) != std::string(80, ' ')) last = row;
    EXPECT_EQ(pty.RowText(4).substr(0, 17), "Command   Meaning") << pty.ScreenText();
    EXPECT_GT(pty.CursorRow(), last) << pty.ScreenText();
    EXPECT_EQ(pty.CursorCol(), 1);
  }
}

}  // namespace
}  // namespace zobtest
