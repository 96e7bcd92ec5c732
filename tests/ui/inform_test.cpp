#include "ui/inform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "screen_recorder.h"

namespace zob {
namespace {

using testing_ui::Chars;
using testing_ui::FillPattern;
using testing_ui::InstallRecorder;
using testing_ui::Repeat;
using testing_ui::ScreenRecorder;

const Key kUp = ExtKey(scan::Up), kDown = ExtKey(scan::Down), kPgUp = ExtKey(scan::PgUp),
          kPgDn = ExtKey(scan::PgDn);
const std::string kTape =
    "Insert Tape #1\x04Please re-insert the first tape cartridge in the drive so that it may be "
    "verified.";

// "L1~L2~...~Ln": a message of n lines.
std::string Lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "L" + std::to_string(i) + (i < n ? "~" : "");
  return s;
}

class InformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    b = InstallRecorder();
    row = 8, col = 15, width = 50, kind = 3, mouse = -1, sound = 1;
    FillPattern();
    before = TheScreen();
  }
  // Runs the box with these values; they are written back.
  int Run(std::string text) {
    return Inform(row, col, width, kind, mouse, sound, text_ = std::move(text));
  }
  void ExpectRestored() {
    for (size_t i = 0; i < before.cells.size(); ++i) ASSERT_EQ(TheScreen().cells[i], before.cells[i]) << i;
  }
  static int AttrOf(const Screen& s, int r, int c) { return s.at(r, c).attr; }

  std::shared_ptr<ScreenRecorder> b;
  Screen before;
  int row = 8, col = 15, width = 50, kind = 3, mouse = -1, sound = 1;
  std::string text_;
};

TEST_F(InformTest, InsertTapeExampleCellByCell) {
  b->Look().Key("\r");
  EXPECT_EQ(Run(kTape), -1);
  ASSERT_EQ(b->shots.size(), 1u);
  const Screen& s = b->shots[0];

  // Box rows 8 to 13, columns 13 to 66, in yellow on cyan.
  EXPECT_EQ(s.at(8, 13).ch, 218);
  EXPECT_EQ(s.at(8, 66).ch, 191);
  EXPECT_EQ(s.at(13, 13).ch, 192);
  EXPECT_EQ(s.at(13, 66).ch, 217);
  EXPECT_EQ(AttrOf(s, 10, 40), 62);
  // The blinking bright white title at row 8, column 16, between delimiters.
  EXPECT_EQ(s.at(8, 15).ch, 180);
  EXPECT_EQ(Chars(s, 8, 16, 14), "Insert Tape #1");
  for (int c = 16; c <= 29; ++c) EXPECT_EQ(AttrOf(s, 8, c), 15 + 16 * 3 + 128) << c;
  EXPECT_EQ(s.at(8, 30).ch, 195);
  // The message.
  EXPECT_EQ(Chars(s, 9, 13, 54),
            "\xB3 Please re-insert the first tape cartridge in the   \xB3");
  EXPECT_EQ(Chars(s, 10, 15, 34), "drive so that it may be verified. ");
  EXPECT_EQ(AttrOf(s, 9, 15), 62);
  // The separator turns the sides into tees.
  EXPECT_EQ(Chars(s, 11, 13, 54), "\xC3" + Repeat(196, 52) + "\xB4");
  // The buttons.
  EXPECT_EQ(Chars(s, 12, 31, 18), "Continue  " "  Stop  ");
  EXPECT_EQ(AttrOf(s, 12, 31), 112);
  EXPECT_EQ(AttrOf(s, 12, 38), 112);
  EXPECT_EQ(AttrOf(s, 12, 39), 62);
  EXPECT_EQ(AttrOf(s, 12, 41), 112);
  EXPECT_EQ(AttrOf(s, 12, 48), 112);
  // The shadow at the lower right keeps the characters under it.
  for (int c = 15; c <= 68; ++c) {
    EXPECT_EQ(AttrOf(s, 14, c), 8) << c;
    EXPECT_EQ(s.at(14, c).ch, before.at(14, c).ch) << c;
  }
  for (int r = 9; r <= 14; ++r) EXPECT_EQ(AttrOf(s, r, 67), 8) << r;
  EXPECT_EQ(s.at(14, 14), before.at(14, 14));
  EXPECT_EQ(s.at(8, 67), before.at(8, 67));
  // The key hints of "Fs".
  EXPECT_EQ(Chars(s, 23, 51, 9), "\x11\xC4\xC4\xD9" "Enter");
  EXPECT_EQ(Chars(s, 24, 51, 9), "Continue ");
  EXPECT_EQ(Chars(s, 23, 77, 4), "Esc ");
  EXPECT_EQ(Chars(s, 24, 77, 4), "Stop");
  EXPECT_EQ(AttrOf(s, 23, 77), 112);

  // The caller's values, the pointer where the box put it, the screen back.
  EXPECT_EQ(col, 13);
  EXPECT_EQ(row, 8);
  EXPECT_EQ(width, 50);
  EXPECT_EQ(text_, "");
  int ax = 3, bx = 0, cx = 0, dx = 0;
  MouseCall(ax, bx, cx, dx, -1);
  EXPECT_EQ(cx / 8 + 1, 40);
  EXPECT_EQ(dx / 8 + 1, 12);
  EXPECT_EQ(CursorRow(), 8);
  EXPECT_EQ(CursorCol(), 30);
  EXPECT_EQ(CurrentAttr(), 15 + 16 * 3 + 128);
  ExpectRestored();
}

