/*
 * Holds the program's single run state, built on first use and replaced whole on reset.
 */
#include "model/run_state.h"

namespace zob {

RunState& RS() {
  static RunState state;
  return state;
}

void ResetRunState() { RS() = RunState{}; }

}  // namespace zob
