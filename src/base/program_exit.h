// Ways out of the program that unwind to main, which restores the terminal
// and ends the process with the code.
#pragma once
#include <stdexcept>
#include <string>

#include "base/exit_code.h"

namespace zob {

// What the terminal shows once the program has given it back: the shell's
// screen as it was (Cleared), or the program's last screen written after it
// (Kept: for texts that must stay readable, such as the help and
// command-line errors).
enum class FinalScreen : unsigned char { Cleared, Kept };

// An orderly end with an exit code (help screen, cancel, command-file error).
struct ProgramExit {
  ExitCode code;
  FinalScreen screen = FinalScreen::Cleared;
};

[[noreturn]] inline void ExitProgram(ExitCode code, FinalScreen screen = FinalScreen::Cleared) {
  throw ProgramExit{code, screen};
}

// A failure that no dialog handles: main restores the terminal, prints the
// message (naming the file) and ends with ExitCode::kNoSetWritten without
// writing the history.
struct FatalError : std::runtime_error {
  explicit FatalError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace zob
