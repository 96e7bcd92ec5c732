#include "ui/field_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "screen_recorder.h"

namespace zob {
namespace {

using testing_ui::Chars;
using testing_ui::InstallRecorder;
using testing_ui::Refusals;
using testing_ui::Repeat;
using testing_ui::ScreenRecorder;

const Key kHome = ExtKey(scan::Home), kEnd = ExtKey(scan::End), kLeft = ExtKey(scan::Left),
          kRight = ExtKey(scan::Right), kIns = ExtKey(scan::Ins), kDel = ExtKey(scan::Del);
const Key kBack = "\b";

// Keys in order: an extended key stays whole, any other piece is typed
// character by character.
std::vector<Key> Keys(std::initializer_list<Key> pieces) {
  std::vector<Key> out;
  for (const Key& p : pieces) {
    if (IsExtended(p)) {
      out.push_back(p);
    } else {
      for (char c : p) out.emplace_back(1, c);
    }
  }
  return out;
}

struct Field {
  int row = 5, col = 10, length = 5;
  std::string type = "x";
  int fill = 176, editAttr = 31, doneAttr = 30, startMode = 1;
  int insertCursor = 7, overwriteCursor = 12, mouse = -1, beep = 2;
  std::string value;
  std::string result = "untouched", exitKey = "keep";