TEST_F(InformTest, KindsTitlesAndButtons) {
  struct Case {
    int kind;
    std::string title;
    int titleAttr;
    int from;  // first button column, relative to K
    std::string buttons;
  };
  // width 50, text column 15: left frame 13, K = 39.
  const std::vector<Case> cases{
      {1, "Note", 63, -4, " \xAE Ok \xAF "},
      {2, "Caution", 63, -8, " \xAE Ok \xAF " "   Cancel "},
      {3, "Warning", 191, -8, "Continue" "    Stop  "},
      {4, "Attention", 191, -8, "\xAE Yes \xAF " "     No   "},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    SetUp();
    kind = k.kind;
    col = 15;
    b->Look().Key("\r");
    EXPECT_EQ(Run("no title here"), -1);
    const Screen& s = b->shots.at(0);
    EXPECT_EQ(Chars(s, 8, 16, static_cast<int>(k.title.size())), k.title);
    EXPECT_EQ(AttrOf(s, 8, 16), k.titleAttr);
    EXPECT_EQ(Chars(s, 11, 39 + k.from, static_cast<int>(k.buttons.size())), k.buttons);
  }
}

TEST_F(InformTest, EscAndOtherKeys) {
  struct Case {
    int kind;
    std::vector<Key> keys;
    int result, bells;
  };
  const std::vector<Case> cases{
      {1, {"\x1b", "\r"}, -1, 1},  // Esc is refused on a note
      {2, {"\x1b"}, 0, 0},
      {3, {"\x1b"}, 0, 0},
      {4, {"x", ExtKey(scan::F1), "\x1b"}, 0, 2},
      {4, {kDown, kPgUp, "\r"}, -1, 2},  // nothing to scroll
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    SetUp();
    kind = k.kind;
    for (const auto& key : k.keys) b->Key(key);
    EXPECT_EQ(Run("A short message."), k.result);
    EXPECT_TRUE(b->Done());
    EXPECT_EQ(b->bells, k.bells);
    ExpectRestored();
  }
}

