// The Ok button that ends a message screen.
#include "ui/ok_button.h"

#include "console/console.h"
#include "ui/key_bar.h"
#include "ui/pointer_wait.h"

namespace zob {

void WaitForOk(int row, int col) {
  SetColor(14, 7);
  Locate(row, col - 3);
  PrintLine("\xAE Ok \xAF");
  const int present = MouseSet();
  {
    int ax = 4, bx = 0, cx = 8 * col, dx = 8 * (row - 1);
    MouseCall(ax, bx, cx, dx, present);
    ax = 1;
    MouseCall(ax, bx, cx, dx, present);
  }
  ForgetClicks(present);
  for (;;) {
    const KeyOrClick in = WaitKeyOrClick(present);
    const int code = in.key.empty() ? -1 : static_cast<unsigned char>(in.key[0]);
    const int mcol = in.x / 8 + 1, mrow = in.y / 8 + 1;
    // The button covers col - 3 to col + 2.
    const bool hit = in.clicked && mrow == row && mcol >= col - 3 && mcol <= col + 2;
    if (in.clicked && !hit) Beep();
    if (hit || code == 13 || code == 27) break;
  }
  int ax = 2, bx = 0, cx = 0, dx = 0;
  MouseCall(ax, bx, cx, dx, present);
}

}  // namespace zob
