/*
 * Turns a MenuSpec into window bounds, heading and padded item text, and rounds quotients.
 * DrawHeading overwrites side-frame cells, so the window from MenuWindow must be drawn first.
 */
#include "ui/menu_common.h"

#include <algorithm>

#include "console/console.h"

namespace zob::menu {

std::string Padded(const std::string& item, int width) {
  // Without the floor of 0, a width below 2 would become a huge size_t.
  const auto inner = static_cast<size_t>(std::max(width - 2, 0));
  std::string s = " " + item;
  s.resize(inner, ' ');
  return s;
}

std::string CentredTitle(const std::string& title, int width) {
  // Odd leftovers leave one cell uncovered: width 20 with 5 letters gives 6 + 5 + 6 = 17 of 18.
  const int p = std::max((width - static_cast<int>(title.size()) - 2) / 2, 0);
  const std::string pad(static_cast<size_t>(p), ' ');
  return pad + title + pad;
}

void DrawHeading(Console& con, const MenuSpec& menu) {
  const auto inner = static_cast<size_t>(std::max(menu.width - 2, 0));
  con.FastPrint(CentredTitle(menu.title, menu.width).substr(0, inner), menu.row + 1, menu.col + 1,
                menu.titleAttr);
  std::string line(1, static_cast<char>(198));
  line += std::string(inner, static_cast<char>(205));
  line += static_cast<char>(181);
  con.FastPrint(line, menu.row + 2, menu.col, menu.itemAttr);
}

WindowSpec MenuWindow(const MenuSpec& menu, int bottom, Frame frame) {
  WindowSpec w;
  w.top = menu.row;
  w.left = menu.col;
  w.bottom = bottom;
  w.right = menu.col + menu.width - 1;
  w.attr = menu.itemAttr;
  w.frame = frame;
  w.shadow = menu.shadow;
  w.explode = menu.explode;
  w.sound = menu.sound;
  return w;
}

void Refuse(Console& con, const MenuSpec& menu) {
  if (menu.sound != WindowSound::None) con.RefusalSound();
}

int RoundHalfEven(long long n, long long d) {
  long long q = n / d, r = n % d;
  // Division truncates toward zero; this turns it into a floor: -7 / 2 goes from -3 rest -1 to -4
  // rest 1.
  if (r < 0) {
    r += d;
    --q;
  }
  // A tie rises only from an odd q: 7 / 2 gives 4, 5 / 2 stays 2.
  if (2 * r > d || (2 * r == d && (q % 2 != 0))) ++q;
  return static_cast<int>(q);
}

}  // namespace zob::menu
