// The function-key hint bar on rows 23 and 24, and the mouse set-up.
#pragma once
#include <string>

namespace zob {

// keys is consumed: on return it holds the letters that matched no entry.
void ShowKeyBar(std::string& keys);
// Resets the mouse driver and sets the text pointer: -1 present, 0 not.
int MouseSet();

}  // namespace zob
