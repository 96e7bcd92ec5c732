// The field editor: one single-line field edited in place, with insert and
// overwrite typing, per-type character sets and the exit keys.
#include "ui/field_editor.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "console/console.h"

namespace zob {
namespace {

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kAlnum = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789 ";

// ASCII letters only, whatever the locale; other characters pass unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool MakesUpperCase(FieldType type) { return type == FieldType::UpperAlnum || type == FieldType::UpperAny; }

// Whether the field type takes character c at cursor position pos.
bool Accepts(FieldType type, const std::string& text, int pos, char c) {
  auto in = [c](std::string_view set) { return set.find(c) != std::string_view::npos; };
  // A minus may stand only at position 1, and nothing may be typed over or in front of one already
  // there: with "-5" a digit is refused at position 1 and taken at position 2.
  auto minusRules = [&](std::string_view set) {
    if (!in(set)) return false;
    if (c == '-' && pos != 1) return false;
    if (pos == 1 && !text.empty() && text[0] == '-') return false;
    return true;
  };
  switch (type) {
    case FieldType::Digits: return in("0123456789");
    case FieldType::Whole: return minusRules("0123456789-");
    case FieldType::Decimal: return minusRules("-01234567890.");
    case FieldType::UpperAlnum:
    case FieldType::Alnum: return in(kAlnum);
    case FieldType::Letters: return in(kLetters);
    case FieldType::YesNo: return in("YyNn");
    case FieldType::UpperAny:
    case FieldType::Any: return true;
  }
  // Reached only by a type the switch does not list, which then takes any character.
  return true;
}

// The text being edited, the cursor (1 is the first position) and the mode.
struct Editing {
  std::string text;
  // Stays between 1 and text.size() + 1; the character under the cursor is text[pos - 1], and the
  // last position has none.
  int pos = 1;
  bool insert = true;
};

// Tells GetField what to do after a key: move the cursor, redraw, change the cursor's shape, beep
// or end the field.
enum class Change : uint8_t { CursorMoved, TextChanged, ModeChanged, Refused, Leave };

// Puts c at the cursor and steps past it; a refusal leaves the text and the cursor as they were.
Change Type(Editing& e, FieldType type, int length, char c) {
  if (length == 0 || !Accepts(type, e.text, e.pos, c)) return Change::Refused;
  const int textLen = static_cast<int>(e.text.size());
  if (!e.insert) {
    // Overwriting may also append while there is room: with "AB", length 3 and the cursor at 3, C
    // is added and the cursor goes to 4, where the next character is refused.
    if (e.pos == textLen + 1 && e.pos <= length)
      e.text.push_back(c);
    else if (e.pos <= textLen)
      e.text[static_cast<size_t>(e.pos - 1)] = c;
    else
      return Change::Refused;
    ++e.pos;
  } else if (e.text.empty()) {
    e.text.assign(1, c);
    e.pos = 2;
  } else if (textLen < length) {
    // Inserting pushes the rest to the right, so a full field refuses it even with the cursor
    // inside the text.
    e.text.insert(static_cast<size_t>(e.pos - 1), 1, c);
    ++e.pos;
  } else {
    return Change::Refused;
  }
  return Change::TextChanged;
}

Change ApplyExtended(Editing& e, int length, const Key& key) {
  const int textLen = static_cast<int>(e.text.size());
  if (key == keys::Left) {
    e.pos = std::max(e.pos - 1, 1);
  } else if (key == keys::Right) {
    // The cursor may stop one place behind the text, where typing appends.
    if (e.pos <= textLen) ++e.pos;
  } else if (key == keys::Home) {
    e.pos = 1;
  } else if (key == keys::End) {
    // In a full field End stops on the last character: with length 5, five characters give
    // position 5 and three give 4. The outer max keeps the cursor at 1 when length is 0.
    e.pos = std::max(std::min(textLen + 1, length), 1);
  } else if (key == keys::Ins) {
    e.insert = !e.insert;
    return Change::ModeChanged;
  } else if (key == keys::Del) {
    if (e.text.empty()) return Change::Refused;
    if (e.pos <= textLen) e.text.erase(static_cast<size_t>(e.pos - 1), 1);
    return Change::TextChanged;
  } else {
    return Change::Leave;
  }
  return Change::CursorMoved;
}

// One key's effect on the field.
Change Apply(Editing& e, const FieldSpec& field, const Key& key) {
  if (key.IsExtended()) return ApplyExtended(e, std::max(field.length, 0), key);
  if (key == keys::Backspace) {
    if (e.text.empty() || e.pos == 1) return Change::Refused;
    // The character left of the cursor has index pos - 2: with "ABC" and the cursor at 3 the B
    // goes, and the cursor moves to 2.
    e.text.erase(static_cast<size_t>(e.pos - 2), 1);
    --e.pos;
    return Change::TextChanged;
  }
  // Tested before the key is treated as text, since a field of type Any would accept these as
  // characters.
  if (key == keys::Tab || key == keys::Enter || key == keys::Esc) return Change::Leave;
  char c = static_cast<char>(key.character());
  if (MakesUpperCase(field.type)) c = Upper(c);
  return Type(e, field.type, std::max(field.length, 0), c);
}

// Called only for a key that Apply answered with Leave, so what falls through to the end is an
// extended key; the caller finds which one in the result's key.
FieldExit ExitOf(const Key& key) {
  if (key == keys::Enter) return FieldExit::Enter;
  if (key == keys::Tab) return FieldExit::Tab;
  if (key == keys::Esc) return FieldExit::Esc;
  if (key == keys::ShiftTab) return FieldExit::ShiftTab;
  return FieldExit::ExtendedKey;
}

class FieldView {
 public:
  FieldView(Console& con, const FieldSpec& field)
      : field_(field), length_(static_cast<size_t>(std::max(field.length, 0))), con_(con) {}

