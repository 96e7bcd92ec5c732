// Pieces the pop-up menu and the scrolling list menu share: item padding,
// title centring, the framed heading and the refusal.
#pragma once
#include <string>

#include "ui/menus.h"
#include "console/console.h"

namespace zob::menu {

// " text" cut and padded to width - 2 cells.
std::string Padded(const std::string& item, int width);

// The title with floor((width - length - 2) / 2) spaces on each side.
std::string CentredTitle(const std::string& title, int width);

// Title row and the double line under it, joined to the side frames.
void DrawHeading(Console& con, const MenuSpec& menu);

// The window both menus open, with no title on its frame.
WindowSpec MenuWindow(const MenuSpec& menu, int bottom, Frame frame);

// The two-tone refusal when the menu has a sound.
void Refuse(Console& con, const MenuSpec& menu);

// n / d rounded to the nearest whole number, halves to the even one (d > 0).
int RoundHalfEven(long long n, long long d);

}  // namespace zob::menu
