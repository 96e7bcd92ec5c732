#include "ui/inform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/golden.h"
#include "support/recording_backend.h"

namespace zob {
namespace {

Console& con = TestConsole();

using testing::InstallRecordingBackend;
using testing::RecordingBackend;
const Key kUp = keys::Up, kDown = keys::Down, kPgUp = keys::PgUp, kPgDn = keys::PgDn;
const std::string kTapeTitle = "Insert Tape #1";
const std::string kTape =
    "Please re-insert the first tape cartridge in the drive so that it may be verified.";

// A screen filled with a pattern, so that a restore can be checked cell by cell.
void FillPattern() {
  for (int i = 0; i < kCells; ++i)
    con.screen().cells[static_cast<size_t>(i)] =
        Cell{static_cast<uint8_t>('A' + i % 26), static_cast<uint8_t>(1 + i % 7)};
}

// "L1~L2~...~Ln": a message of n lines.
std::string Lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "L" + std::to_string(i) + (i < n ? "~" : "");
  return s;
}

class InformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    b = InstallRecordingBackend();
    box = BoxSpec{.row = 8,
                  .col = 15,
                  .width = 50,
                  .kind = BoxKind::Warning,
                  .mouse = true,
                  .sound = WindowSound::Chirp};
    FillPattern();
    before = con.screen();
  }
  BoxAnswer Run(std::string message, std::string title = "") {
    box.message = std::move(message);
    box.title = std::move(title);
    return Inform(con, box);
  }
  void ExpectRestored() {
    for (size_t i = 0; i < before.cells.size(); ++i) ASSERT_EQ(con.screen().cells[i], before.cells[i]) << i;
  }
  static int AttrOf(const Screen& s, int r, int c) { return s.at(r, c).attr; }

  std::shared_ptr<RecordingBackend> b;
  Screen before;
  BoxSpec box;
};

constexpr BoxAnswer kAccept = BoxAnswer::Accept, kDecline = BoxAnswer::Decline;

// The box over a patterned screen: frame, blinking title, wrapped lines,
// separator, buttons, the shadow keeping the characters under it, and the
// key hints of "Fs".
TEST_F(InformTest, InsertTapeExample) {
  b->Look().Key(keys::Enter);
  EXPECT_EQ(Run(kTape, kTapeTitle), kAccept);
  ASSERT_EQ(b->shots.size(), 1u);
  testing::ExpectGoldenScreen(b->shots[0], "ui", "inform_insert_tape");
  // The layout it was drawn from, the pointer where the box put it, the
  // cursor console left after the title, the screen back.
  const BoxLayout l = LayOutBox(box, 2);
  EXPECT_EQ(l.left, 13);
  EXPECT_EQ(l.top, 8);
  EXPECT_EQ(l.width, 50);
  EXPECT_EQ(Mouse(con, true).State().at, (CellPos{12, 40}));
  EXPECT_EQ(con.CursorRow(), 8);
  EXPECT_EQ(con.CursorCol(), 30);
  EXPECT_EQ(con.CurrentAttr(), 15 + 16 * 3 + 128);
  ExpectRestored();
}

TEST_F(InformTest, KindsTitlesAndButtons) {
  struct Case {
    BoxKind kind;
    std::string title;
    int titleAttr;
    int from;  // first button column, relative to K
    std::string buttons;
  };
  // width 50, text column 15: left frame 13, K = 39.
  const std::vector<Case> cases{
      {BoxKind::Note, "Note", 63, -4, " \xAE Ok \xAF "},
      {BoxKind::Caution, "Caution", 63, -8,
       " \xAE Ok \xAF "
       "   Cancel "},
      {BoxKind::Warning, "Warning", 191, -8,
       "Continue"
       "    Stop  "},
      {BoxKind::Attention, "Attention", 191, -8,
       "\xAE Yes \xAF "
       "     No   "},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.title);
    SetUp();
    box.kind = k.kind;
    b->Look().Key(keys::Enter);
    EXPECT_EQ(Run("no title here"), kAccept);
    const Screen& s = b->shots.at(0);
    EXPECT_EQ(testing::Text(s, 8, 16, static_cast<int>(k.title.size())), k.title);
    EXPECT_EQ(AttrOf(s, 8, 16), k.titleAttr);
    EXPECT_EQ(testing::Text(s, 11, 39 + k.from, static_cast<int>(k.buttons.size())), k.buttons);
  }
}