TEST_F(InformTest, MouseClicksOnTheButtons) {
  struct Case {
    int kind, clickCol;
    int result, bells;
  };
  // One line, row 8: buttons on row 11; K = 39.
  const std::vector<Case> cases{
      {2, 31, -1, 0}, {2, 38, -1, 0}, {2, 41, 0, 0},  {2, 48, 0, 0},
      {2, 39, -1, 1},  // between the buttons: a beep, then Enter
      {2, 49, -1, 1}, {1, 35, -1, 0}, {1, 42, -1, 0}, {1, 43, -1, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.kind) + " at " + std::to_string(k.clickCol));
    SetUp();
    kind = k.kind;
    b->Idle(1).Click(11, k.clickCol);
    if (k.bells) b->Key("\r");
    EXPECT_EQ(Run("One line."), k.result);
    EXPECT_TRUE(b->Done());
    EXPECT_EQ(b->bells, k.bells);
    ExpectRestored();
  }
  // A click in the message beeps; a right-button click counts as a click.
  SetUp();
  kind = 4;
  b->Idle(1).Click(9, 20).Idle(1).Click(11, 45, 1);
  EXPECT_EQ(Run("One line."), 0);
  EXPECT_EQ(b->bells, 1);
}

TEST_F(InformTest, ClicksFromBeforeTheBoxAreNoAnswer) {
  kind = 2;
  b->Click(11, 31);
  PumpInput(0);
  b->Key("\x1b");
  EXPECT_EQ(Run("One line."), 0);
  EXPECT_TRUE(b->Done());
}

TEST_F(InformTest, WithoutAMouseTheKeyboardDoesEverything) {
  mouse = 0;
  kind = 2;
  b->Click(11, 31).Key("\x1b");
  EXPECT_EQ(Run("One line."), 0);
  EXPECT_TRUE(b->Done());
  EXPECT_EQ(b->bells, 0);
}

TEST_F(InformTest, SevenLinesDoNotScrollEightDo) {
  row = 3;
  b->Look().Key("\r");
  Run(Lines(7));
  const Screen& seven = b->shots.at(0);
  EXPECT_EQ(Chars(seven, 10, 15, 2), "L7");
  EXPECT_EQ(seven.at(4, 66).ch, 179);  // plain frame, no arrow
  EXPECT_EQ(Chars(seven, 23, 70, 4), "    ");  // no "A" hint

  SetUp();
  row = 3;
  b->Look().Key(kDown);
  b->Look().Key(kDown);
  b->Look().Key(kUp).Key(kUp);
  b->Look().Key("\r");
  Run(Lines(8));
  ASSERT_EQ(b->shots.size(), 4u);
  const Screen& s = b->shots[0];
  EXPECT_EQ(Chars(s, 10, 15, 2), "L7");
  EXPECT_EQ(s.at(4, 66).ch, 24);
  EXPECT_EQ(s.at(10, 66).ch, 25);
  EXPECT_EQ(AttrOf(s, 4, 66), 14);
  EXPECT_EQ(s.at(5, 66).ch, 177);  // the thumb starts on row + 2
  EXPECT_EQ(AttrOf(s, 5, 66), 63);
  for (int r = 6; r <= 9; ++r) EXPECT_EQ(s.at(r, 66).ch, 176) << r;
  EXPECT_EQ(Chars(s, 23, 70, 4), "\x18  \x19");
  EXPECT_EQ(Chars(s, 24, 70, 4), "Move");
  EXPECT_EQ(Chars(s, 11, 13, 1), "\xC3");
  // One line down: the last line on the last row, the thumb at the bottom.
  const Screen& down = b->shots[1];
  EXPECT_EQ(Chars(down, 4, 15, 2), "L2");
  EXPECT_EQ(Chars(down, 10, 15, 2), "L8");
  EXPECT_EQ(down.at(9, 66).ch, 177);
  EXPECT_EQ(down.at(5, 66).ch, 176);
  // A second Down beeps and changes nothing.
  EXPECT_EQ(Chars(b->shots[2], 4, 15, 2), "L2");
  EXPECT_EQ(Chars(b->shots[3], 4, 15, 2), "L1");
  EXPECT_EQ(b->bells, 2);  // the second Down and the second Up
}

