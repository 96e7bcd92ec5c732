// The Ok button that ends a message screen.
#include "ui/ok_button.h"

#include "console/console.h"
#include "ui/key_bar.h"
#include "ui/pointer_wait.h"

namespace zob {

void WaitForOk(Console& con, int row, int col) {
  con.SetColor(14, 7);
  con.Locate(row, col - 3);
  con.PrintLine("\xAE Ok \xAF");
  const Mouse mouse(con, MouseSet(con));
  mouse.MoveTo(CellPos{row, col + 1});
  mouse.Show();
  mouse.ForgetClicks();
  for (;;) {
    const KeyOrClick in = WaitKeyOrClick(con, mouse);
    // The button covers col - 3 to col + 2.
    const bool hit = in.click && in.click->row == row && in.click->col >= col - 3 && in.click->col <= col + 2;
    if (in.click && !hit) con.Beep();
    if (hit || in.key == keys::Enter || in.key == keys::Esc) break;
  }
  mouse.Hide();
}

}  // namespace zob
