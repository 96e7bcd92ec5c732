// Where zob finds ZOB.CMD, the tape programs' command lines: the current
// directory first (a folder set up for its own tapes), then the user's own
// file in the configuration folder, then the one installed with the program,
// so that a first run anywhere has a working tape program.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace zob {

struct CommandFilePlaces {
  std::string xdgConfigHome;  // $XDG_CONFIG_HOME; used only when absolute
  std::string home;           // $HOME, for ~/.config when the above is not set
  std::string installed;      // the ZOB.CMD installed with the program
};

// The places read from the environment and the installation prefix.
CommandFilePlaces CommandFilePlacesFromEnvironment();
// The user's own command file: $XDG_CONFIG_HOME/zob/ZOB.CMD or
// ~/.config/zob/ZOB.CMD; empty when neither variable gives a folder.
std::string UserCommandFile(const CommandFilePlaces& places);
// The candidates in the order they are tried, the current directory's
// "ZOB.CMD" first.
std::vector<std::string> CommandFileCandidates(const CommandFilePlaces& places);
// The first candidate that exists and is not a directory.
std::optional<std::string> FindCommandFile(const CommandFilePlaces& places);
std::optional<std::string> FindCommandFile();

}  // namespace zob
