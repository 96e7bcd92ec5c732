// Waiting for a key or a mouse click in the toolkit's dialogs.
#include "ui/pointer_wait.h"

namespace zob {
namespace {

// Where a click happened since the last look, if one did.
std::optional<CellPos> TakeClick(const Mouse& mouse) {
  if (const MouseState state = mouse.State(); state.left) {
    // A held left button is one click: wait until it is let go.
    while (mouse.Releases(MouseButton::Left).now.OnlyLeftDown()) {
    }
    return state.at;
  }
  if (const ButtonHistory left = mouse.Releases(MouseButton::Left); left.times > 0)
    return left.last;  // pressed and let go between two looks
  for (MouseButton other : {MouseButton::Right, MouseButton::Middle})
    if (const ButtonHistory press = mouse.Presses(other); press.times > 0) return press.last;
  return std::nullopt;
}

}  // namespace

KeyOrClick WaitKeyOrClick(Console& con, const Mouse& mouse, const std::function<void()>& between) {
  KeyOrClick in;
  for (;;) {
    if (mouse.present()) {
      in.click = TakeClick(mouse);
      if (in.click) mouse.ForgetClicks();
    }
    if (between) between();
    in.key = con.ReadKey();
    if (!in.key.empty() || in.click) return in;
  }
}

}  // namespace zob
