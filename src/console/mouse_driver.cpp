/*
 * Turns a stream of mouse reports into a position, held buttons and click counts that callers
 * collect later. Feed updates all three; the Take methods hand over a count and reset it.
 */
#include "console/mouse_driver.h"

#include <algorithm>

namespace zob {

void MouseDriver::Feed(const MouseInput& m) {
  // Reports count from 0 and cells from 1, so x = -1 lands in column 1. This precedes the button
  // check, so plain motion still moves the pointer.
  at_ = CellPos{std::clamp(m.y, 0, kRows - 1) + 1, std::clamp(m.x, 0, kCols - 1) + 1};
  if (m.button < 0 || m.button > 2) return;
  Counts& c = counts_[static_cast<size_t>(m.button)];
  const int bit = 1 << m.button;
  if (m.kind == MouseInput::Press) {
    buttons_ |= bit;
    ++c.presses;
    c.lastPress = at_;
  } else if (m.kind == MouseInput::Release && (buttons_ & bit) != 0) {
    buttons_ &= ~bit;
    ++c.releases;
    c.lastRelease = at_;
  }
}

void MouseDriver::Show() {
  // Extra calls stop at 0, but Hide has no floor: two Hides need two Shows.
  if (shown_ < 0) ++shown_;
}

void MouseDriver::Hide() { --shown_; }

MouseState MouseDriver::State() const {
  return MouseState{at_, (buttons_ & 1) != 0, (buttons_ & 2) != 0, (buttons_ & 4) != 0};
}

void MouseDriver::MoveTo(CellPos at) {
  at_ = CellPos{std::clamp(at.row, 1, kRows), std::clamp(at.col, 1, kCols)};
}

ButtonHistory MouseDriver::TakePresses(MouseButton button) {
  Counts& c = CountsOf(button);
  ButtonHistory h{c.presses, c.lastPress, State()};
  c.presses = 0;
  return h;
}

ButtonHistory MouseDriver::TakeReleases(MouseButton button) {
  Counts& c = CountsOf(button);
  ButtonHistory h{c.releases, c.lastRelease, State()};
  c.releases = 0;
  return h;
}

void MouseDriver::SetTextPointer(uint16_t screenMask, uint16_t pointerMask) {
  screenMask_ = screenMask;
  pointerMask_ = pointerMask;
}

}  // namespace zob