TEST_F(InformTest, PagingMovesByAtMostFiveLines) {
  row = 3;
  // Twenty lines: PgDn 0 -> 5 -> 10 -> 13, then a beep; PgUp 13 -> 8 -> 3
  // -> 0, then a beep.
  for (int i = 0; i < 4; ++i) {
    b->Key(kPgDn);
    b->Look();
  }
  for (int i = 0; i < 4; ++i) {
    b->Key(kPgUp);
    b->Look();
  }
  b->Key("\r");
  Run(Lines(20));
  ASSERT_EQ(b->shots.size(), 8u);
  const char* tops[] = {"L6", "L11", "L14", "L14", "L9", "L4", "L1", "L1"};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(Chars(b->shots[i], 4, 15, 3).substr(0, strlen(tops[i])), tops[i]) << i;
  EXPECT_EQ(Chars(b->shots[2], 10, 15, 3), "L20");
  // Thumb: top 5 of 13 puts it on track row 3 (screen row 7).
  EXPECT_EQ(b->shots[0].at(7, 66).ch, 177);
  EXPECT_EQ(b->bells, 2);
}

TEST_F(InformTest, ClicksOnTheScrollBar) {
  row = 3;
  // Up arrow row 4, track rows 5 to 9, down arrow row 10; column 66.
  const int clicks[][2] = {
      {10, 66},  // down arrow: top 1
      {8, 66},   // track below the thumb: a page, top 6
      {7, 66},   // the thumb itself: a beep
      {4, 66},   // up arrow: top 5
      {5, 66},   // track above the thumb: a page, top 0
  };
  for (const auto& c : clicks) {
    b->Idle(1).Click(c[0], c[1]);
    b->Look();
  }
  b->Key("\r");
  Run(Lines(20));
  ASSERT_EQ(b->shots.size(), 5u);
  const char* tops[] = {"L2 ", "L7 ", "L7 ", "L6 ", "L1 "};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Chars(b->shots[i], 4, 15, 3), tops[i]) << i;
  EXPECT_EQ(b->bells, 1);
}

TEST_F(InformTest, HighlightsAndALongWord) {
  kind = 1;
  width = 20;
  b->Look().Key("\r");
  Run("aaa |bbb| ccc ~aaaa |bbbbbbbb cccccccccc dd| eee");
  const Screen& s = b->shots.at(0);
  EXPECT_EQ(Chars(s, 9, 15, 12), "aaa bbb ccc ");
  std::string attrs;
  for (int c = 15; c <= 25; ++c) attrs += AttrOf(s, 9, c) == 63 ? 'H' : '.';
  EXPECT_EQ(attrs, "....HHH....");
  // Across a line break: highlighted on both lines.
  EXPECT_EQ(Chars(s, 10, 15, 14), "aaaa bbbbbbbb ");
  EXPECT_EQ(Chars(s, 11, 15, 17), "cccccccccc dd eee");
  attrs.clear();
  for (int c = 15; c <= 28; ++c) attrs += AttrOf(s, 10, c) == 63 ? 'H' : '.';
  EXPECT_EQ(attrs, ".....HHHHHHHHH");
  attrs.clear();
  for (int c = 15; c <= 31; ++c) attrs += AttrOf(s, 11, c) == 63 ? 'H' : '.';
  EXPECT_EQ(attrs, "HHHHHHHHHHHHH....");

  // A 30-letter first word: an empty line, then the word alone, over the frame.
  SetUp();
  kind = 1;
  width = 20;
  b->Look().Key("\r");
  Run(std::string(30, 'w') + " end");
  const Screen& w = b->shots.at(0);
  EXPECT_EQ(Chars(w, 9, 15, 20), std::string(20, ' '));
  EXPECT_EQ(Chars(w, 10, 15, 30), std::string(30, 'w'));
  EXPECT_EQ(Chars(w, 11, 15, 3), "end");
}

