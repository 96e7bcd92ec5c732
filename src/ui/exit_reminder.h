// The exit reminder screen and the support contact it names.
#pragma once
#include <array>
#include <string>
#include "console/console.h"

namespace zob {

// The product's support contact, in one place: the three lines the exit
// reminder shows after "please contact:" (they read on as one sentence:
// whom, where to read more, where to report a problem) and the line of the
// configuration report.
struct SupportContact {
  std::array<std::string, 3> lines;
  std::string reportLine;
};
const SupportContact& TheSupportContact();

void ShowExitReminder(Console& con);

}  // namespace zob
