// Ways out of the program that unwind to main, which restores the terminal
// and ends the process with the code.
#pragma once
#include <stdexcept>
#include <string>

#include "base/exit_code.h"

namespace zob {

// An orderly end with an exit code (help screen, cancel, command-file error).
struct ProgramExit {
  ExitCode code;
};

[[noreturn]] inline void ExitProgram(ExitCode code) { throw ProgramExit{code}; }

// A failure that no dialog handles: main restores the terminal, prints the
// message (naming the file) and ends with ExitCode::kNoSetWritten without
// writing the history.
struct FatalError : std::runtime_error {
  explicit FatalError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace zob