TEST_F(InformTest, EscAndOtherKeys) {
  struct Case {
    BoxKind kind;
    std::vector<Key> keys;
    BoxAnswer result;
    int bells;
  };
  const std::vector<Case> cases{
      {BoxKind::Note, {keys::Esc, keys::Enter}, kAccept, 1},  // Esc is refused on a note
      {BoxKind::Caution, {keys::Esc}, kDecline, 0},
      {BoxKind::Warning, {keys::Esc}, kDecline, 0},
      {BoxKind::Attention, {Key::Char('x'), keys::F1, keys::Esc}, kDecline, 2},
      {BoxKind::Attention, {kDown, kPgUp, keys::Enter}, kAccept, 2},  // nothing to scroll
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.kind));
    SetUp();
    box.kind = k.kind;
    for (const auto& key : k.keys) b->Key(key);
    EXPECT_EQ(Run("A short message."), k.result);
    EXPECT_TRUE(b->Done());
    EXPECT_EQ(b->bells, k.bells);
    ExpectRestored();
  }
}

TEST_F(InformTest, MouseClicksOnTheButtons) {
  struct Case {
    BoxKind kind;
    int clickCol;
    BoxAnswer result;
    int bells;
  };
  // One line, row 8: buttons on row 11; K = 39.
  const BoxKind caution = BoxKind::Caution, note = BoxKind::Note;
  const std::vector<Case> cases{
      {caution, 31, kAccept, 0},  {caution, 38, kAccept, 0}, {caution, 41, kDecline, 0},
      {caution, 48, kDecline, 0}, {caution, 39, kAccept, 1},  // between the buttons: a beep, then Enter
      {caution, 49, kAccept, 1},  {note, 35, kAccept, 0},    {note, 42, kAccept, 0},
      {note, 43, kAccept, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(k.kind)) + " at " + std::to_string(k.clickCol));
    SetUp();
    box.kind = k.kind;
    b->Idle(1).Click(11, k.clickCol);
    if (k.bells) b->Key(keys::Enter);
    EXPECT_EQ(Run("One line."), k.result);
    EXPECT_TRUE(b->Done());
    EXPECT_EQ(b->bells, k.bells);
    ExpectRestored();
  }
  // A click in the message beeps; a right-button click counts as a click.
  SetUp();
  box.kind = BoxKind::Attention;
  b->Idle(1).Click(9, 20).Idle(1).Click(11, 45, 1);
  EXPECT_EQ(Run("One line."), kDecline);
  EXPECT_EQ(b->bells, 1);
}

TEST_F(InformTest, ClicksFromBeforeTheBoxAreNoAnswer) {
  box.kind = BoxKind::Caution;
  b->Click(11, 31);
  con.PumpInput(0);
  b->Key(keys::Esc);
  EXPECT_EQ(Run("One line."), kDecline);
  EXPECT_TRUE(b->Done());
}

TEST_F(InformTest, WithoutAMouseTheKeyboardDoesEverything) {
  box.mouse = false;
  box.kind = BoxKind::Caution;
  b->Click(11, 31).Key(keys::Esc);
  EXPECT_EQ(Run("One line."), kDecline);
  EXPECT_TRUE(b->Done());
  EXPECT_EQ(b->bells, 0);
}

