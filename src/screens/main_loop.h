#pragma once
#include <cstdint>

namespace zob {

// What a key or a click on the action bar asks for.
enum class MenuAction : uint8_t { Go, Verify, NextTape, SetUp, Cancel, PreviousTape };

// Returns only when the user chose Go.
void RunMainMenu();
void DoMenuAction(MenuAction action);

}  // namespace zob