  // The value as it starts: the fill when empty, else blanks behind it.
  void DrawStart(const std::string& text) const {
    con_.FastPrint(std::string(length_, text.empty() ? static_cast<char>(field_.fill) : ' '), field_.row,
                   field_.col, field_.editAttr);
    con_.FastPrint(text, field_.row, field_.col, field_.editAttr);
  }
  void DrawEditing(const Editing& e) const {
    con_.FastPrint(e.text, field_.row, field_.col, field_.editAttr);
    DrawRest(e.text, static_cast<char>(field_.fill));
    PlaceCursor(e);
  }
  // The text in the colour of a field left, without the fill.
  void DrawDone(const std::string& text) const {
    con_.FastPrint(text, field_.row, field_.col, field_.doneAttr);
    DrawRest(text, ' ');
    con_.SetCursorVisible(false);
  }
  void PlaceCursor(const Editing& e) const { con_.Locate(field_.row, field_.col + e.pos - 1); }
  void ShowMode(const Editing& e) const {
    con_.SetCursorShape(e.insert ? CursorState::Underline : CursorState::Block);
  }

 private:
  void DrawRest(const std::string& text, char ch) const {
    if (text.size() < length_)
      con_.FastPrint(std::string(length_ - text.size(), ch), field_.row,
                     field_.col + static_cast<int>(text.size()), field_.editAttr);
  }
  const FieldSpec& field_;
  size_t length_;
  Console& con_;
};

// What ended a wait for input in the field.
struct FieldInput {
  Key key;
  std::optional<CellPos> click;
  bool altHeld = false;
};

// Waits for a key or a left-button release. A key that came with Alt held
// is left waiting: the field ends on it without reading it.
FieldInput WaitForFieldInput(Console& con, const Mouse& mouse) {
  const FieldInput altHeld{{}, std::nullopt, true};
  for (;;) {
    if (con.PeekKey().alt()) return altHeld;
    if (const ButtonHistory release = mouse.Releases(MouseButton::Left); release.times > 0)
      return FieldInput{{}, release.last, false};
    // Looking at the mouse may have taken in a key.
    const Key next = con.PeekKey();
    if (next.alt()) return altHeld;
    if (!next.empty()) return FieldInput{con.ReadKey(), std::nullopt, false};
    con.PumpInput(40);
  }
}

// The value as the field starts with it, drawn, the cursor shown on it.
Editing StartEditing(Console& con, const FieldSpec& field, const FieldView& view) {
  Editing e;
  e.text = field.value.substr(0, static_cast<size_t>(std::max(field.length, 0)));
  e.insert = field.startInInsertMode;
  e.pos = e.insert ? static_cast<int>(e.text.size()) + 1 : 1;
  view.DrawStart(e.text);
  view.ShowMode(e);
  view.PlaceCursor(e);
  con.SetCursorVisible(true);
  return e;
}

}  // namespace

FieldResult GetField(Console& con, const FieldSpec& field) {
  const Mouse mouse(con, field.mouse);
  // An earlier click must not end the field.
  mouse.Hide();
  mouse.Releases(MouseButton::Left);

  const FieldView view(con, field);
  Editing e = StartEditing(con, field, view);

  FieldResult result;
  for (;;) {
    mouse.Show();
    const FieldInput in = WaitForFieldInput(con, mouse);
    mouse.Hide();
    if (in.altHeld) {
      result.exit = FieldExit::AltHeld;
      break;
    }
    if (in.click) {
      result.exit = FieldExit::Click;
      result.click = *in.click;
      break;
    }
    const Change change = Apply(e, field, in.key);
    if (change == Change::Leave) {
      result.exit = ExitOf(in.key);
      result.key = in.key;
      break;
    }
    if (change == Change::Refused && field.beep) con.RefusalSound();
    if (change == Change::CursorMoved) view.PlaceCursor(e);
    if (change == Change::ModeChanged) view.ShowMode(e);
    if (change == Change::TextChanged) view.DrawEditing(e);
  }

  result.text = e.text;
  view.DrawDone(e.text);
  mouse.Show();
  return result;
}

}  // namespace zob
