// The command line of a run with nobody there:
//   zob --unattended [--timeout D] [--log FILE] [tail], in any order
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace zob {

// Long enough for a few terabytes at disk speed, short enough that a tape
// program waiting for a key is ended before the next night's run.
constexpr double kDefaultTimeLimit = 6 * 3600;

struct UnattendedOptions {
  double timeLimit = kDefaultTimeLimit;  // seconds per command
  std::string logFile;                   // empty: no log
  std::string tail;                      // the switches, as for the interactive program
};

struct UnattendedArgs {
  std::optional<UnattendedOptions> options;
  std::string error;  // when options is empty
};

// args: the program's arguments without "--unattended"; the options may
// come before, between or after the switches.
UnattendedArgs ParseUnattendedArgs(const std::vector<std::string>& args);

// "90", "90s", "15m", "6h", "1d" (a whole number and a unit) in seconds;
// nothing for anything else or for 0.
std::optional<double> ParseDuration(const std::string& text);

}  // namespace zob
