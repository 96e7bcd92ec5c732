/*
 * Runs PopupMenu and ScrollMenu against a scripted backend and checks the item they answer, the
 * refusals they sound and the screen they draw and put back. A test queues its keys, mouse events
 * and pictures first and calls Run afterwards, because Run returns only once the menu has been
 * answered. Pictures asked for with Look collect in the backend's shots, and the Popup and Scroll
 * helpers read the highlight and the items shown back out of them. The fixture supplies a new
 * backend and a patterned screen for each test, since the console itself is shared.
 */
#include "ui/menus.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/golden.h"
#include "support/recording_backend.h"

namespace zob {
namespace {

// One console serves all the tests here, so whatever a test leaves on it stays until SetUp
// repaints the screen and installs another backend.
Console& con = TestConsole();

using testing::InstallRecordingBackend;
using testing::RecordingBackend;
using testing::Refusals;

const Key kUp = keys::Up, kDown = keys::Down, kPgUp = keys::PgUp, kPgDn = keys::PgDn, kHome = keys::Home,
          kEnd = keys::End, kF1 = keys::F1, kEnter = keys::Enter, kEsc = keys::Esc;

template <class T>
std::string CaseName(const ::testing::TestParamInfo<T>& i) {
  // GoogleTest accepts only letters and digits in these names and needs them unique within a
  // suite, so a case's name field must keep to that.
  return i.param.name;
}
std::string Chars(const Screen& s, int row, int col, int len) { return testing::Text(s, row, col, len); }
// Frame characters such as 205 lie above 127; narrowing them to char keeps the byte, so the string
// can be compared with the text read from a picture.
std::string Repeat(int ch, int n) { return std::string(static_cast<size_t>(n), static_cast<char>(ch)); }
std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  // A string of blanks gives npos, which substr would throw on, so it is answered as empty first.
  // For "  Item 3 " first is 2 and the last non-blank is 7, which gives six characters, "Item 3".
  return first == std::string::npos ? std::string() : s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A screen filled with a pattern, so that a restore can be checked cell by cell.
void FillPattern() {
  // Neighbouring cells differ in character, so a restore shifted by one column is noticed. The
  // attributes run from 1 to 7 and so can't be mistaken for the menus' 10, 14 or 112.
  for (int i = 0; i < kCells; ++i)
    con.screen().cells[static_cast<size_t>(i)] =
        Cell{static_cast<uint8_t>('A' + i % 26), static_cast<uint8_t>(1 + i % 7)};
}

// The item number chosen, 0 for a cancel.
int Answer(const std::optional<int>& chosen) { return chosen.value_or(0); }

// Base of the parameterised suites as well, so they start from the same patterned screen and an
// empty script.
class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    b = InstallRecordingBackend();
    FillPattern();
    // This is a copy, taken after the pattern is painted and before a menu opens; tests compare
    // the screen with it once the menu has closed.
    before = con.screen();
  }
  // Queues the keys behind whatever is already scripted. Where a picture is needed between two
  // keys, Look has to be queued on the backend directly.
  void Script(const std::vector<Key>& keys) {
    for (const Key& k : keys) b->Key(k);
  }
  std::shared_ptr<RecordingBackend> b;
  Screen before;
};

// ---------------------------------------------------------------- pop-up

struct Popup {
  std::string title = "Back-up Schedule";
  // With the window at row 6, item i is on row 6 + i + 2, so the three items are on rows 9 to 11
  // and the title is on row 7. The mouse tests rely on these rows. The count must agree with
  // items, because Highlighted looks at that many rows.
  int row = 6, col = 14, count = 3, width = 23;
  std::vector<std::string> items{"Daily full-backup", "Weekly full back-up", "Monthly full back-up"};
  int itemAttr = 10, highlightAttr = 112, titleAttr = 14;
  bool mouse = true;
  WindowSound sound = WindowSound::None;
  // Answer gives 0 or an item number, so a result still at -5 would mean that Run had not stored
  // one.
  int result = -5, current = 1;

