// zob-tape's commands.
#pragma once
#include <string>
#include <vector>

namespace zobtape {

const char* Version();
std::string UsageText();

// The whole program: arguments without argv[0]; returns the exit status
// (0 done, 1 the run ended early or found a fault, 2 bad input).
int Main(const std::vector<std::string>& args);

}  // namespace zobtape
