#include "console/mouse_driver.h"

#include <algorithm>

namespace zob {

void MouseDriver::Feed(const MouseInput& m) {
  x_ = std::clamp(m.x, 0, 79) * 8;
  y_ = std::clamp(m.y, 0, 24) * 8;
  if (m.button < 0 || m.button > 2) return;
  auto& c = counts_[static_cast<size_t>(m.button)];
  const int bit = 1 << m.button;
  if (m.kind == MouseInput::Press) {
    buttons_ |= bit;
    ++c.presses;
    c.pressX = x_;
    c.pressY = y_;
  } else if (m.kind == MouseInput::Release) {
    if (buttons_ & bit) {
      buttons_ &= ~bit;
      ++c.releases;
      c.releaseX = x_;
      c.releaseY = y_;
    }
  }
}

void MouseDriver::Call(int& ax, int& bx, int& cx, int& dx, bool available) {
  auto pick = [&](int b) -> Counts& { return counts_[static_cast<size_t>(std::clamp(b, 0, 2))]; };
  switch (ax) {
    case 0:
      if (!available) {
        ax = 0;
        bx = 0;
        return;
      }
      *this = MouseDriver{};
      ax = -1;
      bx = 2;
      return;
    case 1:
      if (shown_ < 0) ++shown_;
      return;
    case 2:
      --shown_;
      return;
    case 3:
      bx = buttons_;
      cx = x_;
      dx = y_;
      return;
    case 4:
      x_ = std::clamp(cx, 0, 639) & ~7;
      y_ = std::clamp(dx, 0, 199) & ~7;
      return;
    case 5: {
      Counts& c = pick(bx);
      ax = buttons_;
      bx = c.presses;
      cx = c.pressX;
      dx = c.pressY;
      c.presses = 0;
      return;
    }
    case 6: {
      Counts& c = pick(bx);
      ax = buttons_;
      bx = c.releases;
      cx = c.releaseX;
      dx = c.releaseY;
      c.releases = 0;
      return;
    }
    case 10:
      screenMask_ = cx;
      pointerMask_ = dx;
      return;
    default:
      return;
  }
}

}  // namespace zob
