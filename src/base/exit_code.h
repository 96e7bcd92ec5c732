// The program's exit codes: what a script that runs zob acts on (zob --help
// lists them). Every way out of the program ends with one of these.
#pragma once

namespace zob {

enum class ExitCode : int {
  // No set was written: a run that failed (no tape, cancelled, nothing to
  // back up, an error that ends it), and --help or --version.
  kNoSetWritten = 0,
  // 1 to 8 (SetWritten): the tape set written, 8 the Modified Files tape.
  // Nothing was run: the help screen, a command-line error, Cancel or Esc,
  // another zob in this folder, no terminal, Esc at the small-window notice.
  kNothingRun = 99,
  // Ended by a signal: this plus the signal's number (EndedBySignal).
  kSignalBase = 128,
};

// After a complete back-up to set (0-based; 7 is the Modified Files tape).
constexpr ExitCode SetWritten(int set) { return static_cast<ExitCode>(set + 1); }
constexpr ExitCode EndedBySignal(int signal) {
  return static_cast<ExitCode>(static_cast<int>(ExitCode::kSignalBase) + signal);
}
// The process's exit status.
constexpr int StatusOf(ExitCode code) { return static_cast<int>(code); }

}  // namespace zob
