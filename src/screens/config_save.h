// The end of a save of the set-up as the user sees it: nothing when it was
// saved, a note when it was not, and the report of a block that is missing
// or does not fit.
#pragma once
#include <cstdint>

#include "model/config_block.h"
#include "model/run_state.h"
#include "console/console.h"

namespace zob {

// What follows the report of a save.
enum class SaveReport : uint8_t {
  Continue,    // saved, or a note said why not: the set-up stays as chosen
  EndProgram,  // the block is missing or does not fit: the report stays on
               // the screen and the program ends with 0
};

// Shows what the save came to.
SaveReport ReportConfigSave(Console& con, const RunState& rs, const ConfigSave& save);

}  // namespace zob
