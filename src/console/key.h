// A key as the keyboard reports it: a plain character of code page 437, or
// an extended key known by its PC scan code, with the modifiers that were
// held when it came.
#pragma once
#include <cstdint>

namespace zob {

// PC scan codes of the extended keys the program names. Any other scan code
// (Alt and Ctrl combinations, F11 and F12 with modifiers) is a value of this
// type too.
enum class Scan : uint8_t {
  AltEsc = 1,
  CtrlAt = 3,
  AltBackspace = 14,
  ShiftTab = 15,
  AltEnter = 28,
  F1 = 59,
  F10 = 68,
  Home = 71,
  Up = 72,
  PgUp = 73,
  Left = 75,
  Right = 77,
  End = 79,
  Down = 80,
  PgDn = 81,
  Ins = 82,
  Del = 83,
  F11 = 133,
  F12 = 134,
  AltTab = 165,
};

struct Modifiers {
  bool shift = false, alt = false, ctrl = false;
};

class Key {
 public:
  enum class Kind : uint8_t { None, Char, Extended };

  constexpr Key() = default;
  static constexpr Key Char(uint8_t code, Modifiers mods = {}) { return Key(Kind::Char, code, mods); }
  static constexpr Key Char(char code, Modifiers mods = {}) { return Char(static_cast<uint8_t>(code), mods); }
  static constexpr Key Extended(Scan scan, Modifiers mods = {}) {
    return Key(Kind::Extended, static_cast<uint8_t>(scan), mods);
  }
  static constexpr Key Extended(int scan, Modifiers mods = {}) {
    return Extended(static_cast<Scan>(scan), mods);
  }

  constexpr Kind kind() const { return kind_; }
  constexpr bool empty() const { return kind_ == Kind::None; }
  constexpr bool IsChar() const { return kind_ == Kind::Char; }
  constexpr bool IsExtended() const { return kind_ == Kind::Extended; }
  // The character of a plain key (0 for any other).
  constexpr uint8_t character() const { return IsChar() ? code_ : 0; }
  // The scan code of an extended key.
  constexpr Scan scan() const { return static_cast<Scan>(IsExtended() ? code_ : 0); }
  constexpr Modifiers modifiers() const { return mods_; }
  constexpr bool alt() const { return mods_.alt; }
  constexpr Key WithModifiers(Modifiers mods) const { return Key(kind_, code_, mods); }

  // The same key whatever the modifiers: Shift-Up is still Up, as on the PC,
  // where the modifiers that matter have scan codes of their own.
  constexpr bool operator==(const Key& other) const { return kind_ == other.kind_ && code_ == other.code_; }

 private:
  constexpr Key(Kind kind, uint8_t code, Modifiers mods) : kind_(kind), code_(code), mods_(mods) {}
  Kind kind_ = Kind::None;
  uint8_t code_ = 0;
  Modifiers mods_;
};

// The keys the dialogs answer to.
namespace keys {
inline constexpr Key Enter = Key::Char(uint8_t{13});
inline constexpr Key Esc = Key::Char(uint8_t{27});
inline constexpr Key Tab = Key::Char(uint8_t{9});
inline constexpr Key Backspace = Key::Char(uint8_t{8});
inline constexpr Key ShiftTab = Key::Extended(Scan::ShiftTab);
inline constexpr Key Up = Key::Extended(Scan::Up);
inline constexpr Key Down = Key::Extended(Scan::Down);
inline constexpr Key Left = Key::Extended(Scan::Left);
inline constexpr Key Right = Key::Extended(Scan::Right);
inline constexpr Key Home = Key::Extended(Scan::Home);
inline constexpr Key End = Key::Extended(Scan::End);
inline constexpr Key PgUp = Key::Extended(Scan::PgUp);
inline constexpr Key PgDn = Key::Extended(Scan::PgDn);
inline constexpr Key Ins = Key::Extended(Scan::Ins);
inline constexpr Key Del = Key::Extended(Scan::Del);
inline constexpr Key F1 = Key::Extended(Scan::F1);
}  // namespace keys

}  // namespace zob