  void Run() {
    result = Answer(PopupMenu(con, {.title = title,
                                    .row = row,
                                    .col = col,
                                    .width = width,
                                    .items = items,
                                    .current = current,
                                    .itemAttr = itemAttr,
                                    .highlightAttr = highlightAttr,
                                    .titleAttr = titleAttr,
                                    .mouse = mouse,
                                    .sound = sound}));
  }
  // The item drawn highlighted in a picture of the screen, 0 for none.
  int Highlighted(const Screen& s) const {
    // Gives -1 when more than one row is highlighted: the first match stores its number and a
    // later one replaces it with -1, which then stays. A highlight left behind on the old row
    // therefore fails the comparison.
    int found = 0;
    for (int i = 1; i <= count; ++i)
      if (s.at(row + i + 2, col + 1).attr == highlightAttr) found = found ? -1 : i;
    return found;
  }
};

// A want of 0 stands for a cancel, as in Answer; refused is the number of keys the menu should
// turn down before it is answered.
struct PopupKeyCase {
  const char* name;
  int current;
  std::vector<Key> keys;
  int want;
  int refused;
};

class PopupKeys : public Menus, public ::testing::WithParamInterface<PopupKeyCase> {};

TEST_P(PopupKeys, ChoosesWithWrap) {
  const PopupKeyCase& c = GetParam();
  Popup p;
  p.current = c.current;
  // Refusals are silent under WindowSound::None, the default of Popup, so without a sound the
  // count would be 0 for any keys.
  p.sound = WindowSound::Click;
  Script(c.keys);
  p.Run();
  EXPECT_EQ(p.result, c.want);
  EXPECT_EQ(Refusals(*b), c.refused);
}

// Up and Down wrap here, unlike in the scrolling menu, and PgDn and Home are refused instead of
// moving. A refused key leaves the highlight where it was, so the Enter that follows still answers
// 1.
INSTANTIATE_TEST_SUITE_P(Cases, PopupKeys,
                         ::testing::ValuesIn(std::vector<PopupKeyCase>{
                             {"EnterTakesCurrent", 2, {kEnter}, 2, 0},
                             {"DownMoves", 1, {kDown, kEnter}, 2, 0},
                             {"DownOnLastWrapsToFirst", 3, {kDown, kEnter}, 1, 0},
                             {"UpOnFirstWrapsToLast", 1, {kUp, kEnter}, 3, 0},
                             {"EscCancels", 2, {kDown, kEsc}, 0, 0},
                             {"LetterRefusedNotAShortcut", 1, {Key::Char('W'), kEnter}, 1, 1},
                             {"OtherExtendedRefused", 1, {kPgDn, kHome, kF1, kEnter}, 1, 3},
                             {"CurrentOutOfRangeKeptInside", 9, {kEnter}, 3, 0},
                         }),
                         CaseName<PopupKeyCase>);

TEST_F(Menus, PopupRefusalsSilentWithSoundZero) {
  Popup p;
  Script({Key::Char('x'), kEnter});
  p.Run();
  EXPECT_EQ(Refusals(*b), 0);
}

// Frame, centred title, double line, padded items (the long one cut), the
// highlight and the shadow, over a patterned screen.
TEST_F(Menus, PopupLayoutAndRestore) {
  Popup p;
  p.current = 2;
  // At 37 characters this is longer than the window's whole width of 23, so the golden picture
  // also covers the cutting of an item.
  p.items[2] = "A choice far too long for this window";
  b->Look();
  b->Key(kEnter);
  p.Run();
  // Has to be an ASSERT: going on with no picture would index an empty vector.
  ASSERT_EQ(b->shots.size(), 1u);
  testing::ExpectGoldenScreen(b->shots[0], "ui", "popup_schedule");
  EXPECT_EQ(p.Highlighted(b->shots[0]), 2);
  EXPECT_EQ(p.result, 2);
  EXPECT_EQ(con.screen().cells, before.cells);
}

