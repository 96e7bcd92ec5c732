// Saving the set-up: the block written into the executable, and the note or
// the report that says what went wrong.
#pragma once
#include "model/run_state.h"

namespace zob {

// A block that is missing or does not fit ends the program with 0 after its
// report; any other failure is a note, and the set-up stays unsaved.
void SaveConfiguration(RunState& rs);

}  // namespace zob
