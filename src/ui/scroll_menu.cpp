// The scrolling list menu: a framed list that shows a fixed number of rows
// and scrolls through the rest, with a scroll bar when there is a mouse and
// small more-entries arrows when there is not.
#include <algorithm>

#include "console/clock.h"
#include "console/console.h"
#include "ui/menu_common.h"
#include "ui/menus.h"
#include "ui/save_stack.h"

namespace zob {
namespace {

constexpr double kRepeatDelay = 0.5;  // seconds an arrow is held before it repeats

}  // namespace

void ScrollMenu(std::string& title, int& row, int& col, int& visible, int& width, int& count,
                std::vector<std::string>& items, int& itemAttr, int& highlightAttr,
                int& titleAttr, int& shadow, int& mouse, int& sound, int& result,
                int openOn) {
  using menu::Mouse;
  if (count < 1) {
    visible = std::min(visible, 0);
    result = 0;
    return;
  }
  // Clicks from before the menu opened are not answers.
  Mouse(6, 1, mouse);
  Mouse(6, 0, mouse);
  Mouse(5, 0, mouse);

  if (visible > count) visible = count;
  if (visible < 1) visible = 1;
  const int V = visible, R = row, C = col, W = width;
  const int B = R + V + 3, E = C + W - 1;
  // The bar needs both arrows and at least one track row; a list too short
  // for it shows the more-entries marks instead.
  const bool bar = mouse != 0 && count > V && V >= 3;
  const bool marks = !bar;
  const int markCol = menu::RoundHalfEven(2LL * C + W - 3, 2);  // C + (W - 1) / 2 - 1

  menu::PadItems(items, count, W);
  Mouse(2, 0, mouse);
  SaveStack stack{};
  SaveAndDrawWindow("", 1, R, C, B, E, itemAttr, 3, shadow, sound, stack);

  int thumbRow = R + 4;
  if (bar) {
    FastPrint(std::string(1, static_cast<char>(24)), R + 3, E, itemAttr);
    FastPrint(std::string(1, static_cast<char>(25)), R + V + 2, E, itemAttr);
    for (int r = R + 4; r <= R + V + 1; ++r)
      FastPrint(std::string(1, static_cast<char>(r == thumbRow ? 178 : 176)), r, E, itemAttr);
  }
  menu::CentreTitle(title, W);
  menu::DrawHeading(title, R, C, W, titleAttr, itemAttr);

  result = openOn >= 1 && openOn <= count ? openOn : 1;
  int top = std::min(result, count - V + 1), last = top + V - 1;

  auto keepInside = [&] {
    if (last > count) {
      last = count;
      top = count - V + 1;
    }
    if (top < 1) {
      top = 1;
      last = V;
    }
  };
  auto drawList = [&] {
    Mouse(2, 0, mouse);
    keepInside();
    for (int i = top; i <= last; ++i)
      if (i != result) FastPrint(items[static_cast<size_t>(i)], R + 3 + i - top, C + 1, itemAttr);
    const int d = std::clamp(last - result, 0, V - 1);
    FastPrint(items[static_cast<size_t>(result)], B - 1 - d, C + 1, highlightAttr);
    if (bar) {
      const int newThumb = menu::RoundHalfEven(
          static_cast<long long>(R + 4) * count + static_cast<long long>(result) * (V - 3), count);
      if (newThumb != thumbRow) {
        FastPrint(std::string(1, static_cast<char>(176)), thumbRow, E, itemAttr);
        FastPrint(std::string(1, static_cast<char>(178)), newThumb, E, itemAttr);
        thumbRow = newThumb;
      }
    }
    Mouse(1, 0, mouse);
    if (marks) {
      const std::string line(3, static_cast<char>(205));
      FastPrint(top > 1 ? std::string(" \x1e ") : line, R + 2, markCol - 1, itemAttr);
      FastPrint(count > last ? std::string(" \x1f ") : line, B, markCol - 1, itemAttr);
    }
  };
  auto refuse = [&] {
    if (sound != 0) RefusalSound();
    Mouse(5, 0, mouse);
  };
  auto overItems = [&](int r, int c) {
    return r >= R + 3 && r <= R + V + 2 && c >= C + 1 && c <= E - 1;
  };
  auto highlightRow = [&](int r) {
    const int item = top + r - R - 3;
    if (item != result && item >= 1 && item <= count) {
      result = item;
      drawList();
    }
  };

  drawList();

  bool holding = false;
  double holdStart = 0;
  for (;;) {
    Key key = ReadKey();
    if (mouse != 0) {
      if (Mouse(6, 1, mouse).bx > 0) {
        key = "\x1b";
      } else {
        const menu::MouseRegs rel = Mouse(6, 0, mouse);
        if (rel.bx == 1 && overItems(rel.Row(), rel.Col())) {
          // The release chooses the item it happened on.
          highlightRow(rel.Row());
          key = "\r";
        } else {
          const menu::MouseRegs m = Mouse(3, 0, mouse);
          const int mrow = m.Row(), mcol = m.Col();
          if (bar && mcol == E && mrow >= R + 3 && mrow <= R + V + 2) {
            const menu::MouseRegs press = Mouse(5, 0, mouse);
            if (press.ax & 1) {
              if (!holding) {
                holding = true;
                holdStart = MonotonicSeconds();
              }
            } else {
              holding = false;
            }
            const bool newPress = press.bx > 0;
            if (mrow >= R + 4 && mrow <= R + V + 1) {
              if (newPress && V >= 4) {
                const int target = std::min(
                    menu::RoundHalfEven(static_cast<long long>(mrow - R - 4) * count + (V - 3),
                                        V - 3),
                    count);
                if (target != result) {
                  result = target;
                  top = target;
                  last = top + V - 1;
                  drawList();
                }
              }
            } else if (newPress || (holding && MonotonicSeconds() - holdStart > kRepeatDelay)) {
              if (mrow == R + V + 2 && result != count)
                key = ExtKey(scan::Down);
              else if (mrow == R + 3 && result != 1)
                key = ExtKey(scan::Up);
            }
          } else if (overItems(mrow, mcol)) {
            holding = false;
            if (m.bx & 1) highlightRow(mrow);
          } else {
            holding = false;
            if (rel.bx > 0 && mcol != E) refuse();
          }
        }
      }
    }
    if (key.empty()) continue;
    if (key == "\r") {
      drawList();
      break;
    }
    if (key == "\x1b") {
      result = 0;
      break;
    }
    if (!IsExtended(key)) {
      refuse();
      continue;
    }
    switch (ScanCode(key)) {
      case scan::Down:
        if (result < count) ++result;
        if (result > last) {
          ++top;
          ++last;
        }
        break;
      case scan::Up:
        if (result > 1) --result;
        if (result < top) {
          --top;
          --last;
        }
        break;
      case scan::PgDn:
        result = std::min(result + V, count);
        top += V;
        last += V;
        if (last > count) {
          last = count;
          top = count - V + 1;
        }
        break;
      case scan::PgUp:
        result = std::max(result - V, 1);
        top -= V;
        last -= V;
        if (top < 1) {
          top = 1;
          last = V;
        }
        break;
      case scan::Home:
        result = 1;
        top = 1;
        last = V;
        break;
      case scan::End:
        result = count;
        last = count;
        top = count - V + 1;
        break;
      default:
        refuse();
        continue;
    }
    drawList();
  }

  Mouse(2, 0, mouse);
  RestoreArea(stack);
  menu::TrimItems(items, count);
  Mouse(1, 0, mouse);
}

}  // namespace zob