TEST_F(Menus, PopupDragMovesHighlightRowByRowAndReleaseChooses) {
  Popup p;
  // One idle pass lets the menu open before the press arrives, because a click from before the
  // opening doesn't count.
  b->Idle(1);
  b->Press(9, 20);
  b->Look(5);
  b->Move(10, 20);
  b->Look(5);
  b->Move(11, 20);
  b->Look(5);
  // Released on row 11, the row of item 3, so the release itself is the answer and no Enter is
  // scripted.
  b->Release(11, 20);
  p.Run();
  ASSERT_EQ(b->shots.size(), 3u);
  EXPECT_EQ(p.Highlighted(b->shots[0]), 1);
  EXPECT_EQ(p.Highlighted(b->shots[1]), 2);
  EXPECT_EQ(p.Highlighted(b->shots[2]), 3);
  EXPECT_EQ(p.result, 3);
  EXPECT_EQ(con.screen().cells, before.cells);
}

// Mouse answers: a script after the menu has opened, and what it gives.
struct PopupMouseCase {
  // The script is queued after one idle pass and has to end in something that answers the menu, be
  // it a click, a right press or Enter.
  const char* name;
  std::function<void(ScriptedBackend&)> script;
  int want;
  int refused;
};

class PopupMouse : public Menus, public ::testing::WithParamInterface<PopupMouseCase> {};

TEST_P(PopupMouse, Answers) {
  const PopupMouseCase& c = GetParam();
  Popup p;
  p.sound = WindowSound::Click;
  b->Idle(1);
  c.script(*b);
  p.Run();
  EXPECT_EQ(p.result, c.want);
  EXPECT_EQ(Refusals(*b), c.refused);
  EXPECT_EQ(con.screen().cells, before.cells);
}

// Row 10 holds item 2. The Press cases script no release, so the right button must cancel as soon
// as it goes down. A refused left click leaves the menu open, which is why those cases go on to
// Enter: Down and Enter after the click outside give 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, PopupMouse,
    ::testing::ValuesIn(std::vector<PopupMouseCase>{
        {"ClickOnItemChoosesIt", [](ScriptedBackend& s) { s.Click(10, 30); }, 2, 0},
        {"RightPressAnywhereCancels", [](ScriptedBackend& s) { s.Press(2, 70, 1).Idle(1); }, 0, 0},
        {"RightPressOnItemCancels", [](ScriptedBackend& s) { s.Press(10, 20, 1).Idle(1); }, 0, 0},
        {"QuickRightClickCancels", [](ScriptedBackend& s) { s.Click(20, 5, 1); }, 0, 0},
        {"LeftClickOutsideRefused",
         [](ScriptedBackend& s) { s.Click(20, 5).Idle(1).Key(keys::Down).Key(keys::Enter); }, 2, 1},
        {"ClickOnTitleRefused", [](ScriptedBackend& s) { s.Click(7, 20).Idle(1).Key(keys::Enter); }, 1, 1},
    }),
    CaseName<PopupMouseCase>);

TEST_F(Menus, PopupWithoutMouseIgnoresClicks) {
  Popup p;
  p.mouse = false;
  // Row 10 is item 2, so a click that was wrongly taken would answer 2; two Downs from item 1 lead
  // to 3 instead.
  b->Click(10, 30);
  b->Key(kDown);
  b->Key(kDown);
  b->Key(kEnter);
  p.Run();
  EXPECT_EQ(p.result, 3);
}

TEST_F(Menus, PopupIgnoresClickFromBeforeItOpened) {
  b->Click(10, 30);
  // These reads run the console past the click on item 2 before the menu exists. If the menu still
  // took it, the result would be 2 and not the 1 that Enter gives.
  con.ReadKey();
  con.ReadKey();
  Popup p;
  b->Idle(1);
  b->Key(kEnter);
  p.Run();
  EXPECT_EQ(p.result, 1);
}

// ------------------------------------------------------------ scrolling

