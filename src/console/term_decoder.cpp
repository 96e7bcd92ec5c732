/*
 * Turns the front of the terminal's byte stream into one key or mouse event per call. DecodeInput
 * looks at the first byte: Esc goes to Escape, other ASCII to CharKey and the rest to Utf8. Escape
 * tries the CSI and SS3 sequences, and otherwise decodes what follows as a key with Alt held.
 * Nothing is remembered between calls, so the caller must drop the `used` bytes after an event or
 * a skip, and after NeedMore pass the same bytes again with more behind them. With `final` set,
 * only empty input still gives NeedMore.
 */
#include "console/term_decoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "console/cp437.h"

namespace zob {
namespace {

using Special = KeyInput::Special;

DecodeResult Need() { return DecodeResult{DecodeResult::NeedMore, 0, {}}; }
DecodeResult Skip(size_t n) { return DecodeResult{DecodeResult::Skip, n, {}}; }

// Copies the modifier flags into the PC key so that both descriptions of the key agree. An empty
// pc stays empty: it marks a key without a PC equivalent.
DecodeResult KeyEvent(size_t used, KeyInput key) {
  if (!key.pc.empty()) key.pc = key.pc.WithModifiers(Modifiers{key.shift, key.alt, key.ctrl});
  DecodeResult r;
  r.status = DecodeResult::Event;
  r.used = used;
  r.event.type = InputEvent::Key;
  r.event.key = std::move(key);
  return r;
}

Key Ext(int scan) { return Key::Extended(scan); }

// The PC scan codes of an extended key: plain (and with Shift), with Ctrl,
// with Alt.
struct ExtCodes {
  int plain, shift, ctrl, alt;
};

ExtCodes CodesOf(Special s, int function) {
  switch (s) {
    case KeyInput::Up: return {72, 72, 141, 152};
    case KeyInput::Down: return {80, 80, 145, 160};
    case KeyInput::Left: return {75, 75, 115, 155};
    case KeyInput::Right: return {77, 77, 116, 157};
    case KeyInput::Home: return {71, 71, 119, 151};
    case KeyInput::End: return {79, 79, 117, 159};
    case KeyInput::PageUp: return {73, 73, 132, 153};
    case KeyInput::PageDown: return {81, 81, 118, 161};
    case KeyInput::Insert: return {82, 82, 146, 162};
    case KeyInput::Delete: return {83, 83, 147, 163};
    case KeyInput::Function:
      // These codes run in sequence: F5 is 63 plain, 88 with Shift, 98 with Ctrl and 108 with Alt.
      if (function >= 1 && function <= 10)
        return {58 + function, 83 + function, 93 + function, 103 + function};
      if (function == 11) return {133, 135, 137, 139};
      if (function == 12) return {134, 136, 138, 140};
      return {0, 0, 0, 0};
    default: return {0, 0, 0, 0};
  }
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
KeyInput SpecialKey(Special s, int mod, int function = 0) {
  KeyInput k;
  k.special = s;
  k.function = function;
  // A missing modifier arrives here as 1 and gives no bits; 6 gives 5, which is Shift and Ctrl.
  int bits = mod > 1 ? mod - 1 : 0;
  k.shift = (bits & 1) != 0;
  // Takes Alt (2) or Meta (8), so both count as Alt.
  k.alt = (bits & 10) != 0;
  k.ctrl = (bits & 4) != 0;
  ExtCodes c = CodesOf(s, function);
  // One scan code has to stand for a combination: Alt wins over Ctrl, and Ctrl over Shift.
  // Ctrl-Shift-Up gets 141, with both flags still set.
  int scan = k.alt ? c.alt : k.ctrl ? c.ctrl : k.shift ? c.shift : c.plain;
  if (scan != 0) k.pc = Ext(scan);
  return k;
}

KeyInput CharKey(uint8_t c) {
  KeyInput k;
  switch (c) {
    case 13:
      k.special = KeyInput::Enter;
      k.pc = keys::Enter;
      return k;
    case 9:
      k.special = KeyInput::Tab;
      k.pc = keys::Tab;
      return k;
    case 8:
    case 127:
      k.special = KeyInput::Backspace;
      k.pc = keys::Backspace;
      return k;
    case 27:
      k.special = KeyInput::Escape;
      k.pc = keys::Esc;
      return k;
    case 0:
      k.ctrl = true;
      k.pc = Ext(3);  // Ctrl-@
      return k;
    default: break;
  }
  k.codepoint = c;
  k.pc = Key::Char(c);
  // The control characters not named above keep their own code and are marked as Ctrl: byte 1
  // (Ctrl-A) has codepoint 1.
  if (c < 32) k.ctrl = true;
  return k;
}

// Alt held with a key that arrived as Esc and the key.
KeyInput WithAlt(KeyInput k) {
  k.alt = true;
  switch (k.special) {
    case KeyInput::Enter: k.pc = Ext(28); return k;
    case KeyInput::Backspace: k.pc = Ext(14); return k;
    case KeyInput::Tab: k.pc = Ext(165); return k;
    case KeyInput::Escape: k.pc = Ext(1); return k;
    case KeyInput::None: break;
    default: {
      // An extended key after Esc: the Alt form of it.
      ExtCodes c = CodesOf(k.special, k.function);
      if (c.alt != 0) k.pc = Ext(c.alt);
      return k;
    }
  }
  // Alt with a key the PC gives no scan code for (punctuation, a control
  // character) stays that key, with Alt held.
  const int scan = k.codepoint < 128 ? AltScanCode(static_cast<char>(k.codepoint)) : 0;
  // The codepoint is left alone, so Alt-x has scan code 45 and still carries 'x'.
  if (scan != 0 && !k.ctrl) k.pc = Ext(scan);
  return k;
}

DecodeResult Utf8(std::string_view b, bool final) {
  const auto c0 = static_cast<uint8_t>(b[0]);
  size_t len;
  char32_t cp;
  // C0 and C1 could only begin overlong forms, 80 to BF are continuation bytes, and anything above
  // F4 lies beyond U+10FFFF; all of these are dropped one byte at a time.
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    len = 2;
    cp = c0 & 0x1F;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    len = 3;
    cp = c0 & 0x0F;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    len = 4;
    cp = c0 & 0x07;
  } else {
    return Skip(1);
  }
  for (size_t i = 1; i < len; ++i) {
    if (i >= b.size()) return final ? Skip(i) : Need();
    const auto c = static_cast<uint8_t>(b[i]);
    // Skips only the bytes before the one that does not fit, so that it is decoded by itself: E2
    // 41 loses E2 and then gives 'A'.
    if ((c & 0xC0) != 0x80) return Skip(i);
    // Each continuation byte adds six bits: C3 A9 is 3 * 64 + 41 = 233, U+00E9.
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms and surrogates are no characters.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return Skip(len);
  KeyInput k;
  k.codepoint = cp;
  const uint8_t code = UnicodeToCp437(cp);
  // UnicodeToCp437 may answer with a look-alike or '?'. Converting back lets only exact matches
  // set pc; any other character is reported by codepoint alone.
  if (Cp437ToUnicode(code) == cp) k.pc = Key::Char(code);
  return KeyEvent(len, k);
}

// Parameters of a CSI sequence: numbers separated by ';' (missing ones 0).
struct Params {
  std::array<int, 8> v{};
  int n = 0;
  // A parameter given as 0 counts as missing and takes the default too.
  int Get(int i, int dflt) const {
    return i < n && v[static_cast<size_t>(i)] != 0 ? v[static_cast<size_t>(i)] : dflt;
  }
};

bool ParseParams(std::string_view s, Params& p) {
  p = Params{};
  if (s.empty()) return true;
  p.n = 1;
  for (char ch : s) {
    if (ch == ';') {
      // A ninth parameter has no room in v, so the whole sequence is refused.
      if (p.n == static_cast<int>(p.v.size())) return false;
      ++p.n;
    } else if (ch >= '0' && ch <= '9') {
      int& x = p.v[static_cast<size_t>(p.n - 1)];
      // Digits that come once the value has reached 100000 are ignored, so a long number cannot
      // overflow the int.
      if (x < 100000) x = x * 10 + (ch - '0');
    } else {
      return false;
    }
  }
  return true;
}

// Takes cells counted from 0. The low two bits of `code` are the button, 32 marks motion and 64
// the wheel: 35 is motion with no button held. The wheel is tested first because its low bits give
// a direction, not a button.
DecodeResult MouseEvent(size_t used, int x, int y, int code, bool release) {
  DecodeResult r;
  r.status = DecodeResult::Event;
  r.used = used;
  r.event.type = InputEvent::Mouse;
  MouseInput& m = r.event.mouse;
  m.x = x;
  m.y = y;
  // Reports number the buttons 0 left, 1 middle, 2 right (3: none).
  static constexpr int kButton[4] = {0, 2, 1, 3};
  m.button = kButton[code & 3];
  if (code & 64) {
    if ((code & 3) > 1) return Skip(used);  // sideways wheel
    m.kind = (code & 3) == 0 ? MouseInput::WheelUp : MouseInput::WheelDown;
    m.button = 0;
  } else if (code & 32) {
    m.kind = MouseInput::Motion;
  } else if (release || (code & 3) == 3) {
    // The old report has no release flag and sends button 3 instead, so it does not tell which
    // button was let go.
    m.kind = MouseInput::Release;
  } else {
    m.kind = MouseInput::Press;
  }
  return r;
}

Special CursorKey(char final) {
  switch (final) {
    case 'A': return KeyInput::Up;
    case 'B': return KeyInput::Down;
    case 'C': return KeyInput::Right;
    case 'D': return KeyInput::Left;
    case 'H': return KeyInput::Home;
    case 'F': return KeyInput::End;
    default: return KeyInput::None;
  }
}

// CSI n ~ keys.
bool TildeKey(int n, Special& s, int& function) {
  // `s` is set only when the result is true, so the caller must test that before using it.
  function = 0;
  switch (n) {
    case 1:
    case 7: s = KeyInput::Home; return true;
    case 2: s = KeyInput::Insert; return true;
    case 3: s = KeyInput::Delete; return true;
    case 4:
    case 8: s = KeyInput::End; return true;
    case 5: s = KeyInput::PageUp; return true;
    case 6: s = KeyInput::PageDown; return true;
    default: break;
  }
  // The numbers skip 16 and 22, which is why this is a table and not a subtraction.
  static constexpr int kFn[][2] = {{11, 1}, {12, 2}, {13, 3}, {14, 4},  {15, 5},  {17, 6},
                                   {18, 7}, {19, 8}, {20, 9}, {21, 10}, {23, 11}, {24, 12}};
  for (const auto& f : kFn)
    if (f[0] == n) {
      s = KeyInput::Function;
      function = f[1];
      return true;
    }
  return false;
}

constexpr size_t kMaxSequence = 64;

// ESC [ ...; `b` starts with ESC [.
// The key of a CSI sequence of `used` bytes without a marker, from its
// final byte and its parameters.
DecodeResult CsiKey(char fin, const Params& p, size_t used) {
  // The modifier is the second parameter: ESC [ 1 ; 5 A is Ctrl-Up, scan code 141.
  if (Special s = CursorKey(fin); s != KeyInput::None) return KeyEvent(used, SpecialKey(s, p.Get(1, 1)));
  if (fin >= 'P' && fin <= 'S')
    return KeyEvent(used, SpecialKey(KeyInput::Function, p.Get(1, 1), fin - 'P' + 1));
  if (fin == 'Z') {
    KeyInput k;
    k.special = KeyInput::Tab;
    k.shift = true;
    k.pc = Ext(15);
    return KeyEvent(used, k);
  }
  if (fin == '~') {
    Special s;
    int function;
    if (!TildeKey(p.Get(0, 0), s, function)) return Skip(used);
    // ESC [ 15 ; 2 ~ is Shift-F5, scan code 88.
    return KeyEvent(used, SpecialKey(s, p.Get(1, 1), function));
  }
  return Skip(used);
}

DecodeResult Csi(std::string_view b, bool final) {
  // The Linux console's F1 to F5: ESC [ [ A .. E.
  if (b.size() >= 3 && b[2] == '[') {
    if (b.size() < 4) return final ? Skip(3) : Need();
    if (b[3] >= 'A' && b[3] <= 'E') return KeyEvent(4, SpecialKey(KeyInput::Function, 1, b[3] - 'A' + 1));
    return Skip(4);
  }
  // The old mouse report: ESC [ M and three bytes.
  if (b.size() >= 3 && b[2] == 'M') {
    // This must come before the general scan, which would take 'M' as the final byte and leave the
    // three data bytes to be read as typed keys.
    if (b.size() < 6) return final ? Skip(b.size()) : Need();
    const int code = static_cast<uint8_t>(b[3]) - 32;
    // Coordinates are sent as 33 plus the cell counted from 0, the button code as 32 plus its
    // value.
    const int x = static_cast<uint8_t>(b[4]) - 33, y = static_cast<uint8_t>(b[5]) - 33;
    if (code < 0 || x < 0 || y < 0) return Skip(6);
    return MouseEvent(6, x, y, code, false);
  }
  // A sequence that runs on without end is dropped in pieces of the same
  // size however the bytes arrive.
  const size_t limit = std::min(b.size(), kMaxSequence);
  size_t i = 2;
  char marker = 0;
  if (i < limit && b[i] >= '<' && b[i] <= '?') marker = b[i++];
  const size_t paramStart = i;
  while (i < limit && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
  const size_t paramEnd = i;
  while (i < limit && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
  if (i >= limit) {
    if (limit == kMaxSequence) return Skip(kMaxSequence);
    return final ? Skip(i) : Need();
  }
  const char fin = b[i];
  // The byte that broke the sequence stays in the input. If it is an Esc, the next call can start
  // a new sequence with it.
  if (fin < 0x40 || fin > 0x7E) return Skip(i);  // broken off: drop what came
  const size_t used = i + 1;
  if (paramEnd != i) return Skip(used);  // intermediates: nothing we read
  Params p;
  if (!ParseParams(b.substr(paramStart, paramEnd - paramStart), p)) return Skip(used);

  if (marker == '<') {
    if ((fin != 'M' && fin != 'm') || p.n != 3 || p.v[1] < 1 || p.v[2] < 1) return Skip(used);
    // This form counts cells from 1 and marks a release by a small 'm': ESC [ < 0 ; 10 ; 5 M is a
    // left press at x 9, y 4.
    return MouseEvent(used, p.v[1] - 1, p.v[2] - 1, p.v[0], fin == 'm');
  }
  if (marker != 0) return Skip(used);
  return CsiKey(fin, p, used);
}

// ESC O x, also with a modifier digit: ESC O 5 A.
DecodeResult Ss3(std::string_view b, bool final) {
  size_t i = 2;
  int mod = 1;
  // The digit has the same meaning as the CSI modifier parameter, so ESC O 5 A is Ctrl-Up.
  if (i < b.size() && b[i] >= '1' && b[i] <= '9') mod = b[i++] - '0';
  if (i >= b.size()) return final ? Skip(i) : Need();
  const char fin = b[i];
  const size_t used = i + 1;
  if (Special s = CursorKey(fin); s != KeyInput::None) return KeyEvent(used, SpecialKey(s, mod));
  if (fin >= 'P' && fin <= 'S') return KeyEvent(used, SpecialKey(KeyInput::Function, mod, fin - 'P' + 1));
  if (fin == 'M') return KeyEvent(used, CharKey(13));
  // The keypad in application mode sends its keys as ESC O j .. y.
  static constexpr std::string_view kKeypad = "*+,-./0123456789";
  // The letters follow the order of the string: 'j' is '*', 'p' is '0' and 'y' is '9'.
  if (fin >= 'j' && fin <= 'y')
    return KeyEvent(used, CharKey(static_cast<uint8_t>(kKeypad[static_cast<size_t>(fin - 'j')])));
  if (fin == 'X') return KeyEvent(used, CharKey('='));
  return Skip(used);
}

DecodeResult Escape(std::string_view b, bool final) {
  // A lone Esc may be the key or the start of a sequence; only `final` settles that it is the key.
  if (b.size() == 1) return final ? KeyEvent(1, CharKey(27)) : Need();
  const char c1 = b[1];
  // Uses up the first Esc only, because the second may begin a sequence: ESC ESC [ A gives Esc,
  // then Up.
  if (c1 == '\x1b') return KeyEvent(1, CharKey(27));
  if (c1 == '[' || c1 == 'O') {
    DecodeResult r = c1 == '[' ? Csi(b, final) : Ss3(b, final);
    if (r.status == DecodeResult::Skip && final && r.used == b.size()) {
      // Cut short with nothing after it: Alt with '[' or 'O' when that was
      // all, else a lone Esc and the rest as it comes.
      if (b.size() == 2) return KeyEvent(2, WithAlt(CharKey(static_cast<uint8_t>(c1))));
      // Only the Esc is used up, so a final ESC [ 1 gives Esc, '[' and '1' over three calls.
      return KeyEvent(1, CharKey(27));
    }
    return r;
  }
  DecodeResult r = DecodeInput(b.substr(1), final);
  // Nothing is used yet, so the Esc waits together with the unfinished character behind it.
  if (r.status == DecodeResult::NeedMore) return r;
  if (r.status == DecodeResult::Skip || r.event.type != InputEvent::Key) return KeyEvent(1, CharKey(27));
  // Counts the Esc as well as the bytes of the key behind it.
  return KeyEvent(1 + r.used, WithAlt(r.event.key));
}

}  // namespace

// Gives the scan code a PC reports for Alt with this character, or 0 if there is none. Codes rise
// by one along each row of letters: 'd' is third in its row, so 30 + 2 = 32. Capitals give the
// same code as small letters.
int AltScanCode(char ch) {
  static constexpr std::string_view kKeyRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr int kFirst[] = {16, 30, 44};
  const char lower = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
  for (int r = 0; r < 3; ++r) {
    size_t pos = kKeyRows[r].find(lower);
    if (pos != std::string_view::npos) return kFirst[r] + static_cast<int>(pos);
  }
  if (ch >= '1' && ch <= '9') return 120 + (ch - '1');
  switch (ch) {
    case '0': return 129;
    case '-': return 130;
    case '=': return 131;
    case '[': return 26;
    case ']': return 27;
    case ';': return 39;
    case '\'': return 40;
    case '`': return 41;
    case '\\': return 43;
    case ',': return 51;
    case '.': return 52;
    case '/': return 53;
    default: return 0;
  }
}

DecodeResult DecodeInput(std::string_view bytes, bool final) {
  if (bytes.empty()) return Need();
  const auto c = static_cast<uint8_t>(bytes[0]);
  // Has to precede the ASCII test, since CharKey would report each sequence's first byte as the
  // Esc key.
  if (c == 0x1b) return Escape(bytes, final);
  if (c < 0x80) return KeyEvent(1, CharKey(c));
  return Utf8(bytes, final);
}

}  // namespace zob
