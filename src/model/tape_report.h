// What the tape software's last screen says, read through the layout both
// programs share, and the outcome of one of its commands.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/cell.h"
#include "model/outcome.h"

namespace zob {

struct TapeReport {
  bool noTape = false;       // the tape check found no usable tape
  bool terminated = false;   // the command did not complete
  bool nothingToDo = false;  // its reason says there was nothing to back up
  int64_t bytes = 0;         // the bytes it wrote (0 when it shows none)
  std::string reason;        // why a terminated run stopped, in a few words ("" when not said)
  // The cartridges it wrote on or read, in order, as its screen names them
  // (empty when it names none).
  std::vector<std::string> cartridges;
};

TapeReport ReadTapeReport(const Screen& screen);

// The outcome of a back-up (backup) or verification of one drive; filesSkipped
// when the drive's list of skipped files exists.
OutcomeCode OutcomeOfCommand(const TapeReport& report, bool backup, bool filesSkipped);

}  // namespace zob
