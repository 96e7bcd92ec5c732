// Waiting for a key or a mouse click in the toolkit's dialogs.
#include "ui/pointer_wait.h"

namespace zob {
namespace {

struct Regs {
  int ax = 0, bx = 0, cx = 0, dx = 0;
};
Regs Call(int service, int present, int bx = 0) {
  Regs r{service, bx, 0, 0};
  MouseCall(r.ax, r.bx, r.cx, r.dx, present);
  return r;
}

}  // namespace

void ForgetClicks(int present) {
  for (int button = 0; button <= 1; ++button) {
    Call(5, present, button);
    Call(6, present, button);
  }
}

KeyOrClick WaitKeyOrClick(int present) {
  KeyOrClick in;
  for (;;) {
    if (present != 0) {
      const Regs state = Call(3, present);
      if (state.bx != 0) {
        in.clicked = true;
        in.x = state.cx;
        in.y = state.dx;
        // Wait until every button is let go: a held button is one click.
        while (Call(6, present, 0).ax != 0) {
        }
      } else if (const Regs left = Call(6, present, 0); left.bx > 0) {
        in.clicked = true;  // pressed and let go between two looks
        in.x = left.cx;
        in.y = left.dx;
      } else if (const Regs right = Call(5, present, 1); right.bx > 0) {
        in.clicked = true;
        in.x = right.cx;
        in.y = right.dx;
      }
      if (in.clicked) ForgetClicks(present);
    }
    in.key = ReadKey();
    if (!in.key.empty() || in.clicked) break;
  }
  return in;
}

}  // namespace zob
