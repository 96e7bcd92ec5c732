#pragma once

namespace zob {

// Returns only when the user chose Go.
void RunMainMenu();
void DoMenuAction(int& action, const int& selection);

}  // namespace zob
