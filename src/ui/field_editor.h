// The field editor: one single-line field edited in place.
#pragma once
#include <cstdint>
#include <string>

#include "console/key.h"
#include "console/mouse.h"
#include "console/console.h"

namespace zob {

// What a field accepts.
enum class FieldType : uint8_t {
  Digits,      // 0 to 9
  Whole,       // digits, "-" only in front
  Decimal,     // digits and points, "-" only in front
  UpperAlnum,  // letters, digits, "-" and blank; letters made upper case
  Alnum,       // the same, the case as typed
  Letters,     // letters only
  YesNo,       // Y, y, N, n
  UpperAny,    // every character; letters made upper case
  Any,         // every character
};

struct FieldSpec {
  int row = 1, col = 1;  // where the field's first character is
  int length = 1;        // the text never grows longer
  FieldType type = FieldType::Any;
  uint8_t fill = 176;  // shown in the empty positions while editing
  int editAttr = 0x70, doneAttr = 0x07;
  // Insert mode with the cursor after the text, or overwrite mode with the
  // cursor on the first position.
  bool startInInsertMode = true;
  bool mouse = false;   // a mouse answered the reset
  bool beep = false;    // refused keys are heard
  std::string value{};  // the text to start from; cut to length
};

enum class FieldExit : uint8_t {
  Enter,
  Tab,
  Esc,
  ShiftTab,
  ExtendedKey,  // another extended key: Up, PgDn, a function key; in `key`
  Click,        // the left button let go; where, in `click`
  AltHeld,      // Alt was held: its key is still waiting to be read
};

struct FieldResult {
  std::string text;  // the edited text, whatever the way out
  FieldExit exit = FieldExit::Enter;
  Key key;        // for ExtendedKey
  CellPos click;  // for Click
};

FieldResult GetField(Console& con, const FieldSpec& field);

}  // namespace zob
