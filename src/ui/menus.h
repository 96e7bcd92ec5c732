// The pop-up menu and the scrolling list menu. items are used from index 1.
#pragma once
#include <string>
#include <vector>

namespace zob {

void PopupMenu(std::string& title, int& row, int& col, int& count, int& width,
               std::vector<std::string>& items, int& itemAttr, int& highlightAttr, int& titleAttr,
               int& shadow, int& mouse, int& sound, int& result, int& current);

// The list opens with item openOn highlighted and shown (item 1 when it
// lies outside the list); result's incoming value is not read.
void ScrollMenu(std::string& title, int& row, int& col, int& visible, int& width, int& count,
                std::vector<std::string>& items, int& itemAttr, int& highlightAttr,
                int& titleAttr, int& shadow, int& mouse, int& sound, int& result,
                int openOn = 1);

}  // namespace zob