struct Scroll {
  // The number in the text is what Top and ItemOnRow read back, so the wording "Item n" must stay
  // in step with them.
  explicit Scroll(int n, int rows = 5) : visible(rows), count(n) {
    for (int i = 1; i <= n; ++i) items.push_back("Item " + std::to_string(i));
  }
  std::string title = "Type of Tape Used";
  int row = 5, col = 20, visible, width = 26, count;
  std::vector<std::string> items;
  int itemAttr = 10, highlightAttr = 112, titleAttr = 14;
  bool mouse = false;
  WindowSound sound = WindowSound::None;
  // Holds a valid item number before Run, so that a menu starting from an old result would show up
  // as starting on 7 instead of 1.
  int result = 7;

  void Run() {
    // No current item is passed, so the menu opens on its default. The test of the opening item
    // calls ScrollMenu itself for that reason.
    result = Answer(ScrollMenu(con, {.title = title,
                                     .row = row,
                                     .col = col,
                                     .width = width,
                                     .items = items,
                                     .visible = visible,
                                     .itemAttr = itemAttr,
                                     .highlightAttr = highlightAttr,
                                     .titleAttr = titleAttr,
                                     .mouse = mouse,
                                     .sound = sound}));
    // B, Highlighted and Consecutive depend on this value, so they are right only after Run when
    // the list is shorter than the window asked for.
    visible = std::min(visible, count);  // the rows the window had
  }
  int R() const { return row; }
  // The row of the bottom frame: with the defaults 5 + 5 + 3 = 13, below items on rows 8 to 12.
  int B() const { return row + visible + 3; }
  int E() const { return col + width - 1; }
  // The number of the first item shown, read back from its text.
  int Top(const Screen& s) const { return ItemOnRow(s, row + 3); }
  // Gives -1 for a row that holds no item. Reading width - 3 characters from col + 1 covers
  // columns 21 to 43 by default, which keeps clear of the right edge at column 45, where the
  // scroll bar is drawn.
  int ItemOnRow(const Screen& s, int r) const {
    const std::string t = Trimmed(Chars(s, r, col + 1, width - 3));
    return t.rfind("Item ", 0) == 0 ? std::stoi(t.substr(5)) : -1;
  }
  // Returns the number of the item and not its row, so the answer holds after scrolling too; 0
  // means no highlighted row and -1 several.
  int Highlighted(const Screen& s) const {
    int found = 0;
    for (int r = row + 3; r < B(); ++r)
      if (s.at(r, col + 1).attr == highlightAttr) found = found ? -1 : ItemOnRow(s, r);
    return found;
  }
  // Rows shown run on from the first without gaps.
  bool Consecutive(const Screen& s) const {
    // Row r must hold the top item's number plus its distance from the first item row. With item 6
    // on top, row 10 must show 6 + 10 - 5 - 3 = 8.
    for (int r = row + 3; r < B(); ++r)
      if (ItemOnRow(s, r) != Top(s) + r - row - 3) return false;
    return true;
  }
};

struct ScrollKeyCase {
  const char* name;
  int count;
  std::vector<Key> keys;
  int want;     // result
  int wantTop;  // first item shown just before Enter (0: not looked at)
};

class ScrollKeys : public Menus, public ::testing::WithParamInterface<ScrollKeyCase> {};

TEST_P(ScrollKeys, MoveAndScroll) {
  const ScrollKeyCase& c = GetParam();
  Scroll m(c.count);
  m.sound = WindowSound::Click;
  for (const Key& k : c.keys) {
    // The picture has to be queued ahead of the closing key, since the window is gone from the
    // screen once the menu has answered.
    if (k == kEnter || k == kEsc) b->Look();
    b->Key(k);
  }
  m.Run();
  EXPECT_EQ(m.result, c.want);
  if (c.wantTop != 0) {
    ASSERT_FALSE(b->shots.empty());
    const Screen& s = b->shots.back();
    EXPECT_EQ(m.Top(s), c.wantTop);
    EXPECT_TRUE(m.Consecutive(s));
    EXPECT_EQ(m.Highlighted(s), c.want);
  }
  EXPECT_EQ(Refusals(*b), 0);
  EXPECT_EQ(con.screen().cells, before.cells);
}

