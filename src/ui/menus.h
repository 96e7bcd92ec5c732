// The pop-up menu and the scrolling list menu.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "console/window.h"
#include "console/console.h"

namespace zob {

struct MenuSpec {
  std::string title{};               // centred inside the window, under the top frame
  int row = 1, col = 1;              // top frame row, left frame column
  int width = 20;                    // outer width, frame included
  std::vector<std::string> items{};  // the choices; item number 1 is the first
  // The scrolling list: item rows shown, lowered to the number of items.
  int visible = 5;
  // The item number highlighted first; the scrolling list opens with it
  // shown.
  int current = 1;
  int itemAttr = 0x07, highlightAttr = 0x70, titleAttr = 0x07;
  Shadow shadow = Shadow::LowerRight;
  bool explode = true;
  bool mouse = false;  // a mouse answered the reset
  // The window's sound; with any sound, refused keys and clicks are heard.
  WindowSound sound = WindowSound::None;
};

// The chosen item number, or nothing when the user cancelled (Esc, the right
// button). The screen is as before once they return.
std::optional<int> PopupMenu(Console& con, const MenuSpec& menu);
std::optional<int> ScrollMenu(Console& con, const MenuSpec& menu);

}  // namespace zob
