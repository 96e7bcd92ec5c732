// ZOB.CMD, the tape command file: one section per tape program, each a
// "TAPESW" line with the program's name from character 10, then its command
// lines. Pure: reading the file and the box for a damaged one are the run's.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zob {

inline const char* kCommandFile = "ZOB.CMD";

// The lines of the file's text, CR LF or LF; a Ctrl-Z ends the text as it
// does in a DOS text file.
std::vector<std::string> CommandFileLines(std::string_view text);

// The names of the first ten sections, at index 1 to 10.
std::array<std::string, 11> TapeSoftwareNamesOf(const std::vector<std::string>& lines);

// The commands of one section, as the switches choose them.
struct CommandSection {
  bool found = false;     // the file has the section asked for
  std::string name;       // the name on its section line
  bool complete = false;  // it holds every line the switches need
  std::string verifyCommand, tapeCheckCommand, backupCommand;
};

// Section number index (1 to 10; 0 reads from the top of the file): the
// verify command after any comment lines, two lines not used here, the tape
// check, then the back-up command for full, /A, /M or /A with /M.
CommandSection CommandSectionOf(const std::vector<std::string>& lines, int index, bool append,
                                bool modifiedOnly);

}  // namespace zob
