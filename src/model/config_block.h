// The set-up values, kept in a marked 43-character block inside the
// program's own executable: what the block's text means (the file itself is
// the application's: app/config_file).
#pragma once
#include <string>

namespace zob {

constexpr int kConfigLength = 43;

struct RunState;

// The set-up values of a block into the run: the number of sets, the tape
// type, the schedule and the tape software, and what they set.
void ApplyConfigBlock(RunState& rs, const std::string& block);
// The block that holds the run's set-up values in place of the run's own
// (its marker kept); as long as the old one unless a value is out of range.
std::string ConfigBlockOf(const RunState& rs);

// What a save of the set-up came to.
struct ConfigSave {
  enum Result {
    kSaved,
    kNotSaved,             // message says why; nothing was changed
    kNoBlockInExecutable,  // the zob found is not this program
    kLengthsDiffer,        // the new block would not fit (a set-up value out of range)
  };
  Result result = kSaved;
  std::string message;
  bool beep = false;    // the note comes with a beep
  std::string newText;  // kLengthsDiffer: the block that did not fit
};

}  // namespace zob
