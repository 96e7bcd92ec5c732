#pragma once
#include <cstdint>
#include <functional>

#include "model/config_block.h"
#include "model/run_state.h"
#include "screens/folder_figures.h"
#include "console/console.h"

namespace zob {

// What a key or a click on the action bar asks for.
enum class MenuAction : uint8_t { Go, Verify, NextTape, SetUp, Cancel, PreviousTape };

// How the main menu ended: Go starts the run; Cancel (or Esc) ends the
// program; so does a save of the set-up whose report must stay on the
// screen (ConfigSave's missing or misfit block).
enum class MenuEnd : uint8_t { Go, Cancel, SaveReported };

// What the main menu works with beside the run: the figures of folders
// still being measured, and the save of a set-up answered to its end.
struct MenuParts {
  FolderFigures& figures;
  std::function<ConfigSave(RunState&)> saveSetup;  // empty: nothing is saved
};

// Waits for the user's actions until Go or Cancel.
MenuEnd RunMainMenu(Console& con, RunState& rs, MenuParts& parts);
// One action of the menu: Verify, the tape sets, Set up (Go and Cancel end
// the menu and do nothing here). False when the report of a set-up's save
// ends the program.
[[nodiscard]] bool DoMenuAction(Console& con, RunState& rs, MenuAction action, MenuParts& parts);

}  // namespace zob
