// The pop-up menu: a short list of choices in a window that opens over the
// screen, chosen with the arrow keys or the mouse, and taken away again.
#include <algorithm>

#include "console/console.h"
#include "ui/menu_common.h"
#include "ui/menus.h"
#include "ui/save_stack.h"

namespace zob {

void PopupMenu(std::string& title, int& row, int& col, int& count, int& width,
               std::vector<std::string>& items, int& itemAttr, int& highlightAttr, int& titleAttr,
               int& shadow, int& mouse, int& sound, int& result, int& current) {
  using menu::Mouse;
  if (count < 1) {
    result = 0;
    return;
  }
  // Clicks from before the menu opened are not answers.
  Mouse(6, 0, mouse);
  Mouse(6, 1, mouse);

  menu::PadItems(items, count, width);
  Mouse(2, 0, mouse);
  SaveStack stack{};
  SaveAndDrawWindow("", 1, row, col, row + count + 3, col + width - 1, itemAttr, 2, shadow, sound,
                    stack);
  menu::CentreTitle(title, width);
  menu::DrawHeading(title, row, col, width, titleAttr, itemAttr);
  auto drawItem = [&](int i, int attr) {
    FastPrint(items[static_cast<size_t>(i)], row + i + 2, col + 1, attr);
  };
  for (int i = 1; i <= count; ++i) drawItem(i, itemAttr);

  result = std::clamp(current, 1, count);
  drawItem(result, highlightAttr);
  Mouse(1, 0, mouse);

  auto moveTo = [&](int i) {
    if (i == result) return;
    drawItem(result, itemAttr);
    result = i;
    drawItem(result, highlightAttr);
  };
  auto refuse = [&] {
    if (sound != 0) RefusalSound();
  };

  for (;;) {
    Key key = ReadKey();
    if (mouse != 0) {
      const menu::MouseRegs m = Mouse(3, 0, mouse);
      const int mrow = m.Row(), mcol = m.Col();
      if (m.bx == 2) {
        key = "\x1b";
      } else {
        const bool overItems = mrow >= row + 3 && mrow <= row + count + 2 && mcol >= col + 1 &&
                               mcol <= col + width;
        if (overItems) {
          if (m.bx & 1) {
            moveTo(mrow - row - 2);
            continue;
          }
          if (Mouse(6, 0, mouse).bx > 0) {
            // The release chooses the item it happened on, even when the
            // press and the release reached us together.
            moveTo(mrow - row - 2);
            key = "\r";
          }
          if (Mouse(6, 1, mouse).bx > 0) key = "\x1b";
        } else {
          if (Mouse(6, 0, mouse).bx > 0) refuse();
          // A right click so quick that the button was never seen held.
          if (Mouse(6, 1, mouse).bx > 0) key = "\x1b";
        }
      }
    }
    if (key.empty()) continue;
    if (key == "\r") break;
    if (key == "\x1b") {
      result = 0;
      break;
    }
    if (IsExtended(key)) {
      const int sc = ScanCode(key);
      if (sc == scan::Down) {
        moveTo(result >= count ? 1 : result + 1);
      } else if (sc == scan::Up) {
        moveTo(result <= 1 ? count : result - 1);
      } else {
        refuse();
      }
      continue;
    }
    refuse();
  }

  Mouse(2, 0, mouse);
  RestoreArea(stack);
  menu::TrimItems(items, count);
  Mouse(1, 0, mouse);
}

}  // namespace zob
