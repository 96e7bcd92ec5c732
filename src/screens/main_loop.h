#pragma once
#include <cstdint>

#include "model/run_state.h"

namespace zob {

// What a key or a click on the action bar asks for.
enum class MenuAction : uint8_t { Go, Verify, NextTape, SetUp, Cancel, PreviousTape };

// How the main menu ended: Go starts the run; Cancel (or Esc) ends the
// program.
enum class MenuEnd : uint8_t { Go, Cancel };

// Waits for the user's actions until Go or Cancel.
MenuEnd RunMainMenu(RunState& rs);
// One action of the menu: Verify, the tape sets, Set up (Go and Cancel end
// the menu and do nothing here).
void DoMenuAction(RunState& rs, MenuAction action);

}  // namespace zob
