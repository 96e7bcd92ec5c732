// The field editor: one single-line field edited in place, with insert and
// overwrite typing, per-type character sets and the exit keys.
#include "ui/field_editor.h"

#include <algorithm>
#include <string_view>

#include "console/console.h"

namespace zob {
namespace {

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kAlnum =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789 ";

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool UpperCaseType(const std::string& type) { return type == "A" || type == "X"; }

// Whether the field type takes character c at cursor position pos.
bool Accepts(const std::string& type, const std::string& text, int pos, char c) {
  auto in = [c](std::string_view set) { return set.find(c) != std::string_view::npos; };
  auto minusRules = [&](std::string_view set) {
    if (!in(set)) return false;
    if (c == '-' && pos != 1) return false;
    if (pos == 1 && !text.empty() && text[0] == '-') return false;
    return true;
  };
  if (type == "I" || type == "i") return in("0123456789");
  if (type == "W" || type == "w") return minusRules("0123456789-");
  if (type == "F" || type == "f") return minusRules("-01234567890.");
  if (type == "A" || type == "a") return in(kAlnum);
  if (type == "B" || type == "b") return in(kLetters);
  if (type == "YN" || type == "yn") return in("YyNn");
  // "X", "x", "" and any code we do not know take every character.
  return true;
}

// The PC reports Alt with a letter, a digit or a function key as these scan
// codes; seeing one means Alt was held when the key came.
bool IsAltScanCode(int sc) {
  return (sc >= 16 && sc <= 25) || (sc >= 30 && sc <= 38) || (sc >= 44 && sc <= 50) ||
         (sc >= 104 && sc <= 113) || (sc >= 120 && sc <= 131) || sc == 139 || sc == 140;
}

void Mouse(int service, int button, int& bx, int& cx, int& dx, int present) {
  int ax = service;
  bx = button;
  MouseCall(ax, bx, cx, dx, present);
}

void MouseService(int service, int present) {
  int bx = 0, cx = 0, dx = 0;
  Mouse(service, 0, bx, cx, dx, present);
}

}  // namespace

void GetField(int& row, int& col, int& length, std::string& type, int& fill, int& editAttr,
              int& doneAttr, int& startMode, int& insertCursor, int& overwriteCursor, int& mouse,
              int& beep, std::string& value, std::string& result, std::string& exitKey) {
  (void)insertCursor;  // the terminal draws the two modes as underline and block
  (void)overwriteCursor;
  const int len = std::max(length, 0);
  const auto ulen = static_cast<size_t>(len);
  const char fillChar = static_cast<char>(fill & 0xFF);

  // An earlier click must not end the field.
  MouseService(2, mouse);
  {
    int bx = 0, cx = 0, dx = 0;
    Mouse(6, 0, bx, cx, dx, mouse);
  }

  if (value.size() > ulen) value.resize(ulen);
  std::string text = value;
  int pos = static_cast<int>(text.size()) + 1;

  if (text.empty()) {
    FastPrint(std::string(ulen, fillChar), row, col, editAttr);
  } else {
    FastPrint(std::string(ulen, ' '), row, col, editAttr);
    FastPrint(text, row, col, editAttr);
  }

  bool insert = startMode >= 1;
  if (!insert) pos = 1;
  auto setShape = [&] {
    SetCursorShape(insert ? CursorState::Underline : CursorState::Block);
  };
  auto placeCursor = [&] { Locate(row, col + pos - 1); };
  setShape();
  placeCursor();
  SetCursorVisible(true);

  auto refuse = [&] {
    if (beep > 0) RefusalSound();
  };
  auto redraw = [&] {
    FastPrint(text, row, col, editAttr);
    if (text.size() < ulen)
      FastPrint(std::string(ulen - text.size(), fillChar), row,
                col + static_cast<int>(text.size()), editAttr);
    placeCursor();
  };

  bool altLeave = false;
  std::string exit;
  while (exit.empty() && !altLeave) {
    MouseService(1, mouse);
    Key key;
    bool clicked = false;
    int clickRow = 0, clickCol = 0;
    for (;;) {
      if (AltKeyWaiting()) {
        altLeave = true;
        break;
      }
      if (mouse != 0) {
        int bx = 0, cx = 0, dx = 0;
        Mouse(6, 0, bx, cx, dx, mouse);
        if (bx > 0) {
          clicked = true;
          clickRow = dx / 8 + 1;
          clickCol = cx / 8 + 1;
          break;
        }
      }
      if (AltKeyWaiting()) {
        altLeave = true;
        break;
      }
      key = ReadKey();
      if (key.empty()) continue;
      if (IsExtended(key) && IsAltScanCode(ScanCode(key))) {
        UngetKey(key, true);
        altLeave = true;
        break;
      }
      if (key.size() == 1 && UpperCaseType(type)) key[0] = Upper(key[0]);
      break;
    }
    MouseService(2, mouse);
    if (altLeave) break;

    if (clicked) {
      exit = std::to_string(clickRow) + ":" + std::to_string(clickCol);
      break;
    }

    if (IsExtended(key)) {
      const int textLen = static_cast<int>(text.size());
      switch (ScanCode(key)) {
        case scan::Left:
          pos = std::max(pos - 1, 1);
          placeCursor();
          break;
        case scan::Right:
          if (pos <= textLen) ++pos;
          placeCursor();
          break;
        case scan::Home:
          pos = 1;
          placeCursor();
          break;
        case scan::End:
          pos = std::max(std::min(textLen + 1, len), 1);
          placeCursor();
          break;
        case scan::Ins:
          insert = !insert;
          setShape();
          break;
        case scan::Del:
          if (text.empty()) {
            refuse();
          } else {
            if (pos <= textLen) text.erase(static_cast<size_t>(pos - 1), 1);
            redraw();
          }
          break;
        default:
          exit = std::string(1, key[1]);
          break;
      }
      continue;
    }
    if (key.size() != 1) continue;

    const char c = key[0];
    if (c == 8) {
      if (text.empty() || pos == 1) {
        refuse();
      } else {
        text.erase(static_cast<size_t>(pos - 2), 1);
        --pos;
        redraw();
      }
      continue;
    }
    if (c == 9 || c == 13 || c == 27) {
      exit = std::string(1, c);
      continue;
    }
    if (len == 0 || !Accepts(type, text, pos, c)) {
      refuse();
      continue;
    }
    const int textLen = static_cast<int>(text.size());
    if (!insert) {
      if (pos == textLen + 1 && pos <= len) {
        text.push_back(c);
      } else if (pos <= textLen) {
        text[static_cast<size_t>(pos - 1)] = c;
      } else {
        refuse();
        continue;
      }
      ++pos;
    } else if (text.empty()) {
      text.assign(1, c);
      pos = 2;
    } else if (textLen < len) {
      text.insert(static_cast<size_t>(pos - 1), 1, c);
      ++pos;
    } else {
      refuse();
      continue;
    }
    redraw();
  }

  if (!altLeave) exitKey = exit;
  result = text;
  FastPrint(text, row, col, doneAttr);
  if (text.size() < ulen)
    FastPrint(std::string(ulen - text.size(), ' '), row, col + static_cast<int>(text.size()),
              editAttr);
  SetCursorVisible(false);
  MouseService(1, mouse);
}

}  // namespace zob