TEST_F(InformTest, SevenLinesDoNotScrollEightDo) {
  box.row = 3;
  b->Look().Key(keys::Enter);
  Run(Lines(7));
  const Screen& seven = b->shots.at(0);
  EXPECT_EQ(testing::Text(seven, 10, 15, 2), "L7");
  EXPECT_EQ(seven.at(4, 66).ch, 179);                  // plain frame, no arrow
  EXPECT_EQ(testing::Text(seven, 23, 70, 4), "    ");  // no "A" hint

  SetUp();
  box.row = 3;
  b->Look().Key(kDown);
  b->Look().Key(kDown);
  b->Look().Key(kUp).Key(kUp);
  b->Look().Key(keys::Enter);
  Run(Lines(8));
  ASSERT_EQ(b->shots.size(), 4u);
  const Screen& s = b->shots[0];
  EXPECT_EQ(testing::Text(s, 10, 15, 2), "L7");
  EXPECT_EQ(s.at(4, 66).ch, 24);
  EXPECT_EQ(s.at(10, 66).ch, 25);
  EXPECT_EQ(AttrOf(s, 4, 66), 14);
  EXPECT_EQ(s.at(5, 66).ch, 177);  // the thumb starts on row + 2
  EXPECT_EQ(AttrOf(s, 5, 66), 63);
  for (int r = 6; r <= 9; ++r) EXPECT_EQ(s.at(r, 66).ch, 176) << r;
  EXPECT_EQ(testing::Text(s, 23, 70, 4), "\x18  \x19");
  EXPECT_EQ(testing::Text(s, 24, 70, 4), "Move");
  EXPECT_EQ(testing::Text(s, 11, 13, 1), "\xC3");
  // One line down: the last line on the last row, the thumb at the bottom.
  const Screen& down = b->shots[1];
  EXPECT_EQ(testing::Text(down, 4, 15, 2), "L2");
  EXPECT_EQ(testing::Text(down, 10, 15, 2), "L8");
  EXPECT_EQ(down.at(9, 66).ch, 177);
  EXPECT_EQ(down.at(5, 66).ch, 176);
  // A second Down beeps and changes nothing.
  EXPECT_EQ(testing::Text(b->shots[2], 4, 15, 2), "L2");
  EXPECT_EQ(testing::Text(b->shots[3], 4, 15, 2), "L1");
  EXPECT_EQ(b->bells, 2);  // the second Down and the second Up
}

TEST_F(InformTest, PagingMovesByAtMostFiveLines) {
  box.row = 3;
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
  b->Key(keys::Enter);
  Run(Lines(20));
  ASSERT_EQ(b->shots.size(), 8u);
  const char* tops[] = {"L6", "L11", "L14", "L14", "L9", "L4", "L1", "L1"};
  for (size_t i = 0; i < 8; ++i)
    EXPECT_EQ(testing::Text(b->shots[i], 4, 15, 3).substr(0, strlen(tops[i])), tops[i]) << i;
  EXPECT_EQ(testing::Text(b->shots[2], 10, 15, 3), "L20");
  // Thumb: top 5 of 13 puts it on track row 3 (screen row 7).
  EXPECT_EQ(b->shots[0].at(7, 66).ch, 177);
  EXPECT_EQ(b->bells, 2);
}

TEST_F(InformTest, ClicksOnTheScrollBar) {
  box.row = 3;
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
  b->Key(keys::Enter);
  Run(Lines(20));
  ASSERT_EQ(b->shots.size(), 5u);
  const char* tops[] = {"L2 ", "L7 ", "L7 ", "L6 ", "L1 "};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(testing::Text(b->shots[i], 4, 15, 3), tops[i]) << i;
  EXPECT_EQ(b->bells, 1);
}

TEST_F(InformTest, HighlightsAndALongWord) {
  box.kind = BoxKind::Note;
  box.width = 20;
  b->Look().Key(keys::Enter);
  Run("aaa |bbb| ccc ~aaaa |bbbbbbbb cccccccccc dd| eee");
  const Screen& s = b->shots.at(0);
  EXPECT_EQ(testing::Text(s, 9, 15, 12), "aaa bbb ccc ");
  std::string attrs;
  for (int c = 15; c <= 25; ++c) attrs += AttrOf(s, 9, c) == 63 ? 'H' : '.';
  EXPECT_EQ(attrs, "....HHH....");
  // Across a line break: highlighted on both lines.
  EXPECT_EQ(testing::Text(s, 10, 15, 14), "aaaa bbbbbbbb ");
  EXPECT_EQ(testing::Text(s, 11, 15, 17), "cccccccccc dd eee");
  attrs.clear();
  for (int c = 15; c <= 28; ++c) attrs += AttrOf(s, 10, c) == 63 ? 'H' : '.';
  EXPECT_EQ(attrs, ".....HHHHHHHHH");
  attrs.clear();
  for (int c = 15; c <= 31; ++c) attrs += AttrOf(s, 11, c) == 63 ? 'H' : '.';
  EXPECT_EQ(attrs, "HHHHHHHHHHHHH....");

  // A 30-letter first word is broken at the box's width: nothing runs over
  // the frame, nothing is lost.
  SetUp();
  box.kind = BoxKind::Note;
  box.width = 20;
  b->Look().Key(keys::Enter);
  Run(std::string(30, 'w') + " end");
  const Screen& w = b->shots.at(0);
  EXPECT_EQ(testing::Text(w, 9, 15, 20), std::string(20, 'w'));
  EXPECT_EQ(testing::Text(w, 10, 15, 14), std::string(10, 'w') + " end");
  EXPECT_EQ(testing::Text(w, 9, 35, 1), testing::Text(w, 10, 35, 1));  // the right frame
}