// The last top is count - 5 + 1, so 6 for ten items and 8 for twelve. PgDn moves highlight and top
// by five, each kept in range: with twelve items the highlight goes 1, 6, 11 while the top goes 1,
// 6, 8. In PgUpFromMiddleStopsAtTop the highlight goes 3, 8, 3 and the top 1, 6, 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollKeys,
    ::testing::ValuesIn(std::vector<ScrollKeyCase>{
        {"StartsOnFirstWhateverResultHeld", 10, {kEnter}, 1, 1},
        {"EndShowsLastPage", 10, {kEnd, kEnter}, 10, 6},
        {"EndThenPgUp", 10, {kEnd, kPgUp, kEnter}, 5, 1},
        {"DownScrollsByOne", 10, {kDown, kDown, kDown, kDown, kDown, kDown, kEnter}, 7, 3},
        {"DownStopsAtLast", 10, {kEnd, kDown, kDown, kEnter}, 10, 6},
        {"UpStopsAtFirst", 10, {kUp, kUp, kEnter}, 1, 1},
        {"UpScrollsByOne", 10, {kEnd, kUp, kUp, kUp, kUp, kUp, kEnter}, 5, 5},
        {"PgDnMovesAPage", 10, {kPgDn, kEnter}, 6, 6},
        {"PgDnTwiceStopsAtEnd", 12, {kPgDn, kPgDn, kEnter}, 11, 8},
        {"PgDnOnShortListKeepsTop", 4, {kPgDn, kEnter}, 4, 1},
        {"PgUpFromMiddleStopsAtTop", 10, {kDown, kDown, kPgDn, kPgUp, kEnter}, 3, 1},
        {"HomeAfterEnd", 10, {kEnd, kHome, kEnter}, 1, 1},
        {"EscCancels", 10, {kDown, kEsc}, 0, 0},
    }),
    CaseName<ScrollKeyCase>);

TEST_F(Menus, ScrollMenuOpensOnTheItemAsked) {
  struct Case {
    // With 27 items in five rows the top can't pass 23. Item 19 opens on the top row, but 24 would
    // leave rows empty there, so the top stays at 23 and the highlight is on the second row.
    // Numbers outside the list, 0 and 28, are moved to the nearest end.
    int current, want, wantTop;
  } cases[] = {{19, 19, 19}, {27, 27, 23}, {24, 24, 23}, {1, 1, 1}, {0, 1, 1}, {28, 27, 23}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    Scroll m(27);
    b->Look().Key(kEnter);
    const int result = Answer(ScrollMenu(con, {.title = m.title,
                                               .row = m.row,
                                               .col = m.col,
                                               .width = m.width,
                                               .items = m.items,
                                               .visible = m.visible,
                                               .current = c.current,
                                               .itemAttr = m.itemAttr,
                                               .highlightAttr = m.highlightAttr,
                                               .titleAttr = m.titleAttr}));
    EXPECT_EQ(result, c.want);
    ASSERT_FALSE(b->shots.empty());
    // The backend is kept through the loop and its pictures add up, so only the last one belongs
    // to this case.
    EXPECT_EQ(m.Top(b->shots.back()), c.wantTop);
    EXPECT_EQ(m.Highlighted(b->shots.back()), c.want);
  }
}

TEST_F(Menus, ScrollRefusesOtherKeys) {
  Scroll m(10);
  m.sound = WindowSound::Click;
  // Four keys that the scrolling menu has no use for; Enter then answers 1, which shows that none
  // of them moved the highlight.
  Script({Key::Char('a'), kF1, keys::Ins, keys::Tab, kEnter});
  m.Run();
  EXPECT_EQ(m.result, 1);
  EXPECT_EQ(Refusals(*b), 4);
}

