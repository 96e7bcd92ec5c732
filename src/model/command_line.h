#pragma once
#include <string>

namespace zob {

// Reads RS().CommandTail into the run state; may end the program with 99.
void ParseCommandLine();
void ShowCommandHelp();

}  // namespace zob