TEST_F(InformTest, PositionAndWidthAreCorrectedToFit) {
  struct Case {
    int row, col, width;
    BoxKind kind;
    int wantRow, wantCol, wantWidth;
  };
  const BoxKind message = BoxKind::Message;
  const std::vector<Case> cases{
      {8, 15, 10, message, 8, 13, 20},  // width raised to 20
      {8, 70, 20, message, 8, 57, 20},  // 70 + 20 > 79: text at 59, frame at 57
      {8, 1, 30, message, 8, 1, 30},    // frame in column 1, text in column 3
      {8, 2, 30, message, 8, 1, 30},
      {22, 15, 30, BoxKind::Note, 20, 13, 30},  // with buttons the bottom frame is row 24
      {22, 15, 30, message, 22, 13, 30},
      {0, 15, 30, message, 1, 13, 30},
      {40, 15, 30, message, 22, 13, 30},
      {8, 15, 200, message, 8, 1, 76},  // the widest box that fits
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.row) + "," + std::to_string(k.col) + "," + std::to_string(k.width));
    SetUp();
    box.row = k.row, box.col = k.col, box.width = k.width, box.kind = k.kind;
    const BoxLayout l = LayOutBox(box, 1);
    EXPECT_EQ(l.top, k.wantRow);
    EXPECT_EQ(l.left, k.wantCol);
    EXPECT_EQ(l.width, k.wantWidth);
    if (k.kind == message) {
      Run("Short.");
      EXPECT_EQ(con.screen().at(k.wantRow, k.wantCol).ch, 218);
      EXPECT_EQ(con.screen().at(k.wantRow + 1, k.wantCol + 2).ch, 'S');
      EXPECT_EQ(con.screen().at(k.wantRow, k.wantCol + k.wantWidth + 3).ch, 191);
    }
  }
}

TEST_F(InformTest, KindZeroDrawsAndReturnsAtOnce) {
  box.kind = BoxKind::Message;
  EXPECT_EQ(Run("Please wait.", "Working"), kDecline);  // no script: it must not wait
  EXPECT_EQ(testing::Text(8, 16, 7), "Working");
  EXPECT_EQ(AttrOf(con.screen(), 8, 16), 63);
  EXPECT_EQ(testing::Text(9, 15, 12), "Please wait.");
  EXPECT_EQ(con.screen().at(10, 13).ch, 192);  // no separator or buttons
  for (int r = 23; r <= 24; ++r)
    for (int c = 1; c <= kCols; ++c) ASSERT_EQ(con.screen().at(r, c), before.at(r, c));
}

TEST_F(InformTest, MonochromeColours) {
  b->colours = 2;
  b->Look().Key(keys::Enter);
  Run("|hot| cold", "Mono");
  const Screen& s = b->shots.at(0);
  EXPECT_EQ(AttrOf(s, 9, 14), 7);
  EXPECT_EQ(AttrOf(s, 9, 15), 15);
  EXPECT_EQ(AttrOf(s, 9, 19), 7);
  EXPECT_EQ(AttrOf(s, 8, 16), 15 + 128);
  EXPECT_EQ(AttrOf(s, 11, 31), 112);
}

}  // namespace
}  // namespace zob