TEST_F(Menus, ScrollVisibleLoweredToCount) {
  // Eight rows asked for but only three items: Run lowers visible to 3.
  Scroll m(3, 8);
  b->Look();
  b->Key(kEnter);
  m.Run();
  EXPECT_EQ(m.visible, 3);
  ASSERT_EQ(b->shots.size(), 1u);
  const Screen& s = b->shots[0];
  // style 3 frame: the bottom frame right under the third item
  EXPECT_EQ(s.at(5, 20).ch, 213);
  // The right edge is column 20 + 26 - 1 = 45 and the bottom row 5 + 3 + 3 = 11, so these checks
  // cover the four corners.
  EXPECT_EQ(s.at(5, 45).ch, 184);
  EXPECT_EQ(s.at(11, 20).ch, 212);
  EXPECT_EQ(s.at(11, 45).ch, 190);
  EXPECT_EQ(m.ItemOnRow(s, 10), 3);
}

TEST_F(Menus, ScrollLayoutAndRestore) {
  Scroll m(10);
  b->Look();
  b->Key(kEnter);
  m.Run();
  testing::ExpectGoldenScreen(b->shots.at(0), "ui", "scroll_ten_items");
  EXPECT_EQ(con.screen().cells, before.cells);
}

TEST_F(Menus, ScrollMarksWithoutMouse) {
  // 10 items in 5 rows; the marks are centred on column 32 of a window at
  // column 20 that is 26 wide.
  Scroll m(10);
  b->Look();
  // The order matters: PgDn leaves item 6 highlighted on the top row, so a single Up has to scroll
  // to items 5 to 9, with more on both sides. From the last row, as after End, Up would only move
  // the highlight.
  b->Key(kPgDn);
  b->Look();
  b->Key(kUp);
  b->Look();
  b->Key(kEnd);
  b->Look();
  b->Key(kHome);
  b->Look();
  b->Key(kEnter);
  m.Run();
  ASSERT_EQ(b->shots.size(), 5u);
  const std::string line = Repeat(205, 3), up = " \x1e ", down = " \x1f ";
  // Row 7 is the line under the title and row 13 the bottom frame. Where nothing lies in that
  // direction, the plain line must be back in place of the mark.
  auto marks = [&](const Screen& s) { return Chars(s, 7, 31, 3) + "|" + Chars(s, 13, 31, 3); };
  EXPECT_EQ(marks(b->shots[0]), line + "|" + down);  // at the top: only more below
  EXPECT_EQ(marks(b->shots[1]), up + "|" + line);    // PgDn: items 6 to 10
  EXPECT_EQ(marks(b->shots[2]), up + "|" + down);    // Up: items 5 to 9
  EXPECT_EQ(marks(b->shots[3]), up + "|" + line);    // End
  EXPECT_EQ(marks(b->shots[4]), line + "|" + down);  // Home
  // no scroll bar without a mouse
  EXPECT_EQ(b->shots[1].at(9, 45).ch, 179);
}

TEST_F(Menus, ScrollMarkGoesWhenPgUpReachesTopAwayFromFirstItem) {
  Scroll m(10);
  // The highlight goes 1, 2, 3, 8, 3 and the window ends at the top with item 3 highlighted. The
  // upper mark must therefore follow the first item shown, not the highlight.
  Script({kDown, kDown, kPgDn, kPgUp});
  b->Look();
  b->Key(kEnter);
  m.Run();
  const Screen& s = b->shots.at(0);
  EXPECT_EQ(m.Top(s), 1);
  EXPECT_EQ(Chars(s, 7, 31, 3), Repeat(205, 3));
}

// The scroll bar: 20 items in 5 rows, window at row 5 and column 20, so the
// bar is column 45 with arrows on rows 8 and 12 and the track on rows 9 to 11.
struct BarCase {
  // The script only brings the menu into position; the test itself adds the picture and the Enter
  // that ends it.
  const char* name;
  std::function<void(ScriptedBackend&)> script;
  int wantHighlight;  // in the last picture
  int wantTop;
  int wantThumb;  // row of the thumb
};

class ScrollBar : public Menus, public ::testing::WithParamInterface<BarCase> {};