  void Edit() {
    GetField(row, col, length, type, fill, editAttr, doneAttr, startMode, insertCursor,
             overwriteCursor, mouse, beep, value, result, exitKey);
  }
};

class FieldEditor : public ::testing::Test {
 protected:
  void SetUp() override { b = InstallRecorder(); }
  void Script(const std::vector<Key>& keys) {
    for (const Key& k : keys) b->Key(k);
  }
  std::shared_ptr<ScreenRecorder> b;
};

// Typing, moving and deleting: what the field holds when Enter leaves it,
// and how many keys were refused.
struct EditCase {
  const char* name;
  std::string type;
  int length;
  int startMode;
  std::string value;
  std::vector<Key> keys;
  std::string want;
  int refused;
};

class Editing : public FieldEditor, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Editing, ResultAndRefusals) {
  const EditCase& c = GetParam();
  Field f;
  f.type = c.type;
  f.length = c.length;
  f.startMode = c.startMode;
  f.value = c.value;
  Script(c.keys);
  b->Key("\r");
  f.Edit();
  EXPECT_EQ(f.result, c.want);
  EXPECT_EQ(Refusals(*b), c.refused);
  EXPECT_EQ(f.exitKey, "\r");
  EXPECT_TRUE(b->Done());
}

const EditCase kEditCases[] = {
    // character sets and case rules
    {"DigitsOnly", "I", 5, 1, "", Keys({"12a3 "}), "123", 2},
    {"DigitsLowerCode", "i", 5, 1, "", Keys({"4x-5"}), "45", 2},
    {"WholeMinusFirstOnly", "W", 5, 1, "", Keys({"-5-"}), "-5", 1},
    {"WholeNothingBeforeMinus", "w", 5, 1, "-5", Keys({kHome, "3-"}), "-5", 2},
    {"WholeMinusInsertedAtStart", "W", 5, 1, "5", Keys({kHome, "-"}), "-5", 0},
    {"FloatPointsAndMinus", "F", 6, 1, "", Keys({"-1.2.3"}), "-1.2.3", 0},
    {"FloatRefusesLetters", "f", 6, 1, "", Keys({"1e-"}), "1", 2},
    {"UpperAlnumTurnsUp", "A", 8, 1, "", Keys({"b-9 z%"}), "B-9 Z", 1},
    {"AlnumKeepsCase", "a", 8, 1, "", Keys({"b-9 Z!"}), "b-9 Z", 1},
    {"LettersOnly", "B", 5, 1, "", Keys({"aB1 c"}), "aBc", 2},
    {"LettersLowerCode", "b", 5, 1, "", Keys({"xY-"}), "xY", 1},
    {"YesNoAsTyped", "YN", 3, 1, "", Keys({"yxN"}), "yN", 1},
    {"YesNoLowerCode", "yn", 3, 1, "", Keys({"nY1"}), "nY", 1},
    {"AnyUpper", "X", 6, 1, "", Keys({"a%b~"}), "A%B~", 0},
    {"AnyAsTyped", "x", 6, 1, "", Keys({"a%B~"}), "a%B~", 0},
    {"EmptyTypeAnything", "", 6, 1, "", Keys({"a%B~"}), "a%B~", 0},
    {"UnknownTypeAnything", "Q", 6, 1, "", Keys({"a%B"}), "a%B", 0},
    // insert and overwrite typing
    {"InsertInMiddle", "x", 5, 1, "ac", Keys({kLeft, "b"}), "abc", 0},
    {"InsertAtStart", "x", 5, 1, "bc", Keys({kHome, "a"}), "abc", 0},
    {"InsertIntoFullRefused", "x", 3, 1, "abc", Keys({kHome, "z"}), "abc", 1},
    {"InsertEmptyThenMore", "x", 5, 1, "", Keys({"12"}), "12", 0},
    {"OverwriteReplaces", "x", 5, 0, "abc", Keys({"xy"}), "xyc", 0},
    {"OverwriteAppendsAtEnd", "x", 5, 0, "ab", Keys({kEnd, "cd"}), "abcd", 0},
    {"OverwriteSingleThenFull", "I", 1, 0, "4", Keys({"78"}), "7", 1},
    {"InsToggles", "x", 5, 0, "bc", Keys({kIns, "a", kIns, "X"}), "aXc", 0},
    // Home, End and Right past the end of a full field
    {"EndStopsOnLastCell", "x", 3, 0, "abc", Keys({kEnd, "z"}), "abz", 0},
    {"RightPastFullEndRefused", "x", 3, 0, "abc", Keys({kRight, kRight, kRight, kRight, "z"}),
     "abc", 1},
    {"RightStopsAtTextEnd", "x", 5, 0, "ab", Keys({kRight, kRight, kRight, kRight, "c"}), "abc",
     0},
    {"LeftStopsAtStart", "x", 5, 1, "ab", Keys({kLeft, kLeft, kLeft, "z"}), "zab", 0},
    {"EndOnShortText", "x", 5, 0, "ab", Keys({kEnd, "c"}), "abc", 0},
    // Del and Backspace
    {"DelUnderCursor", "x", 5, 0, "abc", Keys({kRight, kDel}), "ac", 0},
    {"DelPastEndDoesNothing", "x", 5, 1, "abc", Keys({kDel}), "abc", 0},
    {"DelEmptyRefused", "x", 5, 1, "", Keys({kDel}), "", 1},
    {"BackspaceBeforeCursor", "x", 5, 1, "abc", Keys({kLeft, kBack}), "ac", 0},
    {"BackspaceAtStartRefused", "x", 5, 0, "abc", Keys({kBack}), "abc", 1},
    {"BackspaceEmptyRefused", "x", 5, 1, "", Keys({kBack}), "", 1},
    {"BackspaceToEmptyThenRefused", "x", 5, 1, "a", Keys({kBack, kBack}), "", 1},
    // a field with no room
    {"ZeroLengthTakesNothing", "x", 0, 1, "abc", Keys({"d"}), "", 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, Editing, ::testing::ValuesIn(kEditCases),
                         testing_ui::CaseName<EditCase>);

TEST_F(FieldEditor, RefusalsAreSilentWithoutBeep) {
  Field f;
  f.type = "I";
  f.beep = 0;
  Script(Keys({"a", kBack, "1"}));
  b->Key("\r");
  f.Edit();
  EXPECT_EQ(f.result, "1");
  EXPECT_TRUE(b->tones.empty());
}

// How the field was left, and what exitKey holds.
struct ExitCase {
  const char* name;
  Key key;
  std::string exitKey;
};

class Leaving : public FieldEditor, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(Leaving, SetsExitKeyAndKeepsTheEdit) {
  const ExitCase& c = GetParam();
  Field f;
  f.value = "ab";
  Script(Keys({"c", c.key}));
  f.Edit();
  EXPECT_EQ(f.exitKey, c.exitKey);
  EXPECT_EQ(f.result, "abc");  // even after Esc
  EXPECT_EQ(Refusals(*b), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Leaving,
    ::testing::Values(ExitCase{"Enter", "\r", "\r"}, ExitCase{"Tab", "\t", "\t"},
                      ExitCase{"Esc", "\x1b", "\x1b"},
                      ExitCase{"ShiftTab", ExtKey(scan::ShiftTab), "\x0f"},
                      ExitCase{"Up", ExtKey(scan::Up), std::string(1, 72)},
                      ExitCase{"Down", ExtKey(scan::Down), std::string(1, 80)},
                      ExitCase{"PgUp", ExtKey(scan::PgUp), std::string(1, 73)},
                      ExitCase{"PgDn", ExtKey(scan::PgDn), std::string(1, 81)},
                      ExitCase{"F1", ExtKey(scan::F1), std::string(1, 59)}),
    testing_ui::CaseName<ExitCase>);

TEST_F(FieldEditor, ClickAnywhereLeavesWithRowAndColumn) {
  Field f;
  f.value = "7";
  b->Idle(1).Press(3, 3).Release(12, 40);
  f.Edit();
  EXPECT_EQ(f.exitKey, "12:40");
  EXPECT_EQ(f.result, "7");
}

TEST_F(FieldEditor, EarlierClickDoesNotEndTheField) {
  // A release that happened before the call is thrown away on entry.
  int ax = 0, bx = 0, cx = 0, dx = 0;
  MouseCall(ax, bx, cx, dx, 1);
  b->Click(2, 2);
  ReadKey();
  ReadKey();
  Field f;
  b->Key("5").Key("\r");
  f.Edit();
  EXPECT_EQ(f.exitKey, "\r");
  EXPECT_EQ(f.result, "5");
}

TEST_F(FieldEditor, WithoutMouseClicksAreIgnored) {
  Field f;
  f.mouse = 0;
  b->Click(12, 40).Key("\t");
  f.Edit();
  EXPECT_EQ(f.exitKey, "\t");
}

TEST_F(FieldEditor, AltCombinationLeavesItWaitingAndExitKeyUnchanged) {
  Field f;
  f.value = "ab";
  b->Key("c").Key("s", true);
  f.Edit();
  EXPECT_EQ(f.exitKey, "keep");
  EXPECT_EQ(f.result, "abc");
  EXPECT_TRUE(AltKeyWaiting());
  EXPECT_EQ(ReadKey(), "s");
}

TEST_F(FieldEditor, AltScanCodeIsPutBackForTheCaller) {
  Field f;
  b->Key(ExtKey(31));  // Alt-S as the PC codes it
  f.Edit();
  EXPECT_EQ(f.exitKey, "keep");
  EXPECT_EQ(ReadKey(), ExtKey(31));
}

TEST_F(FieldEditor, LongValueIsCutAndWrittenBack) {
  Field f;
  f.length = 3;
  f.value = "abcdef";
  b->Key("\r");
  f.Edit();
  EXPECT_EQ(f.value, "abc");
  EXPECT_EQ(f.result, "abc");
  EXPECT_EQ(Chars(5, 10, 4), "abc ");
}

TEST_F(FieldEditor, FillShowsOnEmptyFieldAndAfterFirstEditOnly) {
  Field f;
  f.value = "ab";
  b->Look();
  b->Key("c");
  b->Look();
  b->Key("\r");
  f.Edit();
  ASSERT_EQ(b->shots.size(), 2u);
  // before the first edit: blanks behind the text
  EXPECT_EQ(Chars(b->shots[0], 5, 10, 5), "ab   ");
  EXPECT_EQ(b->shots[0].at(5, 14).attr, 31);
  // after it: fill characters
  EXPECT_EQ(Chars(b->shots[1], 5, 10, 5), "abc" + Repeat(176, 2));
  EXPECT_EQ(b->shots[1].at(5, 14).attr, 31);
  // once left: the text in the done colour, blanks in the edit colour
  EXPECT_EQ(Chars(5, 10, 5), "abc  ");
  EXPECT_EQ(TheScreen().at(5, 10).attr, 30);
  EXPECT_EQ(TheScreen().at(5, 12).attr, 30);
  EXPECT_EQ(TheScreen().at(5, 13).attr, 31);
}

TEST_F(FieldEditor, EmptyValueShowsFillEverywhere) {
  Field f;
  b->Look();
  b->Key("\x1b");
  f.Edit();
  ASSERT_EQ(b->shots.size(), 1u);
  EXPECT_EQ(Chars(b->shots[0], 5, 10, 6), Repeat(176, 5) + " ");
  EXPECT_EQ(Chars(5, 10, 5), "     ");
}

TEST_F(FieldEditor, CursorShapeAndPlaceFollowTheMode) {
  Field f;
  f.value = "abc";
  b->Look();
  b->Key(kIns);
  b->Look();
  b->Key(kLeft);
  b->Look();
  b->Key("\r");
  f.Edit();
  ASSERT_EQ(b->cursors.size(), 3u);
  // insert: after the last character, underline
  EXPECT_TRUE(b->cursors[0].visible);
  EXPECT_EQ(b->cursors[0].shape, CursorState::Underline);
  EXPECT_EQ(b->cursors[0].row, 5);
  EXPECT_EQ(b->cursors[0].col, 13);
  EXPECT_EQ(b->cursors[1].shape, CursorState::Block);
  EXPECT_EQ(b->cursors[2].col, 12);
  // left hidden, with the shape of the last mode
  EXPECT_FALSE(TheCursor().visible);
  EXPECT_EQ(TheCursor().shape, CursorState::Block);
}

TEST_F(FieldEditor, OverwriteStartsOnFirstCell) {
  Field f;
  f.startMode = 0;
  f.value = "4";
  f.length = 1;
  b->Look();
  b->Key("7");
  b->Look();
  b->Key("\r");
  f.Edit();
  ASSERT_EQ(b->cursors.size(), 2u);
  EXPECT_EQ(b->cursors[0].col, 10);
  EXPECT_EQ(b->cursors[0].shape, CursorState::Block);
  EXPECT_EQ(b->cursors[1].col, 11);  // just past the field
  EXPECT_EQ(f.result, "7");
}

}  // namespace
}  // namespace zob