TEST_F(InformTest, ClampsAreWrittenBack) {
  struct Case {
    int row, col, width, kind;
    int wantRow, wantCol, wantWidth;
  };
  const std::vector<Case> cases{
      {8, 15, 10, 0, 8, 13, 20},   // width raised to 20
      {8, 70, 20, 0, 8, 57, 20},   // 70 + 20 > 79: text at 59, frame at 57
      {8, 1, 30, 0, 8, 1, 30},     // frame in column 1, text in column 3
      {8, 2, 30, 0, 8, 1, 30},
      {22, 15, 30, 1, 20, 13, 30},  // with buttons the bottom frame is row 24
      {22, 15, 30, 0, 22, 13, 30},
      {0, 15, 30, 0, 1, 13, 30},
      {40, 15, 30, 0, 22, 13, 30},
      {8, 15, 200, 0, 8, 1, 76},   // the widest box that fits
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.row) + "," + std::to_string(k.col) + "," + std::to_string(k.width));
    SetUp();
    row = k.row, col = k.col, width = k.width, kind = k.kind;
    if (k.kind) b->Key("\r");
    Run("Short.");
    EXPECT_EQ(row, k.wantRow);
    EXPECT_EQ(col, k.wantCol);
    EXPECT_EQ(width, k.wantWidth);
    if (k.kind == 0) {
      EXPECT_EQ(TheScreen().at(k.wantRow, k.wantCol).ch, 218);
      EXPECT_EQ(TheScreen().at(k.wantRow + 1, k.wantCol + 2).ch, 'S');
      EXPECT_EQ(TheScreen().at(k.wantRow, k.wantCol + k.wantWidth + 3).ch, 191);
    }
  }
}

TEST_F(InformTest, KindZeroDrawsAndReturnsAtOnce) {
  kind = 0;
  EXPECT_EQ(Run("Working\x04Please wait."), 0);  // no script: it must not wait
  EXPECT_EQ(Chars(8, 16, 7), "Working");
  EXPECT_EQ(AttrOf(TheScreen(), 8, 16), 63);
  EXPECT_EQ(Chars(9, 15, 12), "Please wait.");
  EXPECT_EQ(TheScreen().at(10, 13).ch, 192);  // no separator or buttons
  for (int r = 23; r <= 24; ++r)
    for (int c = 1; c <= kCols; ++c) ASSERT_EQ(TheScreen().at(r, c), before.at(r, c));
}

TEST_F(InformTest, MonochromeColours) {
  b->colours = 2;
  kind = 3;
  b->Look().Key("\r");
  Run("Mono\x04|hot| cold");
  const Screen& s = b->shots.at(0);
  EXPECT_EQ(AttrOf(s, 9, 14), 7);
  EXPECT_EQ(AttrOf(s, 9, 15), 15);
  EXPECT_EQ(AttrOf(s, 9, 19), 7);
  EXPECT_EQ(AttrOf(s, 8, 16), 15 + 128);
  EXPECT_EQ(AttrOf(s, 11, 31), 112);
}

TEST_F(InformTest, AMessageOfMoreThanAHundredLinesKeepsTheRest) {
  kind = 0;
  std::string text;
  for (int i = 0; i < 150; ++i) text += "x~";
  Run(text);
  std::string rest;
  for (int i = 0; i < 50; ++i) rest += "x~";
  EXPECT_EQ(text_, rest);
}

TEST(WrapMessageTest, Cases) {
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases{
      {"one~two", 20, {"one", "two"}},
      {"one~", 20, {"one"}},
      {"~~a", 20, {"", "", "a"}},
      {"", 20, {""}},
      {"a  b   c", 20, {"a b c"}},
      {std::string(19, 'a') + " b", 20, {std::string(19, 'a') + " ", "b"}},
      {std::string(30, 'w'), 20, {"", std::string(30, 'w')}},
      {"aaa |bbb| ccc", 20, {"aaa |bbb| ccc"}},
      {"aaaa |bbbbbbbb cccccccccc dd| eee", 20, {"aaaa |bbbbbbbb |", "|cccccccccc dd| eee"}},
      // A "~" that fits ends the piece even after several words.
      {"ab cd~ef", 20, {"ab cd", "ef"}},
      // A word followed by "~" that does not fit still breaks there.
      {std::string(15, 'a') + " bbbbbbbb~ccc", 20, {std::string(15, 'a') + " ", "bbbbbbbb", "ccc"}},
      // A highlight open at a "~" goes on on the next line.
      {"|aaa~bbb| c", 20, {"|aaa|", "|bbb| c"}},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(WrapMessage(text, c.width), c.lines) << c.text;
    EXPECT_EQ(text, "");
  }
}

}  // namespace
}  // namespace zob