TEST_P(ScrollBar, JumpsAndSteps) {
  const BarCase& c = GetParam();
  Scroll m(20);
  m.mouse = true;
  b->Idle(1);
  c.script(*b);
  b->Look();
  b->Key(kEnter);
  m.Run();
  ASSERT_FALSE(b->shots.empty());
  const Screen& s = b->shots.back();
  EXPECT_EQ(m.Highlighted(s), c.wantHighlight);
  EXPECT_EQ(m.Top(s), c.wantTop);
  EXPECT_TRUE(m.Consecutive(s));
  // Enter takes the highlighted item, so the picture and the answer must agree.
  EXPECT_EQ(m.result, c.wantHighlight);
  EXPECT_EQ(s.at(8, 45).ch, 24);
  EXPECT_EQ(s.at(12, 45).ch, 25);
  for (int r = 9; r <= 11; ++r) EXPECT_EQ(s.at(r, 45).ch, r == c.wantThumb ? 178 : 176) << r;
  // no more-entries marks with a mouse
  EXPECT_EQ(Chars(s, 13, 31, 3), Repeat(205, 3));
  EXPECT_EQ(con.screen().cells, before.cells);
}

// The three track rows span the whole list: the top one goes to item 1, the lowest to item 20 and
// the middle one to item 11. The top can't pass 20 - 5 + 1 = 16. An arrow moves the highlight by
// one and scrolls only if it must: after End, the up arrow gives item 19 with 16 still on top.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollBar,
    ::testing::ValuesIn(std::vector<BarCase>{
        {"Untouched", [](ScriptedBackend&) {}, 1, 1, 9},
        {"MiddleTrackRow", [](ScriptedBackend& s) { s.Click(10, 45); }, 11, 11, 10},
        {"LowestTrackRow", [](ScriptedBackend& s) { s.Click(11, 45); }, 20, 16, 11},
        {"TopTrackRowAfterEnd", [](ScriptedBackend& s) { s.Key(keys::End).Idle(1).Click(9, 45); }, 1, 1, 9},
        {"DownArrowSteps", [](ScriptedBackend& s) { s.Click(12, 45).Idle(1).Click(12, 45); }, 3, 1, 9},
        {"UpArrowSteps", [](ScriptedBackend& s) { s.Key(keys::End).Idle(1).Click(8, 45); }, 19, 16, 11},
        {"UpArrowOnFirstDoesNothing", [](ScriptedBackend& s) { s.Click(8, 45); }, 1, 1, 9},
        {"ThumbFollowsKeys",
         [](ScriptedBackend& s) {
           for (int i = 0; i < 9; ++i) s.Key(keys::Down);
         },
         10, 6, 10},
    }),
    CaseName<BarCase>);

TEST_F(Menus, ScrollArrowRepeatsOnlyAfterHalfASecondHeld) {
  auto holdFor = [&](int idles) {
    // Each call needs its own backend, as it replaces the script and the clock that the times are
    // read from.
    b = InstallRecordingBackend();
    Scroll m(20);
    m.mouse = true;
    b->Idle(1);
    b->Press(12, 45);
    b->Idle(idles);
    b->Release(12, 45);
    b->Idle(1);
    b->Key(kEnter);
    // Read after the script is queued and just before Run, so the difference is the time spent in
    // the menu.
    const double start = b->now;
    m.Run();
    return std::make_pair(m.result, b->now - start);
  };
  const auto [shortResult, shortTime] = holdFor(8);  // held for a few passes
  // Confirms that eight idle passes really stay under the half second; otherwise the single step
  // below would prove nothing.
  EXPECT_LT(shortTime, 0.5);
  EXPECT_EQ(shortResult, 2);  // the press steps once
  const auto [longResult, longTime] = holdFor(60);
  EXPECT_GT(longTime, 1.0);
  EXPECT_GT(longResult, 3);  // and holding repeats
  // Item 20 is the last, so a result below it shows that the repeats are paced and did not simply
  // run to the end of the list.
  EXPECT_LT(longResult, 20);
}

