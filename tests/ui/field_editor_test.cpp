/*
 * Queues keys and mouse events in a recording backend, runs GetField on the shared console, and
 * checks the returned FieldResult along with the screen, cursor and tones. GetField consumes the
 * script while it runs, so everything is queued beforehand and ends with an event that leaves the
 * field. Look entries in a script take snapshots on the way, which is how the states before
 * leaving are checked. Three parameterised suites cover editing, ways of leaving and Alt
 * combinations from tables; single tests cover the mouse, drawing and the cursor.
 */
#include "ui/field_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "support/recording_backend.h"

namespace zob {
namespace {

// The same console serves every test here, so what one test leaves on it is still there until
// something resets it.
Console& con = TestConsole();

using testing::InstallRecordingBackend;
using testing::RecordingBackend;
using testing::Refusals;
using testing::Text;

const Key kHome = keys::Home, kEnd = keys::End, kLeft = keys::Left, kRight = keys::Right, kIns = keys::Ins,
          kDel = keys::Del, kBack = keys::Backspace;

// A key, or a text typed character by character.
struct Piece {
  Piece(Key k) : keys{k} {}  // NOLINT: pieces are written as keys or texts
  Piece(const char* text) {  // NOLINT
    // The closing zero is not typed, so an empty text adds no key.
    for (const char* c = text; *c != 0; ++c) keys.push_back(Key::Char(*c));
  }
  std::vector<Key> keys;
};

// Joins the pieces in order: {kHome, "3-"} becomes three keys, Home, '3' and '-'.
std::vector<Key> Keys(std::initializer_list<Piece> pieces) {
  std::vector<Key> out;
  for (const Piece& p : pieces) out.insert(out.end(), p.keys.begin(), p.keys.end());
  return out;
}

// The set-up's kind of field, at row 5, column 10, five characters wide.
FieldSpec AField() {
  // The tests change single members of this. Fill 176 is the '\xB0' that the drawing tests look
  // for, and the two attributes differ so that they can tell a field being edited (31) from the
  // text of one that was left (30).
  return FieldSpec{.row = 5,
                   .col = 10,
                   .length = 5,
                   .type = FieldType::Any,
                   .fill = 176,
                   .editAttr = 31,
                   .doneAttr = 30,
                   .startInInsertMode = true,
                   .mouse = true,
                   .beep = true};
}

class FieldEditor : public ::testing::Test {
 protected:
  void SetUp() override { b = InstallRecordingBackend(); }
  // Adds no leaving key; the test has to queue one itself, here or afterwards.
  void Script(const std::vector<Key>& keys) {
    for (const Key& k : keys) b->Key(k);
  }
  std::shared_ptr<RecordingBackend> b;
};

// Typing, moving and deleting: what the field holds when Enter leaves it,
// and how many keys were refused.
struct EditCase {
  // Becomes part of the test's name, so it must be unique in its table and hold only letters,
  // digits and underscores.
  const char* name;
  FieldType type;
  int length;
  // Also decides where the cursor starts: after the text in insert mode, on the first cell in
  // overwrite mode. That is why "xy" typed over "abc" gives "xyc" without any Home.
  bool insert;
  std::string value;
  std::vector<Key> keys;
  std::string want;
  int refused;
};

class Editing : public FieldEditor, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Editing, ResultAndRefusals) {
  const EditCase& c = GetParam();
  FieldSpec f = AField();
  f.type = c.type;
  f.length = c.length;
  f.startInInsertMode = c.insert;
  f.value = c.value;
  Script(c.keys);
  // Enter is added to every case, so the key lists in the table hold none that leaves the field.
  b->Key(keys::Enter);
  const FieldResult r = GetField(con, f);
  EXPECT_EQ(r.text, c.want);
  // Counted apart from the text, since a key that is refused and one that quietly does nothing
  // leave the same text: Del past the end of "abc" counts 0, Del in an empty field counts 1.
  EXPECT_EQ(Refusals(*b), c.refused);
  EXPECT_EQ(r.exit, FieldExit::Enter);
  EXPECT_TRUE(b->Done());
}

// Some rows traced. WholeNothingBeforeMinus: Home puts the cursor on the minus of "-5", where '3'
// may not go before it and a second '-' is not allowed, so 2 refusals. RightPastFullEndRefused: in
// a full field of three cells, Right may go one place past the last cell, where 'z' finds no room;
// End in the row above stops on the last cell, so 'z' replaces 'c'. InsToggles: 'a' is inserted
// before "bc", then 'X' overwrites the 'b', giving "aXc". ZeroLengthTakesNothing: the value is cut
// to nothing and 'd' is refused.
const EditCase kEditCases[] = {
    // character sets and case rules
    {"DigitsOnly", FieldType::Digits, 5, true, "", Keys({"12a3 "}), "123", 2},
    {"DigitsLowerCode", FieldType::Digits, 5, true, "", Keys({"4x-5"}), "45", 2},
    {"WholeMinusFirstOnly", FieldType::Whole, 5, true, "", Keys({"-5-"}), "-5", 1},
    {"WholeNothingBeforeMinus", FieldType::Whole, 5, true, "-5", Keys({kHome, "3-"}), "-5", 2},
    {"WholeMinusInsertedAtStart", FieldType::Whole, 5, true, "5", Keys({kHome, "-"}), "-5", 0},
    {"FloatPointsAndMinus", FieldType::Decimal, 6, true, "", Keys({"-1.2.3"}), "-1.2.3", 0},
    {"FloatRefusesLetters", FieldType::Decimal, 6, true, "", Keys({"1e-"}), "1", 2},
    {"UpperAlnumTurnsUp", FieldType::UpperAlnum, 8, true, "", Keys({"b-9 z%"}), "B-9 Z", 1},
    {"AlnumKeepsCase", FieldType::Alnum, 8, true, "", Keys({"b-9 Z!"}), "b-9 Z", 1},
    {"LettersOnly", FieldType::Letters, 5, true, "", Keys({"aB1 c"}), "aBc", 2},
    {"LettersLowerCode", FieldType::Letters, 5, true, "", Keys({"xY-"}), "xY", 1},
    {"YesNoAsTyped", FieldType::YesNo, 3, true, "", Keys({"yxN"}), "yN", 1},
    {"YesNoLowerCode", FieldType::YesNo, 3, true, "", Keys({"nY1"}), "nY", 1},
    {"AnyUpper", FieldType::UpperAny, 6, true, "", Keys({"a%b~"}), "A%B~", 0},
    {"AnyAsTyped", FieldType::Any, 6, true, "", Keys({"a%B~"}), "a%B~", 0},
    {"EmptyTypeAnything", FieldType::Any, 6, true, "", Keys({"a%B~"}), "a%B~", 0},
    // insert and overwrite typing
    {"InsertInMiddle", FieldType::Any, 5, true, "ac", Keys({kLeft, "b"}), "abc", 0},
    {"InsertAtStart", FieldType::Any, 5, true, "bc", Keys({kHome, "a"}), "abc", 0},
    {"InsertIntoFullRefused", FieldType::Any, 3, true, "abc", Keys({kHome, "z"}), "abc", 1},
    {"InsertEmptyThenMore", FieldType::Any, 5, true, "", Keys({"12"}), "12", 0},
    {"OverwriteReplaces", FieldType::Any, 5, false, "abc", Keys({"xy"}), "xyc", 0},
    {"OverwriteAppendsAtEnd", FieldType::Any, 5, false, "ab", Keys({kEnd, "cd"}), "abcd", 0},
    {"OverwriteSingleThenFull", FieldType::Digits, 1, false, "4", Keys({"78"}), "7", 1},
    {"InsToggles", FieldType::Any, 5, false, "bc", Keys({kIns, "a", kIns, "X"}), "aXc", 0},
    // Home, End and Right past the end of a full field
    {"EndStopsOnLastCell", FieldType::Any, 3, false, "abc", Keys({kEnd, "z"}), "abz", 0},
    {"RightPastFullEndRefused", FieldType::Any, 3, false, "abc", Keys({kRight, kRight, kRight, kRight, "z"}),
     "abc", 1},
    {"RightStopsAtTextEnd", FieldType::Any, 5, false, "ab", Keys({kRight, kRight, kRight, kRight, "c"}),
     "abc", 0},
    {"LeftStopsAtStart", FieldType::Any, 5, true, "ab", Keys({kLeft, kLeft, kLeft, "z"}), "zab", 0},
    {"EndOnShortText", FieldType::Any, 5, false, "ab", Keys({kEnd, "c"}), "abc", 0},
    // Del and Backspace
    {"DelUnderCursor", FieldType::Any, 5, false, "abc", Keys({kRight, kDel}), "ac", 0},
    {"DelPastEndDoesNothing", FieldType::Any, 5, true, "abc", Keys({kDel}), "abc", 0},
    {"DelEmptyRefused", FieldType::Any, 5, true, "", Keys({kDel}), "", 1},
    {"BackspaceBeforeCursor", FieldType::Any, 5, true, "abc", Keys({kLeft, kBack}), "ac", 0},
    {"BackspaceAtStartRefused", FieldType::Any, 5, false, "abc", Keys({kBack}), "abc", 1},
    {"BackspaceEmptyRefused", FieldType::Any, 5, true, "", Keys({kBack}), "", 1},
    {"BackspaceToEmptyThenRefused", FieldType::Any, 5, true, "a", Keys({kBack, kBack}), "", 1},
    // a field with no room
    {"ZeroLengthTakesNothing", FieldType::Any, 0, true, "abc", Keys({"d"}), "", 1},
};

// The function names each test after its row; without it they would only be numbered.
INSTANTIATE_TEST_SUITE_P(Cases, Editing, ::testing::ValuesIn(kEditCases),
                         [](const ::testing::TestParamInfo<EditCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(FieldEditor, RefusalsAreSilentWithoutBeep) {
  FieldSpec f = AField();
  f.type = FieldType::Digits;
  f.beep = false;
  // Two refusals, the letter in a digits field and Backspace in an empty one, then a digit that is
  // taken.
  Script(Keys({"a", kBack, "1"}));
  b->Key(keys::Enter);
  EXPECT_EQ(GetField(con, f).text, "1");
  EXPECT_TRUE(b->tones.empty());
}

// How the field was left.
struct ExitCase {
  const char* name;
  Key key;
  FieldExit exit;
};

class Leaving : public FieldEditor, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(Leaving, SetsExitKeyAndKeepsTheEdit) {
  const ExitCase& c = GetParam();
  FieldSpec f = AField();
  f.value = "ab";
  // The field starts in insert mode with the cursor behind "ab", so 'c' makes "abc" before the
  // leaving key arrives. No Enter follows: the key under test has to end the field by itself.
  Script(Keys({"c", c.key}));
  const FieldResult r = GetField(con, f);
  EXPECT_EQ(r.exit, c.exit);
  // Several keys share FieldExit::ExtendedKey, so a caller can tell Up from F1 only by this
  // member.
  EXPECT_EQ(r.key, c.key);
  EXPECT_EQ(r.text, "abc");  // even after Esc
  EXPECT_EQ(Refusals(*b), 0);
}

// Shift-Tab has an exit value of its own, while the arrows, the page keys and F1 come back as
// ExtendedKey.
INSTANTIATE_TEST_SUITE_P(Keys, Leaving,
                         ::testing::Values(ExitCase{"Enter", keys::Enter, FieldExit::Enter},
                                           ExitCase{"Tab", keys::Tab, FieldExit::Tab},
                                           ExitCase{"Esc", keys::Esc, FieldExit::Esc},
                                           ExitCase{"ShiftTab", keys::ShiftTab, FieldExit::ShiftTab},
                                           ExitCase{"Up", keys::Up, FieldExit::ExtendedKey},
                                           ExitCase{"Down", keys::Down, FieldExit::ExtendedKey},
                                           ExitCase{"PgUp", keys::PgUp, FieldExit::ExtendedKey},
                                           ExitCase{"PgDn", keys::PgDn, FieldExit::ExtendedKey},
                                           ExitCase{"F1", keys::F1, FieldExit::ExtendedKey}),
                         [](const ::testing::TestParamInfo<ExitCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(FieldEditor, ClickAnywhereLeavesWithRowAndColumn) {
  FieldSpec f = AField();
  f.value = "7";
  // Press and release lie on different cells, both outside the field on row 5. The result must
  // carry the cell of the release, 12,40, not 3,3.
  b->Idle(1).Press(3, 3).Release(12, 40);
  const FieldResult r = GetField(con, f);
  EXPECT_EQ(r.exit, FieldExit::Click);
  EXPECT_EQ(r.click, (CellPos{12, 40}));
  EXPECT_EQ(r.text, "7");
}

TEST_F(FieldEditor, EarlierClickDoesNotEndTheField) {
  // A release that happened before the call is thrown away on entry.
  con.ResetMouse();
  b->Click(2, 2);
  con.ReadKey();
  con.ReadKey();
  // Queued only after the two reads above, so that they cannot take the 5 meant for the field.
  b->Type("5").Key(keys::Enter);
  const FieldResult r = GetField(con, AField());
  EXPECT_EQ(r.exit, FieldExit::Enter);
  EXPECT_EQ(r.text, "5");
}

TEST_F(FieldEditor, WithoutMouseClicksAreIgnored) {
  FieldSpec f = AField();
  f.mouse = false;
  // If the click counted, the field would end with FieldExit::Click before Tab is reached.
  b->Click(12, 40).Key(keys::Tab);
  EXPECT_EQ(GetField(con, f).exit, FieldExit::Tab);
}

// Every key that comes with Alt held ends the field without being read: it
// stays in the keyboard buffer for the caller.
class AltHeld : public FieldEditor, public ::testing::WithParamInterface<Key> {};

TEST_P(AltHeld, EndsTheFieldAndStaysWaiting) {
  FieldSpec f = AField();
  f.value = "ab";
  // The Alt combination comes while the field waits for input.
  b->Type("c").Idle(2).Key(GetParam());
  const FieldResult r = GetField(con, f);
  EXPECT_EQ(r.exit, FieldExit::AltHeld);
  EXPECT_EQ(r.text, "abc");
  EXPECT_EQ(Refusals(*b), 0);
  // Read after GetField has returned: had the field consumed the key, it would not come back here.
  const Key waiting = con.ReadKey();
  EXPECT_EQ(waiting, GetParam());
  EXPECT_TRUE(waiting.alt());
}

constexpr Modifiers kAlt{.alt = true};
// The last value is a plain character that differs from typed text only in its modifier. It shows
// that the Alt flag ends the field, not a particular key code.
INSTANTIATE_TEST_SUITE_P(Keys, AltHeld,
                         ::testing::Values(Key::Extended(31, kAlt),   // Alt-S
                                           Key::Extended(120, kAlt),  // Alt-1
                                           Key::Extended(104, kAlt),  // Alt-F1
                                           Key::Extended(152, kAlt),  // Alt-Up
                                           Key::Extended(157, kAlt),  // Alt-Right
                                           Key::Extended(Scan::AltEnter, kAlt),
                                           Key::Extended(Scan::AltBackspace, kAlt),
                                           Key::Extended(Scan::AltTab, kAlt),
                                           Key::Extended(Scan::AltEsc, kAlt),
                                           Key::Extended(52, kAlt),  // Alt-.
                                           Key::Char('!', kAlt)));   // no scan code

TEST_F(FieldEditor, LongValueIsCut) {
  FieldSpec f = AField();
  f.length = 3;
  f.value = "abcdef";
  b->Key(keys::Enter);
  EXPECT_EQ(GetField(con, f).text, "abc");
  // Reads one cell more than the field has, so a fourth character drawn past its end would show
  // up.
  EXPECT_EQ(Text(5, 10, 4), "abc ");
}

TEST_F(FieldEditor, FillShowsOnEmptyFieldAndAfterFirstEditOnly) {
  FieldSpec f = AField();
  f.value = "ab";
  // Look takes a snapshot at this point of the script: the first shows the field before any key,
  // the second after 'c'.
  b->Look();
  b->Type("c");
  b->Look();
  b->Key(keys::Enter);
  GetField(con, f);
  // An ASSERT, as the lines below index both snapshots.
  ASSERT_EQ(b->shots.size(), 2u);
  // before the first edit: blanks behind the text
  EXPECT_EQ(Text(b->shots[0], 5, 10, 5), "ab   ");
  // Column 14 is the last of the five cells from column 10, so this is the colour behind the text.
  EXPECT_EQ(b->shots[0].at(5, 14).attr, 31);
  // after it: fill characters
  EXPECT_EQ(Text(b->shots[1], 5, 10, 5), "abc" + std::string(2, '\xB0'));
  EXPECT_EQ(b->shots[1].at(5, 14).attr, 31);
  // once left: the text in the done colour, blanks in the edit colour
  EXPECT_EQ(Text(5, 10, 5), "abc  ");
  // The text "abc" covers columns 10 to 12; column 13 is the first blank behind it.
  EXPECT_EQ(con.screen().at(5, 10).attr, 30);
  EXPECT_EQ(con.screen().at(5, 12).attr, 30);
  EXPECT_EQ(con.screen().at(5, 13).attr, 31);
}

TEST_F(FieldEditor, EmptyValueShowsFillEverywhere) {
  b->Look();
  b->Key(keys::Esc);
  GetField(con, AField());
  ASSERT_EQ(b->shots.size(), 1u);
  // An empty field shows its fill before any key, unlike one that starts with a value. The sixth
  // cell lies outside and must stay blank.
  EXPECT_EQ(Text(b->shots[0], 5, 10, 6), std::string(5, '\xB0') + " ");
  EXPECT_EQ(Text(5, 10, 5), "     ");
}

TEST_F(FieldEditor, CursorShapeAndPlaceFollowTheMode) {
  FieldSpec f = AField();
  f.value = "abc";
  b->Look();
  b->Key(kIns);
  b->Look();
  b->Key(kLeft);
  b->Look();
  b->Key(keys::Enter);
  GetField(con, f);
  ASSERT_EQ(b->cursors.size(), 3u);
  // insert: after the last character, underline
  EXPECT_TRUE(b->cursors[0].visible);
  EXPECT_EQ(b->cursors[0].shape, CursorState::Underline);
  EXPECT_EQ(b->cursors[0].row, 5);
  // Three characters from column 10 put the cursor at 10 + 3 = 13. Ins then changes the shape
  // alone, and Left takes it to 12.
  EXPECT_EQ(b->cursors[0].col, 13);
  EXPECT_EQ(b->cursors[1].shape, CursorState::Block);
  EXPECT_EQ(b->cursors[2].col, 12);
  // left hidden, with the shape of the last mode
  EXPECT_FALSE(con.cursor().visible);
  // Ins was pressed once, so the field ended in overwrite mode, whose shape is the block.
  EXPECT_EQ(con.cursor().shape, CursorState::Block);
}

TEST_F(FieldEditor, OverwriteStartsOnFirstCell) {
  FieldSpec f = AField();
  f.startInInsertMode = false;
  f.value = "4";
  // With a single cell, one key fills the field: the cursor goes from column 10 to 11, where a
  // further character would be refused, as in OverwriteSingleThenFull.
  f.length = 1;
  b->Look();
  b->Type("7");
  b->Look();
  b->Key(keys::Enter);
  const FieldResult r = GetField(con, f);
  ASSERT_EQ(b->cursors.size(), 2u);
  EXPECT_EQ(b->cursors[0].col, 10);
  EXPECT_EQ(b->cursors[0].shape, CursorState::Block);
  EXPECT_EQ(b->cursors[1].col, 11);  // just past the field
  EXPECT_EQ(r.text, "7");
}

}  // namespace
}  // namespace zob
