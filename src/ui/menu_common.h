// Pieces the pop-up menu and the scrolling list menu share: item padding and
// trimming, title centring, the framed heading and mouse calls.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "console/console.h"

namespace zob::menu {

// " text" cut and padded to width - 2 cells.
inline std::string Padded(const std::string& item, int width) {
  const auto inner = static_cast<size_t>(std::max(width - 2, 0));
  std::string s = " " + item;
  s.resize(inner, ' ');
  return s;
}

inline std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

inline void PadItems(std::vector<std::string>& items, int count, int width) {
  if (items.size() < static_cast<size_t>(count) + 1) items.resize(static_cast<size_t>(count) + 1);
  for (int i = 1; i <= count; ++i) {
    auto& it = items[static_cast<size_t>(i)];
    it = Padded(it, width);
  }
}

inline void TrimItems(std::vector<std::string>& items, int count) {
  for (int i = 1; i <= count && static_cast<size_t>(i) < items.size(); ++i) {
    auto& it = items[static_cast<size_t>(i)];
    it = Trimmed(it);
  }
}

// The title with floor((width - length - 2) / 2) spaces on each side.
inline void CentreTitle(std::string& title, int width) {
  const int p = std::max((width - static_cast<int>(title.size()) - 2) / 2, 0);
  const std::string pad(static_cast<size_t>(p), ' ');
  title = pad + title + pad;
}

// Title row and the double line under it, joined to the side frames.
inline void DrawHeading(const std::string& title, int row, int col, int width, int titleAttr,
                        int itemAttr) {
  const auto inner = static_cast<size_t>(std::max(width - 2, 0));
  FastPrint(title.substr(0, inner), row + 1, col + 1, titleAttr);
  std::string line(1, static_cast<char>(198));
  line += std::string(inner, static_cast<char>(205));
  line += static_cast<char>(181);
  FastPrint(line, row + 2, col, itemAttr);
}

struct MouseRegs {
  int ax = 0, bx = 0, cx = 0, dx = 0;
  int Row() const { return dx / 8 + 1; }
  int Col() const { return cx / 8 + 1; }
};

inline MouseRegs Mouse(int service, int button, int present) {
  MouseRegs r;
  if (present == 0) return r;  // no driver: nothing pressed, nothing released
  r.ax = service;
  r.bx = button;
  MouseCall(r.ax, r.bx, r.cx, r.dx, present);
  return r;
}

// n / d rounded to the nearest whole number, halves to the even one (d > 0).
inline int RoundHalfEven(long long n, long long d) {
  long long q = n / d, r = n % d;
  if (r < 0) {
    r += d;
    --q;
  }
  if (2 * r > d || (2 * r == d && (q % 2 != 0))) ++q;
  return static_cast<int>(q);
}

}  // namespace zob::menu