TEST_F(Menus, ScrollDragOverItemsAndReleaseChooses) {
  Scroll m(20);
  m.mouse = true;
  b->Idle(1);
  b->Press(8, 30);
  b->Look(5);
  b->Move(9, 30);
  b->Look(5);
  // Jumps over row 10, so the highlight must go straight from item 2 to item 4, following the row
  // under the pointer.
  b->Move(11, 30);
  b->Look(5);
  b->Release(11, 30);
  m.Run();
  ASSERT_EQ(b->shots.size(), 3u);
  EXPECT_EQ(m.Highlighted(b->shots[0]), 1);
  EXPECT_EQ(m.Highlighted(b->shots[1]), 2);
  EXPECT_EQ(m.Highlighted(b->shots[2]), 4);
  EXPECT_EQ(m.result, 4);
}

struct ScrollMouseCase {
  const char* name;
  std::function<void(ScriptedBackend&)> script;
  int want;
  int refused;
};

// Refusals are counted here too, so the test sets a sound; a want of 0 is a cancel.
class ScrollMouse : public Menus, public ::testing::WithParamInterface<ScrollMouseCase> {};

TEST_P(ScrollMouse, Answers) {
  const ScrollMouseCase& c = GetParam();
  Scroll m(20);
  m.mouse = true;
  m.sound = WindowSound::Click;
  b->Idle(1);
  c.script(*b);
  m.Run();
  EXPECT_EQ(m.result, c.want);
  EXPECT_EQ(Refusals(*b), c.refused);
  EXPECT_EQ(con.screen().cells, before.cells);
}

// Item rows start at 8, so row 10 is item 3. After End the top is 16 and row 9 is item 17, which
// shows that the click is counted from the item on top. Row 13 of column 45 is the window's
// corner, below the bar's last arrow: a click there neither sounds a refusal nor moves the
// highlight, so Enter gives 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollMouse,
    ::testing::ValuesIn(std::vector<ScrollMouseCase>{
        {"ClickOnItemChoosesIt", [](ScriptedBackend& s) { s.Click(10, 30); }, 3, 0},
        {"ClickAfterScrollingCountsFromTop",
         [](ScriptedBackend& s) { s.Key(keys::End).Idle(1).Click(9, 22); }, 17, 0},
        {"RightReleaseAnywhereCancels", [](ScriptedBackend& s) { s.Click(2, 70, 1); }, 0, 0},
        {"RightReleaseOnItemCancels", [](ScriptedBackend& s) { s.Click(9, 30, 1); }, 0, 0},
        {"LeftClickOutsideRefused",
         [](ScriptedBackend& s) { s.Click(20, 5).Idle(1).Key(keys::Down).Key(keys::Enter); }, 2, 1},
        {"LeftClickOnTheBarIsNoRefusal", [](ScriptedBackend& s) { s.Click(13, 45).Idle(1).Key(keys::Enter); },
         1, 0},
    }),
    CaseName<ScrollMouseCase>);

TEST_F(Menus, ScrollWithMouseButFewItemsHasNoBar) {
  // Four items fit into the five rows, so there is nothing to scroll, and column 45 must keep its
  // plain frame on item rows 8 to 11 although the mouse is on.
  Scroll m(4);
  m.mouse = true;
  b->Look();
  b->Key(kEnter);
  m.Run();
  const Screen& s = b->shots.at(0);
  for (int r = 8; r <= 11; ++r) EXPECT_EQ(s.at(r, 45).ch, 179);
}

TEST_F(Menus, ScrollIgnoresClickFromBeforeItOpened) {
  // Row 10 would be item 3 in this window, so an old click taken as an answer would show as 3
  // instead of 1.
  b->Click(10, 30);
  con.ReadKey();
  con.ReadKey();
  Scroll m(20);
  m.mouse = true;
  b->Idle(1);
  b->Key(kEnter);
  m.Run();
  EXPECT_EQ(m.result, 1);
}

}  // namespace
}  // namespace zob
