// The function-key hint bar on rows 23 and 24, and the mouse set-up.
#pragma once
#include <string>

namespace zob {

// keys is consumed: on return it holds the letters that matched no entry.
void ShowKeyBar(std::string& keys);
// Resets the mouse and gives it its text pointer; true when a mouse answered.
bool MouseSet();

}  // namespace zob
