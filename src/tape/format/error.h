// zob-tape's one error style: an operation that cannot do its job throws
// TapeError with a message for the user (naming the file, the cartridge or
// the archive); the command that called it ends with that message on its
// screen. BadInput is the same for a command line that cannot be used.
#pragma once
#include <stdexcept>
#include <string_view>
#include <string>

namespace zobtape {

struct TapeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct BadInput : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Stops zob-tape dead, as a power cut would, when the environment variable
// ZOB_TAPE_CRASH_AT names this step of a commit. The tests use it to show
// that every step leaves the cartridge usable.
void CrashPoint(const char* step);
// The same for a step taken for a file: "STEP" stops at the first such
// step, "STEP:PREFIX" at the first for a file whose name starts with PREFIX.
void CrashPoint(const char* step, std::string_view file);

}  // namespace zobtape
