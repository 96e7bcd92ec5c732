// The command line: the number of tape sets, the drive range and the
// switches, read from the tail as it was typed. Pure: the help screen and
// the message for missing drive letters are the screens' to show.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "model/run_state.h"

namespace zob {

struct CommandLineOptions {
  std::optional<int> highestSet;  // "#": the number of sets less one
  bool diskStats = true;          // no /N
  std::string firstDrive = "C";
  std::optional<std::string> lastDrive;  // /Dxy or /Nxy: the range's last drive
  int driveSpan = 0;                     // with lastDrive: the drives after the first
  bool backupEnabled = true;             // no /T
  bool appendMode = false;               // /A
  bool modifiedOnly = false;             // /M
  bool help = false;                     // /? or /H
  // "/D" or "/N" when that switch came without drive letters: the program
  // ends, and nothing after the range was read.
  std::string switchWithoutLetters;
};

CommandLineOptions ReadCommandLine(const std::string& tail);

// The words and switches of the tail that nothing reads, as typed: a switch
// whose letter is none of A, D, M, N, T, ?, H ("/X"), or a word that is
// neither the leading number of sets nor the letters after a bare /D or /N.
std::vector<std::string> IgnoredSwitches(const std::string& tail);

// The options into the run state; the number of sets is held to the
// configured maximum.
void ApplyCommandLine(RunState& rs, const CommandLineOptions& options);

}  // namespace zob
