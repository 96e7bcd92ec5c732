// The mouse as the dialogs use it: pointer shown or hidden, the buttons held
// and where, and the presses and releases of each button counted since the
// last look, all in screen cells (row and column from 1).
#pragma once
#include <cstdint>

namespace zob {

enum class MouseButton : uint8_t { Left, Right, Middle };

struct CellPos {
  int row = 1, col = 1;
  bool operator==(const CellPos&) const = default;
};

struct MouseState {
  CellPos at;
  bool left = false, right = false, middle = false;
  bool AnyDown() const { return left || right || middle; }
  bool OnlyLeftDown() const { return left && !right && !middle; }
  bool OnlyRightDown() const { return right && !left && !middle; }
};

// What a button did since the last look: how often, where it last did it,
// and the buttons as they are now.
struct ButtonHistory {
  int times = 0;
  CellPos last;
  MouseState now;
};

// A handle on the one mouse. Built with present false (no mouse answered the
// reset) every call does nothing and reports no button and no click, so the
// dialogs work from the keyboard alone.
class Console;

// The mouse of a console as the dialogs see it: nothing happens and no
// button is down when there is none.
class Mouse {
 public:
  Mouse(Console& console, bool present) : console_(&console), present_(present) {}
  bool present() const { return present_; }

  void Show() const;
  void Hide() const;
  MouseState State() const;
  void MoveTo(CellPos at) const;
  ButtonHistory Presses(MouseButton button) const;
  ButtonHistory Releases(MouseButton button) const;
  // The text pointer's screen and pointer masks.
  void SetTextPointer(uint16_t screenMask, uint16_t pointerMask) const;
  // Forgets the presses and releases counted so far, so that a click made
  // before a dialog opened is not taken as an answer to it.
  void ForgetClicks() const;

 private:
  Console* console_;
  bool present_;
};

}  // namespace zob
